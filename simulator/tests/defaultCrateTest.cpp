// The built-in crate: its shape is what the demo and many tests rely on.
#include <map>
#include <set>
#include <string>

#include <gmock/gmock.h>

#include "hvsim/Simulator.h"

namespace {

using ::testing::ElementsAre;

const hvsim::Parameter *find(const std::vector<hvsim::Parameter> &parameters, const char *name)
{
    for (const auto &parameter : parameters) {
        if (parameter.name == name) {
            return &parameter;
        }
    }
    return nullptr;
}

TEST(DefaultCrate, IsAnSY4527WithBoardsInSlots013Of12And24And48Channels)
{
    const auto crate = hvsim::defaultCrate();
    EXPECT_EQ(crate.systemType, 2);
    EXPECT_EQ(crate.user, "admin");
    EXPECT_EQ(crate.password, "admin");
    EXPECT_EQ(crate.address, "") << "answers at any address";
    ASSERT_EQ(crate.slots.size(), 4u);
    EXPECT_FALSE(crate.slots[2]);
    std::vector<std::size_t> channels;
    std::set<std::string> models;
    for (int slot : {0, 1, 3}) {
        ASSERT_TRUE(crate.slots[slot]) << slot;
        channels.push_back(crate.slots[slot]->channels.size());
        models.insert(crate.slots[slot]->model);
    }
    EXPECT_THAT(channels, ElementsAre(12, 24, 48));
    EXPECT_EQ(models.size(), 3u) << "three different models";
}

TEST(DefaultCrate, PropertiesCoverEveryTypeCodeAndMode)
{
    std::set<unsigned> types, modes;
    std::set<std::string> names;
    for (const auto &property : hvsim::defaultCrate().properties) {
        types.insert(property.type);
        modes.insert(property.mode);
        EXPECT_TRUE(names.insert(property.name).second) << property.name << " twice";
    }
    EXPECT_THAT(types, ElementsAre(0, 1, 2, 3, 4, 5, 6));
    EXPECT_THAT(modes, ElementsAre(hvsim::modeRO, hvsim::modeWO, hvsim::modeRW));
    EXPECT_GE(names.size(), 15u);
}

struct Expected {
    unsigned type, mode;
};

TEST(DefaultCrate, EveryChannelHasTheUsualParametersWithinTheirLimits)
{
    const std::map<std::string, Expected> expected = {
        {"V0Set", {hvsim::typeNumeric, hvsim::modeRW}},  {"I0Set", {hvsim::typeNumeric, hvsim::modeRW}},
        {"V1Set", {hvsim::typeNumeric, hvsim::modeRW}},  {"I1Set", {hvsim::typeNumeric, hvsim::modeRW}},
        {"RUp", {hvsim::typeNumeric, hvsim::modeRW}},    {"RDWn", {hvsim::typeNumeric, hvsim::modeRW}},
        {"Trip", {hvsim::typeNumeric, hvsim::modeRW}},   {"SVMax", {hvsim::typeNumeric, hvsim::modeRW}},
        {"VMon", {hvsim::typeNumeric, hvsim::modeRO}},   {"IMon", {hvsim::typeNumeric, hvsim::modeRO}},
        {"Status", {hvsim::typeChStatus, hvsim::modeRO}}, {"Pw", {hvsim::typeOnOff, hvsim::modeRW}},
        {"POn", {hvsim::typeOnOff, hvsim::modeRW}},      {"PDwn", {hvsim::typeOnOff, hvsim::modeRW}},
    };
    const auto crate = hvsim::defaultCrate();
    std::set<double> v0Values;
    for (int slot : {0, 1, 3}) {
        for (const auto &channel : crate.slots[slot]->channels) {
            int binaries = 0;
            for (const auto &parameter : channel) {
                EXPECT_LE(parameter.name.size(), 9u) << parameter.name;
                binaries += parameter.type == hvsim::typeBinary ? 1 : 0;
                if (parameter.type == hvsim::typeNumeric) {
                    EXPECT_LT(parameter.min, parameter.max) << parameter.name;
                    EXPECT_GE(parameter.value, parameter.min) << parameter.name;
                    EXPECT_LE(parameter.value, parameter.max) << parameter.name;
                    EXPECT_NE(parameter.unit, 0) << parameter.name;
                }
            }
            EXPECT_EQ(binaries, 1);
            for (const auto &[name, kind] : expected) {
                const hvsim::Parameter *parameter = find(channel, name.c_str());
                ASSERT_NE(parameter, nullptr) << name;
                EXPECT_EQ(parameter->type, kind.type) << name;
                EXPECT_EQ(parameter->mode, kind.mode) << name;
            }
            v0Values.insert(find(channel, "V0Set")->value);
            EXPECT_EQ(find(channel, "I0Set")->exp, -6);
            EXPECT_EQ(find(channel, "RUp")->unit, 7);
        }
    }
    EXPECT_GT(v0Values.size(), 40u) << "channels start from varied values";
}

TEST(DefaultCrate, EveryBoardHasStatusLimitTemperatureAndOneUnservedType)
{
    const auto crate = hvsim::defaultCrate();
    for (int slot : {0, 1, 3}) {
        const auto &parameters = crate.slots[slot]->parameters;
        const hvsim::Parameter *status = find(parameters, "BdStatus");
        const hvsim::Parameter *hvMax = find(parameters, "HVMax");
        const hvsim::Parameter *temp = find(parameters, "Temp");
        ASSERT_TRUE(status && hvMax && temp) << slot;
        EXPECT_EQ(status->type, hvsim::typeBdStatus);
        EXPECT_EQ(hvMax->mode, hvsim::modeRO);
        EXPECT_EQ(temp->unit, 4) << "celsius";
        int unserved = 0;
        for (const auto &parameter : parameters) {
            unserved += parameter.type > hvsim::typeBdStatus ? 1 : 0;
        }
        EXPECT_EQ(unserved, 1) << "boards serve numeric, on/off and status words only";
    }
}

}  // namespace
