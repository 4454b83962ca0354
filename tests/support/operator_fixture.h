// Shared set-up for the tests that drive the screen, the prompts and the shell as an operator
// does: the program's start-up state, a temporary working directory with a character ROM made
// for reading the screen back, SDL with its dummy video driver and a real 8-bit video mode, the
// terminal reset (which creates the screen lock), and helpers to push key events and to decode
// what the prompt line shows.
//
// The glyph of code k in the test ROM has only its top row set, holding k in pixels 1..7
// (byte 0 = k << 1); the space is blank as on a real screen. A cell is decoded by checking every
// surface pixel of it, so a glyph drawn at the wrong height, place or colour is not decoded.
#pragma once

#include "test_files.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesk::test {

inline constexpr char cursorMark = '\x01'; // how decodeLine shows the prompt's cursor glyph
inline constexpr char unknownMark = '?';   // a cell that is neither blank paper nor one glyph

class OperatorTest : public ::testing::Test {
  protected:
    // The start-up state, then the test's character ROM, SDL, the video mode at scale 2 and the
    // terminal drawn into it.
    void SetUp() override;
    void TearDown() override;

    // Opens the video mode at scale n, as start-up does.
    void openScreen(int n);

    TempDir dir_;
};

SDL_Event keyEvent(SDLKey sym, Uint16 unicode, int mod = KMOD_NONE, Uint8 type = SDL_KEYDOWN);
// The key press that types c on an ordinary keyboard (letters by their lower-case symbol).
SDL_Event charEvent(char c);
SDL_Event controlKey(SDLKey letter, int extraMod = KMOD_NONE);
void push(const SDL_Event& event);
void pushText(const std::string& text);
void pushKey(SDLKey sym);                 // a key without a character of its own: Return, Escape
void pushAnswer(const std::string& text); // text then Return
bool queueEmpty();                        // takes at most one event to look

// The 40 cells of the prompt's message line (row 176n) or input line (row 184n): ' ' for white
// paper, the character of a black glyph, cursorMark for glyph 1, unknownMark otherwise.
std::string decodeLine(int y);
std::string messageLine();
std::string inputLine();
// True when every pixel of the rectangle has the given value.
bool allPixels(int x, int y, int width, int height, Uint8 value);
std::vector<Uint8> surfaceBytes();
void fillSurface(Uint8 value);

} // namespace tesk::test
