// listReads.h - the wrapper's list reads: one parameter of many channels of
// a board, or of many boards, in one call.
//
// Every value the wrapper hands back in a list is 32 bits wide (a float for
// numeric items, an unsigned word for on/off and status items, a signed one
// for binary items), so one buffer of 32-bit words serves them all.  The
// buffer is sized and zeroed for the whole list before the call: a crate
// that answers fewer values leaves the rest 0, and nothing is read past it.
#ifndef MORVANE_LIST_READS_H
#define MORVANE_LIST_READS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ListValues {
public:
    explicit ListValues(size_t count) : words_(count, 0) {}
    void *data() { return words_.data(); }
    size_t size() const { return words_.size(); }
    uint32_t word(size_t i) const { return words_[i]; }

private:
    std::vector<uint32_t> words_;
};

// The float a 32-bit word of a list answer holds.
float wordAsFloat(uint32_t word);

// CAENHV_GetChParam of param over channels of slot; the wrapper's result.
int readChannelList(int32_t handle, size_t slot, const std::string &param,
                    const std::vector<uint16_t> &channels, ListValues &values);

// CAENHV_GetBdParam of param over slots; the wrapper's result.
int readBoardList(int32_t handle, const std::vector<uint16_t> &slots, const std::string &param,
                  ListValues &values);

#endif  // MORVANE_LIST_READS_H
