// The operator's lines on their way to the caption: standard error as it always was, the
// hand-over from any thread, and how long a message stays before the caption is as it was.
#include "operator_fixture.h"

#include "frontends/window/caption.h"
#include "frontends/window/window_messages.h"
#include "messages.h"
#include "screen/screen_lock.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tesk::test {
namespace {

// The window as --notes starts it, unless a test says otherwise.
class WindowMessagesTest : public OperatorTest {
  protected:
    void SetUp() override {
        OperatorTest::SetUp();
        showNotesInWindow(true);
    }
};

TEST_F(WindowMessagesTest, ReportedLinesGoToStandardErrorWithOrWithoutTheWindow) {
    ::testing::internal::CaptureStderr();
    reportLine("Could not open a.txt");
    noteLine("loaded 3 bytes at 0300", reportMs);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not open a.txt\n");
    // Nothing was kept for a window that does not show messages.
    EXPECT_TRUE(takeWindowMessages().empty());

    // Without notes the window keeps the reported lines only.
    startWindowMessages();
    showNotesInWindow(false);
    ::testing::internal::CaptureStderr();
    reportLine("Could not open b.txt");
    noteLine("writable ROM: off", toggleMs);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not open b.txt\n");
    const std::vector<WindowMessage> failures = takeWindowMessages();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].text, "Could not open b.txt");
    showNotesInWindow(true);

    ::testing::internal::CaptureStderr();
    reportLine("Invalid address for start");
    noteLine("writable ROM: off", toggleMs);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Invalid address for start\n");
    const std::vector<WindowMessage> taken = takeWindowMessages();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].text, "Invalid address for start");
    EXPECT_EQ(taken[0].ms, 4000u);
    EXPECT_EQ(taken[1].text, "writable ROM: off");
    EXPECT_EQ(taken[1].ms, 2000u);
    EXPECT_TRUE(takeWindowMessages().empty());

    // Turned off, what waits is dropped.
    noteLine("left behind", toggleMs);
    showMessagesInWindow(false);
    EXPECT_TRUE(takeWindowMessages().empty());
}

TEST_F(WindowMessagesTest, ControlCharactersAreShownAsQuestionMarks) {
    startWindowMessages();
    ::testing::internal::CaptureStderr();
    reportLine("Could not open /tmp/\x1b[2Jx\ty\x7f\xC3\xA9");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not open /tmp/?[2Jx?y?\xC3\xA9\n");
    const std::vector<WindowMessage> taken = takeWindowMessages();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text, "Could not open /tmp/?[2Jx?y?\xC3\xA9");
}

TEST_F(WindowMessagesTest, AMessageStaysItsTimeAndTheCaptionIsThenAsItWas) {
    startWindowMessages();
    setCaptionPart(CaptionPart::typing, "typing 42%");
    noteLine("8 KiB RAM: on", toggleMs);
    const Uint32 before = SDL_GetTicks();
    showWindowMessages();
    const Uint32 after = SDL_GetTicks();
    const std::string plain = std::string(windowCaption) + " - typing 42%";
    EXPECT_EQ(composeCaption(before), plain + " - 8 KiB RAM: on");
    EXPECT_EQ(composeCaption(before + 1999), plain + " - 8 KiB RAM: on");
    EXPECT_EQ(composeCaption(after + 2000), plain);

    // Lines that come together show together, for the longest of their times; a later message
    // takes the place of the one before.
    ::testing::internal::CaptureStderr();
    reportLine("Drop refused: not a local file: http://a/b");
    noteLine("scan lines: on", toggleMs);
    const Uint32 start = SDL_GetTicks();
    showWindowMessages();
    // Written once, when reported; showing it writes nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Drop refused: not a local file: http://a/b\n");
    const Uint32 shown = SDL_GetTicks();
    const std::string both = "Drop refused: not a local file: http://a/b; scan lines: on";
    EXPECT_EQ(composeCaption(start + 3999), plain + " - " + both);
    EXPECT_EQ(composeCaption(shown + 4000), plain);

    // Nothing new: the message shown stays as it is.
    showWindowMessages();
    EXPECT_EQ(composeCaption(start + 3999), plain + " - " + both);

    setCaptionPart(CaptionPart::typing, "");
    EXPECT_EQ(composeCaption(shown + 4000), windowCaption);
}

