// The monitor as a user drives it through the window: examining memory, listing a range,
// storing a small program and running it, the two resets, and the memory dialogues checked by
// what the monitor shows afterwards.
#include "user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tesk::e2e {
namespace {

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The lines the monitor prints for a range, from the committed ROM image's own bytes.
std::vector<std::string> romDump(unsigned first, unsigned last) {
    const std::string rom = test::readFile(std::string(TESK_SOURCE_DIR) + "/rom/monitor.rom");
    std::vector<std::string> lines;
    // Appended piece by piece: GCC 12 at -O3 takes a string built with operator+ here for an
    // overlapping copy (-Wrestrict) that cannot happen.
    for (unsigned a = first; a <= last; ++a) {
        if (a == first || a % 8 == 0) lines.push_back(hex(a, 4).append(1, ':'));
        lines.back().append(1, ' ').append(hex(static_cast<unsigned char>(rom.at(a - 0xFF00)), 2));
    }
    return lines;
}

// The rows below the last one that shows the line as typed (the monitor echoes letters in
// upper case); nothing when the line is not on the screen.
std::vector<std::string> rowsAfter(const ScreenText& screen, const std::string& typed) {
    std::string shown = typed;
    for (char& c : shown)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<std::string> lines = screen.lines();
    for (std::size_t row = lines.size(); row-- > 0;)
        if (lines[row] == shown)
            return {lines.begin() + static_cast<std::ptrdiff_t>(row) + 1, lines.end()};
    return {};
}

// True when the lines hold the expected ones one after another.
bool showsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    for (std::size_t top = 0; top + expected.size() <= lines.size(); ++top) {
        bool all = true;
        for (std::size_t i = 0; i < expected.size() && all; ++i)
            all = lines[top + i] == expected[i];
        if (all) return true;
    }
    return false;
}

// True when the last lines with text on the screen are these.
bool endsWith(const ScreenText& screen, const std::vector<std::string>& expected) {
    std::vector<std::string> lines = screen.lines();
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines.size() >= expected.size() &&
           std::equal(expected.begin(), expected.end(),
                      lines.end() - static_cast<std::ptrdiff_t>(expected.size()));
}

// The screen a hard reset leaves: the greeting alone at the top.
bool onlyTheGreeting(const ScreenText& screen) {
    const auto lines = screen.lines();
    return lines[0] == "\\" && std::all_of(lines.begin() + 1, lines.end(),
                                           [](const std::string& l) { return l.empty(); });
}

class AtTheMonitor : public testing::Test {
  protected:
    void SetUp() override {
        user.start();
        ASSERT_TRUE(user.waitForGreeting());
    }
    // Types a line and waits for the lines the monitor is to answer with, below that line.
    void enter(const std::string& line, const std::vector<std::string>& answer) {
        ASSERT_TRUE(user.typeLine(line)) << user.screen().dump();
        ASSERT_TRUE(user.waitForScreen([&](const ScreenText& s) {
            return showsInOrder(rowsAfter(s, line), answer);
        })) << "after "
            << line << ":\n"
            << user.screen().dump();
    }
    User user{readableSettings};
};

TEST_F(AtTheMonitor, ExamineAndRange) {
    enter("FF00", {"", romDump(0xFF00, 0xFF00)[0]});
    std::vector<std::string> range = romDump(0xFF03, 0xFF11);
    range.insert(range.begin(), "");
    enter("FF03.FF11", range);
    EXPECT_EQ(user.quit(), 0);
}

TEST_F(AtTheMonitor, LowerCaseArrivesAsUpperCase) {
    enter("ff00.ff01", {"", romDump(0xFF00, 0xFF01)[0]});
    EXPECT_EQ(user.quit(), 0);
}

TEST_F(AtTheMonitor, StoreAndRunAProgram) {
    // LDA #'H'; JSR ECHO; LDA #'I'; JSR ECHO; JMP GETLINE
    enter("0300: A9 C8 20 EF FF A9 C9", {"0300: 00"});
    enter("0307: 20 EF FF 4C 1F FF", {"0307: 00"});
    enter("300.30C", {"0300: A9 C8 20 EF FF A9 C9 20", "0308: EF FF 4C 1F FF"});
    enter("300R", {"", "0300: A9HI"});
    // Back at the monitor: it takes the next line.
    enter("30C", {"030C: FF"});
    EXPECT_EQ(user.quit(), 0);
}

