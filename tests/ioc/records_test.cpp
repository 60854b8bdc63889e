// What the records do when they process: initial readback of the outputs,
// bi and bo under their mask, drive limits, strings, and the alarms that a
// refused request raises and the next good one clears.
#include <gmock/gmock.h>

#include "iocTestFixture.h"

namespace {

using ::testing::ElementsAre;

using Records = IocTest;

// One output record of each kind, bound to the test port's address 0.
const char *const outputRecords = R"db(
record(ao, "Ao")               { field(DTYP, "asynFloat64") field(OUT, "@asyn($(PORT),0,1)FLOAT") field(VAL, "$(VAL=)") }
record(longout, "Long")        { field(DTYP, "asynInt32") field(OUT, "@asyn($(PORT),0,1)INT") }
record(bo, "Bit4")             { field(DTYP, "asynUInt32Digital") field(OUT, "@asynMask($(PORT),0,4,1)BITS")
                                 field(ZNAM, "Off") field(ONAM, "On") }
record(bo, "Bit2")             { field(DTYP, "asynUInt32Digital") field(OUT, "@asynMask($(PORT),0,2,1)BITS") }
record(stringout, "Text")      { field(DTYP, "asynOctetWrite") field(OUT, "@asyn($(PORT),0,1)TEXT") }
)db";

