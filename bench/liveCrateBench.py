#!/usr/bin/env python3
"""Poll mode on quiet and live crates, measured from outside an IOC with the
CA clients of EPICS base.

    liveCrateBench.py poll BIN_DIR RESULTS_DIR      one port of 16 x 48, quiet then live
    liveCrateBench.py crates BIN_DIR RESULTS_DIR    1 and 4 ports of 16 x 48, quiet and live
    liveCrateBench.py summary RESULTS_DIR           the tables, with the goals

Each case starts the benchmark IOC (BIN_DIR/morvane_live_ioc, liveIocCommands.cpp)
from the top of the tree on a start-up script of its own: live benchmark crates
served by the simulator (liveCrate.h), poll mode at 1 s, one port per crate with
its records, configured and started at 0 latency; the IOC shell then takes the
benchmark's commands on standard input. "live" is the simulator's noise at
0.0005 (seed 1) with every channel ramping; "quiet" is the same crate, settled,
without noise. Channel Access goes over the loopback interface on a port of its
own, so that other IOCs on the machine are not seen. The IOC's CPU is the run time
of its threads (/proc/PID/task/*/schedstat). Run it pinned (taskset):
the IOC and every client inherit the pinning. The figures go to
RESULTS_DIR/poll.json and crates.json, each IOC's console to RESULTS_DIR/ioc-*.log.
MORVANE_LIVE_BOARDS and MORVANE_LIVE_SAMPLES (default 16 and 40) make a short
trial of the benchmark itself.
"""
import calendar
import json
import os
import random
import re
import socket
import statistics
import subprocess
import sys
import threading
import time

BOARDS = int(os.environ.get("MORVANE_LIVE_BOARDS", "16"))
PERIOD_S = 1
LATENCY_US = 1000
NOISE = "0.0005"
SAMPLES = int(os.environ.get("MORVANE_LIVE_SAMPLES", "40"))
QUEUE_PER_PORT = 40000  # callbackSetQueueSize: above a port's I/O Intr records

CPU_GOAL = 5.0             # per cent of a core, live, 1 ms a call
CAPUT_GOAL_S = 0.010       # caput with completion, max over 40
CHANGE_GOAL_S = 1.1        # a change at the crate shown by camonitor
CYCLE_CPU_RATIO_GOAL = 3.0  # poll thread's CPU per cycle, live over quiet, 0 latency

def free_port():
    """A port number free for both TCP and UDP on the loopback interface."""
    while True:
        port = random.randrange(20000, 40000, 2)
        try:
            for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
                for p in (port, port + 1):
                    with socket.socket(socket.AF_INET, kind) as s:
                        s.bind(("127.0.0.1", p))
            return port
        except OSError:
            continue


