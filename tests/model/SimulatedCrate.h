// SimulatedCrate.h - small crates built in code for the crate model tests,
// and the fixture that checks every wrapper buffer was released.
#ifndef MODELTEST_SIMULATED_CRATE_H
#define MODELTEST_SIMULATED_CRATE_H

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crate.h"
#include "hvsim/Simulator.h"

namespace modeltest {

using hvsim::build::numberProperty;
using hvsim::build::numeric;
using hvsim::build::ofType;
using hvsim::build::onOff;
using hvsim::build::textProperty;

// A fault of every call of `function`, answered with `result` and `error`.
hvsim::Fault faultOf(const std::string &function, int result, const std::string &error);

hvsim::Board board(const std::string &model, const std::string &description,
                   std::vector<hvsim::Parameter> parameters = {},
                   std::vector<std::vector<hvsim::Parameter>> channels = {});

// A crate whose slots are `slots` (nullopt: empty slot) and whose system
// properties are `properties`.
hvsim::CrateDescription crate(std::vector<std::optional<hvsim::Board>> slots,
                              std::vector<hvsim::Property> properties = {});

// Names in the wrapper's 10-byte fields, one after the other; a name of 10
// characters fills its field without a NUL.
std::string nameFields(const std::vector<std::string> &names);

constexpr const char *crateAddress = "10.0.0.1";

// The simulator's error text after a successful call.
constexpr const char *okText = "Command successful";

// The console line of a discovery step: "function '<function>' : <leadIn><text> (num. <r>)".
std::string consoleLine(const std::string &function, const std::string &leadIn,
                        const std::string &text = okText, int result = 0);

// What building a crate did: the crate (null if create threw), the console
// on both streams and the text of the exception, if any.
struct Outcome {
    Crate crate;
    std::string out;
    std::string err;
    std::optional<std::string> error;
};

// Serves `description` from the simulator and builds a crate on it.
Outcome tryBuildCrate(const hvsim::CrateDescription &description,
                      const std::string &password = "admin");
// The same for a crate that must build; throws when it does not.
Outcome buildCrate(const hvsim::CrateDescription &description);

// Logs in to the simulated crate directly, for tests that build model
// objects by hand.
int32_t logIn();

// The call strings of the wrapper calls named `function`, in order.
std::vector<std::string> callsOf(const std::string &function);

std::vector<std::string> lines(const std::string &text);

// The text of the std::runtime_error that `action` throws, "" if none.
std::string errorOf(const std::function<void()> &action);

// The report written by `print` into a string stream; values not read
// beforehand are read one by one.
template <typename Printable>
auto printReport(const Printable &printable, std::ostream &os, int)
    -> decltype(printable.printInfo(os, CrateReadings()), void())
{
    printable.printInfo(os, CrateReadings());
}
template <typename Printable>
void printReport(const Printable &printable, std::ostream &os, long)
{
    printable.printInfo(os);
}
template <typename Printable> std::string reportOf(const Printable &printable)
{
    std::ostringstream os;
    printReport(printable, os, 0);
    return os.str();
}

// Every test starts on a fresh simulator and ends with every buffer that
// the wrapper handed out released again.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace modeltest

#endif  // MODELTEST_SIMULATED_CRATE_H
