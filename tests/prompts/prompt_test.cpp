// The prompt line at pixel level: what the surface shows after each key, read back cell by cell
// with the test glyphs, at scale 1 and 2 (and 2 with the scan-line look, which must not thin the
// black glyphs).
#include "operator_fixture.h"

#include "prompts/prompt.h"
#include "screen/render.h"

#include <atomic>
#include <string>
#include <vector>

namespace tesk::test {
namespace {

// The step handler takes no arguments, so what it records and what it returns live in these
// globals; SetUp resets them before each test.
std::vector<std::string> submitted;
std::vector<int> submittedSteps;
// promptKey hands this back for Return: nonzero keeps the prompt open for a further question, 0
// ends it.
int handlerResult = 0;
const char* nextQuestion = nullptr;

// Copies the input as a C string and notes the step number as it stands during the call: 1 for the
// first answer, 2 for the one after it.
int recordingHandler() {
    submitted.emplace_back(promptInput.data());
    submittedSteps.push_back(promptStep);
    if (handlerResult && nextQuestion) drawPromptText(nextQuestion);
    return handlerResult;
}

// Fills to the 40 columns of a line; text may not be longer, since the unsigned subtraction would
// wrap.
std::string padded(const std::string& text) {
    return text + std::string(40 - text.size(), ' ');
}

// What the input line must show for an input: its last min(length, 39) characters, the cursor
// in the column after them, blank cells beyond.
std::string expectedInputLine(const std::string& input) {
    // For 45 characters 39 are shown, from offset 6, so characters 7 to 45, and the cursor takes
    // column 40; an empty input puts the cursor in the first column.
    const std::size_t shown = std::min<std::size_t>(input.size(), 39);
    return padded(input.substr(input.size() - shown) + cursorMark);
}

struct Look {
    int scale;
    int scanline;
};

// googletest finds this through the namespace of Look and uses it to print the parameter in
// failures; without it the raw bytes would be printed.
void PrintTo(const Look& look, std::ostream* out) {
    *out << "scale " << look.scale << (look.scanline ? " with scan lines" : "");
}

class PromptTest : public OperatorTest, public ::testing::WithParamInterface<Look> {
  protected:
    void SetUp() override {
        OperatorTest::SetUp();
        openScreen(GetParam().scale);
        setScanline(GetParam().scanline);
        n_ = GetParam().scale;
        promptMaxLength = 1024;
        submitted.clear();
        submittedSteps.clear();
        handlerResult = 0;
        nextQuestion = nullptr;
    }

    // Calls promptKey directly, without the event queue, so a test using key, type or press opens
    // and closes the prompt itself; the runPrompt tests queue their events instead.
    static int key(const SDL_Event& event) { return promptKey(event.key.keysym, recordingHandler); }
    static void type(const std::string& text) {
        for (char c : text)
            EXPECT_EQ(key(charEvent(c)), 1);
    }
    static int press(SDLKey sym) { return key(keyEvent(sym, 0)); }

