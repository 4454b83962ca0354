// The prompt line: a modal one-line editor drawn over the bottom 17n rows of the window, on
// which every operator dialogue asks its questions.
//
// A dialogue sets promptMaxLength and calls runPrompt with its first question and a step
// handler. The prompt suspends the cursor blink and holds the screen lock until it closes, takes
// every window event itself (so neither control keys nor typing reach the emulated machine, and
// a request to close the window is swallowed), and lets the operator edit one line. Return hands
// the line to the step handler in promptInput, with promptStep counting the questions from 1;
// the handler draws its next question with drawPromptText and returns non-zero, or returns 0 to
// end the dialogue. Escape ends it at once without calling the handler. Closing releases the
// lock, resumes the blink and redraws the terminal over the prompt.
//
// The line shows at most 39 characters left of the cursor, which never passes column 39: a longer
// input scrolls, showing its last 39 characters. Everything is drawn in black glyphs on white
// (pixel value 255); the cursor is glyph 1.
//
// runPrompt is openPrompt, then promptKey for each key press until it reports the end, then
// closePrompt; the three are public so that tests and tools can drive the editor one key at a
// time. All of it runs on the main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>

namespace tesk {

inline constexpr std::size_t promptCapacity = 1024;

using PromptStepHandler = int (*)();

extern std::array<char, promptCapacity + 1> promptInput; // the line, zero-terminated on submit
extern int promptMaxLength;                              // 1..promptCapacity characters
extern int promptStep;                                   // 1 for the answer to the first question

void runPrompt(const char* message, PromptStepHandler stepHandler);

// Draws message on the message line from its left edge, over what is there. Screen lock held.
void drawPromptText(const char* message);

void openPrompt(const char* message);
// Handles one key press; returns 0 when the prompt is to close (Escape, or a handler's 0).
int promptKey(const SDL_keysym& key, PromptStepHandler stepHandler);
void closePrompt();

// 1 from openPrompt to closePrompt: what is typed for the operator (typein.h) waits meanwhile.
// Safe to ask from any thread.
int promptIsOpen();

// Work for runPrompt to do at every round of its loop, on the main thread, while it waits for
// keys: the window's caption keeps its messages going meanwhile. None at start-up.
void setPromptIdleWork(void (*work)());

// Asked at every round of runPrompt's loop: when it returns non-zero, the prompt closes as on
// Escape, without calling the step handler (the window's way to end on a termination signal,
// which the prompt's own loop would otherwise never see). None at start-up.
void setPromptAbandon(int (*abandon)());

} // namespace tesk
