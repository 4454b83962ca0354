// The symbol tables on files made here by the real ca65 and ld65: a label file (-Ln) and a
// debug file (--dbgfile) of a two-module program, looked up both ways; then the bad files.
#include "start_up_state.h"
#include "test_files.h"

#include "debug/symbols.h"

#include <gtest/gtest.h>

namespace tesk::test {
namespace {

// main.s: lines are counted by the tests below, so keep them in place.
constexpr const char* mainSource = R"(; a test program of the debugger
ECHO    = $FFEF
        .import double
        .export start
        .zeropage
ptr:    .res 2
        .code
start:  ldx #0
@loop:  lda text,x
        beq @done
        jsr ECHO
        inx
        bne @loop
@done:  jsr double
        jmp $FF00
        .rodata
text:   .byte "OK", $8D, 0
)";

constexpr const char* libSource = R"(        .export double
        .code
double: asl a
        rts
)";

constexpr const char* linkerConfig = R"(MEMORY {
    ZP:   start = $0000, size = $0100, type = rw;
    RAM:  start = $0280, size = $0D80, type = rw, file = %O;
}
SEGMENTS {
    ZEROPAGE: load = ZP,  type = zp;
    CODE:     load = RAM, type = ro;
    RODATA:   load = RAM, type = ro;
}
)";

class SymbolsTest : public StartUpTest {
  protected:
    void SetUp() override {
        StartUpTest::SetUp();
        if (std::string(TESK_CA65).empty() || std::string(TESK_LD65).empty())
            GTEST_SKIP() << "ca65/ld65 are not installed";
        writeFile(dir.file("main.s"), mainSource);
        writeFile(dir.file("lib.s"), libSource);
        writeFile(dir.file("prog.cfg"), linkerConfig);
        const std::string ca65 = std::string("'") + TESK_CA65 + "' -g ";
        const CommandResult built =
            runCommand(ca65 + "-o main.o main.s && " + ca65 + "-o lib.o lib.s && '" + TESK_LD65 +
                           "' -C prog.cfg -o prog.bin -Ln prog.lbl --dbgfile prog.dbg main.o lib.o",
                       dir.path());
        ASSERT_EQ(built.status, 0) << built.standardError;
    }
    TempDir dir{false};
};

// A label file written here, with no assembler needed: its names lose the leading dot that
// marks them, and are found and shown without it (a dot typed before a name is taken too).
using LabelTextTest = StartUpTest;
TEST_F(LabelTextTest, NamesAreKeptWithoutTheirDot) {
    ASSERT_FALSE(loadSymbolText("al 000280 .start\nal 00FFEF .ECHO\nal 000300 .@loop\n", "p.lbl"));
    const auto all = allSymbols();
    ASSERT_EQ(all.size(), 3u);
    for (const NamedAddress& named : all)
        EXPECT_NE(named.name.front(), '.') << named.name;
    EXPECT_EQ(findSymbol("start"), 0x0280);
    EXPECT_FALSE(findSymbol(".start"));
    ASSERT_NE(symbolAt(0xFFEF), nullptr);
    EXPECT_EQ(*symbolAt(0xFFEF), "ECHO");
    EXPECT_EQ(describeAddress(0x0302), "@loop+02");
    EXPECT_EQ(addressOf("ECHO"), 0xFFEF);
    EXPECT_EQ(addressOf(".ECHO"), 0xFFEF);
}

