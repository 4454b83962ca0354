// The debug adapter (debug/dap) against the real tesk --headless --dap, on a program of our own:
//   - DapStopRoundTrip: after each of 100 stops at a breakpoint in a loop, the time from sending
//     stackTrace to the answer of variables on the Registers scope, with scopes between them, as
//     an editor asks after every stop; the median is the counter median_us;
//   - DapCStopRoundTrip: the same at a C line inside a function called in a loop, of a C program
//     built by cl65 -g with the Apple 1 target, with the Locals scope in place of the registers;
//   - DapAttachedRun and PlainRun: the same counting program (some 50 million cycles, then it
//     prints DONE) run through a debug session with a breakpoint that is never hit, from
//     configurationDone to the output event, and run by tesk --headless with --until DONE, each
//     as wall-clock time for the whole run;
//   - DapStepBackRoundTrip: stopped after the counting loop (some 50 emulated seconds of it, so
//     the rewind ring holds entries a second apart), 100 stepBack requests by instruction in a
//     row, each timed from sending it to its stopped event; median_us and worst_us. Each one
//     after the first re-runs from the nearest rewind entry, up to one emulated second.
#include "dap_client.h"
#include "test_files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

using namespace tesk::test;
using Clock = std::chrono::steady_clock;

constexpr const char* source = R"(ECHO = $FFEF
count = $10
        .segment "CODE"
start:  lda #$C0
        sta count
outer:  ldy #$00
middle: ldx #$00
inner:  dex
        bne inner
        dey
        bne middle
        dec count
        bne outer
        ldx #$00
print:  lda msg,x
        beq idle
        jsr ECHO
        inx
        bne print
idle:   jmp idle
never:  nop
msg:    .byte $C4, $CF, $CE, $C5, $8D, 0
)";
constexpr int innerLine = 8;
constexpr int neverLine = 20;
constexpr int printLine = 15;

constexpr const char* config = R"(MEMORY {
    RAM: start = $0300, size = $0400, file = %O;
}
SEGMENTS {
    CODE: load = RAM, type = rw;
}
)";

// The built program in a directory of its own, with the ROMs.
struct Program {
    TempDir dir{false};
    Program() {
        copyRoms(dir.path());
        writeFile(dir.file("loop.s"), source);
        writeFile(dir.file("loop.cfg"), config);
        const CommandResult built =
            runCommand(std::string("'") + TESK_CA65 + "' -g -o loop.o loop.s && '" + TESK_LD65 +
                           "' -C loop.cfg -o loop.bin --dbgfile loop.dbg loop.o",
                       dir.path());
        if (built.status != 0) throw std::runtime_error("cannot build: " + built.standardError);
        writeFile(dir.file("run.txt"), "300R\n");
    }
    Json launch() const {
        return {{"program", dir.file("loop.bin")},
                {"loadAddress", "300"},
                {"symbols", Json::array({dir.file("loop.dbg")})},
                {"start", "start"}};
    }
};

// A session launched with breakpoints on lines of the program; returns once it runs.
void startSession(DapClient& client, const Program& program, const std::vector<int>& lines) {
    client.start({"--headless", "--dap", "--timeout", "600"}, program.dir.path());
    client.request("initialize", {{"adapterID", "tesk"}});
    const int launch = client.send("launch", program.launch());
    Json wanted = Json::array();
    for (int line : lines)
        wanted.push_back({{"line", line}});
    client.request("setBreakpoints",
                   {{"source", {{"path", program.dir.file("loop.s")}}}, {"breakpoints", wanted}});
    client.request("configurationDone");
    client.response(launch);
}

void DapStopRoundTrip(benchmark::State& state) {
    const Program program;
    DapClient client;
    startSession(client, program, {innerLine});
    std::vector<double> times;
    for (auto _ : state) {
        client.event("stopped");
        const auto start = Clock::now();
        client.request("stackTrace", {{"threadId", 1}});
        const Json scopes = client.request("scopes", {{"frameId", 1000}});
        client.request("variables",
                       {{"variablesReference", scopes["body"]["scopes"][0]["variablesReference"]}});
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1e6);
        client.request("continue", {{"threadId", 1}});
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times.empty() ? 0 : times[times.size() / 2];
    client.request("disconnect");
}
BENCHMARK(DapStopRoundTrip)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

