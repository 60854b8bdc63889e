// Injected faults and raw list answers.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <unistd.h>

#include "SimulatorFixture.h"

namespace {

hvsim::Fault fault(const char *call)
{
    hvsim::Fault f;
    f.call = call;
    f.result = hvsim::resultReadError;
    f.error = "Injected read error";
    return f;
}

template <typename Key, typename Value>
hvsim::Fault with(hvsim::Fault f, Key hvsim::Fault::*key, Value value)
{
    f.*key = value;
    return f;
}

float value = 0;

int getChannel(int h, int slot, const char *name, std::initializer_list<ushort> channels)
{
    const std::vector<ushort> list(channels);
    float values[4] = {};
    return CAENHV_GetChParam(h, static_cast<ushort>(slot), name, static_cast<ushort>(list.size()),
                             list.data(), values);
}

struct FaultCase {
    const char *name;
    hvsim::Fault fault;
    std::function<int(int)> call;
    bool fires;
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class FaultMatching : public SimulatorTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultMatching, FiresOnlyWhereEveryGivenKeyMatches)
{
    const FaultCase &c = GetParam();
    hvsim::addFault(c.fault);
    const int result = c.call(handle);
    if (c.fires) {
        EXPECT_EQ(result, hvsim::resultReadError);
        EXPECT_EQ(error(), "Injected read error");
    } else {
        EXPECT_EQ(result, 0) << error();
        EXPECT_EQ(error(), "Command successful");
    }
}

char text[4096];

INSTANTIATE_TEST_SUITE_P(
    Keys, FaultMatching,
    ::testing::Values(
        FaultCase{"CallMatches", fault("CAENHV_GetChParam"),
                  [](int h) { return getChannel(h, 0, "V0Set", {0}); }, true},
        FaultCase{"OtherCall", fault("CAENHV_GetChParam"),
                  [](int h) { return CAENHV_GetSysProp(h, "Name", text); }, false},
        FaultCase{"NoKeysMatchesAnyCall", fault(""),
                  [](int h) {
                      ushort count = 0;
                      char *names = nullptr;
                      return CAENHV_GetSysPropList(h, &count, &names);
                  },
                  true},
        FaultCase{"SlotMatches", with(fault("CAENHV_GetChParam"), &hvsim::Fault::slot, 3),
                  [](int h) { return getChannel(h, 3, "V0Set", {0}); }, true},
        FaultCase{"OtherSlot", with(fault("CAENHV_GetChParam"), &hvsim::Fault::slot, 3),
                  [](int h) { return getChannel(h, 0, "V0Set", {0}); }, false},
        FaultCase{"SlotOnACallWithoutSlot", with(fault(""), &hvsim::Fault::slot, 0),
                  [](int h) { return CAENHV_GetSysProp(h, "Name", text); }, false},
        FaultCase{"ChannelMatches", with(fault("CAENHV_GetChParam"), &hvsim::Fault::channel, 5),
                  [](int h) { return getChannel(h, 0, "V0Set", {5}); }, true},
        FaultCase{"ChannelInTheList", with(fault("CAENHV_GetChParam"), &hvsim::Fault::channel, 5),
                  [](int h) {
                      return getChannel(h, 0, "V0Set", {4, 5});
                  },
                  true},
        FaultCase{"OtherChannel", with(fault("CAENHV_GetChParam"), &hvsim::Fault::channel, 5),
                  [](int h) { return getChannel(h, 0, "V0Set", {4}); }, false},
        FaultCase{"ParameterMatches",
                  with(fault(""), &hvsim::Fault::parameter, std::string("V0Set")),
                  [](int h) { return getChannel(h, 0, "V0Set", {0}); }, true},
        FaultCase{"OtherParameter", with(fault(""), &hvsim::Fault::parameter, std::string("V0Set")),
                  [](int h) { return getChannel(h, 0, "I0Set", {0}); }, false},
        FaultCase{
            "ParamPropPropertyMatches",
            with(fault("CAENHV_GetBdParamProp"), &hvsim::Fault::property, std::string("Maxval")),
            [](int h) { return CAENHV_GetBdParamProp(h, 0, "HVMax", "Maxval", &value); }, true},
        FaultCase{
            "OtherParamPropProperty",
            with(fault("CAENHV_GetBdParamProp"), &hvsim::Fault::property, std::string("Maxval")),
            [](int h) { return CAENHV_GetBdParamProp(h, 0, "HVMax", "Minval", &value); }, false},
        FaultCase{"SystemPropertyMatches",
                  with(fault("CAENHV_GetSysProp"), &hvsim::Fault::property, std::string("Name")),
                  [](int h) { return CAENHV_GetSysProp(h, "Name", text); }, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, FaultWithTimesFiresThatOftenThenTheCallWorksAgain)
{
    hvsim::Fault f = fault("CAENHV_GetChParam");
    f.times = 2;
    hvsim::addFault(f);
    EXPECT_EQ(getChannel(handle, 0, "V0Set", {0}), hvsim::resultReadError);
    EXPECT_EQ(getChannel(handle, 0, "V0Set", {0}), hvsim::resultReadError);
    EXPECT_EQ(getChannel(handle, 0, "V0Set", {0}), 0);
    EXPECT_EQ(hvsim::crate().faults.at(0).times, 0);
}

TEST_F(SimulatorTest, FaultedCallDoesNothingElse)
{
    hvsim::Fault f = fault("CAENHV_SetChParam");
    f.result = hvsim::resultGetPropNotImpl;
    hvsim::addFault(f);
    const double before = hvsim::channelValue(0, 0, "V0Set");
    const ushort channel = 0;
    float written = 42;
    EXPECT_EQ(CAENHV_SetChParam(handle, 0, "V0Set", 1, &channel, &written),
              hvsim::resultGetPropNotImpl);
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), before);

    hvsim::clearFaults();
    EXPECT_EQ(CAENHV_SetChParam(handle, 0, "V0Set", 1, &channel, &written), 0);
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), 42);
}

