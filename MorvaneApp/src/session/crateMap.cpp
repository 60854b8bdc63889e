// crateMap.cpp - one crate map answer, copied and released.
#include "crateMap.h"

#include <cstdlib>

#include <CAENHVWrapper.h>

#include "wrapperSerialNumber.h"
#include "wrapperText.h"

namespace {

// The six lists of a crate map answer.  Once a successful call has filled
// them they are owned, and released in the order of the call's arguments
// whichever way the walk over them ends.
struct CrateMapLists {
    ushort *NrOfChList = nullptr;
    char *ModelList = nullptr;
    char *DescriptionList = nullptr;
    // 16 or 32 bits each, as the wrapper's release declares them.
    WrapperSerialNumber *SerNumList = nullptr;
    uchar *FmwRelMinList = nullptr;
    uchar *FmwRelMaxList = nullptr;
    bool owned = false;

    CrateMapLists() = default;
    CrateMapLists(const CrateMapLists &) = delete;
    CrateMapLists &operator=(const CrateMapLists &) = delete;

    ~CrateMapLists()
    {
        if (owned) {
            std::free(NrOfChList);
            std::free(ModelList);
            std::free(DescriptionList);
            std::free(SerNumList);
            std::free(FmwRelMinList);
            std::free(FmwRelMaxList);
        }
    }

    bool complete() const
    {
        return NrOfChList != nullptr && ModelList != nullptr && DescriptionList != nullptr &&
               SerNumList != nullptr && FmwRelMinList != nullptr && FmwRelMaxList != nullptr;
    }
};

std::string firmwareText(uchar major, uchar minor)
{
    return std::to_string(static_cast<unsigned>(major)) + "." +
           std::to_string(static_cast<unsigned>(minor));
}

}  // namespace

CrateMap readCrateMap(int32_t handle)
{
    CrateMap map;
    ushort NrOfSlot = 0;
    CrateMapLists lists;
    map.result = CAENHV_GetCrateMap(handle, &NrOfSlot, &lists.NrOfChList, &lists.ModelList,
                                    &lists.DescriptionList, &lists.SerNumList, &lists.FmwRelMinList,
                                    &lists.FmwRelMaxList);
    if (map.result != 0) {
        return map;
    }
    lists.owned = true;
    map.numSlots = NrOfSlot;
    if (!lists.complete()) {
        return map;
    }
    const char *m = lists.ModelList;
    const char *d = lists.DescriptionList;
    for (size_t i = 0; i < NrOfSlot; ++i, m = nextText(m), d = nextText(d)) {
        if (m[0] == '\0') {
            continue;
        }
        MappedBoard mapped;
        mapped.slot = i;
        mapped.model = m;
        mapped.description = d;
        mapped.serialNumber = std::to_string(static_cast<WrapperSerialBits>(lists.SerNumList[i]));
        mapped.firmwareRelease = firmwareText(lists.FmwRelMaxList[i], lists.FmwRelMinList[i]);
        mapped.numChannels = lists.NrOfChList[i];
        map.boards.push_back(std::move(mapped));
    }
    return map;
}
