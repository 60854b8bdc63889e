// recordStore.cpp - the loaded records, in load order, found by name.
#include "recordStore.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "runningIoc.h"

namespace epicsStandin {
namespace {

// Keeps the loaded records in a vector and finds them by name through a map of positions, since
// pointers would break when the vector grows. A definition either adds a record to both or returns
// the one already there; refusals go to the error log. The positions hold because records are
// appended and removed just by clearing the whole store.
struct Store {
    std::vector<dbStandin::Record> records;
    std::unordered_map<std::string, std::size_t> byName;
    std::vector<std::string> errors;
};

Store &store()
{
    static Store instance;
    return instance;
}

}  // namespace

void loaderError(const std::string &message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    store().errors.push_back(message);
}

dbStandin::Record *defineRecord(const std::string &type, const std::string &name,
                                const std::string &file, const std::string &where)
{
    Store &s = store();
    const auto found = s.byName.find(name);
    if (found != s.byName.end()) {
        dbStandin::Record &existing = s.records[found->second];
        // Type "*" accepts a record of any type. A matching repeat returns the existing record,
        // which keeps its original file.
        if (type != "*" && type != existing.type) {
            loaderError(where + "record \"" + name + "\" is already defined with type \"" +
                        existing.type + "\", not \"" + type + "\"; definition ignored");
            return nullptr;
        }
        return &existing;
    }
    if (type == "*") {
        loaderError(where + "record(*, \"" + name + "\") names no existing record");
        return nullptr;
    }
    // The size before the push is the new record's position, so this must come first. The returned
    // pointer lasts until the next new record or clear(), as the vector may move.
    s.byName.emplace(name, s.records.size());
    s.records.push_back({type, name, {}, {}, file});
    return &s.records.back();
}

}  // namespace epicsStandin

namespace dbStandin {

const std::vector<Record> &records()
{
    return epicsStandin::store().records;
}

const Record *findRecord(const std::string &name)
{
    const auto &s = epicsStandin::store();
    const auto found = s.byName.find(name);
    return found == s.byName.end() ? nullptr : &s.records[found->second];
}

const std::vector<std::string> &loadErrors()
{
    return epicsStandin::store().errors;
}

void clear()
{
    // The IOC goes first, so its scan threads have ended before the store is emptied.
    epicsStandin::resetIoc();
    auto &s = epicsStandin::store();
    s.records.clear();
    s.byName.clear();
    s.errors.clear();
}

}  // namespace dbStandin
