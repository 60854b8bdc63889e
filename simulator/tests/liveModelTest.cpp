// The live model: outputs ramp at the set rates, currents follow the loads,
// over-current trips the channel, all on the manual clock and read through
// the wrapper.
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

constexpr unsigned on = 1, rampingUp = 2, rampingDown = 4, overCurrent = 8, maxV = 128,
                   tripped = 512;

hvsim::Parameter numeric(const char *name, double value, std::int8_t exp = 0,
                         unsigned mode = hvsim::modeRW)
{
    hvsim::Parameter p;
    p.name = name;
    p.type = hvsim::typeNumeric;
    p.mode = mode;
    p.value = value;
    p.min = 0;
    p.max = 5000;
    p.exp = exp;
    return p;
}

hvsim::Parameter word(const char *name, unsigned type, double value, unsigned mode = hvsim::modeRW)
{
    hvsim::Parameter p;
    p.name = name;
    p.type = type;
    p.mode = mode;
    p.value = value;
    return p;
}

// One channel, off at 0 V, set to 100 V at 10 V/s up and 20 V/s down, with a
// 1 MOhm load (1 uA per volt) and a 500 uA limit it never reaches.
hvsim::CrateDescription liveCrate(std::int8_t vMonExp = 0, std::int8_t iMonExp = -6)
{
    hvsim::Board board;
    board.model = "A1";
    board.channels = {{
        numeric("V0Set", 100), numeric("I0Set", 500, -6), numeric("RUp", 10), numeric("RDWn", 20),
        numeric("Trip", 2), numeric("SVMax", 1000), numeric("VMon", 0, vMonExp, hvsim::modeRO),
        numeric("IMon", 0, iMonExp, hvsim::modeRO),
        word("Status", hvsim::typeChStatus, 0, hvsim::modeRO), word("Pw", hvsim::typeOnOff, 0),
        word("PDwn", hvsim::typeOnOff, 1),  // 1 Ramp, 0 Kill
    }};
    board.loads = {1e6};
    hvsim::CrateDescription crate;
    crate.slots = {board};
    crate.live = true;
    return crate;
}

bool isOnOff(const std::string &name)
{
    return name == "Pw" || name == "PDwn";
}

class LiveTest : public SimulatorTest {
protected:
    void SetUp() override
    {
        hvsim::useManualClock();
        SimulatorTest::SetUp();
    }

    void TearDown() override
    {
        hvsim::useRealClock();
        SimulatorTest::TearDown();
    }

    // Moves the clock on to `seconds` after the test began.
    void at(double seconds)
    {
        ASSERT_GE(seconds, now);
        hvsim::advanceClock(seconds - now);
        now = seconds;
    }

    int write(int slot, int channel, const std::string &name, double value)
    {
        const ushort list[] = {static_cast<ushort>(channel)};
        const auto s = static_cast<ushort>(slot);
        if (isOnOff(name)) {
            std::uint32_t v = static_cast<std::uint32_t>(value);
            return CAENHV_SetChParam(handle, s, name.c_str(), 1, list, &v);
        }
        float v = static_cast<float>(value);
        return CAENHV_SetChParam(handle, s, name.c_str(), 1, list, &v);
    }

    void write(const std::string &name, double value, int slot = 0, int channel = 0)
    {
        ASSERT_EQ(write(slot, channel, name, value), 0) << name << ": " << error();
    }

    float number(const char *name, int slot = 0, int channel = 0)
    {
        const ushort list[] = {static_cast<ushort>(channel)};
        float value = -1;
        EXPECT_EQ(CAENHV_GetChParam(handle, static_cast<ushort>(slot), name, 1, list, &value), 0)
            << name << ": " << error();
        return value;
    }

    std::uint32_t integer(const char *name, int slot = 0, int channel = 0)
    {
        const ushort list[] = {static_cast<ushort>(channel)};
        std::uint32_t value = 0xDEAD;
        EXPECT_EQ(CAENHV_GetChParam(handle, static_cast<ushort>(slot), name, 1, list, &value), 0)
            << name << ": " << error();
        return value;
    }

    double now = 0;
};

// At `at` seconds the writes are made, then VMon, IMon, Status and Pw read.
struct Step {
    double at;
    std::vector<std::pair<std::string, double>> writes;
    float vMon;
    unsigned status;
    int pw = -1;  // -1: not checked
};

