// crateHandle.h - the wrapper handle of a crate's session.
#ifndef MORVANE_CRATE_HANDLE_H
#define MORVANE_CRATE_HANDLE_H

#include <atomic>
#include <cstdint>
#include <memory>

// The wrapper handle of a crate's session, shared by every object of the
// crate's model: when a lost session is replaced by a new log-in, renewing
// the handle once gives every object the new one.  A copy shares the
// handle; one made from a number has a handle of its own.
class CrateHandle {
public:
    CrateHandle(int32_t handle = -1) : cell_(std::make_shared<std::atomic<int32_t>>(handle)) {}
    operator int32_t() const { return cell_->load(std::memory_order_acquire); }
    void renew(int32_t handle) const { cell_->store(handle, std::memory_order_release); }

private:
    std::shared_ptr<std::atomic<int32_t>> cell_;
};

#endif  // MORVANE_CRATE_HANDLE_H
