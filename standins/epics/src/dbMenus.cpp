// dbMenus.cpp - the choice tables of the record menus.
#include "dbMenus.h"

namespace epicsStandin {

// Keeps each menu as a function-local static, built on first use and shared by its callers, so the
// returned references stay valid. A field holds the index of a choice, which makes the order of
// the texts part of the data: it must agree with the enums in the header.
const Menu &alarmStatusMenu()
{
    static const Menu menu = {
        "menuAlarmStat",
        {"NO_ALARM", "READ", "WRITE",   "HIHI",    "HIGH",        "LOLO",        "LOW",  "STATE",
         "COS",      "COMM", "TIMEOUT", "HWLIMIT", "CALC",        "SCAN",        "LINK", "SOFT",
         "BAD_SUB",  "UDF",  "DISABLE", "SIMM",    "READ_ACCESS", "WRITE_ACCESS"}};
    return menu;
}

const Menu &alarmSeverityMenu()
{
    static const Menu menu = {"menuAlarmSevr", {"NO_ALARM", "MINOR", "MAJOR", "INVALID"}};
    return menu;
}

const Menu &scanMenu()
{
    static const Menu menu = {"menuScan",
                              {"Passive", "Event", "I/O Intr", "10 second", "5 second", "2 second",
                               "1 second", ".5 second", ".2 second", ".1 second"}};
    return menu;
}

// The match is exact, including case: in the scan menu "2 second" gives 5.
std::optional<epicsUInt16> menuIndex(const Menu &menu, const std::string &choice)
{
    for (std::size_t i = 0; i < menu.choices.size(); ++i) {
        if (menu.choices[i] == choice) {
            return static_cast<epicsUInt16>(i);
        }
    }
    return std::nullopt;
}

std::optional<double> scanPeriodSeconds(epicsUInt16 scan)
{
    static const double periods[] = {10, 5, 2, 1, 0.5, 0.2, 0.1};
    // Signed arithmetic lets the choices before the periodic ones go negative: 1 gives -2, hence
    // nothing, while 4 gives 1, hence 5 seconds.
    const int periodic = static_cast<int>(scan) - firstPeriodicScan;
    if (periodic < 0 || periodic >= static_cast<int>(sizeof periods / sizeof periods[0])) {
        return std::nullopt;
    }
    return periods[periodic];
}

}  // namespace epicsStandin
