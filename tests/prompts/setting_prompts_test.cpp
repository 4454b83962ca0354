// The three setting dialogues, answered with real key events through their control keys.
#include "operator_fixture.h"

#include "frontends/window/event_step.h"
#include "machine/memory.h"
#include "screen/render.h"
#include "screen/terminal.h"

#include <string>

namespace tesk::test {
namespace {

// Each test sets a starting state, sends one answer through the control key's dialogue and reads
// the setting back through its getter, the video surface or memory. An empty return from answer()
// means the dialogue printed nothing.
class SettingPromptsTest : public OperatorTest {
  protected:
    // Ctrl+key, the answer and Return; returns what the dialogue printed. The Escape pushed
    // behind it must still be queued: every one of these dialogues asks exactly one question.
    std::string answer(SDLKey key, const std::string& text) {
        push(controlKey(key));
        pushAnswer(text);
        pushKey(SDLK_ESCAPE);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(pollInput(), 1);
        std::string printed = ::testing::internal::GetCapturedStderr();
        SDL_Event left;
        EXPECT_TRUE(SDL_PollEvent(&left) == 1 && left.key.keysym.sym == SDLK_ESCAPE) << text;
        return printed;
    }

    // The video surface shows the window really in use, so a setting stored without reopening the
    // screen would fail here. The function returns void because ASSERT_NE needs that.
    static void expectWindow(int width, int height) {
        const SDL_Surface* s = SDL_GetVideoSurface();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->w, width);
        EXPECT_EQ(s->h, height);
    }
};

// Going up from size 1 leaves scan lines as they were, so the 1 set here while the pixels are
// still single survives. The window is 280 by 192 times the pixel size.
TEST_F(SettingPromptsTest, PixelSizeTwoFromOneKeepsTheScanLineSetting) {
    openScreen(1);
    setScanline(1);
    EXPECT_EQ(answer(SDLK_p, "2"), "");
    EXPECT_EQ(getPixelSize(), 2);
    EXPECT_EQ(getScanline(), 1);
    expectWindow(560, 384);
    EXPECT_EQ(SDL_GetVideoSurface()->format->BitsPerPixel, 8);
}

TEST_F(SettingPromptsTest, PixelSizeOneSwitchesScanLinesOffForGood) {
    setScanline(1);
    EXPECT_EQ(answer(SDLK_p, "1"), "");
    EXPECT_EQ(getPixelSize(), 1);
    EXPECT_EQ(getScanline(), 0);
    expectWindow(280, 192);
    // Returning to size 2 does not bring back the scan lines that size 1 cleared.
    EXPECT_EQ(answer(SDLK_p, "2"), "");
    EXPECT_EQ(getScanline(), 0);
    expectWindow(560, 384);
}

// The size changes in both modes, and the full-screen flag must follow the current setting each
// time.
TEST_F(SettingPromptsTest, PixelSizeKeepsFullScreen) {
    setFullscreen(1);
    EXPECT_EQ(answer(SDLK_p, "1"), "");
    expectWindow(280, 192);
    EXPECT_NE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN, 0u);
    setFullscreen(0);
    EXPECT_EQ(answer(SDLK_p, "2"), "");
    EXPECT_EQ(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN, 0u);
}

// Only 1 and 2 are sizes; an empty answer is refused too, rather than keeping the old size
// silently.
TEST_F(SettingPromptsTest, BadPixelSizesChangeNothing) {
    setScanline(1);
    for (const char* text : {"3", "", "0", "x"}) {
        EXPECT_EQ(answer(SDLK_p, text), "Invalid size for pixel\n") << text;
        EXPECT_EQ(getPixelSize(), 2);
        EXPECT_EQ(getScanline(), 1);
        expectWindow(560, 384);
    }
}

// Reading stops at the first character that is no digit, so 12ab gives 12, and an answer without a
// leading number gives 0 with no message. A number too large is held at 2147483647.
TEST_F(SettingPromptsTest, TerminalSpeedTakesTheLeadingNumber) {
    const struct {
        const char* text;
        int speed;
    } cases[] = {{"120", 120}, {"12ab", 12}, {"-5", -5},  {"abc", 0},
                 {"", 0},      {" 7", 7},    {"+30", 30}, {"9999999999", 2147483647}};
    for (const auto& c : cases) {
        // Set to 60 each round so that an expected 0 must come from the answer.
        setTerminalSpeed(60);
        EXPECT_EQ(answer(SDLK_t, c.text), "") << c.text;
        EXPECT_EQ(getTerminalSpeed(), c.speed) << c.text;
    }
}

// The last two of the twelve digits are dropped, which leaves 1234567890.
TEST_F(SettingPromptsTest, TerminalSpeedAnswerIsLimitedToTenCharacters) {
    setTerminalSpeed(60);
    EXPECT_EQ(answer(SDLK_t, "123456789012"), "");
    EXPECT_EQ(getTerminalSpeed(), 1234567890);
}

// The low byte goes to FFFE and the high byte to FFFF: 1a gives 1A 00. With ROM writes off the
// vector stays as it was and nothing is printed. The answer -1 gives 00FF, not FFFF.
TEST_F(SettingPromptsTest, IrqVectorGoesThroughTheBus) {
    const struct {
        const char* text;
        int writeInRom;
        Byte low, high;
        const char* message;
    } cases[] = {
        {"FF00", 1, 0x00, 0xFF, ""},
        {"1a", 1, 0x1A, 0x00, ""},
        {"-1", 1, 0xFF, 0x00, ""},
        {"12345", 1, 0x34, 0x12, ""}, // the fifth character is never typed
        {"FF00", 0, 0x12, 0x34, ""},
        {"XYZ", 1, 0x12, 0x34, "Invalid address for vector\n"},
        {"", 1, 0x12, 0x34, "Invalid address for vector\n"},
    };
    for (const auto& c : cases) {
        // The starting bytes 12 34 differ from each result that a stored answer should give, so an
        // untouched vector can be told from a written one.
        pokeMemory(0xFFFE, 0x12);
        pokeMemory(0xFFFF, 0x34);
        setWriteInRom(c.writeInRom);
        setRam8k(1); // no effect on the vector
        EXPECT_EQ(answer(SDLK_v, c.text), c.message) << c.text;
        EXPECT_EQ(peekMemory(0xFFFE), c.low) << c.text;
        EXPECT_EQ(peekMemory(0xFFFF), c.high) << c.text;
    }
}

} // namespace
} // namespace tesk::test
