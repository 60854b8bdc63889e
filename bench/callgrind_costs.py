#!/usr/bin/env python3
"""Instruction counts of callgrind runs, split into the wrapper's part, the
platform's parts and the library's own.

    callgrind_costs.py startup OUT_FILE --per PARAMETERS
    callgrind_costs.py dispatch METHOD_FILE TOTAL_FILE --request NAME --per REQUESTS

startup: OUT_FILE comes from morvane_startup_count under
--toggle-collect=MorvaneConfig, so that its total is the inclusive count of
one configuration.  Printed per parameter: the total, the wrapper's part
(the inclusive counts of the CAENHV_ functions of libcaenhvwrapper.so, none
of which calls another), asyn's part (the asynPortDriver constructor that
Morvane's calls, and createParam), the record loader's (dbLoadRecords) and
the rest, the library's own.

dispatch: the dumps of morvane_dispatch_count REQUEST N: METHOD_FILE.1 from
a run under --toggle-collect='Morvane::REQUEST*' (the driver's method
alone), TOTAL_FILE.1 to .3 from a run collecting everything (every thread):
the requests through the port, through the plain port and to the wrapper.
Printed per request: the method, the wrapper call inside it, the library's
own part (with the asyn base-class calls the method makes for its trace
lines: getAddress, getParamName, the trace-mask test), the whole request
through asyn's client, the same on the plain port, and the wrapper alone.

The counts are read from the callgrind files themselves: a function's
inclusive count is its own cost plus that of the calls it makes, summed
over every place it appears (inlined code included).
"""
import argparse
import json
import re
import sys
from collections import defaultdict

WRAPPER_OBJECT = "libcaenhvwrapper.so"
ASYN_PORT = "asynPortDriver::asynPortDriver(char const*, int, int, int, int, int, int, int)"
CREATE_PARAM = "asynPortDriver::createParam(char const*, asynParamType, int*)"
LOADER = "dbLoadRecords"
ASYN_CALLED_BY_DRIVER = (
    "asynPortDriver::getAddress(asynUser*, int*)",
    "asynPortDriver::getParamName(int, int, char const**)",
    "getTraceMask",
)
METHODS = {
    "readInt32": "Morvane::readInt32(asynUser*, int*)",
    "writeInt32": "Morvane::writeInt32(asynUser*, int)",
    "readUInt32Digital": "Morvane::readUInt32Digital(asynUser*, unsigned int*, unsigned int)",
    "writeUInt32Digital": "Morvane::writeUInt32Digital(asynUser*, unsigned int, unsigned int)",
    "readFloat64": "Morvane::readFloat64(asynUser*, double*)",
    "writeFloat64": "Morvane::writeFloat64(asynUser*, double)",
    "readOctet": "Morvane::readOctet(asynUser*, char*, unsigned long, unsigned long*, int*)",
    "writeOctet": "Morvane::writeOctet(asynUser*, char const*, unsigned long, unsigned long*)",
}

NAMED = re.compile(r"^\((\d+)\)(?: (.*))?$")


class Profile:
    """Total and inclusive counts by (object, function) of one callgrind file."""

    def __init__(self, path):
        self.total = 0
        self.inclusive = defaultdict(int)
        names = {"ob": {}, "fn": {}}
        kind_of = {"ob": "ob", "cob": "ob", "fn": "fn", "cfn": "fn"}
        current = {"ob": "", "fn": "", "cob": "", "cfn": ""}
        with open(path) as f:
            for line in f:
                line = line.rstrip("\n")
                if not line or line.startswith("#"):
                    continue
                key, sep, value = line.partition("=")
                if sep and key in kind_of:
                    table = names[kind_of[key]]
                    match = NAMED.match(value)
                    if match:
                        ident, name = match.groups()
                        if name is not None:
                            table[ident] = name
                        value = table.get(ident, ident)
                    current[key] = value
                    continue
                if line.startswith(("totals:", "summary:")):
                    self.total = max(self.total, int(line.split()[1]))
                    continue
                if sep or not (line[0].isdigit() or line[0] in "+-*"):
                    continue
                fields = line.split()
                cost = int(fields[1]) if len(fields) > 1 else 0
                # A call's line (after calls=) holds its inclusive cost.
                self.inclusive[(current["ob"], current["fn"])] += cost

    def function(self, name, obj_suffix=""):
        return sum(count for (obj, fn), count in self.inclusive.items()
                   if fn == name and obj.endswith(obj_suffix))

    def wrapper(self):
        return sum(count for (obj, fn), count in self.inclusive.items()
                   if fn.startswith("CAENHV_") and obj.endswith(WRAPPER_OBJECT))


def startup(args):
    p = Profile(args.out)
    per = args.per
    wrapper = p.wrapper()
    asyn_port = p.function(ASYN_PORT)
    create_param = p.function(CREATE_PARAM)
    loader = p.function(LOADER)
    own = p.total - wrapper - asyn_port - create_param - loader
    return {
        "total": p.total / per,
        "wrapper": wrapper / per,
        "asyn_port": asyn_port / per,
        "create_param": create_param / per,
        "asyn": (asyn_port + create_param) / per,
        "record_loader": loader / per,
        "own": own / per,
    }


def dispatch(args):
    method_name = METHODS[args.request]
    method = Profile(args.method + ".1")
    port, plain, alone = (Profile(f"{args.total}.{n}") for n in (1, 2, 3))
    per = args.per
    in_method = method.total
    wrapper = method.wrapper()
    asyn_calls = sum(method.function(name) for name in ASYN_CALLED_BY_DRIVER)
    return {
        "method": in_method / per,
        "wrapper": wrapper / per,
        "own": (in_method - wrapper) / per,
        "asyn_calls": asyn_calls / per,
        "own_without_asyn_calls": (in_method - wrapper - asyn_calls) / per,
        "request": port.total / per,
        "asyn_outside_method": (port.total - port.function(method_name)) / per,
        "plain_request": plain.total / per,
        "wrapper_alone": alone.total / per,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="mode", required=True)
    s = sub.add_parser("startup")
    s.add_argument("out")
    s.add_argument("--per", type=float, default=1.0)
    d = sub.add_parser("dispatch")
    d.add_argument("method")
    d.add_argument("total")
    d.add_argument("--request", required=True, choices=sorted(METHODS))
    d.add_argument("--per", type=float, default=1.0)
    args = parser.parse_args()
    result = startup(args) if args.mode == "startup" else dispatch(args)
    if result.get("total", 1) == 0 and result.get("method", 1) == 0:
        sys.exit("nothing was counted")
    print(json.dumps(result))


if __name__ == "__main__":
    main()