    int n_ = 1;
};

// The screen is 192 rows high at scale 1, so the prompt takes rows 175 to 191: a white row, then
// the message and input lines. The fill with 0x55 makes any drawing above row 175 visible.
TEST_P(PromptTest, OpensOverTheBottomSeventeenRows) {
    fillSurface(0x55);
    openPrompt("Enter file to load:");
    EXPECT_TRUE(allPixels(0, 0, 280 * n_, 175 * n_, 0x55)) << "drew above the prompt area";
    EXPECT_TRUE(allPixels(0, 175 * n_, 280 * n_, n_, 255));
    EXPECT_EQ(messageLine(), padded("Enter file to load:"));
    EXPECT_EQ(inputLine(), expectedInputLine(""));
    EXPECT_EQ(promptStep, 1);
    closePrompt();
}

// The limit counts characters present, not keys typed: Y and the space are refused while the line
// is full, and Backspace makes room for Z.
TEST_P(PromptTest, LimitAndBackspace) {
    promptMaxLength = 1;
    openPrompt("?");
    type("XY");
    EXPECT_EQ(inputLine(), expectedInputLine("X"));
    EXPECT_EQ(press(SDLK_BACKSPACE), 1);
    EXPECT_EQ(inputLine(), expectedInputLine(""));
    const auto empty = surfaceBytes();
    EXPECT_EQ(press(SDLK_BACKSPACE), 1);
    EXPECT_EQ(surfaceBytes(), empty) << "Backspace on an empty line drew something";
    type("Z");
    EXPECT_EQ(inputLine(), expectedInputLine("Z"));
    EXPECT_EQ(key(keyEvent(SDLK_SPACE, ' ')), 1);
    EXPECT_EQ(inputLine(), expectedInputLine("Z"));
    EXPECT_EQ(press(SDLK_RETURN), 0);
    EXPECT_EQ(submitted, std::vector<std::string>{"Z"});
    closePrompt();
}

// The buffer holds 1024 characters whatever promptMaxLength says: with 1024 and with 5000, the
// last six of 1030 keys are dropped, though promptKey still returns 1 for them.
TEST_P(PromptTest, InputStopsAtTheBufferWhateverTheLimitSays) {
    handlerResult = 1;
    for (int wanted : {1024, 5000}) {
        promptMaxLength = wanted;
        openPrompt("?");
        type(std::string(1030, 'k'));
        EXPECT_EQ(press(SDLK_RETURN), 1);
        closePrompt();
    }
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_EQ(submitted[0], std::string(1024, 'k'));
    EXPECT_EQ(submitted[1], std::string(1024, 'k'));
}

TEST_P(PromptTest, ScrollsPastColumnThirtyNineAndBack) {
    // Distinct characters, with spaces that the scrolled line must leave blank.
    const std::string text = "ABCDEFGHIJ KLMNOPQRS#TUVWXYZ0123456789ab cdefghijkl";
    openPrompt("Enter file to save:");
    std::string input;
    for (char c : text) {
        if (c == ' ')
            EXPECT_EQ(key(keyEvent(SDLK_SPACE, ' ', KMOD_LSHIFT)), 1);
        else
            type(std::string(1, c));
        input += c;
        ASSERT_EQ(inputLine(), expectedInputLine(input)) << "after typing " << input.size();
    }
    // The cases named for the line: 40 characters show characters 2..40, 45 show 7..45.
    EXPECT_EQ(expectedInputLine(text.substr(0, 40)).substr(0, 39), text.substr(1, 39));
    // On the way back the hidden left end returns one character for each Backspace, until at 39
    // the whole input fits again.
    while (!input.empty()) {
        EXPECT_EQ(press(SDLK_BACKSPACE), 1);
        input.pop_back();
        ASSERT_EQ(inputLine(), expectedInputLine(input)) << "after Backspace to " << input.size();
    }
    EXPECT_EQ(messageLine(), padded("Enter file to save:"));
    closePrompt();
}

TEST_P(PromptTest, KeysOutsideTheAcceptedRangeDrawNothing) {
    openPrompt("?");
    type("ok");
    const auto before = surfaceBytes();
    // The keypad Enter carries a carriage return yet does not submit, so Return is recognised by
    // its key symbol; the other keys have character codes outside the accepted range.
    const SDL_Event refused[] = {
        keyEvent(SDLK_TAB, '\t'), keyEvent(SDLK_KP_ENTER, '\r'), keyEvent(SDLK_DELETE, 0x7F),
        keyEvent(SDLK_e, 0xE9),   keyEvent(SDLK_F1, 0),          keyEvent(SDLK_a, 0x01, KMOD_LCTRL),
        keyEvent(SDLK_LSHIFT, 0),
    };
    for (const SDL_Event& event : refused)
        EXPECT_EQ(key(event), 1);
    EXPECT_EQ(surfaceBytes(), before);
    EXPECT_TRUE(submitted.empty());
    closePrompt();
}

TEST_P(PromptTest, FurtherQuestionShowsNoCursorUntilTheNextKey) {
    handlerResult = 1;
    nextQuestion = "Enter (A)scii or (B)inary:";
    openPrompt("Enter file to load:");
    type("prog.txt");
    EXPECT_EQ(press(SDLK_RETURN), 1);
    EXPECT_EQ(submitted, std::vector<std::string>{"prog.txt"});
    EXPECT_EQ(submittedSteps, std::vector<int>{1});
    EXPECT_EQ(promptStep, 2);
    EXPECT_TRUE(allPixels(0, 175 * n_, 280 * n_, n_, 255));
    EXPECT_EQ(messageLine(), padded("Enter (A)scii or (B)inary:"));
    EXPECT_EQ(inputLine(), padded(""));
    type("B");
    EXPECT_EQ(inputLine(), expectedInputLine("B"));
    handlerResult = 0;
    EXPECT_EQ(press(SDLK_RETURN), 0);
    EXPECT_EQ(submitted, (std::vector<std::string>{"prog.txt", "B"}));
    EXPECT_EQ(submittedSteps, (std::vector<int>{1, 2}));
    EXPECT_TRUE(allPixels(0, 175 * n_, 280 * n_, 17 * n_, 255)) << "submit clears the area";
    closePrompt();
}

TEST_P(PromptTest, ReturnOnAnEmptyLineSubmitsAnEmptyString) {
    push(keyEvent(SDLK_RETURN, '\r'));
    runPrompt("?", recordingHandler);
    EXPECT_EQ(submitted, std::vector<std::string>{""});
}

TEST_P(PromptTest, EscapeAtALaterStepEndsWithoutTheHandler) {
    handlerResult = 1;
    pushAnswer("first");
    pushAnswer("second");
    pushText("third");
    pushKey(SDLK_ESCAPE);
    runPrompt("?", recordingHandler);
    EXPECT_EQ(submitted, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(submittedSteps, (std::vector<int>{1, 2}));
    EXPECT_TRUE(queueEmpty());
}

// Close requests and the key release are discarded inside the prompt, so x alone is submitted and
// no SDL_QUIT stays queued.
TEST_P(PromptTest, CloseRequestIsSwallowedAndTheTerminalComesBack) {
    SDL_Event close{};
    close.type = SDL_QUIT;
    push(close);
    push(keyEvent(SDLK_x, 'x', KMOD_NONE, SDL_KEYUP));
    pushText("x");
    push(close);
    pushKey(SDLK_RETURN);
    runPrompt("?", recordingHandler);
    EXPECT_EQ(submitted, std::vector<std::string>{"x"});
    EXPECT_TRUE(queueEmpty()) << "the close request was left for the main loop";
    // The closing redraw paints the (empty) terminal over the prompt.
    EXPECT_TRUE(allPixels(0, 175 * n_, 280 * n_, 17 * n_, 0));
}

// Signals that it has started before it blocks on the lock, then returns whether closing was
// already set when it got the lock.
int holdsLock(void* data) {
    auto* closing = static_cast<std::atomic<int>*>(data);
    closing[1].store(1);
    lockScreen();
    const int sawClosing = closing[0].load();
    unlockScreen();
    return sawClosing;
}

TEST_P(PromptTest, HoldsTheScreenLockUntilItCloses) {
    openPrompt("?");
    std::atomic<int> flags[2]{{0}, {0}}; // closing, thread started
    SDL_Thread* other = SDL_CreateThread(holdsLock, flags);
    ASSERT_NE(other, nullptr);
    while (flags[1].load() == 0)
        SDL_Delay(1);
    SDL_Delay(50); // a chance for the other thread to take the lock if the prompt did not hold it
    type("abc");
    // The flag must be set before closePrompt releases the lock; otherwise the thread could get
    // the lock properly and still read 0.
    flags[0].store(1);
    closePrompt();
    int sawClosing = 0;
    // The wait also keeps flags, a local array, alive until the thread has finished with it.
    SDL_WaitThread(other, &sawClosing);
    EXPECT_EQ(sawClosing, 1) << "another thread took the screen lock while the prompt was open";
}

INSTANTIATE_TEST_SUITE_P(Scales, PromptTest, ::testing::Values(Look{1, 0}, Look{2, 0}, Look{2, 1}),
                         [](const auto& info) {
                             // Gives Scale1, Scale2 and Scale2ScanLines; googletest needs names
                             // that are unique and free of spaces and punctuation.
                             return "Scale" + std::to_string(info.param.scale) +
                                    (info.param.scanline ? "ScanLines" : "");
                         });

} // namespace
} // namespace tesk::test
