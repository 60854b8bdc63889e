// discoveryCacheTest.cpp - the discovery cache of a port: written after a
// full discovery, taken by the boards that match it at the next start (one
// channel still asked and compared), missed by a board that changed,
// refused when damaged; the parameters and records of a warm start are
// those of a cold one.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channelNames.h"
#include "portSwitches.h"
#include "discoveryCache.h"
#include "driverSupport.h"
#include "pathCommands.h"

using namespace drivertest;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// Two boards with channels of every kind of parameter, and one without.
hvsim::CrateDescription cacheCrate()
{
    hvsim::CrateDescription crate = smallCrate();
    hvsim::Board second = *crate.slots.at(0);
    second.model = "A1535";
    second.serial = 77;
    second.channels.push_back(second.channels.back());
    crate.slots.at(1) = second;
    return crate;
}

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// What one start of a port showed.
struct Start {
    std::string port;
    std::string prefix;
    Console console;
    std::vector<std::string> parameters;
    // The loader's calls with the port's name and prefix taken out.
    std::vector<std::string> loads;
    std::vector<hvsim::Call> calls;
};

class DiscoveryCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        registerSupport();
        char name[] = "/tmp/morvane_cache_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        directory_ = name;
        MorvaneSetDiscoveryCache(directory_.c_str());
    }

    void TearDown() override
    {
        hvsim::setReachable(true);
        MorvaneSetDiscoveryCache("");
        MorvaneSetEpicsPrefix("NONE:");
        for (const std::string &file : written_) {
            unlink(file.c_str());
        }
        rmdir(directory_.c_str());
    }

    std::string cacheFile(const std::string &port)
    {
        const std::string path = directory_ + "/" + port + ".discovery.json";
        written_.insert(path);
        return path;
    }

    // A start of a new port on crate; with `from`, the cache file of that
    // port is first given to the new one, changed by edit, then handed to
    // prepare (by its path).
    Start start(const hvsim::CrateDescription &crate, const std::string &from = "",
                const std::function<std::string(std::string)> &edit = nullptr,
                bool reachable = true,
                const std::function<void(const std::string &)> &prepare = nullptr)
    {
        Start s;
        s.port = uniquePort("cache");
        s.prefix = uniquePrefix("DC");
        if (!from.empty()) {
            std::string text = replaced(readFile(cacheFile(from)), "\"port\": \"" + from + "\"",
                                        "\"port\": \"" + s.port + "\"");
            std::ofstream(cacheFile(s.port)) << (edit ? edit(text) : text);
            if (prepare) {
                prepare(cacheFile(s.port));
            }
        }
        deleteRecords();
        clearLoadCalls();
        hvsim::useCrate(crate);
        hvsim::setReachable(reachable);
        MorvaneSetEpicsPrefix(s.prefix.c_str());
        s.console = configure(s.port);
        s.parameters = parameters(s.port);
        for (const LoadCall &call : loadCalls()) {
            s.loads.push_back(call.file + " " +
                              replaced(replaced(call.macros, s.prefix, "$P"), s.port, "$PORT"));
        }
        s.calls = hvsim::calls();
        cacheFile(s.port);
        return s;
    }

    std::string directory_;
    std::set<std::string> written_;
};

size_t countOf(const std::vector<hvsim::Call> &calls, const std::string &function, int slot = -1,
               int channel = -1)
{
    size_t n = 0;
    for (const hvsim::Call &call : calls) {
        n += call.function == function && (slot < 0 || call.slot == slot) &&
             (channel < 0 || call.channel == channel);
    }
    return n;
}

}  // namespace

