#!/usr/bin/env python3
"""Prints the benchmark figures of one scripts/bench run as Markdown tables,
with the goals beside them.

    summarize.py RESULTS_DIR

RESULTS_DIR holds what scripts/bench wrote: startup-*.json and dispatch.json
(Google Benchmark, medians of the repetitions), memory.jsonl (one line per
run of morvane_memory) and, when valgrind was there, callgrind.jsonl and
callgrind_startup16.jsonl (one line per count).
"""
import glob
import json
import os
import re
import statistics
import sys

STARTUP_FLATNESS_GOAL = 1.2  # library's own cost per parameter, 16 boards / 1 board
LAN_GOAL = 1.05              # start-up over the wrapper calls alone, 100 us round trip
MEMORY_GOAL = 1024           # bytes per parameter
DISPATCH_GOAL = 2000         # instructions of the library's own per request

BOARDS = (1, 4, 16)
REQUESTS = ("readInt32", "writeInt32", "readUInt32Digital", "writeUInt32Digital",
            "readFloat64", "writeFloat64", "readOctet", "writeOctet")


def load_json(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def load_lines(*paths):
    entries = []
    for path in paths:
        if os.path.exists(path):
            with open(path) as f:
                entries += [json.loads(line) for line in f if line.strip()]
    return entries


def aggregates(benchmark_outputs, kind="median"):
    """run name -> the aggregate of that kind (or the single run) of each benchmark."""
    result = {}
    for output in benchmark_outputs:
        for entry in output["benchmarks"]:
            name = re.sub(r"/(repeats:\d+|min_time:[\d.]+)", "",
                          entry.get("run_name", entry["name"]))
            if entry.get("run_type") == "aggregate":
                if entry.get("aggregate_name") == kind:
                    result[name] = entry
            elif name not in result and kind == "median":
                result[name] = entry
    return result


def met(ok):
    return "met" if ok else "**not met**"


def us(seconds):
    return f"{seconds * 1e6:.2f}"


def num(value, digits=0):
    return f"{value:,.{digits}f}".replace(",", " ")


def plural(boards):
    return f"{boards} board{'s' if boards > 1 else ''}"


class Figures:
    def __init__(self, directory):
        startup = [load_json(p) for p in sorted(glob.glob(os.path.join(directory,
                                                                      "startup-*.json")))]
        self.startup_context = startup[0]["context"] if startup else None
        self.startup = aggregates([s for s in startup if s])
        self.startup_spread = aggregates([s for s in startup if s], "stddev")
        dispatch = load_json(os.path.join(directory, "dispatch.json"))
        self.dispatch = aggregates([dispatch] if dispatch else [])
        self.memory = load_lines(os.path.join(directory, "memory.jsonl"))
        counts = load_lines(os.path.join(directory, "callgrind.jsonl"),
                            os.path.join(directory, "callgrind_startup16.jsonl"))
        self.counts = {(c["boards"], c["records"]): c for c in counts if "boards" in c}
        self.dispatch_counts = {c["request"]: c["per_request"] for c in counts if "request" in c}

    def beside(self, boards, rest):
        return self.startup.get(f"BM_StartUpBesideWrapperCalls/boards:{boards}/{rest}"
                                "/manual_time")

    def counted(self, boards, records=False):
        entry = self.counts.get((boards, records))
        return entry["per_parameter"] if entry else None

    def memory_runs(self, boards, records):
        return [m for m in self.memory if m["boards"] == boards and m["records"] == records]


def median_of(entries, key):
    values = [e[key] for e in entries if key in e]
    return statistics.median(values) if values else None


def goals_section(f):
    lines = ["### The goals", "",
             "| goal | figure | |", "|---|---|---|"]
    one, sixteen = f.beside(1, "round_trip_us:0"), f.beside(16, "round_trip_us:0")
    if one and sixteen:
        ratio = sixteen["own_per_parameter"] / one["own_per_parameter"]
        lines.append(f"| start-up: the library's own cost per parameter, 16 boards at most "
                     f"{STARTUP_FLATNESS_GOAL} times 1 board (time) | {ratio:.2f} "
                     f"({us(one['own_per_parameter'])} and {us(sixteen['own_per_parameter'])} us)"
                     f" | {met(ratio <= STARTUP_FLATNESS_GOAL)} |")
    c1 = f.counted(1)
    largest = next((b for b in (16, 4) if f.counted(b)), None)
    if c1 and largest:
        ratio = f.counted(largest)["own"] / c1["own"]
        lines.append(f"| the same in instructions, {largest} boards / 1 board | {ratio:.3f} "
                     f"({num(c1['own'])} and {num(f.counted(largest)['own'])}) "
                     f"| {met(ratio <= STARTUP_FLATNESS_GOAL)} |")
    r1, r16 = f.beside(1, "records:1"), f.beside(16, "records:1")
    if r1 and r16:
        ratio = r16["own_per_parameter"] / r1["own_per_parameter"]
        lines.append(f"| the same with records, time | {ratio:.2f} "
                     f"({us(r1['own_per_parameter'])} and {us(r16['own_per_parameter'])} us) "
                     f"| {met(ratio <= STARTUP_FLATNESS_GOAL)} |")
    c1r = f.counted(1, True)
    largest = next((b for b in (16, 4) if f.counted(b, True)), None)
    if c1r and largest:
        ratio = f.counted(largest, True)["own"] / c1r["own"]
        lines.append(f"| the same with records, instructions, {largest} boards / 1 board "
                     f"| {ratio:.3f} ({num(c1r['own'])} and {num(f.counted(largest, True)['own'])})"
                     f" | {met(ratio <= STARTUP_FLATNESS_GOAL)} |")
    lan = [(b, f.beside(b, "round_trip_us:100")) for b in BOARDS]
    lan = [(b, e) for b, e in lan if e]
    if lan:
        boards = ", ".join(str(b) for b, _ in lan)
        own = ", ".join(f"{e['own_ratio']:.3f}" for _, e in lan)
        whole = ", ".join(f"{e['ratio']:.3f}" for _, e in lan)
        lines.append(f"| start-up at 100 us per wrapper call, without records: the library's "
                     f"part at most {LAN_GOAL} times the wrapper calls alone ({boards} boards) "
                     f"| {own} | {met(all(e['own_ratio'] <= LAN_GOAL for _, e in lan))} |")
        lines.append(f"| the same for the whole MorvaneConfig, asyn's part included | {whole} "
                     f"| {met(all(e['ratio'] <= LAN_GOAL for _, e in lan))} |")
    if f.dispatch_counts:
        owns = [f.dispatch_counts[r]["own"] for r in REQUESTS if r in f.dispatch_counts]
        lines.append(f"| dispatch: at most {DISPATCH_GOAL} instructions of the library's own per "
                     f"request | {num(min(owns))} to {num(max(owns))} "
                     f"| {met(max(owns) <= DISPATCH_GOAL)} |")
    own_memory = []
    whole_memory = []
    for boards in BOARDS:
        runs = f.memory_runs(boards, False)
        if runs:
            own_memory.append(median_of(runs, "model_heap_per_parameter") +
                              median_of(runs, "rest_heap_per_parameter"))
            whole_memory.append(max(median_of(runs, "heap_per_parameter"),
                                    median_of(runs, "resident_per_parameter")))
    if own_memory:
        lines.append(f"| memory: at most {MEMORY_GOAL} bytes per parameter, the library's own "
                     f"(model and maps) | {num(min(own_memory))} to {num(max(own_memory))} B "
                     f"| {met(max(own_memory) <= MEMORY_GOAL)} |")
        lines.append(f"| the same with asyn's parameter library (the whole port) "
                     f"| {num(min(whole_memory))} to {num(max(whole_memory))} B "
                     f"| {met(max(whole_memory) <= MEMORY_GOAL)} |")
    several = f.startup.get("BM_SeveralCratesBesideWrapperCalls/manual_time")
    four = f.beside(4, "round_trip_us:0")
    if several and four:
        ratio = several["own_per_parameter"] / four["own_per_parameter"]
        lines.append(f"| eight crates of 4 boards: the library's own cost per parameter at most "
                     f"{STARTUP_FLATNESS_GOAL} times one crate's | {ratio:.2f} "
                     f"| {met(ratio <= STARTUP_FLATNESS_GOAL)} |")
    return lines + [""]


def startup_section(f):
    lines = ["### Start-up", "",
             "Microseconds per parameter (medians); asyn's part is the port's construction and "
             "createParam, timed call by call inside each configuration; the library's own is "
             "what is left beyond the wrapper calls made alone.", "",
             "| boards | parameters | wrapper calls | wrapper calls alone | MorvaneConfig "
             "| asyn | of it createParam | library's own |",
             "|---:|---:|---:|---:|---:|---:|---:|---:|"]
    rows = [(str(b), f.beside(b, "round_trip_us:0")) for b in BOARDS]
    rows.append(("8 crates of 4", f.startup.get("BM_SeveralCratesBesideWrapperCalls/manual_time")))
    for label, e in rows:
        if e:
            lines.append(f"| {label} | {num(e['parameters'])} | {num(e['wrapper_calls'])} "
                         f"| {us(e['alone_per_parameter'])} | {us(e['start_up_per_parameter'])} "
                         f"| {us(e['asyn_per_parameter'])} "
                         f"| {us(e['create_param_per_parameter'])} "
                         f"| {us(e['own_per_parameter'])} |")
    lines += ["", "With records (the real dbLoadRecords into an in-process database), "
              "microseconds per parameter:", "",
              "| boards | records | MorvaneConfig | asyn | dbLoadRecords | library's own |",
              "|---:|---:|---:|---:|---:|---:|"]
    rows = [(str(b), f.beside(b, "records:1")) for b in BOARDS]
    rows.append(("8 crates of 4", f.startup.get(
        "BM_SeveralCratesBesideWrapperCalls/records:1/manual_time")))
    for label, e in rows:
        if e:
            lines.append(f"| {label} | {num(e['records'])} | {us(e['start_up_per_parameter'])} "
                         f"| {us(e['asyn_per_parameter'])} | {us(e['loader_per_parameter'])} "
                         f"| {us(e['own_per_parameter'])} |")
    lan = [(b, f.beside(b, "round_trip_us:100")) for b in BOARDS]
    if any(e for _, e in lan):
        lines += ["", "With a 100 us round trip per wrapper call (medians of 3, the ratios with "
                  "their standard deviation over the 3):", "",
                  "| boards | wrapper calls alone | MorvaneConfig | asyn | ratio "
                  "| ratio without asyn's part |",
                  "|---:|---:|---:|---:|---:|---:|"]
        for b, e in lan:
            if e:
                spread = f.startup_spread.get(
                    f"BM_StartUpBesideWrapperCalls/boards:{b}/round_trip_us:100/manual_time", {})
                asyn = e["asyn_port_ms"] + e["create_param_ms"]
                lines.append(f"| {b} | {num(e['wrapper_calls_alone_ms'])} ms "
                             f"| {num(e['start_up_ms'])} ms | {num(asyn)} ms "
                             f"| {e['ratio']:.3f} ± {spread.get('ratio', 0):.3f} "
                             f"| {e['own_ratio']:.3f} ± {spread.get('own_ratio', 0):.3f} |")
    counted = [(b, r, f.counted(b, r)) for r in (False, True) for b in BOARDS if f.counted(b, r)]
    if counted:
        lines += ["", "Instructions per parameter (callgrind, one configuration):", "",
                  "| boards | records | wrapper calls | asyn | of it createParam "
                  "| dbLoadRecords | library's own |",
                  "|---:|---|---:|---:|---:|---:|---:|"]
        for b, r, c in counted:
            lines.append(f"| {b} | {'yes' if r else 'no'} | {num(c['wrapper'])} "
                         f"| {num(c['asyn'])} | {num(c['create_param'])} "
                         f"| {num(c['record_loader'])} | {num(c['own'])} |")
    return lines + [""]


def dispatch_section(f):
    lines = ["### Dispatch", "",
             "Nanoseconds per request (medians): through asyn's client (queue and port thread), "
             "trace off and on; through the port's asyn interface under the port lock (no "
             "queue), in turns with the wrapper call alone, and their difference; the same "
             "two ways on a plain asynPortDriver port answering from its parameter library.", "",
             "| request | client | client, trace on | interface | wrapper call alone "
             "| difference | plain port, client | plain port, interface |",
             "|---|---:|---:|---:|---:|---:|---:|---:|"]

    def ns(entry, key="real_time"):
        return num(entry[key]) if entry else "-"
    for r in REQUESTS:
        off = f.dispatch.get(f"BM_Port/{r}/trace:0")
        if not off:
            continue
        interface = f.dispatch.get(f"BM_PortInterface/{r}/manual_time")
        lines.append(f"| {r} | {ns(off)} | {ns(f.dispatch.get(f'BM_Port/{r}/trace:1'))} "
                     f"| {ns(interface, 'port_ns')} | {ns(interface, 'wrapper_ns')} "
                     f"| {ns(interface, 'own_ns')} "
                     f"| {ns(f.dispatch.get(f'BM_ParameterLibrary/{r}'))} "
                     f"| {ns(f.dispatch.get(f'BM_ParameterLibraryInterface/{r}'))} |")
    if f.dispatch_counts:
        lines += ["", "Instructions per request (callgrind, 10 000 requests, every thread): the "
                  "driver's method, the wrapper call in it, the library's own part (in brackets "
                  "the asyn base-class calls it makes for its trace lines), the whole request "
                  "through the client, asyn's part of it (all but the driver's method) and the "
                  "same request on the plain port.", "",
                  "| request | driver's method | wrapper call | library's own | whole request "
                  "| asyn's part | plain port |",
                  "|---|---:|---:|---:|---:|---:|---:|"]
        for r in REQUESTS:
            c = f.dispatch_counts.get(r)
            if c:
                lines.append(f"| {r} | {num(c['method'])} | {num(c['wrapper'])} "
                             f"| {num(c['own'])} ({num(c['asyn_calls'])}) | {num(c['request'])} "
                             f"| {num(c['asyn_outside_method'])} | {num(c['plain_request'])} |")
    return lines + [""]


def memory_section(f):
    lines = ["### Memory", "",
             "Bytes added per parameter by one configuration (medians of 3 processes): resident "
             "set and heap in use, and the heap of the parts made on their own: the crate model, "
             "asyn's parameter library (every parameter on each of the port's 3 addresses) and "
             "the rest (the driver's maps).  With records, what the records in the database "
             "add.", "",
             "| boards | parameters | resident | heap | model | maps | library's own "
             "| asyn's parameter library | records | heap with records |",
             "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for b in BOARDS:
        plain = f.memory_runs(b, False)
        if not plain:
            continue
        records = f.memory_runs(b, True)
        model = median_of(plain, "model_heap_per_parameter")
        maps = median_of(plain, "rest_heap_per_parameter")
        heap = median_of(plain, "heap_per_parameter")
        with_records = median_of(records, "heap_per_parameter") if records else None
        record_count = median_of(records, "records_loaded") if records else None
        cells = [str(b), num(plain[0]["parameters"]),
                 num(median_of(plain, "resident_per_parameter")), num(heap), num(model),
                 num(maps), num(model + maps),
                 num(median_of(plain, "parameter_library_heap_per_parameter")),
                 f"{num(with_records - heap)} ({num(record_count)} records)"
                 if with_records else "-",
                 num(with_records) if with_records else "-"]
        lines.append("| " + " | ".join(cells) + " |")
    return lines + [""]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    f = Figures(sys.argv[1])
    lines = []
    context = f.startup_context
    if context:
        lines += [f"Run of {context.get('date', '?')}: {context.get('num_cpus', '?')} CPUs, "
                  f"load average "
                  f"{', '.join(f'{x:.1f}' for x in context.get('load_avg', []))} at the start.",
                  ""]
    lines += goals_section(f) + startup_section(f) + dispatch_section(f) + memory_section(f)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
