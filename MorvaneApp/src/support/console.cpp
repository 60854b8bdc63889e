// console.cpp - the module's console lines.
#include "console.h"

#include <cstdio>

#include <epicsStdio.h>

void printMessage(const std::string &f, const std::string &s)
{
    epicsStdoutPrintf("function '%s' : %s\n", f.c_str(), s.c_str());
}

void printConsole(const std::string &text)
{
    FILE *out = epicsGetStdout();
    std::fputs(text.c_str(), out);
    std::fflush(out);
}

void printConsoleError(const std::string &line)
{
    std::fflush(epicsGetStdout());
    FILE *err = epicsGetStderr();
    std::fprintf(err, "%s\n", line.c_str());
    std::fflush(err);
}

std::string countText(size_t count, const std::string &noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string periodText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}
