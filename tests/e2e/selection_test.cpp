// Paste and copy through the X selections, with the real program under Xvfb and the test as the
// other X program: Shift+Insert and the middle button type what the test owns, an owner that
// never answers leaves the window working, and Ctrl+Insert offers the screen's text.
#include "selection.h"
#include "user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::e2e {
namespace {

std::size_t threadsOf(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tasks),
                                                  std::filesystem::directory_iterator()));
}

class Selections : public testing::Test {
  protected:
    void SetUp() override {
        user.start();
        ASSERT_TRUE(user.waitForGreeting());
        ASSERT_TRUE(user.waitForQuiet());
    }
    const std::string& display() { return user.session().server().name(); }
    void shiftInsert() { user.session().key(insertKey, false, true); }
    // The screen's lines, cursor left out, without the empty lines at the bottom.
    std::vector<std::string> shownLines() {
        std::vector<std::string> lines = user.screen().lines();
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }

    User user{readableSettings};
};

TEST_F(Selections, ShiftInsertAndTheMiddleButtonTypeTheirSelections) {
    struct Case {
        const char* name;
        const char* clipboard; // nullptr: nothing owns it
        const char* primary;
        bool middleButton;
        const char* expected; // a line the monitor then shows
    };
    // Lower case, Tab and LF as other programs hand them over; the monitor examines each address.
    const Case cases[] = {
        {"Shift+Insert, CLIPBOARD", "ff00\n", "ff01\n", false, "FF00: "},
        {"Shift+Insert, nothing owns CLIPBOARD", nullptr, "\tff02\n", false, "FF02: "},
        {"middle button, PRIMARY", "ff03\n", "ff04\r\n", true, "FF04: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SelectionOwner> clipboard;
        std::optional<SelectionOwner> primary;
        if (c.clipboard) clipboard.emplace(display(), "CLIPBOARD", Answer{c.clipboard});
        if (c.primary) primary.emplace(display(), "PRIMARY", Answer{c.primary});
        if (c.middleButton)
            middleClick(user.session());
        else
            shiftInsert();
        EXPECT_TRUE(user.waitForText(c.expected)) << user.screen().dump();
        ASSERT_TRUE(user.waitForQuiet());
        const bool fromClipboard = c.clipboard && !c.middleButton;
        EXPECT_EQ(clipboard ? clipboard->requests() : 0, fromClipboard ? 1 : 0);
        EXPECT_EQ(primary ? primary->requests() : 0, fromClipboard ? 0 : 1);
    }
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(user.errors(), "");
}

TEST_F(Selections, AnOwnerThatNeverAnswersLeavesTheWindowWorking) {
    {
        Answer silent{"FF05\n"};
        silent.silent = true;
        SelectionOwner owner(display(), "CLIPBOARD", silent);
        shiftInsert();
        ASSERT_TRUE(waitUntil([&] { return owner.requests() == 1; }, 5s));
        // The owner has not answered, and the window takes keys as always meanwhile.
        ASSERT_TRUE(user.typeLine("FF06"));
        EXPECT_TRUE(user.waitForText("FF06: ")) << user.screen().dump();
        ASSERT_TRUE(user.waitForQuiet());
        EXPECT_FALSE(user.screen().contains("FF05"));
    }
    // Once the request has been given up, the next paste works. Shift+Insert does nothing
    // while a paste is under way, so it is pressed until the new owner is asked.
    SelectionOwner owner(display(), "CLIPBOARD", Answer{"FF07\n"});
    EXPECT_TRUE(waitUntil(
        [&] {
            shiftInsert();
            return waitUntil([&] { return owner.requests() > 0; }, 200ms);
        },
        10s));
    EXPECT_TRUE(user.waitForText("FF07: ")) << user.screen().dump();
    ASSERT_TRUE(user.waitForQuiet());
    const std::vector<std::string> lines = shownLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "FF07"), 1) << user.screen().dump();
    EXPECT_EQ(owner.requests(), 1);
    EXPECT_FALSE(user.screen().contains("FF05"));
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(user.errors(), "");
}

TEST_F(Selections, QuittingWhileAPasteWaitsEndsAtOnceAndSavesTheSettings) {
    Answer silent{"FF08\n"};
    silent.silent = true;
    SelectionOwner owner(display(), "CLIPBOARD", silent);
    shiftInsert();
    ASSERT_TRUE(waitUntil([&] { return owner.requests() == 1; }, 5s));
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(user.errors(), "");
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "blockCursor"), "1");
}

