/*
 * Builds crate descriptions in code, serves them from the simulator and records what creating a
 * model on them printed or threw. tryBuildCrate serves the description first and creates the crate
 * while both streams are captured; buildCrate goes through it and turns a failure into an
 * exception. The simulator is shared state: logIn and callsOf work on whatever was served and
 * called before them. ModelTest serves an empty crate before a test and checks the buffer count
 * after it.
 */
#include "SimulatedCrate.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include <CAENHVWrapper.h>

namespace modeltest {

hvsim::Fault faultOf(const std::string &function, int result, const std::string &error)
{
    hvsim::Fault fault;
    fault.call = function;
    fault.result = result;
    fault.error = error;
    return fault;
}

hvsim::Board board(const std::string &model, const std::string &description,
                   std::vector<hvsim::Parameter> parameters,
                   std::vector<std::vector<hvsim::Parameter>> channels)
{
    hvsim::Board board;
    board.model = model;
    board.description = description;
    board.parameters = std::move(parameters);
    board.channels = std::move(channels);
    return board;
}

hvsim::CrateDescription crate(std::vector<std::optional<hvsim::Board>> slots,
                              std::vector<hvsim::Property> properties)
{
    hvsim::CrateDescription description;
    description.slots = std::move(slots);
    description.properties = std::move(properties);
    return description;
}

std::string nameFields(const std::vector<std::string> &names)
{
    std::string bytes;
    for (const std::string &name : names) {
        // Longer names are cut to 10 characters and shorter ones padded: "N1" gets eight NULs, and
        // an empty name becomes ten NULs.
        std::string field = name.substr(0, 10);
        field.resize(10, '\0');
        bytes += field;
    }
    return bytes;
}

Outcome tryBuildCrate(const hvsim::CrateDescription &description, const std::string &password)
{
    hvsim::useCrate(description);
    Outcome outcome;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The exception is caught here so that both captures are ended in any case; one left open
    // would break the next capture.
    try {
        outcome.crate =
            ICrate::create(description.systemType, crateAddress, description.user, password);
    } catch (const std::exception &error) {
        outcome.error = error.what();
    }
    outcome.err = testing::internal::GetCapturedStderr();
    outcome.out = testing::internal::GetCapturedStdout();
    return outcome;
}

Outcome buildCrate(const hvsim::CrateDescription &description)
{
    Outcome outcome = tryBuildCrate(description, description.password);
    if (outcome.error) {
        throw std::runtime_error("the crate did not build: " + *outcome.error);
    }
    return outcome;
}

int32_t logIn()
{
    int handle = -1;
    // The log-in takes non-const char pointers, so the texts are local arrays and not string
    // literals.
    char address[] = "10.0.0.1";
    char user[] = "admin";
    char password[] = "admin";
    if (CAENHV_InitSystem(SY4527, 0, address, user, password, &handle) != 0) {
        throw std::runtime_error("the simulated crate refused the log-in");
    }
    return handle;
}

std::string consoleLine(const std::string &function, const std::string &leadIn,
                        const std::string &text, int result)
{
    return "function '" + function + "' : " + leadIn + text + " (num. " + std::to_string(result) +
           ")";
}

std::vector<std::string> callsOf(const std::string &function)
{
    std::vector<std::string> found;
    for (const hvsim::Call &call : hvsim::calls()) {
        if (call.function == function) {
            found.push_back(call.toString());
        }
    }
    return found;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    // getline drops the newline and yields no empty last line, so "a\n" gives one entry.
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

std::string errorOf(const std::function<void()> &action)
{
    // Only std::runtime_error is turned into text; an exception of another kind passes through to
    // the test.
    try {
        action();
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "";
}

void ModelTest::SetUp()
{
    hvsim::useCrate(crate({}));
}

void ModelTest::TearDown()
{
    // Variables of the test body are already destroyed here, so buffers freed by their destructors
    // count as released.
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u) << "a wrapper buffer was not released";
}

}  // namespace modeltest
