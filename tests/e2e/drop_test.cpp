// Files dropped on the window by a drag source written here with Xlib, speaking XDND as a file
// manager does (desktop.h). What was loaded is judged by the bytes a save writes afterwards and by
// the screen; what the source was told, by the answers it got; what the user was told, by the
// caption and standard error. The snapshots dropped are the program's own, written with F2; the
// tapes come from the tests' synthesiser.
#include "desktop.h"
#include "tape_synth.h"
#include "user.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tesk::e2e {
namespace {

constexpr auto idle = User::Roms::idleMonitor;

// A drop that the window took, as the source sees it: its list fetched once, a finish that
// says it was taken.
void expectTaken(const DragResult& drag) {
    EXPECT_TRUE(drag.foundTarget);
    EXPECT_TRUE(drag.viaProxy);
    EXPECT_TRUE(drag.accepted) << (drag.statusCame ? "the status refused the drop"
                                                   : "no status came");
    EXPECT_TRUE(drag.dropped);
    EXPECT_TRUE(drag.finished);
    EXPECT_TRUE(drag.finishAccepted);
    EXPECT_EQ(drag.listRequests, 1);
}

std::string list(std::initializer_list<std::string> paths) {
    std::string uris;
    for (const std::string& path : paths)
        uris += fileUri(path) + "\r\n";
    return uris;
}

class Drop : public ::testing::Test {
  protected:
    explicit Drop(User::Roms roms = idle) : user_{readableSettings, roms} {}
    // With --notes, so that what a drop loaded is told in the caption.
    void SetUp() override {
        user_.start({"--notes"});
        ASSERT_TRUE(waitForDropTarget(user_.session()));
        watch_ = std::make_unique<TitleWatch>(user_.session());
    }
    std::string path(const std::string& name) { return user_.file(name); }
    bool captionHas(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        return waitUntil([&] { return user_.session().title().find(text) != std::string::npos; },
                         timeout);
    }