TEST_F(DiscoveryCacheTest, ColdStartWritesItAndWarmStartTakesTheSameParametersAndRecords)
{
    const Start cold = start(cacheCrate());
    ASSERT_EQ(cold.console.err, "");
    EXPECT_THAT(cold.console.out, HasSubstr("Discovery cache '" + cacheFile(cold.port) +
                                            "': none yet; the crate is discovered in full\n"));
    EXPECT_THAT(cold.console.out, HasSubstr("Discovery cache '" + cacheFile(cold.port) +
                                            "': no board from the cache\n"));
    EXPECT_THAT(cold.console.out,
                HasSubstr("Discovery cache '" + cacheFile(cold.port) + "' written\n"));
    struct stat status {};
    ASSERT_EQ(stat(cacheFile(cold.port).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);

    const Start warm = start(cacheCrate(), cold.port);
    ASSERT_EQ(warm.console.err, "");
    EXPECT_THAT(warm.console.out, HasSubstr("Discovery cache '" + cacheFile(warm.port) +
                                            "': slots 0, 1, 2 from the cache\n"));
    EXPECT_THAT(warm.console.out, Not(HasSubstr("written")));
    EXPECT_THAT(warm.console.out,
                HasSubstr("Slot 1 done: 3 channels, 19 parameters (from the discovery cache), "));
    EXPECT_THAT(warm.console.out,
                HasSubstr("Slot 2 done: 0 channels, 1 parameter (from the discovery cache), "));
    EXPECT_EQ(warm.parameters, cold.parameters);
    EXPECT_EQ(warm.loads, cold.loads);
    ASSERT_FALSE(warm.loads.empty());

    // Only channel 0 of each board with channels is asked for its parameters.
    EXPECT_EQ(countOf(cold.calls, "CAENHV_GetChParamInfo"), 5u);
    EXPECT_EQ(countOf(warm.calls, "CAENHV_GetChParamInfo"), 2u);
    EXPECT_EQ(countOf(warm.calls, "CAENHV_GetChParamInfo", 0, 0), 1u);
    EXPECT_EQ(countOf(warm.calls, "CAENHV_GetChParamInfo", 1, 0), 1u);
    EXPECT_EQ(countOf(warm.calls, "CAENHV_GetChParamProp"),
              countOf(warm.calls, "CAENHV_GetChParamProp", -1, 0));
    EXPECT_LT(countOf(warm.calls, "CAENHV_GetChParamProp") * 2,
              countOf(cold.calls, "CAENHV_GetChParamProp"));

    // The crate information file of both starts is the same but for the handle.
    EXPECT_EQ(readFile(infoFilePath(warm.port)), readFile(infoFilePath(cold.port)));
}

// A board unlike its entry is discovered in full; the others still come from
// the cache, which is renewed.
TEST_F(DiscoveryCacheTest, ABoardThatChangedIsDiscoveredAndTheCacheRenewed)
{
    struct Case {
        const char *name;
        std::function<void(hvsim::Board &)> change;
        size_t channelsAsked;  // by GetChParamInfo on the changed board
    };
    const std::vector<Case> cases = {
        {"another serial number", [](hvsim::Board &b) { b.serial = 78; }, 3},
        {"another firmware", [](hvsim::Board &b) { b.fwMinor = 9; }, 3},
        {"another channel count", [](hvsim::Board &b) { b.channels.pop_back(); }, 2},
        {"another model", [](hvsim::Board &b) { b.model = "A1536"; }, 3},
        // The board looks the same; its channel 0, asked afresh, differs.
        {"channel 0 changed", [](hvsim::Board &b) { b.channels[0][0].max = 7000; }, 1 + 3},
    };
    const Start cold = start(cacheCrate());
    ASSERT_EQ(cold.console.err, "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hvsim::CrateDescription changed = cacheCrate();
        c.change(*changed.slots.at(1));
        const Start reference = [&] {
            MorvaneSetDiscoveryCache("");
            const Start s = start(changed);
            MorvaneSetDiscoveryCache(directory_.c_str());
            return s;
        }();
        const Start warm = start(changed, cold.port);
        EXPECT_EQ(warm.console.err, "");
        EXPECT_THAT(warm.console.out, HasSubstr("': slots 0, 2 from the cache\n"));
        EXPECT_THAT(warm.console.out, HasSubstr("' written\n"));
        EXPECT_EQ(warm.parameters, reference.parameters);
        EXPECT_EQ(warm.loads, reference.loads);
        EXPECT_EQ(countOf(warm.calls, "CAENHV_GetChParamInfo", 0), 1u);
        EXPECT_EQ(countOf(warm.calls, "CAENHV_GetChParamInfo", 1), c.channelsAsked);

        // The renewed cache serves the changed crate whole.
        const Start again = start(changed, warm.port);
        EXPECT_THAT(again.console.out, HasSubstr("': slots 0, 1, 2 from the cache\n"));
        EXPECT_EQ(again.parameters, reference.parameters);
    }
}

// Serial numbers beyond 16 bits, as the wrapper has them from release 7.0,
// are kept in the cache as they are and compared whole at the next start.
TEST_F(DiscoveryCacheTest, SerialNumbersBeyondSixteenBitsAreKeptAndComparedWhole)
{
    if (hvsim::largestSerial() < 4000000000u) {
        GTEST_SKIP() << "the wrapper's crate map carries serial numbers up to "
                     << hvsim::largestSerial() << " in this build";
    }
    hvsim::CrateDescription crate = cacheCrate();
    crate.slots.at(0)->serial = 4000000000u;
    crate.slots.at(1)->serial = 70000;
    const Start cold = start(crate);
    ASSERT_EQ(cold.console.err, "");
    const std::string cache = readFile(cacheFile(cold.port));
    EXPECT_THAT(cache, HasSubstr("\"serialNumber\": \"4000000000\""));
    EXPECT_THAT(cache, HasSubstr("\"serialNumber\": \"70000\""));
    const std::string info = readFile(infoFilePath(cold.port));
    EXPECT_THAT(info, HasSubstr(", Serial Number: 4000000000, "));
    EXPECT_THAT(info, HasSubstr(", Serial Number: 70000, "));

    const Start warm = start(crate, cold.port);
    ASSERT_EQ(warm.console.err, "");
    EXPECT_THAT(warm.console.out, HasSubstr("': slots 0, 1, 2 from the cache\n"));
    EXPECT_EQ(readFile(infoFilePath(warm.port)), info);

    // The same low 16 bits as 70000.
    crate.slots.at(1)->serial = 70000 + 65536;
    const Start changed = start(crate, cold.port);
    ASSERT_EQ(changed.console.err, "");
    EXPECT_THAT(changed.console.out, HasSubstr("': slots 0, 2 from the cache\n"));
    EXPECT_THAT(readFile(infoFilePath(changed.port)), HasSubstr(", Serial Number: 135536, "));
}

// A file that is no cache of this port is bad input: one line, a full
// discovery with the same parameters as without a cache, and a new file.
TEST_F(DiscoveryCacheTest, ADamagedOrForeignFileIsRefusedWithOneLine)
{
    struct Case {
        const char *name;
        std::function<std::string(std::string)> edit;
        const char *reason;
    };
    const auto swap = [](const std::string &from, const std::string &to) {
        return [from, to](std::string text) {
            const size_t at = text.find(from);
            return at == std::string::npos ? std::string("no ") + from
                                           : text.replace(at, from.size(), to);
        };
    };
    const std::vector<Case> cases = {
        {"truncated", [](std::string t) { return t.substr(0, t.size() / 2); }, "it is not JSON: "},
        {"empty", [](std::string) { return std::string(); }, "it is not JSON: "},
        {"not a cache", [](std::string) { return std::string("{\"boards\": []}"); },
         "it is not a discovery cache"},
        {"another version", swap("\"version\": 2", "\"version\": 3"),
         "its format version is 3, this IOC reads 2"},
        {"a type that is a text", swap("\"type\": 0", "\"type\": \"0\""),
         "\"type\" is not an integer"},
        {"an exponent beyond a byte", swap("\"exp\": 0", "\"exp\": 300"),
         "\"exp\" is out of range: 300"},
        {"a negative mode", swap("\"mode\": 2", "\"mode\": -2"), "\"mode\" is out of range: -2"},
        {"a name too long", swap("\"name\": \"V0Set\"", "\"name\": \"V0SetTooLong\""),
         "\"name\" has a length the crate cannot give"},
        {"a limit beyond the float range", swap("\"maxVal\": 8000.0", "\"maxVal\": 1e39"),
         "\"maxVal\" is no 32-bit float"},
        {"a limit beyond the double range", swap("\"minVal\": 0.0", "\"minVal\": -1e999"),
         "it is not JSON: "},
        {"limits the wrong way round", swap("\"minVal\": 0.0", "\"minVal\": 8000.5"),
         "\"minVal\" is above \"maxVal\" in parameter 'V0Set'"},
        {"a missing channel", swap("\"numChannels\": 2", "\"numChannels\": 3"),
         "slot 0 lists 2 channels, not 3"},
        {"a description not there",
         [](std::string t) {
             const size_t at = t.find_first_of("0123456789", t.find("\"channels\": ["));
             return at == std::string::npos ? t : t.replace(at, 1, "9");
         },
         "slot 0 names a channel description that is not there"},
    };
    const Start cold = start(cacheCrate());
    ASSERT_EQ(cold.console.err, "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Start warm = start(cacheCrate(), cold.port, c.edit);
        const std::string lead = "Discovery cache '" + cacheFile(warm.port) + "' refused: ";
        EXPECT_EQ(warm.console.err.rfind(lead + c.reason, 0), 0u) << warm.console.err;
        const std::string tail = "; the crate is discovered in full\n";
        ASSERT_GT(warm.console.err.size(), tail.size());
        EXPECT_EQ(warm.console.err.substr(warm.console.err.size() - tail.size()), tail);
        EXPECT_EQ(warm.console.err.find('\n'), warm.console.err.size() - 1) << "one line";
        EXPECT_THAT(warm.console.out, HasSubstr("': no board from the cache\n"));
        EXPECT_EQ(warm.parameters, cold.parameters);
        EXPECT_EQ(warm.loads, cold.loads);
        // The new file is sound again.
        EXPECT_EQ(parseDiscoveryCache(readFile(cacheFile(warm.port)), warm.port).boards.size(), 3u);
    }
}

// The file decides what the port is made of: one that another user may
// have written (owned by another user than the IOC's or root, or writable by
// its group or others, as the opened file shows) is refused with one line;
// the crate is discovered in full, and the file replaced by one of the
// IOC's own.
TEST_F(DiscoveryCacheTest, AFileNotTheIocsOwnIsRefusedWithOneLine)
{
    constexpr uid_t anotherUser = 12345;
    const std::string othersWrite = "others than its owner may write it (chmod go-w)";
    const struct {
        const char *what;
        uid_t owner;
        mode_t mode;
        std::string reason;  // empty: the file is used
    } cases[] = {
        {"another user's, that anyone may write", anotherUser, 0666,
         "it belongs to uid 12345, neither this IOC's user (uid " + std::to_string(geteuid()) +
             ") nor root"},
        {"another user's", anotherUser, 0644,
         "it belongs to uid 12345, neither this IOC's user (uid " + std::to_string(geteuid()) +
             ") nor root"},
        {"the IOC's, that its group may write", geteuid(), 0664, othersWrite},
        {"the IOC's, that others may write", geteuid(), 0646, othersWrite},
        {"the IOC's, that only it may write", geteuid(), 0644, ""},
    };
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    const Start cold = start(cacheCrate());
    ASSERT_EQ(cold.console.err, "");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Start warm =
            start(cacheCrate(), cold.port, nullptr, true, [&c](const std::string &path) {
                ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
                ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
            });
        EXPECT_EQ(warm.parameters, cold.parameters);
        EXPECT_EQ(warm.loads, cold.loads);
        if (c.reason.empty()) {
            EXPECT_EQ(warm.console.err, "");
            EXPECT_THAT(warm.console.out, HasSubstr("': slots 0, 1, 2 from the cache\n"));
            continue;
        }
        EXPECT_EQ(warm.console.err, "Discovery cache '" + cacheFile(warm.port) + "' refused: " +
                                        c.reason + "; the crate is discovered in full\n");
        EXPECT_THAT(warm.console.out, HasSubstr("': no board from the cache\n"));
        EXPECT_THAT(warm.console.out,
                    HasSubstr("Discovery cache '" + cacheFile(warm.port) + "' written\n"));
        struct stat status {};
        ASSERT_EQ(lstat(cacheFile(warm.port).c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, geteuid());
        EXPECT_EQ(status.st_mode & 0777, 0644u);
    }
}

// A directory that does not exist is named as missing when the file cannot
// be written; the configuration goes on.
TEST_F(DiscoveryCacheTest, AMissingDirectoryIsNamed)
{
    const std::string missing = directory_ + "/missing";
    MorvaneSetDiscoveryCache(missing.c_str());
    const Start s = start(cacheCrate());
    const std::string file = missing + "/" + s.port + ".discovery.json";
    EXPECT_THAT(s.console.out, HasSubstr("Discovery cache '" + file +
                                         "': none yet; the crate is discovered in "
                                         "full\n"));
    EXPECT_EQ(s.console.err, "Discovery cache '" + file + "' not written: the directory '" +
                                 missing + "' does not exist\n");
    EXPECT_EQ(driverOf(s.port)->getConfigurationError(), "");
    EXPECT_THAT(s.parameters, Not(IsEmpty()));
}

// The cache's texts are data as the crate's are: a port built from a cache
// whose texts no macro text can carry gives their items no records, each
// with the line a crate of those texts gives; other texts reach the records
// as they are.
TEST_F(DiscoveryCacheTest, ItsTextsAreDataAsTheCratesAre)
{
    const std::string nameRule = "a record name holds only letters, digits and _ - + : [ ] < > ;";
    const struct {
        const char *what;
        const char *from;
        const char *to;     // as JSON
        const char *shown;  // the item's name as the line shows it
        std::string reason;
        bool everyPw;  // the line is every channel's Pw's; else the Name property's
    } cases[] = {
        {"a double quote in an on-state", "\"onState\": \"On\"", "\"onState\": \"On\\\"x\"", "Pw",
         "its on-state text holds a double quote", true},
        {"a macro in an off-state", "\"offState\": \"Off\"", "\"offState\": \"$(P)\"", "Pw",
         "its off-state text holds a dollar sign", true},
        {"a parameter name that breaks out of its link", "\"name\": \"Pw\"", "\"name\": \"Pw'),x\"",
         "Pw'),x", "its record name S<slot>:C<channel>:PW'),X is not one: " + nameRule, true},
        {"a delete in a property's name", "\"name\": \"Name\"", "\"name\": \"Na\\u007fme\"",
         "Na\\x7fme", "its record name C:NA\\x7fME is not one: " + nameRule, false},
        {"a backslash in a property's name", "\"name\": \"Name\"", "\"name\": \"N\\\\m\"", "N\\m",
         "its record name C:N\\M is not one: " + nameRule, false},
    };
    const Start cold = start(cacheCrate());
    ASSERT_EQ(cold.console.err, "");
    const auto edit = [](const std::string &from, const std::string &to) {
        return [from, to](std::string text) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            return at == std::string::npos ? text : text.replace(at, from.size(), to);
        };
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Start away = start(cacheCrate(), cold.port, edit(c.from, c.to), false);
        const std::string lead = "MorvaneConfig: port '" + away.port + "': ";
        std::string expected;
        if (!c.everyPw) {
            expected =
                lead + "system property '" + c.shown + "' gets no records: " + c.reason + "\n";
        }
        for (const auto &[slot, channels] : {std::pair{0, 2}, std::pair{1, 3}}) {
            for (int channel = 0; c.everyPw && channel < channels; ++channel) {
                const std::string reason =
                    replaced(replaced(c.reason, "<slot>", "0" + std::to_string(slot)), "<channel>",
                             "0" + std::to_string(channel));
                expected += lead + "slot " + std::to_string(slot) + ", channel " +
                            std::to_string(channel) + ", parameter '" + c.shown +
                            "' gets no records: " + reason + "\n";
            }
        }
        EXPECT_EQ(away.console.err, expected);
        for (const std::string &load : away.loads) {
            EXPECT_THAT(load, Not(HasSubstr(c.everyPw ? "_PW" : "PARAM=C_N"))) << load;
        }
        // Each item keeps its parameter (renamed, if the edit renamed it); a
        // board's Pw command is made only of channels whose Pw has records.
        const size_t boardPwCommands =
            std::count_if(cold.parameters.begin(), cold.parameters.end(), [](const std::string &p) {
                return p.find("_ALL_PW ") != std::string::npos;
            });
        EXPECT_EQ(boardPwCommands, 2u);
        EXPECT_EQ(away.parameters.size(),
                  cold.parameters.size() - (c.everyPw ? boardPwCommands : 0));
        EXPECT_LT(away.loads.size(), cold.loads.size());
    }

    const Start quoted = start(cacheCrate(), cold.port,
                               edit("\"onState\": \"On\"", "\"onState\": \"On,ASG=OPEN\""), false);
    EXPECT_EQ(quoted.console.err, "");
    EXPECT_EQ(quoted.loads.size(), cold.loads.size());
    const std::optional<Record> pw = findRecord(quoted.prefix + "S01:C02:PW:St");
    ASSERT_TRUE(pw);
    EXPECT_EQ(pw->fields.at("ONAM"), "On,ASG=OPEN");
    EXPECT_EQ(pw->fields.at("ASG"), "DEFAULT");
}

