// pathSetting.cpp - the commands that set a path.
#include "pathSetting.h"

#include <exception>

#include "console.h"

PathSetting::PathSetting(const char *name, const char *argument, const char *usage,
                         iocshCallFunc call)
    : argument_{argument, iocshArgString}, arguments_{&argument_}, definition_{name, 1, arguments_,
                                                                               usage},
      call_(call)
{}

void PathSetting::registerCommand() const
{
    iocshRegister(&definition_, call_);
}

int PathSetting::set(const char *text, std::string &setting) const
{
    try {
        setting = text != nullptr ? text : "";
    } catch (const std::exception &e) {
        printConsoleError(std::string(definition_.name) + ": not set: " + e.what());
    }
    return 0;
}
