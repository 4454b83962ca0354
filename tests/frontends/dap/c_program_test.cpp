// Debug sessions of a C program against the real tesk --headless --dap over a pair of pipes: the
// program and an assembler routine it calls are built at test time by the real cl65 -g with the
// Apple 1 target's config and library, loaded at 0300 and started there. Breakpoints on C lines,
// the frames by C function and line, the Locals and Globals, steps by C line, writing a variable,
// a stop in the assembler routine, and bad input.
#include "dap_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace tesk::test {
namespace {

// Line numbers matter: the tests name them.
constexpr const char* cSource = R"(#include <stdio.h>
#include <string.h>

int squares[4];
static int calls;

extern int __fastcall__ twice(int value);

int fact(int n)
{
    ++calls;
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
    char name[12];
    int i;
    int total = 0;

    for (i = 0; i < 4; ++i) {
        squares[i] = scale(i, i);
        total += squares[i];
    }
    total += fact(4);
    printf("TOTAL %d %u %x\n", total, -total, total);
    fputs("NAME? ", stdout);
    fgets(name, sizeof name, stdin);
    name[strlen(name) - 1] = 0;
    printf("HI %s%c %d\n", name, '!', twice(calls));
    return 0;
}
)";
constexpr int lineFactBody = 11, lineBaseCase = 13, lineRecurse = 14, lineScaleBody = 19,
              lineMainEntry = 27, lineLoop = 29, lineCallScale = 30, lineLoopBody = 31,
              lineCallFact = 33, linePrintTotal = 34, lineCallTwice = 38, lineReturn = 39;

constexpr const char* asmSource =
    R"(; int __fastcall__ twice(int value): value * 2, in A (low) and X (high).
        .importzp tmp1
        .export _twice
        .code
_twice: stx tmp1
        asl a
        rol tmp1
        ldx tmp1
        rts
)";
constexpr int lineTwiceEntry = 5, lineTwiceShift = 6;

// What the program prints with the name typed, when nothing is changed: 0 + 1 + 4 + 9 + 4! = 38,
// fact called 4 times. The display shows upper case only.
const std::string typedName = "Ada\n";
// The start-up code begins a new line first; back at the monitor's prompt, one more.
std::string transcript(const std::string& total, const std::string& greeting) {
    return "\nTOTAL " + total + "\nNAME? ADA\nHI ADA! " + greeting + "\n";
}
const std::string plainOutput = transcript("38 65498 26", "8");
const std::string wholeRun = plainOutput + "\n";

std::string cValue(unsigned value) {
    char text[48];
    std::snprintf(text, sizeof text, "%u ($%04X), low byte $%02X", value, value, value & 0xFF);
    return text;
}

std::map<std::string, std::string> values(DapClient& client, int reference) {
    const Json response = client.request("variables", {{"variablesReference", reference}});
    EXPECT_TRUE(response.value("success", false)) << response.dump();
    std::map<std::string, std::string> found;
    for (const Json& variable : response["body"]["variables"])
        found[variable.value("name", "")] = variable.value("value", "");
    return found;
}

// The scopes of a frame, by name, in order.
std::vector<std::pair<std::string, int>> scopesOf(DapClient& client, int frameId) {
    const Json response = client.request("scopes", {{"frameId", frameId}});
    EXPECT_TRUE(response.value("success", false)) << response.dump();
    std::vector<std::pair<std::string, int>> found;
    for (const Json& scope : response["body"]["scopes"])
        found.emplace_back(scope.value("name", ""), scope.value("variablesReference", 0));
    return found;
}

int scopeReference(DapClient& client, int frameId, const std::string& name) {
    for (const auto& [scope, reference] : scopesOf(client, frameId))
        if (scope == name) return reference;
    ADD_FAILURE() << "no scope " << name << " in frame " << frameId;
    return 0;
}

