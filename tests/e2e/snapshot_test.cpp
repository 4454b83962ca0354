// F2 and F3 in the real window: a session at the monitor saved, changed, and loaded back, judged
// by what the screen shows, what the caption says and the memory the monitor then lists; and a
// file that is no snapshot, refused on the prompt line with the machine left as it was.
#include "user.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tesk::e2e {
namespace {

constexpr KeySym f2 = 0xFFBF;
constexpr KeySym f3 = 0xFFC0;

bool promptClosed(User& user) {
    return user.waitForPrompt([](const PromptText& p) { return !p.open; });
}

// The first line the monitor printed after the last "1000.1002" typed.
std::string listing(User& user) {
    if (!user.waitForQuiet()) return "(output did not end)";
    const std::vector<std::string> lines = user.screen().lines();
    auto at = std::find(lines.rbegin(), lines.rend(), "1000.1002");
    if (at == lines.rend()) return "(no listing)";
    while (at != lines.rbegin() && (at - 1)->empty()) // the monitor starts the listing with CR
        --at;
    return at == lines.rbegin() ? "(no listing)" : *(at - 1);
}

bool captionShows(User& user, const std::string& text) {
    return waitUntil([&] { return user.session().title().find(text) != std::string::npos; });
}

TEST(Snapshots, F2SavesTheSessionAndF3BringsItBack) {
    User user{readableSettings};
    test::writeFile(user.file("junk.snap"), std::string("no snapshot here\n"));
    user.start();
    ASSERT_TRUE(user.waitForGreeting());
    ASSERT_TRUE(user.typeLine("1000: 11 22 33"));
    ASSERT_TRUE(user.waitForQuiet());
    const std::vector<std::string> saved = user.screen().lines();

    user.session().key(f2);
    ASSERT_TRUE(user.answer("Enter snapshot to save:", "game.snap"));
    ASSERT_TRUE(promptClosed(user));
    ASSERT_TRUE(captionShows(user, "Saved game.snap"));
    ASSERT_TRUE(test::fileExists(user.file("game.snap")));

    // Change memory and the screen, then go back.
    ASSERT_TRUE(user.typeLine("1000: 44 55 66"));
    ASSERT_TRUE(user.typeLine("1000.1002"));
    ASSERT_EQ(listing(user), "1000: 44 55 66");
    user.session().key(f3);
    ASSERT_TRUE(user.answer("Enter snapshot to load:", "game.snap"));
    ASSERT_TRUE(promptClosed(user));
    ASSERT_TRUE(captionShows(user, "Loaded game.snap"));
    ASSERT_TRUE(user.waitForQuiet());
    EXPECT_EQ(user.screen().lines(), saved) << user.screen().dump();

    // The machine runs on from there, with the memory it had.
    ASSERT_TRUE(user.typeLine("1000.1002"));
    EXPECT_EQ(listing(user), "1000: 11 22 33") << user.screen().dump();

    // A file that is no snapshot: one line, shown on the prompt line until Return.
    user.session().key(f3);
    ASSERT_TRUE(user.answer("Enter snapshot to load:", "junk.snap"));
    ASSERT_TRUE(user.waitForPrompt([](const PromptText& p) {
        return p.open && p.message == "junk.snap is not a Tesk snapshot";
    }));
    user.session().type("\r");
    ASSERT_TRUE(promptClosed(user));
    EXPECT_TRUE(user.waitForError("junk.snap is not a Tesk snapshot\n"));
    ASSERT_TRUE(user.typeLine("1000.1002"));
    EXPECT_EQ(listing(user), "1000: 11 22 33") << user.screen().dump();
    EXPECT_EQ(user.quit(), 0);
}

TEST(Snapshots, TheWindowStartsFromASnapshotMadeHeadless) {
    User user{readableSettings};
    test::writeFile(user.file("session.txt"), std::string("1000: 11 22 33\n"));
    const auto made = test::runCommand(std::string("'") + TESK_BINARY_DIR +
                                           "/tesk' --headless --type session.txt --idle 100000 "
                                           "--save-snapshot made.snap >/dev/null",
                                       user.dir().path());
    ASSERT_EQ(made.status, 7) << made.standardError;
    user.start({"--snapshot", "made.snap", "--no-rewind"});
    ASSERT_TRUE(user.waitForText("1000: 11 22 33"));
    EXPECT_EQ(user.screen().lines().front(), "\\") << "the greeting of the headless run";
    ASSERT_TRUE(user.typeLine("1000.1002"));
    EXPECT_EQ(listing(user), "1000: 11 22 33") << user.screen().dump();
    EXPECT_EQ(user.errors(), "");
    EXPECT_EQ(user.quit(), 0);
}

} // namespace
} // namespace tesk::e2e
