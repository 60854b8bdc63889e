// The client's side of an event connection: CAENHV_GetEventData reads one
// frame from the accepted socket and hands its events out in a batch that
// CAENHV_FreeEventData releases.  Neither is a call on a crate: they are not
// recorded, wait for no link latency and know no faults.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include <poll.h>
#include <sys/socket.h>

#include "CAENHVWrapper.h"
#include "EventWire.h"
#include "hvsim/Simulator.h"

using namespace hvsim;
using namespace hvsim::detail;

namespace {

// The batches handed out and not yet released.  Created on first use and
// never destroyed, like the state.
struct Batches {
    std::mutex mutex;
    std::unordered_set<void *> outstanding;
};

Batches &batches()
{
    static Batches *const theBatches = new Batches;
    return *theBatches;
}

// How long a socket that does not block may keep the rest of a frame waiting.
constexpr int restOfFrameMs = 10000;

// Reads exactly `size` bytes: false when the connection closes or breaks first.
bool readAll(int sck, void *into, std::size_t size)
{
    auto *bytes = static_cast<char *>(into);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(sck, bytes + got, size - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{sck, POLLIN, 0};
            if (::poll(&ready, 1, restOfFrameMs) == 1) {
                continue;
            }
            return false;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void copyText(char *field, std::size_t size, const std::string &text)
{
    // A text that fills the field has no NUL, as the crate may send it.
    std::memcpy(field, text.data(), std::min(text.size(), size));
}

void fillEvent(CAENHVEVENT_TYPE_t &out, const WireEvent &in)
{
    out.Type = static_cast<CAENHV_ID_TYPE_t>(in.type);
    out.SystemHandle = in.handle;
    out.BoardIndex = in.board;
    out.ChannelIndex = in.channel;
    copyText(out.ItemID, sizeof out.ItemID, in.item);
    switch (in.value.kind) {
    case ValueKind::real:
        out.Value.FloatValue = in.value.real;
        break;
    case ValueKind::integer:
        out.Value.IntValue = in.value.integer;
        break;
    case ValueKind::text:
        copyText(out.Value.StringValue, sizeof out.Value.StringValue, in.value.text);
        break;
    case ValueKind::none:
        break;
    }
}

}  // namespace

extern "C" {

CAENHVRESULT CAENHV_GetEventData(int sck, CAENHV_SYSTEMSTATUS_t *SysStatus,
                                 CAENHVEVENT_TYPE_t **EventData, unsigned int *DataNumber)
{
    if (sck < 0 || SysStatus == nullptr || EventData == nullptr || DataNumber == nullptr) {
        return resultInvalidParameter;
    }
    unsigned char header[frameHeaderSize];
    if (!readAll(sck, header, sizeof header)) {
        return resultSocketError;
    }
    std::string problem;
    const std::optional<std::uint32_t> length = payloadLength(header, problem);
    if (!length) {
        return resultCommunicationError;
    }
    std::string payload(*length, '\0');
    if (!readAll(sck, payload.data(), payload.size())) {
        return resultSocketError;
    }
    const std::optional<WireBatch> batch = decodePayload(payload, problem);
    if (!batch) {
        return resultCommunicationError;
    }
    const std::size_t count = batch->events.size();
    // At least one element, so that every batch is a buffer to release.
    auto *events = static_cast<CAENHVEVENT_TYPE_t *>(
        std::calloc(count == 0 ? 1 : count, sizeof(CAENHVEVENT_TYPE_t)));
    if (events == nullptr) {
        return resultMemoryFault;
    }
    for (std::size_t i = 0; i < count; ++i) {
        fillEvent(events[i], batch->events[i]);
    }
    {
        Batches &b = batches();
        std::lock_guard<std::mutex> lock(b.mutex);
        b.outstanding.insert(events);
    }
    SysStatus->System = static_cast<CAENHV_EVT_STATUS_t>(batch->system);
    for (std::size_t i = 0; i < batch->boards.size(); ++i) {
        SysStatus->Board[i] = static_cast<CAENHV_EVT_STATUS_t>(batch->boards[i]);
    }
    *EventData = events;
    *DataNumber = static_cast<unsigned int>(count);
    return resultOk;
}

CAENHVRESULT CAENHV_FreeEventData(CAENHVEVENT_TYPE_t **ListOfItemsData)
{
    if (ListOfItemsData == nullptr || *ListOfItemsData == nullptr) {
        return resultOk;
    }
    Batches &b = batches();
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        if (b.outstanding.erase(*ListOfItemsData) == 0) {
            return resultInvalidParameter;  // not a batch of ours, or released already
        }
    }
    std::free(*ListOfItemsData);
    *ListOfItemsData = nullptr;
    return resultOk;
}

}  // extern "C"

namespace hvsim {

std::size_t outstandingEventBatches()
{
    Batches &b = batches();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.outstanding.size();
}

}  // namespace hvsim