struct FrameSeen {
    std::string name;
    std::string file; // the source's name; empty when the frame has none
    int line = 0;
    bool operator==(const FrameSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FrameSeen& frame) {
    return out << frame.name << " at " << frame.file << ":" << frame.line;
}

class CProgramSession : public testing::Test {
  protected:
    void SetUp() override {
        if (std::string(TESK_CL65).empty() || std::string(TESK_CC65_TREE).empty())
            GTEST_SKIP() << "cl65 or the cc65 target is not there";
        copyRoms(dir.path());
        writeFile(dir.file("prog.c"), cSource);
        writeFile(dir.file("twice.s"), asmSource);
        writeFile(dir.file("name.txt"), typedName);
        const std::string tree = TESK_CC65_TREE;
        const CommandResult built = runCommand(
            std::string("'") + TESK_CL65 + "' -g -t none -C '" + tree + "/apple1-8k.cfg' -I '" +
                tree + "/include' -o prog.bin -Wl --dbgfile,prog.dbg -Wl -Ln,prog.lbl " +
                "prog.c twice.s '" + tree + "/apple1.lib'",
            dir.path());
        ASSERT_EQ(built.status, 0) << built.standardError;
        client->start({"--headless", "--dap", "--timeout", "120"}, dir.path());
    }

    Json launchArguments() const {
        return {{"program", dir.file("prog.bin")},
                {"loadAddress", "300"},
                {"symbols", Json::array({dir.file("prog.dbg"), dir.file("prog.lbl")})},
                {"typeIn", Json::array({dir.file("name.txt")})},
                {"start", "300"}};
    }

    std::string path(const std::string& name) const {
        return std::filesystem::weakly_canonical(dir.file(name)).string();
    }

    // initialize, launch, the breakpoints on lines of file, configurationDone; the breakpoints
    // as answered.
    Json startWith(const std::string& file, const std::vector<int>& lines) {
        client->request(
            "initialize",
            {{"adapterID", "tesk"}, {"linesStartAt1", true}, {"supportsMemoryReferences", true}});
        client->event("initialized");
        const int launch = client->send("launch", launchArguments());
        Json answered = setBreakpoints(file, lines);
        client->request("configurationDone");
        const Json launched = client->response(launch);
        EXPECT_TRUE(launched.value("success", false)) << launched.dump();
        return answered;
    }

    Json setBreakpoints(const std::string& file, const std::vector<int>& lines) {
        Json wanted = Json::array();
        for (int line : lines)
            wanted.push_back({{"line", line}});
        const Json response = client->request(
            "setBreakpoints", {{"source", {{"path", path(file)}}}, {"breakpoints", wanted}});
        EXPECT_TRUE(response.value("success", false)) << response.dump();
        return response["body"]["breakpoints"];
    }

    // The reason of the next stop.
    std::string stopped() { return client->event("stopped")["body"].value("reason", ""); }

    std::vector<FrameSeen> frames() {
        const Json trace = client->request("stackTrace", {{"threadId", 1}});
        EXPECT_TRUE(trace.value("success", false)) << trace.dump();
        std::vector<FrameSeen> seen;
        for (const Json& frame : trace["body"]["stackFrames"]) {
            FrameSeen f{frame.value("name", ""), "", frame.value("line", 0)};
            if (frame.contains("source")) {
                f.file = frame["source"].value("name", "");
                EXPECT_EQ(frame["source"].value("path", ""), path(f.file));
            }
            seen.push_back(f);
        }
        EXPECT_EQ(trace["body"].value("totalFrames", 0), static_cast<int>(seen.size()));
        return seen;
    }

    FrameSeen top() {
        const std::vector<FrameSeen> all = frames();
        return all.empty() ? FrameSeen{} : all.front();
    }

    // The top frame's instruction pointer.
    std::string topPointer() {
        const Json trace = client->request("stackTrace", {{"threadId", 1}, {"levels", 1}});
        return trace["body"]["stackFrames"][0].value("instructionPointerReference", "");
    }

    void step(const std::string& command, const Json& more = Json::object()) {
        Json arguments = more;
        arguments["threadId"] = 1;
        const Json response = client->request(command, arguments);
        EXPECT_TRUE(response.value("success", false)) << response.dump();
        EXPECT_EQ(stopped(), "step") << command;
    }

    void runToTheEnd() {
        client->request("continue", {{"threadId", 1}});
        while (client->output().find("HI ") == std::string::npos ||
               !client->output().ends_with("\n\n"))
            if (client->event("output").empty()) break; // the failure is reported by event
    }