TEST_F(AtTheMonitor, ResetKeepsTheScreenAndHardResetClearsIt) {
    enter("0300: 42", {"0300: 00"});
    ASSERT_TRUE(user.waitForQuiet());
    user.session().ctrl('r');
    // The monitor greets again right below what was there; memory is kept.
    ASSERT_TRUE(user.waitForScreen([](const ScreenText& s) {
        return endsWith(s, {"0300: 42", "", "0300: 00", "\\"});
    })) << user.screen().dump();
    enter("300", {"0300: 42"});

    user.session().ctrl('h');
    ASSERT_TRUE(user.waitForScreen(onlyTheGreeting)) << user.screen().dump();
    enter("300", {"0300: 00"});
    EXPECT_EQ(user.quit(), 0);
}

bool dialogue(User& user, char key, const std::vector<std::pair<std::string, std::string>>& qa) {
    if (!user.open(key, qa.front().first)) return false;
    for (const auto& [question, text] : qa)
        if (!user.answer(question, text)) return false;
    return user.waitForPrompt([](const PromptText& p) { return !p.open; });
}

TEST_F(AtTheMonitor, SavedImagesLoadBackIntoClearedMemory) {
    enter("0280: 11 22 33 44 55 66 77 88 99", {"0280: 00"});
    for (const char* mode : {"A", "B"}) {
        ASSERT_TRUE(dialogue(user, 's',
                             {{"Enter file to save:", std::string("image.") + mode},
                              {"Enter (A)scii or (B)inary:", mode},
                              {"Enter starting address:", "0280"},
                              {"Enter ending address:", "0288"}}));
    }
    EXPECT_EQ(test::readFile(user.file("image.A")),
              "// Tesk Save - image.A\n\n0280: 11 22 33 44 55 66 77 88 \n0288: 99 ");
    EXPECT_EQ(test::readFile(user.file("image.B")), "\x11\x22\x33\x44\x55\x66\x77\x88\x99");

    const std::vector<std::string> restored = {"0280: 11 22 33 44 55 66 77 88", "0288: 99"};
    user.session().ctrl('h');
    ASSERT_TRUE(user.waitForScreen(onlyTheGreeting)) << user.screen().dump();
    enter("280.288", {"0280: 00 00 00 00 00 00 00 00", "0288: 00"});
    ASSERT_TRUE(dialogue(
        user, 'l', {{"Enter file to load:", "image.A"}, {"Enter (A)scii or (B)inary:", "A"}}));
    enter("280.288", restored);

    user.session().ctrl('h');
    ASSERT_TRUE(user.waitForScreen(onlyTheGreeting)) << user.screen().dump();
    ASSERT_TRUE(dialogue(user, 'l',
                         {{"Enter file to load:", "image.B"},
                          {"Enter (A)scii or (B)inary:", "B"},
                          {"Enter starting address:", "0280"}}));
    enter("280.288", restored);
    EXPECT_EQ(user.errors(), "");
    EXPECT_EQ(user.quit(), 0);
}

TEST_F(AtTheMonitor, VectorAndWriteProtectionsSeenFromTheMonitor) {
    ASSERT_TRUE(dialogue(user, 'v', {{"Enter IRQ/BRK vector:", "1234"}}));
    enter("FFFE.FFFF", {"FFFE: 34 12"});

    user.session().ctrl('w'); // the ROM page is protected now
    enter("FFFE: 00 00", {"FFFE: 34"});
    enter("FFFE.FFFF", {"FFFE: 34 12"});

    user.session().ctrl('e'); // writes above 8 KiB are dropped
    enter("1FFF: AA BB", {"1FFF: 00"});
    enter("1FFF.2000", {"1FFF: AA", "2000: 00"});
    EXPECT_EQ(user.quit(), 0);
}

} // namespace
} // namespace tesk::e2e
