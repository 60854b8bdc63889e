#!/usr/bin/env perl
# The simulation IOC booted as a user boots it, its crate configured by the
# module's snippet, on a small described crate and the manual clock, read and written by real Channel Access and PV Access
# clients in other processes, with the simulator's shell commands typed into
# its standard input.  Every wait is for an answer or a monitor update, each
# with a time limit.

use strict;
use warnings;

use File::Path qw(remove_tree);
use File::Temp qw(tempdir);
use IO::Select;
use IO::Socket::INET;
use IPC::Open3;
use Symbol qw(gensym);
use Test::More;

my $top  = '@TOP@';
my $arch = '@ARCH@';
my $base = '@EPICS_BASE@';
my $pvxs = '@PVXS@';

my $ioc_program = "$top/bin/$arch/morvaneSimIoc";
plan skip_all => "no simulation IOC ($ioc_program): HVSIM is not set"
    unless -x $ioc_program;

# No PVXS in configure/RELEASE.local leaves its name unexpanded.
my $have_pva = $pvxs !~ m/^@/ && -x "$pvxs/bin/$arch/pvxget";
my $ca_bin  = "$base/bin/$arch";
my $pva_bin = "$pvxs/bin/$arch";

my $prefix = 'E2E:';
my $port   = "E2E$$";
my $ch0    = "${prefix}S00:C00";
my $ch1    = "${prefix}S00:C01";
my $ch2    = "${prefix}S00:C02";
my $sum    = "${prefix}SUM:";
my $answer_time = 10;    # seconds a client or the IOC may take to answer

# Slot 0: channel 0 off at 100 V set, ramping at 10 V/s up and 20 V/s down;
# channel 1 on and standing at 250 V (no ramp rates: it moves at once);
# channel 2 the same, drawing 2.5 uA (100 MOhm) of its I0Set, 100 uA, and
# tripping at once (Trip 0) in over-current.
my $crate_json = <<'JSON';
{
  "systemType": 2,
  "properties": [{"name": "Name", "type": "string", "mode": "RW", "value": "e2e-crate"}],
  "slots": [{
    "model": "A1536", "description": "2 Ch test board", "serial": 7,
    "channels": [
      [{"name": "V0Set", "type": "numeric", "value": 100, "min": 0, "max": 3000, "unit": 2},
       {"name": "RUp", "type": "numeric", "value": 10, "min": 1, "max": 500, "unit": 7},
       {"name": "RDWn", "type": "numeric", "value": 20, "min": 1, "max": 500, "unit": 7},
       {"name": "VMon", "type": "numeric", "mode": "RO", "value": 0, "max": 3000, "unit": 2},
       {"name": "Status", "type": "chstatus", "mode": "RO", "value": 0},
       {"name": "Pw", "type": "onoff", "value": 0}],
      [{"name": "V0Set", "type": "numeric", "value": 250, "min": 0, "max": 3000, "unit": 2},
       {"name": "VMon", "type": "numeric", "mode": "RO", "value": 250, "max": 3000, "unit": 2},
       {"name": "I0Set", "type": "numeric", "value": 50, "min": 0, "max": 1000, "unit": 1, "exp": -6},
       {"name": "IMon", "type": "numeric", "mode": "RO", "value": 0, "max": 1000, "unit": 1, "exp": -6},
       {"name": "Status", "type": "chstatus", "mode": "RO", "value": 1},
       {"name": "Pw", "type": "onoff", "value": 1}],
      [{"name": "V0Set", "type": "numeric", "value": 250, "min": 0, "max": 3000, "unit": 2},
       {"name": "I0Set", "type": "numeric", "value": 100, "min": 0, "max": 1000, "unit": 1, "exp": -6},
       {"name": "VMon", "type": "numeric", "mode": "RO", "value": 250, "max": 3000, "unit": 2},
       {"name": "IMon", "type": "numeric", "mode": "RO", "value": 0, "max": 1000, "unit": 1, "exp": -6},
       {"name": "Trip", "type": "numeric", "value": 0, "min": 0, "max": 1000},
       {"name": "Status", "type": "chstatus", "mode": "RO", "value": 1},
       {"name": "Pw", "type": "onoff", "value": 1}]
    ]}],
  "live": true
}
JSON

my $scratch = tempdir('morvane-e2e-XXXXXX', TMPDIR => 1);
write_file("$scratch/crate.json", $crate_json);

# Shaped like iocBoot/iocMorvaneSim/st.cmd: the templates are found in the
# tree's db/ from its top, and the module's snippet configures the crate in
# one line, with a PV Access group per channel.  The second IOC of the test
# polls the crate.
write_file("$scratch/crate.password", "admin\n");
chmod(0600, "$scratch/crate.password") or die "chmod: $!\n";
my $poll_period = 0.5;
# The third serves crate commands on its port, and watches the same crate
# through a second, read-only port.
my $ro_prefix = 'E2ERO:';
my $ro_port   = "${port}R";
my $read_only_port = "iocshLoad(\"$top/iocsh/morvane.iocsh\", \"PORT=$ro_port,SYSTEM=2,"
    . "IP=127.0.0.1,USER=admin,PASSWORD_FILE=$scratch/crate.password,PREFIX=$ro_prefix,"
    . "READ_ONLY=1\")\n";