struct LiveCase {
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const LiveCase &c, std::ostream *os)
{
    *os << c.name;
}

class LiveSteps : public LiveTest, public ::testing::WithParamInterface<LiveCase> {
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        serve(liveCrate());
    }
};

TEST_P(LiveSteps, FollowTheSettingsOverTime)
{
    for (const Step &step : GetParam().steps) {
        SCOPED_TRACE("at " + std::to_string(step.at) + " s");
        at(step.at);
        for (const auto &[name, value] : step.writes) {
            write(name, value);
        }
        EXPECT_FLOAT_EQ(number("VMon"), step.vMon);
        EXPECT_FLOAT_EQ(number("IMon"), step.vMon) << "1 uA per volt";
        EXPECT_EQ(integer("Status"), step.status);
        if (step.pw >= 0) {
            EXPECT_EQ(integer("Pw"), static_cast<unsigned>(step.pw));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ramps, LiveSteps,
    ::testing::Values(LiveCase{"UpAtRUpThenSteady",
                               {{0, {{"Pw", 1}}, 0, on | rampingUp, 1},
                                {2.5, {}, 25, on | rampingUp},
                                {9.9, {}, 99, on | rampingUp},
                                {10, {}, 100, on},
                                {100, {}, 100, on, 1}}},
                      LiveCase{"DownAtRDWnToALowerV0Set",
                               {{0, {{"Pw", 1}}, 0, on | rampingUp},
                                {10, {{"V0Set", 40}}, 100, on | rampingDown},
                                {11, {}, 80, on | rampingDown},
                                {13, {}, 40, on},
                                {20, {}, 40, on}}},
                      LiveCase{"V0SetRaisedWhileOnRampsOnFromWhereItIs",
                               {{0, {{"Pw", 1}}, 0, on | rampingUp},
                                {5, {{"V0Set", 200}}, 50, on | rampingUp},
                                {15, {}, 150, on | rampingUp},
                                {20, {}, 200, on}}},
                      LiveCase{"PwOffRampsDownToZeroAtRDWn",
                               {{0, {{"Pw", 1}}, 0, on | rampingUp},
                                {10, {{"Pw", 0}}, 100, on | rampingDown, 0},
                                {12, {}, 60, on | rampingDown, 0},
                                {15, {}, 0, 0, 0},
                                {30, {}, 0, 0, 0}}},
                      LiveCase{"PwOffMidwayTurnsTheRampBack",
                               {{0, {{"Pw", 1}}, 0, on | rampingUp},
                                {4, {{"Pw", 0}}, 40, on | rampingDown},
                                {5, {}, 20, on | rampingDown},
                                {6, {}, 0, 0}}},
                      LiveCase{"ARateWrittenMidwayTakesOverFromThen",
                               {{0, {{"Pw", 1}}, 0, on | rampingUp},
                                {2, {{"RUp", 30}}, 20, on | rampingUp},
                                {4, {}, 80, on | rampingUp},
                                {5, {}, 100, on}}},
                      LiveCase{"V0SetAboveSVMaxStopsAtSVMaxWithMaxV",
                               {{0, {{"SVMax", 60}, {"Pw", 1}}, 0, on | rampingUp | maxV},
                                {6, {}, 60, on | maxV},
                                {6, {{"SVMax", 200}}, 60, on | rampingUp},
                                {10, {}, 100, on}}},
                      LiveCase{"MaxVOnlyWhileOn",
                               {{0, {{"SVMax", 60}}, 0, 0},
                                {1, {{"Pw", 1}}, 0, on | rampingUp | maxV},
                                {7, {{"Pw", 0}}, 60, on | rampingDown},
                                {10, {}, 0, 0}}},
                      LiveCase{"SettingsOfAChannelThatIsOffMoveNothing",
                               {{0, {{"V0Set", 300}, {"RUp", 50}}, 0, 0, 0}, {60, {}, 0, 0, 0}}}),
    [](const auto &info) { return std::string(info.param.name); });

// With I0Set 50 uA the limit is 50 V; Trip is 2 s.
INSTANTIATE_TEST_SUITE_P(
    OverCurrent, LiveSteps,
    ::testing::Values(
        LiveCase{"TripsAfterTripSecondsThenRampsDownWithPDwnRamp",
                 {{0, {{"I0Set", 50}, {"Pw", 1}}, 0, on | rampingUp, 1},
                  {5, {}, 50, on | rampingUp, 1},
                  {6, {}, 60, on | rampingUp | overCurrent, 1},
                  {6.9, {}, 69, on | rampingUp | overCurrent, 1},
                  {7, {}, 70, on | rampingDown | overCurrent | tripped, 0},
                  {8, {}, 50, on | rampingDown | tripped, 0},
                  {10.5, {}, 0, tripped, 0},
                  {60, {}, 0, tripped, 0}}},
        LiveCase{"TripsAfterTripSecondsThenDropsToZeroWithPDwnKill",
                 {{0, {{"I0Set", 50}, {"PDwn", 0}, {"Pw", 1}}, 0, on | rampingUp, 1},
                  {6.9, {}, 69, on | rampingUp | overCurrent, 1},
                  {7, {}, 0, tripped, 0},
                  {20, {}, 0, tripped, 0}}},
        LiveCase{"SwitchingOnAgainClearsTheTrip",
                 {{0, {{"I0Set", 50}, {"PDwn", 0}, {"Pw", 1}}, 0, on | rampingUp},
                  {8, {}, 0, tripped, 0},
                  {8, {{"I0Set", 500}, {"Pw", 1}}, 0, on | rampingUp, 1},
                  {18, {}, 100, on, 1}}},
        LiveCase{"OverCurrentShorterThanTripKeepsTheChannelOnAndRestartsTheTimer",
                 {{0, {{"I0Set", 50}, {"Pw", 1}}, 0, on | rampingUp},
                  {6, {{"V0Set", 40}}, 60, on | rampingDown | overCurrent, 1},
                  {6.5, {}, 50, on | rampingDown, 1},  // 1.5 s over the limit
                  {7.5, {{"V0Set", 100}}, 40, on | rampingUp, 1},
                  {10.4, {}, 69, on | rampingUp | overCurrent, 1},  // 1.9 s since 8.5 s
                  {10.5, {}, 70, on | rampingDown | overCurrent | tripped, 0}}},
        LiveCase{"TripZeroTripsWhenTheLimitIsCrossed",
                 {{0, {{"I0Set", 50}, {"Trip", 0}, {"Pw", 1}}, 0, on | rampingUp},
                  {4.9, {}, 49, on | rampingUp, 1},
                  {5, {}, 50, on | rampingDown | tripped, 0},
                  {5.5, {}, 40, on | rampingDown | tripped, 0}}},
        LiveCase{"I0SetLoweredBelowTheCurrentStartsTheTimer",
                 {{0, {{"Pw", 1}}, 0, on | rampingUp},
                  {10, {{"I0Set", 80}}, 100, on | overCurrent, 1},
                  {11.9, {}, 100, on | overCurrent, 1},
                  {12, {}, 100, on | rampingDown | overCurrent | tripped, 0},
                  {14, {}, 60, on | rampingDown | tripped, 0}}},
        LiveCase{"TripLoweredBelowTheTimeAlreadyOverTripsAtOnce",
                 {{0, {{"I0Set", 50}, {"Trip", 100}, {"Pw", 1}}, 0, on | rampingUp},
                  {8, {}, 80, on | rampingUp | overCurrent, 1},
                  {8, {{"Trip", 1}}, 80, on | rampingDown | overCurrent | tripped, 0}}}),
    [](const auto &info) { return std::string(info.param.name); });

// However often a channel is looked at, it ends where one look at the end
// puts it: over a ramp, a limit crossing, a trip and a ramp down.
TEST_F(LiveTest, TheOutcomeDoesNotDependOnHowOftenTheChannelIsRead)
{
    const std::vector<std::vector<double>> readings = {
        {9.3},
        {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6,
         1.7, 1.8, 1.9, 2.0, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6, 2.7, 2.8, 2.9, 3.0, 3.1, 3.2,
         3.3, 3.4, 3.5, 3.6, 3.7, 3.8, 3.9, 4.0, 4.1, 4.2, 4.3, 4.4, 4.5, 4.6, 4.7, 4.8,
         4.9, 5.0, 5.1, 5.2, 5.3, 5.4, 5.5, 5.6, 5.7, 5.8, 5.9, 6.0, 6.1, 6.2, 6.3, 6.4,
         6.5, 6.6, 6.7, 6.8, 6.9, 7.0, 7.1, 7.2, 7.3, 7.4, 7.5, 7.6, 7.7, 7.8, 7.9, 8.0,
         8.1, 8.2, 8.3, 8.4, 8.5, 8.6, 8.7, 8.8, 8.9, 9.0, 9.1, 9.2, 9.3},
        {4.999, 5.0, 5.001, 6.999, 7.0, 7.001, 9.3},
        {3.7, 6.95, 7.05, 9.3},
    };
    for (const auto &times : readings) {
        SCOPED_TRACE(std::to_string(times.size()) + " readings");
        now = 0;
        serve(liveCrate());
        write("I0Set", 50);
        write("Pw", 1);
        for (double t : times) {
            at(t);
            number("VMon");
        }
        // Over the limit from 5 s, tripped at 7 s at 70 V, then down at 20 V/s.
        EXPECT_FLOAT_EQ(number("VMon"), 70 - 20 * 2.3);
        EXPECT_EQ(integer("Status"), on | rampingDown | tripped);
        EXPECT_EQ(integer("Pw"), 0u);
    }
}

struct LoadCase {
    const char *name;
    std::vector<double> loads;  // the board's; empty: the default load
    std::int8_t vMonExp, iMonExp;
    double vMon;
    float iMon;
};

void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class Loads : public LiveTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Loads, IMonIsVMonOverTheLoadInTheChannelsUnits)
{
    const LoadCase &c = GetParam();
    hvsim::CrateDescription crate = liveCrate(c.vMonExp, c.iMonExp);
    hvsim::Board &board = *crate.slots[0];
    board.loads = c.loads;
    for (hvsim::Parameter &p : board.channels[0]) {
        if (p.name == "V0Set" || p.name == "VMon") {
            p.value = c.vMon;
        } else if (p.name == "Pw" || p.name == "Status") {
            p.value = 1;
        }
    }
    serve(crate);
    EXPECT_FLOAT_EQ(number("IMon"), c.iMon);
    EXPECT_EQ(integer("Status"), on) << "steady, within I0Set";
}

INSTANTIATE_TEST_SUITE_P(Table, Loads,
                         ::testing::Values(LoadCase{"OneMegaohmMicroamps", {1e6}, 0, -6, 100, 100},
                                           LoadCase{"TwentyFiveMegaohms", {25e6}, 0, -6, 100, 4},
                                           LoadCase{"Milliamps", {2e6}, 0, -3, 100, 0.05f},
                                           LoadCase{"KilovoltsAndNanoamps", {1e9}, 3, -9, 2, 2000},
                                           LoadCase{
                                               "DefaultLoadIsAHundredMegaohms", {}, 0, -6, 100, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LiveTest, ALoadChangedAtRunTimeTakesEffectAtOnce)
{
    serve(liveCrate());
    write("Pw", 1);
    at(10);
    EXPECT_FLOAT_EQ(number("IMon"), 100);
    hvsim::setChannelLoad(0, 0, 0.1e6);
    EXPECT_FLOAT_EQ(number("IMon"), 1000);
    EXPECT_EQ(integer("Status"), on | overCurrent);
    at(12);
    EXPECT_EQ(integer("Pw"), 0u) << "tripped after Trip seconds";
    EXPECT_EQ(hvsim::crate().slots[0]->loads, std::vector<double>{0.1e6});

    EXPECT_THROW(hvsim::setChannelLoad(0, 0, 0), std::invalid_argument);
    EXPECT_THROW(hvsim::setChannelLoad(0, 0, -1), std::invalid_argument);
    EXPECT_THROW(hvsim::setChannelLoad(0, 0, NAN), std::invalid_argument);
    EXPECT_THROW(hvsim::setChannelLoad(0, 1, 1e6), std::runtime_error);
    EXPECT_THROW(hvsim::setChannelLoad(1, 0, 1e6), std::runtime_error);
}

TEST_F(LiveTest, FixtureReadsAndWritesSeeTheModelAtTheCurrentTime)
{
    serve(liveCrate());
    hvsim::setChannelValue(0, 0, "Pw", 1);
    at(3);
    EXPECT_EQ(hvsim::channelValue(0, 0, "VMon"), 30);
    EXPECT_EQ(hvsim::channelValue(0, 0, "Status"), on | rampingUp);
    hvsim::setChannelValue(0, 0, "VMon", 80);  // a jump: the ramp goes on from there
    EXPECT_EQ(hvsim::channelValue(0, 0, "IMon"), 80);
    at(4);
    const hvsim::CrateDescription crate = hvsim::crate();
    const auto &channel = crate.slots[0]->channels[0];
    EXPECT_EQ(channel[6].name, "VMon");
    EXPECT_EQ(channel[6].value, 90);
    hvsim::setChannelValue(0, 0, "Status", 16 | on);  // bits the model leaves alone stay
    at(5);
    EXPECT_EQ(integer("Status"), 16u | on);
}

TEST_F(LiveTest, VMonOfALiveCrateIsReadOnlyAndFaultsStillAnswer)
{
    serve(liveCrate());
    write("Pw", 1);
    at(2);
    EXPECT_EQ(write(0, 0, "VMon", 500), hvsim::resultNotSettable);
    EXPECT_FLOAT_EQ(number("VMon"), 20);

    hvsim::Fault fault;
    fault.call = "CAENHV_GetChParam";
    fault.result = hvsim::resultReadError;
    fault.times = 1;
    hvsim::addFault(fault);
    float value = -1;
    const ushort list[] = {0};
    EXPECT_EQ(CAENHV_GetChParam(handle, 0, "VMon", 1, list, &value), hvsim::resultReadError);
    EXPECT_EQ(value, -1);
    at(3);
    EXPECT_FLOAT_EQ(number("VMon"), 30) << "the model ran on behind the fault";
}

const char *const describedChannel = R"({ %LIVE%
    "slots": [{"model": "A1", "channels": 2, "load": [2e6, 4e6],
               "channelParameters": [
        {"name": "V0Set", "type": "numeric", "value": 100, "max": 3000},
        {"name": "RUp", "type": "numeric", "value": 10, "max": 500},
        {"name": "VMon", "type": "numeric", "value": 0, "max": 3000},
        {"name": "IMon", "type": "numeric", "mode": "RO", "exp": -6, "max": 3000},
        {"name": "Status", "type": "chstatus", "mode": "RO"},
        {"name": "Pw", "type": "onoff", "value": 1}]}]})";

hvsim::CrateDescription described(const std::string &live)
{
    std::string json = describedChannel;
    json.replace(json.find("%LIVE%"), 6, live);
    return hvsim::parseCrate(json);
}

TEST_F(LiveTest, DescribedCratesStandStillUnlessTheySayLive)
{
    serve(described(""));
    EXPECT_FALSE(hvsim::crate().live);
    at(100);
    EXPECT_EQ(number("VMon"), 0);
    EXPECT_EQ(integer("Status"), 0u);
    write("VMon", 42);
    at(200);
    EXPECT_EQ(number("VMon"), 42) << "values are only kept";

    now = 0;
    serve(described(R"("live": true,)"));
    at(5);
    EXPECT_FLOAT_EQ(number("VMon", 0, 0), 50);
    EXPECT_FLOAT_EQ(number("IMon", 0, 0), 25);
    EXPECT_FLOAT_EQ(number("IMon", 0, 1), 12.5) << "each channel its own load";
    EXPECT_EQ(integer("Status"), on | rampingUp);
    at(10);
    EXPECT_EQ(integer("Status"), on);
}

TEST_F(LiveTest, ChannelsWithoutV0SetVMonOrPwAreLeftAlone)
{
    hvsim::CrateDescription crate = liveCrate();
    auto &parameters = crate.slots[0]->channels[0];
    parameters.erase(parameters.begin());  // V0Set
    for (hvsim::Parameter &p : parameters) {
        p.value = p.name == "VMon" ? 7 : p.name == "Pw" ? 1 : p.value;
    }
    serve(crate);
    at(10);
    EXPECT_EQ(number("VMon"), 7);
    EXPECT_EQ(number("IMon"), 0);
    EXPECT_EQ(integer("Status"), 0u);
}

class LiveDefaultCrate : public LiveTest {};

TEST_F(LiveDefaultCrate, NothingMovesUntilASettingChanges)
{
    const hvsim::CrateDescription before = hvsim::crate();
    ASSERT_TRUE(before.live);
    at(3600);
    const hvsim::CrateDescription after = hvsim::crate();
    int onChannels = 0;
    for (int slot : {0, 1, 3}) {
        const hvsim::Board &board = *after.slots[slot];
        for (std::size_t ch = 0; ch < board.channels.size(); ++ch) {
            SCOPED_TRACE("slot " + std::to_string(slot) + " channel " + std::to_string(ch));
            const auto &channel = board.channels[ch];
            const auto &earlier = before.slots[slot]->channels[ch];
            for (std::size_t i = 0; i < channel.size(); ++i) {
                EXPECT_EQ(channel[i].value, earlier[i].value) << channel[i].name;
            }
            auto value = [&](const char *name) {
                for (const auto &p : channel) {
                    if (p.name == name) {
                        return p.value;
                    }
                }
                ADD_FAILURE() << "no " << name;
                return 0.0;
            };
            const bool isOn = value("Pw") == 1;
            onChannels += isOn ? 1 : 0;
            EXPECT_EQ(value("VMon"), isOn ? value("V0Set") : 0);
            EXPECT_DOUBLE_EQ(value("IMon"), value("VMon") * 1e6 / board.loads[ch]);
            EXPECT_LT(value("IMon"), value("I0Set"));
            const double expected = isOn ? on : slot == 1 && ch == 5 ? tripped : 0;
            EXPECT_EQ(value("Status"), expected);
        }
    }
    EXPECT_EQ(onChannels, 8 + 16 + 32) << "two channels in three";
}

// Slot 1 channel 2: 1 MOhm, I0Set 104 uA, RUp 20 V/s, Trip 4.5 s, RDWn 30
// V/s, PDwn Ramp.
TEST_F(LiveDefaultCrate, TheBadCableOfSlotOneChannelTwoTripsWhenSwitchedOn)
{
    write("Pw", 1, 1, 2);
    at(5);
    EXPECT_FLOAT_EQ(number("VMon", 1, 2), 100);
    EXPECT_EQ(integer("Status", 1, 2), on | rampingUp);
    at(9);
    EXPECT_FLOAT_EQ(number("IMon", 1, 2), 180);
    EXPECT_EQ(integer("Status", 1, 2), on | rampingUp | overCurrent);
    at(9.8);
    EXPECT_FLOAT_EQ(number("VMon", 1, 2), 194 - 3);
    EXPECT_EQ(integer("Status", 1, 2), on | rampingDown | overCurrent | tripped);
    EXPECT_EQ(integer("Pw", 1, 2), 0u);
    EXPECT_EQ(write(1, 2, "VMon", 0), hvsim::resultNotSettable);
}

TEST_F(LiveTest, TheClockMovesOnlyForwardAndCarriesOnAcrossASwitch)
{
    EXPECT_TRUE(hvsim::usingManualClock());
    for (double bad : {-1.0, -1e-9, double(NAN), double(INFINITY), 2e9}) {
        EXPECT_THROW(hvsim::advanceClock(bad), std::invalid_argument) << bad;
    }
    serve(liveCrate());
    write("V0Set", 1000);
    write("Pw", 1);
    at(5);
    EXPECT_FLOAT_EQ(number("VMon"), 50);

    hvsim::useRealClock();
    EXPECT_FALSE(hvsim::usingManualClock());
    const float carriedOn = number("VMon");
    EXPECT_GE(carriedOn, 50) << "the real clock goes on from the manual clock's time";
    hvsim::advanceClock(5);  // the real clock too can be moved on
    EXPECT_GE(number("VMon"), carriedOn + 50);

    hvsim::useManualClock();
    const float stopped = number("VMon");
    hvsim::advanceClock(1);
    EXPECT_FLOAT_EQ(number("VMon"), stopped + 10);
    EXPECT_LT(stopped, 1000) << "still ramping, so the last check could fail";
}

TEST(Latency, IsSetReadBackAndNeverNegative)
{
    const std::chrono::microseconds before = hvsim::latency();
    hvsim::setLatency(std::chrono::microseconds(250));
    EXPECT_EQ(hvsim::latency(), std::chrono::microseconds(250));
    EXPECT_THROW(hvsim::setLatency(std::chrono::microseconds(-1)), std::invalid_argument);
    EXPECT_EQ(hvsim::latency(), std::chrono::microseconds(250));
    hvsim::setLatency(before);
    EXPECT_EQ(hvsim::latency(), before);
}

}  // namespace
