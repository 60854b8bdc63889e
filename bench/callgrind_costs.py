#!/usr/bin/env python3
"""Instruction counts of one callgrind run, split into the wrapper's part and
the rest.

    callgrind_costs.py OUT_FILE [--per N] [--json]

OUT_FILE comes from a run with --toggle-collect=<entry function>, so that its
total is the inclusive count of that function.  The wrapper's part is the sum
of the inclusive counts of the CAENHV_ functions of libcaenhvwrapper.so (none
of them calls another); asyn's part the inclusive counts of the functions of
the asyn stand-in that the library calls on each request (getAddress,
getParamName and the trace mask test of asynPrint).  --per N divides by N
(requests or parameters).
"""
import argparse
import json
import re
import subprocess
import sys

LINE = re.compile(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*)$")
ASYN_CALLED_BY_DRIVER = (
    "asynPortDriver::getAddress(",
    "asynPortDriver::getParamName(",
    "getTraceMask(",
)


def inclusive_costs(path):
    text = subprocess.run(
        ["callgrind_annotate", "--inclusive=yes", "--threshold=100", path],
        check=True, capture_output=True, text=True).stdout
    total = None
    functions = []
    for line in text.splitlines():
        match = LINE.match(line)
        if not match:
            continue
        count = int(match.group(1).replace(",", ""))
        rest = match.group(2)
        if rest.startswith("PROGRAM TOTALS"):
            total = count
            continue
        obj = ""
        if rest.endswith("]") and " [" in rest:
            rest, obj = rest[:-1].rsplit(" [", 1)
        function = rest.split(":", 1)[1] if ":" in rest else rest
        functions.append((count, function, obj))
    return total, functions


def split(path):
    total, functions = inclusive_costs(path)
    wrapper = {}
    asyn = {}
    loader = 0
    for count, function, obj in functions:
        if function == "dbLoadRecords":
            loader += count
        elif function.startswith("CAENHV_") and obj.endswith("libcaenhvwrapper.so"):
            wrapper[function] = wrapper.get(function, 0) + count
        elif any(function.startswith(name) or ("::" + name) in function
                 for name in ASYN_CALLED_BY_DRIVER):
            asyn[function] = asyn.get(function, 0) + count
    return total, wrapper, asyn, loader


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("path")
    parser.add_argument("--per", type=float, default=1.0)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    total, wrapper, asyn, loader = split(args.path)
    if total is None:
        sys.exit("no totals in " + args.path)
    wrapper_total = sum(wrapper.values())
    asyn_total = sum(asyn.values())
    result = {
        "total": total / args.per,
        "wrapper": wrapper_total / args.per,
        "own": (total - wrapper_total) / args.per,
        "asyn_calls": asyn_total / args.per,
        "own_without_asyn_calls": (total - wrapper_total - asyn_total) / args.per,
        "record_loader": loader / args.per,
        "own_without_record_loader": (total - wrapper_total - loader) / args.per,
        "wrapper_functions": {k: v / args.per for k, v in sorted(wrapper.items())},
    }
    if args.json:
        print(json.dumps(result))
    else:
        for key, value in result.items():
            if key != "wrapper_functions":
                print(f"{key:24} {value:14.1f}")
        for key, value in result["wrapper_functions"].items():
            print(f"  {key:22} {value:14.1f}")


if __name__ == "__main__":
    main()