TEST_F(SymbolsTest, LabelFileGivesNamesBothWays) {
    ASSERT_FALSE(loadSymbolFile(dir.file("prog.lbl")));
    EXPECT_EQ(findSymbol("start"), 0x0280);
    EXPECT_EQ(findSymbol("ptr"), 0x0000);
    EXPECT_EQ(findSymbol("double"), 0x0293);
    EXPECT_EQ(findSymbol("@loop"), 0x0282);
    EXPECT_EQ(findSymbol("text"), 0x0295);
    EXPECT_FALSE(findSymbol("ECHO")) << "a label file has no unexported constants";
    ASSERT_NE(symbolAt(0x0280), nullptr);
    EXPECT_EQ(*symbolAt(0x0280), "start");
    EXPECT_EQ(symbolAt(0x0281), nullptr);
    EXPECT_EQ(describeAddress(0x0284), "@loop+02");
    EXPECT_EQ(describeAddress(0x0290), "@done+03");
    EXPECT_EQ(addressOf("start+3"), 0x0283);
    EXPECT_EQ(addressOf("text-$1"), 0x0294);
    EXPECT_EQ(addressOf("$FF00"), 0xFF00);
    EXPECT_EQ(addressOf("ff00"), 0xFF00);
    std::string problem;
    EXPECT_FALSE(addressOf("nowhere", &problem));
    EXPECT_EQ(problem, "unknown name 'nowhere'");
    EXPECT_FALSE(addressOf("start+xyz", &problem));
    // The exported labels come twice in the file and count once.
    const auto all = allSymbols();
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const NamedAddress& n) { return n.name == "start"; }),
              1);
}

// Numbers past four digits: an address when leading zeros make them long, out of range (with
// the range) beyond $FFFF, and a symbol's name when one is called so.
TEST_F(SymbolsTest, LongNumbersAreAddressesOrOutOfRange) {
    writeFile(dir.file("long.lbl"), "al 000300 .decade\n");
    ASSERT_FALSE(loadSymbolFile(dir.file("long.lbl")));
    const std::pair<const char*, std::optional<Address>> found[] = {
        {"00300", 0x0300}, {"$0000FF00", 0xFF00}, {"decade", 0x0300},
        {"FFFF", 0xFFFF},  {"$00000", 0x0000},
    };
    for (const auto& [text, address] : found)
        EXPECT_EQ(addressOf(text), address) << text;
    const std::pair<const char*, const char*> refused[] = {
        {"12345", "address '12345' is out of range (0000-FFFF)"},
        {"10000", "address '10000' is out of range (0000-FFFF)"},
        {"$10000", "address '$10000' is out of range (0000-FFFF)"},
        {"FFFFFFFFFFFF", "address 'FFFFFFFFFFFF' is out of range (0000-FFFF)"},
        {"$1G", "bad address '$1G'"},
        {"1234G", "unknown name '1234G'"},
    };
    for (const auto& [text, why] : refused) {
        std::string problem;
        EXPECT_FALSE(addressOf(text, &problem)) << text;
        EXPECT_EQ(problem, why);
    }
}

TEST_F(SymbolsTest, DebugFileGivesNamesAndSourceLines) {
    ASSERT_FALSE(loadSymbolFile(dir.file("prog.dbg")));
    EXPECT_EQ(findSymbol("start"), 0x0280);
    EXPECT_EQ(findSymbol("ECHO"), 0xFFEF) << "equates are names too";
    EXPECT_EQ(findSymbol("double"), 0x0293) << "the import takes its export's value";
    EXPECT_EQ(*symbolAt(0xFFEF), "ECHO");

    // "bne @loop" is line 13 of main.s, at 028B (LDX 2, LDA 3, BEQ 2, JSR 3, INX 1).
    const auto line = sourceLineAt(0x028B);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->file, "main.s");
    EXPECT_EQ(line->line, 13);
    const auto inside = sourceLineAt(0x0284); // the last byte of "lda text,x"
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->line, 9);
    const auto lib = sourceLineAt(0x0294);
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->file, "lib.s");
    EXPECT_EQ(lib->line, 4);
    EXPECT_EQ(addressesOfLine("main.s", 8), std::vector<Address>{0x0280});
    EXPECT_EQ(addressesOfLine("main.s", 14), std::vector<Address>{0x028D});
    EXPECT_TRUE(addressesOfLine("main.s", 2).empty()) << "an equate makes no bytes";
    EXPECT_FALSE(sourceLineAt(0x0400));
    const auto files = sourceFiles();
    EXPECT_NE(std::find(files.begin(), files.end(), "lib.s"), files.end());
}

