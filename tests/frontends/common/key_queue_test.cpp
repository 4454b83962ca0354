// The key queue through the real pollInput on SDL's dummy driver and the real PIA: keys typed
// faster than the program takes them arrive in order, a held key's repeats do not pile up, a
// full queue drops what comes after, and the reset commands empty it. The program's take is
// the read it makes: KBDCR, then KBD.
#include "operator_fixture.h"

#include "frontends/common/key_queue.h"
#include "frontends/window/caption.h"
#include "frontends/window/drop.h"
#include "frontends/window/event_step.h"
#include "frontends/window/window_messages.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "messages.h"
#include "prompts/prompt.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tesk::test {
namespace {

constexpr int noKey = -1;

class KeyQueue : public OperatorTest {
  protected:
    void SetUp() override {
        OperatorTest::SetUp();
        writeByte(0xD011, 0xA7); // configures KBDCR
        ASSERT_NE(keyboardReady(), 0);
    }

    // The key waiting in KBD, taken the way the emulated program takes it, or noKey.
    static int takeKey() {
        if (readByte(0xD011) != 0xA7) return noKey;
        return readByte(0xD010) & 0x7F;
    }

    // Each character pressed and released, as a person types.
    static void typeText(const std::string& text) {
        for (char c : text) {
            SDL_Event press = charEvent(c);
            push(press);
            SDL_Event release = press;
            release.type = SDL_KEYUP;
            release.key.type = SDL_KEYUP;
            release.key.state = SDL_RELEASED;
            push(release);
        }
    }

