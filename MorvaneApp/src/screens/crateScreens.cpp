// crateScreens.cpp - making and writing the screens of a port.
#include "crateScreens.h"

#include <exception>

#include "operatorScreens.h"
#include "screenFiles.h"

std::string writeCrateScreens(const CrateLayout &crate, const std::string &prefix,
                              const std::string &port, const std::string &directory,
                              const std::vector<std::string> &healthPvs,
                              const ScreenOptions &options)
{
    if (port.empty() || port.find('/') != std::string::npos) {
        return "the port name '" + port + "' cannot name a file";
    }
    try {
        return writeScreenFiles(directory,
                                operatorScreens(crate, prefix, port, healthPvs, options));
    } catch (const std::exception &e) {
        return e.what();
    }
}
