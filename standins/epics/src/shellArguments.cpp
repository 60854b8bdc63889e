// shellArguments.cpp - conversion of command words to iocsh arguments.
#include "shellArguments.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>

namespace epicsStandin {
namespace {

// Copies of iocshArgPersistentString arguments, kept for the process's life.
std::deque<std::string> &persistentStrings()
{
    // Allocated and not deleted, so the texts survive even the destruction of statics at exit. A
    // deque keeps its elements in place when it grows at the end, so pointers handed out earlier
    // stay valid.
    static auto *strings = new std::deque<std::string>;
    return *strings;
}

// Base 0 lets the prefix choose the radix: "16", "0x10" and "020" all give 16. On failure value
// keeps what the caller put there.
bool toInt(const std::string &word, int &value)
{
    char *end = nullptr;
    errno = 0;
    const long parsed = std::strtol(word.c_str(), &end, 0);
    // An empty word needs its own test, since strtol would stop at its terminating null and look
    // successful. The INT limits matter where long is wider: 3000000000 parses there but is
    // refused.
    if (word.empty() || *end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool toDouble(const std::string &word, double &value)
{
    char *end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return !word.empty() && *end == '\0';
}

}  // namespace

ShellArguments convertArguments(const iocshFuncDef &definition, std::vector<std::string> &words)
{
    ShellArguments result;
    const int count = definition.nargs > 0 ? definition.nargs : 0;
    // The extra element gives a command without arguments a real buffer to point at.
    result.buffers.resize(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
        iocshArgBuf &buffer = result.buffers[static_cast<std::size_t>(i)];
        const iocshArg *arg = definition.arg[i];
        const std::size_t wordIndex = static_cast<std::size_t>(i) + 1;
        const bool given = wordIndex < words.size();
        std::string *word = given ? &words[wordIndex] : nullptr;
        switch (arg->type) {
        case iocshArgInt:
            buffer.ival = 0;
            if (given && !toInt(*word, buffer.ival)) {
                result.error = "Illegal integer '" + *word + "'";
                return result;
            }
            break;
        case iocshArgDouble:
            buffer.dval = 0.0;
            if (given && !toDouble(*word, buffer.dval)) {
                result.error = "Illegal double '" + *word + "'";
                return result;
            }
            break;
        case iocshArgString:
            buffer.sval = given ? word->data() : nullptr;
            break;
        case iocshArgPersistentString:
            if (given) {
                // Copied because the command may keep the pointer after words is gone.
                persistentStrings().push_back(*word);
                buffer.sval = persistentStrings().back().data();
            } else {
                buffer.sval = nullptr;
            }
            break;
        case iocshArgPdbbase:
            buffer.vval = nullptr;  // the stand-in has no database structure
            break;
        case iocshArgArgv:
            for (std::string &w : words) {
                result.argv.push_back(w.data());
            }
            // The closing null is not counted in ac. av is taken only after this last push_back,
            // since growth could move the array.
            result.argv.push_back(nullptr);
            buffer.aval.ac = static_cast<int>(words.size());
            buffer.aval.av = result.argv.data();
            return result;  // takes every remaining word
        }
    }
    return result;
}

}  // namespace epicsStandin
