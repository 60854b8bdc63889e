// crateReconnect.cpp - log in again and check the crate's boards.
#include "crateReconnect.h"

#include <map>

#include <CAENHVWrapper.h>

#include "common.h"
#include "crateMap.h"

namespace {

std::string boardText(const BoardDescription &b)
{
    return b.model + " serial " + b.serialNumber + " firmware " + b.firmwareRelease + " with " +
           std::to_string(b.numChannels) + " channels";
}

}  // namespace

bool isRefusedLogin(int result)
{
    return result == 0x1004 || result == 0x1007;
}

// Puts both sides into maps by slot, so the order of the crate map does not matter. Slots the
// model knows come first, in ascending order, then the newly occupied ones, joined by "; ".
std::string boardChanges(const ICrate &crate, const std::vector<BoardDescription> &mapped)
{
    std::map<size_t, BoardDescription> before;
    for (const Board &board : crate.getBoards()) {
        before[board->getSlot()] = board->identity();
    }
    std::map<size_t, BoardDescription> now;
    for (const BoardDescription &board : mapped) {
        now[board.slot] = board;
    }
    std::string changes;
    const auto add = [&changes](const std::string &change) {
        changes += (changes.empty() ? "" : "; ") + change;
    };
    for (const auto &[slot, board] : before) {
        const auto found = now.find(slot);
        if (found == now.end()) {
            add("slot " + std::to_string(slot) + " is empty, it held " + boardText(board));
        } else if (!found->second.sameBoard(board)) {
            add("slot " + std::to_string(slot) + " holds " + boardText(found->second) +
                ", it held " + boardText(board));
        }
    }
    // Slots found on both sides were compared above, so only those the model did not hold are left
    // to tell.
    for (const auto &[slot, board] : now) {
        if (before.count(slot) == 0) {
            add("slot " + std::to_string(slot) + " holds " + boardText(board) + ", it was empty");
        }
    }
    return changes;
}

// Releases the old session, logs in, reads the crate map, compares the boards and only then renews
// the model's handle. A failure after the log-in releases the new session first, so the model
// never gets a handle whose boards were not compared.
Reconnection reconnectCrate(const ICrate &crate, const CrateLogin &login, bool firstTry,
                            const std::function<void(const std::function<void()> &)> &withPortLock)
{
    // The model keeps the old handle number until renewHandle, so a later try would release the
    // same session again without the firstTry test. A negative handle means there is no session to
    // release.
    if (const int32_t old = crate.getHandle(); firstTry && old >= 0) {
        withPortLock([old] { (void)CAENHV_DeinitSystem(old); });
    }
    int handle = -1;
    const CAENHVRESULT result = CAENHV_InitSystem(
        static_cast<CAENHV_SYSTEM_TYPE_t>(login.systemType), 0, wrapperText(login.ipAddr),
        wrapperText(login.userName), wrapperText(login.password), &handle);
    if (result != 0) {
        const std::string text =
            "log-in: " + wrapperErrorText(handle) + " (num. " + std::to_string(result) + ")";
        // A refused log-in is told apart from every other failure, which counts as the link being
        // down.
        if (isRefusedLogin(result)) {
            return {Reconnection::Outcome::refused, "the crate refused the " + text};
        }
        return {Reconnection::Outcome::linkDown, text};
    }
    const CrateMap map = readCrateMap(handle);
    if (map.result != 0) {
        // The error text is fetched while the handle is still open, before the session is
        // released.
        const std::string text =
            "crate map: " + wrapperErrorText(handle) + " (num. " + std::to_string(map.result) + ")";
        (void)CAENHV_DeinitSystem(handle);
        return {Reconnection::Outcome::linkDown, text};
    }
    std::vector<BoardDescription> boards;
    for (const MappedBoard &mapped : map.boards) {
        boards.push_back(mapped.board);
    }
    const std::string changes = boardChanges(crate, boards);
    if (!changes.empty()) {
        (void)CAENHV_DeinitSystem(handle);
        // Reported as refused and not as linkDown: the crate did answer, but with boards the model
        // was not built for.
        return {Reconnection::Outcome::refused, "the crate holds other boards: " + changes};
    }
    // Reached only when the log-in, the crate map and the comparison have all succeeded.
    withPortLock([&crate, handle] { crate.renewHandle(handle); });
    return {Reconnection::Outcome::connected, ""};
}
