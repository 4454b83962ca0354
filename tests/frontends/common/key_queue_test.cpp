// The key queue through the real pollInput on SDL's dummy driver and the real PIA: keys typed
// faster than the program takes them arrive in order, a held key's repeats do not pile up, a
// full queue drops what comes after, and the reset commands empty it. The program's take is
// the read it makes: KBDCR, then KBD.
#include "operator_fixture.h"

#include "machine/memory.h"
#include "machine/pia.h"
#include "frontends/window/event_step.h"
#include "frontends/common/key_queue.h"

#include <string>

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

} // namespace
} // namespace tesk::test
