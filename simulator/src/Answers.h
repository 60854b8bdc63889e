// The pieces the wrapper calls build their answers from.
#ifndef HVSIM_ANSWERS_H
#define HVSIM_ANSWERS_H

#include <optional>
#include <string>
#include <vector>

#include "SimState.h"

namespace hvsim::detail {

struct Answer {
    int result = resultOk;
    std::string text = resultText(resultOk);
};

// A failed answer with the result's text, followed by the detail if there
// is one: "Function parameter not valid: missing list argument".
Answer refuse(int result, const std::string &detail = {});

// What an injected fault answers: its result and its own text.
Answer answerOf(const Fault &fault);

// A call on its way through the simulator: the call as it is recorded.
struct Request {
    Call call;
};

// The first active fault of the crate that matches; its times are counted down.
const Fault *takeFault(CrateState &crate, const Request &request);

// What a call on a known handle answers before the call itself: a session a
// reboot ended (resultNotConnected), a crate that does not answer
// (resultTimeError: the request goes out on the open connection and no reply
// comes), or the first matching fault; nothing when the call goes ahead.
std::optional<Answer> refusedOnTheWay(const State &s, const Session &session, CrateState &crate,
                                      const Request &request);

// The raw answer most recently set for this call, slot and channel, or null.
const RawAnswer *findRawAnswer(const CrateState &crate, const std::string &call, int slot,
                               int channel = -1);

// The bytes of a raw answer in a buffer handed out; null when memory is out.
char *rawBuffer(const RawAnswer &answer);

// The answer of a call that lists names back to back, each NUL-terminated,
// in a buffer handed out: the raw answer set for the call if there is one,
// else names; the count and the buffer into *count and *list.
Answer answerNameList(const CrateState &crate, const std::string &call,
                      const std::vector<std::string> &names, unsigned short *count, char **list);

// Parameter names in 10-byte fields, each NUL-terminated, followed by one
// empty field; null when memory is out.
char *nameFields(const std::vector<Parameter> &parameters);

// The answer to *ParamProp: "Type", "Mode"; "Minval", "Maxval", "Unit", "Exp"
// of a numeric parameter; "Onstate", "Offstate" of an on/off parameter.
Answer putParameterProperty(const Parameter &parameter, const char *property, void *value);

// Whether a parameter takes this value: not when read-only (resultNotSettable),
// not outside a numeric parameter's limits or an on/off parameter's 0 and 1
// (resultOutOfRange).
std::optional<Answer> refusedWrite(const Parameter &parameter, double value);

// Whether a parameter can be read: not when write-only (resultNotGettable).
std::optional<Answer> refusedRead(const Parameter &parameter);

std::string textOf(const char *text);

}  // namespace hvsim::detail

#endif  // HVSIM_ANSWERS_H
