// Files dropped on the window by a drag source written here with Xlib, speaking XDND as a file
// manager does (desktop.h). What was loaded is judged by the bytes a save writes afterwards; what
// the source was told, by the answers it got; what the user was told, by the caption.
#include "desktop.h"
#include "user.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tesk::e2e {
namespace {

constexpr auto idle = User::Roms::idleMonitor;

std::string withMessage(const std::string& message) {
    return std::string(Session::caption) + " - " + message;
}

bool closed(User& user) {
    return user.waitForPrompt([](const PromptText& p) { return !p.open; });
}

std::string savedBytes(User& user, const std::string& file, const std::string& start,
                       const std::string& end) {
    if (!(user.open('s', "Enter file to save:") && user.answer("Enter file to save:", file) &&
          user.answer("Enter (A)scii or (B)inary:", "B") &&
          user.answer("Enter starting address:", start) &&
          user.answer("Enter ending address:", end) && closed(user)))
        return "(the save dialogue did not run)";
    return test::readFile(user.file(file));
}

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values)
        text += static_cast<char>(v);
    return text;
}

// A drop that the window took, as the source sees it: its list fetched once, a finish that
// says it was taken.
void expectTaken(const DragResult& drag) {
    EXPECT_TRUE(drag.foundTarget);
    EXPECT_TRUE(drag.viaProxy);
    EXPECT_TRUE(drag.accepted);
    EXPECT_TRUE(drag.dropped);
    EXPECT_TRUE(drag.finished);
    EXPECT_TRUE(drag.finishAccepted);
    EXPECT_EQ(drag.listRequests, 1);
}

class Drop : public ::testing::Test {
  protected:
    void SetUp() override {
        user_.start();
        ASSERT_TRUE(waitForDropTarget(user_.session()));
        watch_ = std::make_unique<TitleWatch>(user_.session());
    }
    std::string path(const std::string& name) { return user_.file(name); }

    User user_{readableSettings, idle};
    std::unique_ptr<TitleWatch> watch_;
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
    test::writeFile(path("prog.txt"), "0300: 5A\n");
    expectTaken(dragFiles(user_.session(), fileUri(path("prog.txt")) + "\r\n"));
    EXPECT_TRUE(watch_->waitForSequence({withMessage("loaded 1 byte at 0300")}));
    EXPECT_EQ(savedBytes(user_, "check.bin", "0300", "0300"), bytes({0x5A}));
    EXPECT_EQ(user_.quit(), 0);
}

} // namespace
} // namespace tesk::e2e