// While a paste is being typed, Shift+Insert and the middle button paste nothing more: neither
// selection is asked for again, and the first paste is typed whole, once.
TEST_F(Selections, ASecondPasteDuringATypeInDoesNothing) {
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "FF0" + std::string(1, "0123456789AB"[i]) + "\n";
    SelectionOwner clipboard(display(), "CLIPBOARD", Answer{text});
    SelectionOwner primary(display(), "PRIMARY", Answer{"FFFF\n"});
    shiftInsert();
    // The monitor echoes at 60 characters a second: the type-in runs for seconds.
    ASSERT_TRUE(user.waitForText("FF01: ")) << user.screen().dump();
    shiftInsert();
    middleClick(user.session());
    // Time for the window to take both events: the paste goes on meanwhile.
    ASSERT_TRUE(user.waitForText("FF04: ")) << user.screen().dump();
    EXPECT_EQ(clipboard.requests(), 1);
    EXPECT_EQ(primary.requests(), 0);
    ASSERT_TRUE(user.waitForText("FF0B: ", 20s)) << user.screen().dump();
    ASSERT_TRUE(user.waitForQuiet());
    const std::vector<std::string> lines = shownLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "FF0B"), 1) << user.screen().dump();
    EXPECT_FALSE(user.screen().contains("FFFF")) << user.screen().dump();
    EXPECT_EQ(clipboard.requests(), 1);
    EXPECT_EQ(primary.requests(), 0);
    EXPECT_EQ(user.quit(), 0);
}

// The screen's last row is copied too: here it holds the line being typed, below a full screen.
TEST_F(Selections, CtrlInsertCopiesTheLastRow) {
    ASSERT_TRUE(user.typeLine("FF00.FF5F")); // twelve rows of listing after three of greeting
    ASSERT_TRUE(user.waitForText("FF58: "));
    ASSERT_TRUE(user.typeLine("FF00.FF3F"));
    ASSERT_TRUE(user.waitForText("FF38: "));
    ASSERT_TRUE(user.waitForQuiet());
    user.session().type("FF1");
    ASSERT_TRUE(user.waitForScreen([](const ScreenText& screen) {
        return screen.lines()[23].rfind("FF1", 0) == 0;
    })) << user.screen().dump();
    const std::vector<std::string> lines = user.screen().lines();
    user.session().key(insertKey, true);
    ASSERT_TRUE(waitUntil([&] { return selectionOwner(display(), "CLIPBOARD") != 0; }, 5s));
    const auto content = readSelection(display(), "CLIPBOARD", "STRING");
    ASSERT_TRUE(content);
    EXPECT_TRUE(std::string_view(content->bytes).ends_with("\n" + lines[22] + "\nFF1"))
        << content->bytes;
    EXPECT_EQ(std::count(content->bytes.begin(), content->bytes.end(), '\n'), 23) << content->bytes;
    EXPECT_EQ(user.quit(), 0);
}

TEST_F(Selections, CtrlInsertOffersTheScreenAsText) {
    ASSERT_TRUE(user.typeLine("FF00.FF03"));
    ASSERT_TRUE(user.waitForText("FF00: "));
    ASSERT_TRUE(user.waitForQuiet());
    // What the window shows, one line after another.
    const std::vector<std::string> lines = shownLines();
    std::string expected;
    for (std::size_t i = 0; i < lines.size(); ++i)
        expected += (i > 0 ? "\n" : "") + lines[i];

    // The selections' thread runs from the start, as the window's drop target; a copy starts no
    // other.
    const pid_t pid = user.session().process().pid();
    const std::size_t threadsBefore = threadsOf(pid);
    user.session().key(insertKey, true);
    ASSERT_TRUE(waitUntil(
        [&] {
            return selectionOwner(display(), "CLIPBOARD") != 0 &&
                   selectionOwner(display(), "PRIMARY") != 0;
        },
        5s));
    EXPECT_EQ(threadsOf(pid), threadsBefore);
    for (const char* selection : {"CLIPBOARD", "PRIMARY"}) {
        SCOPED_TRACE(selection);
        for (const char* target : {"UTF8_STRING", "STRING", "TEXT"}) {
            SCOPED_TRACE(target);
            const auto content = readSelection(display(), selection, target);
            ASSERT_TRUE(content);
            EXPECT_EQ(content->bytes, expected);
        }
        const auto targets = readSelection(display(), selection, "TARGETS");
        ASSERT_TRUE(targets);
        EXPECT_EQ(targets->atoms.size(), 4u);
    }
    // Ctrl+Insert typed nothing: the screen is as it was.
    ASSERT_TRUE(user.waitForQuiet());
    EXPECT_EQ(shownLines(), lines);

    // The offer lasts until another program takes the selection.
    {
        SelectionOwner other(display(), "CLIPBOARD", Answer{"OTHER"});
        EXPECT_EQ(readSelection(display(), "CLIPBOARD", "STRING")->bytes, "OTHER");
    }
    EXPECT_EQ(readSelection(display(), "PRIMARY", "STRING")->bytes, expected);
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(user.errors(), "");
}

} // namespace
} // namespace tesk::e2e
