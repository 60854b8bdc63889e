// The stand-in IOC program booted as an IOC is: a start-up script that sets
// a prefix, configures a port on a small described crate and runs iocInit,
// then commands on standard input.  Everything is checked through the
// records, from what dbgf and dbpf print, with the simulator's clock driven
// by hvsimAdvanceClock (HVSIM_CLOCK=manual).
//
// The input records also scan every second on the IOC's own threads.  The
// checks hold whenever those scans run: values move only when the script
// moves the clock, and the faults that count their answers act on output
// records, which are Passive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../standins/standinsTestFiles.h"

extern char **environ;

namespace {

using ::testing::HasSubstr;

// Slot 0 holds a board of two channels: channel 0 off at 100 V set, ramping
// at 10 V/s up and 20 V/s down; channel 1 on and standing at its 250 V.  The
// first write of channel 1's V0Set is refused.
const char *const crateJson = R"({
  "systemType": 2,
  "properties": [{"name": "Name", "type": "string", "mode": "RW", "value": "script-crate"}],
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
       {"name": "RUp", "type": "numeric", "value": 10, "min": 1, "max": 500, "unit": 7},
       {"name": "RDWn", "type": "numeric", "value": 20, "min": 1, "max": 500, "unit": 7},
       {"name": "VMon", "type": "numeric", "mode": "RO", "value": 250, "max": 3000, "unit": 2},
       {"name": "Status", "type": "chstatus", "mode": "RO", "value": 1},
       {"name": "Pw", "type": "onoff", "value": 1}]
    ]}],
  "faults": [{"call": "CAENHV_SetChParam", "slot": 0, "channel": 1, "parameter": "V0Set",
              "result": 2, "error": "Write error", "times": 1}],
  "live": true
})";

struct Expectation {
    std::size_t line;   // index of the input line whose result it is
    std::string value;  // what dbgf or dbpf prints after "DBF_<type>:"
    std::string why;
};

struct IocRun {
    int exitStatus = -1;  // waitpid's status
    std::string output, errors;
};

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The environment of this process without the simulator's variables, and
// then the given ones.
std::vector<std::string> childEnvironment(const std::vector<std::string> &settings)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "HVSIM_", 6) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

// Runs morvaneIoc SCRIPT with standard input, output and error on files,
// and waits for it to end.
IocRun runIoc(const std::string &script, const std::string &input, const std::string &output,
              const std::string &errors, const std::vector<std::string> &settings)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = MORVANE_IOC_PATH;
    std::string scriptArgument = script;
    char *const argv[] = {program.data(), scriptArgument.data(), nullptr};
    std::vector<std::string> environment = childEnvironment(settings);
    std::vector<char *> envp;
    for (std::string &entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    IocRun run;
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        run.errors = std::string("posix_spawn: ") + std::strerror(spawned);
        return run;
    }
    while (waitpid(child, &run.exitStatus, 0) < 0 && errno == EINTR) {
    }
    run.output = readFile(output);
    run.errors = readFile(errors);
    return run;
}

// The lines typed into the IOC, with what some of them must print.
class Session {
public:
    void command(const std::string &line) { lines_.push_back(line); }
    // A line whose printed value is checked.
    void expect(const std::string &line, const std::string &value, const std::string &why)
    {
        expected_.push_back({lines_.size(), value, why});
        lines_.push_back(line);
    }
    void put(const std::string &pvName, const std::string &value, const std::string &why)
    {
        expect("dbpf " + pvName + " " + value, value, why);
    }
    void get(const std::string &pvName, const std::string &value, const std::string &why)
    {
        expect("dbgf " + pvName, value, why);
    }
    // Processes a record, as its scan would, and shows its value.
    void read(const std::string &record, const std::string &value, const std::string &why)
    {
        command("dbpf " + record + ".PROC 1");
        get(record, value, why);
    }
    // "STAT SEVR" of a record, without processing it.
    void alarm(const std::string &record, const std::string &stat, const std::string &sevr,
               const std::string &why)
    {
        get(record + ".STAT", "\"" + stat + "\"", why + " (STAT)");
        get(record + ".SEVR", "\"" + sevr + "\"", why + " (SEVR)");
    }

    std::string input() const
    {
        std::string text;
        for (const std::string &line : lines_) {
            text += line + "\n";
        }
        return text;
    }