// The parameters are set before load and init, because the outputs take their starting values from
// the driver during init. The test then checks the values, the cleared UDF and alarm, and that no
// write reached the port.
TEST_F(Records, OutputsReadTheirInitialValueFromTheDriverWithoutWriting)
{
    port.setDoubleParam(0, port.floatParam, 2.5);
    port.setIntegerParam(0, port.intParam, 7);
    // 0x5 has bits 0 and 2 set, so the record with mask 4 sees 0x5 & 0x4 = 4 and reads "1", while
    // the one with mask 2 sees 0x5 & 0x2 = 0 and reads "0".
    port.setUIntDigitalParam(0, port.bitsParam, 0x5, 0xffffffff);
    port.setStringParam(0, port.textParam, "hello");
    load(outputRecords);
    EXPECT_EQ(init(), "");

    const struct {
        const char *record;
        const char *value;
    } cases[] = {{"Ao", "2.5"}, {"Long", "7"}, {"Bit4", "1"}, {"Bit2", "0"}, {"Text", "hello"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(field(c.record), c.value);
        EXPECT_EQ(field(std::string(c.record) + ".UDF"), "0");
        EXPECT_EQ(alarm(c.record), "NO_ALARM NO_ALARM");
    }
    // RVAL holds the masked bit in place, not shifted down to 1.
    EXPECT_EQ(field("Bit4.RVAL"), "4");
    EXPECT_EQ(port.writes(), std::vector<std::string>{});
}

TEST_F(Records, AnOutputWhoseReadbackFailsKeepsItsValueUndefinedUntilWritten)
{
    // FLOAT never set: the parameter library answers asynParamUndefined;
    // INT set, but its read refused.
    port.setIntegerParam(0, port.intParam, 7);
    port.refuseReads(port.intParam, true);
    // The macro fills Ao's VAL field through $(VAL=), which is empty by default. The record
    // therefore shows 3 after the failed readback, yet still counts as undefined.
    load(outputRecords, "VAL=3");
    init();
    EXPECT_EQ(field("Ao"), "3");
    EXPECT_EQ(field("Ao.UDF"), "1");
    EXPECT_EQ(alarm("Ao"), "UDF INVALID");
    EXPECT_EQ(field("Long"), "0");
    EXPECT_EQ(alarm("Long"), "UDF INVALID");

    process("Ao");  // an undefined value is not sent
    EXPECT_EQ(alarm("Ao"), "UDF INVALID");
    EXPECT_EQ(port.writes(), std::vector<std::string>{});

    // A put supplies a value, which defines the record and lets it write. The list checked below
    // covers the whole test, so it also proves that the earlier process call sent nothing.
    put("Ao", "4");
    put("Long", "9");
    EXPECT_EQ(alarm("Ao"), "NO_ALARM NO_ALARM");
    EXPECT_EQ(field("Long.UDF"), "0");
    EXPECT_THAT(port.writes(), ElementsAre("FLOAT addr 0: 4", "INT addr 0: 9"));
}

TEST_F(Records, BiFollowsItsBitOfTheWord)
{
    load(R"db(
record(bi, "Bit4") { field(DTYP, "asynUInt32Digital") field(INP, "@asynMask($(PORT),0,4,1)BITS")
                     field(ZNAM, "Off") field(ONAM, "On") }
)db");
    init();
    // The rows cover the bit alone, its neighbours and the full word. For 0x3 and 0x8 the masked
    // value is 0 although the word is not, and 0xffff & 0x4 leaves a raw value of 4.
    const struct {
        epicsUInt32 word;
        const char *value;
        const char *raw;
    } cases[] = {
        {0x0, "0", "0"}, {0x4, "1", "4"}, {0x3, "0", "0"}, {0xffff, "1", "4"}, {0x8, "0", "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        // The full mask replaces the whole word in each pass. With a narrower one, bit 2 from the
        // 0xffff row could survive into the 0x8 row and turn its expected "0" into "1".
        port.setUIntDigitalParam(0, port.bitsParam, c.word, 0xffffffff);
        process("Bit4");
        EXPECT_EQ(field("Bit4"), c.value);
        EXPECT_EQ(field("Bit4.RVAL"), c.raw);
    }
}

TEST_F(Records, BoWritesItsMaskAsTheRawValueAndLeavesTheOtherBits)
{
    // Bits 0 and 1 lie outside Bit4's mask and start out set, so a write that touched them would
    // show in the final word.
    port.setUIntDigitalParam(0, port.bitsParam, 0x3, 0xffffffff);
    load(outputRecords);
    init();
    // The state can be put by its ONAM text or by number, and both forms end in the same masked
    // write.
    put("Bit4", "On");
    EXPECT_EQ(field("Bit4.RVAL"), "4");
    put("Bit4", "0");
    put("Bit4", "1");
    EXPECT_THAT(port.writes(), ElementsAre("BITS addr 0: 0x4 mask 0x4", "BITS addr 0: 0x0 mask 0x4",
                                           "BITS addr 0: 0x4 mask 0x4"));
    // The last put sets bit 2 beside the untouched 0x3, so the whole word reads 0x3 | 0x4 = 0x7.
    epicsUInt32 word = 0;
    port.getUIntDigitalParam(0, port.bitsParam, &word, 0xffffffff);
    EXPECT_EQ(word, 0x7u);
}

TEST_F(Records, OutputsAreClampedToTheirDriveLimitsWhenTheLimitsAreSet)
{
    // AoFree has DRVL equal to DRVH, both 0, which means no limits, so its 150 passes unchanged.
    // It sits on address 1, apart from Ao's parameter on address 0.
    load(R"db(
record(ao, "Ao")        { field(DTYP, "asynFloat64") field(OUT, "@asyn($(PORT),0,1)FLOAT")
                          field(DRVL, "0") field(DRVH, "100") }
record(ao, "AoFree")    { field(DTYP, "asynFloat64") field(OUT, "@asyn($(PORT),1,1)FLOAT")
                          field(DRVL, "0") field(DRVH, "0") }
record(longout, "Long") { field(DTYP, "asynInt32") field(OUT, "@asyn($(PORT),0,1)INT")
                          field(DRVL, "-10") field(DRVH, "10") }
)db");
    init();
    const struct {
        const char *record;
        const char *put;
        const char *value;
        const char *written;
    } cases[] = {
        {"Ao", "150", "100", "FLOAT addr 0: 100"},    {"Ao", "-5", "0", "FLOAT addr 0: 0"},
        {"Ao", "42.5", "42.5", "FLOAT addr 0: 42.5"}, {"AoFree", "150", "150", "FLOAT addr 1: 150"},
        {"Long", "20", "10", "INT addr 0: 10"},       {"Long", "-11", "-10", "INT addr 0: -10"},
        {"Long", "3", "3", "INT addr 0: 3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.record) + " " + c.put);
        put(c.record, c.put);
        EXPECT_EQ(field(c.record), c.value);
        // Calling back() on an empty vector is undefined, so this has to be an ASSERT that leaves
        // the test. The list grows over the rows, hence only its last entry is compared.
        ASSERT_FALSE(port.writes().empty());
        EXPECT_EQ(port.writes().back(), c.written);
    }
}

TEST_F(Records, StringRecordsReadAndWriteTextsOfAtMost39Characters)
{
    // An EPICS string field has room for 40 bytes including the terminator, so 39 of these 50
    // characters can arrive.
    const std::string longText(50, 'x');
    port.setStringParam(0, port.textParam, "SY4527");
    port.setStringParam(1, port.textParam, longText.c_str());
    load(R"db(
record(stringin, "In")     { field(DTYP, "asynOctetRead") field(INP, "@asyn($(PORT),0,1)TEXT") }
record(stringin, "InLong") { field(DTYP, "asynOctetRead") field(INP, "@asyn($(PORT),1,1)TEXT") }
record(stringout, "Out")   { field(DTYP, "asynOctetWrite") field(OUT, "@asyn($(PORT),0,1)TEXT") }
)db");
    init();
    process("In");
    process("InLong");
    EXPECT_EQ(field("In"), "SY4527");
    EXPECT_EQ(field("InLong"), std::string(39, 'x'));
    put("Out", "crate one");
    EXPECT_THAT(port.writes(), ElementsAre("TEXT addr 0: \"crate one\""));
    // In and Out share the TEXT parameter of address 0, so processing In again shows that the
    // written text reached the port.
    process("In");
    EXPECT_EQ(field("In"), "crate one");
}

// One row describes a one-record database: type and deviceType name the record and its DTYP, and
// link goes into OUT or INP depending on write. Input rows leave goodValue null, which is harmless
// because they are processed and never put.
struct Failure {
    const char *name;
    const char *type;
    const char *deviceType;
    const char *link;  // on address 0
    bool write;
    const char *goodValue;  // a value to put (outputs)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Failure's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Failure &failure, std::ostream *os)
{
    *os << failure.name;
}

class RefusedRequest : public IocTest, public ::testing::WithParamInterface<Failure> {
protected:
    // Picks the parameter to refuse from the name inside the link. INT is the fallback, so a row
    // with a new parameter name needs its own branch here.
    int param(const std::string &link) const
    {
        if (link.find("FLOAT") != std::string::npos) {
            return port.floatParam;
        }
        if (link.find("BITS") != std::string::npos) {
            return port.bitsParam;
        }
        return link.find("TEXT") != std::string::npos ? port.textParam : port.intParam;
    }
};

TEST_P(RefusedRequest, RaisesTheAsynAlarmUntilTheNextGoodAnswer)
{
    const Failure &f = GetParam();
    // Every parameter the rows use gets a value first, so the alarm checked later comes from the
    // refusal and not from an undefined parameter.
    port.setIntegerParam(0, port.intParam, 1);
    port.setDoubleParam(0, port.floatParam, 1);
    port.setUIntDigitalParam(0, port.bitsParam, 1, 0xffffffff);
    port.setStringParam(0, port.textParam, "one");
    load(std::string("record(") + f.type + ", \"R\") { field(DTYP, \"" + f.deviceType +
         "\") field(" + (f.write ? "OUT" : "INP") + ", \"" + f.link + "\") }\n");
    init();
    const std::string before = field("R");

    // Outputs are exercised by a put and inputs by processing, so one test body serves both
    // directions.
    auto request = [&] {
        if (f.write) {
            put("R", f.goodValue);
        } else {
            process("R");
        }
    };
    auto refuse = [&](bool refused) {
        if (f.write) {
            port.refuseWrites(param(f.link), refused);
        } else {
            port.refuseReads(param(f.link), refused);
        }
    };
    refuse(true);
    request();
    EXPECT_EQ(alarm("R"), f.write ? "WRITE INVALID" : "READ INVALID");
    // Only inputs must keep their old value after a refusal. An output has just been given a new
    // one by the put.
    if (!f.write) {
        EXPECT_EQ(field("R"), before);
    }
    // The same request is repeated with the refusal lifted, so nothing but the driver's answer can
    // account for the alarm clearing.
    refuse(false);
    request();
    EXPECT_EQ(alarm("R"), "NO_ALARM NO_ALARM");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedRequest,
    ::testing::Values(
        Failure{"ai", "ai", "asynFloat64", "@asyn($(PORT),0,1)FLOAT", false, nullptr},
        Failure{"longin", "longin", "asynInt32", "@asyn($(PORT),0,1)INT", false, nullptr},
        Failure{"bi", "bi", "asynUInt32Digital", "@asynMask($(PORT),0,1,1)BITS", false, nullptr},
        Failure{"stringin", "stringin", "asynOctetRead", "@asyn($(PORT),0,1)TEXT", false, nullptr},
        Failure{"ao", "ao", "asynFloat64", "@asyn($(PORT),0,1)FLOAT", true, "2"},
        Failure{"longout", "longout", "asynInt32", "@asyn($(PORT),0,1)INT", true, "2"},
        Failure{"bo", "bo", "asynUInt32Digital", "@asynMask($(PORT),0,1,1)BITS", true, "1"},
        Failure{"stringout", "stringout", "asynOctetWrite", "@asyn($(PORT),0,1)TEXT", true, "two"}),
    [](const ::testing::TestParamInfo<Failure> &info) { return std::string(info.param.name); });

}  // namespace
