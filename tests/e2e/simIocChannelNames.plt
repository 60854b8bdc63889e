#!/usr/bin/env perl
# The channels' names on the simulation IOC, booted as a user boots it with
# MorvaneSetChannelNames(1), read and written by Channel Access clients in
# other processes: the crate's names on the NAME:Rd records, an 11-character
# name round-tripping through NAME:St, a 12-character one refused with a
# WRITE alarm and never sent.  Every wait is for an answer, with a limit.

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

my $ioc_program = "$top/bin/$arch/morvaneSimIoc";
plan skip_all => "no simulation IOC ($ioc_program): HVSIM is not set"
    unless -x $ioc_program;

my $ca_bin = "$base/bin/$arch";
my $prefix = 'E2N:';
my $port   = "E2N$$";
my $answer_time = 10;    # seconds a client or the IOC may take to answer

# Slot 0: two channels, the first named at the crate, the second with the
# crate's default name.
my $crate_json = <<'JSON';
{
  "systemType": 2,
  "slots": [{
    "model": "A1536", "description": "2 Ch test board", "serial": 7,
    "channels": 2,
    "channelParameters": [
      {"name": "V0Set", "type": "numeric", "value": 100, "min": 0, "max": 3000, "unit": 2}],
    "names": ["PMT_00"]}]
}
JSON

my $scratch = tempdir('morvane-e2e-names-XXXXXX', TMPDIR => 1);
write_file("$scratch/crate.json", $crate_json);
write_file("$scratch/st.cmd", <<"CMD");
epicsEnvSet("TOP", "$top")
cd "\${TOP}"
dbLoadDatabase "dbd/morvaneSimIoc.dbd"
morvaneSimIoc_registerRecordDeviceDriver pdbbase
MorvaneSetEpicsPrefix("$prefix")
MorvaneSetChannelNames(1)
MorvaneConfig("$port", 2, "127.0.0.1", "admin", "admin")
cd "$scratch"
iocInit
CMD

# Channel Access on this machine only, on a port of this run.
my $ca_port = free_port();
my %network = (
    EPICS_CA_ADDR_LIST              => '127.0.0.1',
    EPICS_CA_AUTO_ADDR_LIST         => 'NO',
    EPICS_CA_SERVER_PORT            => $ca_port,
    EPICS_CAS_INTF_ADDR_LIST        => '127.0.0.1',
    EPICS_CAS_BEACON_ADDR_LIST      => '127.0.0.1',
    EPICS_CAS_AUTO_BEACON_ADDR_LIST => 'NO',
    EPICS_PVA_SERVER_PORT           => free_port(),
    EPICS_PVA_BROADCAST_PORT        => free_port(),
    EPICS_PVAS_INTF_ADDR_LIST       => '127.0.0.1',
);
@ENV{keys %network} = values %network;
$ENV{PATH} = "$ca_bin:$ENV{PATH}";    # caRepeater for the CA clients
delete @ENV{qw(HVSIM_CLOCK HVSIM_LATENCY_US HVSIM_NOISE)};

my %children;
$SIG{$_} = sub { exit 1 } for qw(INT TERM PIPE HUP);
END {
    for my $pid (keys %children) {
        kill 'KILL', $pid;
        waitpid($pid, 0);
    }
    unlink "/tmp/Morvane_${port}_crateInfo.txt" if defined $port;
    remove_tree($scratch) if defined $scratch;
}

