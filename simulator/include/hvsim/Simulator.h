// hvsim/Simulator.h - control of the crate simulator from tests, benchmarks
// and the stand-in IOC.
//
// The simulator serves the HV wrapper API (CAENHVWrapper.h) from crate
// descriptions held in memory.  On its first use it loads the JSON file named
// by HVSIM_CRATE, or else the built-in default crate; the functions below
// replace what it serves.  Every function here is thread-safe.
//
// Environment, read once on first use:
//   HVSIM_CRATE=<file>     the crates to serve (JSON, see simulator/README.md)
//   HVSIM_LATENCY_US=<N>   every wrapper call waits N microseconds (setLatency)
//   HVSIM_LATENCY_PER_VALUE_US=<N>  and N microseconds more per value it
//                          carries (setLatencyPerValue)
//   HVSIM_CLOCK=manual     the live model starts on the manual clock
//   HVSIM_NOISE=<A>        reads of read-only numeric parameters carry noise
//                          of up to A times the parameter's range (setNoise)
//   HVSIM_NOISE_SEED=<N>   the noise's draws start from seed N (setNoiseSeed)
//   HVSIM_EVENT_PERIOD_MS=<N>  an SY4527/SY5527 sends its event batches every
//                          N ms (setEventPeriod; default 100)
//   HVSIM_EVENT_KEEPALIVE_S=<S>  and a keep-alive after S seconds without a
//                          change (setEventKeepAlive; default 5)
#ifndef HVSIM_SIMULATOR_H
#define HVSIM_SIMULATOR_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace hvsim {

// The vendor's result codes (0 is success), named after their meaning.
// resultText gives the text CAENHV_GetError shows with each.  An injected
// fault may answer any other number too, as the vendor's library sometimes
// does.
enum Result : int {
    resultOk = 0,
    resultSysError = 1,
    resultWriteError = 2,
    resultReadError = 3,
    resultTimeError = 4,  // time-out in server communication
    resultDown = 5,       // front-end application down
    resultNotLoggedIn = 6,  // not yet connected by a log-in: a handle no log-in gave
    resultSlotNotPresent = 7,
    resultNoSerial = 8,  // RS232 not implemented
    resultMemoryFault = 9,
    resultOutOfRange = 10,
    resultExecNotImpl = 11,
    resultGetPropNotImpl = 12,
    resultSetPropNotImpl = 13,
    resultPropNotFound = 14,
    resultExecNotFound = 15,
    resultNotSysProp = 16,
    resultNotGettable = 17,
    resultNotSettable = 18,
    resultNotExecutable = 19,
    resultConfigChanged = 20,
    resultParPropNotFound = 21,
    resultParNotFound = 22,
    resultNoData = 23,
    resultDeviceAlreadyOpen = 24,
    resultTooManyDevicesOpen = 25,
    resultInvalidParameter = 26,  // function parameter not valid
    resultFunctionNotAvailable = 27,
    resultSocketError = 28,
    resultCommunicationError = 29,
    resultNotYetImplemented = 30,
    resultAlreadyConnected = 0x1001,
    resultNotConnected = 0x1002,
    resultOsError = 0x1003,
    resultLoginFailed = 0x1004,
    resultLogoutFailed = 0x1005,
    resultLinkNotSupported = 0x1006,
    resultUserPasswordFailed = 0x1007,  // SY4527 and SY5527 only
};

// Parameter type codes and access modes as the crate reports them.
enum ParamType : unsigned {
    typeNumeric = 0,
    typeOnOff = 1,
    typeChStatus = 2,
    typeBdStatus = 3,
    typeBinary = 4,
    typeString = 5,
    typeEnum = 6
};
enum PropType : unsigned {
    propString = 0,
    propReal = 1,
    propUInt16 = 2,
    propUInt32 = 3,
    propInt16 = 4,
    propInt32 = 5,
    propBoolean = 6
};
enum Mode : unsigned { modeRO = 0, modeWO = 1, modeRW = 2 };

