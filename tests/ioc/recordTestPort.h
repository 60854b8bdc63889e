// recordTestPort.h - a port driver for the record tests: on every address
// the parameters INT (Int32), FLOAT (Float64), BITS (UInt32Digital) and TEXT
// (Octet), kept in the parameter library; it notes every write, counts the
// reads, and refuses the reads or writes of a parameter on request.
#ifndef IOC_RECORDTESTPORT_H
#define IOC_RECORDTESTPORT_H

#include <asynPortDriver.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Port names must be unique in a process: the registry never forgets one.
inline std::string uniquePortName(const std::string &stem)
{
    static int counter = 0;
    return stem + std::to_string(++counter);
}

class RecordTestPort : public asynPortDriver {
public:
    // With more than one address the port is ASYN_MULTIDEVICE.
    explicit RecordTestPort(const std::string &name, int addresses = 1)
        : asynPortDriver(name.c_str(), addresses,
                         asynDrvUserMask | asynInt32Mask | asynUInt32DigitalMask | asynFloat64Mask |
                             asynOctetMask,
                         0, addresses > 1 ? ASYN_MULTIDEVICE : 0, 1, 0, 0)
    {
        createParam("INT", asynParamInt32, &intParam);
        createParam("FLOAT", asynParamFloat64, &floatParam);
        createParam("BITS", asynParamUInt32Digital, &bitsParam);
        createParam("TEXT", asynParamOctet, &textParam);
    }

    int intParam = 0, floatParam = 0, bitsParam = 0, textParam = 0;

    // Refuse (or serve again) every read or write of one parameter.
    void refuseReads(int param, bool refuse) { setRefusal(refusedReads_, param, refuse); }
    void refuseWrites(int param, bool refuse) { setRefusal(refusedWrites_, param, refuse); }

    // The writes that reached the driver, as "BITS addr 0: 0x4 mask 0x4".
    std::vector<std::string> writes()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return writes_;
    }
    // The mask of the last UInt32Digital read.
    epicsUInt32 lastReadMask()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return lastReadMask_;
    }
    // Waits until the driver has served at least count reads.
    bool waitForReads(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return readDone_.wait_for(lock, std::chrono::seconds(30), [&] { return reads_ >= count; });
    }

    asynStatus readInt32(asynUser *pasynUser, epicsInt32 *value) override
    {
        return read(pasynUser) ? asynPortDriver::readInt32(pasynUser, value) : asynError;
    }
    asynStatus readFloat64(asynUser *pasynUser, epicsFloat64 *value) override
    {
        return read(pasynUser) ? asynPortDriver::readFloat64(pasynUser, value) : asynError;
    }
    asynStatus readUInt32Digital(asynUser *pasynUser, epicsUInt32 *value, epicsUInt32 mask) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            lastReadMask_ = mask;
        }
        return read(pasynUser) ? asynPortDriver::readUInt32Digital(pasynUser, value, mask)
                               : asynError;
    }
    asynStatus readOctet(asynUser *pasynUser, char *value, size_t maxChars, size_t *nActual,
                         int *eomReason) override
    {
        return read(pasynUser)
                   ? asynPortDriver::readOctet(pasynUser, value, maxChars, nActual, eomReason)
                   : asynError;
    }

    asynStatus writeInt32(asynUser *pasynUser, epicsInt32 value) override
    {
        return write(pasynUser, std::to_string(value))
                   ? asynPortDriver::writeInt32(pasynUser, value)
                   : asynError;
    }
    asynStatus writeFloat64(asynUser *pasynUser, epicsFloat64 value) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return write(pasynUser, text) ? asynPortDriver::writeFloat64(pasynUser, value) : asynError;
    }
    asynStatus writeUInt32Digital(asynUser *pasynUser, epicsUInt32 value, epicsUInt32 mask) override
    {
        char text[48];
        std::snprintf(text, sizeof text, "0x%x mask 0x%x", value, mask);
        return write(pasynUser, text) ? asynPortDriver::writeUInt32Digital(pasynUser, value, mask)
                                      : asynError;
    }
    asynStatus writeOctet(asynUser *pasynUser, const char *value, size_t maxChars,
                          size_t *nActual) override
    {
        return write(pasynUser, std::string("\"") + value + "\"")
                   ? asynPortDriver::writeOctet(pasynUser, value, maxChars, nActual)
                   : asynError;
    }

private:
    void setRefusal(std::set<int> &refused, int param, bool refuse)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (refuse) {
            refused.insert(param);
        } else {
            refused.erase(param);
        }
    }
    // Counts the read; false when it is to be refused.
    bool read(asynUser *pasynUser)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++reads_;
        readDone_.notify_all();
        return refusedReads_.count(pasynUser->reason) == 0;
    }
    // Notes the write; false when it is to be refused.
    bool write(asynUser *pasynUser, const std::string &value)
    {
        int addr = 0;
        getAddress(pasynUser, &addr);
        const char *name = "?";
        getParamName(addr, pasynUser->reason, &name);
        std::lock_guard<std::mutex> guard(mutex_);
        if (refusedWrites_.count(pasynUser->reason) != 0) {
            return false;
        }
        writes_.push_back(std::string(name) + " addr " + std::to_string(addr) + ": " + value);
        return true;
    }

    std::mutex mutex_;
    std::condition_variable readDone_;
    int reads_ = 0;
    epicsUInt32 lastReadMask_ = 0;
    std::set<int> refusedReads_, refusedWrites_;
    std::vector<std::string> writes_;
};

#endif
