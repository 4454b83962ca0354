// The source-level model on a C program built here by the real cl65 and run on the real
// processor through the debug core: C lines both ways against the debug file's own records,
// breakpoints on C lines, frames through recursion and runtime helpers, locals and globals read
// and written through the C stack, stepping by C line, and the errors of bad input.
#include "c_programs.h"
#include "machine_programs.h"
#include "start_up_state.h"
#include "test_files.h"

#include "cpu/cpu.h"
#include "debug/core.h"
#include "debug/source_level.h"
#include "debug/symbols.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace tesk::test {
namespace {

// Line numbers matter: the tests name them.
constexpr const char* programSource = R"(int table[5];
static int calls;

int fact(int n)
{
    int r;
    ++calls;
    if (n <= 1)
        return 1;
    r = n * fact(n - 1);
    return r;
}

int sum(int count, int step)
{
    int i;
    int total = 0;
    for (i = 0; i < count; ++i) {
        total += i * step;
    }
    return total;
}

int main(void)
{
    int k;
    int result = 0;
    for (k = 0; k < 5; ++k) {
        table[k] = fact(k);
    }
    result = sum(4, 3);
    table[0] = result;

    return 0;
}
)";

// The debug file's C lines, read here on their own: each C line's first addresses.
std::map<int, std::vector<Address>> cLinesOfDebugFile(const std::string& text) {
    // The segment id leads to its start address. A span holds only an offset into its segment, so
    // both tables are needed before a line's addresses can be worked out.
    std::map<int, std::int64_t> segStart;
    std::map<int, std::pair<int, int>> spans; // id -> (seg, start)
    std::vector<std::pair<int, std::vector<int>>> lines;
    std::istringstream in(text);
    std::string row;
    // The search begins at the tab, past the record's kind. A value ends at the next comma, or at
    // the end of the row for the last key; a key that is absent gives an empty string, which the
    // span test below relies on.
    const auto field = [](const std::string& r, const std::string& key) {
        const std::size_t at = r.find(key + "=", r.find('\t'));
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + key.size() + 1;
        return r.substr(from, r.find(',', from) - from);
    };
    while (std::getline(in, row)) {
        const std::string kind = row.substr(0, row.find('\t'));
        // A segment's start is read as hex here, while a span's start below is a decimal offset.
        if (kind == "seg")
            segStart[std::stoi(field(row, "id"))] = std::stoll(field(row, "start"), nullptr, 16);
        if (kind == "span")
            spans[std::stoi(field(row, "id"))] = {std::stoi(field(row, "seg")),
                                                  std::stoi(field(row, "start"))};
        // Type 1 marks a C line, so the assembler lines of the same file stay out. A line without
        // spans made no code and is skipped too.
        if (kind == "line" && field(row, "type") == "1" && !field(row, "span").empty()) {
            std::vector<int> ids;
            std::istringstream list(field(row, "span"));
            for (std::string id; std::getline(list, id, '+');)
                ids.push_back(std::stoi(id));
            // Only the span ids are kept for now, and they are turned into addresses after the
            // whole file is read, so a line record may come before the segments and spans it
            // refers to.
            lines.emplace_back(std::stoi(field(row, "line")), ids);
        }
    }
    std::map<int, std::vector<Address>> result;
    // An address is the segment's start plus the span's offset: with a segment at $1000 and a span
    // at 37, the line has code at $1025. A line with several spans, such as a for with its start,
    // test and increment apart, gets one address for each.
    for (const auto& [line, ids] : lines)
        for (const int id : ids)
            result[line].push_back(
                static_cast<Address>(segStart[spans[id].first] + spans[id].second));
    // The test compares whole vectors with what resolveCLine gives, so the order counts and is
    // made ascending here.
    for (auto& [line, addresses] : result)
        std::sort(addresses.begin(), addresses.end());
    return result;
}

