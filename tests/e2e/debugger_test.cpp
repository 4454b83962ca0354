// The debugger in the window, under Xvfb: F12 stops the machine and the caption says where,
// the window keeps redrawing (the cursor blinks) and Ctrl+Q still quits while it stands still,
// and the console's continue sets it going again. The console reads from a FIFO, as a script
// would feed it.
#include "user.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

namespace tesk::e2e {
namespace {

constexpr KeySym f12Key = 0xFFC9;
constexpr KeySym pauseKey = 0xFF13;
constexpr KeySym f4Key = 0xFFC1;
const std::string plainCaption = Session::caption;

class Debugger : public testing::Test {
  protected:
    void SetUp() override {
        // The monitor's names are found beside its image, as the ROMs are.
        std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/rom/monitor.lbl",
                                   user.file("rom/monitor.lbl"));
        const std::string fifo = user.file("console");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Held open for reading and writing, so that neither side waits for the other to open.
        console = open(fifo.c_str(), O_RDWR);
        ASSERT_GE(console, 0);
        user.start({"--debug"}, fifo);
        ASSERT_TRUE(user.waitForGreeting());
    }
    void TearDown() override {
        if (console >= 0) close(console);
    }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(console, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    bool waitForCaption(const std::function<bool(const std::string&)>& condition) {
        return waitUntil([&] { return condition(user.session().title()); });
    }

    static bool stoppedCaption(const std::string& title) {
        return std::regex_match(title, std::regex(plainCaption + " - stopped at FF[0-9A-F]{2}"));
    }

    User user{readableSettings};
    int console = -1;
};

TEST_F(Debugger, F12StopsTheMachineAndContinueGoesOn) {
    EXPECT_EQ(user.session().title(), plainCaption);
    user.session().key(f12Key);
    ASSERT_TRUE(waitForCaption(stoppedCaption)) << user.session().title();

    // Stopped, yet the window answers its keys and draws: Ctrl+N redraws it with scan lines,
    // and a second Ctrl+N without them.
    const Picture still = user.session().picture();
    user.session().ctrl('n');
    EXPECT_TRUE(waitUntil([&] { return user.session().picture().pixels != still.pixels; }));
    user.session().ctrl('n');
    EXPECT_TRUE(waitUntil([&] { return user.session().picture().pixels == still.pixels; }));
    // The toggle's own message stands beside the stop for its two seconds.
    EXPECT_TRUE(std::regex_search(user.session().title(),
                                  std::regex("^" + plainCaption + " - stopped at FF[0-9A-F]{2}")))
        << user.session().title();

    send("continue");
    ASSERT_TRUE(waitForCaption([](const std::string& t) { return t == plainCaption; }))
        << user.session().title();
    ASSERT_TRUE(user.typeLine("FF00"));
    EXPECT_TRUE(user.waitForText("FF00: D8")) << user.screen().dump();
    EXPECT_EQ(user.quit(), 0);
}

TEST_F(Debugger, PauseKeyStopsAndCtrlQQuitsWhileStopped) {
    user.session().key(pauseKey);
    ASSERT_TRUE(waitForCaption(stoppedCaption)) << user.session().title();
    EXPECT_EQ(user.quit(), 0) << user.errors();
}

TEST_F(Debugger, ConsoleStopsTheMachineForTheCaptionToo) {
    send("pause");
    ASSERT_TRUE(waitForCaption(stoppedCaption)) << user.session().title();
    // The greeting shows before the monitor has reached GETLINE; on to its key loop, so that
    // the breakpoint below waits for the next line.
    send("until NEXTKEY");
    ASSERT_TRUE(waitForCaption([](const std::string& t) {
        return t == plainCaption + " - stopped at FF26";
    })) << user.session().title();
    send("break GETLINE");
    send("continue");
    ASSERT_TRUE(waitForCaption([](const std::string& t) { return t == plainCaption; }))
        << user.session().title();
    // Escape cancels the line and the monitor takes a new one at GETLINE, where the breakpoint
    // waits.
    user.session().key(escapeKey);
    ASSERT_TRUE(waitForCaption([](const std::string& t) {
        return t == plainCaption + " - stopped at FF1F";
    })) << user.session().title();
    send("quit");
    EXPECT_TRUE(user.session().process().waitForExit(10s)) << "quit in the console ends Tesk";
}

// Back in time the caption says so; a key typed into the window then cuts the recorded future
// (the caption tells it) and the machine stands at the present; F4 steps back a second through
// the same replay.
TEST_F(Debugger, TheCaptionTellsOfAMachineBackInTime) {
    send("pause");
    ASSERT_TRUE(waitForCaption(stoppedCaption)) << user.session().title();
    send("until NEXTKEY");
    ASSERT_TRUE(waitForCaption([](const std::string& t) {
        return t == plainCaption + " - stopped at FF26";
    })) << user.session().title();
    const std::regex replay(plainCaption + " - stopped at FF[0-9A-F]{2} \\(replay\\)");
    send("reverse-step");
    ASSERT_TRUE(waitForCaption([&](const std::string& t) { return std::regex_match(t, replay); }))
        << user.session().title();
    user.session().key('a');
    ASSERT_TRUE(waitForCaption([](const std::string& t) {
        return t.find("The recorded future is cut off") != std::string::npos &&
               t.find("(replay)") == std::string::npos;
    })) << user.session().title();
    user.session().key(f4Key);
    ASSERT_TRUE(waitForCaption([&](const std::string& t) {
        return std::regex_search(
            t, std::regex(plainCaption + " - stopped at [0-9A-F]{4} \\(replay\\)"));
    })) << user.session().title();
    send("continue");
    ASSERT_TRUE(waitForCaption([](const std::string& t) { return t == plainCaption; }))
        << user.session().title();
    EXPECT_EQ(user.quit(), 0) << user.errors();
}

} // namespace
} // namespace tesk::e2e