void DapStepBackRoundTrip(benchmark::State& state) {
    const Program program;
    DapClient client;
    startSession(client, program, {printLine});
    client.event("stopped");
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int seq = client.send("stepBack", {{"threadId", 1}, {"granularity", "instruction"}});
        client.event("stopped");
        const std::chrono::duration<double> took = Clock::now() - start;
        if (!client.response(seq).value("success", false)) state.SkipWithError("stepBack failed");
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1e6);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["worst_us"] = times.empty() ? 0 : times.back();
    client.request("disconnect");
}
BENCHMARK(DapStepBackRoundTrip)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

constexpr const char* cSource = R"(int total;

int scale(int value, int by)
{
    int product = value * by;
    return product;
}

int main(void)
{
    int i;
    for (i = 0; i < 30000; ++i)
        total += scale(i, 3);
    return 0;
}
)";
constexpr int cLine = 6;

// The C program built with the target's config and library, in a directory of its own.
struct CProgram {
    TempDir dir{false};
    CProgram() {
        copyRoms(dir.path());
        writeFile(dir.file("loop.c"), cSource);
        const std::string tree = TESK_CC65_TREE;
        const CommandResult built = runCommand(
            std::string("'") + TESK_CL65 + "' -g -t none -C '" + tree + "/apple1-8k.cfg' -o " +
                "loop.bin -Wl --dbgfile,loop.dbg -Wl -Ln,loop.lbl loop.c '" + tree + "/apple1.lib'",
            dir.path());
        if (built.status != 0) throw std::runtime_error("cannot build: " + built.standardError);
    }
};

void DapCStopRoundTrip(benchmark::State& state) {
    if (std::string(TESK_CL65).empty() || std::string(TESK_CC65_TREE).empty()) {
        state.SkipWithError("cl65 or the cc65 target is not there");
        return;
    }
    const CProgram program;
    DapClient client;
    client.start({"--headless", "--dap", "--timeout", "600"}, program.dir.path());
    client.request("initialize", {{"adapterID", "tesk"}});
    const int launch = client.send(
        "launch",
        {{"program", program.dir.file("loop.bin")},
         {"loadAddress", "300"},
         {"symbols", Json::array({program.dir.file("loop.dbg"), program.dir.file("loop.lbl")})},
         {"start", "300"}});
    client.request("setBreakpoints", {{"source", {{"path", program.dir.file("loop.c")}}},
                                      {"breakpoints", {{{"line", cLine}}}}});
    client.request("configurationDone");
    client.response(launch);
    std::vector<double> times;
    for (auto _ : state) {
        client.event("stopped");
        const auto start = Clock::now();
        client.request("stackTrace", {{"threadId", 1}});
        const Json scopes = client.request("scopes", {{"frameId", 1000}});
        const Json locals = client.request(
            "variables",
            {{"variablesReference", scopes["body"]["scopes"][0]["variablesReference"]}});
        const std::chrono::duration<double> took = Clock::now() - start;
        if (locals["body"]["variables"].size() != 3) state.SkipWithError("no C locals");
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1e6);
        client.request("continue", {{"threadId", 1}});
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times.empty() ? 0 : times[times.size() / 2];
    client.request("disconnect");
}
BENCHMARK(DapCStopRoundTrip)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

void DapAttachedRun(benchmark::State& state) {
    const Program program;
    for (auto _ : state) {
        DapClient client;
        client.start({"--headless", "--dap", "--timeout", "600"}, program.dir.path());
        client.request("initialize", {{"adapterID", "tesk"}});
        const int launch = client.send("launch", program.launch());
        client.request("setBreakpoints", {{"source", {{"path", program.dir.file("loop.s")}}},
                                          {"breakpoints", {{{"line", neverLine}}}}});
        const auto start = Clock::now();
        client.request("configurationDone");
        client.response(launch);
        while (client.output().find("DONE") == std::string::npos)
            if (client.event("output").empty()) break;
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        client.request("disconnect");
    }
}
BENCHMARK(DapAttachedRun)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void PlainRun(benchmark::State& state) {
    const Program program;
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "'" + string.
    std::string tesk = "'";
    tesk += teskProgram();
    tesk += "' --headless --load loop.bin@300 --type run.txt --until DONE >/dev/null";
    for (auto _ : state) {
        const auto start = Clock::now();
        const CommandResult run = runCommand(tesk, program.dir.path());
        const std::chrono::duration<double> took = Clock::now() - start;
        if (run.status != 0) state.SkipWithError("the plain run did not print DONE");
        state.SetIterationTime(took.count());
    }
}
BENCHMARK(PlainRun)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
