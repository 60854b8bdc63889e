// wrapperCalls.h - the wrapper's calls on the items of a crate: system
// properties, board and channel parameters, their lists and properties.
//
// Each answers the wrapper's result (0: success) and leaves its outputs as
// they were when the call fails.  A value is the wrapper's own: the caller
// passes a buffer of the item's type.  Lists the wrapper allocates are
// taken apart and released here.
#ifndef MORVANE_WRAPPER_CALLS_H
#define MORVANE_WRAPPER_CALLS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// CAENHV_GetSysPropList: the names of the crate's system properties.
int getSysPropList(int32_t handle, std::vector<std::string> &names);
// CAENHV_GetSysPropInfo: a property's access mode and type code.
int getSysPropInfo(int32_t handle, const std::string &prop, uint32_t &mode, uint32_t &type);
// CAENHV_GetSysProp / CAENHV_SetSysProp.
int getSysProp(int32_t handle, const std::string &prop, void *value);
int setSysProp(int32_t handle, const std::string &prop, void *value);

// CAENHV_GetBdParamInfo: the names of a board's parameters, up to the
// first empty field.
int getBdParamInfo(int32_t handle, size_t slot, std::vector<std::string> &names);
// CAENHV_GetBdParamProp: one property ("Type", "Minval", ...) of a board
// parameter.
int getBdParamProp(int32_t handle, size_t slot, const std::string &param, const char *property,
                   void *value);
// CAENHV_GetBdParam / CAENHV_SetBdParam over slots: values holds one value
// per slot (one value, for a write, that every slot takes).
int getBdParam(int32_t handle, const uint16_t *slots, size_t count, const std::string &param,
               void *values);
int setBdParam(int32_t handle, const uint16_t *slots, size_t count, const std::string &param,
               void *value);

// CAENHV_GetChParamInfo: the names of a channel's parameters, at most as many
// as the crate counts, up to the first empty field.
int getChParamInfo(int32_t handle, size_t slot, size_t channel, std::vector<std::string> &names);
// CAENHV_GetChParamProp: one property of a channel parameter.
int getChParamProp(int32_t handle, size_t slot, size_t channel, const std::string &param,
                   const char *property, void *value);
// CAENHV_GetChParam / CAENHV_SetChParam over channels of a slot: values
// holds one value per channel.
int getChParam(int32_t handle, size_t slot, const std::string &param, const uint16_t *channels,
               size_t count, void *values);
int setChParam(int32_t handle, size_t slot, const std::string &param, const uint16_t *channels,
               size_t count, void *values);

#endif  // MORVANE_WRAPPER_CALLS_H
