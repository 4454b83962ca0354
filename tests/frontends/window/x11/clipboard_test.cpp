// The X selection module against a real X server: a private Xvfb, with SDL's X driver up on it
// as in the program, and the test itself as the other program, owning or asking for the
// selections through Xlib (selection.h).
#include "frontends/common/typein.h"
#include "frontends/window/x11/clipboard.h"

#include "harness.h"
#include "selection.h"
#include "start_up_state.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

// SDL's X driver leaves two strings of the X library's input method behind at each shutdown;
// the leak checker of the sanitizer builds is told to pass over them, and only them. The X
// library keeps no frame pointers, so allocations are traced the slow way to name the function.
extern "C" const char* __asan_default_options() { // NOLINT(bugprone-reserved-identifier)
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() { // NOLINT(bugprone-reserved-identifier)
    return "leak:_XimSetICValueData\n";
}

namespace tesk {
namespace {

using e2e::Answer;
using e2e::Clock;
using e2e::readSelection;
using e2e::SelectionOwner;
using e2e::selectionOwner;
using e2e::waitUntil;
using namespace std::chrono_literals;

class Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        test::restoreStartUpState();
        startSdl("x11");
    }

    void TearDown() override {
        stopClipboard();
        SDL_Quit();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }

    void startSdl(const char* driver) {
        setenv("DISPLAY", server.name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", driver, 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }

    // Waits for the paste under way to end: its text when some arrived.
    static std::optional<std::string> pasted() {
        std::string text;
        std::optional<std::string> result;
        waitUntil(
            [&] {
                if (takePastedText(text)) result = text;
                return result || !pasteUnderWay();
            },
            10s);
        return result;
    }

    static std::optional<std::string> paste(PasteSource source) {
        requestPaste(source);
        return pasted();
    }

    const std::string& display() { return server.name(); }

    e2e::XServer server;
};

TEST_F(Clipboard, EachKeyPastesItsSelection) {
    struct Case {
        const char* clipboard; // nullptr: nothing owns it
        const char* primary;
        PasteSource source;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"FROM CLIPBOARD\n", "FROM PRIMARY\n", PasteSource::clipboardThenPrimary,
         "FROM CLIPBOARD\n"},
        {nullptr, "FROM PRIMARY\n", PasteSource::clipboardThenPrimary, "FROM PRIMARY\n"},
        {"FROM CLIPBOARD\n", "FROM PRIMARY\n", PasteSource::primary, "FROM PRIMARY\n"},
        {"FROM CLIPBOARD\n", nullptr, PasteSource::primary, std::nullopt},
        {nullptr, nullptr, PasteSource::clipboardThenPrimary, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clipboard ? c.clipboard : "-") + " / " +
                     (c.primary ? c.primary : "-") + " / " +
                     (c.source == PasteSource::primary ? "primary" : "clipboard"));
        std::optional<SelectionOwner> clipboard;
        std::optional<SelectionOwner> primary;
        if (c.clipboard) clipboard.emplace(display(), "CLIPBOARD", Answer{c.clipboard});
        if (c.primary) primary.emplace(display(), "PRIMARY", Answer{c.primary});
        EXPECT_EQ(paste(c.source), c.expected);
        EXPECT_EQ(pasteUnderWay(), 0);
    }
}

TEST_F(Clipboard, TextArrivesAsTheOwnerSentItInUtf8OrElseAsString) {
    // Handed on as it came, whether UTF-8 or Latin-1 from an owner that offers STRING only: the
    // type-in queue drops what the keyboard cannot type. An owner that refuses both gives
    // nothing, quietly.
    const std::string utf8 = "10 PRINT \"CAF\xC3\x89\"\r\n20 END\n";
    {
        SelectionOwner owner(display(), "CLIPBOARD", Answer{utf8});
        EXPECT_EQ(paste(PasteSource::clipboardThenPrimary), utf8);
        EXPECT_EQ(owner.requests(), 1);
    }
    {
        Answer latin1{"CAF\xC9 AU LAIT\n"};
        latin1.utf8 = false;
        SelectionOwner owner(display(), "CLIPBOARD", latin1);
        EXPECT_EQ(paste(PasteSource::clipboardThenPrimary), latin1.text);
        EXPECT_EQ(owner.requests(), 2) << "UTF8_STRING, refused, then STRING";
    }
    {
        Answer neither{"NEVER SENT"};
        neither.utf8 = false;
        neither.string = false;
        SelectionOwner owner(display(), "CLIPBOARD", neither);
        testing::internal::CaptureStderr();
        EXPECT_EQ(paste(PasteSource::clipboardThenPrimary), std::nullopt);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(owner.requests(), 2);
    }
    {
        SelectionOwner owner(display(), "PRIMARY", Answer{""});
        EXPECT_EQ(paste(PasteSource::primary), "");
    }
}

TEST_F(Clipboard, AnOwnerThatNeverAnswersGivesNothingAndTheNextPasteWorks) {
    {
        Answer silent{"NEVER SENT"};
        silent.silent = true;
        SelectionOwner owner(display(), "CLIPBOARD", silent);
        const auto asked = Clock::now();
        requestPaste(PasteSource::clipboardThenPrimary);
        // requestPaste returned without waiting, and a second request meanwhile is ignored.
        EXPECT_EQ(pasteUnderWay(), 1);
        requestPaste(PasteSource::clipboardThenPrimary);
        EXPECT_EQ(pasted(), std::nullopt);
        EXPECT_GE(Clock::now() - asked, 900ms) << "the owner was given about a second";
        EXPECT_EQ(pasteUnderWay(), 0);
        EXPECT_EQ(owner.requests(), 1);
    }
    SelectionOwner owner(display(), "CLIPBOARD", Answer{"AFTER\n"});
    EXPECT_EQ(paste(PasteSource::clipboardThenPrimary), "AFTER\n");
}

TEST_F(Clipboard, LargeSelectionsArriveWholeOrAreRefusedWithOneLine) {
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t pieceSize; // 0: in one property
        unsigned long announced;
        bool arrives;
    };
    const std::size_t limit = typeInLimit;
    const Case cases[] = {
        {"in pieces", 300000, 65536, 300000, true},
        {"in pieces, at the limit", limit, 100000, limit, true},
        {"in pieces, one over, announced", limit + 1, 100000, limit + 1, false},
        {"in pieces, one over, announced low", limit + 1, 100000, 1000, false},
        {"in one property, at the limit", limit, 0, 0, true},
        {"in one property, one over", limit + 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text(c.size, 'A');
        for (std::size_t i = 0; i < text.size(); i += 37)
            text[i] = '\n';
        Answer answer{text};
        answer.pieceSize = c.pieceSize;
        answer.announced = c.announced;
        SelectionOwner owner(display(), "CLIPBOARD", answer);
        testing::internal::CaptureStderr();
        const auto result = paste(PasteSource::clipboardThenPrimary);
        const std::string errors = testing::internal::GetCapturedStderr();
        if (c.arrives) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->size(), text.size());
            EXPECT_TRUE(*result == text);
            EXPECT_EQ(errors, "");
            if (c.pieceSize) {
                EXPECT_EQ(owner.transfersDone(), 1);
            }
        } else {
            EXPECT_EQ(result, std::nullopt);
            EXPECT_EQ(errors, "Paste refused: the selection is larger than 1048576 bytes\n");
        }
    }
    // A refused transfer leaves nothing behind that a later paste would pick up.
    SelectionOwner owner(display(), "CLIPBOARD", Answer{"SMALL\n"});
    EXPECT_EQ(paste(PasteSource::clipboardThenPrimary), "SMALL\n");
}