    // Takes keys, one pollInput between each take, until none comes.
    static std::string takeAll() {
        std::string taken;
        for (int key; pollInput(), (key = takeKey()) != noKey;)
            taken += static_cast<char>(key);
        return taken;
    }
};

TEST_F(KeyQueue, KeysTypedBeforeTheProgramReadsArriveInOrder) {
    typeText("hello world");
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(queuedKeys(), 10u) << "the first key is in the register, the rest wait";
    EXPECT_EQ(takeAll(), "HELLO WORLD");
    EXPECT_EQ(queuedKeys(), 0u);
}

TEST_F(KeyQueue, AFreeRegisterGetsTheKeyAtOnceAsBefore) {
    push(charEvent('a'));
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(queuedKeys(), 0u);
    EXPECT_EQ(readByte(0xD011), 0xA7);
    EXPECT_EQ(readByte(0xD010), 0xC1);
    push(charEvent('b'));
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(queuedKeys(), 0u) << "the A was taken, so the B goes straight to the register";
    EXPECT_EQ(takeKey(), 'B');
}

TEST_F(KeyQueue, AFullQueueDropsTheKeysAfterIt) {
    std::string typed;
    for (std::size_t i = 0; i < keyQueueLimit + 10; ++i)
        typed += static_cast<char>('A' + i % 26);
    typeText(typed);
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(queuedKeys(), keyQueueLimit);
    // The one in the register and the keyQueueLimit behind it.
    EXPECT_EQ(takeAll(), typed.substr(0, keyQueueLimit + 1));
}

TEST_F(KeyQueue, RepeatsOfAHeldKeyAreNotQueuedBehindAnUntakenKey) {
    // x pressed and held: SDL repeats the press with no release between.
    for (int i = 0; i < 5; ++i)
        push(charEvent('x'));
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(queuedKeys(), 0u);
    EXPECT_EQ(takeAll(), "X");

    // Once the program has taken the key, the next repeat is delivered.
    push(charEvent('x'));
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(takeKey(), 'X');

    // Released and pressed again: a new press, queued behind an untaken key.
    push(charEvent('y'));
    push(keyEvent(SDLK_x, 0, KMOD_NONE, SDL_KEYUP));
    push(charEvent('x'));
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(queuedKeys(), 1u);
    EXPECT_EQ(takeAll(), "YX");
}

TEST_F(KeyQueue, ResetAndHardResetEmptyTheQueue) {
    for (const SDLKey command : {SDLK_r, SDLK_h}) {
        SCOPED_TRACE(command == SDLK_r ? "Ctrl+R" : "Ctrl+H");
        typeText("abc");
        EXPECT_EQ(pollInput(), 1);
        EXPECT_EQ(queuedKeys(), 2u);
        push(controlKey(command));
        EXPECT_EQ(pollInput(), 1);
        EXPECT_EQ(queuedKeys(), 0u);
        // The reset left KBDCR unconfigured; configured again, a new key goes straight in.
        writeByte(0xD011, 0xA7);
        push(charEvent('z'));
        EXPECT_EQ(pollInput(), 1);
        EXPECT_EQ(queuedKeys(), 0u);
        EXPECT_EQ(takeAll(), "Z");
    }
}

TEST_F(KeyQueue, QueuedKeysWaitWhileTheKeyboardIsNotConfigured) {
    typeText("ab");
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(takeKey(), 'A');
    resetPia(); // as the program's own reset leaves it
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(queuedKeys(), 1u);
    writeByte(0xD011, 0xA7);
    EXPECT_EQ(takeAll(), "B");
}

// However the latch was emptied, the next key goes straight in: a program that drops a waiting
// key by writing KBDCR takes nothing, yet the register is free.
TEST_F(KeyQueue, AKeyTheProgramDiscardsFreesTheRegister) {
    const struct {
        const char* how;
        void (*empty)();
    } ways[] = {
        {"KBDCR written with bit 7 clear", [] { writeByte(0xD011, 0x27); }},
        {"the PIA's state restored without a key",
         [] {
             PiaState state = getPiaState();
             state.kbdCr = 0x27;
             setPiaState(state);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        typeText("a");
        EXPECT_EQ(pollInput(), 1);
        way.empty();
        typeText("bc");
        EXPECT_EQ(pollInput(), 1);
        EXPECT_EQ(readByte(0xD010), 0xC2) << "B went straight to the register";
        EXPECT_EQ(queuedKeys(), 1u);
        EXPECT_EQ(takeAll(), "BC");
    }
    // A key taken by the read of KBDCR but not yet read from KBD still holds the register.
    typeText("xy");
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(readByte(0xD011), 0xA7);
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(queuedKeys(), 1u) << "Y waits until X has been read from KBD";
    EXPECT_EQ(readByte(0xD010), 0xD8);
    EXPECT_EQ(takeAll(), "Y");
}

// The F-key prompts and a dropped file's address prompt take the releases of keys held
// meanwhile; the key's next press is a new press, queued as one, not a repeat to drop.
TEST_F(KeyQueue, AReleaseTakenByAPromptLeavesNoKeyHeld) {
    std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/rom/aci.rom",
                               dir_.file("rom/aci.rom"));
    writeFile(dir_.file("prog.bin"), std::vector<std::uint8_t>{0xEA});
    const struct {
        const char* name;
        void (*open)(const std::string& dir);
    } prompts[] = {
        {"F2", [](const std::string&) { push(keyEvent(SDLK_F2, 0)); }},
        {"F3", [](const std::string&) { push(keyEvent(SDLK_F3, 0)); }},
        {"F7", [](const std::string&) { push(keyEvent(SDLK_F7, 0)); }},
        {"F8", [](const std::string&) { push(keyEvent(SDLK_F8, 0)); }},
        {"a dropped binary image",
         [](const std::string& dir) {
             push(keyEvent(SDLK_ESCAPE, 0)); // the answer to the address prompt
             openDroppedFile(dir + "/prog.bin");
         }},
    };
    for (const auto& prompt : prompts) {
        SCOPED_TRACE(prompt.name);
        push(charEvent('b')); // in the register, untaken
        push(charEvent('a')); // queued behind it, held down
        EXPECT_EQ(pollInput(), 1);
        EXPECT_EQ(queuedKeys(), 1u);
        if (std::string(prompt.name) == "a dropped binary image") {
            push(keyEvent(SDLK_a, 0, KMOD_NONE, SDL_KEYUP)); // taken by the prompt below
            prompt.open(dir_.path());
        } else {
            prompt.open(dir_.path());
            push(keyEvent(SDLK_a, 0, KMOD_NONE, SDL_KEYUP));
            push(keyEvent(SDLK_ESCAPE, 0));
            EXPECT_EQ(pollInput(), 1);
        }
        EXPECT_EQ(promptIsOpen(), 0);
        push(charEvent('a')); // pressed again
        EXPECT_EQ(pollInput(), 1);
        EXPECT_EQ(queuedKeys(), 2u) << "the new press of A is queued";
        EXPECT_EQ(takeAll(), "BAA");
        push(keyEvent(SDLK_a, 0, KMOD_NONE, SDL_KEYUP));
        push(keyEvent(SDLK_b, 0, KMOD_NONE, SDL_KEYUP));
        EXPECT_EQ(pollInput(), 1);
    }
}

// Keys a full queue dropped are told as a failure, once, when the typing has stopped.
TEST_F(KeyQueue, KeysDroppedByAFullQueueAreToldOnceTheTypingStops) {
    startWindowMessages();
    const std::size_t typed = keyQueueLimit + 1 + 7;
    std::string text;
    for (std::size_t i = 0; i < typed; ++i)
        text += static_cast<char>('A' + i % 26);
    ::testing::internal::CaptureStderr();
    typeText(text);
    EXPECT_EQ(pollInput(), 1);
    const std::string told = "7 keys dropped: the key queue was full";
    EXPECT_TRUE(waitUntil(
        [&] {
            pollInput();
            return composeCaption(SDL_GetTicks()).find(told) != std::string::npos;
        },
        std::chrono::seconds(10)))
        << composeCaption(SDL_GetTicks());
    // Told once: the next rounds say nothing more.
    for (int i = 0; i < 3; ++i)
        pollInput();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), told + "\n");
    EXPECT_EQ(takeAll(), text.substr(0, keyQueueLimit + 1));
}

} // namespace
} // namespace tesk::test
