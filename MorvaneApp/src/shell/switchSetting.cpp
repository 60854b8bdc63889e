// switchSetting.cpp - the commands that turn something on or off.
#include "switchSetting.h"

#include <exception>

#include "console.h"

std::optional<bool> parseSwitch(const char *text, std::string &problem)
{
    if (text == nullptr || *text == '\0') {
        problem = "no value given (0 or 1)";
        return std::nullopt;
    }
    const std::string value = text;
    if (value == "1" || value == "0") {
        return value == "1";
    }
    problem = "'" + value + "' is neither 0 nor 1";
    return std::nullopt;
}

SwitchSetting::SwitchSetting(const char *name, const char *usage, iocshCallFunc call)
    : argument_{"on", iocshArgString}, arguments_{&argument_}, definition_{name, 1, arguments_,
                                                                           usage},
      call_(call)
{}

void SwitchSetting::registerCommand() const
{
    iocshRegister(&definition_, call_);
}

int SwitchSetting::set(const char *text, bool &setting) const
{
    try {
        std::string problem;
        const std::optional<bool> on = parseSwitch(text, problem);
        if (!on) {
            printConsoleError(std::string(definition_.name) +
                              ": refused, the setting is unchanged: " + problem);
            return iocshSetError(1);
        }
        setting = *on;
    } catch (const std::exception &e) {
        printConsoleError(std::string(definition_.name) + ": not set: " + e.what());
        return iocshSetError(1);
    }
    return 0;
}