// A link at the cache's name is never followed: the file it points to is
// neither read nor written, and the link is replaced by the new cache.
TEST_F(DiscoveryCacheTest, ALinkAtItsNameIsNeitherFollowedNorWritten)
{
    const Start cold = start(cacheCrate());
    const std::string elsewhere = directory_ + "/elsewhere.json";
    written_.insert(elsewhere);
    {
        std::ofstream(elsewhere) << readFile(cacheFile(cold.port));
    }
    const std::string port = uniquePort("cache");
    ASSERT_EQ(symlink(elsewhere.c_str(), cacheFile(port).c_str()), 0);
    deleteRecords();
    hvsim::useCrate(cacheCrate());
    MorvaneSetEpicsPrefix(uniquePrefix("DL").c_str());
    const Console console = configure(port);
    EXPECT_THAT(console.err, HasSubstr("Discovery cache '" + cacheFile(port) + "' refused: "));
    EXPECT_THAT(console.out, HasSubstr("': no board from the cache\n"));
    EXPECT_EQ(readFile(elsewhere), readFile(cacheFile(cold.port)));
    struct stat status {};
    ASSERT_EQ(lstat(cacheFile(port).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(parseDiscoveryCache(readFile(cacheFile(port)), port).boards.size(), 3u);
}

// Without the setting there is neither a cache line nor a file.
TEST_F(DiscoveryCacheTest, WithoutTheSettingNothingChanges)
{
    MorvaneSetDiscoveryCache("");
    const Start plain = start(cacheCrate());
    EXPECT_THAT(plain.console.out, Not(HasSubstr("Discovery cache")));
    EXPECT_THAT(plain.console.out, Not(HasSubstr("(from the discovery cache)")));
    EXPECT_NE(access(cacheFile(plain.port).c_str(), F_OK), 0);
}

// A crate that cannot be reached at start-up, of which the cache knows the
// shape, gives a port with the same parameters and records that starts
// disconnected, writes no crate information file, and connects by itself
// once the crate answers with the same boards.  Without a cache such a
// port is not configured, as before.
TEST_F(DiscoveryCacheTest, ACrateAwayAtStartUpIsServedFromTheCacheWhenItComes)
{
    const Start cold = start(cacheCrate());
    ASSERT_EQ(cold.console.err, "");

    const Start away = start(cacheCrate(), cold.port, nullptr, false);
    EXPECT_EQ(away.console.err, "");
    EXPECT_THAT(away.console.out, HasSubstr("MorvaneConfig: port '" + away.port +
                                            "': the crate cannot be reached ("));
    EXPECT_THAT(away.console.out, HasSubstr("); the port is built from the discovery cache '" +
                                            cacheFile(away.port) + "' and starts disconnected\n"));
    EXPECT_THAT(away.console.out, HasSubstr("... not written: the crate cannot be reached\n"));
    EXPECT_NE(access(infoFilePath(away.port).c_str(), F_OK), 0);
    EXPECT_EQ(away.parameters, cold.parameters);
    EXPECT_EQ(away.loads, cold.loads);
    Morvane &driver = *driverOf(away.port);
    EXPECT_EQ(driver.getConfigurationError(), "");
    EXPECT_FALSE(driver.linkUp());
    EXPECT_EQ(readFloat64(away.port, "S00_C00_V0SET").status, asynError);

    hvsim::setReachable(true);
    ASSERT_TRUE(waitForLink(driver, true));
    const Reply<epicsFloat64> voltage = readFloat64(away.port, "S00_C00_V0SET");
    EXPECT_EQ(voltage.status, asynSuccess);
    EXPECT_EQ(voltage.value, hvsim::channelValue(0, 0, "V0Set"));

    // No cache: not configured.
    MorvaneSetDiscoveryCache("");
    const Start plain = start(cacheCrate(), "", nullptr, false);
    EXPECT_NE(driverOf(plain.port)->getConfigurationError(), "");
    EXPECT_THAT(plain.parameters, IsEmpty());
}

// The channels' names are the crate's alone: not in the cache, and INVALID
// in a port built from it until the crate answers.
TEST_F(DiscoveryCacheTest, ChannelNamesAreNotCachedAndInvalidUntilTheCrateAnswers)
{
    hvsim::CrateDescription crate = cacheCrate();
    crate.slots.at(1)->names = {"CACHED_NOT"};
    MorvaneSetChannelNames("1");
    const Start cold = start(crate);
    const std::string file = readFile(cacheFile(cold.port));
    EXPECT_THAT(file, Not(HasSubstr("CACHED_NOT")));
    EXPECT_THAT(file, Not(HasSubstr("CHANNEL0")));
    EXPECT_EQ(readFile(cacheFile(cold.port)).find("NAME"), std::string::npos);

    const Start away = start(crate, cold.port, nullptr, false);
    MorvaneSetChannelNames("0");
    EXPECT_EQ(away.parameters, cold.parameters) << "the names' parameters are there";
    EXPECT_EQ(away.loads, cold.loads) << "and their records";
    EXPECT_THAT(away.console.out, Not(HasSubstr("GetChannelNames")))
        << "no name is asked of a crate that cannot be reached";
    char buffer[32] = {};
    EXPECT_EQ(readOctet(away.port, "NAME_S01_C00", buffer, sizeof buffer).status, asynError);

    hvsim::setReachable(true);
    Morvane &driver = *driverOf(away.port);
    ASSERT_TRUE(waitForLink(driver, true));
    EXPECT_EQ(readOctet(away.port, "NAME_S01_C00", buffer, sizeof buffer).status, asynError)
        << "until its board's names are read";
    findChannelNames(away.port)->readAll();
    EXPECT_EQ(readOctet(away.port, "NAME_S01_C00", buffer, sizeof buffer).status, asynSuccess);
    EXPECT_STREQ(buffer, "CACHED_NOT");
}
