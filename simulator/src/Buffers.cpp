#include "Buffers.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "hvsim/Simulator.h"

namespace hvsim::detail {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_set<void *> outstanding;
};

// noteFreed runs for every free() of a test program, also before and after
// static initialisation: the registry is created by the first buffer handed
// out, lives on the heap and is never destroyed, and the pointer to it is
// constant-initialised.
std::atomic<Registry *> registryPointer{nullptr};

Registry &registry()
{
    Registry *existing = registryPointer.load(std::memory_order_acquire);
    if (existing == nullptr) {
        auto *created = new Registry;
        if (registryPointer.compare_exchange_strong(existing, created,
                                                    std::memory_order_acq_rel)) {
            existing = created;
        } else {
            delete created;
        }
    }
    return *existing;
}

}  // namespace

void *allocateBuffer(std::size_t size)
{
    const std::size_t bytes = size == 0 ? 1 : size;
    void *buffer = std::malloc(bytes);
    if (buffer == nullptr) {
        return nullptr;
    }
    std::memset(buffer, 0, bytes);
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.outstanding.insert(buffer);
    return buffer;
}

void releaseBuffer(void *buffer)
{
    noteFreed(buffer);
    std::free(buffer);
}

void forgetBuffers()
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.outstanding.clear();
}

}  // namespace hvsim::detail

namespace hvsim {

std::size_t outstandingBuffers()
{
    detail::Registry &r = detail::registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.outstanding.size();
}

// Never allocates: erasing from the set only releases.
void noteFreed(void *buffer)
{
    detail::Registry *r = detail::registryPointer.load(std::memory_order_acquire);
    if (r == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(r->mutex);
    r->outstanding.erase(buffer);
}

}  // namespace hvsim