for my $script (["st.cmd", '', ''], ["stPoll.cmd", ",POLL_PERIOD=$poll_period", ''],
                ["stCommands.cmd", ",CRATE_COMMANDS=1", $read_only_port]) {
    my ($name, $poll_macro, $more_ports) = @$script;
    write_file("$scratch/$name", <<"CMD");
epicsEnvSet("TOP", "$top")
cd "\${TOP}"
dbLoadDatabase "dbd/morvaneSimIoc.dbd"
morvaneSimIoc_registerRecordDeviceDriver pdbbase
iocshLoad("$top/iocsh/morvane.iocsh", "PORT=$port,SYSTEM=2,IP=127.0.0.1,USER=admin,PASSWORD_FILE=$scratch/crate.password,PREFIX=$prefix,PVA_GROUPS=1$poll_macro")
${more_ports}cd "$scratch"
iocInit
CMD
}

# Channel Access and PV Access on this machine only, on ports of this run.
my ($ca_port, $pva_port, $pva_udp_port) = free_ports(3);
my %network = (
    EPICS_CA_ADDR_LIST          => '127.0.0.1',
    EPICS_CA_AUTO_ADDR_LIST     => 'NO',
    EPICS_CA_SERVER_PORT        => $ca_port,
    EPICS_CAS_INTF_ADDR_LIST    => '127.0.0.1',
    EPICS_CAS_BEACON_ADDR_LIST  => '127.0.0.1',
    EPICS_CAS_AUTO_BEACON_ADDR_LIST => 'NO',
    EPICS_PVA_ADDR_LIST         => '127.0.0.1',
    EPICS_PVA_AUTO_ADDR_LIST    => 'NO',
    EPICS_PVA_SERVER_PORT       => $pva_port,
    EPICS_PVA_BROADCAST_PORT    => $pva_udp_port,
    EPICS_PVAS_INTF_ADDR_LIST   => '127.0.0.1',
);
@ENV{keys %network} = values %network;
$ENV{PATH} = "$ca_bin:$ENV{PATH}";    # caRepeater for the CA clients
delete @ENV{qw(HVSIM_CRATE HVSIM_CLOCK HVSIM_LATENCY_US)};

my %children;    # pid => what, every process this test started
# A signal ends the test through its END block, which ends those processes.
$SIG{$_} = sub { exit 1 } for qw(INT TERM PIPE HUP);
END {
    for my $pid (keys %children) {
        kill 'KILL', $pid;
        waitpid($pid, 0);
    }
    unlink "/tmp/Morvane_${port}_crateInfo.txt" if defined $port;
    unlink "/tmp/Morvane_${ro_port}_crateInfo.txt" if defined $ro_port;
    remove_tree($scratch) if defined $scratch;
}

# ---- The IOC ----

