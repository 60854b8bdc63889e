// paramList.h - one address's list of asynPortDriver parameters.  Indexes
// count from 0 in creation order; a value never set is undefined.
#ifndef ASYNSTANDIN_PARAMLIST_H
#define ASYNSTANDIN_PARAMLIST_H

#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>

#include "asynPortDriver.h"

namespace asynStandin::detail {

class ParamList {
public:
    // An existing name gives asynParamAlreadyExists and its index.
    asynStatus create(const char *name, asynParamType type, int *index);
    asynStatus find(const char *name, int *index) const;
    // Bad index: asynParamBadIndex, *name untouched.
    asynStatus name(int index, const char **name) const;
    asynStatus type(int index, asynParamType *type) const;

    asynStatus setInteger(int index, epicsInt32 value);
    asynStatus setUInt32(int index, epicsUInt32 value, epicsUInt32 mask);
    asynStatus setDouble(int index, double value);
    asynStatus setString(int index, const char *value);
    // Getters leave the value alone unless they return asynSuccess.
    asynStatus getInteger(int index, epicsInt32 *value) const;
    asynStatus getUInt32(int index, epicsUInt32 *value, epicsUInt32 mask) const;
    asynStatus getDouble(int index, double *value) const;
    asynStatus getString(int index, int maxChars, char *value) const;

    void report(FILE *fp) const;

private:
    struct Param {
        std::string name;
        asynParamType type = asynParamNotDefined;
        bool defined = false;
        epicsInt32 integer = 0;
        epicsUInt32 digital = 0;
        double number = 0;
        std::string text;
    };

    // asynSuccess when index names a parameter of that type.
    asynStatus check(int index, asynParamType type) const;
    // As check, and asynParamUndefined for a value never set.
    asynStatus checkDefined(int index, asynParamType type) const;
    Param &at(int index) { return params_[static_cast<std::size_t>(index)]; }
    const Param &at(int index) const { return params_[static_cast<std::size_t>(index)]; }

    std::deque<Param> params_;  // a deque keeps the name texts in place
    std::unordered_map<std::string, int> byName_;
};

}  // namespace asynStandin::detail

#endif
