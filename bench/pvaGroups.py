#!/usr/bin/env python3
"""What the PV Access groups cost: the simulation IOC on a crate of 16
boards of 48 channels, its port configured by iocsh/morvane.iocsh with
PVA_GROUPS=0 and =1, one fresh process per run.  Prints per run and as
medians: the seconds the snippet's configuration takes (the group tags are
loaded there), the IOC's resident memory after it (before iocInit), the
seconds iocInit takes (pvxs's IOC support reads the tags and builds the
groups there), the CPU seconds the process has used once iocInit is done
(steadier than the times on a busy machine), the resident memory once the
IOC runs, and the milliseconds a pvxget of one channel (its group, or its
VMon record without groups) takes from the start of the client to its
answer.

usage: pvaGroups.py TOP ARCH RESULTS_FILE [RUNS]
(ARCH: the EPICS host architecture, as scripts/bench names it)
"""
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from datetime import datetime

BOARDS = 16
CHANNELS = 48


def channel_parameters():
    numeric = [("V0Set", "RW", 2, 0), ("I0Set", "RW", 1, -6), ("V1Set", "RW", 2, 0),
               ("I1Set", "RW", 1, -6), ("RUp", "RW", 7, 0), ("RDWn", "RW", 7, 0),
               ("Trip", "RW", 8, 0), ("SVMax", "RW", 2, 0), ("VMon", "RO", 2, 0),
               ("IMon", "RO", 1, -6)]
    parameters = [{"name": name, "type": "numeric", "mode": mode, "value": 10, "min": 0,
                   "max": 3000, "unit": unit, "exp": exp}
                  for name, mode, unit, exp in numeric]
    parameters.append({"name": "Status", "type": "chstatus", "mode": "RO", "value": 0})
    parameters += [{"name": name, "type": "onoff", "value": 0} for name in ("Pw", "POn", "PDwn")]
    parameters += [{"name": name, "type": "binary", "value": 1}
                   for name in ("ChToGroup", "TripInt", "TripExt")]
    return parameters


def crate():
    board = {"model": "A7030", "description": "48 Ch 3kV 1mA", "serial": 1, "firmware": [1, 0],
             "parameters": [{"name": "BdStatus", "type": "bdstatus", "mode": "RO"},
                            {"name": "HVMax", "type": "numeric", "mode": "RO", "value": 3000,
                             "max": 3000, "unit": 2},
                            {"name": "Temp", "type": "numeric", "mode": "RO", "value": 30,
                             "max": 100, "unit": 4}],
             "channels": CHANNELS, "channelParameters": channel_parameters()}
    slots = []
    for slot in range(BOARDS):
        slots.append(dict(board, serial=slot + 1))
    return {"systemType": 2,
            "properties": [{"name": "Name", "type": "string", "value": "bench"}],
            "slots": slots}


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
        udp.bind(("127.0.0.1", 0))
        return udp.getsockname()[1]


def stamp(line):
    return datetime.strptime(line.strip(), "%Y/%m/%d %H:%M:%S.%f").timestamp()