    User user_;
    std::unique_ptr<TitleWatch> watch_;
};

// With the monitor ROM, for the snapshots and tapes that a session at the monitor makes and reads.
class DropAtTheMonitor : public Drop {
  protected:
    DropAtTheMonitor() : Drop(User::Roms::committed) {}
    void SetUp() override {
        Drop::SetUp();
        ASSERT_TRUE(user_.waitForGreeting());
    }
    // F2 and the file's name: the machine as it is now.
    void saveSnapshot(const std::string& name) {
        user_.session().key(0xFFBF);
        ASSERT_TRUE(user_.answer("Enter snapshot to save:", name));
        ASSERT_TRUE(closed(user_));
        ASSERT_TRUE(captionHas("Saved " + name));
    }
};

TEST_F(Drop, ATextImageFromAFileManagerIsLoaded) {
    // A name with a space and a '#', which the URI carries percent-encoded; the file manager
    // offers other types before the list, so the source names them in XdndTypeList.
    test::writeFile(path("my prog#1.txt"), "// dropped\n0300: A9 C1 8D 12 D0\n");
    const DragResult drag =
        dragFiles(user_.session(), "# from the test\r\n" + fileUri(path("my prog#1.txt")) + "\r\n",
                  {{"text/plain", "UTF8_STRING", "x-special/copied-files"}});
    expectTaken(drag);
    EXPECT_TRUE(watch_->waitForSequence({withMessage("loaded 5 bytes at 0300"), Session::caption}));
    EXPECT_EQ(savedBytes(user_, "check.bin", "0300", "0304"),
              bytes({0xA9, 0xC1, 0x8D, 0x12, 0xD0}));
    EXPECT_EQ(user_.errors(), "");
    EXPECT_EQ(user_.quit(), 0);
}

TEST_F(Drop, TwoFilesLoadInTheOrderGiven) {
    // The second overlaps the first, so the order shows in memory. It has no known extension
    // but reads as a text image.
    test::writeFile(path("first.hex"), "0300: 11 22 33\n");
    test::writeFile(path("second"), "0301: 44\n");
    const DragResult drag = dragFiles(user_.session(), fileUri(path("first.hex")) + "\r\n" +
                                                           fileUri(path("second")) + "\r\n");
    expectTaken(drag);
    EXPECT_TRUE(watch_->waitForSequence(
        {withMessage("loaded 3 bytes at 0300; loaded 1 byte at 0301"), Session::caption}));
    EXPECT_EQ(savedBytes(user_, "check.bin", "0300", "0302"), bytes({0x11, 0x44, 0x33}));
    EXPECT_EQ(user_.quit(), 0);
}

TEST_F(Drop, ABinaryImageAsksForItsStartAddressAndTheFilesAfterItWait) {
    test::writeFile(path("prog.bin"), bytes({0xEA, 0x4C, 0x00, 0x03}));
    test::writeFile(path("after.txt"), "0282: 60\n");
    const DragResult drag = dragFiles(user_.session(), fileUri(path("prog.bin")) + "\r\n" +
                                                           fileUri(path("after.txt")) + "\r\n");
    expectTaken(drag);
    ASSERT_TRUE(user_.answer("Enter starting address:", "0280"));
    ASSERT_TRUE(closed(user_));
    // The file after it loads as the prompt closes, in the same round: the two are told together.
    EXPECT_TRUE(watch_->waitForSequence(
        {withMessage("loaded 4 bytes at 0280; loaded 1 byte at 0282"), Session::caption}))
        << ::testing::PrintToString(watch_->seen());
    EXPECT_EQ(savedBytes(user_, "check.bin", "0280", "0283"), bytes({0xEA, 0x4C, 0x60, 0x03}));

    // A bad address is refused as in Ctrl+L, and nothing is loaded.
    watch_->mark();
    expectTaken(dragFiles(user_.session(), fileUri(path("prog.bin")) + "\r\n"));
    ASSERT_TRUE(user_.answer("Enter starting address:", "xyz"));
    EXPECT_TRUE(watch_->waitForSequence({withMessage("Invalid address for start")}));
    EXPECT_EQ(user_.errors(), "Invalid address for start\n");
    EXPECT_EQ(user_.quit(), 0);
}

TEST_F(Drop, URIsThatNameNoLocalFileAreRefused) {
    test::writeFile(path("prog.txt"), "0300: 01\n");
    const DragResult drag =
        dragFiles(user_.session(),
                  "http://example.com/prog.txt\r\nfile://elsewhere" + path("prog.txt") + "\r\n");
    // The list was fetched, but nothing in it was taken.
    EXPECT_TRUE(drag.accepted);
    EXPECT_TRUE(drag.finished);
    EXPECT_FALSE(drag.finishAccepted);
    EXPECT_EQ(drag.listRequests, 1);
    const std::string refused = "Drop refused: not a local file: http://example.com/prog.txt\n"
                                "Drop refused: not a local file: file://elsewhere" +
                                path("prog.txt") + "\n";
    EXPECT_TRUE(user_.waitForError(refused));
    EXPECT_TRUE(watch_->waitForSequence(
        {withMessage("Drop refused: not a local file: http://example.com/prog.txt; "
                     "Drop refused: not a local file: file://elsewhere" +
                     path("prog.txt")),
         Session::caption}))
        << ::testing::PrintToString(watch_->seen());
    EXPECT_EQ(savedBytes(user_, "check.bin", "0300", "0300"), bytes({0x00}));

    // A file that is not there is reported as Ctrl+L reports it.
    expectTaken(dragFiles(user_.session(), fileUri(path("gone.txt")) + "\r\n"));
    EXPECT_TRUE(user_.waitForError("Could not open " + path("gone.txt") + "\n"));
    EXPECT_EQ(user_.errors(), refused + "Could not open " + path("gone.txt") + "\n");
    EXPECT_EQ(user_.quit(), 0);
}

TEST_F(Drop, ADropWhileAPromptIsOpenIsRefused) {
    test::writeFile(path("prog.txt"), "0300: 01\n");
    const std::string list = fileUri(path("prog.txt")) + "\r\n";
    ASSERT_TRUE(user_.open('t', "Enter terminal speed:"));
    // Refused at once: the source leaves, as over any window that does not take the drag.
    const DragResult leaving = dragFiles(user_.session(), list);
    EXPECT_TRUE(leaving.statusCame);
    EXPECT_FALSE(leaving.accepted);
    EXPECT_FALSE(leaving.dropped);
    // The reason shows while the prompt is still open.
    EXPECT_TRUE(watch_->waitForSequence({withMessage("Drop refused: a prompt is open")}));
    EXPECT_TRUE(user_.prompt().open);

    // A source that lets go anyway is told that nothing was taken, and its list is not fetched.
    const DragResult careless = dragFiles(user_.session(), list, {{}, true});
    EXPECT_TRUE(careless.dropped);
    EXPECT_TRUE(careless.finished);
    EXPECT_FALSE(careless.finishAccepted);
    EXPECT_EQ(careless.listRequests, 0);

    user_.session().type("\x1b");
    ASSERT_TRUE(closed(user_));
    EXPECT_EQ(savedBytes(user_, "check.bin", "0300", "0300"), bytes({0x00}));
    EXPECT_EQ(user_.errors(), "Drop refused: a prompt is open\nDrop refused: a prompt is open\n");

    // With the prompt closed, the same drag is taken.
    expectTaken(dragFiles(user_.session(), list));
    EXPECT_TRUE(watch_->waitForSequence({withMessage("loaded 1 byte at 0300")}));
    EXPECT_EQ(user_.quit(), 0);
}

TEST_F(Drop, DragsThatBringNoFilesTakeNothing) {
    // A drag of text alone is refused at once, and quietly: it may only be passing by.
    DragOptions text;
    text.otherTypes = {"text/plain", "UTF8_STRING"};
    text.offerFiles = false;
    const DragResult passing = dragFiles(user_.session(), "0300: 01\n", text);
    EXPECT_TRUE(passing.statusCame);
    EXPECT_FALSE(passing.accepted);
    EXPECT_FALSE(passing.dropped);
    text.dropAnyway = true;
    const DragResult careless = dragFiles(user_.session(), "0300: 01\n", text);
    EXPECT_TRUE(careless.finished);
    EXPECT_FALSE(careless.finishAccepted);
    EXPECT_EQ(careless.listRequests, 0);

    // A source that never hands its list over is given up after a while.
    test::writeFile(path("prog.txt"), "0300: 01\n");
    DragOptions hanging;
    hanging.silent = true;
    const DragResult hung = dragFiles(user_.session(), fileUri(path("prog.txt")) + "\r\n", hanging);
    EXPECT_TRUE(hung.accepted);
    EXPECT_EQ(hung.listRequests, 1);
    EXPECT_TRUE(hung.finished);
    EXPECT_FALSE(hung.finishAccepted);
    EXPECT_TRUE(
        watch_->waitForSequence({withMessage("Drop refused: the list of files did not come")}));
    EXPECT_EQ(user_.errors(), "Drop refused: the list of files did not come\n");
    EXPECT_EQ(savedBytes(user_, "check.bin", "0300", "0300"), bytes({0x00}));

    // And the next drag is taken as usual.
    expectTaken(dragFiles(user_.session(), fileUri(path("prog.txt")) + "\r\n"));
    EXPECT_TRUE(watch_->waitForSequence({withMessage("loaded 1 byte at 0300")}));
    EXPECT_EQ(user_.quit(), 0);
}

TEST_F(Drop, TheWindowTakesDropsAfterItsSizeChanged) {
    ASSERT_TRUE(user_.open('p', "Enter 1 or 2 for pixel size:"));
    ASSERT_TRUE(user_.answer("Enter 1 or 2 for pixel size:", "1"));
    ASSERT_TRUE(waitUntil([&] { return user_.session().windowSize() == std::pair(280, 192); }, 5s));
    // The new size comes while the prompt still stands, and a drop then is refused.
    ASSERT_TRUE(closed(user_));
    test::writeFile(path("prog.txt"), "0300: 5A\n");
    expectTaken(dragFiles(user_.session(), fileUri(path("prog.txt")) + "\r\n"));
    EXPECT_TRUE(watch_->waitForSequence({withMessage("loaded 1 byte at 0300")}));
    EXPECT_EQ(savedBytes(user_, "check.bin", "0300", "0300"), bytes({0x5A}));
    EXPECT_EQ(user_.quit(), 0);
}

TEST_F(DropAtTheMonitor, ASnapshotComesBackAsItWasSavedWhateverItsName) {
    ASSERT_TRUE(user_.typeLine("1000: 11 22 33"));
    ASSERT_TRUE(user_.typeLine("1002"));
    ASSERT_TRUE(user_.waitForText("1002: 33")); // stored before the snapshot is taken
    ASSERT_TRUE(user_.waitForQuiet());
    const std::vector<std::string> saved = user_.screen().lines();
    saveSnapshot("session.txt"); // a text image's name: the file's magic number decides

    ASSERT_TRUE(user_.typeLine("1000: 44 55 66"));
    ASSERT_TRUE(user_.waitForQuiet());
    ASSERT_NE(user_.screen().lines(), saved);
    expectTaken(dragFiles(user_.session(), list({path("session.txt")})));
    EXPECT_TRUE(watch_->waitForSequence({withMessage("Loaded " + path("session.txt"))}))
        << ::testing::PrintToString(watch_->seen());
    ASSERT_TRUE(user_.waitForQuiet());
    EXPECT_EQ(user_.screen().lines(), saved) << user_.screen().dump();
    EXPECT_EQ(savedBytes(user_, "check.bin", "1000", "1002"), bytes({0x11, 0x22, 0x33}));

    // A damaged one is checked whole and refused as F3 refuses it, on the prompt line until
    // Return, and the machine is left as it was.
    std::string damaged = test::readFile(path("session.txt"));
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);
    test::writeFile(path("broken.snap"), damaged);
    const std::string problem = path("broken.snap") + " is damaged (its CRC-32 does not match)";
    expectTaken(dragFiles(user_.session(), list({path("broken.snap")})));
    ASSERT_TRUE(user_.waitForPrompt([&](const PromptText& p) {
        return p.open && p.message == problem.substr(0, 40);
    })) << user_.prompt().message;
    EXPECT_TRUE(captionHas(problem));
    user_.session().type("\r");
    ASSERT_TRUE(closed(user_));
    EXPECT_TRUE(user_.waitForError(problem + "\n"));
    EXPECT_EQ(user_.errors(), problem + "\n");
    EXPECT_EQ(savedBytes(user_, "check.bin", "1000", "1002"), bytes({0x11, 0x22, 0x33}));
    EXPECT_EQ(user_.quit(), 0);
}