// The module's offer, read back by the test as any X program would.
TEST_F(Clipboard, OfferedTextAnswersEveryTargetOnBothSelections) {
    const std::string text = "\\\nHELLO\n0: 12 34";
    offerText(text);
    ASSERT_TRUE(waitUntil(
        [&] {
            return selectionOwner(display(), "CLIPBOARD") != 0 &&
                   selectionOwner(display(), "PRIMARY") != 0;
        },
        5s));
    for (const char* selection : {"CLIPBOARD", "PRIMARY"}) {
        SCOPED_TRACE(selection);
        const auto targets = readSelection(display(), selection, "TARGETS");
        ASSERT_TRUE(targets);
        EXPECT_EQ(targets->type, "ATOM");
        EXPECT_EQ(std::set<std::string>(targets->atoms.begin(), targets->atoms.end()),
                  (std::set<std::string>{"TARGETS", "UTF8_STRING", "STRING", "TEXT"}));
        EXPECT_EQ(targets->atoms.size(), 4u);
        struct Target {
            const char* name;
            const char* type;
        };
        for (const Target target : {Target{"UTF8_STRING", "UTF8_STRING"},
                                    Target{"STRING", "STRING"}, Target{"TEXT", "STRING"}}) {
            SCOPED_TRACE(target.name);
            const auto content = readSelection(display(), selection, target.name);
            ASSERT_TRUE(content);
            EXPECT_EQ(content->type, target.type);
            EXPECT_EQ(content->format, 8);
            EXPECT_EQ(content->bytes, text);
        }
        EXPECT_EQ(readSelection(display(), selection, "image/png"), std::nullopt);
    }
    // Tesk pastes its own offer like any other.
    EXPECT_EQ(paste(PasteSource::clipboardThenPrimary), text);
    EXPECT_EQ(paste(PasteSource::primary), text);
}