    TempDir dir{false};
    std::unique_ptr<DapClient> client = std::make_unique<DapClient>();
};

TEST_F(CProgramSession, ABreakpointInALoopShowsTheCLineAndTheLocalsAtEachStop) {
    const Json answered = startWith("prog.c", {lineLoopBody});
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_TRUE(answered[0].value("verified", false)) << answered.dump();
    EXPECT_EQ(answered[0].value("line", 0), lineLoopBody);
    EXPECT_EQ(answered[0]["source"].value("path", ""), path("prog.c"));

    struct Stop {
        int i;
        int total; // the squares before i's
    };
    for (const Stop s : {Stop{0, 0}, Stop{1, 0}, Stop{2, 1}, Stop{3, 5}}) {
        SCOPED_TRACE("i = " + std::to_string(s.i));
        EXPECT_EQ(stopped(), "breakpoint");
        EXPECT_EQ(frames(), (std::vector<FrameSeen>{{"main", "prog.c", lineLoopBody}}));
        const auto scopes = scopesOf(*client, 1000);
        ASSERT_GE(scopes.size(), 3u);
        EXPECT_EQ(scopes[0].first, "Locals");
        EXPECT_EQ(scopes[1].first, "Globals");
        EXPECT_EQ(scopes[2].first, "Registers"); // the machine's scopes still follow
        const auto locals = values(*client, scopes[0].second);
        EXPECT_EQ(locals.size(), 3u); // name, i, total
        EXPECT_EQ(locals.at("i"), cValue(s.i));
        EXPECT_EQ(locals.at("total"), cValue(s.total));
        // squares[i] was stored on the line before: squares[0] is the first word shown.
        EXPECT_EQ(
            values(*client, scopes[1].second),
            (std::map<std::string, std::string>{{"squares", cValue(0)}, {"calls", cValue(0)}}));
        if (s.i < 3) client->request("continue", {{"threadId", 1}});
    }
    runToTheEnd();
    EXPECT_EQ(client->output(), wholeRun);
}

TEST_F(CProgramSession, TheFramesOfARecursionEachHaveTheirOwnLocals) {
    startWith("prog.c", {lineBaseCase});
    EXPECT_EQ(stopped(), "breakpoint");
    // fact(4) -> fact(3) -> fact(2) -> fact(1); the runtime's helpers are no frames.
    EXPECT_EQ(frames(), (std::vector<FrameSeen>{{"fact", "prog.c", lineBaseCase},
                                                {"fact", "prog.c", lineRecurse},
                                                {"fact", "prog.c", lineRecurse},
                                                {"fact", "prog.c", lineRecurse},
                                                {"main", "prog.c", lineCallFact}}));
    for (int frame = 0; frame < 4; ++frame)
        EXPECT_EQ(values(*client, scopeReference(*client, 1000 + frame, "Locals")),
                  (std::map<std::string, std::string>{{"n", cValue(1 + frame)}}))
            << "frame " << frame;
    const auto mainLocals = values(*client, scopeReference(*client, 1004, "Locals"));
    EXPECT_EQ(mainLocals.at("i"), cValue(4));
    EXPECT_EQ(mainLocals.at("total"), cValue(14));
    EXPECT_EQ(values(*client, scopeReference(*client, 1000, "Globals")).at("calls"), cValue(4));
    // A C name evaluates in the frame asked for, else among the globals.
    const auto evaluate = [&](const std::string& name, int frame) {
        const Json answer = client->request(
            "evaluate", {{"expression", name}, {"frameId", frame}, {"context", "hover"}});
        EXPECT_TRUE(answer.value("success", false)) << answer.dump();
        return answer["body"].value("result", "");
    };
    EXPECT_EQ(evaluate("n", 1000), cValue(1));
    EXPECT_EQ(evaluate("n", 1002), cValue(3));
    EXPECT_EQ(evaluate("total", 1004), cValue(14));
    EXPECT_EQ(evaluate("calls", 1000), cValue(4));
    EXPECT_EQ(evaluate("A", 1000).size(), 3u); // not a C name: the register, "$hh"
}

TEST_F(CProgramSession, NextRunsACallWholeStepInEntersItAndStepOutComesBack) {
    startWith("prog.c", {lineCallScale});
    EXPECT_EQ(stopped(), "breakpoint");
    setBreakpoints("prog.c", {}); // the loop comes back to it: away with it
    step("next");
    EXPECT_EQ(top(), (FrameSeen{"main", "prog.c", lineLoopBody})); // scale(0, 0) ran whole
    step("next");
    EXPECT_EQ(top(), (FrameSeen{"main", "prog.c", lineLoop}));
    step("next");
    EXPECT_EQ(top(), (FrameSeen{"main", "prog.c", lineCallScale}));
    step("stepIn");
    EXPECT_EQ(frames(), (std::vector<FrameSeen>{{"scale", "prog.c", lineScaleBody},
                                                {"main", "prog.c", lineCallScale}}));
    const auto locals = values(*client, scopeReference(*client, 1000, "Locals"));
    EXPECT_EQ(locals.at("value"), cValue(1));
    EXPECT_EQ(locals.at("by"), cValue(1));
    EXPECT_EQ(locals.count("product"), 1u);
    step("stepOut");
    // Back in main, the rest of the line (the store into squares[1]) still to run.
    EXPECT_EQ(frames(), (std::vector<FrameSeen>{{"main", "prog.c", lineCallScale}}));
    const int globals = scopeReference(*client, 1000, "Globals");
    step("next");
    EXPECT_EQ(top(), (FrameSeen{"main", "prog.c", lineLoopBody}));
    EXPECT_EQ(values(*client, globals).at("squares"), cValue(0)); // squares[0]; [1] is 1 now
    // By instruction, the line stays and the machine moves on by one instruction.
    const std::string before = topPointer();
    step("next", {{"granularity", "instruction"}});
    EXPECT_EQ(top(), (FrameSeen{"main", "prog.c", lineLoopBody}));
    EXPECT_NE(topPointer(), before);
    runToTheEnd();
    EXPECT_EQ(client->output(), wholeRun);
}

// The address right after the start-up code's JSR to the runtime's callmain (which jumps to
// main), as the image and the labels give it.
std::string returnFromMain(const TempDir& dir) {
    const std::string image = readFile(dir.file("prog.bin"));
    const std::string labels = readFile(dir.file("prog.lbl"));
    const std::size_t at = labels.find(" .callmain\n");
    if (at == std::string::npos || at < 6) return "no callmain in the labels";
    const auto main = static_cast<unsigned>(std::stoul(labels.substr(at - 6, 6), nullptr, 16));
    const std::string call{'\x20', static_cast<char>(main & 0xFF), static_cast<char>(main >> 8)};
    const std::size_t jsr = image.find(call);
    if (jsr == std::string::npos) return "no JSR to callmain in the image";
    char text[8];
    std::snprintf(text, sizeof text, "0x%04zX", 0x300 + jsr + 3);
    return text;
}

TEST_F(CProgramSession, StepOutOfMainEndsInTheStartUpCodeThatCalledIt) {
    startWith("prog.c", {lineReturn});
    EXPECT_EQ(stopped(), "breakpoint");
    EXPECT_EQ(frames(), (std::vector<FrameSeen>{{"main", "prog.c", lineReturn}}));
    step("stepOut");
    EXPECT_EQ(topPointer(), returnFromMain(dir));
    // The start-up code has no lines: an assembler frame, with the registers only.
    EXPECT_EQ(top().file, "");
    EXPECT_EQ(scopesOf(*client, 1000).front().first, "Registers");
    EXPECT_EQ(client->output(), plainOutput);
}

// The program prints what its variables hold unless the client writes them first.
TEST_F(CProgramSession, SetVariableChangesWhatTheProgramPrints) {
    struct Write {
        const char* scope;
        const char* name;
        const char* value;
        unsigned shown;
    };
    struct Case {
        std::vector<Write> writes;
        std::string output;
    };
    const Case cases[] = {
        {{}, plainOutput},
        {{{"Locals", "total", "123", 123}}, transcript("123 65413 7B", "8")},
        {{{"Locals", "total", "0x1F", 31}, {"Globals", "calls", "-3", 0xFFFD}},
         transcript("31 65505 1F", "-6")},
        {{{"Globals", "calls", "$20", 32}}, transcript("38 65498 26", "64")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        if (&c != cases) { // the first has the fixture's client; each other a new one
            client = std::make_unique<DapClient>();
            client->start({"--headless", "--dap", "--timeout", "120"}, dir.path());
        }
        startWith("prog.c", {linePrintTotal});
        EXPECT_EQ(stopped(), "breakpoint");
        for (const Write& w : c.writes) {
            const Json set = client->request(
                "setVariable", {{"variablesReference", scopeReference(*client, 1000, w.scope)},
                                {"name", w.name},
                                {"value", w.value}});
            ASSERT_TRUE(set.value("success", false)) << set.dump();
            EXPECT_EQ(set["body"].value("value", ""), cValue(w.shown));
            EXPECT_EQ(values(*client, scopeReference(*client, 1000, w.scope)).at(w.name),
                      cValue(w.shown));
        }
        runToTheEnd();
        EXPECT_EQ(client->output(), c.output + "\n");
        client->request("disconnect");
        EXPECT_EQ(client->waitForExit(), 0);
    }
}

TEST_F(CProgramSession, AStopInTheAssemblerRoutineShowsItsLineAndTheCCallerBelow) {
    const Json answered = startWith("twice.s", {lineTwiceShift});
    EXPECT_TRUE(answered[0].value("verified", false)) << answered.dump();
    EXPECT_EQ(answered[0].value("line", 0), lineTwiceShift);
    EXPECT_EQ(stopped(), "breakpoint");
    EXPECT_EQ(frames(), (std::vector<FrameSeen>{{"_twice", "twice.s", lineTwiceShift},
                                                {"main", "prog.c", lineCallTwice}}));
    // The assembler frame has the machine's scopes; the C caller has its locals, the typed
    // name's first two bytes among them.
    EXPECT_EQ(scopesOf(*client, 1000).front().first, "Registers");
    const auto locals = values(*client, scopeReference(*client, 1001, "Locals"));
    EXPECT_EQ(locals.at("name"), cValue('A' | 'D' << 8));
    EXPECT_EQ(locals.at("i"), cValue(4));
    // By its own lines in the routine, then out to the C line that called it.
    step("next");
    EXPECT_EQ(top(), (FrameSeen{"_twice", "twice.s", lineTwiceShift + 1}));
    step("stepOut");
    EXPECT_EQ(frames(), (std::vector<FrameSeen>{{"main", "prog.c", lineCallTwice}}));
    runToTheEnd();
    EXPECT_EQ(client->output(), wholeRun);
}

TEST_F(CProgramSession, StepInFromCGoesIntoTheAssemblerRoutinePastTheHelpers) {
    startWith("prog.c", {lineCallTwice});
    EXPECT_EQ(stopped(), "breakpoint");
    // The line calls pushax and other helpers before twice: they have no lines and are run.
    step("stepIn");
    EXPECT_EQ(frames(), (std::vector<FrameSeen>{{"_twice", "twice.s", lineTwiceEntry},
                                                {"main", "prog.c", lineCallTwice}}));
    step("stepOut");
    EXPECT_EQ(top(), (FrameSeen{"main", "prog.c", lineCallTwice}));
    step("next");
    EXPECT_EQ(top(), (FrameSeen{"main", "prog.c", lineReturn}));
    EXPECT_EQ(client->output(), plainOutput);
    runToTheEnd();
    EXPECT_EQ(client->output(), wholeRun);
}

TEST_F(CProgramSession, BadInputGetsAClearAnswerAndTheSessionGoesOn) {
    const Json answered = startWith("prog.c", {23, 25, 60, lineLoopBody});
    ASSERT_EQ(answered.size(), 4u);
    // A line without code moves to the next that has some; past the last there is none.
    EXPECT_EQ(answered[0].value("line", 0), lineMainEntry);
    EXPECT_EQ(answered[1].value("line", 0), lineMainEntry);
    EXPECT_FALSE(answered[2].value("verified", true));
    EXPECT_EQ(answered[2].value("message", ""), "prog.c:60: no code at or after this line");
    EXPECT_FALSE(answered[2].contains("line"));
    const Json other = setBreakpoints("other.c", {3});
    EXPECT_FALSE(other[0].value("verified", true));
    EXPECT_EQ(other[0].value("message", ""), "no debug information for other.c");
    // Function breakpoints by C name: an unknown one is refused with the name.
    const Json functions = client->request(
        "setFunctionBreakpoints", {{"breakpoints", {{{"name", "fact"}}, {{"name", "nosuch"}}}}});
    const Json& byName = functions["body"]["breakpoints"];
    EXPECT_TRUE(byName[0].value("verified", false)) << functions.dump();
    // Past the push of its parameter at its entry, so that n shows when it stops.
    EXPECT_EQ(byName[0].value("line", 0), lineFactBody);
    EXPECT_FALSE(byName[1].value("verified", true));
    EXPECT_NE(byName[1].value("message", "").find("nosuch"), std::string::npos) << functions.dump();

    EXPECT_EQ(stopped(), "breakpoint");
    EXPECT_EQ(top(), (FrameSeen{"main", "prog.c", lineMainEntry}));
    client->request("continue", {{"threadId", 1}});
    EXPECT_EQ(stopped(), "breakpoint");
    const int locals = scopeReference(*client, 1000, "Locals");
    struct Refused {
        const char* what;
        Json arguments;
        const char* message;
    };
    const Refused refused[] = {
        {"a name that is not there",
         {{"variablesReference", locals}, {"name", "nosuch"}, {"value", "1"}},
         "no C variable 'nosuch' here"},
        {"a value that does not read",
         {{"variablesReference", locals}, {"name", "total"}, {"value", "ten"}},
         "'ten' is not a 16-bit value (decimal, $hex or 0xhex, or -decimal)"},
        {"a value too large",
         {{"variablesReference", locals}, {"name", "total"}, {"value", "70000"}},
         "'70000' is not a 16-bit value (decimal, $hex or 0xhex, or -decimal)"},
        {"a frame that is not there",
         {{"variablesReference", locals + 7}, {"name", "total"}, {"value", "1"}},
         "there is no frame 7"},
    };
    for (const Refused& r : refused) {
        const Json answer = client->request("setVariable", r.arguments);
        EXPECT_FALSE(answer.value("success", true)) << r.what;
        EXPECT_EQ(answer.value("message", ""), r.message) << r.what;
    }
    const Json noFrame = client->request("variables", {{"variablesReference", locals + 7}});
    EXPECT_FALSE(noFrame.value("success", true));
    EXPECT_EQ(noFrame.value("message", ""), "there is no frame 7");
    // Nothing changed.
    EXPECT_EQ(top(), (FrameSeen{"main", "prog.c", lineLoopBody}));
    EXPECT_EQ(values(*client, locals).at("total"), cValue(0));
    setBreakpoints("prog.c", {});
    client->request("continue", {{"threadId", 1}});
    EXPECT_EQ(stopped(), "function breakpoint");
    EXPECT_EQ(top(), (FrameSeen{"fact", "prog.c", lineFactBody}));
    EXPECT_EQ(values(*client, scopeReference(*client, 1000, "Locals")).at("n"), cValue(4));
    client->request("setFunctionBreakpoints", {{"breakpoints", Json::array()}});
    runToTheEnd();
    EXPECT_EQ(client->output(), wholeRun);
}

// An assembler program's debug file has no C records: a .c breakpoint is refused, the frames
// and scopes are the assembler ones, and stepping goes by its lines as before.
TEST_F(CProgramSession, ADebugFileWithoutCRecordsKeepsTheAssemblerView) {
    TempDir other{false};
    copyRoms(other.path());
    ASSERT_NO_FATAL_FAILURE(buildProgram(other));
    DapClient plain;
    plain.start({"--headless", "--dap", "--timeout", "120"}, other.path());
    plain.request("initialize", {{"adapterID", "tesk"}});
    const int launch = plain.send("launch", programLaunch(other, false));
    const Json c = plain.request("setBreakpoints", {{"source", {{"path", other.file("prog.c")}}},
                                                    {"breakpoints", {{{"line", 3}}}}});
    EXPECT_FALSE(c["body"]["breakpoints"][0].value("verified", true));
    EXPECT_EQ(c["body"]["breakpoints"][0].value("message", ""), "no debug information for prog.c");
    const Json s = plain.request("setBreakpoints", {{"source", {{"path", other.file("prog.s")}}},
                                                    {"breakpoints", {{{"line", lineCallA}}}}});
    EXPECT_TRUE(s["body"]["breakpoints"][0].value("verified", false));
    plain.request("configurationDone");
    plain.response(launch);
    EXPECT_EQ(plain.event("stopped")["body"].value("reason", ""), "breakpoint");
    const Json scopes = plain.request("scopes", {{"frameId", 1000}});
    EXPECT_EQ(scopes["body"]["scopes"][0].value("name", ""), "Registers");
    const Json locals = plain.request("variables", {{"variablesReference", 100}});
    EXPECT_FALSE(locals.value("success", true));
    EXPECT_EQ(locals.value("message", ""), "frame 0 is not a C frame");
    const Json evaluated = plain.request("evaluate", {{"expression", "total"}, {"frameId", 1000}});
    EXPECT_FALSE(evaluated.value("success", true));
    plain.request("next", {{"threadId", 1}});
    EXPECT_EQ(plain.event("stopped")["body"].value("reason", ""), "step");
    const Json trace = plain.request("stackTrace", {{"threadId", 1}});
    EXPECT_EQ(trace["body"]["stackFrames"][0].value("line", 0), lineAfterCall);
    plain.request("disconnect");
    EXPECT_EQ(plain.waitForExit(), 0);
}

} // namespace
} // namespace tesk::test