// A board or channel parameter.  Numeric values are kept as float; on/off,
// status and binary values as 32-bit integers (value holds them exactly).
struct Parameter {
    std::string name;
    unsigned type = typeNumeric;
    unsigned mode = modeRW;
    double value = 0;                    // the true value: reads add the noise to it
    float min = 0, max = 0;              // numeric only
    std::uint16_t unit = 0;              // numeric only
    std::int8_t exp = 0;                 // numeric only
    std::string on = "On", off = "Off";  // on/off only
    // Read-only numeric only: the noise of each read as a fraction of the
    // range (max - min), in place of the crate-wide amplitude (setNoise);
    // unset: that amplitude.  Ignored on any other parameter.
    std::optional<double> noise;
};

// A system property; integer kinds are kept at their type's width.
struct Property {
    std::string name;
    unsigned type = propString;
    unsigned mode = modeRW;
    double number = 0;  // real and integer kinds
    std::string text;   // string kind
};

// The load on a channel's output where none is given: 100 MOhm.
constexpr double defaultLoadOhms = 1e8;

struct Board {
    std::string model, description;
    // At most largestSerial(): 16 bits as the wrapper's releases 5.x and 6.x
    // have them, 32 bits from 7.0 (HVSIM_WRAPPER_RELEASE of the build).
    std::uint32_t serial = 0;
    std::uint8_t fwMajor = 1, fwMinor = 0;
    std::vector<Parameter> parameters;             // board parameters
    std::vector<std::vector<Parameter>> channels;  // per channel, its parameters
    // Per channel, the resistance in ohms on its output, which sets IMon in
    // the live model; channels past the end have defaultLoadOhms.  Not above
    // 0 (or not finite): the output is open and draws no current.
    std::vector<double> loads;
};

// A fault: the named call answers `result` with `error` as its text.  An
// unset key matches anything; `times` unset means every time.
struct Fault {
    std::string call;  // e.g. "CAENHV_GetChParam"
    int result = resultSysError;
    std::string error = "Simulated fault";
    std::optional<int> slot, channel;
    std::optional<std::string> parameter, property;
    std::optional<int> times;
};

// Replaces what a list call returns: `bytes` becomes the name buffer (copied
// into a malloc'd buffer as is) and `count` the count out-argument.  For
// CAENHV_GetSysPropList, CAENHV_GetBdParamInfo and CAENHV_GetChParamInfo.
struct RawAnswer {
    std::string call;
    std::optional<int> slot, channel;
    std::string bytes;
    int count = 0;
};

// A reboot the crate goes through on its own: `at` seconds after it is
// served, on the simulator's clock, for `seconds` (see rebootCrate).
struct ScheduledReboot {
    double at = 0;
    double seconds = 0;
};

// What a crate's event stream does wrong, for tests of a receiver.  Each
// acts on the frames the crate sends (a batch or a keep-alive) while it
// lasts.
enum class EventFaultKind {
    drop,         // the frame is not sent: its changes are lost, a keep-alive too
    unknownItem,  // an event of an item name the item does not have
    badIndex,     // events of a board and of a channel the crate does not have
    malformed,    // events with a 20-character item name without a NUL, with
                  // an empty one, and a value text of 1024 characters without a NUL
    trMode,       // a TRMODE event
    alarm,        // an ALARM event with the fault's text
    badFrame,     // the frame is broken on the wire: CAENHV_GetEventData fails
};

struct EventFault {
    EventFaultKind kind = EventFaultKind::drop;
    std::optional<int> times;              // frames it acts on; unset: every one
    std::string text = "Simulated alarm";  // the alarm's text
};

// The names the crate description and the shell command use: "drop",
// "unknownItem", "badIndex", "malformed", "trMode", "alarm", "badFrame".
std::optional<EventFaultKind> eventFaultKind(const std::string &name);
std::string eventFaultName(EventFaultKind kind);

