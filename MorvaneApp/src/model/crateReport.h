// crateReport.h - what the report blocks of the crate information file share.
#ifndef MORVANE_CRATE_REPORT_H
#define MORVANE_CRATE_REPORT_H

#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "console.h"

// A kind's part of a board's or channel's report block: "<indent>Number of
// <kind> parameters: <count>", then each parameter's own line.
template <typename Parameters, typename Readings>
void printParameterBlock(std::ostream &os, const char *indent, const char *kind,
                         const Parameters &parameters, const Readings &readings)
{
    os << indent << "Number of " << kind << " parameters: " << parameters.size() << std::endl;
    for (const auto &parameter : parameters) {
        parameter->printInfo(os, readings);
    }
}

// What the crate information file shows for a value the crate refused to read.
constexpr const char *unreadableValue = "unreadable";

// The value of an item as the crate information file shows it: what read()
// returns, or unreadableValue when the crate refuses the read, which one
// console line reports with the item's place ("slot 0, channel 3, parameter
// 'V0Set'").  A refused read costs the file that value, not the port.
template <typename Read> std::string reportedValue(Read &&read, const std::string &item)
{
    try {
        std::ostringstream text;
        text << read();
        return text.str();
    } catch (const std::runtime_error &e) {
        printConsoleError("Crate information: " + item + " unreadable: " + e.what());
        return unreadableValue;
    }
}

#endif  // MORVANE_CRATE_REPORT_H
