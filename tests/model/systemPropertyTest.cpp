// System properties: discovery, names, widths, modes, results and report line.
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SimulatedCrate.h"

namespace modeltest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

template <typename Properties> std::vector<std::string> paramNames(const Properties &properties)
{
    std::vector<std::string> names;
    for (const auto &property : properties) {
        names.push_back(property->getEpicsParamName());
    }
    return names;
}

class SystemPropertyTest : public ModelTest {
protected:
    // Builds a crate with these properties only.
    Crate withProperties(std::vector<hvsim::Property> properties)
    {
        return buildCrate(crate({}, std::move(properties))).crate;
    }

    std::shared_ptr<ISystemPropertyInteger> onlyInteger(const hvsim::Property &property)
    {
        const auto integers = withProperties({property})->getSystemPropertyIntegers();
        if (integers.size() != 1) {
            throw std::runtime_error("expected one integer property");
        }
        hvsim::clearCalls();
        return integers[0];
    }
};

TEST_F(SystemPropertyTest, DiscoverySortsByTypeCodeAndKeepsTheOrder)
{
    const Crate crate = withProperties({
        textProperty("S1"),
        numberProperty("F1", hvsim::propReal),
        numberProperty("U16", hvsim::propUInt16),
        numberProperty("U32", hvsim::propUInt32),
        numberProperty("Odd", 7),
        numberProperty("I16", hvsim::propInt16),
        numberProperty("I32", hvsim::propInt32),
        numberProperty("U8", hvsim::propBoolean),
        textProperty("S2"),
    });

    EXPECT_THAT(paramNames(crate->getSystemPropertyStrings()), ElementsAre("C_S1", "C_S2"));
    EXPECT_THAT(paramNames(crate->getSystemPropertyFloats()), ElementsAre("C_F1"));
    EXPECT_THAT(paramNames(crate->getSystemPropertyIntegers()),
                ElementsAre("C_U16", "C_U32", "C_I16", "C_I32", "C_U8"));
    EXPECT_THAT(
        callsOf("CAENHV_GetSysPropInfo"),
        ElementsAre(
            "CAENHV_GetSysPropInfo(h=0, prop=\"S1\")", "CAENHV_GetSysPropInfo(h=0, prop=\"F1\")",
            "CAENHV_GetSysPropInfo(h=0, prop=\"U16\")", "CAENHV_GetSysPropInfo(h=0, prop=\"U32\")",
            "CAENHV_GetSysPropInfo(h=0, prop=\"Odd\")", "CAENHV_GetSysPropInfo(h=0, prop=\"I16\")",
            "CAENHV_GetSysPropInfo(h=0, prop=\"I32\")", "CAENHV_GetSysPropInfo(h=0, prop=\"U8\")",
            "CAENHV_GetSysPropInfo(h=0, prop=\"S2\")"));
    EXPECT_THAT(reportOf(*crate), Not(HasSubstr("Odd")));
}

TEST_F(SystemPropertyTest, PropertyWhoseInfoFailsIsLeftOutSilently)
{
    hvsim::CrateDescription description =
        crate({}, {textProperty("A"), textProperty("B"), textProperty("C")});
    hvsim::Fault fault = faultOf("CAENHV_GetSysPropInfo", hvsim::resultPropNotFound, "Gone");
    fault.property = "B";
    description.faults = {fault};
    const Outcome built = buildCrate(description);

    EXPECT_THAT(paramNames(built.crate->getSystemPropertyStrings()), ElementsAre("C_A", "C_C"));
    EXPECT_EQ(lines(built.out).size(), 3u);
    EXPECT_EQ(built.err, "");
}

TEST_F(SystemPropertyTest, EmptyListStillPrintsItsLineAndReleasesTheBuffer)
{
    const Outcome built = buildCrate(crate({}, {}));

    EXPECT_EQ(lines(built.out).at(1), consoleLine("GetPropList", "CAENHV_GetSysPropList: "));
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
}

