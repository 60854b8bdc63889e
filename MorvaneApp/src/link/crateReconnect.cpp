// crateReconnect.cpp - log in again and check the crate's boards.
#include "crateReconnect.h"

#include <map>

#include "crateMap.h"
#include "crateSession.h"

namespace {

std::string boardText(const BoardDescription &b)
{
    return b.model + " serial " + b.serialNumber + " firmware " + b.firmwareRelease + " with " +
           std::to_string(b.numChannels) + " channels";
}

}  // namespace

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
    for (const auto &[slot, board] : now) {
        if (before.count(slot) == 0) {
            add("slot " + std::to_string(slot) + " holds " + boardText(board) + ", it was empty");
        }
    }
    return changes;
}

Reconnection reconnectCrate(const ICrate &crate, const CrateLogin &credentials, bool firstTry,
                            const std::function<void(const std::function<void()> &)> &withPortLock)
{
    if (const int32_t old = crate.getHandle(); firstTry && old >= 0) {
        withPortLock([old] { logOut(old); });
    }
    const LoginAnswer login = logIn(credentials);
    const int32_t handle = login.handle;
    if (login.result != 0) {
        const std::string text =
            "log-in: " + login.errorText + " (num. " + std::to_string(login.result) + ")";
        if (isRefusedLogin(login.result)) {
            return {Reconnection::Outcome::refused, "the crate refused the " + text};
        }
        return {Reconnection::Outcome::linkDown, text};
    }
    const CrateMap map = readCrateMap(handle);
    if (map.result != 0) {
        const std::string text =
            "crate map: " + wrapperErrorText(handle) + " (num. " + std::to_string(map.result) + ")";
        logOut(handle);
        return {Reconnection::Outcome::linkDown, text};
    }
    std::vector<BoardDescription> boards;
    for (const MappedBoard &mapped : map.boards) {
        boards.push_back(mappedBoardDescription(mapped));
    }
    const std::string changes = boardChanges(crate, boards);
    if (!changes.empty()) {
        logOut(handle);
        return {Reconnection::Outcome::refused, "the crate holds other boards: " + changes};
    }
    withPortLock([&crate, handle] { crate.renewHandle(handle); });
    return {Reconnection::Outcome::connected, ""};
}