TEST_F(DropAtTheMonitor, ASnapshotInAListTakesItsTurn) {
    ASSERT_TRUE(user_.typeLine("300: AA BB"));
    ASSERT_TRUE(user_.typeLine("301"));
    ASSERT_TRUE(user_.waitForText("0301: BB")); // stored before the snapshot is taken
    saveSnapshot("state");
    test::writeFile(path("before.txt"), "0300: 11 11\n");
    test::writeFile(path("after.txt"), "0301: 33\n");
    // The snapshot puts back 0300 over the first file; the last file comes after it.
    expectTaken(
        dragFiles(user_.session(), list({path("before.txt"), path("state"), path("after.txt")})));
    EXPECT_TRUE(captionHas("loaded 1 byte at 0301")) << user_.session().title();
    EXPECT_EQ(savedBytes(user_, "check.bin", "0300", "0301"), bytes({0xAA, 0x33}));
    EXPECT_EQ(user_.errors(), "");
    EXPECT_EQ(user_.quit(), 0);
}

TEST_F(DropAtTheMonitor, ASoundFileBecomesTheTapeAsWithF8) {
    const std::vector<std::uint8_t> data{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    ASSERT_TRUE(test::writeTape(path("game.wav"), {data}));
    test::writeFile(path("notes.wav"), "this is no sound\n");
    test::writeFile(path("first.txt"), "0300: 01 02\n");
    ASSERT_EQ(user_.session().title(), Session::caption);

    // A tape after a text image.
    expectTaken(dragFiles(user_.session(), list({path("first.txt"), path("game.wav")})));
    EXPECT_TRUE(captionHas(" - tape game.wav ")) << user_.session().title();

    // A file named as sound that is none is refused as F8 refuses it: the drag is told nothing
    // was taken, the caption and the prompt line say why, and the tape chosen before it stays.
    const std::string why =
        "Could not read '" + path("notes.wav") + "' as sound: Format not recognised.";
    const DragResult bad = dragFiles(user_.session(), list({path("notes.wav")}));
    EXPECT_TRUE(bad.accepted);
    EXPECT_TRUE(bad.finished);
    EXPECT_FALSE(bad.finishAccepted);
    EXPECT_TRUE(user_.waitForError(why + "\n"));
    EXPECT_TRUE(captionHas(why)) << user_.session().title();
    EXPECT_TRUE(user_.waitForPrompt(
        [](const PromptText& p) { return p.open && p.message.rfind("Could not read '", 0) == 0; }));
    user_.session().type("\r");
    ASSERT_TRUE(closed(user_));
    EXPECT_TRUE(captionHas(" - tape game.wav ")) << user_.session().title();

    // It is the tape: the cassette ROM reads it.
    ASSERT_TRUE(user_.typeLine("C100R"));
    ASSERT_TRUE(user_.waitForText("C100: A9*")) << user_.screen().dump();
    ASSERT_TRUE(user_.typeLine("400.407R"));
    ASSERT_TRUE(user_.waitForScreen(
        [](const ScreenText& screen) {
            const auto lines = screen.lines();
            for (std::size_t i = 0; i + 1 < lines.size(); ++i)
                if (lines[i] == "400.407R" && lines[i + 1] == "\\") return true;
            return false;
        },
        60s))
        << user_.screen().dump();
    EXPECT_EQ(savedBytes(user_, "check.bin", "0400", "0407"),
              std::string(data.begin(), data.end()));
    EXPECT_EQ(savedBytes(user_, "check.bin", "0300", "0301"), bytes({0x01, 0x02}));
    EXPECT_EQ(user_.quit(), 0);
}

} // namespace
} // namespace tesk::e2e
