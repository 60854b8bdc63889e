// iocTestFixture.h - a stand-in IOC for one test: records loaded from a
// database text against a RecordTestPort, iocInit without scan threads (the
// test calls scanOnce or processes records itself), everything forgotten
// afterwards.
#ifndef IOC_IOCTESTFIXTURE_H
#define IOC_IOCTESTFIXTURE_H

#include <gtest/gtest.h>

#include <asynStandin.h>
#include <dbAccess.h>
#include <dbStandin.h>

#include <string>

#include "../standins/standinsTestFiles.h"
#include "recordTestPort.h"

class IocTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { asynStandin::registerDeviceSupport(); }
    void SetUp() override { dbStandin::clear(); }
    // The records go before the port does.
    void TearDown() override { dbStandin::clear(); }

    // Loads a database text; $(PORT) is the test port.
    void load(const std::string &database, const std::string &macros = "")
    {
        const std::string file = scratch.write("test" + std::to_string(++files_) + ".db", database);
        const std::string all = "PORT=" + portName + (macros.empty() ? "" : "," + macros);
        ASSERT_EQ(dbLoadRecords(file.c_str(), all.c_str()), 0) << database;
    }

    // iocInit without scan threads; returns what it printed on stderr.
    std::string init()
    {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        initStatus = dbStandin::iocInit(dbStandin::ScanThreads::none);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        initOutput = ::testing::internal::GetCapturedStdout();
        return errors;
    }

    // A field's text, or "(none)" when there is no such field.
    static std::string field(const std::string &pvName)
    {
        return dbStandin::getField(pvName).value_or("(none)");
    }
    // "STAT SEVR" of a record.
    static std::string alarm(const std::string &record)
    {
        return field(record + ".STAT") + " " + field(record + ".SEVR");
    }
    static void process(const std::string &record)
    {
        ASSERT_TRUE(dbStandin::processRecord(record)) << record;
    }
    static void put(const std::string &pvName, const std::string &value)
    {
        ASSERT_TRUE(dbStandin::putField(pvName, value)) << pvName << " " << value;
    }

    ScratchDirectory scratch;
    std::string portName = uniquePortName("RECPORT");
    RecordTestPort port{portName, 2};
    int initStatus = -1;
    std::string initOutput;

private:
    int files_ = 0;
};

#endif
