// The headless machine and the window show the same screen for the same session: the window
// under Xvfb, read back from its pixels, and tesk --headless --screen in the same directory, with
// the same image loaded and the same text typed. The session runs a program, scrolls the screen
// and wraps a long line, so the terminal's wrapping and scrolling are compared as well.
#include "user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesk::e2e {
namespace {

// Prints HELLO through the monitor's ECHO and returns to GETLINE (see the headless tools test).
const std::string helloImage = "0300: A2 00 BD 10 03 F0 06 20\n"
                               "0308: EF FF E8 D0 F5 4C 1F FF\n"
                               "0310: C8 C5 CC CC CF 00\n";

std::string session() {
    std::string typed = "300R\n";
    for (int i = 0; i < 4; ++i)
        typed += "30" + std::string(1, "0123456789ABCDEF"[i]) + "\n";
    typed += std::string(45, '3') + "\n300.315\n";
    return typed;
}

// The window's text as terminalText gives it: rows without trailing blanks, the cursor left
// out, the empty rows at the bottom dropped, each row ended by a line end.
std::string asText(const ScreenText& screen) {
    std::vector<std::string> lines = screen.lines();
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(HeadlessScreen, IsWhatTheWindowShowsForTheSameSession) {
    User user{readableSettings};
    test::writeFile(user.file("hello.txt"), helloImage);
    test::writeFile(user.file("session.txt"), session());

    const test::CommandResult headless =
        test::runCommand("'" + std::string(TESK_BINARY_DIR) +
                             "/tesk' --headless --load hello.txt --type session.txt --idle 100000 "
                             "--max-cycles 200000000 "
                             "--screen >screen.txt",
                         user.dir().path());
    ASSERT_EQ(headless.status, 7) << headless.standardError;
    const std::string expected = test::readFile(user.file("screen.txt"));
    ASSERT_NE(expected.find("0310: C8 C5 CC CC CF 00"), std::string::npos) << expected;
    ASSERT_NE(expected.substr(0, 2), "\\\n") << "the session scrolls the greeting away";
    ASSERT_NE(expected.find("0300: A2HELLO"), std::string::npos) << expected;

    user.start({"--load", "hello.txt", "--type", "session.txt"});
    ASSERT_TRUE(user.waitForText("0310: C8 C5 CC CC CF 00", 20s)) << user.screen().dump();
    ASSERT_TRUE(user.waitForQuiet());
    EXPECT_EQ(asText(user.screen()), expected) << user.screen().dump();
    EXPECT_EQ(user.quit(), 0);
}

} // namespace
} // namespace tesk::e2e