TEST_F(Clipboard, ASelectionTakenByAnotherProgramIsNoLongerAnswered) {
    offerText("FIRST");
    ASSERT_TRUE(waitUntil([&] { return selectionOwner(display(), "PRIMARY") != 0; }, 5s));
    const e2e::XWindow module = selectionOwner(display(), "CLIPBOARD");
    ASSERT_NE(module, 0u);
    ASSERT_EQ(e2e::requestFrom(display(), module, "CLIPBOARD", "STRING"), true);
    {
        SelectionOwner other(display(), "CLIPBOARD", Answer{"OTHER"});
        // A request that still reaches the module's window, for the selection it lost, is
        // refused; PRIMARY, which it kept, is still answered.
        EXPECT_EQ(e2e::requestFrom(display(), module, "CLIPBOARD", "STRING"), false);
        EXPECT_EQ(e2e::requestFrom(display(), module, "PRIMARY", "STRING"), true);
        EXPECT_EQ(readSelection(display(), "CLIPBOARD", "STRING")->bytes, "OTHER");
        EXPECT_EQ(readSelection(display(), "PRIMARY", "STRING")->bytes, "FIRST");
        // A new offer takes it back.
        offerText("SECOND");
        EXPECT_TRUE(waitUntil([&] { return other.lost(); }, 5s));
    }
    EXPECT_EQ(readSelection(display(), "CLIPBOARD", "UTF8_STRING")->bytes, "SECOND");
    EXPECT_EQ(readSelection(display(), "PRIMARY", "UTF8_STRING")->bytes, "SECOND");
}

// Without an X display to use, every request does nothing, and quietly.
TEST_F(Clipboard, WithoutAnXDisplayNothingHappens) {
    struct Case {
        const char* name;
        const char* driver;  // SDL's video driver; nullptr: SDL's video not started
        const char* display; // DISPLAY; nullptr: unset; "" : the test's server
    };
    const Case cases[] = {
        {"dummy driver, with a working DISPLAY", "dummy", ""},
        {"no video started, with a working DISPLAY", nullptr, ""},
        {"X driver, DISPLAY unset", "x11", nullptr},
        {"X driver, DISPLAY that cannot be opened", "x11", ":65000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopClipboard();
        SDL_Quit();
        if (c.driver) startSdl(c.driver);
        if (!c.display)
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", *c.display ? c.display : display().c_str(), 1);
        SelectionOwner owner(display(), "CLIPBOARD", Answer{"NOT PASTED"});
        testing::internal::CaptureStderr();
        requestPaste(PasteSource::clipboardThenPrimary);
        requestPaste(PasteSource::primary);
        offerText("NOT OFFERED");
        EXPECT_EQ(pasted(), std::nullopt);
        stopClipboard(); // joins the module's thread, if one ran, so all it did is done
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(owner.requests(), 0);
        EXPECT_FALSE(owner.lost());
        EXPECT_EQ(selectionOwner(display(), "CLIPBOARD"), owner.window());
        EXPECT_EQ(selectionOwner(display(), "PRIMARY"), 0u);
    }
}

} // namespace
} // namespace tesk
