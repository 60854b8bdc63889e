// iocRunRegistry.h - the threads of one kind that ports run (the pollers,
// the channel names' readers), by port name: started once the IOC runs,
// stopped at its shutdown and, at exit, before the ports log out.  T has
// start() and stop(), both idempotent.
#ifndef MORVANE_IOC_RUN_REGISTRY_H
#define MORVANE_IOC_RUN_REGISTRY_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <epicsExit.h>
#include <initHooks.h>

template <typename T> class IocRunRegistry {
public:
    static void add(const std::string &portName, std::shared_ptr<T> item)
    {
        static std::once_flag hook;
        std::call_once(hook, [] { initHookRegister(onHook); });
        std::lock_guard<std::mutex> guard(state().mutex);
        state().items[portName] = std::move(item);
    }

    static std::shared_ptr<T> find(const std::string &portName)
    {
        std::lock_guard<std::mutex> guard(state().mutex);
        const auto entry = state().items.find(portName);
        return entry != state().items.end() ? entry->second : nullptr;
    }

private:
    struct State {
        std::mutex mutex;
        std::map<std::string, std::shared_ptr<T>> items;
    };

    // Never destroyed: the exit handler that stops the threads runs after
    // the process's static objects are gone.
    static State &state()
    {
        static State *items = new State;
        return *items;
    }

    template <typename Action> static void forEach(Action &&action)
    {
        std::vector<std::shared_ptr<T>> items;
        {
            std::lock_guard<std::mutex> guard(state().mutex);
            for (const auto &entry : state().items) {
                items.push_back(entry.second);
            }
        }
        for (const auto &item : items) {
            action(*item);
        }
    }

    static void stopAll(void *)
    {
        forEach([](T &item) { item.stop(); });
    }

    // The exit handler is registered at iocRun, after each port's log-out,
    // so that it runs before them.
    static void onHook(initHookState hookState)
    {
        if (hookState == initHookAfterIocRunning) {
            static std::once_flag atExit;
            std::call_once(atExit, [] { epicsAtExit(stopAll, nullptr); });
            forEach([](T &item) { item.start(); });
        } else if (hookState == initHookAtShutdown) {
            stopAll(nullptr);
        }
    }
};

#endif  // MORVANE_IOC_RUN_REGISTRY_H