// Each test starts with the C program in memory at $1000, its debug and label files loaded and the
// machine stopped at the entry, before main has been called. The helpers then take it from one
// stop to the next.
class SourceLevelTest : public StartUpTest {
  protected:
    void SetUp() override {
        StartUpTest::SetUp();
        if (!cl65Available()) GTEST_SKIP() << "cl65 is not installed";
        const CommandResult built = buildCFixture(dir.path(), programSource);
        ASSERT_EQ(built.status, 0) << built.standardError;
        const std::string image = readFile(dir.file("prog.bin"));
        place(0x1000, std::vector<Byte>(image.begin(), image.end()));
        // The loaders return a problem or nothing, so false means success. The debug file brings
        // the C records; the label file adds the runtime's names, such as sp and pushax, that the
        // tests look up.
        ASSERT_FALSE(loadSymbolFile(dir.file("prog.dbg")));
        ASSERT_FALSE(loadSymbolFile(dir.file("prog.lbl")));
        // This comes after both files are loaded, because the source-level model is built on their
        // records.
        ASSERT_TRUE(prepareSourceLevel());
        PC = 0x1000;
        S = 0xFF;
        attachDebugger();
        stopAtEntry();
        // The stop at the entry has to come within a single call of debugExecute; a limit of 1
        // makes the set-up fail if the program runs on instead.
        ASSERT_TRUE(runToStop(1));
    }

    // Runs on this thread until the core stops the machine.
    static bool runToStop(int limit = 2000000) {
        // The limit turns a breakpoint that is not reached into a failed test instead of an
        // endless run.
        for (int i = 0; i < limit; ++i) {
            debugExecute();
            if (machineStopped()) return true;
        }
        return false;
    }

    // Takes the answer of a continue or step request, where a value is the reason for a refusal,
    // and then runs the machine to the stop that the request leads to. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    static void go(std::optional<std::string> problem) {
        ASSERT_FALSE(problem) << *problem;
        ASSERT_TRUE(runToStop());
    }

    static int breakAtLine(int line) {
        // resolveCLine moves on to a later line when the one asked for has no code. The check on
        // the line makes a test that names such a line fail, so an edit that shifts the program's
        // lines shows up here.
        const auto resolved = resolveCLine("prog.c", line);
        EXPECT_TRUE(resolved);
        EXPECT_EQ(resolved->line.line, line);
        return addBreakpoint(resolved->addresses.front());
    }

    static std::map<std::string, int> locals(std::size_t frame = 0) {
        std::string problem;
        const auto values = cLocals(frame, &problem);
        EXPECT_TRUE(values) << problem;
        std::map<std::string, int> byName;
        // The value is narrowed to a signed 16-bit int, the size of int in cc65, so $FFFF reads as
        // -1. If the frame has no locals to give, the failure is reported above and the map stays
        // empty.
        for (const CValue& v : values.value_or(std::vector<CValue>{}))
            byName[v.name] = static_cast<std::int16_t>(v.value);
        return byName;
    }

    // For an array the value is that of its first element, so global("table") reads table[0].
    static int global(const std::string& name) {
        const auto v = findCVariable(name);
        EXPECT_TRUE(v) << name;
        return v ? v->value : -1;
    }

    // (function, line) of each frame, innermost first.
    static std::vector<std::pair<std::string, int>> frameLines() {
        std::vector<std::pair<std::string, int>> result;
        for (const CFrame& f : cFrames())
            result.emplace_back(f.function, f.line);
        return result;
    }

    TempDir dir{false};
};

using Frames = std::vector<std::pair<std::string, int>>;

