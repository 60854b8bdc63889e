#!/usr/bin/env python3
"""Prints the benchmark figures of one scripts/bench run as Markdown tables,
with the goals beside them.

    summarize.py RESULTS_DIR

RESULTS_DIR holds what scripts/bench wrote: startup-*.json and dispatch.json
(Google Benchmark, medians of the repetitions), memory.jsonl (one line per
run of morvane_memory), and, when valgrind was there, callgrind_startup.json
and callgrind_dispatch.json (from callgrind_costs.py).
"""
import glob
import json
import os
import re
import statistics
import sys

STARTUP_FLATNESS_GOAL = 1.2  # library's own cost per parameter, 16 boards / 1 board
LAN_GOAL = 1.05              # start-up over the wrapper calls alone, 100 us round trip
MEMORY_GOAL = 1024           # bytes per parameter, without records
DISPATCH_GOAL = 2000         # instructions of the library's own per request

BOARDS = (1, 4, 16)
REQUESTS = ("readInt32", "writeInt32", "readUInt32Digital", "writeUInt32Digital",
            "readFloat64", "writeFloat64", "readOctet", "writeOctet")


def load_json(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def medians(benchmark_output):
    """run name -> the median aggregate (or the single run) of each benchmark."""
    result = {}
    if benchmark_output is None:
        return result
    for entry in benchmark_output["benchmarks"]:
        name = re.sub(r"/repeats:\d+", "", entry.get("run_name", entry["name"]))
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                result[name] = entry
        elif name not in result:
            result[name] = entry
    return result


def met(ok):
    return "met" if ok else "**not met**"


def us(seconds):
    return f"{seconds * 1e6:.2f}"


def startup_section(runs, callgrind, callgrind_records):
    lines = ["### Start-up", ""]
    lines.append("Microseconds per parameter (median of the repetitions); in every iteration the "
                 "configuration and the same wrapper calls made directly run in turns, and the "
                 "library's own cost is the difference.")
    lines.append("")
    lines.append("| boards | parameters | wrapper calls | wrapper calls alone | MorvaneConfig "
                 "| library's own | MorvaneConfig with records |")
    lines.append("|---:|---:|---:|---:|---:|---:|---:|")
    own = {}
    for boards in BOARDS:
        pair = runs.get(f"BM_StartUpBesideWrapperCalls/boards:{boards}/round_trip_us:0"
                        "/manual_time")
        records = runs.get(f"BM_StartUp/boards:{boards}/records:1/real_time")
        if pair is None:
            continue
        own[boards] = pair["own_per_parameter"]
        lines.append(f"| {boards} | {int(pair['parameters'])} | {int(pair['wrapper_calls'])} "
                     f"| {us(pair['alone_per_parameter'])} | {us(pair['start_up_per_parameter'])} "
                     f"| {us(own[boards])} "
                     f"| {us(records['per_parameter']) if records else '-'} |")
    lines.append("")
    if 1 in own and 16 in own:
        ratio = own[16] / own[1]
        lines.append(f"- Flat cost: library's own per parameter, 16 boards / 1 board = "
                     f"{ratio:.2f} (goal at most {STARTUP_FLATNESS_GOAL}): "
                     f"{met(ratio <= STARTUP_FLATNESS_GOAL)}.")
    if callgrind:
        per = {int(k): v for k, v in callgrind.items()}
        if 1 in per and 16 in per:
            ratio = per[16]["own"] / per[1]["own"]
            lines.append("- The same in instructions (callgrind): "
                         + ", ".join(f"{b} board{'s' if b > 1 else ''} {per[b]['own']:.0f}"
                                     for b in sorted(per))
                         + " of the library's own per parameter (wrapper: "
                         + ", ".join(f"{per[b]['wrapper']:.0f}" for b in sorted(per))
                         + f"); 16 / 1 = {ratio:.2f}: {met(ratio <= STARTUP_FLATNESS_GOAL)}.")
    if callgrind_records:
        per = {int(k): v for k, v in callgrind_records.items()}
        lines.append("- With records (callgrind): "
                     + ", ".join(f"{b} board{'s' if b > 1 else ''} {per[b]['own']:.0f}"
                                 for b in sorted(per))
                     + " instructions of the library's own per parameter, of which the stand-in's "
                       "record loader takes "
                     + ", ".join(f"{per[b]['record_loader']:.0f}" for b in sorted(per))
                     + "; the library without the loader: "
                     + ", ".join(f"{per[b]['own_without_record_loader']:.0f}" for b in sorted(per))
                     + ".")
    lan = []
    for boards in BOARDS:
        pair = runs.get(f"BM_StartUpBesideWrapperCalls/boards:{boards}/round_trip_us:100"
                        "/manual_time")
        if pair:
            lan.append((boards, pair))
    if lan:
        lines.append("")
        lines.append("With a 100 us round trip per wrapper call (median of the repetitions):")
        lines.append("")
        lines.append("| boards | wrapper calls alone | MorvaneConfig | ratio | goal at most 1.05 |")
        lines.append("|---:|---:|---:|---:|---|")
        for boards, pair in lan:
            ratio = pair["ratio"]
            lines.append(f"| {boards} | {pair['wrapper_calls_alone_ms']:.0f} ms "
                         f"| {pair['start_up_ms']:.0f} ms | {ratio:.3f} | {met(ratio <= LAN_GOAL)} |")
    several = runs.get("BM_SeveralCratesBesideWrapperCalls/manual_time")
    one = runs.get("BM_StartUpBesideWrapperCalls/boards:4/round_trip_us:0/manual_time")
    if several and one:
        records = runs.get("BM_SeveralCrates/records:1/real_time")
        lines.append("")
        lines.append("Several crates, 8 ports of 4 boards configured one after another "
                     "(microseconds per parameter):")
        lines.append("")
        lines.append("| | wrapper calls alone | MorvaneConfig | library's own | with records |")
        lines.append("|---|---:|---:|---:|---:|")
        lines.append(f"| one crate of 4 boards | {us(one['alone_per_parameter'])} "
                     f"| {us(one['start_up_per_parameter'])} | {us(one['own_per_parameter'])} "
                     f"| - |")
        lines.append(f"| 8 crates of 4 boards | {us(several['alone_per_parameter'])} "
                     f"| {us(several['start_up_per_parameter'])} "
                     f"| {us(several['own_per_parameter'])} "
                     f"| {us(records['per_parameter']) if records else '-'} |")
        ratio = several["own_per_parameter"] / one["own_per_parameter"]
        lines.append("")
        lines.append(f"- Library's own cost per parameter, 8 crates / one crate = {ratio:.2f} "
                     f"(goal: as for one, at most {STARTUP_FLATNESS_GOAL}): "
                     f"{met(ratio <= STARTUP_FLATNESS_GOAL)}.")
    lines.append("")
    return lines


def dispatch_section(runs, callgrind):
    lines = ["### Dispatch", ""]
    lines.append("Nanoseconds per request (median), and with callgrind the instructions of one "
                 "request inside the driver's method without the wrapper call; in brackets "
                 "without the asyn base-class calls the method makes (getAddress, getParamName, "
                 "the trace-mask test).")
    lines.append("")
    lines.append("| request | port, trace off | port, trace on | wrapper call alone "
                 "| parameter library | library's own instructions | goal at most 2000 |")
    lines.append("|---|---:|---:|---:|---:|---:|---|")
    for request in REQUESTS:
        off = runs.get(f"BM_Port/{request}/trace:0")
        on = runs.get(f"BM_Port/{request}/trace:1")
        alone = runs.get(f"BM_WrapperAlone/{request}")
        library = runs.get(f"BM_ParameterLibrary/{request}")
        if off is None:
            continue
        counted = callgrind.get(request) if callgrind else None
        own = (f"{counted['own']:.0f} ({counted['own_without_asyn_calls']:.0f})"
               if counted else "-")
        goal = met(counted["own"] <= DISPATCH_GOAL) if counted else "-"

        def ns(entry):
            return f"{entry['real_time']:.0f}" if entry else "-"
        lines.append(f"| {request} | {ns(off)} | {ns(on)} | {ns(alone)} | {ns(library)} "
                     f"| {own} | {goal} |")
    lines.append("")
    return lines


def memory_section(path):
    lines = ["### Memory", ""]
    if not os.path.exists(path):
        return lines + ["(no memory runs)", ""]
    runs = {}
    with open(path) as f:
        for line in f:
            if line.strip():
                entry = json.loads(line)
                runs.setdefault((entry["boards"], entry["records"]), []).append(entry)
    lines.append("Bytes added per parameter by one configuration (median of the runs): resident "
                 "set and heap in use, and the heap of the parts made on their own: the crate "
                 "model, the port's parameter library (every parameter on each of the port's 3 "
                 "addresses, as asyn makes them) and the rest (the driver's maps).")
    lines.append("")
    lines.append("| boards | parameters | resident | heap | model | parameter library | maps "
                 "| goal at most 1024 | resident with records | heap with records |")
    lines.append("|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|")

    def median(entries, key):
        values = [e[key] for e in entries or [] if key in e]
        return statistics.median(values) if values else None

    def number(value):
        return f"{value:.0f}" if value is not None else "-"
    for boards in BOARDS:
        plain = runs.get((boards, False))
        if not plain:
            continue
        records = runs.get((boards, True))
        resident = median(plain, "resident_per_parameter")
        heap = median(plain, "heap_per_parameter")
        cells = [str(boards), str(plain[0]["parameters"]), number(resident), number(heap),
                 number(median(plain, "model_heap_per_parameter")),
                 number(median(plain, "parameter_library_heap_per_parameter")),
                 number(median(plain, "rest_heap_per_parameter")),
                 met(max(resident, heap) <= MEMORY_GOAL),
                 number(median(records, "resident_per_parameter")),
                 number(median(records, "heap_per_parameter"))]
        lines.append("| " + " | ".join(cells) + " |")
    lines.append("")
    return lines


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    directory = sys.argv[1]
    startup = None
    for name in sorted(glob.glob(os.path.join(directory, "startup*.json"))):
        part = load_json(name)
        if startup is None:
            startup = part
        else:
            startup["benchmarks"] += part["benchmarks"]
    dispatch = load_json(os.path.join(directory, "dispatch.json"))
    lines = []
    if startup:
        context = startup["context"]
        lines.append(f"Run of {context.get('date', '?')} on {context.get('host_name', '?')}: "
                     f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} "
                     f"MHz, load average "
                     f"{', '.join(f'{x:.1f}' for x in context.get('load_avg', []))}.")
        lines.append("")
    lines += startup_section(medians(startup),
                             load_json(os.path.join(directory, "callgrind_startup.json")),
                             load_json(os.path.join(directory, "callgrind_startup_records.json")))
    lines += dispatch_section(medians(dispatch),
                              load_json(os.path.join(directory, "callgrind_dispatch.json")))
    lines += memory_section(os.path.join(directory, "memory.jsonl"))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