TEST_F(SimulatorTest, FaultOnTheLogInRefusesIt)
{
    hvsim::Fault f = fault("CAENHV_InitSystem");
    f.result = hvsim::resultTimeError;
    f.error = "Login timed out";
    f.times = 1;
    hvsim::addFault(f);
    int second = -5;
    EXPECT_EQ(CAENHV_InitSystem(SY4527, LINKTYPE_TCPIP, const_cast<char *>("10.0.0.1"), "admin",
                                "admin", &second),
              hvsim::resultTimeError);
    EXPECT_EQ(second, -5);
    EXPECT_STREQ(CAENHV_GetError(-1), "Login timed out");
    EXPECT_EQ(logIn(), handle + 1);
}

TEST_F(SimulatorTest, FaultsFromTheDescriptionFile)
{
    const std::string path =
        ::testing::TempDir() + "hvsim_faults_" + std::to_string(getpid()) + ".json";
    std::ofstream(path) << R"({
        "slots": [{"model": "A1", "channels": 2,
                   "channelParameters": [{"name": "VMon", "type": "numeric", "mode": "RO"}]}],
        "faults": [{"call": "CAENHV_GetChParam", "channel": 1, "parameter": "VMon",
                    "result": 3, "error": "Read error on channel 1", "times": 1}]
    })";
    hvsim::useCrateFile(path);
    handle = logIn();
    EXPECT_EQ(getChannel(handle, 0, "VMon", {0}), 0);
    EXPECT_EQ(getChannel(handle, 0, "VMon", {1}), hvsim::resultReadError);
    EXPECT_EQ(error(), "Read error on channel 1");
    EXPECT_EQ(getChannel(handle, 0, "VMon", {1}), 0);
}

// The example of a name list whose third field is empty while the count says 5.
const std::string shortList =
    std::string("V0Set\0\0\0\0\0I0Set\0\0\0\0\0", 20) + std::string(30, '\0');

TEST_F(SimulatorTest, RawAnswerIsHandedOutAsIsWithItsCount)
{
    hvsim::RawAnswer raw;
    raw.call = "CAENHV_GetChParamInfo";
    raw.slot = 1;
    raw.channel = 2;
    raw.bytes = shortList;
    raw.count = 5;
    hvsim::setRawAnswer(raw);

    char *names = nullptr;
    int count = 0;
    ASSERT_EQ(CAENHV_GetChParamInfo(handle, 1, 2, &names, &count), 0);
    auto owned = freed(names);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(std::string(names, shortList.size()), shortList);
    EXPECT_EQ(hvsim::outstandingBuffers(), 1u);

    char *normal = nullptr;
    ASSERT_EQ(CAENHV_GetChParamInfo(handle, 1, 3, &normal, &count), 0) << "other channel";
    auto ownedNormal = freed(normal);
    EXPECT_EQ(count, 15);
}

TEST_F(SimulatorTest, RawAnswersForPropertyAndBoardListsUntilCleared)
{
    hvsim::RawAnswer properties;
    properties.call = "CAENHV_GetSysPropList";
    properties.bytes = std::string("Name\0\0", 6);
    properties.count = 3;
    hvsim::setRawAnswer(properties);
    hvsim::RawAnswer board;
    board.call = "CAENHV_GetBdParamInfo";
    board.bytes = std::string(10, '\0');
    hvsim::setRawAnswer(board);

    ushort count = 0;
    char *names = nullptr;
    ASSERT_EQ(CAENHV_GetSysPropList(handle, &count, &names), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::string(names, 6), properties.bytes);
    std::free(names);

    for (ushort slot : {0, 1, 2}) {
        ASSERT_EQ(CAENHV_GetBdParamInfo(handle, slot, &names), 0) << "any slot, also an empty one";
        EXPECT_EQ(names[0], '\0');
        std::free(names);
    }

    hvsim::clearRawAnswers();
    ASSERT_EQ(CAENHV_GetSysPropList(handle, &count, &names), 0);
    std::free(names);
    EXPECT_EQ(count, hvsim::defaultCrate().properties.size());
}

TEST_F(SimulatorTest, RawAnswerOnlyForTheNameListCalls)
{
    hvsim::RawAnswer raw;
    raw.call = "CAENHV_GetCrateMap";
    EXPECT_THROW(hvsim::setRawAnswer(raw), std::invalid_argument);
}

}  // namespace
