// The command line's parts on real files: FILE@ADDR, reading text to type, the parser's errors,
// and the loads through the memory bus.
#include "frontends/common/typein.h"
#include "frontends/window/command_line.h"
#include "machine/memory.h"
#include "start_up_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tesk {
namespace {

// gtest builds a new fixture object for each TEST_F, so every test starts with its own temporary
// directory and a fresh set of these files. The names and sizes are chosen for the tests below:
// changing one here changes the expected messages there.
class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::restoreStartUpState();
        test::writeFile(dir.file("dump.txt"), "0300: A9 01\n");
        // Two bytes, so FFFE is the last start address at which the whole file fits.
        test::writeFile(dir.file("prog.bin"), std::vector<std::uint8_t>{0xEA, 0x60});
        test::writeFile(dir.file("me@home.txt"), "0310: 42\n");
        // An existing file whose name itself reads as FILE@ADDR, with no plain x beside it; this
        // shows which reading wins.
        test::writeFile(dir.file("x@12"), std::vector<std::uint8_t>{0x77});
        // Exactly one page: from FF00 the last byte lands on FFFF, from FF01 one byte would be
        // left over.
        test::writeFile(dir.file("page.bin"), std::vector<std::uint8_t>(256, 0xEA));
        std::filesystem::create_directory(dir.file("folder"));
        // Opening a FIFO for reading normally blocks until something opens it for writing, so a
        // loader that opened it without looking at its type first would hang the test.
        test::makeNotRegular(dir.file("pipe"), test::NotRegular::fifo);
        test::makeNotRegular(dir.file("zero"), test::NotRegular::endlessDevice);
    }
    test::TempDir dir; // the working directory: names below are relative to it
};

