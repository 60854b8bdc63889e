// The text of a recorded call: its arguments but the password.
#include <map>
#include <ostream>
#include <string>

#include "hvsim/Simulator.h"

namespace hvsim {
namespace {

// The arguments a call shows, one bit each.
constexpr unsigned fieldType = 1U << 0;
constexpr unsigned fieldLink = 1U << 1;
constexpr unsigned fieldAddress = 1U << 2;
constexpr unsigned fieldUser = 1U << 3;
constexpr unsigned fieldHandle = 1U << 4;
constexpr unsigned fieldSlot = 1U << 5;
constexpr unsigned fieldChannel = 1U << 6;
constexpr unsigned fieldParameter = 1U << 7;
constexpr unsigned fieldProperty = 1U << 8;
constexpr unsigned fieldCount = 1U << 9;
constexpr unsigned fieldValue = 1U << 10;
constexpr unsigned fieldPort = 1U << 11;
constexpr unsigned subscription = fieldHandle | fieldPort | fieldParameter | fieldCount;

// The arguments each wrapper function has, as its recorded call shows them.
const std::map<std::string, unsigned> &fieldsOfCalls()
{
    static const auto *const fields = new std::map<std::string, unsigned>{
        {"CAENHV_InitSystem", fieldType | fieldLink | fieldAddress | fieldUser},
        {"CAENHV_DeinitSystem", fieldHandle},
        {"CAENHV_GetSysPropList", fieldHandle},
        {"CAENHV_GetSysPropInfo", fieldHandle | fieldProperty},
        {"CAENHV_GetSysProp", fieldHandle | fieldProperty},
        {"CAENHV_SetSysProp", fieldHandle | fieldProperty | fieldValue},
        {"CAENHV_GetCrateMap", fieldHandle},
        {"CAENHV_GetBdParamInfo", fieldHandle | fieldSlot},
        {"CAENHV_GetBdParamProp", fieldHandle | fieldSlot | fieldParameter | fieldProperty},
        {"CAENHV_GetBdParam", fieldHandle | fieldSlot | fieldParameter | fieldCount},
        {"CAENHV_SetBdParam", fieldHandle | fieldSlot | fieldParameter | fieldCount | fieldValue},
        {"CAENHV_GetChParamInfo", fieldHandle | fieldSlot | fieldChannel},
        {"CAENHV_GetChParamProp",
         fieldHandle | fieldSlot | fieldChannel | fieldParameter | fieldProperty},
        {"CAENHV_GetChParam", fieldHandle | fieldSlot | fieldChannel | fieldParameter | fieldCount},
        {"CAENHV_SetChParam",
         fieldHandle | fieldSlot | fieldChannel | fieldParameter | fieldCount | fieldValue},
        {"CAENHV_SubscribeSystemParams", subscription},
        {"CAENHV_SubscribeBoardParams", subscription | fieldSlot},
        {"CAENHV_SubscribeChannelParams", subscription | fieldSlot | fieldChannel},
        {"CAENHV_UnSubscribeSystemParams", subscription},
        {"CAENHV_UnSubscribeBoardParams", subscription | fieldSlot},
        {"CAENHV_UnSubscribeChannelParams", subscription | fieldSlot | fieldChannel},
    };
    return *fields;
}

// For a call of no known function: the fields that were filled in.
unsigned filledFields(const Call &call)
{
    unsigned fields = 0;
    fields |= call.systemType != -1 ? fieldType : 0;
    fields |= call.linkType != -1 ? fieldLink : 0;
    fields |= !call.address.empty() ? fieldAddress : 0;
    fields |= !call.user.empty() ? fieldUser : 0;
    fields |= call.handle != -1 ? fieldHandle : 0;
    fields |= call.port != -1 ? fieldPort : 0;
    fields |= call.slot != -1 ? fieldSlot : 0;
    fields |= call.channel != -1 ? fieldChannel : 0;
    fields |= !call.parameter.empty() ? fieldParameter : 0;
    fields |= !call.property.empty() ? fieldProperty : 0;
    fields |= call.count != -1 ? fieldCount : 0;
    fields |= !call.value.empty() || call.textValue ? fieldValue : 0;
    return fields;
}

std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

}  // namespace

std::string Call::toString() const
{
    const auto known = fieldsOfCalls().find(function);
    unsigned fields = known != fieldsOfCalls().end() ? known->second : filledFields(*this);
    // A value the simulator could not read (unknown parameter) is left out.
    if (value.empty() && !textValue) {
        fields &= ~fieldValue;
    }
    std::string text;
    auto add = [&](unsigned field, const std::string &item) {
        if ((fields & field) != 0) {
            text += (text.empty() ? "" : ", ") + item;
        }
    };
    add(fieldType, "type=" + std::to_string(systemType));
    add(fieldLink, "link=" + std::to_string(linkType));
    add(fieldAddress, "addr=" + quoted(address));
    add(fieldUser, "user=" + quoted(user));
    add(fieldHandle, "h=" + std::to_string(handle));
    add(fieldPort, "port=" + std::to_string(port));
    add(fieldSlot, "slot=" + std::to_string(slot));
    add(fieldChannel, "ch=" + std::to_string(channel));
    add(fieldParameter, "par=" + quoted(parameter));
    add(fieldProperty, "prop=" + quoted(property));
    add(fieldCount, "n=" + std::to_string(count));
    add(fieldValue, "value=" + (textValue ? quoted(value) : value));
    return function + "(" + text + ")";
}

std::ostream &operator<<(std::ostream &os, const Call &call)
{
    return os << call.toString();
}

}  // namespace hvsim