my $ioc = start_ioc("$scratch/st.cmd");
my $boot = ioc_response($answer_time * 2);
ok(defined $boot, 'the IOC ran st.cmd and waits for commands')
    or BAIL_OUT("the IOC did not boot:\n" . ($ioc->{output} // ''));
ok(ioc_printed(qr/iocRun: All initialization complete/), 'iocInit completed');
my $boot_errors = ioc_errors();
like($boot, qr/Autogeneration of PVs is enabled with prefix '\Q$prefix\E'/,
    'the port generates its records');
# The snippet's own "on error break" aside; pvxs's IOC support says here
# what it cannot make of a group.
(my $boot_lines = $boot) =~ s/^on error break\n//mg;
unlike($boot_lines . $boot_errors, qr/not configured|undefined|error|failed|warning/i,
    'no configuration, loader or group error');
like($boot, qr/PV Access groups: 3 groups, one per channel, named \Q$prefix\ESnn:Cmm/,
    'the port makes a PV Access group per channel');
note("The IOC at start:\n$boot\nand on its standard error:\n$boot_errors");

# ---- Reads ----

# Served once the input records have had their first scan.
my $monitor = start_monitor("$ch1:VMON:Rd", "${prefix}C:NAME:Rd");
ok(wait_lines($monitor, qr/VMON:Rd\s.*\s250\s*$/, qr/NAME:Rd\s.*\se2e-crate\s*$/),
    'camonitor sees the first scans of VMon and the crate name');
stop_monitor($monitor);

my ($status, $text) = client('caget', '-t', '-w', $answer_time, "$ch1:VMON:Rd");
is($status, 0, 'caget answers');
like($text, qr/^250\s*$/, 'caget reads VMon of a channel standing at 250 V');
(undef, $text) = client('caget', '-t', '-w', $answer_time, "${prefix}C:NAME:Rd");
like($text, qr/^e2e-crate\s*$/, 'caget reads the crate name');

SKIP: {
    skip 'pvxs is not configured (no PVXS in configure/RELEASE.local)', 2 unless $have_pva;
    ($status, $text) = pva_client('pvxget', '-w', $answer_time, "$ch1:VMON:Rd");
    is($status, 0, 'pvxget answers');
    like($text, qr/\b250\b/, 'pvxget reads VMon of a channel standing at 250 V');
}

# ---- PV Access: a channel as one structure ----

SKIP: {
    skip 'pvxs is not configured (no PVXS in configure/RELEASE.local)', 12 unless $have_pva;
    ($status, $text) = pva_client('pvxget', '-w', $answer_time, $ch1);
    is($status, 0, "pvxget $ch1 answers with the channel's group");
    # Each field is the record's whole value, alarm and time, the outputs
    # under St; the setpoints' own fields show their readback records.
    for my $field (['VMon.value double', '250'], ['V0Set.value double', '250'],
        ['I0Set.value double', '50'], ['Pw.value.index int32_t', '1'],
        ['St.V0Set.value double', '250'], ['St.I0Set.value double', '50'],
        ['St.Pw.value.index int32_t', '1']) {
        my ($name, $value) = @$field;
        like($text, qr/^\s+\Q$name\E = \Q$value\E\s*$/m, "... with $name = $value");
    }
    like($text, qr/^\s+IMon\.value double = /m, '... with IMon');
    like($text, qr/^\s+VMon\.display\.units string = "V"/m, '... each field with its display');
    like($text, qr/^\s+record\._options\.atomic bool = false/m, '... and not atomic');
    # pvxs refuses a put to a group with a record that disables puts (the
    # inputs do): the setpoints are written by their own names.
    ($status, $text) = pva_client('pvxput', '-w', $answer_time, $ch1, 'St.V0Set.value=240');
    like($text, qr/S_db_putDisabled/, 'a put to the group is refused');
    (undef, $text) = client('caget', '-t', '-w', $answer_time, "$ch1:V0SET:St");
    like($text, qr/^250\s*$/, '... and writes nothing');
}

# ---- Inputs refuse the puts of clients ----

# Each shows the crate's value or the port's own; a put would replace it
# until the next read (in poll mode until the value changes).  A bi record
# takes its state's number, over PV Access as the field value.index.
my @inputs = (
    ["$ch1:VMON:Rd",               '0',            qr/^250\s*$/],
    ["$ch1:PW:Rd",                 '0',            qr/^On\s*$/, 'value.index'],
    ["$ch1:STATUS_ON:Rd",          '0',            qr/^On\s*$/, 'value.index'],
    ["${prefix}C:NAME:Rd",         'fake',         qr/^e2e-crate\s*$/],
    ["${prefix}DRV:CONNECTED:Rd",  '0',            qr/^Connected\s*$/, 'value.index'],
    ["${prefix}DRV:LINK_ERROR:Rd", 'fake',         qr/^\s*$/],
    ["${prefix}DRV:RECONNECTS:Rd", '999',          qr/^0\s*$/],
);
test_puts_refused(@inputs);

# DISP itself takes a put: access security is the guard against a client
# that means harm.
($status) = client('caput', '-c', '-t', '-w', $answer_time, "${prefix}DRV:RECONNECTS:Rd.DISP", 0);
is($status, 0, 'caput puts DISP of DRV:RECONNECTS:Rd back to 0');
($status) = client('caput', '-c', '-t', '-w', $answer_time, "${prefix}DRV:RECONNECTS:Rd", 5);
is($status, 0, '... and then the record takes a put');
($status) = client('caput', '-c', '-t', '-w', $answer_time, "${prefix}DRV:RECONNECTS:Rd.DISP", 1);
is($status, 0, 'caput sets DISP to 1 again');

# ---- Writes reaching the crate, seen through the readback records ----

$monitor = start_monitor("$ch0:V0SET:Rd");
($status, $text) = client('caput', '-c', '-t', '-w', $answer_time, "$ch0:V0SET:St", 150);
is($status, 0, 'caput writes V0Set of channel 0');
ok(wait_lines($monitor, qr/V0SET:Rd\s.*\s150\s*$/),
    'the crate took 150 V: its readback record shows it');
stop_monitor($monitor);

SKIP: {
    skip 'pvxs is not configured (no PVXS in configure/RELEASE.local)', 2 unless $have_pva;
    $monitor = start_monitor("$ch1:V0SET:Rd");
    ($status, $text) = pva_client('pvxput', '-w', $answer_time, "$ch1:V0SET:St", 260);
    is($status, 0, 'pvxput writes V0Set of channel 1');
    ok(wait_lines($monitor, qr/V0SET:Rd\s.*\s260\s*$/),
        'the crate took 260 V: its readback record shows it');
    stop_monitor($monitor);
}

# ---- A status bit following the simulator's clock ----

$monitor = start_monitor("$ch0:STATUS_RU:Rd", "$ch0:VMON:Rd");
($status) = client('caput', '-c', '-t', '-w', $answer_time, "$ch0:PW:St", 'On');
is($status, 0, 'caput switches channel 0 on');
ok(wait_lines($monitor, qr/STATUS_RU:Rd\s.*\sOn\s*$/), 'ramping up once on');
ioc_command('hvsimAdvanceClock 15');
ok(wait_lines($monitor, qr/STATUS_RU:Rd\s.*\sOff\s*$/, qr/VMON:Rd\s.*\s150\s*$/),
    'after hvsimAdvanceClock 15 the ramp has ended at 150 V (10 V/s)');
stop_monitor($monitor);

# ---- The simulator's commands refuse bad arguments and change nothing ----

my @bad_commands = (
    ['hvsimAdvanceClock',         'Usage: hvsimAdvanceClock SECONDS'],
    ['hvsimAdvanceClock 2s',      "hvsimAdvanceClock: '2s' is not a number of seconds"],
    ['hvsimAdvanceClock nan',     "hvsimAdvanceClock: 'nan' is not a number of seconds"],
    ['hvsimAdvanceClock inf',     "hvsimAdvanceClock: 'inf' is not a number of seconds"],
    ['hvsimAdvanceClock -1',      'hvsimAdvanceClock: the clock only moves forward, not by -1'],
    ['hvsimAdvanceClock 2e9',     'hvsimAdvanceClock: hvsim: the clock moves on by 0 to 1e9'],
    ['hvsimSetReachable 0',       'Usage: hvsimSetReachable CRATE 0|1'],
    ['hvsimSetReachable 1 0',     'hvsimSetReachable: hvsim: no crate 1 (1 served)'],
    ['hvsimSetReachable -1 0',    "hvsimSetReachable: '-1' is not a crate index"],
    ['hvsimSetReachable x 0',     "hvsimSetReachable: 'x' is not a crate index"],
    ['hvsimSetReachable 0 off',   "hvsimSetReachable: 'off' is neither 0"],
    ['hvsimSetReachable 0 01',    "hvsimSetReachable: '01' is neither 0"],
    ['hvsimRebootCrate',          'Usage: hvsimRebootCrate CRATE SECONDS'],
    ['hvsimRebootCrate 0',        'Usage: hvsimRebootCrate CRATE SECONDS'],
    ['hvsimRebootCrate 1 5',      'hvsimRebootCrate: hvsim: no crate 1 (1 served)'],
    ['hvsimRebootCrate x 5',      "hvsimRebootCrate: 'x' is not a crate index"],
    ['hvsimRebootCrate 0 -1',     'hvsimRebootCrate: a reboot lasts 0 seconds or more, not -1'],
    ['hvsimRebootCrate 0 5s',     "hvsimRebootCrate: '5s' is not a number of seconds"],
    ['hvsimRebootCrate 0 nan',    "hvsimRebootCrate: 'nan' is not a number of seconds"],
    ['hvsimRebootCrate 0 2e9',    'hvsimRebootCrate: hvsim: a reboot lasts 0 to 1e9 seconds'],
    ['hvsimReplaceBoard 0 0 A1834',        'Usage: hvsimReplaceBoard CRATE SLOT MODEL SERIAL'],
    ['hvsimReplaceBoard 1 0 A1834 5',      'hvsimReplaceBoard: hvsim: no crate 1 (1 served)'],
    ['hvsimReplaceBoard -1 0 A1834 5',     "hvsimReplaceBoard: '-1' is not a crate index"],
    ['hvsimReplaceBoard 0 x A1834 5',      "hvsimReplaceBoard: 'x' is not a slot number"],
    ['hvsimReplaceBoard 0 -1 A1834 5',     "hvsimReplaceBoard: '-1' is not a slot number"],
    ['hvsimReplaceBoard 0 1 A1834 5',
        'hvsimReplaceBoard: hvsim: no slot 1 (the crate has slot 0 only)'],
    ['hvsimReplaceBoard 0 0 "" 5',         'hvsimReplaceBoard: the model must not be empty'],
    ['hvsimReplaceBoard 0 0 A1834 70000',
        "hvsimReplaceBoard: '70000' is not a serial number (0 to 65535)"],
    ['hvsimReplaceBoard 0 0 A1834 5x',     "hvsimReplaceBoard: '5x' is not a serial number"],
);
# A ramp that would show any move of the clock: 150 V towards 200 V.
($status) = client('caput', '-c', '-t', '-w', $answer_time, "$ch0:V0SET:St", 200);
is($status, 0, 'caput sets 200 V on channel 0');
for my $bad (@bad_commands) {
    my ($line, $error) = @$bad;
    ioc_errors();
    my $answer = ioc_command($line) // '';
    like(ioc_errors(), qr/^\Q$error\E/m, "'$line' is refused on standard error");
    # The driver's own lines about the link come when they come.
    my $own = join '', grep { !/^Morvane port '/ } split /^/m, $answer;
    unlike($own, qr/\S/, '... and prints nothing on standard output');
}
$monitor = start_monitor("$ch0:VMON:Rd");
ioc_command('hvsimAdvanceClock 0.5');
ok(wait_lines($monitor, qr/VMON:Rd\s.*\s155\s*$/),
    'only the good command moved the clock, and the crate still answers: 155 V');
stop_monitor($monitor);

# ---- An unreachable crate raises the alarm, its return clears it ----

$monitor = start_monitor("$ch1:VMON:Rd");
# An update without alarm fields: the name, the time stamp and the value.
my $no_alarm = qr/VMON:Rd\s+\S+\s+\S+\s+[\d.]+\s*$/;
ok(wait_lines($monitor, $no_alarm), 'channel 1 reads without an alarm');
ioc_errors();
ioc_command('hvsimSetReachable 0 0');
ok(wait_lines($monitor, qr/VMON:Rd\s.*\s(READ|COMM)\s+INVALID\s*$/),
    'READ or COMM INVALID after hvsimSetReachable 0 0');
SKIP: {
    skip 'pvxs is not configured (no PVXS in configure/RELEASE.local)', 1 unless $have_pva;
    (undef, $text) = pva_client('pvxget', '-w', $answer_time, '-r', 'alarm.severity',
        "$ch1:VMON:Rd");
    like($text, qr/alarm\.severity\s+\S+\s*=\s*3\s*$/m, 'pvxget sees the INVALID severity (3)');
}
($status) = client('caput', '-c', '-t', '-w', $answer_time, "$ch1:V0SET:St", 270);
(undef, $text) = client('caget', '-a', '-w', $answer_time, "$ch1:V0SET:St");
like($text, qr/(WRITE|COMM)\s+INVALID/,
    'a write to the unreachable crate raises WRITE or COMM INVALID');
(undef, $text) = client('caget', '-w', $answer_time, "${prefix}DRV:CONNECTED:Rd");
like($text, qr/Disconnected/, 'DRV:CONNECTED:Rd shows the link lost');
ioc_command('hvsimSetReachable 0 1');
ok(wait_lines($monitor, $no_alarm),
    'the alarm clears after hvsimSetReachable 0 1');
# The driver's own trace of a cut is the call that met it (two lines for each
# request that was with the crate then); asyn's queue lines per record are
# asyn's.  Thousands of records make no more.
my @cut_trace = grep { /Driver 'Morvane'/ } split /^/m, ioc_errors();
cmp_ok(scalar(@cut_trace), '>=', 2, 'the call that met the cut is traced');
cmp_ok(scalar(@cut_trace), '<=', 8, 'and no line for each request refused in the cut')
    or diag(join('', @cut_trace[0 .. 9]));
(undef, $text) = client('caget', '-w', $answer_time, "${prefix}DRV:RECONNECTS:Rd");
like($text, qr/RECONNECTS:Rd\s+1\s*$/m, 'DRV:RECONNECTS:Rd counts the reconnection');
stop_monitor($monitor);

# ---- A reboot ends the IOC's session; a board is changed while it is down ----

$monitor = start_monitor("$ch1:VMON:Rd");
ok(wait_lines($monitor, $no_alarm), 'channel 1 reads without an alarm before the reboot');
# The records that fail from now on may print on standard error too: only
# a line of the command itself is a complaint.
for my $line ('hvsimRebootCrate 0 30', 'hvsimReplaceBoard 0 0 A1834 4711') {
    my ($command) = split ' ', $line;
    ioc_errors();
    my $answer = ioc_command($line) // '';
    unlike(ioc_errors(), qr/^(Usage: )?\Q$command\E/m, "'$line' is taken without a complaint");
    # The driver's own lines about the link come when they come.
    my $own = join '', grep { !/^Morvane port '/ } split /^/m, $answer;
    unlike($own, qr/\S/, '... and prints nothing on standard output');
}
# The manual clock stands still: the crate stays down whatever the IOC does.
ok(wait_lines($monitor, qr/VMON:Rd\s.*\s(READ|COMM)\s+INVALID\s*$/),
    'READ or COMM INVALID after hvsimRebootCrate 0 30: the session has ended');
stop_monitor($monitor);

# ---- The IOC ends on "exit" ----

my ($exit_status, $rest) = stop_ioc();
is($exit_status, 0, 'the IOC exits with status 0 on "exit"');
unlike($rest // '', qr/Segmentation|Aborted|terminate called/, 'and ends cleanly');

# ---- The same crate in poll mode: I/O Intr inputs refuse puts too ----

$ioc = start_ioc("$scratch/stPoll.cmd");
$boot = ioc_response($answer_time * 2);
ok(defined $boot, 'the IOC in poll mode ran its st.cmd')
    or BAIL_OUT("the IOC did not boot:\n" . ($ioc->{output} // ''));
like($boot, qr/Poll mode: every \Q$poll_period\E s/, 'the port polls its crate');
$monitor = start_monitor("$ch1:VMON:Rd", "${prefix}DRV:POLL_FAILED:Rd");
ok(wait_lines($monitor, qr/VMON:Rd\s.*\s250\s*$/, qr/POLL_FAILED:Rd\s.*\s0\s*$/),
    'camonitor sees VMon and the poll health records');
stop_monitor($monitor);
test_puts_refused(
    ["$ch1:VMON:Rd",                 '0',   qr/^250\s*$/],
    ["$ch1:STATUS_ON:Rd",            '0',   qr/^On\s*$/, 'value.index'],
    ["${prefix}DRV:POLL_CYCLE:Rd",   '999', qr/^\d(\.\d+)?(e-\d+)?\s*$/],
    ["${prefix}DRV:POLL_OVERRUNS:Rd", '999', qr/^\d\s*$/],
    ["${prefix}DRV:POLL_FAILED:Rd",  '999', qr/^0\s*$/],
    ["${prefix}DRV:RECONNECTS:Rd",   '999', qr/^0\s*$/],
);
# The port's callbacks still reach the inputs: a ramp that the clock moves on.
$monitor = start_monitor("$ch0:VMON:Rd");
($status) = client('caput', '-c', '-t', '-w', $answer_time, "$ch0:PW:St", 'On');
is($status, 0, 'caput switches channel 0 on');
ioc_command('hvsimAdvanceClock 5');
ok(wait_lines($monitor, qr/VMON:Rd\s.*\s50\s*$/),
    'the polled VMon follows the ramp to 50 V (10 V/s for 5 s)');
stop_monitor($monitor);

# The summaries: channels 1 and 2 on from the start, channel 0 on and
# ramping up since; then channel 2 trips, and the cycle that reads its
# status word counts it.
(undef, $text) = client('caget', '-t', '-w', $answer_time, "${sum}S00:ON:Rd", "${sum}ON:Rd",
    "${sum}S00:RAMPING:Rd", "${sum}TRIPPED:Rd", "${sum}FAULT:Rd");
like($text, qr/^3\s+3\s+1\s+0\s+OK\s*$/, 'the summaries count 3 channels on, 1 ramping, none tripped');
$monitor = start_monitor("$ch2:STATUS_IT:Rd", "${sum}S00:TRIPPED:Rd", "${sum}TRIPPED:Rd",
    "${sum}FAULT:Rd", "${sum}S00:ON:Rd");
ok(wait_lines($monitor, qr/SUM:FAULT:Rd\s.*\sOK\s*$/), 'camonitor sees the crate without a fault');
($status) = client('caput', '-c', '-t', '-w', $answer_time, "$ch2:I0SET:St", 1);
is($status, 0, 'caput sets I0Set of channel 2 to 1 uA, below its 2.5 uA');
ok(wait_lines($monitor, qr/STATUS_IT:Rd\s.*\sOn\s.*MAJOR/, qr/S00:TRIPPED:Rd\s.*\s1\s*$/,
        qr/SUM:TRIPPED:Rd\s.*\s1\s*$/, qr/SUM:FAULT:Rd\s.*\sFault\s+STATE\s+MAJOR\s*$/,
        qr/S00:ON:Rd\s.*\s2\s*$/),
    'channel 2 trips: the board and the crate count it, off and tripped, and raise the fault');
stop_monitor($monitor);
test_puts_refused(["${sum}TRIPPED:Rd", '0', qr/^1\s*$/]);

($exit_status, $rest) = stop_ioc();
is($exit_status, 0, 'the IOC in poll mode exits with status 0 on "exit"');
unlike($rest // '', qr/Segmentation|Aborted|terminate called/, 'and ends cleanly');

# ---- Crate commands, and a read-only port on the same crate ----

$ioc = start_ioc("$scratch/stCommands.cmd");
$boot = ioc_response($answer_time * 2);
ok(defined $boot, 'the IOC with crate commands and a read-only port ran its st.cmd')
    or BAIL_OUT("the IOC did not boot:\n" . ($ioc->{output} // ''));
like($boot, qr/Crate commands: Kill \(CMD_KILL\), ClearAlarm \(CMD_CLEARALARM\); listed without a parameter: Format/,
    'the port serves Kill and ClearAlarm, and names the command it leaves out');
like($boot, qr/Read-only port: input records only, every write refused at the port/,
    'the second port is read-only');
$monitor = start_monitor("$ch1:PW:Rd", "$ch1:VMON:Rd", "${prefix}CMD:KILL:St");
ok(wait_lines($monitor, qr/C01:PW:Rd\s.*\sOn\s*$/, qr/VMON:Rd\s.*\s250\s*$/),
    'channel 1 is on at 250 V');
($status) = client('caput', '-c', '-t', '-w', $answer_time, "${prefix}CMD:KILL:St", 1);
is($status, 0, 'caput runs Kill');
ok(wait_lines($monitor, qr/C01:PW:Rd\s.*\sOff\s*$/, qr/VMON:Rd\s.*\s0\s*$/,
              qr/CMD:KILL:St\s.*\sIdle\s*$/),
    'every channel is off, its output at 0 V, and the command\'s record back to Idle');
stop_monitor($monitor);
(undef, $text) = client('caget', '-t', '-w', $answer_time, "$ch0:PW:Rd");
like($text, qr/^Off\s*$/, 'channel 0 is off too');
(undef, $text) = client('caget', '-t', '-w', $answer_time, "${prefix}CMD:KILL:St.SEVR");
like($text, qr/^NO_ALARM\s*$/, 'the command ran without an alarm');

(undef, $text) = client('caget', '-t', '-w', $answer_time, "${ro_prefix}S00:C01:VMON:Rd");
like($text, qr/^0\s*$/, 'the read-only port reads the crate');
for my $pv ("${ro_prefix}S00:C01:PW:St", "${ro_prefix}S00:C00:V0SET:St",
            "${ro_prefix}CMD:KILL:St", "${ro_prefix}S00:ALL:PW:St") {
    ($status) = client('caget', '-t', '-w', 1, $pv);
    isnt($status, 0, "the read-only port has no $pv");
}
test_puts_refused(["${ro_prefix}S00:C01:PW:Rd", '1', qr/^Off\s*$/, 'value.index']);

($exit_status, $rest) = stop_ioc();
is($exit_status, 0, 'the IOC with crate commands exits with status 0 on "exit"');
unlike($rest // '', qr/Segmentation|Aborted|terminate called/, 'and ends cleanly');

done_testing();

# Each of [PV, value, what the record shows, the field pvxput puts (if not
# the value)] refuses caput and pvxput of the value, and still shows what it
# showed.
sub test_puts_refused {
    my (@cases) = @_;
    for my $case (@cases) {
        my ($pv, $value, $shows, $field) = @$case;
        my ($status, $text) = client('caput', '-c', '-t', '-w', $answer_time, $pv, $value);
        isnt($status, 0, "caput $pv $value is refused");
        SKIP: {
            skip 'pvxs is not configured (no PVXS in configure/RELEASE.local)', 2
                unless $have_pva;
            ($status, $text) = pva_client('pvxput', '-w', $answer_time, $pv,
                defined $field ? "$field=$value" : $value);
            isnt($status, 0, "pvxput $pv $value is refused");
            like($text, qr/S_db_putDisabled/, '... as the record disables puts');
        }
        (undef, $text) = client('caget', '-t', '-w', $answer_time, $pv);
        like($text, $shows, "$pv shows what it showed");
    }
}

# ==== Helpers ====

sub write_file {
    my ($path, $text) = @_;
    open(my $file, '>', $path) or die "$path: $!\n";
    print $file $text;
    close $file;
}

# Ports free for TCP and UDP on 127.0.0.1 (the CA server takes both on one
# port), different from each other.
sub free_ports {
    my ($count) = @_;
    my (@ports, @held);
    for (1 .. 100) {
        last if @ports == $count;
        my $tcp = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0,
            Proto => 'tcp', Listen => 1) or next;
        my $udp = IO::Socket::INET->new(LocalAddr => '127.0.0.1',
            LocalPort => $tcp->sockport, Proto => 'udp') or next;
        push @ports, $tcp->sockport;
        push @held, $tcp, $udp;
    }
    die "no free ports\n" unless @ports == $count;
    return @ports;    # the sockets close here, the ports stay unused
}

# The IOC's standard output and error on pipes of their own; the shell
# prompt (IOCSH_PS1) marks the end of each command's answer on the output.
sub start_ioc {
    my ($script) = @_;
    local $ENV{HVSIM_CRATE} = "$scratch/crate.json";
    local $ENV{HVSIM_CLOCK} = 'manual';
    local $ENV{IOCSH_HISTEDIT_DISABLE} = 'TRUE';
    local $ENV{IOCSH_PS1} = "__END__\n";
    my ($in, $out, $err) = (undef, undef, gensym);
    my $pid = open3($in, $out, $err, $ioc_program, $script);
    $children{$pid} = 'IOC';
    $in->autoflush(1);
    return {pid => $pid, in => $in, out => $out, err => $err, buffer => '', errors => '',
        output => '', all_errors => ''};
}

# Reads what the IOC has written on either pipe, waiting at most $timeout
# seconds for something; false at the end of its output or after the wait.
sub read_ioc {
    my ($timeout) = @_;
    my @ready = IO::Select->new($ioc->{out}, $ioc->{err})->can_read($timeout);
    for my $pipe (@ready) {
        my $n = sysread($pipe, my $chunk, 65536);
        if ($pipe == $ioc->{err}) {
            $ioc->{errors} .= $chunk if $n;
            $ioc->{all_errors} .= $chunk if $n;
        } else {
            return 0 unless $n;
            $ioc->{buffer} .= $chunk;
            $ioc->{output} .= $chunk;
        }
    }
    return scalar @ready;
}

# What the IOC printed on its output up to its next prompt, or undef after
# $timeout seconds or at the end of its output.
sub ioc_response {
    my ($timeout) = @_;
    my $deadline = time + $timeout;
    while ((my $at = index($ioc->{buffer}, "__END__\n")) < 0) {
        my $left = $deadline - time;
        return undef if $left <= 0 || !read_ioc($left);
    }
    my $at = index($ioc->{buffer}, "__END__\n");
    my $answer = substr($ioc->{buffer}, 0, $at);
    substr($ioc->{buffer}, 0, $at + 8) = '';
    # A command's error lines went out before the prompt: they are in the
    # pipe already.
    1 while read_ioc(0);
    return $answer;
}

# Whether the IOC has printed a match of the pattern on either pipe, waiting
# for it at most the answer time.  For errlog's lines, which its own thread
# prints.
sub ioc_printed {
    my ($pattern) = @_;
    my $deadline = time + $answer_time;
    until (($ioc->{output} . $ioc->{all_errors}) =~ $pattern) {
        my $left = $deadline - time;
        return 0 if $left <= 0 || !read_ioc($left);
    }
    return 1;
}

# What the IOC printed on its standard error since the last call.
sub ioc_errors {
    my $errors = $ioc->{errors};
    $ioc->{errors} = '';
    return $errors;
}

sub ioc_command {
    my ($line) = @_;
    print {$ioc->{in}} "$line\n";
    my $answer = ioc_response($answer_time);
    diag("no answer from the IOC to '$line'") unless defined $answer;
    return $answer;
}

# "exit", then the end of its input; its wait status (killed when it has not
# ended in time) and its last output.
sub stop_ioc {
    print {$ioc->{in}} "exit\n";
    close $ioc->{in};
    my $deadline = time + $answer_time;
    my $before = length $ioc->{output};
    while ((my $left = $deadline - time) > 0) {
        last unless read_ioc($left);
    }
    # The output has ended or the time is up: the process must end now.
    local $SIG{ALRM} = sub { kill 'KILL', $ioc->{pid} };
    alarm $answer_time;
    waitpid($ioc->{pid}, 0);
    my $exit_status = $?;
    alarm 0;
    delete $children{$ioc->{pid}};
    return ($exit_status, substr($ioc->{output}, $before) . ioc_errors());
}

# Everything a pipe gives until it ends, or undef if it has not ended after
# $timeout seconds.
sub read_to_end {
    my ($pipe, $timeout) = @_;
    my ($text, $select) = ('', IO::Select->new($pipe));
    my $deadline = time + $timeout;
    while (1) {
        my $left = $deadline - time;
        return undef if $left <= 0 || !$select->can_read($left);
        my $n = sysread($pipe, my $chunk, 65536);
        return $text unless $n;
        $text .= $chunk;
    }
}

# Runs a client to its end (killed after the answer time); its exit status
# and what it printed on standard output and error.
sub run_program {
    my ($program, @args) = @_;
    my $pid = open(my $out, '-|') // die "fork: $!\n";
    if (!$pid) {
        open(STDERR, '>&', \*STDOUT);
        exec($program, @args) or exit 127;
    }
    $children{$pid} = $program;
    my $text = read_to_end($out, $answer_time + 5);
    kill 'KILL', $pid unless defined $text;
    close $out;    # waits for the client
    my $exit_status = $? >> 8;
    delete $children{$pid};
    note("$program @args:\n" . ($text // '(no end)'));
    return ($exit_status, $text // '');
}

sub client { my ($name, @args) = @_; return run_program("$ca_bin/$name", @args); }
sub pva_client { my ($name, @args) = @_; return run_program("$pva_bin/$name", @args); }

# camonitor on the PVs: one line per update, read by wait_line.
sub start_monitor {
    my (@pvs) = @_;
    my $pid = open(my $out, '-|') // die "fork: $!\n";
    if (!$pid) {
        open(STDERR, '>&', \*STDOUT);
        exec("$ca_bin/camonitor", '-w', $answer_time, @pvs) or exit 127;
    }
    $children{$pid} = 'camonitor';
    return {pid => $pid, out => $out, select => IO::Select->new($out), buffer => '',
        seen => ''};
}

# Whether every pattern matches an update line, in any order, within the
# answer time.
sub wait_lines {
    my ($monitor, @patterns) = @_;
    my $deadline = time + $answer_time;
    while (@patterns) {
        while (@patterns && $monitor->{buffer} =~ s/^([^\n]*)\n//) {
            my $line = $1;
            $monitor->{seen} .= "$line\n";
            @patterns = grep { $line !~ $_ } @patterns;
        }
        last unless @patterns;
        my $left = $deadline - time;
        my $chunk;
        if ($left <= 0 || !$monitor->{select}->can_read($left)
            || !sysread($monitor->{out}, $chunk, 65536)) {
            diag("camonitor printed:\n$monitor->{seen}$monitor->{buffer}");
            return 0;
        }
        $monitor->{buffer} .= $chunk;
    }
    return 1;
}

sub stop_monitor {
    my ($monitor) = @_;
    kill 'TERM', $monitor->{pid};
    close $monitor->{out};    # waits for it
    delete $children{$monitor->{pid}};
}