TEST_F(CommandLineTest, LoadArguments) {
    // One argument and its expected outcome. The path and start are compared only when error is
    // empty, so in the failing rows they carry no check.
    struct Case {
        std::string argument;
        std::string path;
        std::optional<Address> start;
        std::string error; // empty when the argument is good
    };
    const std::vector<Case> cases = {
        {"dump.txt", "dump.txt", std::nullopt, ""},
        {"prog.bin@300", "prog.bin", 0x0300, ""},
        {"prog.bin@fF0e", "prog.bin", 0xFF0E, ""},
        {"prog.bin@FFFE", "prog.bin", 0xFFFE, ""},
        // A load past FFFF would wrap round into zero page: refused, naming size and address.
        {"prog.bin@FFFF", "", std::nullopt,
         "'prog.bin' holds 2 bytes and does not fit at FFFF: room for 1 byte up to FFFF"},
        {"page.bin@FF01", "", std::nullopt,
         "'page.bin' holds 256 bytes and does not fit at FF01: room for 255 bytes up to FFFF"},
        {"page.bin@FF00", "page.bin", 0xFF00, ""},
        {"prog.bin@0", "prog.bin", 0x0000, ""},
        {"me@home.txt", "me@home.txt", std::nullopt, ""},
        {"x@12@7", "x@12", 0x0007, ""},
        {"x@12", "x", 0x0012, "cannot open 'x': No such file or directory"},
        {"prog.bin@zz", "", std::nullopt,
         "address 'zz' in 'prog.bin@zz' is not a hex number from 0 to FFFF"},
        {"prog.bin@12345", "", std::nullopt,
         "address '12345' in 'prog.bin@12345' is not a hex number from 0 to FFFF"},
        {"prog.bin@", "", std::nullopt,
         "address '' in 'prog.bin@' is not a hex number from 0 to FFFF"},
        {"missing.txt", "", std::nullopt, "cannot open 'missing.txt': No such file or directory"},
        {"missing.bin@300", "", std::nullopt,
         "cannot open 'missing.bin': No such file or directory"},
        {"folder", "", std::nullopt, "'folder' is not a regular file"},
        {"folder@300", "", std::nullopt, "'folder' is not a regular file"},
        // Refused without waiting for a writer or reading for ever.
        {"pipe", "", std::nullopt, "'pipe' is not a regular file"},
        {"zero@300", "", std::nullopt, "'zero' is not a regular file"},
        {"", "", std::nullopt, "cannot open '': No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        LoadRequest request;
        const auto error = parseLoadArgument(c.argument, request);
        // A good argument returns no error, which value_or turns into the empty string, so one
        // comparison covers both good and bad rows and also prints the unexpected message when a
        // good row fails.
        EXPECT_EQ(error.value_or(""), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(request.path, c.path);
            EXPECT_EQ(request.start, c.start);
        }
    }
}

TEST_F(CommandLineTest, TypeInTextIsReadWholeUpToTheLimit) {
    std::string text;
    // The length of 10 is needed because of the NUL: built from the bare literal, the string would
    // end after the 5 bytes "300\r\n" and the tail would never be tested.
    test::writeFile(dir.file("session.txt"), std::string("300\r\n\x00tail", 10));
    EXPECT_EQ(readTypeInText("session.txt", text), std::nullopt);
    EXPECT_EQ(text, std::string("300\r\n\x00tail", 10)) << "read as bytes, untranslated";

    // The limit is inclusive: a file of exactly typeInLimit bytes is accepted, and one byte more
    // is refused rather than cut short.
    test::writeFile(dir.file("limit.txt"), std::string(typeInLimit, 'A'));
    EXPECT_EQ(readTypeInText("limit.txt", text), std::nullopt);
    EXPECT_EQ(text.size(), typeInLimit);

    test::writeFile(dir.file("big.txt"), std::string(typeInLimit + 1, 'A'));
    EXPECT_EQ(readTypeInText("big.txt", text).value_or(""),
              "'big.txt' holds more than 1 MiB of text");
    EXPECT_EQ(readTypeInText("missing.txt", text).value_or(""),
              "cannot open 'missing.txt': No such file or directory");
    // A missing file fails as "cannot open", but a directory is reported as "cannot read". The
    // wording also differs from that of parseLoadArgument, which calls the same folder not a
    // regular file.
    EXPECT_EQ(readTypeInText("folder", text).value_or(""), "cannot read 'folder': Is a directory");
}

TEST_F(CommandLineTest, StandardInputIsReadForADash) {
    test::writeFile(dir.file("input.txt"), "FROM STDIN\n");
    // Points the process's own stdin at the file, so the dash is tested on the real stream. It is
    // an ASSERT because going on after a failure could leave the read waiting on a terminal.
    ASSERT_NE(std::freopen(dir.file("input.txt").c_str(), "rb", stdin), nullptr);
    std::string text;
    EXPECT_EQ(readTypeInText("-", text), std::nullopt);
    EXPECT_EQ(text, "FROM STDIN\n");
}

// A command line to be refused, or accepted, and the whole message expected for it. The arguments
// are C strings, as main receives them.
struct ParseCase {
    std::vector<const char*> arguments; // after the program's name
    std::string error;                  // empty when the line is good
};

// Runs the parser as main would, with a program name put in front so that the arguments start at
// index 1. The array ends without the null pointer that main's argv has, so the count alone marks
// its end.
std::optional<std::string> parse(const std::vector<const char*>& arguments, CommandLine& line) {
    std::vector<const char*> argv{"tesk"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return parseCommandLine(static_cast<int>(argv.size()), argv.data(), line);
}

TEST_F(CommandLineTest, BadCommandLinesAreNamed) {
    // Each row ends in one error, also where good options come before it. Names are matched whole
    // and by case: --Help and -hx are unknown, and a flag given a value, as in --notes=1, is
    // unknown too. A --type standing before --after does not satisfy it. For page.bin@FFF0 the
    // room is 10000 less FFF0 hex, 16 bytes.
    const std::vector<ParseCase> cases = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--load=dump.txt", "--Help"}, "unknown option '--Help'"},
        {{"--help=me"}, "unknown option '--help=me'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--load"}, "option --load needs a file"},
        {{"--type", "dump.txt", "--type"}, "option --type needs a file"},
        {{"--load", "prog.bin@G00"},
         "address 'G00' in 'prog.bin@G00' is not a hex number from 0 to FFFF"},
        {{"--load", "dump.txt", "--load", "page.bin@FFF0"},
         "'page.bin' holds 256 bytes and does not fit at FFF0: room for 16 bytes up to FFFF"},
        {{"--load", "nowhere.txt"}, "cannot open 'nowhere.txt': No such file or directory"},
        {{"--type=nowhere.txt"}, "cannot open 'nowhere.txt': No such file or directory"},
        {{"--type", "folder"}, "cannot read 'folder': Is a directory"},
        {{"--type", "-", "--type", "-"}, "standard input (-) can be typed only once"},
        {{"--after"}, "option --after needs a text"},
        {{"--after", ""}, "option --after needs a text that is not empty"},
        {{"--type", "dump.txt", "--after", "?"}, "option --after needs a --type after it"},
        {{"--", "--help"}, "unexpected argument '--help'"},
        {{"--", "dump.txt"}, "unexpected argument 'dump.txt'"},
        {{"-hx"}, "unknown option '-hx'"},
        {{"--notes=1"}, "unknown option '--notes=1'"},
        {{"--low-power=yes"}, "unknown option '--low-power=yes'"},
    };
    for (const ParseCase& c : cases) {
        CommandLine line;
        // The first argument labels a failure, so every row needs at least one.
        EXPECT_EQ(parse(c.arguments, line).value_or(""), c.error) << c.arguments[0];
    }
}