    // Finds each line's echo in the output, in order, and checks the value
    // printed after it, before the next line's echo.  The value is the first
    // "DBF_<type>: <value>" text after the echo, wherever it starts: a trace
    // line of a scan thread may have begun before it on the same line.
    void check(const std::string &output) const
    {
        std::vector<std::size_t> echoes;
        std::size_t cursor = 0;
        for (const std::string &line : lines_) {
            const std::size_t echo = output.find(line + "\n", cursor);
            ASSERT_NE(echo, std::string::npos) << "no echo of '" << line << "' in\n" << output;
            echoes.push_back(echo);
            cursor = echo + line.size() + 1;
        }
        echoes.push_back(output.size());
        for (const Expectation &expectation : expected_) {
            const std::string &line = lines_[expectation.line];
            const std::size_t from = echoes[expectation.line] + line.size() + 1;
            const std::size_t to = echoes[expectation.line + 1];
            EXPECT_EQ(valueAt(output, from, to), expectation.value)
                << expectation.why << "\n  after: " << line;
        }
    }

private:
    static std::string valueAt(const std::string &output, std::size_t from, std::size_t to)
    {
        const std::size_t start = output.find("DBF_", from);
        if (start == std::string::npos || start >= to) {
            return "(nothing printed)";
        }
        const std::size_t colon = output.find(':', start);
        const std::size_t end = output.find('\n', colon);
        const std::size_t value = output.find_first_not_of(' ', colon + 1);
        return output.substr(value, end - value);
    }

    std::vector<std::string> lines_;
    std::vector<Expectation> expected_;
};

class ScriptedIoc : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        port = "SCRIPT_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        crateFile = scratch.write("crate.json", crateJson);
        script = scratch.write("st.cmd", "MorvaneSetEpicsPrefix(\"SC:\")\n"
                                         "MorvaneConfig(\"" +
                                             port +
                                             "\", 2, \"127.0.0.1\", \"admin\", \"admin\")\n"
                                             "iocInit\n");
    }
    void TearDown() override { unlink(("/tmp/Morvane_" + port + "_crateInfo.txt").c_str()); }

    // Runs the session in a fresh IOC and checks the values it printed.
    IocRun run(const Session &session)
    {
        const IocRun run =
            runIoc(script, scratch.write("input", session.input()), scratch.path() + "/output",
                   scratch.path() + "/errors", {"HVSIM_CRATE=" + crateFile, "HVSIM_CLOCK=manual"});
        EXPECT_TRUE(WIFEXITED(run.exitStatus) && WEXITSTATUS(run.exitStatus) == 0)
            << "status " << run.exitStatus << "\n"
            << run.errors;
        EXPECT_THAT(run.output, HasSubstr("iocRun: All initialization complete\n")) << run.errors;
        session.check(run.output);
        if (HasFailure()) {
            std::cout << "The IOC's output:\n" << run.output << "Its errors:\n" << run.errors;
        }
        return run;
    }

    ScratchDirectory scratch;
    std::string port, crateFile, script;
};

TEST_F(ScriptedIoc, RecordsReadTheCrateAndWritesReachIt)
{
    Session s;
    s.get("SC:S00:C00:V0SET:St", "100", "the ao read the crate's value at iocInit");
    s.get("SC:S00:C00:PW:St", "0", "the bo read the crate's value at iocInit");
    s.read("SC:S00:C01:VMON:Rd", "250", "an ai reads a channel value");
    s.read("SC:C:NAME:Rd", "\"script-crate\"", "a stringin reads a string property");
    s.put("SC:S00:C00:V0SET:St", "150", "dbpf writes the ao");
    s.read("SC:S00:C00:V0SET:Rd", "150", "the write reached the crate");
    s.alarm("SC:S00:C00:V0SET:St", "NO_ALARM", "NO_ALARM", "a good write");
    run(s);
}

TEST_F(ScriptedIoc, StatusBitsFollowTheLiveRampOnTheTestClock)
{
    const std::string ch = "SC:S00:C00:";
    Session s;
    s.read(ch + "STATUS_ON:Rd", "0", "off at the start");
    s.put(ch + "PW:St", "1", "switched on");
    s.read(ch + "VMON:Rd", "0", "the clock has not moved");
    s.read(ch + "STATUS_ON:Rd", "1", "on");
    s.read(ch + "STATUS_RU:Rd", "1", "ramping up towards V0Set");
    s.command("hvsimAdvanceClock 2.5");
    s.read(ch + "VMON:Rd", "25", "2.5 s at RUp 10 V/s");
    s.command("hvsimAdvanceClock 7.25");
    s.read(ch + "VMON:Rd", "97.5", "9.75 s at RUp 10 V/s");
    s.read(ch + "STATUS_RU:Rd", "1", "still ramping up");
    s.command("hvsimAdvanceClock 0.25");
    s.read(ch + "VMON:Rd", "100", "V0Set reached after 10 s");
    s.read(ch + "STATUS_RU:Rd", "0", "the ramp has ended");
    s.read(ch + "STATUS_ON:Rd", "1", "on at V0Set");
    s.command("hvsimAdvanceClock 5");
    s.read(ch + "VMON:Rd", "100", "standing at V0Set");
    s.put(ch + "V0SET:St", "120", "a new V0Set while on");
    s.command("hvsimAdvanceClock 1");
    s.read(ch + "VMON:Rd", "110", "ramping to the new V0Set");
    s.put(ch + "PW:St", "0", "switched off");
    s.command("hvsimAdvanceClock 1.5");
    s.read(ch + "VMON:Rd", "80", "1.5 s at RDWn 20 V/s");
    s.read(ch + "STATUS_RD:Rd", "1", "ramping down");
    s.read(ch + "STATUS_ON:Rd", "1", "on while ramping down");
    s.command("hvsimAdvanceClock 4");
    s.read(ch + "VMON:Rd", "0", "down at 0");
    s.read(ch + "STATUS_RD:Rd", "0", "the ramp down has ended");
    s.read(ch + "STATUS_ON:Rd", "0", "off");
    run(s);
}

