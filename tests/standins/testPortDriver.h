// testPortDriver.h - a port driver with nothing of its own, so that the
// base class's behaviour is what the tests see.
#ifndef STANDINS_TESTPORTDRIVER_H
#define STANDINS_TESTPORTDRIVER_H

#include <asynPortDriver.h>

#include <string>

// Port names must be unique in a process (the registry never forgets one).
inline std::string uniquePortName(const std::string &stem)
{
    static int counter = 0;
    return stem + std::to_string(++counter);
}

class TestPortDriver : public asynPortDriver {
public:
    TestPortDriver(const std::string &name, int maxAddr, int flags)
        : asynPortDriver(name.c_str(), maxAddr,
                         asynDrvUserMask | asynInt32Mask | asynUInt32DigitalMask | asynFloat64Mask |
                             asynOctetMask,
                         0, flags, 1, 0, 0)
    {}
};

#endif
