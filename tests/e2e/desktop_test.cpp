// The window as a desktop program: what the commands say in the caption, file names under the
// home folder, and files dropped on the window by a drag source that speaks XDND as a file
// manager does. The caption is judged by every value the window was given (TitleWatch), the
// loads by the files a save writes afterwards, and standard error by its exact text.
#include "desktop.h"
#include "user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tesk::e2e {
namespace {

constexpr auto idle = User::Roms::idleMonitor;

// Types a file name that the prompt's reading of glyphs may not show as typed ('~' looks like
// another character there), then Return once the part after it is shown.
bool answerFileName(User& user, const std::string& question, const std::string& name,
                    const std::string& shownPart) {
    if (!user.waitForPrompt([&](const PromptText& p) { return p.open && p.message == question; }))
        return false;
    user.session().type(name);
    if (!user.waitForPrompt(
            [&](const PromptText& p) { return p.input.find(shownPart) != std::string::npos; }))
        return false;
    user.session().type("\r");
    return true;
}

TEST(Caption, AFailedLoadShowsItsMessageThenTheCaptionIsPlainAgain) {
    User user{readableSettings, idle};
    user.start();
    TitleWatch watch{user.session()};
    ASSERT_TRUE(user.open('l', "Enter file to load:"));
    ASSERT_TRUE(user.answer("Enter file to load:", "missing.txt"));
    ASSERT_TRUE(user.answer("Enter (A)scii or (B)inary:", "A"));
    EXPECT_TRUE(
        watch.waitForSequence({withMessage("Could not open missing.txt"), Session::caption}));
    EXPECT_EQ(user.session().title(), Session::caption);
    // Standard error has the line it always had, and nothing else.
    EXPECT_EQ(user.errors(), "Could not open missing.txt\n");

    // A setting prompt's refusal goes the same way.
    watch.mark();
    ASSERT_TRUE(user.open('p', "Enter 1 or 2 for pixel size:"));
    ASSERT_TRUE(user.answer("Enter 1 or 2 for pixel size:", "7"));
    EXPECT_TRUE(watch.waitForSequence({withMessage("Invalid size for pixel"), Session::caption}));
    EXPECT_EQ(user.errors(), "Could not open missing.txt\nInvalid size for pixel\n");
    EXPECT_EQ(user.quit(), 0);
}

// Without --notes the control keys give no feedback beyond their effect; failures still show.
TEST(Caption, WithoutNotesOnlyFailuresChangeTheCaption) {
    User user{readableSettings, idle};
    test::writeFile(user.file("prog.txt"), "0280: A9 C1\n");
    user.start();
    TitleWatch watch{user.session()};
    for (const char key : {'w', 'e', 'b', 'c', 'n', 'w', 'e', 'b', 'c', 'n'})
        user.session().ctrl(key);
    ASSERT_TRUE(user.open('l', "Enter file to load:"));
    ASSERT_TRUE(user.answer("Enter file to load:", "prog.txt"));
    ASSERT_TRUE(user.answer("Enter (A)scii or (B)inary:", "A"));
    ASSERT_TRUE(closed(user));
    ASSERT_TRUE(user.open('l', "Enter file to load:"));
    ASSERT_TRUE(user.answer("Enter file to load:", "missing.txt"));
    ASSERT_TRUE(user.answer("Enter (A)scii or (B)inary:", "A"));
    EXPECT_TRUE(
        watch.waitForSequence({withMessage("Could not open missing.txt"), Session::caption}));
    // Every caption the window was given: the plain one and the failure, nothing else.
    for (const std::string& title : watch.seen())
        EXPECT_TRUE(title == Session::caption || title == withMessage("Could not open missing.txt"))
            << title;
    EXPECT_EQ(user.errors(), "Could not open missing.txt\n");
    EXPECT_EQ(user.quit(), 0);
}

TEST(Caption, WithNotesEachToggleTellsItsNewState) {
    User user{readableSettings, idle};
    user.start({"--notes"});
    TitleWatch watch{user.session()};
    struct Toggle {
        char key;
        std::string said;
    };
    // readableSettings: a steady block cursor; the other settings at their defaults.
    const std::vector<Toggle> toggles{
        {'w', "writable ROM: off"}, {'w', "writable ROM: on"}, {'e', "8 KiB RAM: on"},
        {'e', "8 KiB RAM: off"},    {'b', "blinking: on"},     {'b', "blinking: off"},
        {'c', "block cursor: off"}, {'c', "block cursor: on"}, {'n', "scan lines: on"},
        {'n', "scan lines: off"},
    };
    for (const Toggle& toggle : toggles) {
        SCOPED_TRACE(toggle.said);
        watch.mark();
        user.session().ctrl(toggle.key);
        EXPECT_TRUE(watch.waitForSequence({withMessage(toggle.said)}));
    }
    // The last one goes after its time, and the caption is plain again.
    EXPECT_TRUE(watch.waitForSequence({withMessage("scan lines: off"), Session::caption}));

    ASSERT_TRUE(user.open('p', "Enter 1 or 2 for pixel size:"));
    ASSERT_TRUE(user.answer("Enter 1 or 2 for pixel size:", "1"));
    ASSERT_TRUE(waitUntil([&] { return user.session().windowSize() == std::pair(280, 192); }, 5s));
    watch.mark();
    user.session().ctrl('n');
    EXPECT_TRUE(
        watch.waitForSequence({withMessage("scan lines: only at scale 2"), Session::caption}))
        << ::testing::PrintToString(watch.seen());
    EXPECT_EQ(user.errors(), "");
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "scanline"), "0");
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "writeInRom"), "1");
}