TEST_F(ScriptedIoc, CrateErrorsRaiseTheRecordAlarmAndTheNextGoodAnswerClearsIt)
{
    const std::string ch = "SC:S00:C01:";
    Session s;
    s.put(ch + "V0SET:St", "260", "the first write, which the crate refuses");
    s.alarm(ch + "V0SET:St", "WRITE", "INVALID", "a refused write");
    s.read(ch + "V0SET:Rd", "250", "the crate kept its value");
    s.put(ch + "V0SET:St", "270", "the next write");
    s.alarm(ch + "V0SET:St", "NO_ALARM", "NO_ALARM", "a good write after a refused one");
    s.read(ch + "V0SET:Rd", "270", "the crate took the next write");

    s.read(ch + "VMON:Rd", "250", "a good read");
    s.command("hvsimSetReachable 0 0");
    s.command("dbpf " + ch + "VMON:Rd.PROC 1");
    s.alarm(ch + "VMON:Rd", "READ", "INVALID", "a read of an unreachable crate");
    s.command("hvsimSetReachable 0 1");
    s.read(ch + "VMON:Rd", "250", "the crate answers again");
    s.alarm(ch + "VMON:Rd", "NO_ALARM", "NO_ALARM", "a good read after a failed one");
    run(s);
}

TEST_F(ScriptedIoc, SimulatorCommandsRefuseBadArgumentsAndChangeNothing)
{
    struct BadCommand {
        const char *line, *error;
    };
    const BadCommand badCommands[] = {
        {"hvsimAdvanceClock", "Usage: hvsimAdvanceClock SECONDS"},
        {"hvsimAdvanceClock 2s", "hvsimAdvanceClock: '2s' is not a number of seconds"},
        {"hvsimAdvanceClock nan", "hvsimAdvanceClock: 'nan' is not a number of seconds"},
        {"hvsimAdvanceClock inf", "hvsimAdvanceClock: 'inf' is not a number of seconds"},
        {"hvsimAdvanceClock -1", "hvsimAdvanceClock: the clock only moves forward, not by -1"},
        {"hvsimAdvanceClock 2e9", "hvsimAdvanceClock: hvsim: the clock moves on by 0 to 1e9"},
        {"hvsimSetReachable 0", "Usage: hvsimSetReachable CRATE 0|1"},
        {"hvsimSetReachable 1 0", "hvsimSetReachable: hvsim: no crate 1 (1 served)"},
        {"hvsimSetReachable -1 0", "hvsimSetReachable: '-1' is not a crate index"},
        {"hvsimSetReachable x 0", "hvsimSetReachable: 'x' is not a crate index"},
        {"hvsimSetReachable 0 off", "hvsimSetReachable: 'off' is neither 0"},
        {"hvsimSetReachable 0 01", "hvsimSetReachable: '01' is neither 0"},
    };
    const std::string ch = "SC:S00:C00:";
    Session s;
    s.put(ch + "PW:St", "1", "switched on");
    for (const BadCommand &bad : badCommands) {
        s.command(bad.line);
    }
    s.read(ch + "VMON:Rd", "0", "the clock has not moved");
    s.alarm(ch + "VMON:Rd", "NO_ALARM", "NO_ALARM", "the crate is still reachable");
    s.command("hvsimAdvanceClock 0.5");
    s.read(ch + "VMON:Rd", "5", "a good command after the bad ones");
    const IocRun result = run(s);
    for (const BadCommand &bad : badCommands) {
        EXPECT_THAT(result.errors, HasSubstr(bad.error)) << bad.line;
    }
}

}  // namespace
