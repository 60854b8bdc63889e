// The periodic scans: scanOnce processes exactly the records of its period;
// Passive, Event and I/O Intr records are left alone; the scan threads of
// the shell's iocInit process their records by themselves.
#include <gmock/gmock.h>

#include "iocTestFixture.h"

namespace {

using ::testing::HasSubstr;

using Scans = IocTest;

std::string longin(const std::string &name, const std::string &scan)
{
    return "record(longin, \"" + name +
           "\") { field(DTYP, \"asynInt32\") field(INP, \"@asyn($(PORT),0,1)INT\") field(SCAN, \"" +
           scan + "\") }\n";
}

TEST_F(Scans, ScanOnceProcessesExactlyTheRecordsOfItsPeriod)
{
    port.setIntegerParam(0, port.intParam, 5);
    load(longin("Second1", "1 second") + longin("Tenth", ".1 second") +
         longin("Second2", "1 second") + longin("Ten", "10 second") + longin("Quiet", "Passive") +
         longin("Event", "Event") + longin("Intr1", "I/O Intr") + longin("Intr2", "I/O Intr"));
    const std::string notices = init();
    // Said once, for all such records.
    EXPECT_THAT(notices, HasSubstr("3 record(s) with SCAN \"I/O Intr\" or \"Event\""));
    EXPECT_EQ(notices.find("I/O Intr"), notices.rfind("I/O Intr"));

    const std::vector<std::string> all = {"Second1", "Tenth", "Second2", "Ten",
                                          "Quiet",   "Event", "Intr1",   "Intr2"};
    auto processed = [&] {
        std::vector<std::string> names;
        for (const std::string &name : all) {
            if (field(name + ".UDF") == "0") {
                names.push_back(name);
            }
        }
        return names;
    };
    EXPECT_EQ(dbStandin::scanOnce("1 second"), 2);
    EXPECT_EQ(processed(), (std::vector<std::string>{"Second1", "Second2"}));
    EXPECT_EQ(field("Second2"), "5");
    EXPECT_EQ(dbStandin::scanOnce(".1 second"), 1);
    EXPECT_EQ(dbStandin::scanOnce("10 second"), 1);
    EXPECT_EQ(processed(), (std::vector<std::string>{"Second1", "Tenth", "Second2", "Ten"}));

    EXPECT_EQ(dbStandin::scanOnce("5 second"), 0);  // a period no record uses
    EXPECT_EQ(dbStandin::scanOnce("Passive"), -1);
    EXPECT_EQ(dbStandin::scanOnce("I/O Intr"), -1);
    EXPECT_EQ(dbStandin::scanOnce("3 second"), -1);
}

TEST_F(Scans, NothingIsScannedBeforeIocInit)
{
    load(longin("Second", "1 second"));
    EXPECT_FALSE(dbStandin::iocRunning());
    EXPECT_EQ(dbStandin::scanOnce("1 second"), -1);
    EXPECT_EQ(dbStandin::getField("Second"), std::nullopt);
    EXPECT_FALSE(dbStandin::processRecord("Second"));
}

TEST_F(Scans, TheScanThreadsProcessTheirRecords)
{
    port.setIntegerParam(0, port.intParam, 12);
    load(longin("Tenth", ".1 second") + longin("Quiet", "Passive"));
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(dbStandin::iocInit(dbStandin::ScanThreads::start), 0);
    ::testing::internal::GetCapturedStdout();
    // Three reads take three passes of the ".1 second" thread: Quiet is
    // never read.
    ASSERT_TRUE(port.waitForReads(3));
    EXPECT_EQ(field("Tenth"), "12");
    EXPECT_EQ(field("Quiet.UDF"), "1");
    dbStandin::clear();  // stops and joins the thread
    EXPECT_FALSE(dbStandin::iocRunning());
}

}  // namespace