// Ctrl+L and Ctrl+S take the name as typed: "~/" is a folder named "~" in the working
// directory, and the messages name the file so. F2 and F3 keep "~/" as the home folder.
TEST(Caption, LoadsAndSavesTakeTheNameAsTypedAndTellTheirSuccessWithNotes) {
    User user{readableSettings, idle};
    const std::string home = user.file("home");
    std::filesystem::create_directories(home + "/progs");
    std::filesystem::create_directories(user.file("~/progs"));
    test::writeFile(home + "/progs/prog.txt", "0280: 01 02\n");
    test::writeFile(user.file("~/progs/prog.txt"), "0280: A9 C1 20 EF FF\n: 4C 80 02\n");
    test::writeFile(home + "/nofile", "0280: 01\n");
    // The program inherits the test's environment.
    ASSERT_EQ(setenv("HOME", home.c_str(), 1), 0);
    user.start({"--notes"});
    TitleWatch watch{user.session()};

    ASSERT_TRUE(user.open('l', "Enter file to load:"));
    ASSERT_TRUE(answerFileName(user, "Enter file to load:", "~/progs/prog.txt", "/progs/prog.txt"));
    ASSERT_TRUE(user.answer("Enter (A)scii or (B)inary:", "A"));
    EXPECT_TRUE(watch.waitForSequence({withMessage("loaded 8 bytes at 0280"), Session::caption}));

    watch.mark();
    ASSERT_TRUE(user.open('s', "Enter file to save:"));
    ASSERT_TRUE(answerFileName(user, "Enter file to save:", "~/copy.bin", "/copy.bin"));
    ASSERT_TRUE(user.answer("Enter (A)scii or (B)inary:", "B"));
    ASSERT_TRUE(user.answer("Enter starting address:", "0280"));
    ASSERT_TRUE(user.answer("Enter ending address:", "0287"));
    ASSERT_TRUE(closed(user));
    EXPECT_TRUE(
        watch.waitForSequence({withMessage("saved 0280.0287 to ~/copy.bin"), Session::caption}));
    EXPECT_EQ(test::readFile(user.file("~/copy.bin")),
              bytes({0xA9, 0xC1, 0x20, 0xEF, 0xFF, 0x4C, 0x80, 0x02}));
    EXPECT_FALSE(std::filesystem::exists(home + "/copy.bin"));

    // A name under "~" that the working directory lacks is not looked for at home.
    ASSERT_TRUE(user.open('l', "Enter file to load:"));
    ASSERT_TRUE(answerFileName(user, "Enter file to load:", "~/nofile", "/nofile"));
    ASSERT_TRUE(user.answer("Enter (A)scii or (B)inary:", "A"));
    EXPECT_TRUE(user.waitForError("Could not open ~/nofile\n"));
    EXPECT_EQ(user.errors(), "Could not open ~/nofile\n");

    // F2's "~/" is the home folder.
    user.session().key(0xFFBF); // F2
    ASSERT_TRUE(answerFileName(user, "Enter snapshot to save:", "~/game.snap", "/game.snap"));
    ASSERT_TRUE(closed(user));
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(home + "/game.snap"); }, 10s));
    EXPECT_EQ(user.quit(), 0);
}

} // namespace
} // namespace tesk::e2e
