// The command line of the real program: images loaded and sessions typed in at start-up, read
// back from the window; bad command lines, --help and --version, which end before any window
// (the bad ones are run with no X display at all, so reaching SDL would show as its own message
// and status 1).
#include "user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesk::e2e {
namespace {

// A program of our own at 0x0300: prints the zero-ended string at 0x0340 through the monitor's
// ECHO and returns to its line input.
const std::string program = "// Tesk Save - hello\n"
                            "0300: A2 00 BD 40 03 F0 06 20 \n"
                            "0308: EF FF E8 D0 F5 4C 1F FF \n";
const std::string message = std::string("HELLO", 5) + std::string(1, '\0');

struct Outcome {
    int status = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs the program in dir with arguments (each quoted for the shell) and no display.
Outcome runWithoutDisplay(const test::TempDir& dir, const std::vector<std::string>& arguments,
                          const std::string& input = "/dev/null") {
    std::string command = "env -u DISPLAY SDL_VIDEODRIVER=x11 '" TESK_BINARY_DIR "/tesk'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " <'" + input + "' >'" + dir.file(".stdout") + "'";
    const test::CommandResult result = test::runCommand(command, dir.path());
    return {result.status, test::readFile(dir.file(".stdout")), result.standardError};
}

TEST(CommandLine, BadCommandLinesEndBeforeAnyWindow) {
    struct Case {
        std::vector<std::string> arguments;
        std::string problem; // the line is "tesk: PROBLEM (try 'tesk --help')"
    };
    const std::vector<Case> cases = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--load"}, "option --load needs a file"},
        {{"--load", "prog.txt", "--type"}, "option --type needs a file"},
        {{"--load", "data.bin@12G4"},
         "address '12G4' in 'data.bin@12G4' is not a hex number from 0 to FFFF"},
        {{"--load", "missing.txt"}, "cannot open 'missing.txt': No such file or directory"},
        {{"--load", "missing.bin@300"}, "cannot open 'missing.bin': No such file or directory"},
        {{"--load", "rom"}, "'rom' is not a regular file"},
        {{"--type", "missing.txt"}, "cannot open 'missing.txt': No such file or directory"},
        {{"--type", "big.txt"}, "'big.txt' holds more than 1 MiB of text"},
        {{"--type", "-", "--type", "-"}, "standard input (-) can be typed only once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        test::TempDir dir(false);
        test::copyRoms(dir.path());
        test::writeFile(dir.file("prog.txt"), program);
        test::writeFile(dir.file("data.bin"), message);
        test::writeFile(dir.file("big.txt"), std::string(1024 * 1024 + 1, 'A'));
        const Outcome run = runWithoutDisplay(dir, c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.standardError, "tesk: " + c.problem + " (try 'tesk --help')\n");
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_FALSE(test::fileExists(dir.file("tesk.cfg")));
    }
}

TEST(CommandLine, HelpAndVersion) {
    test::TempDir dir(false);
    const Outcome help = runWithoutDisplay(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.standardError, "");
    EXPECT_EQ(
        help.standardOutput.rfind("Usage: tesk [--load FILE[@ADDR]]... [[--after TEXT] --type "
                                  "FILE]... [--real-speed]\n",
                                  0),
        0u);
    for (const char* option : {"--load FILE@ADDR", "--type FILE", "--after TEXT", "--real-speed",
                               "-h, --help", "--version"})
        EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;
    EXPECT_EQ(runWithoutDisplay(dir, {"-h"}).standardOutput, help.standardOutput);

    const Outcome version = runWithoutDisplay(dir, {"--version", "--bogus"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.standardError, "");
    EXPECT_EQ(version.standardOutput, "tesk " TESK_VERSION "\n");
    EXPECT_FALSE(test::fileExists(dir.file("tesk.cfg")));
}

// The images are in memory before the monitor starts, and the sessions are typed in order once
// it greets: the second one runs the program the first one examined.
TEST(CommandLine, LoadsAnImageAndTypesASession) {
    User user{readableSettings};
    test::writeFile(user.file("hello.txt"), program);
    test::writeFile(user.file("message.bin"), message);
    test::writeFile(user.file("look.txt"), "300.30f\r\n340.345\r\n");
    test::writeFile(user.file("run.txt"), "300r\n");
    user.start({"--load", "hello.txt", "--load", "message.bin@340", "--type", "look.txt", "--type",
                "run.txt"});
    ASSERT_TRUE(user.waitForText("HELLO")) << user.screen().dump();
    ASSERT_TRUE(user.waitForQuiet());
    std::vector<std::string> lines = user.screen().lines();
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "\\",
                         "300.30F",
                         "",
                         "0300: A2 00 BD 40 03 F0 06 20",
                         "0308: EF FF E8 D0 F5 4C 1F FF",
                         "340.345",
                         "",
                         "0340: 48 45 4C 4C 4F 00",
                         "300R",
                         "",
                         "0300: A2HELLO",
                     }));
    EXPECT_EQ(user.screen().cursor(), std::make_pair(0, 11)) << "back at the monitor's input";
    // The operator's keys work as always afterwards.
    ASSERT_TRUE(user.typeLine("341"));
    EXPECT_TRUE(user.waitForText("0341: 45")) << user.screen().dump();
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(user.errors(), "");
    EXPECT_TRUE(test::fileExists(user.file("tesk.cfg")));
}

// Waits 65 536 times round a loop that takes a key it finds as a break ("!"), then prints "?"
// and echoes every key: an answer typed ahead breaks it, one typed --after "?" is echoed.
TEST(CommandLine, AfterWaitsForTheProgramsPrompt) {
    User user{readableSettings};
    test::writeFile(user.file("program.txt"),
                    "0300: A0 00 A2 00 AD 11 D0 30 19 CA D0 F8 88 D0 F3 A9\n"
                    "0310: BF 20 EF FF AD 11 D0 10 FB AD 10 D0 20 EF FF 4C\n"
                    "0320: 14 03 A9 A1 20 EF FF 4C 27 03\n");
    test::writeFile(user.file("run.txt"), "300R\n");
    test::writeFile(user.file("answer.txt"), "42\n");
    user.start({"--load", "program.txt", "--type", "run.txt", "--after", "?", "--type",
                "answer.txt", "--real-speed"});
    EXPECT_TRUE(user.waitForText("0300: A0?42")) << user.screen().dump();
    EXPECT_FALSE(user.screen().contains("!"));
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(user.errors(), "");
}

TEST(CommandLine, TypesStandardInput) {
    User user{readableSettings};
    test::writeFile(user.file("session.txt"), "ff00.ff03\n");
    user.start({"--type", "-"}, user.file("session.txt"));
    ASSERT_TRUE(user.waitForText("FF00: D8")) << user.screen().dump();
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(user.errors(), "");
}

} // namespace
} // namespace tesk::e2e
