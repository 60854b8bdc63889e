// screenFilesTest.cpp - writing the screen files: never through a symbolic
// link, never below a regular file, files replaced whole, and no temporary
// file left behind.  The tests run as root, so none relies on file modes.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crateScreens.h"
#include "operatorSupport.h"
#include "screenFiles.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

const std::vector<ScreenFile> twoFiles = {{"P_crate.bob", "<display/>\n"},
                                          {"P_slot00.bob", "<display>0</display>\n"}};

bool isLink(const std::string &path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

void writeText(const std::string &path, const std::string &text)
{
    FILE *file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

struct FileCase {
    const char *what;
    // Prepares the scratch directory; returns the directory to write into.
    std::function<std::string(const std::string &scratch)> prepare;
    // The reason expected, with <scratch> for the scratch directory; empty:
    // success.
    std::string reason;
    // What the scratch directory then holds (top level).
    std::vector<std::string> entries;
};

std::string expand(std::string text, const std::string &scratch)
{
    const std::string mark = "<scratch>";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
        text.replace(at, mark.size(), scratch);
    }
    return text;
}

TEST(ScreenFiles, NeverThroughALinkNorBelowARegularFile)
{
    const FileCase cases[] = {
        {"a new directory is made",
         [](const std::string &s) { return s + "/screens"; },
         "",
         {"screens"}},
        {"a trailing slash is fine",
         [](const std::string &s) { return s + "/screens/"; },
         "",
         {"screens"}},
        {"an existing file is replaced",
         [](const std::string &s) {
             writeText(s + "/P_crate.bob", "old");
             return s;
         },
         "",
         {"P_crate.bob", "P_slot00.bob"}},
        {"a file that is a link",
         [](const std::string &s) {
             writeText(s + "/victim", "victim");
             symlink((s + "/victim").c_str(), (s + "/P_crate.bob").c_str());
             return s;
         },
         "'<scratch>/P_crate.bob' is a symbolic link",
         {"P_crate.bob", "victim"}},
        {"the second file is a dangling link",
         [](const std::string &s) {
             symlink((s + "/nowhere").c_str(), (s + "/P_slot00.bob").c_str());
             return s;
         },
         "'<scratch>/P_slot00.bob' is a symbolic link",
         {"P_crate.bob", "P_slot00.bob"}},
        {"the directory is a link",
         [](const std::string &s) {
             mkdir((s + "/real").c_str(), 0755);
             symlink((s + "/real").c_str(), (s + "/screens").c_str());
             return s + "/screens";
         },
         "'<scratch>/screens' is a symbolic link",
         {"real", "screens"}},
        {"the directory is a link, with a trailing slash",
         [](const std::string &s) {
             mkdir((s + "/real").c_str(), 0755);
             symlink((s + "/real").c_str(), (s + "/screens").c_str());
             return s + "/screens/";
         },
         "'<scratch>/screens' is a symbolic link",
         {"real", "screens"}},
        {"the directory is a regular file",
         [](const std::string &s) {
             writeText(s + "/screens", "a file");
             return s + "/screens";
         },
         "'<scratch>/screens' is not a directory",
         {"screens"}},
        {"below a regular file",
         [](const std::string &s) {
             writeText(s + "/file", "a file");
             return s + "/file/screens";
         },
         "'<scratch>/file' is not a directory",
         {"file"}},
        {"below a missing directory",
         [](const std::string &s) { return s + "/missing/screens"; },
         "'<scratch>/missing/screens': No such file or directory",
         {}},
        {"a directory of the file's name",
         [](const std::string &s) {
             mkdir((s + "/P_crate.bob").c_str(), 0755);
             return s;
         },
         "'<scratch>/P_crate.bob' is not a regular file",
         {"P_crate.bob"}},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.what);
        optest::ScratchDirectory scratch;
        const std::string directory = c.prepare(scratch.path());
        EXPECT_EQ(writeScreenFiles(directory, twoFiles), expand(c.reason, scratch.path()));
        EXPECT_EQ(scratch.entries(), c.entries);
        if (c.reason.empty()) {
            for (const ScreenFile &file : twoFiles) {
                EXPECT_EQ(optest::readFile(directory + "/" + file.name), file.content);
            }
        }
    }
}

TEST(ScreenFiles, ALinkAndItsTargetAreLeftAlone)
{
    optest::ScratchDirectory scratch;
    writeText(scratch.path() + "/victim", "victim");
    symlink((scratch.path() + "/victim").c_str(), (scratch.path() + "/P_slot00.bob").c_str());
    EXPECT_THAT(writeScreenFiles(scratch.path(), twoFiles), HasSubstr("is a symbolic link"));
    EXPECT_TRUE(isLink(scratch.path() + "/P_slot00.bob"));
    EXPECT_EQ(optest::readFile(scratch.path() + "/victim"), "victim");
    // The first file was written before; no temporary file is left.
    EXPECT_THAT(scratch.entries(), ElementsAre("P_crate.bob", "P_slot00.bob", "victim"));
}

TEST(ScreenFiles, APortNameThatCannotNameAFileIsRefused)
{
    optest::ScratchDirectory scratch;
    EXPECT_EQ(writeCrateScreens(CrateLayout{}, "TST:", "../HV1", scratch.path()),
              "the port name '../HV1' cannot name a file");
    EXPECT_TRUE(scratch.entries().empty());
    EXPECT_EQ(writeCrateScreens(CrateLayout{}, "TST:", "HV1", scratch.path()), "");
    EXPECT_THAT(scratch.entries(), ElementsAre("HV1_crate.bob"));
}

}  // namespace
