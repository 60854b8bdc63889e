// recordValuesTest.cpp - the records the driver generates for a small crate,
// in an in-process IOC: how each record type is bound and filled from the
// crate's description, what the outputs hold after iocInit, and the values
// and conversions of reads and writes through the real asyn device support.
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbUnitTest.h>
#include <epicsUnitTest.h>
#include <testMain.h>

#include "hvsim/Simulator.h"
#include "recordAccess.h"
#include "testIoc.h"

using namespace recordstest;

namespace {

const std::string prefix = "RV:";

// 45 characters: more than a stringin's 40-byte value holds.
const std::string longLocation = "Hall B, rack 12, second crate from the bottom";

// Channel 0 is on with the status bits on (0), internal trip (9), bit 12
// (which has no record) and power fail (14) set; channel 1 is off.
std::vector<hvsim::Parameter> channelParameters(double v0Set, double i0Set, double iMon,
                                                double status, bool on, double group)
{
    using namespace hvsim::build;
    return {
        numeric("V0Set", hvsim::modeRW, v0Set, 0, 3000, 2, 0),
        numeric("I0Set", hvsim::modeRW, i0Set, 0, 1000, 1, -6),
        numeric("IMon", hvsim::modeRO, iMon, 0, 1000, 1, -6),
        ofType("Status", hvsim::typeChStatus, hvsim::modeRO, status),
        onOff("Pw", hvsim::modeRW, on ? 1 : 0),
        ofType("ChToGroup", hvsim::typeBinary, hvsim::modeRW, group),
    };
}

hvsim::CrateDescription valuesCrate()
{
    using namespace hvsim::build;
    hvsim::CrateDescription crate;
    crate.properties = {
        textProperty("Name", hvsim::modeRW, "crate-one"),
        textProperty("Location", hvsim::modeRO, longLocation),
        numberProperty("Temp", hvsim::propReal, hvsim::modeRO, 34.5),
        numberProperty("TempAlarm", hvsim::propReal, hvsim::modeRW, 55.25),
        numberProperty("HvPwSM", hvsim::propUInt16, hvsim::modeRO, 65535),
        numberProperty("HVClkConf", hvsim::propUInt32, hvsim::modeRW, 3000000000.0),
        numberProperty("OutputLevel", hvsim::propInt16, hvsim::modeRW, -300),
        numberProperty("Offset", hvsim::propInt32, hvsim::modeRW, -70000),
        numberProperty("ClearAlarm", hvsim::propBoolean, hvsim::modeWO, 0),
    };
    hvsim::Board board;
    board.model = "A1536";
    board.description = "12 Ch Pos. 3.5kV 3mA";
    board.parameters = {
        ofType("BdStatus", hvsim::typeBdStatus, hvsim::modeRO, 1 + 32),
        numeric("HVMax", hvsim::modeRO, 3400, 0, 3500, 2, 0),
        onOff("ClkEn", hvsim::modeRW, 0, "Enabled", "Disabled"),
        ofType("ChStat", hvsim::typeChStatus, hvsim::modeRW, 0),
    };
    board.channels = {
        channelParameters(100, 50, 1.5, 1 + 512 + 4096 + 16384, true, 5),
        channelParameters(250, 20, 0.25, 0, false, 0),
    };
    crate.slots = {board, std::nullopt};
    return crate;
}

// A field's expected value: a number (compared as DBR_DOUBLE) or a text
// (compared as DBR_STRING).
struct Expected {
    std::string pv;
    std::variant<double, std::string> value;
};

void testFieldEqual(const Expected &expected)
{
    const std::string pv = prefix + expected.pv;
    if (const double *number = std::get_if<double>(&expected.value)) {
        testdbGetFieldEqual(pv.c_str(), DBR_DOUBLE, *number);
    } else {
        testdbGetFieldEqual(pv.c_str(), DBR_STRING, std::get<std::string>(expected.value).c_str());
    }
}

// Device support, scan, description, units, limits and state names, as the
// driver's macro texts fill the templates.
const Expected recordFields[] = {
    {"S00:C00:V0SET:Rd.DTYP", "asynFloat64"},
    {"S00:C00:V0SET:Rd.SCAN", "1 second"},
    {"S00:C00:V0SET:Rd.DESC", "Slot 0, Ch 0, V0Set (RW)"},
    {"S00:C00:V0SET:Rd.EGU", "V"},
    {"S00:C00:V0SET:Rd.LOPR", 0.0},
    {"S00:C00:V0SET:Rd.HOPR", 3000.0},
    {"S00:C00:V0SET:Rd.PREC", 3.0},
    {"S00:C00:V0SET:St.DTYP", "asynFloat64"},
    {"S00:C00:V0SET:St.SCAN", "Passive"},
    {"S00:C00:V0SET:St.DESC", "Slot 0, Ch 0, V0Set (RW)"},
    {"S00:C00:V0SET:St.EGU", "V"},
    {"S00:C00:V0SET:St.DRVL", 0.0},
    {"S00:C00:V0SET:St.DRVH", 3000.0},
    {"S00:C01:I0SET:St.EGU", "uA"},
    {"S00:C01:I0SET:St.DRVH", 1000.0},
    {"S00:C01:IMON:Rd.EGU", "uA"},
    {"S00:C01:IMON:Rd.DESC", "Slot 0, Ch 1, IMon (RO)"},
    {"S00:HVMAX:Rd.DESC", "Slot 0, HVMax (RO)"},
    {"S00:HVMAX:Rd.HOPR", 3500.0},
    {"C:TEMP:Rd.DESC", "Chassis, Temp (RO)"},
    {"C:TEMP:Rd.EGU", ""},
    {"C:TEMPALARM:St.DRVH", 0.0},
    {"S00:C00:PW:Rd.DTYP", "asynUInt32Digital"},
    {"S00:C00:PW:Rd.SCAN", "1 second"},
    {"S00:C00:PW:Rd.MASK", 1.0},
    {"S00:C00:PW:Rd.ZNAM", "Off"},
    {"S00:C00:PW:Rd.ONAM", "On"},
    {"S00:C00:PW:St.SCAN", "Passive"},
    {"S00:CLKEN:Rd.ZNAM", "Disabled"},
    {"S00:CLKEN:St.ONAM", "Enabled"},
    {"S00:CLKEN:St.DESC", "Slot 0, ClkEn (RW)"},
    {"S00:C00:STATUS_PF:Rd.DESC", "Ch is in Power Fail"},
    {"S00:C00:STATUS_PF:Rd.MASK", 16384.0},
    {"S00:C00:STATUS_PF:Rd.SCAN", "1 second"},
    {"S00:C00:STATUS_PF:Rd.ZNAM", "Off"},
    {"S00:C00:STATUS_PF:Rd.ONAM", "On"},
    {"S00:BDSTATUS_PF:Rd.DESC", "Bd is in power-fail status"},
    {"S00:BDSTATUS_OT:Rd.MASK", 32.0},
    {"S00:CHSTAT_UN:St.DESC", "Ch is unplugged"},
    {"S00:CHSTAT_UN:St.MASK", 2048.0},
    {"S00:CHSTAT_UN:St.SCAN", "Passive"},
    {"S00:C00:CHTOGROUP:Rd.DTYP", "asynInt32"},
    {"S00:C00:CHTOGROUP:St.DESC", "Slot 0, Ch 0, ChToGroup (RW)"},
    {"C:HVCLKCONF:Rd.DTYP", "asynInt32"},
    {"C:HVCLKCONF:St.SCAN", "Passive"},
    {"C:CLEARALARM:St.DESC", "Chassis, ClearAlarm (WO)"},
    {"C:NAME:Rd.DTYP", "asynOctetRead"},
    {"C:NAME:Rd.SCAN", "1 second"},
    {"C:NAME:St.DTYP", "asynOctetWrite"},
    {"C:NAME:St.DESC", "Chassis, Name (RW)"},
};

// One per field.
int recordFieldPoints()
{
    return static_cast<int>(std::size(recordFields));
}

void testRecordFields()
{
    testDiag("record fields from the crate's description");
    for (const Expected &field : recordFields) {
        testFieldEqual(field);
    }
}

// Every record type reaches its own parameter on the port, through the
// interface its type calls for.
struct Link {
    std::string pv, parameter;
};
std::vector<Link> recordLinks(const std::string &port)
{
    const std::string asyn = "@asyn(" + port + ",0,1)";
    const auto mask = [&port](int bits) {
        return "@asynMask(" + port + ",0," + std::to_string(bits) + ",1)";
    };
    return {
        {"S00:C00:V0SET:Rd.INP", asyn + "S00_C00_V0SET"},
        {"S00:C01:V0SET:St.OUT", asyn + "S00_C01_V0SET"},
        {"S00:HVMAX:Rd.INP", asyn + "S00_HVMAX"},
        {"C:TEMPALARM:St.OUT", asyn + "C_TEMPALARM"},
        {"S00:C01:PW:Rd.INP", mask(1) + "S00_C01_PW"},
        {"S00:C00:PW:St.OUT", mask(1) + "S00_C00_PW"},
        {"S00:C00:STATUS_PF:Rd.INP", mask(16384) + "S00_C00_STATUS"},
        {"S00:BDSTATUS_CEHV:Rd.INP", mask(4) + "S00_BDSTATUS"},
        {"S00:CHSTAT_UN:St.OUT", mask(2048) + "S00_CHSTAT"},
        {"S00:C01:CHTOGROUP:Rd.INP", asyn + "S00_C01_CHTOGROUP"},
        {"C:HVCLKCONF:St.OUT", asyn + "C_HVCLKCONF"},
        {"C:NAME:Rd.INP", asyn + "C_NAME"},
        {"C:NAME:St.OUT", asyn + "C_NAME"},
    };
}

// One per link.
int recordLinkPoints(const std::string &port)
{
    return static_cast<int>(recordLinks(port).size());
}

void testRecordLinks(const std::string &port)
{
    testDiag("links to the port's parameters");
    for (const Link &link : recordLinks(port)) {
        testLongFieldEqual(prefix + link.pv, link.parameter);
    }
}

// An input record for what can be read, an output record for what can be
// written, one record per named bit of a status word.
struct Presence {
    std::string record;
    bool exists;
};
const Presence recordPresence[] = {
    {"C:LOCATION:Rd", true},
    {"C:LOCATION:St", false},
    {"C:CLEARALARM:St", true},
    {"C:CLEARALARM:Rd", false},
    {"C:TEMP:Rd", true},
    {"C:TEMP:St", false},
    {"S00:C00:IMON:Rd", true},
    {"S00:C00:IMON:St", false},
    {"S00:HVMAX:Rd", true},
    {"S00:HVMAX:St", false},
    {"S00:C00:STATUS_TE:Rd", true},
    {"S00:C00:STATUS_TE:St", false},
    {"S00:C00:STATUS_OVP:Rd", true},
    {"S00:C00:STATUS:Rd", false},
    {"S00:BDSTATUS_OT:Rd", true},
    {"S00:BDSTATUS_PF:St", false},
    {"S00:CHSTAT_UN:Rd", true},
    {"S00:CHSTAT_UN:St", true},
    {"S00:CHSTAT_OVP:Rd", false},
    {"S01:HVMAX:Rd", false},
};

// One per record.
int recordPresencePoints()
{
    return static_cast<int>(std::size(recordPresence));
}

void testWhichRecordsExist()
{
    testDiag("records by access mode and status-bit table");
    for (const Presence &presence : recordPresence) {
        testRecordExists(prefix + presence.record, presence.exists);
    }
}

// At iocInit asyn's device support reads each output's value from the
// crate; the record keeps EPICS's undefined alarm until it is first
// processed.
const Expected initialOutputs[] = {
    {"S00:C00:V0SET:St", 100.0},
    {"S00:C01:V0SET:St", 250.0},
    {"S00:C00:I0SET:St", 50.0},
    {"S00:C00:PW:St", 1.0},
    {"S00:C01:PW:St", 0.0},
    {"S00:CLKEN:St", 0.0},
    {"S00:CHSTAT_ON:St", 0.0},
    {"S00:C00:CHTOGROUP:St", 5.0},
    {"C:TEMPALARM:St", 55.25},
    {"C:HVCLKCONF:St", -1294967296.0},
    {"C:OUTPUTLEVEL:St", -300.0},
    {"C:OFFSET:St", -70000.0},
    // Write-only: read as 0 without asking the crate.
    {"C:CLEARALARM:St", 0.0},
};

// Three per output (value, UDF, alarm), two of the stringout.
int initialReadbackPoints()
{
    return 3 * static_cast<int>(std::size(initialOutputs)) + 2;
}

void testInitialReadback()
{
    testDiag("outputs after iocInit, before any processing");
    for (const Expected &output : initialOutputs) {
        testFieldEqual(output);
        testdbGetFieldEqual((prefix + output.pv + ".UDF").c_str(), DBR_UCHAR, 0);
        testAlarm(prefix + output.pv, "UDF", "INVALID");
    }
    // asyn's stringout support reads the initial value only for a record
    // with info(asyn:INITIAL_READBACK, "1").
    testdbGetFieldEqual((prefix + "C:NAME:St").c_str(), DBR_STRING, "crate-one");
    testdbGetFieldEqual((prefix + "C:NAME:St.UDF").c_str(), DBR_UCHAR, 0);
}

// Each input processed once, as its scan would; values after the
// conversions of the crate model and of the records.
const Expected inputReads[] = {
    {"S00:C00:V0SET:Rd", 100.0},
    {"S00:C01:V0SET:Rd", 250.0},
    {"S00:C00:I0SET:Rd", 50.0},
    {"S00:C00:IMON:Rd", 1.5},
    {"S00:C01:IMON:Rd", 0.25},
    {"S00:HVMAX:Rd", 3400.0},
    {"C:TEMP:Rd", 34.5},
    {"C:TEMPALARM:Rd", 55.25},
    {"C:HVPWSM:Rd", 65535.0},
    // An unsigned 32-bit value keeps its bits as a signed one.
    {"C:HVCLKCONF:Rd", -1294967296.0},
    {"C:OUTPUTLEVEL:Rd", -300.0},
    {"C:OFFSET:Rd", -70000.0},
    {"C:NAME:Rd", "crate-one"},
    // The stringin's value holds 39 characters and the NUL.
    {"C:LOCATION:Rd", longLocation.substr(0, 39)},
    {"S00:C00:PW:Rd", "On"},
    {"S00:C01:PW:Rd", 0.0},
    {"S00:CLKEN:Rd", "Disabled"},
    {"S00:C00:CHTOGROUP:Rd", 5.0},
    {"S00:C00:STATUS_ON:Rd", 1.0},
    {"S00:C00:STATUS_RU:Rd", 0.0},
    {"S00:C00:STATUS_IT:Rd", "On"},
    {"S00:C00:STATUS_PF:Rd", 1.0},
    {"S00:C00:STATUS_OVP:Rd", 0.0},
    {"S00:C00:STATUS_TE:Rd", 0.0},
    {"S00:C01:STATUS_ON:Rd", 0.0},
    {"S00:BDSTATUS_PF:Rd", 1.0},
    {"S00:BDSTATUS_FCE:Rd", 0.0},
    {"S00:BDSTATUS_OT:Rd", 1.0},
    {"S00:CHSTAT_ON:Rd", 0.0},
};

// Three per input (processing, alarm, value), one of the raw value.
int readPoints()
{
    return 3 * static_cast<int>(std::size(inputReads)) + 1;
}

void testReads()
{
    testDiag("reads of every input record type");
    // A fault bit that is set raises its alarm (the bi record's OSV).
    const std::map<std::string, std::string> setFaultBits = {
        {"S00:C00:STATUS_IT:Rd", "MAJOR"},
        {"S00:C00:STATUS_PF:Rd", "MAJOR"},
        {"S00:BDSTATUS_PF:Rd", "MAJOR"},
        {"S00:BDSTATUS_OT:Rd", "MAJOR"},
    };
    for (const Expected &input : inputReads) {
        testProcessDone(prefix + input.pv);
        const auto fault = setFaultBits.find(input.pv);
        if (fault != setFaultBits.end()) {
            testAlarm(prefix + input.pv, "STATE", fault->second);
        } else {
            testAlarm(prefix + input.pv, "NO_ALARM", "NO_ALARM");
        }
        testFieldEqual(input);
    }
    // A status bit's raw value is the bit as it stands in the word.
    testdbGetFieldEqual((prefix + "S00:C00:STATUS_PF:Rd.RVAL").c_str(), DBR_ULONG, 16384u);
}

// A status word the crate changes: each bit's record follows at its next
// processing.
const Expected changedStatusBits[] = {
    {"S00:C00:STATUS_ON:Rd", 0.0},  {"S00:C00:STATUS_RU:Rd", 1.0}, {"S00:C00:STATUS_IT:Rd", 0.0},
    {"S00:C00:STATUS_OVP:Rd", 1.0}, {"S00:C00:STATUS_PF:Rd", 0.0},
};

// Two per bit (processing, value).
int statusWordChangePoints()
{
    return 2 * static_cast<int>(std::size(changedStatusBits));
}

void testStatusWordChange()
{
    testDiag("a status word the crate changes");
    hvsim::setChannelValue(0, 0, "Status", 2 + 8192);
    for (const Expected &bit : changedStatusBits) {
        testProcessDone(prefix + bit.pv);
        testFieldEqual(bit);
    }
}

double channel(int number, const char *name)
{
    return hvsim::channelValue(0, number, name);
}

// Writes of every output record type: what reaches the crate and what the
// input record then reads back.
struct Write {
    std::string output, value;
    std::function<double()> crate;
    double expected;
    std::string readback;  // the input record, if the item is readable
    double readbackValue;
};
const Write outputWrites[] = {
    {"S00:C00:V0SET:St", "1200", [] { return channel(0, "V0Set"); }, 1200, "S00:C00:V0SET:Rd",
     1200},
    // DRVH clamps the setpoint to the crate's maximum.
    {"S00:C01:V0SET:St", "5000", [] { return channel(1, "V0Set"); }, 3000, "S00:C01:V0SET:Rd",
     3000},
    // The crate keeps 32-bit floats: the nearest one to 0.1.
    {"S00:C00:I0SET:St", "0.1", [] { return channel(0, "I0Set"); }, double(0.1f),
     "S00:C00:I0SET:Rd", double(0.1f)},
    {"S00:C00:PW:St", "Off", [] { return channel(0, "Pw"); }, 0, "S00:C00:PW:Rd", 0},
    {"S00:C01:PW:St", "1", [] { return channel(1, "Pw"); }, 1, "S00:C01:PW:Rd", 1},
    {"S00:CLKEN:St", "Enabled", [] { return hvsim::boardValue(0, "ClkEn"); }, 1, "S00:CLKEN:Rd", 1},
    {"S00:C00:CHTOGROUP:St", "-3", [] { return channel(0, "ChToGroup"); }, -3,
     "S00:C00:CHTOGROUP:Rd", -3},
    {"C:TEMPALARM:St", "61.5", [] { return hvsim::property("TempAlarm").number; }, 61.5,
     "C:TEMPALARM:Rd", 61.5},
    {"C:HVCLKCONF:St", "-1", [] { return hvsim::property("HVClkConf").number; }, 4294967295.0,
     "C:HVCLKCONF:Rd", -1},
    // A 16-bit property takes the low 16 bits of the value.
    {"C:OUTPUTLEVEL:St", "70000", [] { return hvsim::property("OutputLevel").number; },
     70000 - 65536, "C:OUTPUTLEVEL:Rd", 70000 - 65536},
    {"C:OFFSET:St", "-123456", [] { return hvsim::property("Offset").number; }, -123456,
     "C:OFFSET:Rd", -123456},
    {"C:CLEARALARM:St", "1", [] { return hvsim::property("ClearAlarm").number; }, 1, "", 0},
    // A status bit's output sends the bit's mask as the value.
    {"S00:CHSTAT_RU:St", "1", [] { return hvsim::boardValue(0, "ChStat"); }, 2, "S00:CHSTAT_RU:Rd",
     1},
};

// Three per write (put, alarm, crate), two more per readback, five of the
// name.
int writePoints()
{
    const auto readbacks =
        std::count_if(std::begin(outputWrites), std::end(outputWrites),
                      [](const Write &write) { return !write.readback.empty(); });
    return 3 * static_cast<int>(std::size(outputWrites)) + 2 * static_cast<int>(readbacks) + 5;
}

void testWrites()
{
    testDiag("writes of every output record type");
    for (const Write &write : outputWrites) {
        testPutDone(prefix + write.output, write.value);
        testAlarm(prefix + write.output, "NO_ALARM", "NO_ALARM");
        const double crate = write.crate();
        testOk(crate == write.expected, "the crate holds %.9g after %s = %s", write.expected,
               write.output.c_str(), write.value.c_str());
        if (crate != write.expected) {
            testDiag("the crate holds %.9g", crate);
        }
        if (!write.readback.empty()) {
            testProcessDone(prefix + write.readback);
            testFieldEqual({write.readback, write.readbackValue});
        }
    }

    testPutDone(prefix + "C:NAME:St", "crate-two");
    testAlarm(prefix + "C:NAME:St", "NO_ALARM", "NO_ALARM");
    testOk(hvsim::property("Name").text == "crate-two", "the crate's Name is crate-two");
    testProcessDone(prefix + "C:NAME:Rd");
    testFieldEqual({"C:NAME:Rd", "crate-two"});
}

// A client's put of an input would show a value the crate never had until
// the next read; the inputs refuse it, the outputs still take theirs.
const std::pair<const char *, const char *> refusedPuts[] = {
    {"S00:C00:IMON:Rd", "0"},        {"S00:C00:PW:Rd", "Off"},
    {"S00:C00:STATUS_ON:Rd", "Off"}, {"S00:CHSTAT_UN:Rd", "On"},
    {"S00:C00:CHTOGROUP:Rd", "9"},   {"C:HVCLKCONF:Rd", "1"},
    {"C:NAME:Rd", "fake"},           {"DRV:CONNECTED:Rd", "Disconnected"},
    {"DRV:LINK_ERROR:Rd", "fake"},   {"DRV:RECONNECTS:Rd", "999"},
};

int inputsRefusePutsPoints()
{
    return dispOfEveryRecordPoints + putRefusedPoints * static_cast<int>(std::size(refusedPuts));
}

void testInputsRefusePuts()
{
    testDiag("inputs refuse the puts of clients");
    testDispOfEveryRecord();
    for (const auto &[record, value] : refusedPuts) {
        testPutRefused(prefix + record, value);
    }
}

}  // namespace

MAIN(recordValuesTest)
{
    const std::string port = processPortName("RV");
    // The checks in turn, and the buffers at the end.
    testPlan(bootIocPoints + recordFieldPoints() + recordLinkPoints(port) + recordPresencePoints() +
             initialReadbackPoints() + readPoints() + statusWordChangePoints() + writePoints() + 1 +
             inputsRefusePutsPoints());
    bootIoc(valuesCrate(), prefix, port);
    testRecordFields();
    testRecordLinks(port);
    testWhichRecordsExist();
    testInitialReadback();
    testReads();
    testStatusWordChange();
    testInputsRefusePuts();
    testWrites();
    shutDownIoc(port);
    testOk(hvsim::outstandingBuffers() == 0, "every buffer the wrapper handed out was released");
    return testDone();
}
