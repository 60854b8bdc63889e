// configurationChecks.h - the texts given to the IOC shell commands, checked
// before anything is configured: each answers the reason a text is refused,
// or an empty text when it is fine.
#ifndef MORVANE_CONFIGURATION_CHECKS_H
#define MORVANE_CONFIGURATION_CHECKS_H

#include <cstddef>
#include <string>

// A record-name prefix holds only what EPICS allows in record names:
// letters, digits and _ - + : [ ] < > ;.
std::string prefixProblem(const std::string &prefix);

// An asyn port name is non-empty, without blanks and without , ( ) " ' \ $,
// which would break the records' links (the loader takes \ and $ as its own).
std::string portNameProblem(const std::string &portName);

// The arguments of MorvaneConfig, checked once its port exists; throws
// std::runtime_error with a fixed text for the first bad one.
void checkCrateArguments(const std::string &portName, int systemType, const std::string &ipAddr,
                         const std::string &userName);

// The longest record name EPICS takes.
constexpr size_t maxRecordNameLength = 60;

#endif  // MORVANE_CONFIGURATION_CHECKS_H