TEST_F(SymbolsTest, FilesAddUpAndNamesGivenTwiceCountOnce) {
    ASSERT_FALSE(loadSymbolFile(dir.file("prog.lbl")));
    const std::size_t names = symbolCount();
    ASSERT_FALSE(loadSymbolFile(dir.file("prog.dbg")));
    EXPECT_EQ(symbolCount(), names + 1) << "only ECHO is new";
    ASSERT_FALSE(loadSymbolText("al 000280 .entry\nal 000300 .start\n", "more.lbl"));
    EXPECT_EQ(findSymbol("start"), 0x0300) << "the value loaded last";
    EXPECT_EQ(*symbolAt(0x0280), "entry");
    ASSERT_FALSE(loadSymbolText("al 000500 .__STACKSIZE__\nal 000500 .stack\n", "sizes.lbl"));
    EXPECT_EQ(*symbolAt(0x0500), "stack") << "a linker size name is shown last";
}

TEST_F(SymbolsTest, BadFilesNameTheFileAndLineAndChangeNothing) {
    ASSERT_FALSE(loadSymbolFile(dir.file("prog.lbl")));
    const std::size_t names = symbolCount();
    struct Case {
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"al 000280 .start\nal 00028G .oops\n", "bad.lbl:2: the value is not hex"},
        {"al 000280 start\n", "bad.lbl:1: the name does not start with '.'"},
        {"al 1000000 .far\n", "bad.lbl:1: the value is not hex"},
        {"al 010000 .far\n", "bad.lbl:1: the value is beyond $FFFF"},
        {"label 0280 start\n", "bad.lbl:1: not a label line (al VALUE .NAME)"},
        {"version\tmajor=3,minor=0\n", "bad.lbl:1: debug-file version 3 is not version 2"},
        {"version\tmajor=2,minor=0\nsym\tid=0,name=\"x\",val=0x10,type=lab\nspan id=1\n",
         "bad.lbl:3: not a debug-file record (KIND<TAB>KEYS)"},
        {"version\tmajor=2,minor=0\nsym\tid=0,name=\"x\n", "bad.lbl:2: malformed key=value list"},
        {"version\tmajor=2,minor=0\nspan\tid=0,seg=0,start=zz,size=1\n",
         "bad.lbl:2: a span record without numeric seg, start and size"},
    };
    for (const Case& c : cases) {
        const auto problem = loadSymbolText(c.text, "bad.lbl");
        ASSERT_TRUE(problem) << c.text;
        EXPECT_EQ(*problem, c.problem);
        EXPECT_EQ(symbolCount(), names);
        EXPECT_EQ(findSymbol("start"), 0x0280);
    }
    const auto missing = loadSymbolFile(dir.file("none.lbl"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, dir.file("none.lbl") + ": cannot be read");
    makeNotRegular(dir.file("fifo.lbl"), NotRegular::fifo);
    EXPECT_TRUE(loadSymbolFile(dir.file("fifo.lbl")));
    // Blank lines and kinds of record this reader does not know are passed over.
    EXPECT_FALSE(loadSymbolText("\nal 000700 .blank\n\n", "ok.lbl"));
    EXPECT_FALSE(loadSymbolText("version\tmajor=2,minor=9\nfuture\tid=0,x=1\n", "ok.dbg"));
    // An id list with a number far past any id is read without overflow; that id is dropped.
    EXPECT_FALSE(loadSymbolText(
        "version\tmajor=2,minor=0\nline\tid=0,file=0,line=1,span=2222222222222222222222+1\n",
        "ok.dbg"));
}

} // namespace
} // namespace tesk::test