TEST_F(SystemPropertyTest, FailedListingLeavesNoPropertiesAndTheCrateGoesOn)
{
    hvsim::CrateDescription description = crate({board("A", "a")}, {textProperty("A")});
    description.faults = {faultOf("CAENHV_GetSysPropList", hvsim::resultSysError, "Busy")};
    const Outcome built = buildCrate(description);

    EXPECT_EQ(lines(built.out).at(1),
              consoleLine("GetPropList", "CAENHV_GetSysPropList: ", "Busy", 1));
    EXPECT_THAT(built.crate->getSystemPropertyStrings(), IsEmpty());
    EXPECT_THAT(callsOf("CAENHV_GetSysPropInfo"), IsEmpty());
    EXPECT_EQ(built.crate->getBoards().size(), 1u);
}

TEST_F(SystemPropertyTest, NamesAreCompactedAndTheDescriptionKeepsTheCrateSpelling)
{
    const struct {
        const char *name;
        unsigned mode;
        const char *paramName, *recordName, *desc, *modeText;
    } cases[] = {
        {"HV Fan Speed", hvsim::modeRW, "C_HVFANSPEED", "C:HVFANSPEED",
         "'Chassis, HV Fan Speed (RW)'", "RW"},
        {"ipAddr", hvsim::modeRO, "C_IPADDR", "C:IPADDR", "'Chassis, ipAddr (RO)'", "RO"},
        {"Cmd\tClear", hvsim::modeWO, "C_CMDCLEAR", "C:CMDCLEAR", "'Chassis, Cmd\tClear (WO)'",
         "WO"},
        {"fw-rel.2", 7, "C_FW-REL.2", "C:FW-REL.2", "'Chassis, fw-rel.2 (?)'", "?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto strings =
            withProperties({textProperty(c.name, c.mode)})->getSystemPropertyStrings();
        ASSERT_EQ(strings.size(), 1u);
        EXPECT_EQ(strings[0]->getEpicsParamName(), c.paramName);
        EXPECT_EQ(strings[0]->getEpicsRecordName(), c.recordName);
        EXPECT_EQ(strings[0]->getEpicsDesc(), c.desc);
        EXPECT_EQ(strings[0]->getMode(), c.modeText);
    }
}

TEST_F(SystemPropertyTest, IntegerReadsWidenTheCrateWidth)
{
    const struct {
        unsigned type;
        double stored;
        int32_t expected;
    } cases[] = {
        {hvsim::propUInt16, 65535, 65535},
        {hvsim::propUInt16, 7, 7},
        {hvsim::propInt16, -2, -2},
        {hvsim::propInt16, -32768, -32768},
        {hvsim::propUInt32, 4294967295.0, -1},
        {hvsim::propUInt32, 2147483648.0, std::numeric_limits<int32_t>::min()},
        {hvsim::propUInt32, 123456, 123456},
        {hvsim::propInt32, -5, -5},
        {hvsim::propBoolean, 255, 255},
        {hvsim::propBoolean, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", stored " + std::to_string(c.stored));
        const auto property = onlyInteger(numberProperty("P", c.type, hvsim::modeRW, c.stored));
        EXPECT_EQ(property->getVal(), c.expected);
        EXPECT_THAT(hvsim::callStrings(), ElementsAre("CAENHV_GetSysProp(h=0, prop=\"P\")"));
    }
}

TEST_F(SystemPropertyTest, IntegerWritesKeepTheLowBits)
{
    const struct {
        unsigned type;
        int32_t written;
        double sent;
    } cases[] = {
        {hvsim::propBoolean, 300, 44},         {hvsim::propBoolean, -1, 255},
        {hvsim::propUInt16, -1, 65535},        {hvsim::propUInt16, 65536 + 9, 9},
        {hvsim::propInt16, 70000, 4464},       {hvsim::propInt16, -1, -1},
        {hvsim::propUInt32, -1, 4294967295.0}, {hvsim::propInt32, -7, -7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", written " + std::to_string(c.written));
        const auto property = onlyInteger(numberProperty("P", c.type));
        property->setVal(c.written);
        EXPECT_EQ(hvsim::property("P").number, c.sent);
        ASSERT_EQ(hvsim::calls().size(), 1u);
        EXPECT_EQ(hvsim::calls()[0].function, "CAENHV_SetSysProp");
    }
}

TEST_F(SystemPropertyTest, FloatAndStringValuesTravelBothWays)
{
    const Crate crate =
        withProperties({numberProperty("Temp", hvsim::propReal, hvsim::modeRW, 21.25),
                        textProperty("Name", hvsim::modeRW, "Hall A")});
    const SystemPropertyFloat temp = crate->getSystemPropertyFloats().at(0);
    const SystemPropertyString name = crate->getSystemPropertyStrings().at(0);

    EXPECT_EQ(temp->getVal(), 21.25f);
    EXPECT_EQ(name->getVal(), "Hall A");
    temp->setVal(-3.5f);
    name->setVal(std::string("Hall B\0ignored", 14));
    EXPECT_EQ(hvsim::property("Temp").number, -3.5);
    EXPECT_EQ(hvsim::property("Name").text, "Hall B");
}

TEST_F(SystemPropertyTest, StringReadsTakeAtMostTheTextBuffer)
{
    const std::string longest(4095, 'x');
    const Crate crate = withProperties({textProperty("Long", hvsim::modeRO, longest),
                                        textProperty("Longer", hvsim::modeRO, longest + "yyyy")});
    EXPECT_EQ(crate->getSystemPropertyStrings().at(0)->getVal(), longest);
    EXPECT_EQ(crate->getSystemPropertyStrings().at(1)->getVal(), longest);
}

TEST_F(SystemPropertyTest, WriteOnlyReadsEmptyAndReadOnlyIgnoresWritesWithoutACall)
{
    const Crate writeOnly =
        withProperties({textProperty("S", hvsim::modeWO, "text"),
                        numberProperty("F", hvsim::propReal, hvsim::modeWO, 2),
                        numberProperty("I", hvsim::propInt32, hvsim::modeWO, 9)});
    hvsim::clearCalls();
    EXPECT_EQ(writeOnly->getSystemPropertyStrings().at(0)->getVal(), "");
    EXPECT_EQ(writeOnly->getSystemPropertyFloats().at(0)->getVal(), 0.0f);
    EXPECT_EQ(writeOnly->getSystemPropertyIntegers().at(0)->getVal(), 0);
    EXPECT_THAT(hvsim::callStrings(), IsEmpty());

    const Crate readOnly =
        withProperties({textProperty("S", hvsim::modeRO, "text"),
                        numberProperty("F", hvsim::propReal, hvsim::modeRO, 2),
                        numberProperty("I", hvsim::propInt32, hvsim::modeRO, 9)});
    hvsim::clearCalls();
    readOnly->getSystemPropertyStrings().at(0)->setVal("new");
    readOnly->getSystemPropertyFloats().at(0)->setVal(5.0f);
    readOnly->getSystemPropertyIntegers().at(0)->setVal(5);
    EXPECT_THAT(hvsim::callStrings(), IsEmpty());
    EXPECT_EQ(hvsim::property("S").text, "text");
}

TEST_F(SystemPropertyTest, UnknownModeReadsAndWrites)
{
    const auto property = onlyInteger(numberProperty("P", hvsim::propInt32, 5, 12));
    EXPECT_EQ(property->getMode(), "?");
    EXPECT_EQ(property->getVal(), 12);
    property->setVal(13);
    EXPECT_EQ(hvsim::property("P").number, 13);
}

TEST_F(SystemPropertyTest, ResultsTwelveAndSeventeenCountAsSuccess)
{
    const Crate crate = withProperties({textProperty("S", hvsim::modeRW, "text"),
                                        numberProperty("F", hvsim::propReal, hvsim::modeRW, 2),
                                        numberProperty("I", hvsim::propInt32, hvsim::modeRW, 9)});
    const auto text = crate->getSystemPropertyStrings().at(0);
    const auto real = crate->getSystemPropertyFloats().at(0);
    const auto integer = crate->getSystemPropertyIntegers().at(0);
    // A call that a fault answers changes nothing in the simulated crate: the
    // value the crate was given is the one its recorded call carries.
    const struct {
        const char *type;
        std::function<void()> write;
        const char *sent;
    } writes[] = {
        {"string", [&] { text->setVal("Hall C"); },
         "CAENHV_SetSysProp(h=0, prop=\"S\", value=\"Hall C\")"},
        {"real", [&] { real->setVal(-2.5f); }, "CAENHV_SetSysProp(h=0, prop=\"F\", value=-2.5)"},
        {"int32", [&] { integer->setVal(77); }, "CAENHV_SetSysProp(h=0, prop=\"I\", value=77)"},
    };
    for (const int result : {hvsim::resultGetPropNotImpl, hvsim::resultNotGettable}) {
        SCOPED_TRACE("result " + std::to_string(result));
        hvsim::clearFaults();
        hvsim::addFault(faultOf("CAENHV_GetSysProp", result, "Accepted"));
        hvsim::addFault(faultOf("CAENHV_SetSysProp", result, "Accepted"));
        EXPECT_EQ(text->getVal(), "");
        EXPECT_EQ(real->getVal(), 0.0f);
        EXPECT_EQ(integer->getVal(), 0);
        for (const auto &w : writes) {
            SCOPED_TRACE(w.type);
            hvsim::clearCalls();
            EXPECT_NO_THROW(w.write());
            EXPECT_THAT(hvsim::callStrings(), ElementsAre(w.sent));
        }
    }
}

TEST_F(SystemPropertyTest, OtherResultsThrowTheWrapperText)
{
    const Crate crate = withProperties({textProperty("S"), numberProperty("F", hvsim::propReal),
                                        numberProperty("I", hvsim::propUInt32)});
    const auto text = crate->getSystemPropertyStrings().at(0);
    const auto real = crate->getSystemPropertyFloats().at(0);
    const auto integer = crate->getSystemPropertyIntegers().at(0);
    hvsim::addFault(faultOf("CAENHV_GetSysProp", hvsim::resultReadError, "Read refused"));
    hvsim::addFault(faultOf("CAENHV_SetSysProp", hvsim::resultNotSettable, "Write refused"));

    EXPECT_EQ(errorOf([&] { text->getVal(); }), "CAENHV_GetSysProp failed: Read refused");
    EXPECT_EQ(errorOf([&] { real->getVal(); }), "CAENHV_GetSysProp failed: Read refused");
    EXPECT_EQ(errorOf([&] { integer->getVal(); }), "CAENHV_GetSysProp failed: Read refused");
    EXPECT_EQ(errorOf([&] { text->setVal("x"); }), "CAENHV_SetSysProp failed: Write refused");
    EXPECT_EQ(errorOf([&] { real->setVal(1.0f); }), "CAENHV_SetSysProp failed: Write refused");
    EXPECT_EQ(errorOf([&] { integer->setVal(1); }), "CAENHV_SetSysProp failed: Write refused");

    hvsim::clearFaults();
    EXPECT_EQ(errorOf([&] { integer->setVal(4); }), "");
    EXPECT_EQ(integer->getVal(), 4);
}

TEST_F(SystemPropertyTest, ReportLineNamesHandleModeAndNames)
{
    const Crate crate =
        withProperties({numberProperty("HV Fan Speed", hvsim::propUInt16, hvsim::modeRW)});
    EXPECT_EQ(reportOf(*crate->getSystemPropertyIntegers().at(0)),
              "      Name = HV Fan Speed, Handle = 0, Mode = RW, epicsParamName = C_HVFANSPEED, "
              "epicsRecordName = C:HVFANSPEED\n");
}

}  // namespace
}  // namespace modeltest