TEST_F(SourceLevelTest, LinesBothWaysAgreeWithTheDebugFile) {
    const auto expected = cLinesOfDebugFile(readFile(dir.file("prog.dbg")));
    // Without a lower bound, a debug file read as empty would let the loop below pass with nothing
    // compared.
    ASSERT_GE(expected.size(), 15U);
    for (const auto& [line, addresses] : expected) {
        const auto resolved = resolveCLine("prog.c", line);
        ASSERT_TRUE(resolved) << line;
        EXPECT_EQ(resolved->line.line, line);
        EXPECT_EQ(resolved->addresses, addresses) << "line " << line;
        for (const Address a : addresses) {
            const auto back = cLineAt(a);
            ASSERT_TRUE(back) << a;
            EXPECT_EQ(back->line, line);
            EXPECT_EQ(back->file, "prog.c");
        }
    }
    // Lines without code move to the next that has some.
    struct Moved {
        int asked, got;
    };
    for (const Moved m : {Moved{6, 7}, Moved{16, 17}, Moved{26, 27}, Moved{13, 15}, Moved{1, 5}}) {
        const auto resolved = resolveCLine("prog.c", m.asked);
        ASSERT_TRUE(resolved) << m.asked;
        EXPECT_EQ(resolved->line.line, m.got) << m.asked;
    }
    // The compiler puts an underscore before C names in the symbol table, while the C model gives
    // the name as written in the source.
    const Address fact = *findSymbol("_fact");
    ASSERT_NE(cFunctionAt(fact), nullptr);
    EXPECT_EQ(cFunctionAt(fact)->name, "fact");
    EXPECT_EQ(cFunctionAt(*findSymbol("pushax")), nullptr) << "a runtime helper is not C";
    EXPECT_EQ(cStackPointerAddress(), findSymbol("sp"));
}

TEST_F(SourceLevelTest, BreakpointInALoopAndFramesThroughTheRecursion) {
    const int loop = breakAtLine(29);
    go(debugContinue());
    EXPECT_EQ(lastStop()->reason, StopReason::breakpoint);
    EXPECT_EQ(frameLines(), (Frames{{"main", 29}}));
    EXPECT_EQ(locals()["k"], 0);
    EXPECT_EQ(locals()["result"], 0);
    go(debugContinue());
    EXPECT_EQ(frameLines(), (Frames{{"main", 29}}));
    EXPECT_EQ(locals()["k"], 1);
    EXPECT_EQ(global("table"), 1) << "fact(0)";
    deleteBreakpoint(loop);

    // fact(3) -> fact(2) -> fact(1) reaches the return of 1.
    breakAtLine(9);
    go(debugContinue()); // fact(1) for k == 1 (k == 0 has been)
    go(debugContinue()); // fact(2) -> fact(1)
    go(debugContinue()); // fact(3) -> fact(2) -> fact(1)
    EXPECT_EQ(frameLines(), (Frames{{"fact", 9}, {"fact", 10}, {"fact", 10}, {"main", 29}}));
    EXPECT_EQ(locals(0)["n"], 1);
    EXPECT_EQ(locals(1)["n"], 2);
    EXPECT_EQ(locals(2)["n"], 3);
    EXPECT_EQ(locals(3)["k"], 3);
    EXPECT_EQ(global("calls"), 1 + 1 + 2 + 3) << "fact's calls for k = 0, 1, 2 and 3 so far";

    // Instruction steps into a runtime helper: no frame of its own.
    const auto before = cFrames();
    // The stepping ends at the first instruction outside C functions. The bound of 40 keeps the
    // loop finite, and the assertion after it tells which of the two ended it.
    for (int i = 0; i < 40 && cFunctionAt(readRegisters().PC); ++i)
        go(debugStep());
    ASSERT_EQ(cFunctionAt(readRegisters().PC), nullptr) << "the step went into a helper";
    EXPECT_EQ(frameLines().front().first, "fact");
    EXPECT_EQ(cFrames().size(), before.size());
}

