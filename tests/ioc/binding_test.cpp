// Binding records to a port at iocInit: by parameter name, address and mask,
// the links that cannot be bound, and iocInit itself.
#include <gmock/gmock.h>

#include "iocTestFixture.h"

namespace {

using ::testing::HasSubstr;

using Binding = IocTest;

// Each address of the port gets its own values before the records are loaded, so a record bound to
// the wrong address or parameter shows a wrong number instead of passing by luck.
TEST_F(Binding, FindsTheParameterByNameOnTheRecordsAddressWithItsMask)
{
    port.setIntegerParam(0, port.intParam, 10);
    port.setIntegerParam(1, port.intParam, 20);
    port.setDoubleParam(1, port.floatParam, 2.5);
    // Bits 1 and 2 are set and bit 0 is clear: 0x6 & 0x2 gives RVAL 2 and value 1 for Bit2, while
    // 0x6 & 0x1 gives 0 for Bit1.
    port.setUIntDigitalParam(0, port.bitsParam, 0x6, 0xffffffff);
    port.setUIntDigitalParam(1, port.bitsParam, 0x10, 0xffffffff);
    // The links also vary in form: F1 has blanks around its items and leaves out the timeout, Bit1
    // gives its mask in hex without a timeout, and Word has mask 0, which ends up as all 32 bits.
    load(R"db(
record(longin, "A0") { field(DTYP, "asynInt32") field(INP, "@asyn($(PORT),0,1)INT") }
record(longin, "A1") { field(DTYP, "asynInt32") field(INP, "@asyn($(PORT),1,1)INT") }
record(ai, "F1")     { field(DTYP, "asynFloat64") field(INP, "@asyn( $(PORT) , 1 ) FLOAT") }
record(bi, "Bit2")   { field(DTYP, "asynUInt32Digital") field(INP, "@asynMask($(PORT),0,2,1)BITS") }
record(bi, "Bit1")   { field(DTYP, "asynUInt32Digital") field(INP, "@asynMask($(PORT),0,0x1)BITS") }
record(bi, "Word")   { field(DTYP, "asynUInt32Digital") field(INP, "@asynMask($(PORT),1,0,1)BITS") }
)db");
    EXPECT_EQ(init(), "");
    EXPECT_EQ(initStatus, 0);
    const struct {
        const char *record;
        const char *value;
        const char *raw;
        const char *mask;
        // The same mask as in the text column, which holds the MASK field in decimal: 4294967295
        // is 0xffffffff.
        epicsUInt32 readMask;  // what the driver is asked for
    } cases[] = {
        {"A0", "10", nullptr, nullptr, 0},  {"A1", "20", nullptr, nullptr, 0},
        {"F1", "2.5", nullptr, nullptr, 0}, {"Bit2", "1", "2", "2", 0x2},
        {"Bit1", "0", "0", "1", 0x1},       {"Word", "1", "16", "4294967295", 0xffffffff},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record);
        process(c.record);
        EXPECT_EQ(field(c.record), c.value);
        EXPECT_EQ(alarm(c.record), "NO_ALARM NO_ALARM");
        // A null raw marks the records that are not asynUInt32Digital; for them RVAL, MASK and the
        // read mask are not compared.
        if (c.raw != nullptr) {
            EXPECT_EQ(field(std::string(c.record) + ".RVAL"), c.raw);
            EXPECT_EQ(field(std::string(c.record) + ".MASK"), c.mask);
            // The port keeps only the mask of its latest digital read, so this has to be checked
            // before the next record is processed.
            EXPECT_EQ(port.lastReadMask(), c.readMask);
        }
    }
}

