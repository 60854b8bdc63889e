/* asynPortClient.h - stand-in: clients that read and write one parameter of
 * a port by name, the way records do through asyn's device support.
 *
 * Each client connects to (port, addr), resolves drvInfo to the parameter's
 * index with the driver's drvUserCreate, and issues each request with the
 * port's lock held, as asyn's interface layer does.  Constructors throw
 * std::runtime_error when the port is unknown or the name is not found. */
#ifndef ASYNPORTCLIENT_H
#define ASYNPORTCLIENT_H

#include <string>

#include "asynDriver.h"
#include "epicsTypes.h"

class asynPortDriver;

class asynPortClient {
public:
    asynPortClient(const char *portName, int addr, const char *drvInfo, double timeout = 1.0);
    virtual ~asynPortClient();
    asynPortClient(const asynPortClient &) = delete;
    asynPortClient &operator=(const asynPortClient &) = delete;

    asynUser *getAsynUser() const { return pasynUser_; }
    int reason() const;
    /* Text the driver left in the asynUser's errorMessage, if any. */
    std::string errorMessage() const;

protected:
    asynPortDriver *driver() const { return driver_; }
    asynUser *pasynUser_;

private:
    asynPortDriver *driver_;
};

class asynInt32Client : public asynPortClient {
public:
    asynInt32Client(const char *portName, int addr, const char *drvInfo, double timeout = 1.0)
        : asynPortClient(portName, addr, drvInfo, timeout) {}
    asynStatus read(epicsInt32 *value);
    asynStatus write(epicsInt32 value);
};

class asynUInt32DigitalClient : public asynPortClient {
public:
    asynUInt32DigitalClient(const char *portName, int addr, const char *drvInfo,
                            double timeout = 1.0)
        : asynPortClient(portName, addr, drvInfo, timeout) {}
    asynStatus read(epicsUInt32 *value, epicsUInt32 mask);
    asynStatus write(epicsUInt32 value, epicsUInt32 mask);
};

class asynFloat64Client : public asynPortClient {
public:
    asynFloat64Client(const char *portName, int addr, const char *drvInfo, double timeout = 1.0)
        : asynPortClient(portName, addr, drvInfo, timeout) {}
    asynStatus read(epicsFloat64 *value);
    asynStatus write(epicsFloat64 value);
};

class asynOctetClient : public asynPortClient {
public:
    asynOctetClient(const char *portName, int addr, const char *drvInfo, double timeout = 1.0)
        : asynPortClient(portName, addr, drvInfo, timeout) {}
    asynStatus read(char *buffer, size_t maxChars, size_t *nActual, int *eomReason);
    asynStatus write(const char *buffer, size_t maxChars, size_t *nActual);
};

#endif /* ASYNPORTCLIENT_H */
