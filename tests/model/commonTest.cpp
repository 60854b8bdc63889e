// The naming, mode and unit texts, and the discovery console line.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console.h"
#include "naming.h"

namespace {

TEST(ProcessParamName, RemovesAllWhiteSpaceAndUpperCases)
{
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"", ""},
        {" \t \n", ""},
        {" ab Xy", "ABXY"},
        {"a b\tc\nd\ve\ff\rg", "ABCDEFG"},
        {"V0Set", "V0SET"},
        {"  Trip Int  ", "TRIPINT"},
        {"i-max.v_1", "I-MAX.V_1"},
        {"Temp(C):#2", "TEMP(C):#2"},
        {"\xe9t\xc3\xa9", "\xe9T\xc3\xa9"},  // bytes outside ASCII stay as they are
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        EXPECT_EQ(processParamName(c.name), c.expected);
    }
}

TEST(ProcessMode, NamesTheThreeModesAndNothingElse)
{
    const struct {
        uint32_t mode;
        const char *expected;
    } cases[] = {
        {0, "RO"}, {1, "WO"}, {2, "RW"}, {3, "?"}, {5, "?"}, {UINT32_MAX, "?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        EXPECT_EQ(processMode(c.mode), c.expected);
    }
}

TEST(ProcessUnits, JoinsPrefixAndSymbol)
{
    const struct {
        uint16_t units;
        int8_t exp;
        const char *expected;
    } cases[] = {
        {1, 0, "A"},      {2, 0, "V"},   {3, 0, "W"},  {4, 0, "C"},   {5, 0, "Hz"},
        {6, 0, "Bar"},    {7, 0, "VPS"}, {8, 0, "s"},  {9, 0, "rpm"}, {10, 0, "count"},
        {11, 0, "mit"},   {2, 3, "kV"},  {2, 6, "MV"}, {1, -3, "mA"}, {1, -6, "uA"},
        {11, -3, "mmit"}, {2, 2, "V"},   {2, -2, "V"}, {2, 9, "V"},   {2, -128, "V"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("units " + std::to_string(c.units) + ", exp " + std::to_string(c.exp));
        EXPECT_EQ(processUnits(c.units, c.exp), c.expected);
    }
}

TEST(ProcessUnits, DropsThePrefixForNoUnitAndForUnknownCodes)
{
    for (const int8_t exp : {int8_t{0}, int8_t{3}, int8_t{6}, int8_t{-3}, int8_t{-6}}) {
        SCOPED_TRACE("exp " + std::to_string(exp));
        EXPECT_EQ(processUnits(0, exp), "");
        EXPECT_EQ(processUnits(12, exp), "???");
        EXPECT_EQ(processUnits(UINT16_MAX, exp), "???");
    }
}

TEST(PrintMessage, WritesOneLineWithTheFunctionInQuotes)
{
    const struct {
        std::string function;
        std::string message;
        std::string expected;
    } cases[] = {
        {"GetPropList", "CAENHV_GetSysPropList: Ok (num. 0)",
         "function 'GetPropList' : CAENHV_GetSysPropList: Ok (num. 0)\n"},
        {"initSystem", "", "function 'initSystem' : \n"},
        {"f", "  100% %s %d  ", "function 'f' :   100% %s %d  \n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        testing::internal::CaptureStdout();
        printMessage(c.function, c.message);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
    }
}

}  // namespace
