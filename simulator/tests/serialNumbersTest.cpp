// The two releases of the wrapper the simulator builds as
// (HVSIM_WRAPPER_RELEASE): 6, whose crate map has 16-bit serial numbers, and
// 7, with 32-bit ones; and CAENHVLibSwRel.  The same tests build and run in
// either, with the serial numbers' type read off the header's declaration.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

static_assert(wrapperRelease == 6 || wrapperRelease == 7, "HVSIM_WRAPPER_RELEASE is 6 or 7");
constexpr bool release7 = wrapperRelease == 7;
static_assert(std::is_same_v<SerialNumber, std::conditional_t<release7, unsigned int, ushort>>,
              "release 6 declares SerNumList ushort **, release 7 unsigned int **");

// Serial numbers the release's crate map carries, the largest among them.
const std::vector<std::uint32_t> servable =
    release7 ? std::vector<std::uint32_t>{0, 117, 65535, 65536, 70000, 4000000000u, 4294967295u}
             : std::vector<std::uint32_t>{0, 117, 65535};
// Serial numbers a description of the release cannot give, the smallest first.
const std::vector<std::uint64_t> refused =
    release7 ? std::vector<std::uint64_t>{4294967296u, 10000000000u}
             : std::vector<std::uint64_t>{65536, 70000, 4000000000u, 4294967295u, 4294967296u};

// What a refused serial number is told, after its place.
std::string outOfRange(std::uint64_t serial)
{
    return std::to_string(serial) + " is out of range (0 to " +
           (release7 ? "4294967295)"
                     : "65535: release 6.6 of the wrapper, which the simulator was built as, has "
                       "16-bit serial numbers; HVSIM_WRAPPER_RELEASE=7 builds it as 7.0, with "
                       "32-bit ones)");
}

std::string fileWith(const std::string &name, const std::string &json)
{
    const std::string path =
        ::testing::TempDir() + "hvsim_" + std::to_string(getpid()) + "_" + name + ".json";
    std::ofstream(path) << json;
    return path;
}

// A crate of one board per serial number, as a description file has it.
std::string crateFileOf(const std::vector<std::uint32_t> &serials)
{
    std::string slots;
    for (const std::uint32_t serial : serials) {
        slots += std::string(slots.empty() ? "" : ", ") + R"({"model": "A1536", "serial": )" +
                 std::to_string(serial) + "}";
    }
    return R"({"slots": [)" + slots + "]}";
}

hvsim::CrateDescription crateOf(const std::vector<std::uint32_t> &serials)
{
    hvsim::CrateDescription crate;
    for (const std::uint32_t serial : serials) {
        hvsim::Board board;
        board.model = "A1536";
        board.serial = serial;
        crate.slots.push_back(board);
    }
    return crate;
}

TEST(WrapperRelease, TheHeaderDeclaresTheSerialNumbersOfTheRelease)
{
    EXPECT_EQ(sizeof(SerialNumber), release7 ? 4u : 2u);
    EXPECT_EQ(hvsim::largestSerial(), std::numeric_limits<SerialNumber>::max());
    EXPECT_EQ(hvsim::largestSerial(), release7 ? 4294967295u : 65535u);
}

TEST(WrapperRelease, CAENHVLibSwRelAnswersTheReleaseWithoutACrate)
{
    hvsim::clearCalls();
    const char *release = CAENHVLibSwRel();
    ASSERT_NE(release, nullptr);
    EXPECT_STREQ(release, release7 ? "7.0" : "6.6");
    EXPECT_EQ(CAENHVLibSwRel(), release) << "the text never moves";
    EXPECT_TRUE(hvsim::calls().empty()) << "not a call on a crate";
}

class SerialNumbers : public SimulatorTest {
protected:
    // The serial numbers of the crate map, one per slot.
    std::vector<std::uint64_t> mapped(int on)
    {
        ushort slots = 0;
        ushort *channels = nullptr;
        SerialNumber *serials = nullptr;
        char *models = nullptr, *descriptions = nullptr;
        uchar *minors = nullptr, *majors = nullptr;
        const int result = CAENHV_GetCrateMap(on, &slots, &channels, &models, &descriptions,
                                              &serials, &minors, &majors);
        EXPECT_EQ(result, 0) << CAENHV_GetError(on);
        if (result != 0) {
            return {};
        }
        const Freed<void> owned[] = {freed<void>(channels), freed<void>(models),
                                     freed<void>(descriptions), freed<void>(serials),
                                     freed<void>(minors), freed<void>(majors)};
        return std::vector<std::uint64_t>(serials, serials + slots);
    }

