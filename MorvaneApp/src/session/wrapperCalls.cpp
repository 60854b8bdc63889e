// wrapperCalls.cpp - the wrapper's calls on a crate's items.
#include "wrapperCalls.h"

#include <CAENHVWrapper.h>

#include "wrapperText.h"

int getSysPropList(int32_t handle, std::vector<std::string> &names)
{
    ushort NumProp = 0;
    char *PropNameList = nullptr;
    const CAENHVRESULT result = CAENHV_GetSysPropList(handle, &NumProp, &PropNameList);
    if (result != 0) {
        return result;
    }
    const WrapperBuffer<char> nameList(PropNameList);
    const char *name = nameList.get();
    for (ushort i = 0; i < NumProp && name != nullptr; ++i, name = nextText(name)) {
        names.emplace_back(name);
    }
    return result;
}

int getSysPropInfo(int32_t handle, const std::string &prop, uint32_t &mode, uint32_t &type)
{
    unsigned PropMode = 0;
    unsigned PropType = 0;
    const CAENHVRESULT result =
        CAENHV_GetSysPropInfo(handle, wrapperText(prop), &PropMode, &PropType);
    if (result == 0) {
        mode = PropMode;
        type = PropType;
    }
    return result;
}

int getSysProp(int32_t handle, const std::string &prop, void *value)
{
    return CAENHV_GetSysProp(handle, wrapperText(prop), value);
}

int setSysProp(int32_t handle, const std::string &prop, void *value)
{
    return CAENHV_SetSysProp(handle, wrapperText(prop), value);
}

int getBdParamInfo(int32_t handle, size_t slot, std::vector<std::string> &names)
{
    char *ParNameList = nullptr;
    const CAENHVRESULT result =
        CAENHV_GetBdParamInfo(handle, static_cast<ushort>(slot), &ParNameList);
    if (result != 0) {
        return result;
    }
    const WrapperBuffer<char> nameList(ParNameList);
    for (const char *field = nameList.get(); field != nullptr && field[0] != '\0';
         field += paramNameFieldSize) {
        names.push_back(paramNameField(field));
    }
    return result;
}

int getBdParamProp(int32_t handle, size_t slot, const std::string &param, const char *property,
                   void *value)
{
    return CAENHV_GetBdParamProp(handle, static_cast<ushort>(slot), wrapperText(param),
                                 wrapperText(property), value);
}

int getBdParam(int32_t handle, const uint16_t *slots, size_t count, const std::string &param,
               void *values)
{
    return CAENHV_GetBdParam(handle, static_cast<ushort>(count), slots, wrapperText(param), values);
}

int setBdParam(int32_t handle, const uint16_t *slots, size_t count, const std::string &param,
               void *value)
{
    return CAENHV_SetBdParam(handle, static_cast<ushort>(count), slots, wrapperText(param), value);
}

int getChParamInfo(int32_t handle, size_t slot, size_t channel, std::vector<std::string> &names)
{
    char *ParNameList = nullptr;
    int32_t ParNumber = 0;
    const CAENHVRESULT result = CAENHV_GetChParamInfo(
        handle, static_cast<ushort>(slot), static_cast<ushort>(channel), &ParNameList, &ParNumber);
    if (result != 0) {
        return result;
    }
    const WrapperBuffer<char> nameList(ParNameList);
    const char *field = nameList.get();
    for (int32_t taken = 0; field != nullptr && taken < ParNumber && field[0] != '\0'; ++taken) {
        names.push_back(paramNameField(field));
        field += paramNameFieldSize;
    }
    return result;
}

int getChParamProp(int32_t handle, size_t slot, size_t channel, const std::string &param,
                   const char *property, void *value)
{
    return CAENHV_GetChParamProp(handle, static_cast<ushort>(slot), static_cast<ushort>(channel),
                                 wrapperText(param), wrapperText(property), value);
}

int getChParam(int32_t handle, size_t slot, const std::string &param, const uint16_t *channels,
               size_t count, void *values)
{
    return CAENHV_GetChParam(handle, static_cast<ushort>(slot), wrapperText(param),
                             static_cast<ushort>(count), channels, values);
}

int setChParam(int32_t handle, size_t slot, const std::string &param, const uint16_t *channels,
               size_t count, void *values)
{
    return CAENHV_SetChParam(handle, static_cast<ushort>(slot), wrapperText(param),
                             static_cast<ushort>(count), channels, values);
}