// SDL's tick count wraps after 49 days: a message given just before the wrap stays its time
// across it, and goes when its time is up.
TEST_F(WindowMessagesTest, AMessageKeepsItsTimeAcrossTheWrapOfTheTickCount) {
    const std::string shown = std::string(windowCaption) + " - Could not open a.txt";
    const struct {
        std::uint32_t from;
    } starts[] = {{0xFFFFFFFFu - 999}, {0xFFFFFFFFu}, {0x7FFFFFFFu - 500}, {0}};
    for (const auto& start : starts) {
        SCOPED_TRACE(start.from);
        showCaptionMessageAt("Could not open a.txt", start.from, reportMs);
        for (const std::uint32_t after : {0u, 1u, 1000u, 2500u, reportMs - 1}) {
            SCOPED_TRACE(after);
            EXPECT_EQ(composeCaption(start.from + after), shown);
        }
        EXPECT_EQ(composeCaption(start.from + reportMs), windowCaption);
        EXPECT_EQ(composeCaption(start.from + reportMs + 5000), windowCaption);
    }
}

// The caption is given to the window under the screen lock, which the drawing threads hold
// while they draw: while another thread holds it, the new caption waits.
TEST_F(WindowMessagesTest, TheCaptionChangesOnlyUnderTheScreenLock) {
    SDL_WM_SetCaption(windowCaption, nullptr); // as start-up leaves it, and the module knows it
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread drawer([&] {
        lockScreen();
        locked.store(true);
        while (!release.load())
            SDL_Delay(1);
        unlockScreen();
    });
    ASSERT_TRUE(waitUntil([&] { return locked.load(); }, std::chrono::seconds(10)));
    setCaptionPart(CaptionPart::typing, "typing 42%");
    std::atomic<bool> refreshed{false};
    std::thread refresher([&] {
        refreshCaption();
        refreshed.store(true);
    });
    // However long it is given, the refresh cannot finish while the lock is held.
    SDL_Delay(200);
    EXPECT_FALSE(refreshed.load()) << "the caption was changed while another thread drew";
    char* title = nullptr;
    SDL_WM_GetCaption(&title, nullptr);
    EXPECT_EQ(std::string(title ? title : ""), windowCaption);
    release.store(true);
    drawer.join();
    refresher.join();
    EXPECT_TRUE(refreshed.load());
    SDL_WM_GetCaption(&title, nullptr);
    EXPECT_EQ(std::string(title ? title : ""), std::string(windowCaption) + " - typing 42%");
}

TEST_F(WindowMessagesTest, LinesFromSeveralThreadsArriveWholeAndInEachThreadsOrder) {
    startWindowMessages();
    constexpr int threads = 4;
    constexpr int lines = 200;
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> reporters;
    for (int t = 0; t < threads; ++t)
        reporters.emplace_back([t] {
            for (int i = 0; i < lines; ++i)
                reportLines({"thread " + std::to_string(t) + " line " + std::to_string(i),
                             "thread " + std::to_string(t) + " after " + std::to_string(i)});
        });
    // Taken while they come, as the main loop takes them.
    std::vector<WindowMessage> taken;
    const auto takeAll = [&] {
        for (WindowMessage& message : takeWindowMessages())
            taken.push_back(std::move(message));
    };
    waitUntil(
        [&] {
            takeAll();
            return taken.size() >= threads * lines * 2;
        },
        std::chrono::seconds(20));
    for (std::thread& reporter : reporters)
        reporter.join();
    takeAll();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(threads * lines * 2));
    std::vector<int> next(threads, 0);
    for (std::size_t k = 0; k < taken.size(); k += 2) {
        // The two lines of one report side by side, each thread's reports in its order.
        const std::string& first = taken[k].text;
        const int t = first[7] - '0';
        const std::string prefix = "thread " + std::to_string(t) + " ";
        const std::string i = std::to_string(next[static_cast<std::size_t>(t)]++);
        EXPECT_EQ(first, prefix + "line " + i);
        EXPECT_EQ(taken[k + 1].text, prefix + "after " + i);
        EXPECT_NE(errors.find(prefix + "line " + i + "\n" + prefix + "after " + i + "\n"),
                  std::string::npos);
    }
}

} // namespace
} // namespace tesk::test
