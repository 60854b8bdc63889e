// shellRunner.cpp - the shell's loop: expand, split, look up, convert, call.
#include "shellRunner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "commandTable.h"
#include "iocshStandin.h"
#include "macros.h"
#include "shellArguments.h"
#include "shellWords.h"

namespace epicsStandin {
namespace {

// Stops a script that includes itself: with 20 files open in a chain, the next one is refused with
// an error.
constexpr int maxScriptNesting = 20;

struct ShellState {
    int depth = 0;          // nested top-level uses
    int scriptNesting = 0;  // nested "< file"
    bool exitRequested = false;
};

// Built on first use, so it is ready whichever entry point comes first.
ShellState &state()
{
    static ShellState instance;
    return instance;
}

// Keeps an unset variable (nullopt) apart from one set to an empty string.
std::optional<std::string> environmentValue(const std::string &name)
{
    const char *value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

// The size test comes first, as the subtraction would wrap around for a text shorter than the
// suffix.
bool endsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Flushing stdout first keeps the message behind the output that preceded it when both streams go
// to the same place.
void printError(const std::string &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

// Needs at least one word, which runLine ensures. The buffers point into words and arguments, so
// both must live until the command returns.
int callCommand(std::vector<std::string> &words)
{
    const std::string &name = words.front();
    const Command *command = findCommand(name);
    if (command == nullptr) {
        // The generated registration function of an IOC: the stand-in calls
        // the registrars at program start instead.
        if (endsWith(name, "_registerRecordDeviceDriver")) {
            return 0;
        }
        printError("Command " + name + " not found.");
        return 1;
    }
    ShellArguments arguments = convertArguments(*command->definition, words);
    if (!arguments.error.empty()) {
        printError(arguments.error);
        return 1;
    }
    // What the command itself makes of its arguments does not reach the status: 0 means it was
    // found, its words converted and it was called.
    command->function(arguments.buffers.data());
    std::fflush(stdout);
    return 0;
}

}  // namespace

void requestExit()
{
    state().exitRequested = true;
}

// Only the outermost session clears the flag. When a command inside a script calls
// iocshCmd("exit"), depth goes from 1 to 2, the flag stays set and the script stops too.
ShellSession::ShellSession()
{
    if (state().depth++ == 0) {
        state().exitRequested = false;
    }
}

// Leaves exitRequested as it is, so a caller can still ask for it after iocsh returns.
ShellSession::~ShellSession()
{
    --state().depth;
}

int runLine(const std::string &line, bool echo)
{
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return 0;
    }
    if (line[first] == '#') {
        // Comments are recognised before macro expansion, so they are echoed as written; those
        // starting with "#-" are not echoed at all.
        if (echo && line.compare(first, 2, "#-") != 0) {
            std::printf("%s\n", line.c_str());
        }
        return 0;
    }
    // Expanded before splitting, so blanks or quotes in a variable's value take part in the word
    // splitting.
    std::string expanded = expandMacros(line, environmentValue).text;
    while (!expanded.empty() && (expanded.back() == '\r' || expanded.back() == '\n')) {
        expanded.pop_back();
    }
    // Echoed before splitting, so a faulty line appears ahead of its error message.
    if (echo) {
        std::printf("%s\n", expanded.c_str());
        std::fflush(stdout);
    }
    ShellLine split = splitShellLine(expanded);
    if (!split.error.empty()) {
        printError(split.error);
        return 1;
    }
    if (!split.includeFile.empty()) {
        return runFile(split.includeFile);
    }
    if (split.words.empty()) {
        return 0;
    }
    return callCommand(split.words);
}

// A failed line does not stop the run; it only makes the final status 1, which later successes do
// not reset. Exit is tested before the prompt, so no further input is consumed.
int runLines(std::istream &in, bool echo, const char *prompt)
{
    int status = 0;
    std::string line;
    while (!state().exitRequested) {
        if (prompt != nullptr) {
            std::printf("%s", prompt);
            std::fflush(stdout);
        }
        if (!std::getline(in, line)) {
            if (prompt != nullptr) {
                std::printf("\n");
            }
            break;
        }
        if (runLine(line, echo) != 0) {
            status = 1;
        }
    }
    return status;
}

int runFile(const std::string &path)
{
    std::ifstream in(path);
    if (!in) {
        printError("Can't open " + path);
        return 1;
    }
    if (state().scriptNesting >= maxScriptNesting) {
        printError("Scripts nested too deeply at " + path);
        return 1;
    }
    // Raised only around the run; both refusals above return before it, which keeps the count
    // balanced.
    ++state().scriptNesting;
    const int status = runLines(in, true, nullptr);
    --state().scriptNesting;
    return status;
}

}  // namespace epicsStandin

int iocsh(const char *pathname)
{
    epicsStandin::ShellSession session;
    if (pathname == nullptr) {
        return iocshStandin::runInteractive(std::cin, isatty(0) != 0);
    }
    return epicsStandin::runFile(pathname);
}

// Runs cmd as a single line: a newline inside it merely separates words. A null cmd counts as
// success.
int iocshCmd(const char *cmd)
{
    epicsStandin::ShellSession session;
    return cmd == nullptr ? 0 : epicsStandin::runLine(cmd, false);
}

namespace iocshStandin {

int runScript(const std::string &text)
{
    epicsStandin::ShellSession session;
    std::istringstream in(text);
    return epicsStandin::runLines(in, true, nullptr);
}

// Echo is the opposite of prompt: a terminal already shows what is typed, while piped input would
// otherwise leave no trace of its commands.
int runInteractive(std::istream &in, bool prompt)
{
    epicsStandin::ShellSession session;
    return epicsStandin::runLines(in, !prompt, prompt ? "epics> " : nullptr);
}

bool hasCommand(const std::string &name)
{
    return epicsStandin::findCommand(name) != nullptr;
}

bool exitRequested()
{
    return epicsStandin::state().exitRequested;
}

}  // namespace iocshStandin
