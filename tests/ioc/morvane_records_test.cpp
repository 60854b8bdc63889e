// The records that the Morvane driver loads for a small simulated crate,
// bound at iocInit and processed as the IOC processes them: reads and writes
// reach the crate, status bits follow it, and crate failures raise the
// record alarms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <asynStandin.h>
#include <dbStandin.h>

#include <string>

#include "drvMorvane.h"
#include "hvsim/Simulator.h"

namespace {

using ::testing::HasSubstr;

// Builds one channel parameter; the fields not set here keep the defaults of hvsim::Parameter.
hvsim::Parameter parameter(const std::string &name, unsigned type, unsigned mode, double value)
{
    hvsim::Parameter p;
    p.name = name;
    p.type = type;
    p.mode = mode;
    p.value = value;
    // Only numeric parameters get an upper limit and a unit. The limit has to stay above the 1200
    // that a test writes to V0Set.
    if (type == hvsim::typeNumeric) {
        p.max = 3000;
        p.unit = 2;
    }
    return p;
}

// An SY4527 with a string property and one board of one channel.
hvsim::CrateDescription smallCrate()
{
    hvsim::CrateDescription crate;
    hvsim::Property name;
    name.name = "Name";
    name.type = hvsim::propString;
    name.mode = hvsim::modeRW;
    name.text = "crate-one";
    crate.properties = {name};
    hvsim::Board board;
    board.model = "A1536";
    board.description = "Test board";
    // The outer braces list the channels and the inner ones the parameters of a channel, so this
    // is channel 0 with four parameters. The record names carry them in upper case: V0Set becomes
    // MT:S00:C00:V0SET.
    board.channels = {{parameter("V0Set", hvsim::typeNumeric, hvsim::modeRW, 100),
                       parameter("VMon", hvsim::typeNumeric, hvsim::modeRO, 99.5),
                       parameter("Status", hvsim::typeChStatus, hvsim::modeRO, 1),
                       parameter("Pw", hvsim::typeOnOff, hvsim::modeRW, 1)}};
    crate.slots = {board};
    return crate;
}

// Every test starts from a fresh crate, port and set of records. The order in SetUp matters: the
// crate is put in place before the driver is configured for it, and iocInit comes last because no
// records can be loaded after it.
class MorvaneRecords : public ::testing::Test {
protected:
    static void SetUpTestSuite() { asynStandin::registerDeviceSupport(); }

    void SetUp() override
    {
        dbStandin::clear();
        hvsim::useCrate(smallCrate());
        // Numbers the ports within the process, as a port name cannot be used twice; the process
        // id keeps test programs running side by side from sharing a crate info file in /tmp.
        static int counter = 0;
        port = "MREC_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Comes before MorvaneConfig so that the records it loads have names beginning with MT:.
        MorvaneSetEpicsPrefix("MT:");
        MorvaneConfig(port.c_str(), 2, const_cast<char *>("10.0.0.1"), "admin", "admin");
        const int status = dbStandin::iocInit(dbStandin::ScanThreads::none);
        startErrors = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        // Checked only after both captures have ended: an assertion returns from SetUp at once,
        // and a capture left open would abort the next one.
        ASSERT_EQ(status, 0);
    }

    void TearDown() override
    {
        dbStandin::clear();
        // The path must match the one the driver builds from its port name, or the files pile up
        // in /tmp.
        unlink(("/tmp/Morvane_" + port + "_crateInfo.txt").c_str());
    }

    static std::string field(const std::string &pvName)
    {
        return dbStandin::getField(pvName).value_or("(none)");
    }
    static std::string alarm(const std::string &record)
    {
        return field(record + ".STAT") + " " + field(record + ".SEVR");
    }
    // The IOC's one-second scan, with the driver's trace lines kept aside.
    std::string scanSecond()
    {
        ::testing::internal::CaptureStdout();
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value and would leave the capture open.
        EXPECT_GT(dbStandin::scanOnce("1 second"), 0);
        return ::testing::internal::GetCapturedStdout();
    }
    std::string put(const std::string &pvName, const std::string &value)
    {
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(dbStandin::putField(pvName, value)) << pvName;
        return ::testing::internal::GetCapturedStdout();
    }

