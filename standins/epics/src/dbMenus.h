// dbMenus.h - the menus of the record fields: alarm status and severity
// (menuAlarmStat, menuAlarmSevr) and the scan mechanism (menuScan), with
// EPICS's choice texts in EPICS's order.
#ifndef EPICSSTANDIN_DBMENUS_H
#define EPICSSTANDIN_DBMENUS_H

#include <optional>
#include <string>
#include <vector>

#include "epicsTypes.h"

namespace epicsStandin {

struct Menu {
    const char *name;
    std::vector<std::string> choices;  // index = the field's value
};

const Menu &alarmStatusMenu();
const Menu &alarmSeverityMenu();
const Menu &scanMenu();

// Indexes of the alarm status choices that the records raise.
enum AlarmStatus : epicsUInt16 {
    alarmNone = 0,
    alarmRead = 1,
    alarmWrite = 2,
    alarmLink = 14,
    alarmUdf = 17,
};

enum AlarmSeverity : epicsUInt16 {
    severityNone = 0,
    severityMinor = 1,
    severityMajor = 2,
    severityInvalid = 3,
};

// Indexes of the scan choices; the periodic ones follow ioIntrScan.
enum ScanChoice : epicsUInt16 {
    scanPassive = 0,
    scanEvent = 1,
    scanIoIntr = 2,
    firstPeriodicScan = 3,  // "10 second", then 5, 2, 1, .5, .2, .1 seconds
};

// The index of a choice text, or nothing.
std::optional<epicsUInt16> menuIndex(const Menu &menu, const std::string &choice);

// The period of a periodic scan choice in seconds, or nothing for Passive,
// Event and I/O Intr.
std::optional<double> scanPeriodSeconds(epicsUInt16 scan);

}  // namespace epicsStandin

#endif
