// startupReadbackTest.cpp - the output records' initial readback at iocInit
// is served from the values the port read at start-up, with no second read
// of the crate; a write between the start-up and iocInit is read back from
// the crate, and once the IOC runs every read goes to the crate again.
#include <iterator>
#include <string>
#include <vector>

#define USE_TYPED_RSET
#include <asynFloat64SyncIO.h>
#include <dbAccess.h>
#include <dbUnitTest.h>
#include <epicsUnitTest.h>
#include <testMain.h>

#include "hvsim/Simulator.h"
#include "recordAccess.h"
#include "testIoc.h"

using namespace recordstest;

namespace {

const std::string prefix = "SR:";
constexpr double timeout = 5.0;

hvsim::CrateDescription startupCrate()
{
    using namespace hvsim::build;
    hvsim::Board board;
    board.model = "A1536";
    board.parameters = {ofType("BdStatus", hvsim::typeBdStatus, hvsim::modeRO, 0),
                        numeric("HVMax", hvsim::modeRW, 3400, 0, 3500, 2, 0),
                        onOff("ClkEn", hvsim::modeRW, 1, "Enabled", "Disabled")};
    for (int c = 0; c < 2; ++c) {
        board.channels.push_back({
            numeric("V0Set", hvsim::modeRW, 100.0 + 150 * c, 0, 3000, 2, 0),
            numeric("IMon", hvsim::modeRO, 1.5, 0, 1000, 1, -6),
            ofType("Status", hvsim::typeChStatus, hvsim::modeRO, 0),
            onOff("Pw", hvsim::modeRW, c == 0 ? 1 : 0),
            ofType("ChToGroup", hvsim::typeBinary, hvsim::modeRW, 4 + c),
        });
    }
    hvsim::CrateDescription crate;
    crate.slots = {board};
    crate.properties = {textProperty("Name", hvsim::modeRO, "crate one")};
    return crate;
}

// One asyn Float64 request of the port's parameter, as a client makes it.
class Float64Request {
public:
    Float64Request(const std::string &port, const std::string &parameter)
    {
        pasynFloat64SyncIO->connect(port.c_str(), 0, &user_, parameter.c_str());
    }
    ~Float64Request()
    {
        if (user_ != nullptr) {
            pasynFloat64SyncIO->disconnect(user_);
        }
    }
    Float64Request(const Float64Request &) = delete;
    Float64Request &operator=(const Float64Request &) = delete;

    asynStatus write(double value) { return pasynFloat64SyncIO->write(user_, value, timeout); }
    asynStatus read(double *value) { return pasynFloat64SyncIO->read(user_, value, timeout); }

private:
    asynUser *user_ = nullptr;
};

std::vector<std::string> valueReads()
{
    std::vector<std::string> reads;
    for (const hvsim::Call &call : hvsim::calls()) {
        if (call.function == "CAENHV_GetChParam" || call.function == "CAENHV_GetBdParam") {
            reads.push_back(call.toString());
        }
    }
    return reads;
}

// The outputs' values at iocInit.
struct Readback {
    const char *record;
    double value;
};
const Readback readbacks[] = {
    {"S00:C00:V0SET:St", 100}, {"S00:C01:V0SET:St", 321},   {"S00:C00:PW:St", 1},
    {"S00:C01:PW:St", 0},      {"S00:C00:CHTOGROUP:St", 4}, {"S00:C01:CHTOGROUP:St", 5},
    {"S00:HVMAX:St", 3400},    {"S00:CLKEN:St", 1},
};

}  // namespace

MAIN(startupReadbackTest)
{
    // The write before iocInit, the reads at iocInit, one per readback, the
    // read after iocInit.
    testPlan(configureIocPoints + 2 + static_cast<int>(std::size(readbacks)) + 1);
    const std::string port = processPortName("SR");
    configureIoc(startupCrate(), prefix, port);

    // A write between the start-up and iocInit makes the value read at
    // start-up stale: that record reads the crate.
    {
        Float64Request voltage(port, "S00_C01_V0SET");
        testOk(voltage.write(321) == asynSuccess, "V0Set of channel 1 written before iocInit");
    }
    hvsim::clearCalls();
    testIocInitOk();
    const std::vector<std::string> reads = valueReads();
    testOk(reads.size() == 1 &&
               reads[0] == "CAENHV_GetChParam(h=0, slot=0, ch=1, par=\"V0Set\", n=1)",
           "iocInit read only the value written since the start-up (%zu reads)", reads.size());
    for (const std::string &read : reads) {
        testDiag("read at iocInit: %s", read.c_str());
    }

    for (const Readback &readback : readbacks) {
        testdbGetFieldEqual((prefix + readback.record).c_str(), DBR_DOUBLE, readback.value);
    }

    // Once the IOC runs, a read is the crate's value of now.
    hvsim::setChannelValue(0, 0, "V0Set", 42);
    {
        Float64Request voltage(port, "S00_C00_V0SET");
        double value = 0;
        const asynStatus status = voltage.read(&value);
        testOk(status == asynSuccess && value == 42,
               "a read after iocInit gets the crate's new value (status %d, %g)", status, value);
    }

    shutDownIoc(port);
    return testDone();
}