// One row of the table below. An empty deviceType leaves the DTYP field out of the record
// altogether.
struct BadLink {
    const char *name;
    const char *type;
    const char *deviceType;
    const char *link;
    const char *error;  // part of the error line
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadLink;
// without it a failure would print the bytes of the struct.
void PrintTo(const BadLink &bad, std::ostream *os)
{
    *os << bad.name;
}

class UnboundRecord : public IocTest, public ::testing::WithParamInterface<BadLink> {};

// Bad and Good are loaded from one text and bound by one iocInit, which shows that a link that
// fails does not stop the binding of a record defined after it.
TEST_P(UnboundRecord, GetsAnErrorLineAndLinkAlarmWhileTheOthersAreBound)
{
    const BadLink &bad = GetParam();
    port.setIntegerParam(0, port.intParam, 5);
    const std::string type = bad.type;
    // The link field follows from the record type: ao, bo, longout and stringout use OUT, the
    // others INP. A row with an output type whose name lacks "out", such as mbbo, would need to be
    // added here.
    const bool output = type == "ao" || type == "bo" || type.find("out") != std::string::npos;
    const std::string linkField = output ? "OUT" : "INP";
    std::string definition = std::string("record(") + bad.type + ", \"Bad\") {";
    if (*bad.deviceType != '\0') {
        definition += std::string(" field(DTYP, \"") + bad.deviceType + "\")";
    }
    definition += " field(" + linkField + ", \"" + bad.link + "\") }\n";
    load(definition + "record(longin, \"Good\") { field(DTYP, \"asynInt32\") "
                      "field(INP, \"@asyn($(PORT),0,1)INT\") }\n");

    const std::string errors = init();
    // A link that cannot be bound is reported on stderr and in the alarm of its record, not in the
    // status of iocInit.
    EXPECT_EQ(initStatus, 0);
    EXPECT_THAT(errors, HasSubstr("Bad"));
    EXPECT_THAT(errors, HasSubstr(bad.error));
    EXPECT_THAT(errors, ::testing::Not(HasSubstr("Good")));
    // The alarm is there before the record has ever been processed, and processing must not clear
    // it.
    EXPECT_EQ(alarm("Bad"), "LINK INVALID");
    process("Bad");
    EXPECT_EQ(alarm("Bad"), "LINK INVALID");
    // Matters for the output rows: processing an unbound bo, longout or stringout must not reach
    // the driver.
    EXPECT_EQ(port.writes(), std::vector<std::string>{});

    process("Good");
    EXPECT_EQ(field("Good"), "5");
    EXPECT_EQ(alarm("Good"), "NO_ALARM NO_ALARM");
}

// The last argument makes the test name from the row's name, so names must be unique and made of
// letters, digits or underscores. The port of the fixture has addresses 0 and 1, which makes 2 the
// first one out of range.
INSTANTIATE_TEST_SUITE_P(
    Links, UnboundRecord,
    ::testing::Values(BadLink{"UnknownPort", "ai", "asynFloat64", "@asyn(NOSUCHPORT,0,1)FLOAT",
                              "NOSUCHPORT"},
                      BadLink{"UnknownParameter", "ai", "asynFloat64", "@asyn($(PORT),0,1)VOLTS",
                              "no parameter 'VOLTS'"},
                      BadLink{"AddressBeyondThePort", "longin", "asynInt32",
                              "@asyn($(PORT),2,1)INT", "invalid address=2"},
                      BadLink{"NotAnAsynLink", "ai", "asynFloat64", "#C0 S0 @FLOAT", "bad link"},
                      BadLink{"MaskLinkWithoutItsMask", "bi", "asynUInt32Digital",
                              "@asyn($(PORT),0,1)BITS", "@asynMask(port,addr,mask,timeout)drvInfo"},
                      BadLink{"MaskLinkTooShort", "bo", "asynUInt32Digital",
                              "@asynMask($(PORT),0)BITS", "wrong number of items"},
                      BadLink{"MaskNotANumber", "bi", "asynUInt32Digital",
                              "@asynMask($(PORT),0,x4,1)BITS", "mask \"x4\""},
                      BadLink{"AddressNotANumber", "longout", "asynInt32",
                              "@asyn($(PORT),one,1)INT", "address \"one\""},
                      BadLink{"DeviceTypeForAnotherRecordType", "ai", "asynOctetRead",
                              "@asyn($(PORT),0,1)TEXT", "no support for record type ai"},
                      BadLink{"UnknownDeviceType", "stringout", "devNothing",
                              "@asyn($(PORT),0,1)TEXT", "no device support \"devNothing\""},
                      BadLink{"NoDeviceType", "longin", "", "@asyn($(PORT),0,1)INT", "no DTYP"}),
    [](const ::testing::TestParamInfo<BadLink> &info) { return std::string(info.param.name); });

TEST_F(Binding, RecordTypesAndFieldsTheStandInLacksAreReported)
{
    // Loading this text succeeds; the complaints are expected from iocInit, whose stderr is what
    // init() returns.
    load(R"db(
record(calc, "Calc") { field(CALC, "A+B") }
record(longin, "In") { field(DTYP, "asynInt32") field(INP, "@asyn($(PORT),0,1)INT")
                       field(HIHI, "5") field(SCAN, "2 minutes") field(DESC, "kept") }
)db");
    const std::string errors = init();
    EXPECT_EQ(initStatus, 0);
    EXPECT_THAT(errors, HasSubstr("record Calc: record type calc is not supported"));
    EXPECT_THAT(errors, HasSubstr("record In: no field HIHI in record type longin"));
    EXPECT_THAT(errors, HasSubstr("record In: field SCAN: \"2 minutes\" is not a choice"));
    // Asked directly rather than through field(), to see that the unsupported record does not
    // exist at all. The record In, by contrast, loses only its two bad settings and keeps DESC.
    EXPECT_EQ(dbStandin::getField("Calc"), std::nullopt);
    EXPECT_EQ(field("In.DESC"), "kept");
    EXPECT_EQ(field("In.SCAN"), "Passive");
}

TEST_F(Binding, IocInitRunsOnceAndRecordsCannotBeLoadedAfterIt)
{
    port.setIntegerParam(0, port.intParam, 3);
    load(
        R"db(record(longout, "Out") { field(DTYP, "asynInt32") field(OUT, "@asyn($(PORT),0,1)INT") })db");
    EXPECT_EQ(init(), "");
    EXPECT_THAT(initOutput, HasSubstr("iocRun: All initialization complete"));
    put("Out", "8");
    // Changes the parameter behind the record's back: if the second iocInit repeated the initial
    // readback, Out would turn from 8 to 4.
    port.setIntegerParam(0, port.intParam, 4);

    EXPECT_THAT(init(), HasSubstr("iocInit: IOC can only be initialized once"));
    // Set anew by the second init(), so this is the status of the refused call.
    EXPECT_NE(initStatus, 0);
    EXPECT_EQ(field("Out"), "8");  // not read back again

    // Written and loaded by hand because load() asserts that dbLoadRecords returns 0, and here it
    // must fail.
    const std::string late = scratch.write("late.db", "record(ai, \"Late\") {}\n");
    ::testing::internal::CaptureStderr();
    EXPECT_NE(dbLoadRecords(late.c_str(), nullptr), 0);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("already initialized"));
    EXPECT_EQ(dbStandin::findRecord("Late"), nullptr);
}

}  // namespace