struct CrateDescription {
    int systemType = 2;
    std::string address;  // empty: any address logs in
    std::string user = "admin", password = "admin";
    std::vector<Property> properties;
    std::vector<std::optional<Board>> slots;  // indexed by slot; nullopt = empty
    std::vector<Fault> faults;
    bool live = false;  // the live model (default crate: on)
    std::optional<ScheduledReboot> reboot;
    std::vector<EventFault> eventFaults;  // SY4527 and SY5527 event streams only
};

// One wrapper call as the simulator saw it: every argument as it was passed
// (a missing text as ""), the password of CAENHV_InitSystem included.  Fields
// a call does not have keep their defaults.  toString() gives, with only the
// fields the call has and never the password:
//   CAENHV_GetChParam(h=0, slot=3, ch=5, par="V0Set", n=1)
//   CAENHV_GetBdParamProp(h=0, slot=3, par="HVMax", prop="Type")
//   CAENHV_SetSysProp(h=0, prop="HVFanSpeed", value=44)
//   CAENHV_InitSystem(type=2, link=0, addr="10.0.0.1", user="admin")
//   CAENHV_SubscribeChannelParams(h=0, port=10001, slot=3, ch=5, par="V0Set:VMon", n=2)
// A list call shows the first slot or channel of its list and its length.
struct Call {
    std::string function;
    int handle = -1;
    int slot = -1, channel = -1;       // the first of slots and channels
    std::vector<int> slots, channels;  // every slot and channel named, in order
    std::string parameter;             // board/channel parameter name; the ':'-joined
                                       // names of a subscription
    int port = -1;                     // the event port of a subscription
    std::string property;              // system property or *ParamProp property name
    int count = -1;                    // list length of Get/Set*Param, name count
                                       // of a subscription
    // The values a Set call received, in decimal, comma-separated, as far as
    // the simulator knows their parameter's or property's type (the values
    // of an unknown one, whose width it cannot know, are left out).
    std::string value;
    bool textValue = false;  // value is a string property's text (quoted by toString)
    // CAENHV_InitSystem only; the address of a TCP/IP link only (the only
    // link whose argument is a text).
    std::string address, user, password;
    int systemType = -1, linkType = -1;
    std::string toString() const;
};
// Writes toString(), so that a test's failure message shows a call as the
// log does, without its password.
std::ostream &operator<<(std::ostream &os, const Call &call);

// The text CAENHV_GetError gives for a result when no fault names its own,
// e.g. resultText(resultOk) == "Command successful".
std::string resultText(int result);

// Parameters and properties of a description in one line (a namespace of
// their own, so that argument-dependent lookup never prefers them to a
// caller's functions of the same names).
namespace build {
Parameter numeric(const std::string &name, unsigned mode = modeRW, double value = 0, float min = 0,
                  float max = 0, std::uint16_t unit = 0, std::int8_t exp = 0);
Parameter onOff(const std::string &name, unsigned mode = modeRW, double value = 0,
                const std::string &on = "On", const std::string &off = "Off");
Parameter ofType(const std::string &name, unsigned type, unsigned mode = modeRW, double value = 0);
Property numberProperty(const std::string &name, unsigned type, unsigned mode = modeRW,
                        double number = 0);
Property textProperty(const std::string &name, unsigned mode = modeRW,
                      const std::string &text = "");

}  // namespace build

CrateDescription defaultCrate();
CrateDescription parseCrate(const std::string &json);                // throws std::runtime_error
std::vector<CrateDescription> parseCrates(const std::string &json);  // either form of file

// The largest serial number a board can have in the crate map: 65535 when
// the simulator stands in for the wrapper's release 6 (HVSIM_WRAPPER_RELEASE=6,
// 16-bit serial numbers, CAENHVLibSwRel() "6.6"), 4294967295 for release 7
// (32-bit, "7.0").
std::uint32_t largestSerial();

// Serving new crates forgets the handles, the faults added and raw answers set
// since, the calls recorded and the outstanding buffers.  Handles count from
// 0 again.  std::invalid_argument, and nothing changes, for a board whose
// serial number is above largestSerial().
void useCrate(const CrateDescription &crate);
void useCrates(const std::vector<CrateDescription> &crates);
void useCrateFile(const std::string &path);  // throws std::runtime_error
void reset();                                // back to the first-use state (HVSIM_CRATE or default)