    std::vector<std::uint64_t> mapped() { return mapped(handle); }
};

TEST_F(SerialNumbers, TheCrateMapCarriesEverySerialNumberOfTheRelease)
{
    serve(crateOf(servable));
    EXPECT_THAT(mapped(), ElementsAreArray(servable.begin(), servable.end()));
}

TEST_F(SerialNumbers, ACrateFileGivesThemToo)
{
    hvsim::useCrateFile(fileWith("servable", crateFileOf(servable)));
    EXPECT_THAT(mapped(logIn()), ElementsAreArray(servable.begin(), servable.end()));
}

TEST_F(SerialNumbers, AReplacedBoardHasTheLargest)
{
    hvsim::replaceBoard(1, "A1834", hvsim::largestSerial());
    const std::vector<std::uint64_t> serials = mapped();
    ASSERT_EQ(serials.size(), 4u);
    EXPECT_EQ(serials[1], hvsim::largestSerial());
    if (release7) {
        hvsim::replaceBoard(3, "A7032", 70000);
        hvsim::replaceBoard(0, "A1536", 4000000000u);
        EXPECT_THAT(mapped(),
                    ElementsAreArray<std::uint64_t>({4000000000u, 4294967295u, 0, 70000}));
    }
}

TEST(SerialNumbersRefused, ADescriptionAboveTheLargestSaysWhereAndWhy)
{
    for (const std::uint64_t serial : refused) {
        const std::string json = R"({"crates": [{"address": "1", "slots": [null, {"model": "A",
                                    "serial": )" + std::to_string(serial) + "}]}]}";
        try {
            hvsim::parseCrates(json);
            ADD_FAILURE() << "no error for " << serial;
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(error.what(), "crates[0].slots[1].serial: " + outOfRange(serial));
        }
    }
}

TEST(SerialNumbersRefused, ACrateFileWithOneRefusesEveryLogInWithTheReason)
{
    const std::string path =
        fileWith("refused", R"({"slots": [{"model": "A", "serial": )" +
                                std::to_string(refused.front()) + "}]}");
    try {
        hvsim::useCrateFile(path);
        ADD_FAILURE() << "useCrateFile took the file";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(error.what(), "crate file '" + path + "': slots[0].serial: " +
                                    outOfRange(refused.front()));
    }

    setenv("HVSIM_CRATE", path.c_str(), 1);
    hvsim::reset();
    int h = -1;
    EXPECT_EQ(CAENHV_InitSystem(SY4527, 0, const_cast<char *>("1.2.3.4"), "admin", "admin", &h), 1);
    const std::string text = CAENHV_GetError(h);
    unsetenv("HVSIM_CRATE");
    hvsim::reset();
    EXPECT_EQ(text, "System error: HVSIM_CRATE: crate file '" + path + "': slots[0].serial: " +
                        outOfRange(refused.front()));
}

// Only release 6 has serial numbers the fixture's 32 bits can hold and the
// crate map cannot; release 7 takes all of them.
TEST_F(SerialNumbers, TheFixtureRefusesWhatTheCrateMapCannotCarryAndChangesNothing)
{
    const std::vector<std::uint64_t> before = mapped();
    for (const std::uint64_t serial : refused) {
        if (serial > std::numeric_limits<std::uint32_t>::max()) {
            continue;
        }
        const auto wide = static_cast<std::uint32_t>(serial);
        try {
            hvsim::useCrate(crateOf({1, wide}));
            ADD_FAILURE() << "useCrate took serial number " << serial;
        } catch (const std::invalid_argument &error) {
            EXPECT_EQ(error.what(), "hvsim: crate 0 slot 1: serial number " + outOfRange(serial));
        }
        try {
            hvsim::replaceBoard(0, "A1536", wide);
            ADD_FAILURE() << "replaceBoard took serial number " << serial;
        } catch (const std::invalid_argument &error) {
            EXPECT_EQ(error.what(), "hvsim: serial number " + outOfRange(serial));
        }
    }
    EXPECT_TRUE(hvsim::sessionOpen(handle)) << "the crate served before is served on";
    EXPECT_EQ(mapped(), before);
}

}  // namespace
