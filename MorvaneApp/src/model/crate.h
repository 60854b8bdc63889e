// crate.h - the root of the crate model: one object per configured crate.
//
// Constructing a crate logs in through the HV wrapper and builds the whole
// model below it: the system properties, then one board per occupied slot
// of the crate map with its parameters and channels.  Construction runs on
// the thread that configures the port; afterwards nothing changes, so the
// model holds no lock; only the session handle is renewed after a lost
// session (portLink.h logs in again, and out at IOC exit).  A console line
// tells of each board as it is done, with the seconds since the log-in began.
#ifndef MORVANE_CRATE_H
#define MORVANE_CRATE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board.h"
#include "channelDescription.h"
#include "crateHandle.h"
#include "crateReadings.h"
#include "systemProperty.h"

class ICrate;
using Crate = std::shared_ptr<ICrate>;

// What a crate's discovery may start from, and what it keeps.
struct DiscoveryOptions {
    // Boards an earlier discovery learnt (a discovery cache); a board of the
    // crate map found there alike takes its channels from it.
    const std::vector<BoardDescription> *knownBoards = nullptr;
    // Keep the crate's description for takeShape().
    bool keepDescriptions = false;
};

class ICrate {
public:
    // Throws std::runtime_error when the log-in is refused or a board,
    // parameter or channel cannot be built.  The password goes to the
    // wrapper only.
    static Crate create(int32_t systemType, const std::string &ipAddr, const std::string &userName,
                        const std::string &password);
    static Crate create(int32_t systemType, const std::string &ipAddr, const std::string &userName,
                        const std::string &password, const DiscoveryOptions &options);
    ICrate(int32_t systemType, const std::string &ipAddr, const std::string &userName,
           const std::string &password, const DiscoveryOptions &options = DiscoveryOptions());

    // The crate as an earlier discovery described it, for a port that starts
    // while its crate cannot be reached: no call to the crate; the handle is
    // that of no session until a new log-in renews it.
    static Crate createFromShape(const CrateShape &shape);
    explicit ICrate(const CrateShape &shape);

    // The kept description: the system properties and the boards whose
    // discovery was complete, once.  The slots whose channels came from the
    // known boards.
    CrateShape takeShape();
    std::vector<size_t> slotsFromKnown() const;

    // The crate report (the crate information file), with the values of
    // readings; an item not there is read on its own.  An item the crate
    // refuses shows "unreadable" and gets a line on standard error.
    void printInfo(std::ostream &os, const CrateReadings &readings) const;
    // The same, with values read for it with list calls.
    void printInfo(std::ostream &os) const;
    // The short crate map summary.
    void printCrateMap(std::ostream &os) const;

    std::vector<Board> getBoards() const;
    std::vector<std::shared_ptr<ISystemPropertyInteger>> getSystemPropertyIntegers() const;
    // The wrapper handle of the crate's session, which every object of the
    // model shares; renewHandle gives them all a new session's handle.
    const CrateHandle &getHandle() const;
    void renewHandle(int32_t handle) const;
    std::vector<SystemPropertyFloat> getSystemPropertyFloats() const;
    std::vector<SystemPropertyString> getSystemPropertyStrings() const;

private:
    int32_t InitSystem(int32_t systemType, const std::string &ipAddr, const std::string &userName,
                       const std::string &password) const;
    void GetPropList();
    void GetCrateMap(const DiscoveryOptions &options);
    void addSystemProperty(const SystemPropertyDescription &d);
    template <typename T>
    void printProperties(std::ostream &stream, const std::string &type, const T &pv) const;

    void printBoardDone(const IBoard &board) const;

    CrateHandle handle;
    size_t numSlots;
    std::chrono::steady_clock::time_point started;
    std::optional<std::vector<SystemPropertyDescription>> propertyDescriptions_;
    std::vector<Board> boards;
    std::vector<std::shared_ptr<ISystemPropertyInteger>> systemPropertyIntegers;
    std::vector<SystemPropertyFloat> systemPropertyFloats;
    std::vector<SystemPropertyString> systemPropertyStrings;
};

#endif  // MORVANE_CRATE_H
