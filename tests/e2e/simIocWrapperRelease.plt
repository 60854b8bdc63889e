#!/usr/bin/env perl
# The simulation IOC on the release of the HV wrapper it was built against,
# 6.x (16-bit serial numbers) or 7.x (32-bit), booted as a user boots it:
#   - asynReport 1 names the library's release right after the "Port:" line;
#   - a crate whose serial numbers are 70000 and 4000000000 shows them in the
#     crate information file and the discovery cache, takes its boards from
#     the cache at the next start, passes the board check after a reboot,
#     and fails it once a board's serial number differs above its low 16
#     bits; with 16-bit serial numbers the simulator refuses that crate's
#     description and the port is not configured, with one line;
#   - with MORVANE_E2E_OTHER_WRAPPER naming the folder of the other release's
#     libcaenhvwrapper.so, the IOC loads that one instead, and MorvaneConfig
#     refuses it with one line that names both releases.
# Every wait is for an answer or a line, each with a time limit.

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

my $ioc_program = "$top/bin/$arch/morvaneSimIoc";
plan skip_all => "no simulation IOC ($ioc_program): HVSIM is not set"
    unless -x $ioc_program;

my $prefix = 'WR:';
my $port   = "WR$$";
my $answer_time = 10;    # seconds the IOC may take to answer or print a line
my $info_file = "/tmp/Morvane_${port}_crateInfo.txt";

# Two boards side by side: a list read at the wrong width mixes their
# serial numbers up.
my $crate_json = <<'JSON';
{
  "systemType": 2,
  "properties": [{"name": "Name", "type": "string", "mode": "RW", "value": "wrapper-crate"}],
  "slots": [
    {"model": "A1536", "description": "1 Ch test board", "serial": 4000000000,
     "channels": [[{"name": "V0Set", "type": "numeric", "value": 100, "min": 0, "max": 3000},
                   {"name": "VMon", "type": "numeric", "mode": "RO", "value": 0, "max": 3000},
                   {"name": "Pw", "type": "onoff", "value": 0}]]},
    {"model": "A1834", "description": "1 Ch test board", "serial": 70000,
     "channels": [[{"name": "V0Set", "type": "numeric", "value": 200, "min": 0, "max": 3000},
                   {"name": "VMon", "type": "numeric", "mode": "RO", "value": 0, "max": 3000},
                   {"name": "Pw", "type": "onoff", "value": 0}]]}
  ]
}
JSON

my $scratch = tempdir('morvane-wrapper-XXXXXX', TMPDIR => 1);
my $cache_dir = "$scratch/cache";
mkdir $cache_dir or die "$cache_dir: $!\n";
my $cache_file = "$cache_dir/$port.discovery.json";
write_file("$scratch/crate.json", $crate_json);
write_file("$scratch/st.cmd", <<"CMD");
epicsEnvSet("TOP", "$top")
cd "\${TOP}"
dbLoadDatabase "dbd/morvaneSimIoc.dbd"
morvaneSimIoc_registerRecordDeviceDriver pdbbase
MorvaneSetEpicsPrefix("$prefix")
MorvaneSetDiscoveryCache("$cache_dir")
MorvaneConfig("$port", 2, "127.0.0.1", "admin", "admin")
cd "$scratch"
iocInit
CMD

# Channel Access and PV Access on this machine only, on ports of this run;
# no client of this test uses them.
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
delete @ENV{qw(HVSIM_CRATE HVSIM_CLOCK HVSIM_LATENCY_US)};

my $ioc;    # the IOC running now
$SIG{$_} = sub { exit 1 } for qw(INT TERM PIPE HUP);
END {
    if ($ioc) {
        kill 'KILL', $ioc->{pid};
        waitpid($ioc->{pid}, 0);
    }
    unlink $info_file if defined $info_file;
    remove_tree($scratch) if defined $scratch;
}

# ---- The release the IOC runs on, and its report ----

