// parameterIndex.h - the asyn parameter index of each parameter name of a
// port, found in constant time.
//
// asyn R4-39's parameter library finds a name by comparing it with every
// name before it, so that on a crate of 16 boards of 48 channels (some
// 13,000 parameters) the records' look-ups at iocInit alone compare names
// about 230 million times.  The port keeps this index beside the library
// and answers findParam from it.  Names compare as asyn compares them,
// without regard to case.
#ifndef MORVANE_PARAMETER_INDEX_H
#define MORVANE_PARAMETER_INDEX_H

#include <optional>
#include <string>
#include <unordered_map>

class ParameterIndex {
public:
    void add(const char *name, int index);
    std::optional<int> find(const char *name) const;

private:
    static std::string key(const char *name);
    std::unordered_map<std::string, int> indices_;
};

#endif  // MORVANE_PARAMETER_INDEX_H