my $ioc = start_ioc("$scratch/st.cmd");
my $boot = ioc_response($answer_time * 2);
ok(defined $boot, 'the IOC ran st.cmd and waits for commands')
    or BAIL_OUT("the IOC did not boot:\n" . ($ioc->{output} // ''));
like($boot, qr/function 'GetChannelNames' : CAENHV_GetChName \(slot = 0\) : Command successful \(num\. 0\)/,
    "the configuration read the board's names in one call");
note("The IOC at start:\n$boot\nand on its standard error:\n$ioc->{errors}");

my $rd0 = "${prefix}S00:C00:NAME:Rd";
my $st0 = "${prefix}S00:C00:NAME:St";
my $rd1 = "${prefix}S00:C01:NAME:Rd";

ok(eventually($rd0, 'PMT_00'), 'caget reads the name given at the crate');
ok(eventually($rd1, 'CHANNEL01'), "caget reads the crate's default name");

my ($status, $text) = client('caput', '-c', '-t', '-w', $answer_time, $st0, 'ABCDEFGHIJK');
is($status, 0, 'caput writes an 11-character name');
ok(eventually($rd0, 'ABCDEFGHIJK'), 'the name of 11 characters comes back from the crate');
like(ioc_command("dbgf $st0.SEVR"), qr/NO_ALARM/, 'the output has no alarm');

($status, $text) = client('caput', '-c', '-t', '-w', $answer_time, $st0, 'ABCDEFGHIJKL');
like(ioc_command("dbgf $st0.STAT"), qr/WRITE/, 'a 12-character name gives a WRITE alarm');
like(ioc_command("dbgf $st0.SEVR"), qr/INVALID/, '... of INVALID severity');
($status, $text) = client('caget', '-t', '-w', $answer_time, $rd0);
like($text, qr/^ABCDEFGHIJK\s*$/, 'the crate keeps the name it had');
like($ioc->{all_errors} . $ioc->{output}, qr/exception caught 'name not sent: it has 12 characters/,
    'the trace says why the name was not sent');

my ($exit_status) = stop_ioc();
is($exit_status, 0, 'the IOC exits');
done_testing();

# ==== Helpers ====

# Whether caget shows the PV's value as text within the answer time.
sub eventually {
    my ($pv, $value) = @_;
    my $deadline = time + $answer_time;
    while (1) {
        my (undef, $shown) = client('caget', '-t', '-w', $answer_time, $pv);
        return 1 if $shown =~ m/^\Q$value\E\s*$/;
        return 0 if time > $deadline;
        select(undef, undef, undef, 0.2);
    }
}

sub write_file {
    my ($path, $text) = @_;
    open(my $file, '>', $path) or die "$path: $!\n";
    print $file $text;
    close $file;
}

# A port free for TCP and UDP on 127.0.0.1.
sub free_port {
    for (1 .. 100) {
        my $tcp = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0,
            Proto => 'tcp', Listen => 1) or next;
        my $udp = IO::Socket::INET->new(LocalAddr => '127.0.0.1',
            LocalPort => $tcp->sockport, Proto => 'udp') or next;
        return $tcp->sockport;
    }
    die "no free port\n";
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

sub ioc_command {
    my ($line) = @_;
    print {$ioc->{in}} "$line\n";
    my $answer = ioc_response($answer_time);
    diag("no answer from the IOC to '$line'") unless defined $answer;
    return $answer // '';
}

sub stop_ioc {
    print {$ioc->{in}} "exit\n";
    close $ioc->{in};
    my $deadline = time + $answer_time;
    while ((my $left = $deadline - time) > 0) {
        last unless read_ioc($left);
    }
    local $SIG{ALRM} = sub { kill 'KILL', $ioc->{pid} };
    alarm $answer_time;
    waitpid($ioc->{pid}, 0);
    my $exit_status = $?;
    alarm 0;
    delete $children{$ioc->{pid}};
    return ($exit_status);
}

# Runs a client to its end (killed after the answer time); its exit status
# and what it printed on standard output and error.
sub client {
    my ($name, @args) = @_;
    my $pid = open(my $out, '-|') // die "fork: $!\n";
    if (!$pid) {
        open(STDERR, '>&', \*STDOUT);
        exec("$ca_bin/$name", @args) or exit 127;
    }
    $children{$pid} = $name;
    my ($text, $select) = ('', IO::Select->new($out));
    my $deadline = time + $answer_time + 5;
    while (1) {
        my $left = $deadline - time;
        last if $left <= 0 || !$select->can_read($left);
        my $n = sysread($out, my $chunk, 65536);
        last unless $n;
        $text .= $chunk;
    }
    kill 'KILL', $pid;
    close $out;
    my $exit_status = $? >> 8;
    delete $children{$pid};
    note("$name @args:\n$text");
    return ($exit_status, $text);
}
