#include "Answers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Buffers.h"
#include "Lookup.h"
#include "Reboot.h"
#include "Values.h"

namespace hvsim::detail {
namespace {

// One name and its NUL; nameFields steps through its buffer by this amount.
constexpr std::size_t nameFieldSize = maxParameterName + 1;

bool names(const std::vector<int> &numbers, int number)
{
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

bool matches(const Fault &fault, const Request &request)
{
    const Call &call = request.call;
    return (fault.call.empty() || fault.call == call.function) &&
           (!fault.times || *fault.times > 0) &&
           (!fault.slot || names(call.slots, *fault.slot)) &&
           (!fault.channel || names(call.channels, *fault.channel)) &&
           (!fault.parameter || *fault.parameter == call.parameter) &&
           (!fault.property || *fault.property == call.property);
}

// Callers name T outright because it fixes how many bytes are written: put<std::int8_t> writes
// one, put<float> four. memcpy needs no alignment of the destination.
template <typename T>
Answer put(void *destination, T value)
{
    std::memcpy(destination, &value, sizeof value);
    return {};
}

// At most 30 bytes: a text of 30 characters or more fills them without a NUL.
Answer putStateText(const std::string &text, void *destination)
{
    const std::size_t length = std::min(text.size(), stateTextSize);
    std::memcpy(destination, text.data(), length);
    if (length < stateTextSize) {
        static_cast<char *>(destination)[length] = '\0';
    }
    return {};
}

}  // namespace

Answer refuse(int result, const std::string &detail)
{
    Answer answer;
    answer.result = result;
    answer.text = resultText(result) + (detail.empty() ? "" : ": " + detail);
    return answer;
}

Answer answerOf(const Fault &fault)
{
    Answer answer;
    answer.result = fault.result;
    answer.text = fault.error;
    return answer;
}

// The order in the description decides between several matches. A fault with times 2 answers two
// requests; at 0 matches() passes over it and a later fault gets its turn. The pointer leads into
// the crate's own list, so it holds only until that list changes.
const Fault *takeFault(CrateState &crate, const Request &request)
{
    for (Fault &fault : crate.description.faults) {
        if (matches(fault, request)) {
            if (fault.times) {
                --*fault.times;
            }
            return &fault;
        }
    }
    return nullptr;
}

// The fault comes last because takeFault counts down: a lost session or a silent crate returns
// earlier and uses up no fault.
std::optional<Answer> refusedOnTheWay(const State &s, const Session &session, CrateState &crate,
                                      const Request &request)
{
    if (session.status == SessionStatus::lost) {
        return refuse(resultNotConnected);
    }
    if (!answering(s, crate)) {
        return refuse(resultTimeError);
    }
    if (const Fault *fault = takeFault(crate, request)) {
        return answerOf(*fault);
    }
    return std::nullopt;
}

const RawAnswer *findRawAnswer(const CrateState &crate, const std::string &call, int slot,
                               int channel)
{
    // Searched from the back, so a later answer hides an earlier one that fits the same call. With
    // channel left at -1, an answer set for channel 0 does not fit.
    for (auto answer = crate.rawAnswers.rbegin(); answer != crate.rawAnswers.rend(); ++answer) {
        if (answer->call == call && (!answer->slot || *answer->slot == slot) &&
            (!answer->channel || *answer->channel == channel)) {
            return &*answer;
        }
    }
    return nullptr;
}

// An empty raw answer still gives a non-null pointer, since allocateBuffer hands out at least one
// byte.
char *rawBuffer(const RawAnswer &answer)
{
    auto *buffer = static_cast<char *>(allocateBuffer(answer.bytes.size()));
    if (buffer != nullptr) {
        std::memcpy(buffer, answer.bytes.data(), answer.bytes.size());
    }
    return buffer;
}

Answer answerNameList(const CrateState &crate, const std::string &call,
                      const std::vector<std::string> &names, unsigned short *count, char **list)
{
    if (const RawAnswer *raw = findRawAnswer(crate, call, -1)) {
        char *buffer = rawBuffer(*raw);
        if (buffer == nullptr) {
            return refuse(resultMemoryFault);
        }
        *count = static_cast<unsigned short>(raw->count);
        *list = buffer;
        return Answer{};
    }
    std::string joined;
    for (const std::string &name : names) {
        joined += name;
        joined += '\0';
    }
    auto *buffer = static_cast<char *>(allocateBuffer(joined.size()));
    if (buffer == nullptr) {
        return refuse(resultMemoryFault);
    }
    std::memcpy(buffer, joined.data(), joined.size());
    *count = static_cast<unsigned short>(names.size());
    *list = buffer;
    return Answer{};
}

char *nameFields(const std::vector<Parameter> &parameters)
{
    // The extra field is the empty one that ends the list, and it relies on the buffer being
    // zero-filled. Two names in 10-byte fields take 30 bytes: names at 0 and 10, zeros from 20.
    auto *buffer = static_cast<char *>(allocateBuffer((parameters.size() + 1) * nameFieldSize));
    if (buffer == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string name = listedName(parameters[i].name);
        std::memcpy(buffer + i * nameFieldSize, name.c_str(), name.size() + 1);
    }
    return buffer;
}

// A property of another parameter type, such as Minval on an on/off parameter, falls through to
// resultPropNotFound just like an unknown name.
Answer putParameterProperty(const Parameter &parameter, const char *property, void *value)
{
    if (value == nullptr) {
        return refuse(resultInvalidParameter, "no place for the property's value");
    }
    const std::string name = textOf(property);
    if (name == "Type") {
        return put<std::uint32_t>(value, parameter.type);
    }
    if (name == "Mode") {
        return put<std::uint32_t>(value, parameter.mode);
    }
    if (parameter.type == typeNumeric) {
        if (name == "Minval") {
            return put<float>(value, parameter.min);
        }
        if (name == "Maxval") {
            return put<float>(value, parameter.max);
        }
        if (name == "Unit") {
            return put<std::uint16_t>(value, parameter.unit);
        }
        if (name == "Exp") {
            return put<std::int8_t>(value, parameter.exp);
        }
    }
    if (parameter.type == typeOnOff) {
        if (name == "Onstate") {
            return putStateText(parameter.on, value);
        }
        if (name == "Offstate") {
            return putStateText(parameter.off, value);
        }
    }
    return refuse(resultPropNotFound);
}

std::optional<Answer> refusedWrite(const Parameter &parameter, double value)
{
    if (parameter.mode == modeRO) {
        return refuse(resultNotSettable);
    }
    // Equal or reversed limits mean no limit at all.
    const bool limited = parameter.type == typeNumeric && parameter.max > parameter.min;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused. With
    // limits 0 to 100, 100 is taken and 100.5 is not.
    if (limited && !(value >= parameter.min && value <= parameter.max)) {
        return refuse(resultOutOfRange);
    }
    if (parameter.type == typeOnOff && value != 0 && value != 1) {
        return refuse(resultOutOfRange);
    }
    return std::nullopt;
}

std::optional<Answer> refusedRead(const Parameter &parameter)
{
    if (parameter.mode == modeWO) {
        return refuse(resultNotGettable);
    }
    return std::nullopt;
}

// Null becomes an empty text, because a std::string must not be built from a null pointer.
std::string textOf(const char *text)
{
    return text == nullptr ? std::string() : std::string(text);
}

}  // namespace hvsim::detail