void addFault(const Fault &fault, std::size_t crateIndex = 0);
void clearFaults();
void setRawAnswer(const RawAnswer &answer, std::size_t crateIndex = 0);
void clearRawAnswers();

// The calls recorded, oldest first; callStrings() their toString().  Only
// calls() holds the passwords of the log-ins.
std::vector<Call> calls();
std::vector<std::string> callStrings();
void clearCalls();
// Recording is on from the start and after reset(); a benchmark switches it
// off so that the log (the latest 100000 calls) does not take its memory.
void setCallRecording(bool on);

// Buffers handed out by list calls and not yet released.  The simulator
// cannot see free(); a test that links the library statically wraps free
// (-Wl,--wrap=free) and reports each release through noteFreed.
std::size_t outstandingBuffers();
void noteFreed(void *buffer);

// The crate's current values, for tests to check and set.  These throw
// std::runtime_error for a crate, slot, channel or name that does not exist.
CrateDescription crate(std::size_t crateIndex = 0);  // current state, faults included
double channelValue(int slot, int channel, const std::string &name, std::size_t crateIndex = 0);
void setChannelValue(int slot, int channel, const std::string &name, double value,
                     std::size_t crateIndex = 0);
double boardValue(int slot, const std::string &name, std::size_t crateIndex = 0);
void setBoardValue(int slot, const std::string &name, double value, std::size_t crateIndex = 0);
Property property(const std::string &name, std::size_t crateIndex = 0);
void setProperty(const Property &property, std::size_t crateIndex = 0);  // replaces or adds

// Make the crate unreachable or bring it back.  While it is unreachable its
// sessions stay open but every call on them answers resultTimeError, and a
// log-in answers resultSocketError, as for a host that cannot be reached.
void setReachable(bool reachable, std::size_t crateIndex = 0);

// Reboots the crate now: every session on it ends (each call on their
// handles answers resultNotConnected, CAENHV_DeinitSystem releases them),
// and for `seconds` on the simulator's clock it cannot be reached (log-ins
// answer resultSocketError).  Then log-ins work again and get new handles.
// Values and settings are kept.  std::invalid_argument unless 0 <= seconds
// <= 1e9; std::runtime_error for a crate that is not served.
void rebootCrate(double seconds, std::size_t crateIndex = 0);

// Puts another board into an occupied slot, as when a crate comes back with
// a board changed.  A model of the default crate (A1536, A1834, A7032) comes
// as the default crate has it in that slot; any other model keeps the old
// board's channels and parameters.  Either way the board has `serial`.
// std::invalid_argument for an empty model or a serial number above
// largestSerial(); std::runtime_error for a slot beyond the crate's or empty,
// or a crate that is not served.
void replaceBoard(int slot, const std::string &model, std::uint32_t serial,
                  std::size_t crateIndex = 0);

// Sessions of the crate that are open: logged in, not released and not
// ended by a reboot.
std::size_t openSessions(std::size_t crateIndex = 0);
// Whether the handle's session is open.
bool sessionOpen(int handle);

// The load on a channel's output (see Board::loads); on a live crate IMon
// follows it from now on.  std::invalid_argument unless ohms > 0 and finite.
void setChannelLoad(int slot, int channel, double ohms, std::size_t crateIndex = 0);

// The clock of the live model: the steady clock, or (HVSIM_CLOCK=manual or
// useManualClock) a manual clock that stands still until advanceClock moves
// it.  A switch carries the time on from where it stood.  reset() goes back
// to the clock the environment chose; serving other crates keeps the clock.
void useManualClock();
void useRealClock();
bool usingManualClock();
// Moves the time on by this many seconds, on either clock (nanoseconds are
// the finest step).  std::invalid_argument for a negative or not finite
// number.
void advanceClock(double seconds);