// After "--" nothing is an option, whichever option it looks like: the first word after it is
// refused, and no file it names is opened or created.
TEST_F(CommandLineTest, EveryOptionAfterTheEndOfOptionsIsAnArgument) {
    // Each row is an option as it would be typed, with its value as a second word where it takes
    // one. The expected message names only the first word, because the parse stops there.
    const std::vector<std::vector<const char*>> cases = {
        {"--tape", "nowhere/t.wav"},
        {"--tape=nowhere/t.wav"},
        {"--record", "nowhere/r.wav"},
        {"--cassette"},
        {"--load", "nowhere.txt"},
        {"--type", "nowhere.txt"},
        {"--after", "READY"},
        {"--snapshot", "no.snap"},
        {"--no-rewind"},
        {"--real-speed"},
        {"--debug"},
        {"--break", "FF00"},
        {"--break-at-start"},
        {"--symbols", "no.lbl"},
        {"--trace", "nowhere/t.txt"},
        {"--dap"},
        {"--dap-port", "4711"},
        {"--version"},
        {"-h"},
    };
    for (const auto& option : cases) {
        std::vector<const char*> arguments{"--"};
        arguments.insert(arguments.end(), option.begin(), option.end());
        CommandLine line;
        EXPECT_EQ(parse(arguments, line).value_or(""),
                  "unexpected argument '" + std::string(option[0]) + "'");
        // The rows with --version and -h are the ones that could set these flags if the parser
        // still took them as options.
        EXPECT_FALSE(line.help || line.version) << option[0];
    }
    // One look after the loop covers all the rows that name a path in this directory, the output
    // files of --record and --trace included.
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
}