class Ca:
    """The environment and the tools of Channel Access on a port of its own."""

    def __init__(self, top):
        base = read_release(top, "EPICS_BASE")
        arch = subprocess.run(["perl", f"{base}/lib/perl/EpicsHostArch.pl"],
                              capture_output=True, text=True, check=True).stdout.strip()
        self.tools = f"{base}/bin/{arch}"
        port = free_port()
        self.env = dict(os.environ, EPICS_CA_SERVER_PORT=str(port),
                        EPICS_CA_REPEATER_PORT=str(port + 1),
                        EPICS_CA_ADDR_LIST="127.0.0.1", EPICS_CA_AUTO_ADDR_LIST="NO",
                        EPICS_CAS_INTF_ADDR_LIST="127.0.0.1", TZ="UTC")
        # A client that finds no repeater starts one; this one is there first.
        self.repeater = subprocess.Popen([f"{self.tools}/caRepeater"], env=self.env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def tool(self, name):
        return f"{self.tools}/{name}"

    def close(self):
        self.repeater.terminate()
        self.repeater.wait()


def read_release(top, name):
    with open(os.path.join(top, "configure", "RELEASE.local")) as f:
        for line in f:
            m = re.match(rf"\s*{name}\s*=\s*(\S+)", line)
            if m:
                return m.group(1)
    sys.exit(f"{name} is not in configure/RELEASE.local (scripts/platform)")


class Ioc:
    """The benchmark IOC with `ports` ports of 16 x 48, quiet or live."""

    def __init__(self, top, bin_dir, results, ca, name, ports, live, queue_size=None):
        self.name = name
        self.ports = [f"P{n}" for n in range(1, ports + 1)]
        script = os.path.join(results, f"ioc-{name}.cmd")
        lines = [f'dbLoadDatabase "{top}/bench/O.Common/liveIoc.dbd"',
                 "liveIoc_registerRecordDeviceDriver pdbbase",
                 f"benchServe {ports} {BOARDS}"]
        if live:
            lines.append("benchRamp")
        if queue_size:
            lines.append(f"callbackSetQueueSize {queue_size}")
        lines.append(f"MorvaneSetPollPeriod {PERIOD_S}")
        for n, port in enumerate(self.ports, 1):
            lines += [f'MorvaneSetEpicsPrefix "{port}:"',
                      f"MorvaneConfig {port} 2 10.0.1.{n} admin admin",
                      f"benchMark port-{port}"]
        lines += ['dbLoadRecords "' + os.path.join(results, "softOutput.db") + '"',
                  "benchMark configured", "iocInit", "benchMark running"]
        with open(os.path.join(results, "softOutput.db"), "w") as f:
            f.write('record(ao, "BENCH:SOFT") {\n    field(PREC, "3")\n}\n')
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        env = dict(ca.env, HVSIM_CRATE="", HVSIM_CLOCK="", HVSIM_LATENCY_US="",
                   HVSIM_NOISE=NOISE if live else "0", HVSIM_NOISE_SEED="1")
        self.log = open(os.path.join(results, f"ioc-{name}.log"), "w")
        self.lines = []
        self.changed = threading.Condition()
        self.started = time.time()
        self.process = subprocess.Popen([os.path.join(bin_dir, "morvane_live_ioc"), script],
                                        cwd=top, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, bufsize=1)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.cursor = 0

    def _read(self):
        for line in self.process.stdout:
            self.log.write(line)
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.changed.notify_all()

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def wait_for(self, pattern, timeout):
        """The match of the first line from the cursor on; the cursor moves past it."""
        deadline = time.time() + timeout
        with self.changed:
            while True:
                while self.cursor < len(self.lines):
                    m = re.search(pattern, self.lines[self.cursor])
                    self.cursor += 1
                    if m:
                        return m
                left = deadline - time.time()
                if left <= 0 or self.process.poll() is not None:
                    raise RuntimeError(f"IOC {self.name}: no line like '{pattern}'")
                self.changed.wait(left)

    def count(self, text):
        with self.changed:
            return sum(text in line for line in self.lines)

    def cpu_seconds(self):
        """The CPU time of the IOC's threads (schedstat: nanoseconds on a CPU)."""
        total = 0
        task_dir = f"/proc/{self.process.pid}/task"
        for task in os.listdir(task_dir):
            try:
                with open(f"{task_dir}/{task}/schedstat") as f:
                    total += int(f.read().split()[0])
            except FileNotFoundError:  # a thread that has just ended
                pass
        return total / 1e9

    def memory_kb(self, key):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
        return 0

    def cpu_percent(self, seconds):
        before, start = self.cpu_seconds(), time.time()
        time.sleep(seconds)
        return 100 * (self.cpu_seconds() - before) / (time.time() - start)

    def queue(self, reset):
        """cbLow's high-water mark and overflows from callbackQueueShow."""
        self.send(f"callbackQueueShow {1 if reset else 0}")
        m = self.wait_for(r"^\s*cbLow\s+(\d+)\s+(\d+)\s+(\d+)\s+\S+\s+(\d+)", 10)
        return {"high_water": int(m.group(1)), "size": int(m.group(3)),
                "overflows": int(m.group(4))}  # since iocInit

    def start_up(self):
        """Seconds from the start of the process to the end of each MorvaneConfig,
        of all of them with the soft record loaded, and of iocInit."""
        ports = [float(self.wait_for(rf"^bench_mark port-{port} (\S+)", 900).group(1))
                 for port in self.ports]
        configured = float(self.wait_for(r"^bench_mark configured (\S+)", 900).group(1))
        running = float(self.wait_for(r"^bench_mark running (\S+)", 900).group(1))
        each = [b - a for a, b in zip([self.started] + ports, ports)]
        return {"each_port_s": each, "configured_s": configured - self.started,
                "running_s": running - self.started}

    def stop(self):
        try:
            self.send("exit")
            self.process.wait(timeout=30)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        self.reader.join(timeout=5)
        self.log.close()


class Monitor:
    """camonitor on some records, with the client's receive time of each update."""

    def __init__(self, ca, records, client_time=True):
        self.updates = []
        self.changed = threading.Condition()
        self.process = subprocess.Popen(
            [ca.tool("camonitor"), "-t", "c" if client_time else "n"] + records,
            env=ca.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pattern = re.compile(r"^(\S+)\s+(?:\((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)(\.\d+)\))?\s*(\S+)")
        for line in self.process.stdout:
            m = pattern.match(line)
            if not m:
                continue
            at = None
            if m.group(2):
                at = calendar.timegm(time.strptime(m.group(2), "%Y-%m-%d %H:%M:%S")) + \
                    float(m.group(3))
            with self.changed:
                self.updates.append((m.group(1), at, m.group(4)))
                self.changed.notify_all()

    def wait_for(self, record, value, timeout):
        """The receive time of the first update of record to value, or None."""
        deadline = time.time() + timeout
        with self.changed:
            while True:
                for name, at, shown in self.updates:
                    if name == record and abs(float(shown) - value) < 1e-3:
                        return at
                left = deadline - time.time()
                if left <= 0:
                    return None
                self.changed.wait(left)

    def first(self, record, timeout):
        """Whether camonitor showed the record's value at connection within timeout."""
        deadline = time.time() + timeout
        with self.changed:
            while not any(name == record for name, _, _ in self.updates):
                left = deadline - time.time()
                if left <= 0:
                    return False
                self.changed.wait(left)
            return True

    def values(self, record):
        with self.changed:
            return [float(v) for name, _, v in self.updates if name == record]

    def stop(self):
        self.process.terminate()
        self.process.wait()


def series(values):
    values = sorted(v for v in values if v is not None)
    if not values:
        return {"n": 0}
    return {"n": len(values), "median": statistics.median(values), "max": values[-1],
            "min": values[0], "values": values}


def load_average():
    with open("/proc/loadavg") as f:
        return [float(x) for x in f.read().split()[:3]]


def say(text):
    print(text, flush=True)


def cycle_figures(ioc, ca, port):
    """Calls per whole cycle (the simulator's call log) and cycle times."""
    monitor = Monitor(ca, [f"{port}:DRV:POLL_CYCLE:Rd"], client_time=False)
    ioc.send("benchCycleCalls 6.5")
    m = ioc.wait_for(r"^bench_cycle_calls handle \d+:([\d ]*) bound (\d+)", 30)
    monitor.stop()
    cycles = monitor.values(f"{port}:DRV:POLL_CYCLE:Rd")[1:]  # the first is the value at connection
    return {"calls_per_cycle": [int(x) for x in m.group(1).split()],
            "bound": int(m.group(2)), "cycle_s": series(cycles)}


def change_figures(ioc, ca, port, rng):
    """A change of V0Set made at the crate until camonitor shows it on V0SET:Rd."""
    slot = BOARDS - 1
    records = [f"{port}:S{slot:02d}:C{ch:02d}:V0SET:Rd" for ch in range(4)]
    monitor = Monitor(ca, records)
    for record in records:
        if not monitor.first(record, 10):
            raise RuntimeError(f"camonitor: no first value of {record}")
    delays = []
    for i in range(SAMPLES):
        time.sleep(rng.uniform(0.1, 1.0))
        channel, value = i % 4, 1000 + i
        ioc.send(f"benchChange 0 {slot} {channel} {value}")
        changed = float(ioc.wait_for(r"^bench_change \S+ \S+ \S+ (\S+)", 10).group(1))
        shown = monitor.wait_for(records[channel], value, 5)
        delays.append(shown - changed if shown is not None else None)
    monitor.stop()
    missed = sum(d is None for d in delays)
    return dict(series(delays), missed=missed)


# CA's put with completion: a WRITE_NOTIFY request (command 19) and its reply.
NOTIFY_SENT = re.compile(r'^\d+\s+([\d.]+) sendto\(\d+, "\\x00\\x13')
NOTIFY_BACK = re.compile(r'^\d+\s+([\d.]+) (?:<\.\.\. recvfrom resumed>|recvfrom\(\d+, )'
                         r'"\\x00\\x13')


def caput(ca, record, value, trace=None):
    """Seconds the whole caput -c took, and with trace (a file) the seconds from
    its put request to the completion's reply, from strace's time stamps of the
    client's own socket calls; None when the put failed."""
    command = [ca.tool("caput"), "-c", "-w", "5", record, str(value)]
    if trace:
        command = ["strace", "-f", "-ttt", "-xx", "-s", "16", "-e", "trace=sendto,recvfrom",
                   "-o", trace] + command
    start = time.perf_counter()
    done = subprocess.run(command, env=ca.env, capture_output=True, text=True)
    took = time.perf_counter() - start
    if done.returncode != 0 or "New" not in done.stdout:
        return None
    if not trace:
        return took
    sent = back = None
    with open(trace) as f:
        for line in f:
            m = NOTIFY_SENT.match(line)
            if m and sent is None:
                sent = float(m.group(1))
            m = NOTIFY_BACK.match(line)
            if m and sent is not None and back is None:
                back = float(m.group(1))
    return back - sent if sent is not None and back is not None else None


def caput_figures(ca, port, rng, results):
    """caput -c on setpoints of the port: the whole command, and its put with
    completion (request to reply); the latter also on a soft ao record of the
    same IOC, what CA takes by itself."""
    slot = BOARDS - 1
    trace = os.path.join(results, "caput.strace")
    whole, port_times, soft_times = [], [], []
    for i in range(SAMPLES):
        record = f"{port}:S{slot:02d}:C{4 + i % 4:02d}:V0SET:St"
        time.sleep(rng.uniform(0.1, 0.5))
        port_times.append(caput(ca, record, 1500 + i, trace))
        time.sleep(rng.uniform(0.1, 0.5))
        soft_times.append(caput(ca, "BENCH:SOFT", i, trace))
        time.sleep(rng.uniform(0.1, 0.5))
        whole.append(caput(ca, record, 1700 + i))
    return {name: dict(series(times), failed=sum(t is None for t in times))
            for name, times in (("port", port_times), ("soft", soft_times), ("whole", whole))}


def poll_case(top, bin_dir, results, ca, live):
    name = "live" if live else "quiet"
    say(f"--- poll, one port of {BOARDS} x 48, {name}")
    rng = random.Random(7)
    ioc = Ioc(top, bin_dir, results, ca, f"poll-{name}", 1, live, QUEUE_PER_PORT)
    try:
        figures = {"load_average_start": load_average()}
        figures["start_up"] = ioc.start_up()
        time.sleep(3)
        figures["queue_at_start"] = ioc.queue(reset=True)
        figures["cpu_percent_latency_0"] = ioc.cpu_percent(20)
        ioc.send(f"benchLatency {LATENCY_US}")
        time.sleep(3)
        figures["cpu_percent_latency_1ms"] = ioc.cpu_percent(20)
        figures["resident_kb"] = ioc.memory_kb("VmRSS")
        figures.update(cycle_figures(ioc, ca, "P1"))
        figures["change_to_camonitor_s"] = change_figures(ioc, ca, "P1", rng)
        figures["caput_s"] = caput_figures(ca, "P1", rng, results)
        figures["queue_running"] = ioc.queue(reset=False)
        figures["ring_buffer_full_lines"] = ioc.count("ring buffer full")
        figures["load_average_end"] = load_average()
    finally:
        ioc.stop()
    say(json.dumps(brief(figures)))
    return figures


def queue_case(top, bin_dir, results, ca):
    """The live port with base's default callback queue (2000 per priority)."""
    say(f"--- poll, one port of {BOARDS} x 48, live, default callback queue")
    ioc = Ioc(top, bin_dir, results, ca, "poll-live-default-queue", 1, True)
    try:
        figures = {"start_up": ioc.start_up()}
        time.sleep(3)
        figures["ring_buffer_full_lines_at_start"] = ioc.count("ring buffer full")
        figures["queue_at_start"] = ioc.queue(reset=True)
        time.sleep(10)
        figures["queue_latency_0"] = ioc.queue(reset=True)
        ioc.send(f"benchLatency {LATENCY_US}")
        time.sleep(10)
        figures["queue_latency_1ms"] = ioc.queue(reset=True)
        figures["ring_buffer_full_lines_running"] = ioc.count("ring buffer full")
        # A cut link gives every polled item an error status at once, and the
        # first cycle after it reads everything anew.
        ioc.send("hvsimSetReachable 0 0")
        time.sleep(5)
        figures["queue_cut"] = ioc.queue(reset=True)
        ioc.send("hvsimSetReachable 0 1")
        time.sleep(8)
        figures["queue_back"] = ioc.queue(reset=False)
        figures["ring_buffer_full_lines"] = ioc.count("ring buffer full")
    finally:
        ioc.stop()
    say(json.dumps(figures))
    return figures


def cycle_cpu(bin_dir, top):
    """The in-process poll thread's CPU per cycle at 0 latency (pollBench.cpp, cpu)."""
    say(f"--- in-process cycles at 0 latency, {BOARDS} x 48: quiet, noise, live")
    done = subprocess.run([os.path.join(bin_dir, "morvane_poll_bench"), str(BOARDS), "cpu"],
                          cwd=top, capture_output=True, text=True, check=True,
                          env=dict(os.environ, HVSIM_NOISE="", HVSIM_NOISE_SEED="1"))
    figures = {}
    for line in done.stdout.splitlines():
        say(line)
        m = re.match(r"cycle_thread_cpu_s_(\w+):.*\(median (\S+), max (\S+)\)", line)
        if m:
            figures[m.group(1)] = {"median": float(m.group(2)), "max": float(m.group(3))}
        m = re.match(r"process_cpu_s_per_cycle_(\w+): (\S+)", line)
        if m:
            figures.setdefault("process", {})[m.group(1)] = float(m.group(2))
    return figures


def brief(figures):
    """The figures without the sample lists, for the console."""
    if isinstance(figures, dict):
        return {k: brief(v) for k, v in figures.items() if k != "values"}
    return figures


def run_poll(top, bin_dir, results):
    ca = Ca(top)
    try:
        figures = {"cpus": sorted(os.sched_getaffinity(0)),
                   "cycle_cpu": cycle_cpu(bin_dir, top),
                   "quiet": poll_case(top, bin_dir, results, ca, False),
                   "live": poll_case(top, bin_dir, results, ca, True),
                   "default_queue": queue_case(top, bin_dir, results, ca)}
    finally:
        ca.close()
    with open(os.path.join(results, "poll.json"), "w") as f:
        json.dump(figures, f, indent=1)


def crates_case(top, bin_dir, results, ca, ports, live):
    name = f"{ports}-{'live' if live else 'quiet'}"
    say(f"--- {ports} port(s) of {BOARDS} x 48 in one IOC, {'live' if live else 'quiet'}")
    ioc = Ioc(top, bin_dir, results, ca, f"crates-{name}", ports, live, QUEUE_PER_PORT * ports)
    try:
        figures = {"load_average_start": load_average(), "start_up": ioc.start_up()}
        time.sleep(3)
        figures["resident_kb"] = ioc.memory_kb("VmRSS")
        figures["queue_at_start"] = ioc.queue(reset=True)
        figures["cpu_percent_latency_0"] = ioc.cpu_percent(20)
        ioc.send(f"benchLatency {LATENCY_US}")
        time.sleep(3)
        figures["cpu_percent_latency_1ms"] = ioc.cpu_percent(20)
        monitor = Monitor(ca, [f"{p}:DRV:POLL_CYCLE:Rd" for p in ioc.ports], client_time=False)
        time.sleep(5.5)
        monitor.stop()
        figures["cycle_s"] = series(sum((monitor.values(f"{p}:DRV:POLL_CYCLE:Rd")[1:]
                                         for p in ioc.ports), []))
        figures["resident_kb_end"] = ioc.memory_kb("VmRSS")
        figures["ring_buffer_full_lines"] = ioc.count("ring buffer full")
        figures["load_average_end"] = load_average()
    finally:
        ioc.stop()
    say(json.dumps(brief(figures)))
    return figures


def run_crates(top, bin_dir, results):
    ca = Ca(top)
    try:
        figures = {f"{ports}-{'live' if live else 'quiet'}":
                   crates_case(top, bin_dir, results, ca, ports, live)
                   for ports in (1, 4) for live in (False, True)}
    finally:
        ca.close()
    with open(os.path.join(results, "crates.json"), "w") as f:
        json.dump(figures, f, indent=1)


def met(ok):
    return "met" if ok else "**not met**"


def ms(seconds):
    return f"{seconds * 1e3:.1f} ms"


def summary(results):
    lines = []
    path = os.path.join(results, "poll.json")
    if os.path.exists(path):
        with open(path) as f:
            poll = json.load(f)
        lines += poll_tables(poll)
    path = os.path.join(results, "crates.json")
    if os.path.exists(path):
        with open(path) as f:
            crates = json.load(f)
        lines += crates_tables(crates)
    print("\n".join(lines))


def poll_tables(poll):
    q, l = poll["quiet"], poll["live"]
    lines = [f"### Poll mode, {BOARDS} x 48, {LATENCY_US // 1000} ms a call, poll at "
             f"{PERIOD_S} s: quiet and live", "",
             "| figure | quiet | live | goal (live) | |", "|---|---|---|---|---|"]
    cpu_q, cpu_l = q["cpu_percent_latency_1ms"], l["cpu_percent_latency_1ms"]
    lines.append(f"| the IOC's CPU, 1 ms a call | {cpu_q:.2f} % | {cpu_l:.2f} % | "
                 f"at most {CPU_GOAL:g} % | {met(cpu_l <= CPU_GOAL)} |")
    lines.append(f"| the same at 0 latency | {q['cpu_percent_latency_0']:.2f} % | "
                 f"{l['cpu_percent_latency_0']:.2f} % | | |")
    for key in ("median", "max"):
        pq, pl = q["caput_s"]["port"], l["caput_s"]["port"]
        goal = f"at most {ms(CAPUT_GOAL_S)}" if key == "max" else ""
        verdict = met(pl["max"] <= CAPUT_GOAL_S and pl["failed"] == 0) if key == "max" else ""
        lines.append(f"| `caput -c` on a setpoint: put to completion, {key} of {pq['n']} / "
                     f"{pl['n']} | {ms(pq[key])} | {ms(pl[key])} | {goal} | {verdict} |")
    for key in ("median", "max"):
        sq, sl = q["caput_s"]["soft"], l["caput_s"]["soft"]
        lines.append(f"| the same on a soft ao record of the same IOC, {key} | "
                     f"{ms(sq[key])} | {ms(sl[key])} | | |")
    for key in ("median", "max"):
        wq, wl = q["caput_s"]["whole"], l["caput_s"]["whole"]
        lines.append(f"| the whole `caput -c` command (start, search, connect, get, put, get), "
                     f"{key} | {ms(wq[key])} | {ms(wl[key])} | | |")
    for key in ("median", "max"):
        cq, cl = q["change_to_camonitor_s"], l["change_to_camonitor_s"]
        goal = f"within {CHANGE_GOAL_S:g} s" if key == "max" else ""
        verdict = met(cl["max"] <= CHANGE_GOAL_S and cl["missed"] == 0) if key == "max" else ""
        lines.append(f"| a change at the crate shown by `camonitor`, {key} of {cq['n']} / "
                     f"{cl['n']} | {cq[key]:.3f} s | {cl[key]:.3f} s | {goal} | {verdict} |")
    for key in ("median", "max"):
        lines.append(f"| poll cycle, {key} of {q['cycle_s']['n']} / {l['cycle_s']['n']} | "
                     f"{q['cycle_s'][key]:.3f} s | {l['cycle_s'][key]:.3f} s | | |")
    exact = all(c == q["bound"] for c in q["calls_per_cycle"] + l["calls_per_cycle"])
    lines.append(f"| wrapper calls per cycle (whole cycles seen) / bound | "
                 f"{', '.join(map(str, q['calls_per_cycle']))} / {q['bound']} | "
                 f"{', '.join(map(str, l['calls_per_cycle']))} / {l['bound']} | "
                 f"exactly the bound | {met(exact)} |")
    cycle = poll.get("cycle_cpu", {})
    if "quiet" in cycle and "live" in cycle:
        ratio = cycle["live"]["median"] / cycle["quiet"]["median"]
        lines.append(f"| poll thread's CPU per cycle, 0 latency (in process), median of 10 | "
                     f"{ms(cycle['quiet']['median'])} | {ms(cycle['live']['median'])} "
                     f"(ratio {ratio:.2f}; noise alone {ms(cycle['noise']['median'])}) | "
                     f"ratio at most {CYCLE_CPU_RATIO_GOAL:g} | "
                     f"{met(ratio <= CYCLE_CPU_RATIO_GOAL)} |")
    lines.append(f"| start-up to iocRun, 0 latency | {q['start_up']['running_s']:.1f} s | "
                 f"{l['start_up']['running_s']:.1f} s | | |")
    lines.append(f"| resident memory | {q['resident_kb'] / 1024:.0f} MB | "
                 f"{l['resident_kb'] / 1024:.0f} MB | | |")
    lines.append(f"| callback queue cbLow: high-water at start-up / running (size) | "
                 f"{q['queue_at_start']['high_water']} / {q['queue_running']['high_water']} "
                 f"({q['queue_at_start']['size']}) | {l['queue_at_start']['high_water']} / "
                 f"{l['queue_running']['high_water']} ({l['queue_at_start']['size']}) | | |")
    lines.append("")
    lines.append(f"Load average {q['load_average_start']} at the start of the quiet IOC, "
                 f"{l['load_average_end']} at the end of the live one; CPUs {poll.get('cpus')}.")
    d = poll.get("default_queue")
    if d:
        def queue(key):
            return (f"at most {d[key]['high_water']} waiting, full "
                    f"{d[key]['overflows']} times since iocInit")
        lines += ["", f"Live, base's default callback queue ({d['queue_at_start']['size']}): "
                  f"by the end of start-up {queue('queue_at_start')}, "
                  f"{d['ring_buffer_full_lines_at_start']} 'ring buffer full' lines; "
                  f"then 10 s at 0 latency: {queue('queue_latency_0')}; 10 s at 1 ms a call: "
                  f"{queue('queue_latency_1ms')}; the link cut for 5 s: {queue('queue_cut')}; "
                  f"back for 8 s: {queue('queue_back')}; {d['ring_buffer_full_lines']} lines "
                  f"in all."]
    return lines + [""]


def crates_tables(crates):
    lines = [f"### 1 and 4 ports of {BOARDS} x 48 in one IOC, poll at {PERIOD_S} s", "",
             "| figure | 1 quiet | 4 quiet | 4 / 1 | 1 live | 4 live | 4 / 1 | goal | |",
             "|---|---|---|---|---|---|---|---|---|"]

    def row(text, value, fmt, goal=""):
        cells, ok = [], True
        for kind in ("quiet", "live"):
            one, four = value(crates[f"1-{kind}"]), value(crates[f"4-{kind}"])
            ratio = four / one if one else float("inf")
            ok = ok and ratio <= 4
            cells += [fmt(one), fmt(four), f"{ratio:.2f}"]
        verdict = met(ok) if goal else ""
        lines.append(f"| {text} | " + " | ".join(cells) + f" | {goal} | {verdict} |")

    row("start-up to iocRun, 0 latency", lambda c: c["start_up"]["running_s"],
        lambda v: f"{v:.1f} s")
    row("the same, to the end of the last MorvaneConfig", lambda c: c["start_up"]["configured_s"],
        lambda v: f"{v:.1f} s")
    row("resident memory", lambda c: c["resident_kb"] / 1024, lambda v: f"{v:.0f} MB",
        "at most linear (4 / 1 at most 4)")
    row("the IOC's CPU, 1 ms a call", lambda c: c["cpu_percent_latency_1ms"],
        lambda v: f"{v:.2f} %", "at most linear")
    row("the IOC's CPU, 0 latency", lambda c: c["cpu_percent_latency_0"],
        lambda v: f"{v:.2f} %", "at most linear")
    row("poll cycle, median, 1 ms a call", lambda c: c["cycle_s"]["median"],
        lambda v: f"{v:.3f} s")
    for kind in ("quiet", "live"):
        each = crates[f"4-{kind}"]["start_up"].get("each_port_s")
        if each:
            lines.append(f"| each MorvaneConfig of the 4, {kind} (the first with the process's "
                         f"start) | " + ", ".join(f"{t:.1f} s" for t in each) +
                         " | | | | | | | |")
    loads = [crates[k]["load_average_start"][0] for k in crates]
    lines += ["", f"Load average (1 min) at the start of each IOC: {loads}.", ""]
    return lines


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "summary":
        summary(sys.argv[2])
        return
    if len(sys.argv) != 4 or sys.argv[1] not in ("poll", "crates"):
        sys.exit(__doc__)
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    bin_dir, results = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    os.makedirs(results, exist_ok=True)
    (run_poll if sys.argv[1] == "poll" else run_crates)(top, bin_dir, results)
    summary(results)


if __name__ == "__main__":
    main()