// How long every wrapper call but CAENHV_GetError waits before it answers,
// as over a network; calls on several threads wait at once.  Starts at
// HVSIM_LATENCY_US (0 without it); reset() goes back to that.
// std::invalid_argument for a negative latency.
void setLatency(std::chrono::microseconds latency);
std::chrono::microseconds latency();

// What each value of a call costs on top of the latency: a list call of
// Get/Set*Param waits it once per listed slot or channel, any other call
// once.  Starts at HVSIM_LATENCY_PER_VALUE_US (0 without it); reset() goes
// back to that.  std::invalid_argument for a negative latency.
void setLatencyPerValue(std::chrono::microseconds latency);
std::chrono::microseconds latencyPerValue();

// Measurement noise, as a live crate's readings have it: every read of a
// read-only numeric board or channel parameter (VMon, IMon, Temp, ...)
// through CAENHV_GetChParam or CAENHV_GetBdParam returns its true value plus
// a new draw, uniform in +-amplitude * (max - min).  The true values, which
// the live model, its trips and status bits and the fixture's channelValue,
// boardValue and crate() work on, never carry noise; nor do setpoints,
// status words, on/off states or system properties.  Parameter::noise sets
// a parameter's own amplitude.
// The crate-wide amplitude, a fraction of each parameter's range: starts at
// HVSIM_NOISE (0 without it: exact readings); reset() goes back to that.
// std::invalid_argument unless 0 <= amplitude <= 1.
void setNoise(double amplitude);
double noise();
// The draws start again from `seed` at once, and whenever crates are served,
// so that the same reads give the same readings; without a seed they start
// from a random one.  Starts at HVSIM_NOISE_SEED (none without it); reset()
// goes back to that.
void setNoiseSeed(std::optional<std::uint64_t> seed);
std::optional<std::uint64_t> noiseSeed();

// Events (SY4527 and SY5527; see simulator/README.md, "Events").  A session
// subscribes items with CAENHV_Subscribe*Params; the crate then connects to
// 127.0.0.1 at the port given, from a thread of its own, and sends the
// changes of the subscribed items in batches every period, and a keep-alive
// when nothing changed for the keep-alive time.  On the manual clock the
// batches follow the simulated clock: advanceClock composes the batch due,
// at most one per step.
//
// The period and the keep-alive: 1 ms to 1 h, starting at
// HVSIM_EVENT_PERIOD_MS and HVSIM_EVENT_KEEPALIVE_S; reset() goes back to
// those.  std::invalid_argument outside that range.
void setEventPeriod(std::chrono::milliseconds period);
std::chrono::milliseconds eventPeriod();
void setEventKeepAlive(std::chrono::milliseconds after);
std::chrono::milliseconds eventKeepAlive();

// Every session with an event connection on the crate composes its frame at
// once: sendEventsNow the changes since the last batch (a keep-alive when
// there are none), sendKeepAliveNow a keep-alive, its changes waiting for
// the next batch.  std::runtime_error for a crate that is not served.
void sendEventsNow(std::size_t crateIndex = 0);
void sendKeepAliveNow(std::size_t crateIndex = 0);

// Faults of the crate's event stream (see EventFault), as the description's
// "eventFaults".
// clearEventFaults() clears those of every crate, clearEventFaults(crate)
// those of one (std::runtime_error for a crate that is not served).
void addEventFault(const EventFault &fault, std::size_t crateIndex = 0);
void clearEventFaults();
void clearEventFaults(std::size_t crateIndex);

// The items a session has subscribed, in order of board, channel and name:
// board -1 for a system property, channel -1 for a board parameter.  Empty
// for a handle without a session.
struct SubscribedItem {
    int board = -1, channel = -1;
    std::string name;
};
std::vector<SubscribedItem> subscriptions(int handle);

// The simulator's event senders: threads still running (those that ended
// are joined first), and sockets open.  Both are 0 once every session with
// an event connection has ended.
std::size_t eventThreads();
std::size_t eventSockets();

// Event batches CAENHV_GetEventData handed out and CAENHV_FreeEventData has
// not released.
std::size_t outstandingEventBatches();

}  // namespace hvsim

#endif  // HVSIM_SIMULATOR_H
