// parameterIndex.cpp - parameter names to asyn indices, without regard to case.
#include "parameterIndex.h"

#include <cctype>

std::string ParameterIndex::key(const char *name)
{
    std::string upper = name != nullptr ? name : "";
    for (char &c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

void ParameterIndex::add(const char *name, int index)
{
    indices_.emplace(key(name), index);
}

std::optional<int> ParameterIndex::find(const char *name) const
{
    const auto entry = indices_.find(key(name));
    if (entry == indices_.end()) {
        return std::nullopt;
    }
    return entry->second;
}