TEST_F(SourceLevelTest, NextStepAndFinishByLine) {
    breakAtLine(29);
    go(debugContinue());
    // next over a line whose call recurses: the whole call runs.
    go(stepCLine(LineStep::over));
    EXPECT_EQ(lastStop()->reason, StopReason::step);
    EXPECT_EQ(frameLines(), (Frames{{"main", 28}}));
    EXPECT_EQ(global("table"), 1);
    deleteAllBreakpoints();

    breakAtLine(31);
    go(debugContinue());
    EXPECT_EQ(frameLines(), (Frames{{"main", 31}}));
    // Stepping in stops at sum's very first instruction, on the line of its brace. The next step
    // goes from 15 to 17, as the declaration on 16 has no code, and only then are the parameters
    // read.
    go(stepCLine(LineStep::into));
    EXPECT_EQ(frameLines(), (Frames{{"sum", 15}, {"main", 31}}));
    EXPECT_EQ(readRegisters().PC, *findSymbol("_sum"));
    go(stepCLine(LineStep::over));
    EXPECT_EQ(frameLines().front(), (std::pair<std::string, int>{"sum", 17}));
    EXPECT_EQ(locals()["count"], 4);
    EXPECT_EQ(locals()["step"], 3);
    go(stepCLine(LineStep::out));
    EXPECT_EQ(frameLines(), (Frames{{"main", 31}})) << "back on the caller's line";
    EXPECT_EQ(locals()["result"], 0) << "the rest of the line is still to run";
    go(stepCLine(LineStep::over));
    EXPECT_EQ(frameLines(), (Frames{{"main", 32}}));
    EXPECT_EQ(locals()["result"], 18);

    // Out of main: back in the start-up code that called it.
    const std::vector<Frame> record = callRecord();
    // The call record has its outermost call last, so its back is the call of main from the
    // start-up code. Its return address is kept here, before the step, to compare with where the
    // step out ends.
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back().target, *findSymbol("_main"));
    go(stepCLine(LineStep::out));
    EXPECT_EQ(readRegisters().PC, record.back().returnAddress);
    EXPECT_EQ(cFunctionAt(readRegisters().PC), nullptr);
    EXPECT_EQ(global("table"), 18);
    EXPECT_EQ(stepCLine(LineStep::over), "not in C code: step by instruction (stepi, nexti) here");
}

TEST_F(SourceLevelTest, WritingALocalChangesTheResult) {
    breakAtLine(19);
    go(debugContinue());
    EXPECT_EQ(frameLines(), (Frames{{"sum", 19}, {"main", 31}}));
    EXPECT_EQ(locals()["i"], 0);
    // The machine stands before the first addition, so the new step counts for the whole loop. The
    // round for i = 0 adds 0 * 10, which is why total is still 0 at the second stop.
    ASSERT_FALSE(setCVariable("step", 10));
    EXPECT_EQ(locals()["step"], 10);
    go(debugContinue());
    EXPECT_EQ(locals()["i"], 1) << "the second stop in the loop";
    EXPECT_EQ(locals()["total"], 0);
    deleteAllBreakpoints();
    breakAtLine(34);
    go(debugContinue());
    EXPECT_EQ(locals()["result"], 0 + 10 + 20 + 30);
    const auto table = findCVariable("table");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->kind, CVariableKind::global);
    EXPECT_EQ(cValueText(*table), "60 ($003C), low byte $3C");
    ASSERT_FALSE(setCVariable("calls", 0x1234));
    // The 6502 keeps the low byte first, so $1234 has $34 at the variable's own address.
    EXPECT_EQ(peekByte(findCVariable("calls")->address), 0x34);
}

TEST_F(SourceLevelTest, BadInputGetsClearAnswers) {
    std::string problem;
    EXPECT_FALSE(resolveCLine("prog.c", 36, &problem));
    EXPECT_EQ(problem, "prog.c:36: no code at or after this line");
    EXPECT_FALSE(resolveCLine("other.c", 3, &problem));
    EXPECT_EQ(problem, "no C file 'other.c'");
    breakAtLine(10);
    go(debugContinue());
    EXPECT_FALSE(findCVariable("nosuch", 0, &problem));
    EXPECT_EQ(problem, "no C variable 'nosuch' in fact or among the globals");
    EXPECT_EQ(setCVariable("nosuch", 1), "no C variable 'nosuch' in fact or among the globals");
    EXPECT_FALSE(cLocals(9, &problem));
    EXPECT_EQ(problem, "there is no frame 9");
    EXPECT_EQ(frameLines(), (Frames{{"fact", 10}, {"main", 29}})) << "nothing broke";
}