// The usage lines at the head of --help name every option the parser takes, and the help names
// every F-key the window answers.
TEST_F(CommandLineTest, TheHelpNamesEveryOptionAndEveryFunctionKey) {
    const std::string help = usageText();
    // The usage is the text up to the first blank line. An option described only further down does
    // not count as named here.
    const std::string usage = help.substr(0, help.find("\n\n"));
    for (const char* option : {"--load FILE[@ADDR]",
                               "--after TEXT",
                               "--type FILE",
                               "--real-speed",
                               "--snapshot FILE",
                               "--no-rewind",
                               "--cassette",
                               "--tape FILE",
                               "--record FILE",
                               "--debug",
                               "--symbols FILE",
                               "--trace FILE",
                               "--break PLACE",
                               "--break-at-start",
                               "--dap",
                               "--dap-port [HOST:]PORT",
                               "--notes",
                               "--low-power",
                               "-h|--help",
                               "--version",
                               "[--]",
                               "--headless"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // The keys are looked for in the whole help, not only in the usage. The space ends the key's
    // name, so a longer word that begins the same way is no match.
    for (const char* key : {"F2 ", "F3 ", "F4 ", "F5 ", "F6 ", "F7 ", "F8 ", "F9 ", "F12 "})
        EXPECT_NE(help.find(key), std::string::npos) << key;
}

// The same CommandLine goes through every parse in this test, on purpose: the later checks hold
// only if each parse starts by clearing what the one before it left.
TEST_F(CommandLineTest, GoodCommandLines) {
    CommandLine line;
    EXPECT_EQ(parse({}, line), std::nullopt);
    EXPECT_TRUE(line.loads.empty());
    EXPECT_TRUE(line.typeIns.empty());
    EXPECT_FALSE(line.help || line.version);

    test::writeFile(dir.file("a.txt"), "A\n");
    test::writeFile(dir.file("b.txt"), "B\n");
    // Mixes both ways of giving a value, "--type a.txt" and "--type=b.txt", and interleaves the
    // two options. Loads and texts go into separate lists, each keeping the order of the command
    // line.
    EXPECT_EQ(
        parse({"--type", "a.txt", "--load", "prog.bin@280", "--type=b.txt", "--load=dump.txt"},
              line),
        std::nullopt);
    ASSERT_EQ(line.loads.size(), 2u);
    EXPECT_EQ(line.loads[0].path, "prog.bin");
    EXPECT_EQ(line.loads[0].start, 0x0280);
    EXPECT_EQ(line.loads[1].path, "dump.txt");
    EXPECT_EQ(line.loads[1].start, std::nullopt);
    ASSERT_EQ(line.typeIns.size(), 2u);
    EXPECT_EQ(line.typeIns[0].source, "a.txt");
    // The file's contents are already in the line when the parse returns, so a file that cannot be
    // read is an error of the command line.
    EXPECT_EQ(line.typeIns[0].text, "A\n");
    EXPECT_EQ(line.typeIns[1].text, "B\n");

    // --help and --version end the parse where they stand: nothing after them is looked at.
    EXPECT_EQ(parse({"--load", "dump.txt", "--help", "--bogus", "--type", "nowhere"}, line),
              std::nullopt);
    EXPECT_TRUE(line.help);
    // A --load without a file would be an error if the parser reached it.
    EXPECT_EQ(parse({"--version", "--load"}, line), std::nullopt);
    EXPECT_TRUE(line.version);
    // The parse before this one set help, so false here shows that it was reset.
    EXPECT_FALSE(line.help);
    EXPECT_EQ(parse({"-h", "--bogus"}, line), std::nullopt);
    EXPECT_TRUE(line.help);

    // --after belongs to the --type after it; --real-speed asks for the data sheet's pace.
    EXPECT_EQ(parse({"--type", "a.txt", "--after", "READY", "--real-speed", "--type", "b.txt",
                     "--type", "a.txt", "--"},
                    line),
              std::nullopt);
    ASSERT_EQ(line.typeIns.size(), 3u);
    EXPECT_EQ(line.typeIns[0].after, "");
    // The text went to the second --type although --real-speed stands between them, and the third
    // is empty because an --after is used up by one --type.
    EXPECT_EQ(line.typeIns[1].after, "READY");
    EXPECT_EQ(line.typeIns[2].after, "");
    EXPECT_TRUE(line.realSpeed);
    EXPECT_FALSE(line.lowPower);
    EXPECT_EQ(parse({"--type=a.txt"}, line), std::nullopt);
    EXPECT_FALSE(line.realSpeed);
    EXPECT_FALSE(line.notes) << "notes are off unless asked for";
    EXPECT_EQ(parse({"--notes"}, line), std::nullopt);
    EXPECT_TRUE(line.notes);
    EXPECT_NE(std::string(usageText()).find("--notes"), std::string::npos);
    // --low-power is a flag of its own; after "--" it is an argument like any other.
    EXPECT_EQ(parse({"--low-power", "--load", "dump.txt"}, line), std::nullopt);
    EXPECT_TRUE(line.lowPower);
    EXPECT_EQ(line.loads.size(), 1u);
    EXPECT_EQ(parse({"--", "--low-power"}, line), "unexpected argument '--low-power'");
    // It was true from the parse before, so it is cleared even when the new line is refused.
    EXPECT_FALSE(line.lowPower);
    // With a start position of 0, rfind can match only at the beginning, so this checks that the
    // text starts with "tesk ".
    EXPECT_EQ(std::string(versionText()).rfind("tesk ", 0), 0u);
    EXPECT_NE(std::string(usageText()).find("--load FILE[@ADDR]"), std::string::npos);
}

// Loads go through the memory bus in the order given, so a later one writes over an earlier
// one and the write protections hold.
TEST_F(CommandLineTest, LoadsRunInOrderThroughTheBus) {
    // The line without an address carries on from the one before: three bytes from 0300 put 44 at
    // 0303. The last two lines aim at 2000, the first address past 8 KiB, and at the ROM page.
    test::writeFile(dir.file("wide.txt"), "0300: 11 22 33\n: 44\n2000: 55\nFF00: 66\n");
    test::writeFile(dir.file("over.bin"), std::vector<std::uint8_t>{0xAA, 0xBB});
    clearMemory();
    // Taken before the load, to compare with afterwards.
    const Byte romByte = peekMemory(0xFF00);
    // Both protections are on only while the loads run; they are lifted again before the checks
    // and stay off for the second load below.
    setRam8k(1);
    setWriteInRom(0);
    // The second file covers 0301 and 0302, replacing 22 and 33 with AA and BB. In the opposite
    // order the text image would have won and left 22 and 33.
    runLoads({{"wide.txt", std::nullopt}, {"over.bin", 0x0301}});
    setRam8k(0);
    setWriteInRom(1);
    EXPECT_EQ(peekMemory(0x0300), 0x11);
    EXPECT_EQ(peekMemory(0x0301), 0xAA);
    EXPECT_EQ(peekMemory(0x0302), 0xBB);
    EXPECT_EQ(peekMemory(0x0303), 0x44) << "the continuation line";
    EXPECT_EQ(peekMemory(0x2000), 0x00) << "8 KiB limit";
    EXPECT_EQ(peekMemory(0xFF00), romByte) << "ROM page protected";

    // The same file again with the protections off: now both bytes arrive, so it was the settings
    // that kept them out before, not the file or the loader.
    runLoads({{"wide.txt", std::nullopt}});
    EXPECT_EQ(peekMemory(0x2000), 0x55);
    EXPECT_EQ(peekMemory(0xFF00), 0x66);
}

} // namespace
} // namespace tesk
