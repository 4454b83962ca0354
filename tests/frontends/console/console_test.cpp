// Console sessions: the real tesk program with --debug (SDL's dummy video driver, so no X
// server), its standard input and output two pipes, checked line by line as a script would see
// them. Ctrl+C is the real SIGINT, sent to the program by its process id.
#include "c_programs.h"
#include "start_up_state.h"
#include "test_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesk::test {
namespace {

using namespace std::chrono_literals;

class ConsoleProcess {
  public:
    // home: the child's HOME, when given.
    ConsoleProcess(const std::string& dir, const std::vector<std::string>& arguments,
                   const std::string& home = {}) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
        std::vector<char*> argv{const_cast<char*>("tesk"), const_cast<char*>("--debug")};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const std::string binary = std::string(TESK_BINARY_DIR) + "/tesk";
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (chdir(dir.c_str()) != 0) _exit(126);
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            const int error = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (error >= 0) dup2(error, STDERR_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1]})
                close(fd);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            if (!home.empty()) setenv("HOME", home.c_str(), 1);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~ConsoleProcess() {
        if (toChild_ >= 0) close(toChild_);
        if (!exited()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(fromChild_);
    }
    ConsoleProcess(const ConsoleProcess&) = delete;
    ConsoleProcess& operator=(const ConsoleProcess&) = delete;

    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(toChild_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The next line of output, waiting up to 10 s for it; empty with a failure on timeout.
    std::string line() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{fromChild_, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                ADD_FAILURE() << "no line came; so far: '" << pending_ << "'";
                return {};
            }
            char buffer[4096];
            const ssize_t got = ::read(fromChild_, buffer, sizeof buffer);
            if (got <= 0) {
                ADD_FAILURE() << "the output ended; so far: '" << pending_ << "'";
                return {};
            }
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // The command's answer, line by line.
    void expect(const std::string& command, const std::vector<std::string>& answer) {
        send(command);
        for (const std::string& expected : answer)
            EXPECT_EQ(line(), expected) << "after '" << command << "'";
    }
    // Output that comes without a command (a stop the program makes).
    void expectOutput(const std::vector<std::string>& output) {
        for (const std::string& expected : output)
            EXPECT_EQ(line(), expected);
    }

    // One SIGINT, as Ctrl+C at the terminal sends it.
    void interrupt() { kill(pid_, SIGINT); }

    // SIGINT, again every 100 ms until output comes (10 s at most).
    bool interruptUntilAnswered() {
        for (int i = 0; i < 100; ++i) {
            kill(pid_, SIGINT);
            pollfd fd{fromChild_, POLLIN, 0};
            if (poll(&fd, 1, 100) > 0) return true;
        }
        return false;
    }

    // Ends the session with quit; the exit status, or -1.
    int quit() {
        send("quit");
        close(toChild_);
        toChild_ = -1;
        int status = -1;
        waitUntil([&] { return exited(&status); }, 10s);
        return status;
    }

  private:
    bool exited(int* status = nullptr) {
        if (done_) {
            if (status) *status = status_;
            return true;
        }
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
        done_ = true;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        if (status) *status = status_;
        return true;
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string pending_;
    bool done_ = false;
    int status_ = -1;
};

// 0300: JSR 0310 / INX / JMP 0300        0310: LDA #$C1 / STA $0400 / STA $D012 / RTS
// 0320: JSR 0330 / BRK                   0330: JMP 0330 (never returns)
const std::vector<std::uint8_t> program = [] {
    std::vector<std::uint8_t> bytes(0x40, 0xEA);
    const std::vector<std::uint8_t> main = {0x20, 0x10, 0x03, 0xE8, 0x4C, 0x00, 0x03};
    const std::vector<std::uint8_t> sub = {0xA9, 0xC1, 0x8D, 0x00, 0x04, 0x8D, 0x12, 0xD0, 0x60};
    const std::vector<std::uint8_t> caller = {0x20, 0x30, 0x03, 0x00};
    const std::vector<std::uint8_t> forever = {0x4C, 0x30, 0x03};
    std::copy(main.begin(), main.end(), bytes.begin());
    std::copy(sub.begin(), sub.end(), bytes.begin() + 0x10);
    std::copy(caller.begin(), caller.end(), bytes.begin() + 0x20);
    std::copy(forever.begin(), forever.end(), bytes.begin() + 0x30);
    return bytes;
}();

class ConsoleTest : public StartUpTest {
  protected:
    void SetUp() override {
        StartUpTest::SetUp();
        copyRoms(dir.path());
        std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/rom/monitor.lbl",
                                   dir.file("rom/monitor.lbl"));
        writeFile(dir.file("prog.bin"), program);
        writeFile(dir.file("prog.lbl"), "al 000300 .main\nal 000310 .show\nal 000330 .forever\n");
    }

    // A session on the program, stopped at main, with the test's folder as its home.
    std::unique_ptr<ConsoleProcess> atMain(std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"--load", "prog.bin@300", "--symbols", "prog.lbl",
                                              "--break-at-start"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        auto console = std::make_unique<ConsoleProcess>(dir.path(), arguments, dir.path());
        console->expectOutput(
            {"stopped at the start, at RESET ($FF00)", "RESET:", "FF00  D8        CLD"});
        console->expect("set pc main", {});
        return console;
    }

    TempDir dir{false};
};

TEST_F(ConsoleTest, BreakpointInTheMonitorAndNextOverItsJsr) {
    ConsoleProcess console(dir.path(), {"--break-at-start"});
    console.expectOutput(
        {"stopped at the start, at RESET ($FF00)", "RESET:", "FF00  D8        CLD"});
    console.expect("break GETLINE", {"breakpoint 1 at GETLINE ($FF1F)"});
    console.expect("continue",
                   {"breakpoint 1 at GETLINE ($FF1F)", "GETLINE:", "FF1F  A9 8D     LDA #$8D"});
    console.expect("next", {"FF21  20 EF FF  JSR ECHO"});
    console.expect("next", {"FF24  A0 00     LDY #$00"});
    console.expect("", {"NEXTKEY:", "FF26  AD 11 D0  LDA KBDCR"}); // an empty line repeats next
    console.expect("info break", {"breakpoint 1 at GETLINE ($FF1F), hit 1 times",
                                  "catch brk off, catch halt on"});
    EXPECT_EQ(console.quit(), 0);
}

TEST_F(ConsoleTest, StepGoesIntoTheSubroutineAndFinishComesBack) {
    auto console = atMain();
    console->expect("finish",
                    {"error: finish needs a subroutine to return from: no call is recorded"});
    console->expect("step", {"show:", "0310  A9 C1     LDA #$C1"});
    console->expect("where",
                    {"#0  0310  show", "#1  0303  main+03  after the JSR at 0300 to show"});
    console->expect("stack",
                    {"01FE  02  return address $0303 (after the JSR at main)", "01FF  03"});
    console->expect("finish", {"0303  E8        INX"});
    console->expect("where", {"#0  0303  main+03"});
    console->expect("s 2", {"main:", "0300  20 10 03  JSR show"});
    console->expect("history 3", {});
    const std::string h1 = console->line(), h2 = console->line(), h3 = console->line();
    EXPECT_NE(h1.find("0318  60        RTS"), std::string::npos) << h1;
    EXPECT_NE(h2.find("0303  E8        INX"), std::string::npos) << h2;
    EXPECT_NE(h2.find("X=00"), std::string::npos) << h2;
    EXPECT_NE(h3.find("0304  4C 00 03  JMP main"), std::string::npos) << h3;
    EXPECT_NE(h3.find("X=01"), std::string::npos) << h3;
    EXPECT_LT(h1.substr(0, 10), h3.substr(0, 10)) << "cycles grow down the list";
    EXPECT_EQ(console->quit(), 0);
}

TEST_F(ConsoleTest, NextOverARoutineThatNeverReturnsStopsAtCtrlC) {
    auto console = atMain();
    console->expect("set pc 0320", {});
    // The machine runs once the console has read the line; Ctrl+C before that would find it
    // still stopped and do nothing, so it is pressed until the console answers. One that comes
    // after the read but before the JSR has run stops the machine where it stands; then next
    // goes again.
    std::string answer;
    for (int attempt = 0; attempt < 20 && answer != "paused at forever ($0330)"; ++attempt) {
        console->send("next");
        ASSERT_TRUE(console->interruptUntilAnswered());
        answer = console->line();
        if (answer == "paused at show+10 ($0320)") {
            ASSERT_EQ(console->line(), "0320  20 30 03  JSR forever");
        }
    }
    ASSERT_EQ(answer, "paused at forever ($0330)");
    console->expectOutput({"forever:", "0330  4C 30 03  JMP forever"});
    console->expect("regs", {});
    EXPECT_EQ(console->line().substr(0, 7), "PC=0330");
    console->line();
    console->line();
    EXPECT_EQ(console->quit(), 0);
}

// The console waits for a line while the monitor runs; Ctrl+C stops the machine, and the stop
// is told at once, with no command to carry it out.
TEST_F(ConsoleTest, AStopWhileTheConsoleWaitsIsToldAtOnce) {
    ConsoleProcess console(dir.path(), {});
    console.expect("mem 0400 1", {"0400  00                                               ."});
    console.interrupt();
    const std::string stop = console.line();
    ASSERT_TRUE(stop.starts_with("paused at ")) << stop;
    ASSERT_EQ(stop.back(), ')');
    const std::string pc = stop.substr(stop.size() - 5, 4); // "... ($FF2B)"
    std::string instruction = console.line();
    if (instruction.ends_with(":")) instruction = console.line();
    EXPECT_EQ(instruction.substr(0, 4), pc) << instruction;
    console.expect("regs", {});
    EXPECT_EQ(console.line().substr(0, 7), "PC=" + pc);
    for (std::string line = console.line(); !line.empty() && !line.starts_with(pc);)
        line = console.line(); // a label line may come first
    EXPECT_EQ(console.quit(), 0);
}

// At a terminal the console edits lines with libedit: a stop that comes while a line is being
// typed goes above it, and the prompt and the half-typed line are drawn again below.
TEST_F(ConsoleTest, AStopAtTheTerminalGoesAboveThePromptAndTheLine) {
    int terminal = -1;
    const std::string binary = std::string(TESK_BINARY_DIR) + "/tesk";
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("TERM", "xterm", 1);
        execl(binary.c_str(), "tesk", "--debug", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    // Reads until text comes after what has been seen so far; the output from there on.
    auto waitFor = [&](const std::string& text, std::size_t from) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (seen.find(text, from) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd fd{terminal, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(got));
        }
        const std::size_t at = seen.find(text, from);
        EXPECT_NE(at, std::string::npos) << "no '" << text << "' in '" << seen.substr(from) << "'";
        return at == std::string::npos ? seen.size() : at + text.size();
    };
    auto type = [&](const std::string& text) {
        ASSERT_EQ(::write(terminal, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    std::size_t at = waitFor("(tesk) ", 0);
    type("mem 0400 1\r");
    at = waitFor("(tesk) ", waitFor("0400  00", at));
    type("dis"); // half a line when the stop comes
    at = waitFor("dis", at);
    kill(pid, SIGINT);
    at = waitFor("paused at ", at);
    at = waitFor("(tesk) dis", at);
    type(" FF00 1\r");
    waitFor("FF00  D8        CLD", at);
    type("quit\r");
    int status = 0;
    EXPECT_TRUE(waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(terminal);
}

TEST_F(ConsoleTest, ConditionalBreakpointStopsOnlyWhenItHolds) {
    auto console = atMain();
    console->expect("break main if x == 3", {"breakpoint 1 at main ($0300) if X == $03"});
    console->expect("c", {"breakpoint 1 at main ($0300)", "main:", "0300  20 10 03  JSR show"});
    console->expect("regs", {});
    EXPECT_EQ(console->line().substr(0, 30), "PC=0300 A=C1 X=03 Y=00 S=FF P=");
    console->line();
    console->line();
    console->expect("info break", {"breakpoint 1 at main ($0300) if X == $03, hit 1 times",
                                   "catch brk off, catch halt on"});
    EXPECT_EQ(console->quit(), 0);
}

TEST_F(ConsoleTest, WatchpointsOnRamAndOnTheDisplay) {
    auto console = atMain();
    console->expect("watch 0400", {"watchpoint 1 on $0400 (write)"});
    console->expect("c", {"watchpoint 1: write $C1 to $0400 by the instruction at show+02 ($0312)",
                          "0315  8D 12 D0  STA DSP"});
    console->expect("watch D012 w", {"watchpoint 2 on $D012 (write)"});
    console->expect("delete 1", {});
    console->expect("c", {"watchpoint 2: write $C1 to DSP ($D012), stored as $41, by the "
                          "instruction at show+05 ($0315)",
                          "0318  60        RTS"});
    console->expect("mem 0400 1", {"0400  C1                                               A"});
    console->expect("watch 0400.0401 r", {"watchpoint 3 on $0400.$0401 (read)"});
    console->expect("disable 2", {});
    console->expect("info break",
                    {"watchpoint 2 on $D012 (write), disabled, hit 1 times",
                     "watchpoint 3 on $0400.$0401 (read)", "catch brk off, catch halt on"});
    EXPECT_EQ(console->quit(), 0);
}

TEST_F(ConsoleTest, StoppedMachineStandsStill) {
    auto console = atMain();
    console->expect("regs", {});
    const std::string before = console->line();
    console->line();
    console->line();
    const auto start = std::chrono::steady_clock::now();
    waitUntil([&] { return std::chrono::steady_clock::now() - start >= 300ms; });
    console->expect("regs", {before, "main:", "0300  20 10 03  JSR show"});
    console->expect("mem 0400 1", {"0400  00                                               ."});
    EXPECT_EQ(console->quit(), 0);
}

TEST_F(ConsoleTest, MemoryCommandsAndSymbols) {
    auto console = atMain();
    console->expect("write 0400 C8 C9 $0D", {});
    console->expect("x 0400 3", {"0400  C8 C9 0D                                         HI."});
    console->expect("fill 0401.0402 AA", {});
    console->expect("mem 0400 3", {"0400  C8 AA AA                                         H**"});
    console->expect("dis show 2",
                    {"show:", "0310  A9 C1     LDA #$C1", "0312  8D 00 04  STA $0400"});
    console->expect("d", {"0315  8D 12 D0  STA DSP", "0318  60        RTS", "0319  EA        NOP",
                          "031A  EA        NOP", "031B  EA        NOP", "031C  EA        NOP",
                          "031D  EA        NOP", "031E  EA        NOP", "031F  EA        NOP",
                          "0320  20 30 03  JSR forever"});
    console->expect("sym show+2", {"$0312 = show+02"});
    console->expect("sym ECHO", {"$FFEF = ECHO"});
    console->expect("until 0303", {"reached main+03 ($0303)", "0303  E8        INX"});
    console->expect("set A 7", {});
    console->expect("set c 1", {});
    console->expect("r", {});
    EXPECT_EQ(console->line().substr(0, 45), "PC=0303 A=07 X=00 Y=00 S=FF P=A5 Nv-bdIzC cyc");
    console->line();
    EXPECT_EQ(console->quit(), 0);
}

// The README's example, assembled here by the real ca65 and ld65 and driven as it shows it.
TEST_F(ConsoleTest, TheReadmeExampleRuns) {
    if (std::string(TESK_CA65).empty() || std::string(TESK_LD65).empty())
        GTEST_SKIP() << "ca65/ld65 are not installed";
    writeFile(dir.file("count.s"),
              "; count.s - prints 0123456789 through the monitor's ECHO, then goes back to the "
              "monitor\n"
              "ECHO    = $FFEF\nGETLINE = $FF1F\n        .code\n"
              "start:  ldx #0\nloop:   txa\n        jsr digit\n        inx\n        cpx #10\n"
              "        bne loop\n        jmp GETLINE\n"
              "digit:  ora #$B0            ; the digit as a character, bit 7 set\n"
              "        jmp ECHO\n");
    writeFile(dir.file("count.cfg"), "MEMORY { RAM: start = $0300, size = $0100, file = %O; }\n"
                                     "SEGMENTS { CODE: load = RAM, type = ro; }\n");
    writeFile(dir.file("run.txt"), "300R\n");
    const CommandResult built =
        runCommand(std::string("'") + TESK_CA65 + "' -g count.s && '" + TESK_LD65 +
                       "' -C count.cfg -o count.bin -Ln count.lbl count.o",
                   dir.path());
    ASSERT_EQ(built.status, 0) << built.standardError;
    ConsoleProcess console(dir.path(), {"--load", "count.bin@300", "--symbols", "count.lbl",
                                        "--break", "start", "--type", "run.txt"});
    console.expectOutput({"breakpoint 1 at start ($0300)", "start:", "0300  A2 00     LDX #$00"});
    console.expect("step 3", {"digit:", "030E  09 B0     ORA #$B0"});
    console.expect("mem 0300 16",
                   {"0300  A2 00 8A 20 0E 03 E8 E0 0A D0 F7 4C 1F FF 09 B0  \".. ..h`.PwL...0"});
    console.expect("where",
                   {"#0  030E  digit", "#1  0306  loop+04  after the JSR at 0303 to digit"});
    console.expect("break digit if A == 5", {"breakpoint 2 at digit ($030E) if A == $05"});
    console.expect("continue",
                   {"breakpoint 2 at digit ($030E)", "digit:", "030E  09 B0     ORA #$B0"});
    console.expect("finish", {"0306  E8        INX"});
    EXPECT_EQ(console.quit(), 0);
}

TEST_F(ConsoleTest, BadCommandsGetOneErrorLineAndChangeNothing) {
    auto console = atMain();
    const std::pair<const char*, const char*> cases[] = {
        {"frobnicate", "error: unknown command 'frobnicate' (try 'help')"},
        {"step x", "error: bad number 'x' (a count is decimal, from 1)"},
        {"step 0", "error: bad number '0' (a count is decimal, from 1)"},
        {"break nowhere", "error: unknown name 'nowhere'"},
        {"mem G000", "error: unknown name 'G000'"},
        {"break 12345", "error: address '12345' is out of range (0000-FFFF)"},
        {"mem 10000", "error: address '10000' is out of range (0000-FFFF)"},
        {"write 0400 1FF", "error: '1FF' is more than $FF"},
        {"fill 0402.0401 00", "error: the range $0402.$0401 ends before it starts"},
        {"watch 0300.0200", "error: the range $0300.$0200 ends before it starts"},
        {"break main if A = 1", "error: a condition is REG OP VALUE or [ADDR] OP VALUE, OP one "
                                "of == != < > <= >="},
        {"set Q 1", "error: unknown register 'Q' (A X Y S P PC, or N V B D I Z C)"},
        {"delete 9", "error: no breakpoint or watchpoint 9"},
        {"catch nothing", "error: usage: catch brk|halt [on|off]"},
        {"load nofile.bin@300", "error: cannot open 'nofile.bin': No such file or directory"},
        {"symbols nofile.lbl", "error: nofile.lbl: cannot be read"},
        {"pause", "error: the machine is stopped already"},
    };
    for (const auto& [command, answer] : cases)
        console->expect(command, {answer});
    console->expect("info break", {"no breakpoints or watchpoints"});
    console->expect("regs", {});
    EXPECT_EQ(console->line().substr(0, 7), "PC=0300");
    console->line();
    console->line();
    EXPECT_EQ(console->quit(), 0);
}

// An assembler program's debug file: FILE:LINE breakpoints on its .s lines, stepping by
// instruction as always, and the C commands answer that there is no C program.
TEST_F(ConsoleTest, AnAssemblerProgramWithItsDebugFile) {
    if (std::string(TESK_CA65).empty() || std::string(TESK_LD65).empty())
        GTEST_SKIP() << "ca65/ld65 are not installed";
    writeFile(dir.file("count.s"), "ECHO    = $FFEF\n        .code\n"
                                   "start:  ldx #0\nloop:   txa\n        jsr digit\n"
                                   "        inx\n        jmp loop\n"
                                   "digit:  ora #$B0\n        jmp ECHO\n");
    writeFile(dir.file("count.cfg"), "MEMORY { RAM: start = $0300, size = $0100, file = %O; }\n"
                                     "SEGMENTS { CODE: load = RAM, type = ro; }\n");
    const CommandResult built =
        runCommand(std::string("'") + TESK_CA65 + "' -g count.s && '" + TESK_LD65 +
                       "' -C count.cfg -o count.bin -Ln count.lbl --dbgfile count.dbg count.o",
                   dir.path());
    ASSERT_EQ(built.status, 0) << built.standardError;
    ConsoleProcess console(dir.path(), {"--load", "count.bin@300", "--symbols", "count.dbg",
                                        "--symbols", "count.lbl", "--break-at-start"});
    console.expectOutput(
        {"stopped at the start, at RESET ($FF00)", "RESET:", "FF00  D8        CLD"});
    console.expect("set pc start", {});
    console.expect("break count.s:5", {"breakpoint 1 at loop+01 ($0303)"});
    console.expect("c", {"breakpoint 1 at loop+01 ($0303)", "0303  20 0A 03  JSR digit"});
    console.expect("next", {"0306  E8        INX"});
    console.expect("step", {"0307  4C 02 03  JMP loop"});
    console.expect("si", {"loop:", "0302  8A        TXA"});
    console.expect("ni 2", {"breakpoint 1 at loop+01 ($0303)", "0303  20 0A 03  JSR digit"});
    console.expect("where", {"#0  0303  loop+01"});
    const std::pair<const char*, const char*> cases[] = {
        {"break count.s:2", "error: count.s:2: no code on this line"},
        {"break count.c:2", "error: no C file 'count.c'"},
        {"info locals", "error: no C program is loaded: load its debug file (ld65 --dbgfile)"},
        {"info globals", "error: no C program is loaded: load its debug file (ld65 --dbgfile)"},
        {"set var x = 1", "error: no C program is loaded: load its debug file (ld65 --dbgfile)"},
        {"print nosuch", "error: unknown name 'nosuch'"},
        {"print digit", "digit ($030A) holds 45065 ($B009), low byte $09"},
    };
    for (const auto& [command, answer] : cases)
        console.expect(command, {answer});
    console.expect("info break", {"breakpoint 1 at loop+01 ($0303), hit 2 times",
                                  "catch brk off, catch halt on"});
    EXPECT_EQ(console.quit(), 0);
}

// Stopped in show, called from main, with a breakpoint on main+03 and a byte of ours at 0400:
// the snapshot holds all of it, and a load puts back memory, registers and the stack (the RTS
// returns through it) while breakpoints stay and the history and call record are emptied.
TEST_F(ConsoleTest, SnapshotLoadPutsBackTheSavedMachineAndKeepsTheBreakpoints) {
    auto console = atMain();
    console->expect("step", {"show:", "0310  A9 C1     LDA #$C1"});
    console->expect("write 0400 5A", {});
    console->expect("set y 3C", {});
    console->expect("regs", {});
    const std::string saved = console->line();
    console->line();
    console->line();
    console->expect("snapshot save state.snap", {"saved the machine to state.snap"});
    EXPECT_EQ(readFile(dir.file("state.snap")).substr(1, 4), "TESK"); // in the magic number

    console->expect("break main+03", {"breakpoint 1 at main+03 ($0303)"});
    console->expect("finish", {"0303  E8        INX"});
    console->expect("write 0400 00 11 22", {});
    console->expect("set x 77", {});
    console->expect("set s F0", {});
    console->expect("snapshot load state.snap",
                    {"loaded the machine from state.snap", "show:", "0310  A9 C1     LDA #$C1"});
    console->expect("regs", {saved, "show:", "0310  A9 C1     LDA #$C1"});
    console->expect("mem 0400 3", {"0400  5A 00 00                                         Z.."});
    console->expect("where", {"#0  0310  show"});
    console->expect("history", {"no instruction has run yet"});
    console->expect("info break",
                    {"breakpoint 1 at main+03 ($0303)", "catch brk off, catch halt on"});
    // Stopped at the restored PC as at any stop: continue runs from there, and the RTS goes back
    // through the restored stack to the breakpoint.
    console->expect("continue", {"breakpoint 1 at main+03 ($0303)", "0303  E8        INX"});
    console->expect("mem 0400 1", {"0400  C1                                               A"});
    EXPECT_EQ(console->quit(), 0);
}

// A snapshot saved at a breakpoint and loaded while stopped elsewhere: continue goes past the
// breakpoint it stands on, as after the stop there, and the program comes round to it again.
TEST_F(ConsoleTest, ContinueAfterALoadGoesPastTheInstructionItStandsOn) {
    auto console = atMain();
    console->expect("break show", {"breakpoint 1 at show ($0310)"});
    console->expect("c", {"breakpoint 1 at show ($0310)", "show:", "0310  A9 C1     LDA #$C1"});
    console->expect("snapshot save show.snap", {"saved the machine to show.snap"});
    console->expect("finish", {"0303  E8        INX"});
    console->expect("snapshot load show.snap",
                    {"loaded the machine from show.snap", "show:", "0310  A9 C1     LDA #$C1"});
    console->expect("c", {"breakpoint 1 at show ($0310)", "show:", "0310  A9 C1     LDA #$C1"});
    console->expect("regs", {});
    EXPECT_EQ(console->line().substr(0, 22), "PC=0310 A=C1 X=01 Y=00") << "once round the loop";
    console->line();
    console->line();
    console->expect("info break",
                    {"breakpoint 1 at show ($0310), hit 2 times", "catch brk off, catch halt on"});
    EXPECT_EQ(console->quit(), 0);
}

TEST_F(ConsoleTest, BadSnapshotsGetOneErrorLineAndChangeNothing) {
    writeFile(dir.file("notes.txt"), "not a snapshot\n");
    std::filesystem::create_directory(dir.file("folder"));
    auto console = atMain();
    console->expect("snapshot save good.snap", {"saved the machine to good.snap"});
    const std::string good = readFile(dir.file("good.snap"));
    writeFile(dir.file("short.snap"), good.substr(0, good.size() / 2));
    std::string newer = good;
    newer[8] = newer[9] = 0x7F; // the major version, far in the future
    writeFile(dir.file("newer.snap"), newer);
    console->expect("write 0400 C8 C9", {});
    console->expect("set a 42", {});
    console->expect("regs", {});
    const std::string before = console->line();
    console->line();
    console->line();

    const std::pair<const char*, const char*> cases[] = {
        {"snapshot load notes.txt", "error: notes.txt is not a Tesk snapshot"},
        {"snapshot load none.snap", "error: Could not open none.snap"},
        {"snapshot load folder", "error: folder is not a regular file"},
        {"snapshot load short.snap", "error: short.snap is truncated"},
        {"snapshot load newer.snap", "error: newer.snap was made by a newer Tesk"},
        {"snapshot save nowhere/x.snap", "error: Could not write nowhere/x.snap"},
        {"snapshot save folder", "error: Could not write folder"},
        {"snapshot", "error: usage: snapshot save|load FILE"},
        {"snapshot load", "error: usage: snapshot save|load FILE"},
        {"snapshot keep x.snap", "error: usage: snapshot save|load FILE"},
        {"snapshot load a b", "error: usage: snapshot save|load FILE"},
    };
    for (const auto& [command, answer] : cases)
        console->expect(command, {answer});
    console->expect("help snapshot", {"snapshot save|load FILE          write the whole machine to "
                                      "FILE, or put it back as FILE holds it"});
    console->expect("regs", {before, "main:", "0300  20 10 03  JSR show"});
    console->expect("mem 0400 2", {"0400  C8 C9                                            HI"});
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
    EXPECT_FALSE(fileExists(dir.file("nowhere/x.snap")));
    EXPECT_EQ(console->quit(), 0);
}

// A machine that runs: a save takes it between two instructions, and a load puts another one in
// its place that runs on from the snapshot's PC. The snapshot comes from a first session, stopped
// in a loop of its own with a byte and a register set.
TEST_F(ConsoleTest, SnapshotsWhileTheMachineRuns) {
    {
        auto first = atMain();
        first->expect("set pc forever", {});
        first->expect("write 0400 AB", {});
        first->expect("set x 42", {});
        first->expect("snapshot save ~/forever.snap",
                      {"saved the machine to " + dir.file("forever.snap")});
        EXPECT_EQ(first->quit(), 0);
    }
    ConsoleProcess console(dir.path(), {"--load", "prog.bin@300", "--symbols", "prog.lbl"},
                           dir.path());
    // The monitor runs, waiting for a key; its machine is saved as it goes.
    console.expect("snapshot save monitor.snap", {"saved the machine to monitor.snap"});
    console.expect("snapshot load ~/forever.snap",
                   {"loaded the machine from " + dir.file("forever.snap")});
    console.expect("mem 0400 1", {"0400  AB                                               +"});
    console.expect("pause",
                   {"paused at forever ($0330)", "forever:", "0330  4C 30 03  JMP forever"});
    console.expect("regs", {});
    EXPECT_EQ(console.line().substr(0, 22), "PC=0330 A=00 X=42 Y=00");
    console.line();
    console.line();
    // The monitor's machine, loaded while stopped: in the monitor's ROM, with 0400 as it was.
    console.expect("snapshot load monitor.snap", {"loaded the machine from monitor.snap"});
    console.send("regs");
    std::string line = console.line();
    while (!line.empty() && !line.starts_with("PC="))
        line = console.line();
    EXPECT_EQ(line.substr(0, 5), "PC=FF") << line;
    console.line();
    console.expect("x 0400 1", {});
    for (line = console.line(); !line.empty() && !line.starts_with("0400"); line = console.line()) {
    }
    EXPECT_EQ(line, "0400  00                                               .");
    EXPECT_EQ(console.quit(), 0);
}

// ---- going back: the record starts with the session (again at "set pc main") ----

// The register line of regs, the instruction line after it read and dropped.
std::string registerLine(ConsoleProcess& console) {
    console.send("regs");
    std::string registers = console.line();
    for (std::string line = console.line(); line.ends_with(":");)
        line = console.line(); // a label line before the instruction
    return registers;
}

TEST_F(ConsoleTest, ReverseStepGoesBackOverAStoreAndItsOldValue) {
    auto console = atMain();
    console->expect("write 0400 55", {});
    console->expect("si 3", {"0315  8D 12 D0  STA DSP"});
    console->expect("mem 0400 1", {"0400  C1                                               A"});
    console->expect("reverse-step", {"0312  8D 00 04  STA $0400"});
    console->expect("mem 0400 1", {"0400  55                                               U"});
    console->expect("rs", {"show:", "0310  A9 C1     LDA #$C1"});
    console->expect("", {"main:", "0300  20 10 03  JSR show"}); // an empty line repeats it
    EXPECT_EQ(registerLine(*console), "PC=0300 A=00 X=00 Y=00 S=FF P=24 nv-bdIzc cycles=0");
    console->expect("rs", {"error: the recorded past does not reach that far back"});
    console->expect("rs 0", {"error: bad number '0' (a count is decimal, from 1)"});
    console->expect("until 0315",
                    {"error: until runs only at the present: break there and continue instead"});
    EXPECT_EQ(console->quit(), 0);
}

// Each reverse-continue goes to the hit before, the registers as they were at it; with none
// left, to the record's start. Forward again, the watchpoint stops the replay as it stopped the
// machine.
TEST_F(ConsoleTest, ReverseContinueGoesBackToTheWatchpointsLastHit) {
    auto console = atMain();
    const std::string hit =
        "watchpoint 1: write $C1 to $0400 by the instruction at show+02 ($0312)";
    console->expect("watch 0400", {"watchpoint 1 on $0400 (write)"});
    console->expect("c", {hit, "0315  8D 12 D0  STA DSP"});
    const std::string first = registerLine(*console);
    console->expect("c", {hit, "0315  8D 12 D0  STA DSP"});
    const std::string second = registerLine(*console);
    ASSERT_NE(first, second);
    console->expect("si 3", {"0304  4C 00 03  JMP main"});
    console->expect("reverse-continue", {hit, "0315  8D 12 D0  STA DSP"});
    EXPECT_EQ(registerLine(*console), second);
    console->expect("rc", {hit, "0315  8D 12 D0  STA DSP"});
    EXPECT_EQ(registerLine(*console), first);
    console->expect("rc", {"At the start of the record: no hit before it",
                           "main:", "0300  20 10 03  JSR show"});
    console->expect("c", {hit, "0315  8D 12 D0  STA DSP"});
    EXPECT_EQ(registerLine(*console), first);
    console->expect("info break",
                    {"watchpoint 1 on $0400 (write), hit 2 times", "catch brk off, catch halt on"});
    EXPECT_EQ(console->quit(), 0);
}

TEST_F(ConsoleTest, ReverseFinishGoesBackToTheJsrAndReverseNextOverTheCall) {
    auto console = atMain();
    console->expect("si 3", {"0315  8D 12 D0  STA DSP"});
    console->expect("reverse-finish", {"main:", "0300  20 10 03  JSR show"});
    console->expect("where", {"#0  0300  main"});
    console->expect("reverse-finish", {"error: the recorded past does not reach that far back"});
    console->expect("si 4", {"The present again: the machine is live", "0315  8D 12 D0  STA DSP"});
    console->expect("si 3", {"0304  4C 00 03  JMP main"});
    console->expect("reverse-next", {"0303  E8        INX"});
    console->expect("rn", {"main:", "0300  20 10 03  JSR show"});
    EXPECT_EQ(console->quit(), 0);
}

// Back in time the run commands replay; the present comes back as it was, registers and memory,
// and from there the machine runs live.
TEST_F(ConsoleTest, ThePresentIsReachedAgainByRunningForward) {
    auto console = atMain();
    console->expect("break 0304", {"breakpoint 1 at main+04 ($0304)"});
    console->expect("c", {"breakpoint 1 at main+04 ($0304)", "0304  4C 00 03  JMP main"});
    const std::string present = registerLine(*console);
    console->expect("rs 4", {"0312  8D 00 04  STA $0400"});
    console->expect("fill 0400.0400 00",
                    {"The recorded future is cut off: new input at this point"});
    console->expect("c", {"breakpoint 1 at main+04 ($0304)", "0304  4C 00 03  JMP main"});
    const std::string cutPresent = registerLine(*console);
    console->expect("rs 4", {"0312  8D 00 04  STA $0400"});
    console->expect("mem 0400 1", {"0400  00                                               ."});
    console->expect("next", {"0315  8D 12 D0  STA DSP"});
    console->expect("finish", {"0303  E8        INX"});
    console->expect("si 5", {"The present again: the machine is live", "0304  4C 00 03  JMP main"});
    EXPECT_EQ(registerLine(*console), cutPresent);
    EXPECT_EQ(cutPresent, present); // the fill changed a byte the loop writes over anyway
    console->expect("mem 0400 1", {"0400  C1                                               A"});
    console->expect("rs 2", {"0318  60        RTS"});
    // A continue that reaches the present runs on live, to the breakpoint a loop later.
    console->expect("c", {"The present again: the machine is live",
                          "breakpoint 1 at main+04 ($0304)", "0304  4C 00 03  JMP main"});
    EXPECT_NE(registerLine(*console), cutPresent);
    EXPECT_EQ(console->quit(), 0);
}

// Any new input back in time cuts the future, once: the machine is live from there, a continue
// runs at once (no replay line) and the past before the cut is still there to go back to.
TEST_F(ConsoleTest, NewInputBackInTimeCutsTheRecordedFuture) {
    const std::string cut = "The recorded future is cut off: new input at this point";
    struct Case {
        const char* input;
        std::vector<std::string> answer;
        const char* memory; // 0401.0403 after it
    };
    const std::vector<Case> cases = {
        {"write 0401 77", {cut}, "77 00 11"},
        {"fill 0401.0402 77", {cut}, "77 77 11"},
        {"set a 42", {cut}, "00 00 11"},
        {"load prog.bin@300", {cut, "loaded prog.bin"}, "00 00 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        auto console = atMain();
        console->expect("break 0304", {"breakpoint 1 at main+04 ($0304)"});
        console->expect("c", {"breakpoint 1 at main+04 ($0304)", "0304  4C 00 03  JMP main"});
        console->expect("rs 3", {"0315  8D 12 D0  STA DSP"});
        console->expect(c.input, c.answer);
        console->expect("write 0403 11", {}); // live now: nothing more to cut
        console->expect("c", {"breakpoint 1 at main+04 ($0304)", "0304  4C 00 03  JMP main"});
        console->expect("mem 0401 3", {});
        EXPECT_EQ(console->line().substr(0, 14), std::string("0401  ") + c.memory);
        console->expect("rs", {"0303  E8        INX"});
        EXPECT_EQ(console->quit(), 0);
    }
}

// ---- C programs: built here by the real cl65, started from the monitor ("300R" runs a JSR
// to the C start-up code, then a JMP back to the monitor's prompt) ----

// Line numbers matter: the tests name them. The program's output goes to the display as the
// monitor's ECHO does it, so a write watchpoint on DSP sees each character.
constexpr const char* cProgram = R"(#define DSP (*(volatile unsigned char*)0xD012)

int squares[4];
int shown;

static void out(char c)
{
    while (DSP & 0x80)
        ;
    DSP = c | 0x80;
}

static void number(unsigned n)
{
    if (n >= 10)
        number(n / 10);
    out('0' + n % 10);
}

int fact(int n)
{
    static int depth;
    ++depth;
    if (n <= 1)
        return 1;
    return n * fact(n - 1);
}

int scale(int value, int by)
{
    int product = value * by;
    return product;
}

int main(void)
{
    int i;
    int total = 0;
    for (i = 0; i < 4; ++i) {
        squares[i] = scale(i, i);
        total += squares[i];
    }
    total += fact(4);
    number(total);
    out('\r');
    shown = total;
    return 0;
}
)";

// text against pattern, where '%' stands for one hex digit (addresses the compiler picks).
bool matches(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (pattern[i] == '%' ? !std::isxdigit(static_cast<unsigned char>(c)) ||
                                    std::islower(static_cast<unsigned char>(c))
                              : pattern[i] != c)
            return false;
    }
    return true;
}

class CConsoleTest : public StartUpTest {
  protected:
    void SetUp() override {
        StartUpTest::SetUp();
        if (!cl65Available()) GTEST_SKIP() << "cl65 is not installed";
        copyRoms(dir.path());
        std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/rom/monitor.lbl",
                                   dir.file("rom/monitor.lbl"));
        writeFile(dir.file("call.bin"), std::vector<std::uint8_t>{0x20, 0x00, 0x10, 0x4C, 0x1F,
                                                                  0xFF}); // JSR 1000, JMP GETLINE
        writeFile(dir.file("run.txt"), "300R\n");
        const CommandResult built = buildCFixture(dir.path(), cProgram);
        ASSERT_EQ(built.status, 0) << built.standardError;
    }

    // A session stopped at the breakpoint the command line sets on line.
    std::unique_ptr<ConsoleProcess> stoppedAt(int line) {
        const std::string place = "prog.c:" + std::to_string(line);
        auto console = std::make_unique<ConsoleProcess>(
            dir.path(),
            std::vector<std::string>{"--load", "prog.bin@1000", "--load", "call.bin@300",
                                     "--symbols", "prog.dbg", "--symbols", "prog.lbl", "--type",
                                     "run.txt", "--break", place},
            dir.path());
        expectStop(*console, "breakpoint 1 at " + place + " ($%%%%)", line);
        return console;
    }

    // A stop's answer: its first line (when given) against pattern, the labels, and the
    // instruction, which names its C line (0: none, -1: any).
    static void expectStop(ConsoleProcess& console, const std::string& pattern, int line) {
        if (!pattern.empty()) {
            const std::string first = console.line();
            EXPECT_TRUE(matches(first, pattern)) << first;
        }
        std::string instruction = console.line();
        while (!instruction.empty() && instruction.back() == ':')
            instruction = console.line();
        if (line > 0) {
            EXPECT_TRUE(instruction.ends_with("  (prog.c:" + std::to_string(line) + ")"))
                << instruction;
        } else if (line == 0) {
            EXPECT_EQ(instruction.find("(prog.c:"), std::string::npos) << instruction;
        }
    }

    // The command's answer against patterns, line by line.
    static void expectMatching(ConsoleProcess& console, const std::string& command,
                               const std::vector<std::string>& patterns) {
        console.send(command);
        for (const std::string& pattern : patterns) {
            const std::string line = console.line();
            EXPECT_TRUE(matches(line, pattern)) << "after '" << command << "': " << line;
        }
    }

    TempDir dir{false};
};

TEST_F(CConsoleTest, BreakpointInALoopFramesAndLocals) {
    auto console = stoppedAt(41);
    expectMatching(*console, "where", {"#0  %%%%  main at prog.c:41"});
    console->expect("info locals",
                    {"i = 0 ($0000), low byte $00", "total = 0 ($0000), low byte $00"});
    console->expect("c", {});
    expectStop(*console, "breakpoint 1 at prog.c:41 ($%%%%)", 41);
    console->expect("info locals",
                    {"i = 1 ($0001), low byte $01", "total = 0 ($0000), low byte $00"});
    // fact's static "depth" is not among them: the debug file does not name it.
    console->expect("info globals",
                    {"squares = 0 ($0000), low byte $00", "shown = 0 ($0000), low byte $00"});
    console->expect("delete 1", {});

    // fact(4) -> fact(3) -> fact(2) -> fact(1), which returns 1.
    expectMatching(*console, "break prog.c:25", {"breakpoint 2 at prog.c:25 ($%%%%)"});
    console->expect("c", {});
    expectStop(*console, "breakpoint 2 at prog.c:25 ($%%%%)", 25);
    expectMatching(*console, "bt",
                   {"#0  %%%%  fact at prog.c:25", "#1  %%%%  fact at prog.c:26",
                    "#2  %%%%  fact at prog.c:26", "#3  %%%%  fact at prog.c:26",
                    "#4  %%%%  main at prog.c:43"});
    console->expect("info locals", {"n = 1 ($0001), low byte $01"});
    console->expect("info locals 3", {"n = 4 ($0004), low byte $04"});
    console->expect("info locals 4", {"i = 4 ($0004), low byte $04",
                                      "total = 14 ($000E), low byte $0E"}); // 0 + 1 + 4 + 9
    console->expect("print n", {"n = 1 ($0001), low byte $01"});
    expectMatching(*console, "print fact", {"fact = the C function at $%%%% (prog.c:21)"});
    expectMatching(*console, "print _squares+4",
                   {"_squares+4 ($%%%%) holds 4 ($0004), low byte $04"});
    console->expect("print $0300", {"$0300 holds 32 ($0020), low byte $20"}); // JSR $1000
    EXPECT_EQ(console->quit(), 0);
}

TEST_F(CConsoleTest, NextOverACallStepIntoItAndFinishBack) {
    auto console = stoppedAt(40);
    console->expect("next", {});
    expectStop(*console, "", 41); // scale(0, 0) ran whole
    console->expect("next", {});
    expectStop(*console, "", 39);
    console->expect("", {}); // an empty line repeats next
    expectStop(*console, "", 40);
    // The step ends on the function's first line past the push of its last parameter, so both
    // parameters read right there.
    console->expect("step", {});
    expectStop(*console, "", 31);
    expectMatching(*console, "where",
                   {"#0  %%%%  scale at prog.c:31", "#1  %%%%  main at prog.c:40"});
    console->expect("info locals",
                    {"value = 1 ($0001), low byte $01", "by = 1 ($0001), low byte $01",
                     "product = 0 ($0000), low byte $00"});
    console->expect("s", {});
    expectStop(*console, "", 32);
    console->expect("info locals",
                    {"value = 1 ($0001), low byte $01", "by = 1 ($0001), low byte $01",
                     "product = 1 ($0001), low byte $01"});
    console->expect("finish", {});
    expectStop(*console, "", 40); // back in main, the rest of the line still to run
    expectMatching(*console, "where", {"#0  %%%%  main at prog.c:40"});
    expectMatching(*console, "print _squares+2",
                   {"_squares+2 ($%%%%) holds 0 ($0000), low byte $00"});
    console->expect("n", {});
    expectStop(*console, "", 41);
    expectMatching(*console, "print _squares+2",
                   {"_squares+2 ($%%%%) holds 1 ($0001), low byte $01"});
    // stepi goes by instruction, in C code too.
    console->expect("stepi", {});
    expectStop(*console, "", 41);
    EXPECT_EQ(console->quit(), 0);
}

// The program prints its total: 0 + 1 + 4 + 9 + fact(4) = 38, unless the debugger writes it.
TEST_F(CConsoleTest, WritingAVariableChangesTheOutput) {
    struct Case {
        const char* write;
        const char* answer;
        const char* output;
    };
    for (const Case c :
         {Case{nullptr, nullptr, "38"},
          Case{"set var total = 123", "total = 123 ($007B), low byte $7B", "123"},
          Case{"set variable total=$1F", "total = 31 ($001F), low byte $1F", "31"}}) {
        auto console = stoppedAt(44);
        console->expect("print total", {"total = 38 ($0026), low byte $26"});
        if (c.write) console->expect(c.write, {c.answer});
        console->expect("watch D012", {"watchpoint 2 on $D012 (write)"});
        std::string output;
        for (int i = 0; i < 8; ++i) {
            console->send("c");
            const std::string stop = console->line();
            expectStop(*console, "", -1);
            const std::string head = "watchpoint 2: write $";
            ASSERT_TRUE(stop.starts_with(head)) << stop;
            const int value = std::stoi(stop.substr(head.size(), 2), nullptr, 16);
            if ((value & 0x7F) == 0x0D) break; // the line end
            output += static_cast<char>(value & 0x7F);
        }
        EXPECT_EQ(output, c.output) << (c.write ? c.write : "no write");
        EXPECT_EQ(console->quit(), 0);
    }
}

// finish from main: in the start-up code, right after its JSR to main, outside C code, where
// next steps an instruction again.
TEST_F(CConsoleTest, FinishOutOfMainEndsInTheStartUpCode) {
    const std::string image = readFile(dir.file("prog.bin"));
    const std::string labels = readFile(dir.file("prog.lbl"));
    const std::size_t at = labels.find(" ._main\n");
    ASSERT_NE(at, std::string::npos);
    const auto main = static_cast<unsigned>(std::stoul(labels.substr(at - 6, 6), nullptr, 16));
    const std::string call{'\x20', static_cast<char>(main & 0xFF), static_cast<char>(main >> 8)};
    const std::size_t jsr = image.find(call);
    ASSERT_NE(jsr, std::string::npos);
    char returned[8];
    std::snprintf(returned, sizeof returned, "%04zX  ", 0x1000 + jsr + 3);

    auto console = stoppedAt(47);
    console->expect("print shown", {"shown = 38 ($0026), low byte $26"});
    console->send("finish");
    std::string line = console->line();
    while (line.ends_with(":"))
        line = console->line();
    EXPECT_TRUE(line.starts_with(returned)) << line;
    EXPECT_EQ(line.find("(prog.c:"), std::string::npos) << line;
    console->expect("regs", {});
    EXPECT_TRUE(console->line().starts_with(std::string("PC=") + std::string(returned, 4)));
    console->line();
    console->line();
    console->expect("next", {}); // an instruction now
    line = console->line();
    while (line.ends_with(":"))
        line = console->line();
    EXPECT_FALSE(line.starts_with(returned)) << line;
    EXPECT_FALSE(line.starts_with("error")) << line;
    EXPECT_EQ(console->quit(), 0);
}

TEST_F(CConsoleTest, BadInputGetsOneErrorLineAndChangesNothing) {
    auto console = stoppedAt(41);
    const std::pair<const char*, const char*> cases[] = {
        {"break prog.c:49", "error: prog.c:49: no code at or after this line"},
        {"break other.c:3", "error: no C file 'other.c'"},
        {"tbreak other.s:3", "error: no source file 'other.s' in the loaded debug files"},
        {"print nosuch", "error: no C variable 'nosuch' in main or among the globals, nor a label"},
        {"set var nosuch = 1", "error: no C variable 'nosuch' in main or among the globals"},
        {"set var total = x", "error: bad value 'x'"},
        {"set var total = 70000", "error: '70000' does not fit in 16 bits"},
        {"set var total", "error: usage: set var NAME = VALUE"},
        {"info locals 9", "error: there is no frame 9"},
        {"info nothing", "error: usage: info break|locals [FRAME]|globals"},
        {"print", "error: usage: print NAME|ADDR"},
    };
    for (const auto& [command, answer] : cases)
        console->expect(command, {answer});
    // A line without code moves to the next that has some, and says so.
    expectMatching(*console, "tbreak prog.c:37",
                   {"temporary breakpoint 2 at prog.c:38 ($%%%%) (line 37 has no code)"});
    expectMatching(*console, "where", {"#0  %%%%  main at prog.c:41"});
    console->expect("info locals",
                    {"i = 0 ($0000), low byte $00", "total = 0 ($0000), low byte $00"});
    expectMatching(*console, "info break",
                   {"breakpoint 1 at prog.c:41 ($%%%%), hit 1 times",
                    "temporary breakpoint 2 at prog.c:38 ($%%%%)", "catch brk off, catch halt on"});
    EXPECT_EQ(console->quit(), 0);
}

} // namespace
} // namespace tesk::test
