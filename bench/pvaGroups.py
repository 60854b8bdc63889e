#!/usr/bin/env python3
"""What the PV Access groups cost: the simulation IOC on a crate of 16
boards of 48 channels, its port configured by iocsh/morvane.iocsh with
PVA_GROUPS=0, with PVA_GROUPS=1, and with PVA_GROUPS=1 but pvxs's IOC
support switched off (PVXS_QSRV_ENABLE=NO: the tags are loaded, nothing
reads them), one fresh process per run.  Prints per run and as medians: the
seconds the snippet's configuration takes (the group tags are loaded there),
the seconds iocInit takes (pvxs's IOC support reads the tags and builds the
groups there), the CPU seconds the process has used once iocInit is done
(steadier than the times on a busy machine), the IOC's resident memory once
it runs, and the milliseconds a pvxget of one channel (its group, or its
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


def one_run(top, scratch, groups, qsrv, env):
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
cd "{scratch}"
iocInit
date
""")
    ioc = subprocess.Popen([os.path.join(top, "bin", arch, "morvaneSimIoc"), script],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True,
                           env=dict(env, PVXS_QSRV_ENABLE="YES" if qsrv else "NO"))
    dates = []
    for line in ioc.stdout:
        if re.match(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d+\s*$", line):
            dates.append(stamp(line))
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
    get_ms, lines = float("nan"), 0
    if qsrv:
        start = time.monotonic()
        got = subprocess.run([pvxget, "-w", "10", pv], capture_output=True, text=True, env=env)
        get_ms = 1e3 * (time.monotonic() - start)
        lines = len(got.stdout.splitlines())
    ioc.stdin.write("exit\n")
    ioc.stdin.close()
    ioc.wait(timeout=60)
    if qsrv and got.returncode != 0:
        raise RuntimeError(f"pvxget {pv} failed: {got.stdout}{got.stderr}")
    return {"groups": groups, "qsrv": qsrv, "configure_s": dates[1] - dates[0],
            "iocinit_s": dates[2] - dates[1], "cpu_s": cpu, "rss_mib": rss, "pvxget_ms": get_ms,
            "pvxget_lines": lines}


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
        modes = [(0, True), (1, True), (1, False)]
        figures = {mode: [] for mode in modes}
        with open(results, "w") as out:
            for _ in range(runs):
                for mode in modes:
                    run = one_run(top, scratch, *mode, env)
                    figures[mode].append(run)
                    out.write(json.dumps(run) + "\n")
                    print(json.dumps(run), flush=True)
    keys = ("configure_s", "iocinit_s", "cpu_s", "rss_mib", "pvxget_ms")
    medians = {mode: {key: statistics.median(run[key] for run in figures[mode]) for key in keys}
               for mode in modes}
    for (groups, qsrv), med in medians.items():
        print(f"PVA_GROUPS={groups}{'' if qsrv else ', pvxs IOC support off'}: "
              f"configuration {med['configure_s']:.2f} s, iocInit {med['iocinit_s']:.2f} s, "
              f"CPU {med['cpu_s']:.2f} s, resident {med['rss_mib']:.0f} MiB"
              + (f", pvxget of one channel {med['pvxget_ms']:.0f} ms" if qsrv else "")
              + f" (medians of {runs})")
    base, groups, tags = medians[(0, True)], medians[(1, True)], medians[(1, False)]
    print(f"The groups of {BOARDS * CHANNELS} channels cost: "
          f"{groups['configure_s'] - base['configure_s']:+.2f} s of configuration, "
          f"{groups['iocinit_s'] - base['iocinit_s']:+.2f} s of iocInit, "
          f"{groups['cpu_s'] - base['cpu_s']:+.2f} s of CPU, "
          f"{groups['rss_mib'] - base['rss_mib']:+.0f} MiB resident, of which the tags alone "
          f"{tags['rss_mib'] - medians[(0, True)]['rss_mib']:+.0f} MiB "
          f"(with pvxs's IOC support off, which leaves the records unserved over PV Access)")


if __name__ == "__main__":
    main()
