// paramList.cpp - storage of one address's parameters.
#include "paramList.h"

#include <algorithm>
#include <cstring>

namespace asynStandin::detail {
namespace {

// Stores one address's parameters as typed slots in a deque, with a map from name to slot index.
// The index that create hands out is the slot's position, and it stays valid because slots are
// only appended. Setters and getters first go through check or checkDefined, which turn a bad
// index, a wrong type or an unset value into a status before at(), which has no bounds check,
// touches the slot. A successful setter marks its slot defined, and the getters and report rely on
// that flag.
const char *typeName(asynParamType type)
{
    switch (type) {
    case asynParamInt32:
        return "asynInt32";
    case asynParamInt64:
        return "asynInt64";
    case asynParamUInt32Digital:
        return "asynUInt32Digital";
    case asynParamFloat64:
        return "asynFloat64";
    case asynParamOctet:
        return "asynOctet";
    default:
        return "other";
    }
}

}  // namespace

// The type asked for is not compared with that of an existing parameter: creating an
// asynParamInt32 name again as asynParamFloat64 leaves it asynParamInt32, and only the status
// tells the caller.
asynStatus ParamList::create(const char *name, asynParamType type, int *index)
{
    const auto found = byName_.find(name);
    if (found != byName_.end()) {
        *index = found->second;
        return asynParamAlreadyExists;
    }
    // Must be read before the slot is appended: with three parameters held, the size is 3, which
    // is the index of the new one.
    const int created = static_cast<int>(params_.size());
    Param &param = params_.emplace_back();
    param.name = name;
    param.type = type;
    byName_.emplace(name, created);
    *index = created;
    return asynSuccess;
}

asynStatus ParamList::find(const char *name, int *index) const
{
    const auto found = byName_.find(name);
    if (found == byName_.end()) {
        return asynParamNotFound;
    }
    *index = found->second;
    return asynSuccess;
}

// The pointer leads into the stored name, not to a copy. It stays good as long as the list lives,
// since names are not changed after create and appending to a deque does not move its elements.
asynStatus ParamList::name(int index, const char **name) const
{
    if (index < 0 || index >= static_cast<int>(params_.size())) {
        return asynParamBadIndex;
    }
    *name = at(index).name.c_str();
    return asynSuccess;
}

asynStatus ParamList::type(int index, asynParamType *type) const
{
    if (index < 0 || index >= static_cast<int>(params_.size())) {
        return asynParamBadIndex;
    }
    *type = at(index).type;
    return asynSuccess;
}

// The range is tested first, because at() casts the index to an unsigned type and a negative one
// would become a huge position.
asynStatus ParamList::check(int index, asynParamType type) const
{
    if (index < 0 || index >= static_cast<int>(params_.size())) {
        return asynParamBadIndex;
    }
    return at(index).type == type ? asynSuccess : asynParamWrongType;
}

asynStatus ParamList::checkDefined(int index, asynParamType type) const
{
    const asynStatus status = check(index, type);
    // A wrong type is reported before an unset value, so asynParamUndefined also tells the caller
    // that index and type were right.
    if (status == asynSuccess && !at(index).defined) {
        return asynParamUndefined;
    }
    return status;
}

asynStatus ParamList::setInteger(int index, epicsInt32 value)
{
    const asynStatus status = check(index, asynParamInt32);
    if (status == asynSuccess) {
        at(index).integer = value;
        at(index).defined = true;
    }
    return status;
}

asynStatus ParamList::setUInt32(int index, epicsUInt32 value, epicsUInt32 mask)
{
    const asynStatus status = check(index, asynParamUInt32Digital);
    if (status == asynSuccess) {
        Param &p = at(index);
        // Only the bits in mask change. With 0xF0 stored, value 0x0F and mask 0x3C, the kept bits
        // are 0xC0 and the new ones 0x0C, giving 0xCC.
        p.digital = (p.digital & ~mask) | (value & mask);
        // One masked write defines the whole word, even with mask 0; bits never written read as
        // their initial 0.
        p.defined = true;
    }
    return status;
}

asynStatus ParamList::setDouble(int index, double value)
{
    const asynStatus status = check(index, asynParamFloat64);
    if (status == asynSuccess) {
        at(index).number = value;
        at(index).defined = true;
    }
    return status;
}

asynStatus ParamList::setString(int index, const char *value)
{
    const asynStatus status = check(index, asynParamOctet);
    if (status == asynSuccess) {
        // A null pointer is stored as an empty, defined text, because assigning a null char
        // pointer to a std::string is undefined behaviour.
        at(index).text = value != nullptr ? value : "";
        at(index).defined = true;
    }
    return status;
}

asynStatus ParamList::getInteger(int index, epicsInt32 *value) const
{
    const asynStatus status = checkDefined(index, asynParamInt32);
    if (status == asynSuccess) {
        *value = at(index).integer;
    }
    return status;
}

// Bits outside mask come back as 0 and the rest are not shifted: a stored 0xCC read with mask 0x0F
// gives 0x0C.
asynStatus ParamList::getUInt32(int index, epicsUInt32 *value, epicsUInt32 mask) const
{
    const asynStatus status = checkDefined(index, asynParamUInt32Digital);
    if (status == asynSuccess) {
        *value = at(index).digital & mask;
    }
    return status;
}

asynStatus ParamList::getDouble(int index, double *value) const
{
    const asynStatus status = checkDefined(index, asynParamFloat64);
    if (status == asynSuccess) {
        *value = at(index).number;
    }
    return status;
}

asynStatus ParamList::getString(int index, int maxChars, char *value) const
{
    const asynStatus status = checkDefined(index, asynParamOctet);
    // With maxChars of 0 or less nothing is written, not even a terminator, and the status is
    // still asynSuccess. The test also keeps the subtraction below from wrapping round.
    if (status == asynSuccess && maxChars > 0) {
        const std::string &text = at(index).text;
        // One byte is kept for the terminator, and a longer text is cut without an error: "abcdef"
        // with maxChars 4 gives "abc".
        const std::size_t count = std::min(text.size(), static_cast<std::size_t>(maxChars) - 1);
        std::memcpy(value, text.data(), count);
        value[count] = '\0';
    }
    return status;
}

void ParamList::report(FILE *fp) const
{
    for (std::size_t i = 0; i < params_.size(); ++i) {
        const Param &p = params_[i];
        std::fprintf(fp, "  Parameter %zu type=%s, name=%s, value=", i, typeName(p.type),
                     p.name.c_str());
        // Tested before the value is printed, since an unset slot holds a default such as 0 that
        // would look like a real value.
        if (!p.defined) {
            std::fprintf(fp, "is undefined\n");
            continue;
        }
        switch (p.type) {
        case asynParamInt32:
            std::fprintf(fp, "%d\n", p.integer);
            break;
        case asynParamUInt32Digital:
            std::fprintf(fp, "0x%x\n", p.digital);
            break;
        case asynParamFloat64:
            std::fprintf(fp, "%g\n", p.number);
            break;
        case asynParamOctet:
            std::fprintf(fp, "%s\n", p.text.c_str());
            break;
        default:
            std::fprintf(fp, "(not kept by the stand-in)\n");
            break;
        }
    }
}

}  // namespace asynStandin::detail
