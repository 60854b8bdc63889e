// listReads.cpp - the wrapper's list reads.
#include "listReads.h"

#include <cstring>

#include <CAENHVWrapper.h>

#include "wrapperText.h"

float wordAsFloat(uint32_t word)
{
    static_assert(sizeof(float) == sizeof(uint32_t), "list values are 32 bits wide");
    float value = 0;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

int readChannelList(int32_t handle, size_t slot, const std::string &param,
                    const std::vector<uint16_t> &channels, ListValues &values)
{
    if (channels.empty() || values.size() < channels.size()) {
        return -1;
    }
    return CAENHV_GetChParam(handle, static_cast<ushort>(slot), wrapperText(param),
                             static_cast<ushort>(channels.size()), channels.data(), values.data());
}

int readBoardList(int32_t handle, const std::vector<uint16_t> &slots, const std::string &param,
                  ListValues &values)
{
    if (slots.empty() || values.size() < slots.size()) {
        return -1;
    }
    return CAENHV_GetBdParam(handle, static_cast<ushort>(slots.size()), slots.data(),
                             wrapperText(param), values.data());
}