def memory_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def one_run(top, scratch, groups, env):
    arch = env["EPICS_HOST_ARCH"]
    script = os.path.join(scratch, f"st{groups}.cmd")
    with open(script, "w") as f:
        f.write(f"""epicsEnvSet("TOP", "{top}")
cd "$(TOP)"
dbLoadDatabase "dbd/morvaneSimIoc.dbd"
morvaneSimIoc_registerRecordDeviceDriver pdbbase
date
iocshLoad("iocsh/morvane.iocsh", "PORT=BENCH,SYSTEM=2,IP=127.0.0.1,USER=admin,PASSWORD_FILE={scratch}/password,PREFIX=BN:,PVA_GROUPS={groups}")
date
epicsThreadSleep 1.5
cd "{scratch}"
iocInit
date
""")
    # Line-buffered, so that each line comes when the IOC prints it.
    ioc = subprocess.Popen(["stdbuf", "-oL", os.path.join(top, "bin", arch, "morvaneSimIoc"),
                            script],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True, env=env)
    dates = []
    configured_rss = float("nan")
    for line in ioc.stdout:
        if re.match(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d+\s*$", line):
            dates.append(stamp(line))
            if len(dates) == 2:
                time.sleep(0.5)
                configured_rss = memory_mib(ioc.pid)
            if len(dates) == 3:
                break
    if len(dates) != 3:
        ioc.kill()
        raise RuntimeError("the IOC did not start")
    cpu = cpu_seconds(ioc.pid)
    time.sleep(2)
    rss = memory_mib(ioc.pid)
    pv = "BN:S07:C23" if groups else "BN:S07:C23:VMON:Rd"
    pvxget = os.path.join(env["PVXS_BIN"], "pvxget")
    start = time.monotonic()
    got = subprocess.run([pvxget, "-w", "10", pv], capture_output=True, text=True, env=env)
    get_ms = 1e3 * (time.monotonic() - start)
    ioc.stdin.write("exit\n")
    ioc.stdin.close()
    ioc.wait(timeout=60)
    if got.returncode != 0:
        raise RuntimeError(f"pvxget {pv} failed: {got.stdout}{got.stderr}")
    # The pause before iocInit is not iocInit's.
    return {"groups": groups, "configure_s": dates[1] - dates[0],
            "configured_rss_mib": configured_rss, "iocinit_s": dates[2] - dates[1] - 1.5,
            "cpu_s": cpu, "rss_mib": rss, "pvxget_ms": get_ms,
            "pvxget_lines": len(got.stdout.splitlines())}


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    top, arch, results = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    runs = int(sys.argv[4]) if len(sys.argv) == 5 else 3
    with open(os.path.join(top, "configure", "RELEASE.local")) as f:
        pvxs = re.search(r"^PVXS\s*=\s*(\S+)", f.read(), re.M)
    if not pvxs:
        sys.exit("pvaGroups.py: configure/RELEASE.local names no PVXS: no PV Access to measure")
    env = dict(os.environ)
    env["EPICS_HOST_ARCH"] = arch
    env["PVXS_BIN"] = os.path.join(pvxs.group(1), "bin", arch)
    with tempfile.TemporaryDirectory(prefix="morvane-pva-bench-") as scratch:
        with open(os.path.join(scratch, "crate.json"), "w") as f:
            json.dump(crate(), f)
        password = os.path.join(scratch, "password")
        with open(os.open(password, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write("admin\n")
        ca, pva, udp = free_port(), free_port(), free_port()
        env.update({"HVSIM_CRATE": os.path.join(scratch, "crate.json"), "HVSIM_CLOCK": "manual",
                    "HVSIM_LATENCY_US": "", "HVSIM_NOISE": "",
                    "EPICS_CA_ADDR_LIST": "127.0.0.1", "EPICS_CA_AUTO_ADDR_LIST": "NO",
                    "EPICS_CAS_INTF_ADDR_LIST": "127.0.0.1", "EPICS_CA_SERVER_PORT": str(ca),
                    "EPICS_PVA_ADDR_LIST": "127.0.0.1", "EPICS_PVA_AUTO_ADDR_LIST": "NO",
                    "EPICS_PVAS_INTF_ADDR_LIST": "127.0.0.1",
                    "EPICS_PVA_SERVER_PORT": str(pva), "EPICS_PVA_BROADCAST_PORT": str(udp)})
        figures = {0: [], 1: []}
        with open(results, "w") as out:
            for _ in range(runs):
                for groups in (0, 1):
                    run = one_run(top, scratch, groups, env)
                    figures[groups].append(run)
                    out.write(json.dumps(run) + "\n")
                    print(json.dumps(run), flush=True)
    # The crate information file each run wrote.
    try:
        os.remove("/tmp/Morvane_BENCH_crateInfo.txt")
    except FileNotFoundError:
        pass
    keys = ("configure_s", "configured_rss_mib", "iocinit_s", "cpu_s", "rss_mib", "pvxget_ms")
    med = {groups: {key: statistics.median(run[key] for run in figures[groups]) for key in keys}
           for groups in (0, 1)}
    for groups in (0, 1):
        m = med[groups]
        print(f"PVA_GROUPS={groups}: configuration {m['configure_s']:.2f} s "
              f"({m['configured_rss_mib']:.0f} MiB resident after it), "
              f"iocInit {m['iocinit_s']:.2f} s, CPU to iocRun {m['cpu_s']:.2f} s, "
              f"resident {m['rss_mib']:.0f} MiB, pvxget of one channel "
              f"{m['pvxget_ms']:.0f} ms (medians of {runs})")
    diff = {key: med[1][key] - med[0][key] for key in keys}
    print(f"The groups of {BOARDS * CHANNELS} channels cost: "
          f"{diff['configure_s']:+.2f} s of configuration "
          f"({diff['configured_rss_mib']:+.1f} MiB for the tags), "
          f"{diff['iocinit_s']:+.2f} s of iocInit, {diff['cpu_s']:+.2f} s of CPU, "
          f"{diff['rss_mib']:+.0f} MiB resident once the IOC runs")


if __name__ == "__main__":
    main()
