// operatorSupport.h - helpers of the tests of the operator's layer: a port
// configured with records on a simulated crate beside a model of the same
// crate, the records of the whole-board commands, and the screens read back
// with libxml2.
#ifndef MORVANE_TESTS_OPERATOR_SUPPORT_H
#define MORVANE_TESTS_OPERATOR_SUPPORT_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "crate.h"
#include "crateLayout.h"
#include "hvsim/Simulator.h"

namespace optest {

// The crate's model, logged in with the console captured, and its handle.
struct Model {
    Crate crate;
    int32_t handle;
};
Model quietModel();

// A port configured with records (a prefix of its own) on the crate that
// hvsim serves from now on, and a model of the same crate beside it.  With
// a poll period (MorvaneSetPollPeriod's text) the port polls, and with a
// screen directory it writes its screens there.
struct ConfiguredCrate {
    std::string prefix;
    std::string port;
    std::string infoFile;  // the port's crate information file
    Model model;
};
ConfiguredCrate configureWithRecords(const hvsim::CrateDescription &crate,
                                     const char *pollPeriod = "0",
                                     const std::string &screenDirectory = "");

// Loads the records of the crate's whole-board commands where the port has
// not loaded them itself, with the macro texts the driver's record
// generation gives a write-only numeric (ao) or on/off (bo) item.
void loadBoardCommandRecords(const ConfiguredCrate &configured, const CrateLayout &layout);

// The names of every record of the in-process database.
std::set<std::string> recordNames();

// A widget of a screen as Phoebus would read it.
struct Widget {
    std::string type;
    std::string version;
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;
    std::vector<std::string> pvs;     // its pv_name and those of its write_pv actions
    std::vector<std::string> values;  // what its write_pv actions write
    std::vector<std::string> files;   // what its open_display actions open
    bool confirms = false;            // it asks, with a message, before it acts
    std::string onColor;              // an LED's on_color name
};

// A screen parsed with libxml2; error is empty when it parsed.
struct Screen {
    std::string error;
    std::string root;
    std::string version;
    std::vector<Widget> widgets;
};
Screen parseScreen(const std::string &content);

// The PV names a widget reads or writes: a formula's ("=`a`+`b`") names
// taken from between its back quotes.
std::vector<std::string> pvNamesOf(const Widget &widget);

std::string readFile(const std::string &path);

// A new empty directory below /tmp, removed with what it holds when the
// object goes.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;
    const std::string &path() const { return path_; }
    // The names of the entries it holds, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

}  // namespace optest

#endif  // MORVANE_TESTS_OPERATOR_SUPPORT_H
