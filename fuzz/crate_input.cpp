// crate_input.cpp - bytes to a simulated crate, a configured port on it and
// requests through asyn.
//
// The bytes are read front to back; once they run out every read gives 0,
// so any input decodes.  What the wrapper's contract promises is kept (name
// lists end by their count or an empty field, texts are NUL-terminated
// within their buffers); everything else varies: counts, names that collide
// once compacted or fill their 10-byte field, unknown type and mode codes,
// huge, negative and non-finite numbers, faults of any call with any result.
#include "crate_input.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include <asynDriver.h>
#include <asynPortDriver.h>
#include <asynStandin.h>
#include <dbStandin.h>

#include "drvMorvane.h"
#include "hvsim/Simulator.h"

namespace cratefuzz {
namespace {

constexpr std::size_t nameFieldSize = 10;
constexpr int maxRequests = 48;
const char password[] = "fuzz-password";

class ByteReader {
public:
    ByteReader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return next_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[next_++]; }
    std::uint32_t word()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | byte();
        }
        return value;
    }
    bool flag() { return (byte() & 1) != 0; }
    // A number from 0 to n - 1 (0 when n is 0).
    std::size_t below(std::size_t n)
    {
        if (n == 0) {
            return 0;
        }
        return n <= 256 ? byte() % n : word() % n;
    }
    template <typename T, std::size_t N> const T &pick(const T (&choices)[N])
    {
        return choices[below(N)];
    }
    // Up to maxLength bytes of any value.
    std::string text(std::size_t maxLength)
    {
        std::string result(below(maxLength + 1), '\0');
        for (char &c : result) {
            c = static_cast<char>(byte());
        }
        return result;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

// Names that collide once blanks go and letters are upper-cased, that fill
// or overflow a 10-byte field, that mean something to a macro text or to
// printf, and the empty name that ends a parameter list.
const char *const names[] = {
    "V0Set",  "v0set",     "V0 Set",     " V0Set\t",     "VMon", "Pw",       "Status", "C00_V0Set",
    "Name",   "NAME",      "na me",      "a,b",          "x'y",  "q\"z",     "$(P)",   "$(PORT",
    "%s%n%s", "ninechars", "tencharsXY", "twelve chars", "",     "\xff\xfe",
};

std::string name(ByteReader &in)
{
    const std::size_t choice = in.below(std::size(names) + 2);
    if (choice < std::size(names)) {
        return names[choice];
    }
    if (choice == std::size(names)) {
        return std::string(10 + in.below(300), 'n');
    }
    return in.text(16);
}

// Numbers at the edges of every width the crate uses, and raw float bits.
double number(ByteReader &in)
{
    static const double numbers[] = {
        0,
        1,
        -1,
        0.5,
        7,
        255,
        256,
        32767,
        -32768,
        65535,
        65536,
        2147483647.0,
        -2147483648.0,
        4294967295.0,
        1e9,
        -1e9,
        3.4e38,
        -3.4e38,
        1e-40,
        INFINITY,
        -INFINITY,
        NAN,
    };
    const std::size_t choice = in.below(std::size(numbers) + 1);
    if (choice < std::size(numbers)) {
        return numbers[choice];
    }
    const std::uint32_t bits = in.word();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A text from the choices, or one of any bytes up to maxLength.
template <std::size_t N>
std::string textOf(ByteReader &in, const std::string (&choices)[N], std::size_t maxLength)
{
    const std::size_t choice = in.below(N + 1);
    return choice < N ? choices[choice] : in.text(maxLength);
}

// On/off state texts: a state buffer holds 30 bytes, so 30 characters or
// more come without a NUL.
const std::string states[] = {"On",
                              "Off",
                              "Enabled",
                              "Disabled",
                              "",
                              std::string(29, 's'),
                              std::string(30, 's'),
                              std::string(45, 's')};
// String property values up to the wrapper's 4096 bytes and beyond.
const std::string values[] = {"", "crate one", std::string(40, 'v'), std::string(4095, 'v'),
                              std::string(5000, 'v')};
const std::string models[] = {"A1536", "A7030", "A1834", std::string(40, 'm')};

unsigned mode(ByteReader &in)
{
    static const unsigned modes[] = {0, 1, 2, 2, 3, 0xFFFFFFFFu};
    return in.pick(modes);
}

hvsim::Property property(ByteReader &in)
{
    hvsim::Property p;
    p.name = name(in);
    p.type = static_cast<unsigned>(in.below(9));  // 7 and 8 are unknown
    p.mode = mode(in);
    p.number = number(in);
    p.text = textOf(in, values, 40);
    return p;
}

hvsim::Parameter parameter(ByteReader &in)
{
    hvsim::Parameter p;
    p.name = name(in);
    p.type = static_cast<unsigned>(in.below(8));  // 5 to 7 are not served
    p.mode = mode(in);
    p.value = number(in);
    p.min = static_cast<float>(number(in));
    p.max = static_cast<float>(number(in));
    p.unit = static_cast<std::uint16_t>(in.below(4) != 0 ? in.below(13) : in.word());
    p.exp = static_cast<std::int8_t>(in.byte());
    p.on = textOf(in, states, 40);
    p.off = textOf(in, states, 40);
    return p;
}

hvsim::Board board(ByteReader &in)
{
    hvsim::Board b;
    b.model = textOf(in, models, 12);
    if (b.model.empty() || b.model[0] == '\0') {
        b.model = "M" + b.model;  // an empty model is an empty slot
    }
    b.description = textOf(in, models, 40);
    b.serial = static_cast<std::uint16_t>(in.byte() << 8 | in.byte());
    b.fwMajor = in.byte();
    b.fwMinor = in.byte();
    for (std::size_t i = in.below(6); i > 0; --i) {
        b.parameters.push_back(parameter(in));
    }
    std::vector<hvsim::Parameter> channelParameters;
    for (std::size_t i = in.below(6); i > 0; --i) {
        channelParameters.push_back(parameter(in));
    }
    b.channels.assign(in.below(4), channelParameters);
    return b;
}

// A name taken from the items the crate has, or any name.
std::string listedName(ByteReader &in, const std::vector<std::string> &known)
{
    return !known.empty() && in.flag() ? known[in.below(known.size())] : name(in);
}

// Parameter names in 10-byte fields: a name of 10 or more characters fills
// its field without a NUL, bytes after a NUL are anything, and a field
// whose first byte is NUL always ends the list.
std::string nameFields(ByteReader &in, const std::vector<std::string> &known, std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        std::string field(nameFieldSize, '\0');
        const std::string n = listedName(in, known);
        n.copy(field.data(), nameFieldSize);
        if (in.flag()) {
            for (std::size_t at = n.size() + 1; at < nameFieldSize; ++at) {
                field[at] = static_cast<char>(in.byte());
            }
        }
        bytes += field;
    }
    std::string end(nameFieldSize, '\0');
    for (std::size_t at = 1; at < nameFieldSize; ++at) {
        end[at] = static_cast<char>(in.byte());
    }
    return bytes + end;
}

std::vector<std::string> parameterNames(const std::vector<hvsim::Parameter> &parameters)
{
    std::vector<std::string> result;
    for (const hvsim::Parameter &p : parameters) {
        result.push_back(p.name);
    }
    return result;
}

void setRawAnswers(ByteReader &in, const hvsim::CrateDescription &crate)
{
    if (in.flag()) {
        // NUL-terminated names back to back, at least as many as the count.
        std::vector<std::string> known;
        for (const hvsim::Property &p : crate.properties) {
            known.push_back(p.name);
        }
        hvsim::RawAnswer answer;
        answer.call = "CAENHV_GetSysPropList";
        const std::size_t texts = in.below(8);
        for (std::size_t i = 0; i < texts; ++i) {
            answer.bytes += listedName(in, known) + '\0';
        }
        answer.count = static_cast<int>(in.below(texts + 1));
        hvsim::setRawAnswer(answer);
    }
    for (std::size_t slot = 0; slot < crate.slots.size(); ++slot) {
        if (!crate.slots[slot] || !in.flag()) {
            continue;
        }
        const hvsim::Board &b = *crate.slots[slot];
        hvsim::RawAnswer boardList;
        boardList.call = "CAENHV_GetBdParamInfo";
        boardList.slot = static_cast<int>(slot);
        boardList.bytes = nameFields(in, parameterNames(b.parameters), in.below(6));
        hvsim::setRawAnswer(boardList);
        if (b.channels.empty()) {
            continue;
        }
        hvsim::RawAnswer channelList;
        channelList.call = "CAENHV_GetChParamInfo";
        channelList.slot = static_cast<int>(slot);
        if (in.flag()) {
            channelList.channel = static_cast<int>(in.below(b.channels.size()));
        }
        const std::size_t fields = in.below(6);
        channelList.bytes = nameFields(in, parameterNames(b.channels.front()), fields);
        // Fewer names than the count, or a count below 1.
        channelList.count = static_cast<int>(in.below(fields + 4)) - 2;
        hvsim::setRawAnswer(channelList);
    }
}

hvsim::Fault fault(ByteReader &in)
{
    static const char *const calls[] = {
        "",
        "CAENHV_InitSystem",
        "CAENHV_GetSysPropList",
        "CAENHV_GetSysPropInfo",
        "CAENHV_GetSysProp",
        "CAENHV_SetSysProp",
        "CAENHV_GetCrateMap",
        "CAENHV_GetBdParamInfo",
        "CAENHV_GetBdParamProp",
        "CAENHV_GetBdParam",
        "CAENHV_SetBdParam",
        "CAENHV_GetChParamInfo",
        "CAENHV_GetChParamProp",
        "CAENHV_GetChParam",
        "CAENHV_SetChParam",
    };
    static const char *const properties[] = {"Type", "Mode", "Minval",  "Maxval",
                                             "Unit", "Exp",  "Onstate", "Offstate"};
    static const int results[] = {0, 1, 3, 5, 6, 12, 17, 19, 28, -1};
    hvsim::Fault f;
    f.call = in.pick(calls);
    f.result = in.pick(results);
    if (f.result == -1) {
        f.result = static_cast<int>(in.word());
    }
    f.error = in.text(40);
    if (in.flag()) {
        f.slot = static_cast<int>(in.below(5));
    }
    if (in.flag()) {
        f.channel = static_cast<int>(in.below(4));
    }
    if (in.flag()) {
        f.parameter = name(in);
    }
    if (in.flag()) {
        f.property = in.flag() ? std::string(in.pick(properties)) : name(in);
    }
    if (in.flag()) {
        f.times = static_cast<int>(1 + in.below(4));
    }
    return f;
}

hvsim::CrateDescription crate(ByteReader &in)
{
    hvsim::CrateDescription c;
    c.systemType = 2;
    c.user = "admin";
    c.password = password;
    c.live = false;
    for (std::size_t i = in.below(7); i > 0; --i) {
        c.properties.push_back(property(in));
    }
    for (std::size_t i = in.below(5); i > 0; --i) {
        if (in.below(4) == 0) {
            c.slots.push_back(std::nullopt);
        } else {
            c.slots.push_back(board(in));
        }
    }
    for (std::size_t i = in.below(4); i > 0; --i) {
        c.faults.push_back(fault(in));
    }
    return c;
}

FILE *devNull()
{
    static FILE *file = std::fopen("/dev/null", "w");
    return file;
}

std::string nextPortName()
{
    static unsigned counter = 0;
    return "FZ" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

int parameterCount(asynPortDriver &driver)
{
    int count = 0;
    const char *name = nullptr;
    while (driver.getParamName(count, &name) == asynSuccess) {
        ++count;
    }
    return count;
}

// A heap buffer of exactly its size, so that the address sanitizer sees
// every byte read or written beyond it.
struct Buffer {
    explicit Buffer(std::size_t size) : bytes(new char[size]), size(size) {}
    std::unique_ptr<char[]> bytes;
    std::size_t size;
};

class Requests {
public:
    Requests(ByteReader &in, const std::string &port, Morvane &driver,
             std::vector<std::string> &problems)
        : in_(in), port_(port), driver_(driver), problems_(problems),
          parameters_(parameterCount(driver)), configured_(driver.getConfigurationError().empty())
    {}

    void issue()
    {
        for (int n = 0; n < maxRequests && !in_.empty(); ++n) {
            const std::size_t op = in_.below(13);
            if (op < 8) {
                request(op);
            } else if (op == 8) {
                hvsim::setReachable(in_.flag());
            } else if (op == 9) {
                hvsim::addFault(fault(in_));
            } else if (op == 10) {
                hvsim::clearFaults();
            } else if (op == 11) {
                asynSetTraceMask(port_.c_str(), 0, static_cast<int>(in_.word()));
            } else {
                asynReport(static_cast<int>(in_.below(3)), port_.c_str());
            }
        }
        hvsim::setReachable(true);
    }

private:
    void request(std::size_t method)
    {
        static const int addresses[] = {0, 0, 0, 1, 2, 3, -1, -7};
        asynUser *user = asynStandin::createAsynUser(port_.c_str(), in_.pick(addresses));
        user->reason =
            in_.below(8) == 0
                ? static_cast<int>(in_.word())
                : static_cast<int>(in_.below(static_cast<std::size_t>(parameters_) + 3)) - 1;
        driver_.lock();
        const asynStatus status = call(method, user);
        driver_.unlock();
        if (status != asynSuccess && status != asynError) {
            problems_.push_back("method " + std::to_string(method) + " returned status " +
                                std::to_string(static_cast<int>(status)));
        }
        if (status == asynSuccess && !configured_) {
            problems_.push_back("method " + std::to_string(method) +
                                " served a port whose configuration failed");
        }
        asynStandin::freeAsynUser(user);
    }

    asynStatus call(std::size_t method, asynUser *user)
    {
        static const epicsUInt32 masks[] = {0, 0xFFFFFFFFu, 1, 2, 0x8000u};
        switch (method) {
        case 0: {
            epicsInt32 value = 0;
            return driver_.readInt32(user, &value);
        }
        case 1:
            return driver_.writeInt32(user, static_cast<epicsInt32>(in_.word()));
        case 2: {
            epicsFloat64 value = 0;
            return driver_.readFloat64(user, &value);
        }
        case 3:
            return driver_.writeFloat64(user, number(in_));
        case 4: {
            epicsUInt32 value = 0;
            return driver_.readUInt32Digital(user, &value, in_.pick(masks));
        }
        case 5:
            return driver_.writeUInt32Digital(user, in_.word(), in_.pick(masks));
        case 6:
            return readOctet(user);
        default:
            return writeOctet(user);
        }
    }

    // Into a buffer of exactly maxChars bytes holding no NUL.
    asynStatus readOctet(asynUser *user)
    {
        const std::size_t maxChars = in_.below(4) == 0 ? 0 : in_.below(64);
        Buffer buffer(maxChars);
        std::memset(buffer.bytes.get(), '#', maxChars);
        size_t nActual = 0;
        int eomReason = 0;
        const asynStatus status =
            driver_.readOctet(user, buffer.bytes.get(), maxChars, &nActual, &eomReason);
        if (status == asynSuccess && maxChars > 0 &&
            (nActual > maxChars || std::memchr(buffer.bytes.get(), '\0', maxChars) == nullptr)) {
            problems_.push_back("octet read of " + std::to_string(maxChars) +
                                " characters answered nActual " + std::to_string(nActual) +
                                " or no NUL");
        }
        return status;
    }

    // Characters without a NUL and maxChars at most their number; or a
    // NUL-terminated text with a larger maxChars.
    asynStatus writeOctet(asynUser *user)
    {
        const std::string text = in_.text(48);
        const bool terminated = in_.flag();
        Buffer buffer(text.size() + (terminated ? 1 : 0));
        text.copy(buffer.bytes.get(), text.size());
        std::size_t maxChars = in_.below(text.size() + 1);
        if (terminated) {
            buffer.bytes[text.size()] = '\0';
            maxChars += in_.below(100);
        }
        size_t nActual = 0;
        const asynStatus status = driver_.writeOctet(user, buffer.bytes.get(), maxChars, &nActual);
        if (status == asynSuccess && nActual > maxChars) {
            problems_.push_back("octet write of " + std::to_string(maxChars) +
                                " characters answered nActual " + std::to_string(nActual));
        }
        return status;
    }

    ByteReader &in_;
    const std::string &port_;
    Morvane &driver_;
    std::vector<std::string> &problems_;
    const int parameters_;
    const bool configured_;
};

void checkBuffers(const char *when, std::vector<std::string> &problems)
{
    const std::size_t kept = hvsim::outstandingBuffers();
    if (kept != 0) {
        problems.push_back(std::to_string(kept) + " list buffers not released " + when);
    }
}

}  // namespace

std::vector<std::string> runInput(const std::uint8_t *data, std::size_t size)
{
    static const bool prepared = [] {
        MorvaneSetEpicsPrefix("FZ:");
        asynStandin::setTraceFile(devNull());
        return true;
    }();
    (void)prepared;

    std::vector<std::string> problems;
    ByteReader in(data, size);
    const hvsim::CrateDescription description = crate(in);
    hvsim::useCrate(description);
    setRawAnswers(in, description);

    // Mostly arguments that pass the checks, so that the crate is reached.
    static const char *const addresses[] = {"10.0.0.1", "10.0.0.1", "10.0.0.1", "::1", ""};
    const int systemType = in.below(8) == 0 ? static_cast<std::int8_t>(in.byte()) : 2;
    const std::string address = in.pick(addresses);
    const std::string user = in.below(8) == 0 ? in.text(8) : "admin";
    const std::string secret = in.below(8) == 0 ? in.text(8) : password;
    const std::string port = nextPortName();
    MorvaneConfig(port.c_str(), systemType, const_cast<char *>(address.c_str()), user.c_str(),
                  secret.c_str());
    std::remove(("/tmp/Morvane_" + port + "_crateInfo.txt").c_str());
    checkBuffers("after the configuration", problems);

    auto *driver = dynamic_cast<Morvane *>(asynStandin::findPort(port.c_str()));
    if (driver == nullptr) {
        problems.push_back("no driver registered for port " + port);
        return problems;
    }
    if (!driver->getConfigurationError().empty() && parameterCount(*driver) != 0) {
        problems.push_back("failed configuration left parameters: " +
                           driver->getConfigurationError());
    }
    asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    Requests(in, port, *driver, problems).issue();
    checkBuffers("after the requests", problems);

    hvsim::clearFaults();
    hvsim::clearRawAnswers();
    dbStandin::clear();
    return problems;
}

}  // namespace cratefuzz