// Without the label file the runtime's names are unknown: the stack pointer is where the
// runtime puts it, first in the zero page, and the frames' locals come out the same.
TEST_F(SourceLevelTest, TheDebugFileAloneFindsTheStack) {
    // The address is noted while the label file's name for it is still loaded, to compare with
    // what the model finds without that name.
    const Address sp = *findSymbol("sp");
    breakAtLine(10);
    go(debugContinue());
    go(debugContinue());
    const auto withNames = locals(1);
    clearSymbols();
    ASSERT_FALSE(loadSymbolFile(dir.file("prog.dbg")));
    EXPECT_FALSE(findSymbol("sp"));
    EXPECT_EQ(cStackPointerAddress(), sp);
    EXPECT_EQ(locals(0)["n"], 3) << "fact(3) at k = 3, the second stop";
    EXPECT_EQ(locals(1), withNames);
}

// An assembler program: no C records, and the C model says so without breaking anything.
TEST_F(SourceLevelTest, AnAssemblerProgramHasNoCRecords) {
    // The fixture has loaded the C program's records, which would otherwise still be there to
    // answer the questions below.
    clearSymbols();
    writeFile(dir.file("asm.s"), "        .export start\n        .code\nstart:  jsr sub\n"
                                 "        jmp start\nsub:    lda #1\n        rts\n");
    writeFile(dir.file("asm.cfg"), "MEMORY { RAM: start = $0300, size = $0100, file = %O; }\n"
                                   "SEGMENTS { CODE: load = RAM, type = ro; }\n");
    const CommandResult built =
        runCommand(std::string("'") + TESK_CA65 + "' -g -o asm.o asm.s && '" + TESK_LD65 +
                       "' -C asm.cfg -o asm.bin --dbgfile asm.dbg asm.o",
                   dir.path());
    ASSERT_EQ(built.status, 0) << built.standardError;
    ASSERT_FALSE(loadSymbolFile(dir.file("asm.dbg")));
    EXPECT_FALSE(prepareSourceLevel());
    EXPECT_FALSE(cStackPointerAddress());
    const std::string image = readFile(dir.file("asm.bin"));
    place(0x0300, std::vector<Byte>(image.begin(), image.end()));
    PC = 0x0300;
    debugMachineReplaced();
    addBreakpoint(0x0306); // sub
    go(debugContinue());
    ASSERT_EQ(cFrames().size(), 2U);
    EXPECT_FALSE(cFrames()[0].c);
    EXPECT_EQ(cFrames()[0].line, 5);
    EXPECT_EQ(cFrames()[1].line, 3);
    EXPECT_EQ(cFrames()[0].function, "sub");
    std::string problem;
    EXPECT_FALSE(cLocals(0, &problem));
    EXPECT_EQ(problem, "frame 0 is not a C frame");
    // The symbol tables know asm.s and its lines, as the frames above show, but the C model takes
    // only C files. In the same way start is a symbol below, yet no C variable.
    EXPECT_FALSE(resolveCLine("asm.s", 3, &problem));
    EXPECT_EQ(problem, "no C file 'asm.s'");
    EXPECT_TRUE(cGlobals().empty());
    EXPECT_EQ(stepCLine(LineStep::over),
              "no C program is loaded: load its debug file (ld65 --dbgfile)");
    EXPECT_FALSE(findCVariable("start", 0, &problem));
    EXPECT_EQ(problem, "no C variable 'start' among the globals");
}

} // namespace
} // namespace tesk::test