    std::string port;
    // Holds the stderr of both MorvaneConfig and iocInit.
    std::string startErrors;
};

TEST_F(MorvaneRecords, RecordsReadAndWriteTheCrateThroughThePort)
{
    // Looks for iocInit complaints only, as the driver's own messages land in the same text.
    EXPECT_THAT(startErrors, ::testing::Not(HasSubstr("iocInit")));
    // Initial readback of the outputs.
    EXPECT_EQ(field("MT:S00:C00:V0SET:St"), "100");
    EXPECT_EQ(field("MT:S00:C00:PW:St"), "1");
    EXPECT_EQ(alarm("MT:S00:C00:V0SET:St"), "NO_ALARM NO_ALARM");

    // The outputs had their values from iocInit, but the Rd records get theirs by being scanned.
    scanSecond();
    EXPECT_EQ(field("MT:S00:C00:VMON:Rd"), "99.5");
    EXPECT_EQ(field("MT:C:NAME:Rd"), "crate-one");
    // Status is 1 here, so the bit for ON is set, while RU with mask 2 gives 1 & 2 = 0. Further
    // down Status becomes 2 and the two swap.
    EXPECT_EQ(field("MT:S00:C00:STATUS_ON:Rd"), "1");
    EXPECT_EQ(field("MT:S00:C00:STATUS_RU:Rd"), "0");
    EXPECT_EQ(field("MT:S00:C00:STATUS_RU:Rd.MASK"), "2");

    put("MT:S00:C00:V0SET:St", "1200");
    put("MT:S00:C00:PW:St", "Off");
    put("MT:C:NAME:St", "crate-two");
    // No scan in between: a put has reached the crate by the time it returns.
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), 1200);
    EXPECT_EQ(hvsim::channelValue(0, 0, "Pw"), 0);
    EXPECT_EQ(hvsim::property("Name").text, "crate-two");

    hvsim::setChannelValue(0, 0, "Status", 2);  // ramping up
    scanSecond();
    EXPECT_EQ(field("MT:S00:C00:STATUS_ON:Rd"), "0");
    EXPECT_EQ(field("MT:S00:C00:STATUS_RU:Rd"), "1");
    EXPECT_EQ(field("MT:S00:C00:V0SET:Rd"), "1200");
}

TEST_F(MorvaneRecords, AFailingReadAndARefusedWriteRaiseTheAlarmUntilTheNextGoodAnswer)
{
    // The fault is limited to one parameter and one call. The first scan uses it up on VMon while
    // V0Set is read normally, and the second scan clears the alarm.
    hvsim::Fault readFault;
    readFault.call = "CAENHV_GetChParam";
    readFault.parameter = "VMon";
    readFault.times = 1;
    hvsim::addFault(readFault);
    EXPECT_THAT(scanSecond(), HasSubstr("Error while reading"));
    EXPECT_EQ(alarm("MT:S00:C00:VMON:Rd"), "READ INVALID");
    EXPECT_EQ(alarm("MT:S00:C00:V0SET:Rd"), "NO_ALARM NO_ALARM");
    scanSecond();
    EXPECT_EQ(alarm("MT:S00:C00:VMON:Rd"), "NO_ALARM NO_ALARM");
    EXPECT_EQ(field("MT:S00:C00:VMON:Rd"), "99.5");

    // The driver refuses a string write that the crate refused.
    hvsim::Fault writeFault;
    writeFault.call = "CAENHV_SetSysProp";
    writeFault.property = "Name";
    writeFault.times = 1;
    hvsim::addFault(writeFault);
    // The put itself still succeeds, as the helper expects; the refusal shows only in the record's
    // alarm and in the crate keeping its old name.
    put("MT:C:NAME:St", "refused");
    EXPECT_EQ(alarm("MT:C:NAME:St"), "WRITE INVALID");
    EXPECT_EQ(hvsim::property("Name").text, "crate-one");
    put("MT:C:NAME:St", "accepted");
    EXPECT_EQ(alarm("MT:C:NAME:St"), "NO_ALARM NO_ALARM");
    EXPECT_EQ(hvsim::property("Name").text, "accepted");
}

}  // namespace
