// startupValues.cpp - the values a port read at start-up, until the IOC runs.
#include "startupValues.h"

#include <vector>

#include <initHooks.h>

void StartupValues::add(int index, uint32_t word)
{
    std::lock_guard<std::mutex> guard(mutex_);
    words_[index] = word;
}

std::optional<uint32_t> StartupValues::takeWord(int index)
{
    std::lock_guard<std::mutex> guard(mutex_);
    const auto entry = words_.find(index);
    if (!serving_ || entry == words_.end()) {
        return std::nullopt;
    }
    const uint32_t word = entry->second;
    words_.erase(entry);
    return word;
}

void StartupValues::forget(int index)
{
    std::lock_guard<std::mutex> guard(mutex_);
    words_.erase(index);
}

void StartupValues::serve()
{
    std::lock_guard<std::mutex> guard(mutex_);
    serving_ = true;
}

void StartupValues::clear()
{
    std::lock_guard<std::mutex> guard(mutex_);
    serving_ = false;
    words_.clear();
}

size_t StartupValues::size() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return words_.size();
}

namespace {

struct Pending {
    std::mutex mutex;
    std::vector<std::shared_ptr<StartupValues>> values;
};

// Never destroyed: a hook may run after the process's static objects are gone.
Pending &pending()
{
    static Pending *all = new Pending;
    return *all;
}

void serveAll()
{
    std::lock_guard<std::mutex> guard(pending().mutex);
    for (const auto &kept : pending().values) {
        kept->serve();
    }
}

void clearAll()
{
    std::vector<std::shared_ptr<StartupValues>> values;
    {
        std::lock_guard<std::mutex> guard(pending().mutex);
        values.swap(pending().values);
    }
    for (const auto &kept : values) {
        kept->clear();
    }
}

void startupValuesHook(initHookState state)
{
    if (state == initHookAtBeginning) {
        serveAll();
    } else if (state == initHookAfterIocRunning) {
        clearAll();
    }
}

}  // namespace

void serveDuringIocInit(std::shared_ptr<StartupValues> values)
{
    static std::once_flag hook;
    std::call_once(hook, [] { initHookRegister(startupValuesHook); });
    std::lock_guard<std::mutex> guard(pending().mutex);
    pending().values.push_back(std::move(values));
}
