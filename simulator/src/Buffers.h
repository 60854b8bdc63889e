// Buffers that list calls hand to the caller, who releases them with free().
#ifndef HVSIM_BUFFERS_H
#define HVSIM_BUFFERS_H

#include <cstddef>

namespace hvsim::detail {

// A zero-filled malloc'd buffer of at least one byte, counted as outstanding
// until noteFreed sees it; null when memory is exhausted.
void *allocateBuffer(std::size_t size);

// Releases a buffer that was never handed out (a list call that failed half-way).
void releaseBuffer(void *buffer);

// Stops counting every buffer handed out so far.
void forgetBuffers();

}  // namespace hvsim::detail

#endif  // HVSIM_BUFFERS_H