$ioc = start_ioc();
my $boot = ioc_response($answer_time * 2);
ok(defined $boot, 'the IOC ran st.cmd and waits for commands')
    or BAIL_OUT("the IOC did not boot:\n" . ($ioc->{output} // '') . $ioc->{all_errors});
ok(ioc_printed(qr/iocRun: All initialization complete/), 'iocInit completed');
my $boot_errors = ioc_errors();
note("The IOC at start:\n$boot\nand on its standard error:\n$boot_errors");

my $report = ioc_command("asynReport 1 $port") // '';
my ($release, $bits) = $report =~ m{^Port: \Q$port\E\n  HV wrapper library: release (\S+); the module reads releases .* \((16|32)-bit serial numbers\)\n}m
    or BAIL_OUT("asynReport 1 names no release of the HV wrapper after its Port: line:\n$report");
pass("asynReport 1 names release $release right after the Port: line ($bits-bit serial numbers)");
unlike(ioc_command("asynReport 0 $port") // '', qr/HV wrapper library/,
    'asynReport 0 does not');

if ($bits == 16) {
    # ---- 16-bit serial numbers: the crate cannot exist ----
    my @lines = grep { /\Q$port\E/ } split /^/m, $boot_errors;
    is(scalar(@lines), 1, 'one line about the port on standard error') or diag(@lines);
    like($lines[0] // '', qr/^MorvaneConfig: port '\Q$port\E' not configured: .*slots\[0\]\.serial: 4000000000 is out of range \(0 to 65535: release \Q$release\E of the wrapper/,
        'it says the port is not configured: serial number 4000000000 is out of range');
    ok(!-e $cache_file, 'and no discovery cache is written');
    stop_ioc_ok('the IOC');
} else {
    # ---- 32-bit serial numbers, cold start ----
    unlike($boot_errors, qr/\Q$port\E|error|fail/i, 'no complaint on standard error');
    like($boot, qr/Slot: 0, Model: A1536, .*Serial Number: 4000000000,/,
        'the crate map shows slot 0 with serial number 4000000000');
    like($boot, qr/Slot: 1, Model: A1834, .*Serial Number: 70000,/,
        'and slot 1 with 70000');
    my $info = read_file($info_file);
    like($info, qr/Slot: 0, .*Serial Number: 4000000000,/, 'so does the crate information file');
    like($info, qr/Slot: 1, .*Serial Number: 70000,/, '... for both boards');
    my $cache = read_file($cache_file);
    like($cache, qr/"serialNumber": "4000000000"/, 'the discovery cache keeps 4000000000');
    like($cache, qr/"serialNumber": "70000"/, '... and 70000');

    # The same boards after a reboot: the link comes back.
    ioc_command('hvsimRebootCrate 0 0');
    ok(ioc_printed(qr/Morvane port '\Q$port\E': link to the crate back after .* \(reconnection 1\)/),
        'after a reboot the board check passes and the link is back');
    unlike($ioc->{all_errors}, qr/other boards/, 'no board is taken for another');
    stop_ioc_ok('the IOC of the cold start');

    # ---- Warm start ----
    unlink $info_file;
    $ioc = start_ioc();
    $boot = ioc_response($answer_time * 2);
    ok(defined $boot, 'the IOC booted again on the discovery cache')
        or BAIL_OUT("the IOC did not boot again:\n" . ($ioc->{output} // ''));
    ok(ioc_printed(qr/iocRun: All initialization complete/), 'iocInit completed');
    unlike(ioc_errors(), qr/\Q$port\E|error|fail/i, 'no complaint on standard error');
    like($boot, qr/Discovery cache '\Q$cache_file\E': slots 0, 1 from the cache\n/,
        'both boards come from the cache: their serial numbers match the crate map');
    is(read_file($info_file), $info, 'the crate information file is that of the cold start');

    # A board whose serial number has the low 16 bits of 70000.
    ioc_command('hvsimRebootCrate 0 5');
    ioc_command('hvsimReplaceBoard 0 1 A1834 135536');
    ioc_command('hvsimAdvanceClock 5');
    ok(ioc_printed(qr/Morvane port '\Q$port\E': the crate holds other boards: slot 1 holds A1834 serial 135536 .*, it held A1834 serial 70000 /),
        'after a reboot with serial number 135536 in slot 1 instead of 70000, the board check refuses the crate');
    stop_ioc_ok('the IOC of the warm start');
}

# ---- The other release's library ----

SKIP: {
    my $other = $ENV{MORVANE_E2E_OTHER_WRAPPER} // '';
    skip 'MORVANE_E2E_OTHER_WRAPPER names no folder of the other release of the library', 5
        unless $other ne '';
    ok(-e "$other/libcaenhvwrapper.so", "the other library is in $other")
        or skip 'no other library', 4;
    unlink $info_file;
    remove_tree($cache_dir);
    mkdir $cache_dir or die "$cache_dir: $!\n";
    # The simulator's default crate, whose serial numbers both releases carry.
    $ioc = start_ioc(crate => '', library => $other);
    $boot = ioc_response($answer_time * 2);
    ok(defined $boot && ioc_printed(qr/iocRun: All initialization complete/),
        'the IOC boots on the other library and goes on')
        or diag($ioc->{output} . $ioc->{all_errors});
    my @lines = grep { /\Q$port\E/ } split /^/m, ioc_errors();
    is(scalar(@lines), 1, 'one line about the port on standard error') or diag(@lines);
    my $other_bits = $bits == 16 ? 32 : 16;
    like($lines[0] // '', qr/^MorvaneConfig: port '\Q$port\E' not configured: the HV wrapper library loaded is release (?!\Q$release\E )\S+ \($other_bits-bit serial numbers\), but the module was built for releases .* \($bits-bit serial numbers\); build it against the CAENHVWrapper.h of the library it loads$/,
        "it refuses the library of $other_bits-bit serial numbers and names both releases");
    ok(!-e $info_file && !-e $cache_file, 'nothing was asked of the crate: no file is written');
    stop_ioc_ok('the IOC on the other library');
}

done_testing();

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

sub read_file {
    my ($path) = @_;
    open(my $file, '<', $path) or return '';
    local $/;
    my $text = <$file>;
    close $file;
    return $text;
}

# The IOC's standard output and error on pipes of their own; the shell
# prompt (IOCSH_PS1) marks the end of each command's answer on the output.
# crate: the HVSIM_CRATE file (default: this test's crate; '' the default
# crate); library: a folder that holds the libcaenhvwrapper.so to load.
sub start_ioc {
    my (%options) = @_;
    local $ENV{HVSIM_CRATE} = $options{crate} // "$scratch/crate.json";
    local $ENV{HVSIM_CLOCK} = 'manual';
    local $ENV{IOCSH_HISTEDIT_DISABLE} = 'TRUE';
    local $ENV{IOCSH_PS1} = "__END__\n";
    local $ENV{LD_LIBRARY_PATH} = $options{library} if defined $options{library};
    my ($in, $out, $err) = (undef, undef, gensym);
    my $pid = open3($in, $out, $err, $ioc_program, "$scratch/st.cmd");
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
    while (index($ioc->{buffer}, "__END__\n") < 0) {
        my $left = $deadline - time;
        return undef if $left <= 0 || !read_ioc($left);
    }
    my $at = index($ioc->{buffer}, "__END__\n");
    my $answer = substr($ioc->{buffer}, 0, $at);
    substr($ioc->{buffer}, 0, $at + 8) = '';
    1 while read_ioc(0);
    return $answer;
}

# Whether the IOC has printed a match of the pattern on either pipe, waiting
# for it at most the answer time.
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

# "exit", then the end of its input: the IOC must end, with status 0.
sub stop_ioc_ok {
    my ($what) = @_;
    print {$ioc->{in}} "exit\n";
    close $ioc->{in};
    my $deadline = time + $answer_time;
    while ((my $left = $deadline - time) > 0) {
        last unless read_ioc($left);
    }
    local $SIG{ALRM} = sub { kill 'KILL', $ioc->{pid} };
    alarm $answer_time;
    waitpid($ioc->{pid}, 0);
    my $status = $?;
    alarm 0;
    undef $ioc;
    is($status, 0, "$what exits with status 0 on \"exit\"");
}
