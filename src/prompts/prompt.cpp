/*
 * Edits one line of text at the bottom of the screen and hands it to a dialogue's step handler on
 * Return. runPrompt opens the prompt, then loops over the abandon check, the waiting key presses,
 * the idle work and a screen update until a key or the check ends it. The typed text, its length
 * and the cursor column are shared by the drawing helpers and promptKey, which must change them
 * together. Each openPrompt needs its closePrompt, since the screen lock and the suspended blink
 * last from one to the other.
 */
#include "prompts/prompt.h"

#include "screen/blink.h"
#include "screen/render.h"
#include "screen/terminal.h"

#include <algorithm>
#include <atomic>

namespace tesk {

std::array<char, promptCapacity + 1> promptInput{};
int promptMaxLength = static_cast<int>(promptCapacity);
int promptStep = 1;

namespace {

constexpr int lastColumn = terminalColumns - 1; // the cursor never goes right of it
constexpr int promptCursorGlyph = 1;            // whatever blockCursor says

int inputLength = 0;
std::atomic<int> promptOpen{0};
void (*idleWork)() = nullptr;
int (*abandoned)() = nullptr;
// Equals inputLength up to 39 and stays at 39 for longer input.
int cursorColumn = 0;

int scale() {
    return getPixelSize();
}

// Every fill checks for a surface: after a failed mode change there may be none.
void fill(int x, int y, int width, int height) {
    SDL_Surface* surface = SDL_GetVideoSurface();
    // The surface is fetched anew for each fill, so no pointer outlives a mode change.
    if (!surface) return;
    SDL_Rect rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(width),
                  static_cast<Uint16>(height)};
    SDL_FillRect(surface, &rect, promptPaperPixel);
}

// The prompt's lines are rows of character cells, like the terminal's.
int cellX(int column) {
    return glyphWidth * scale() * column;
}

int inputY() {
    return promptInputY * scale();
}

void fillPromptArea() {
    const int n = scale();
    fill(0, promptTop * n, screenWidth * n, promptHeight * n);
}

void fillCell(int column) {
    const int n = scale();
    fill(cellX(column), inputY(), glyphWidth * n, glyphHeight * n);
}

void drawCursor() {
    drawGlyphBlack(cellX(cursorColumn), inputY(), promptCursorGlyph);
}

// The input's limit as the buffer can hold it, whatever a dialogue stored.
int limit() {
    return std::clamp(promptMaxLength, 0, static_cast<int>(promptCapacity));
}

// Shows the last 39 characters of the input in columns 0..38.
void redrawInputLine() {
    const int n = scale();
    fill(0, inputY(), screenWidth * n, glyphHeight * n);
    for (int c = 0; c < lastColumn; ++c) {
        // With 41 characters typed, column 0 shows position 2 and column 38 position 40; with 5
        // typed, positions below zero are skipped and the text ends in column 38.
        const int position = inputLength - lastColumn + c;
        if (position < 0) continue;
        const char ch = promptInput[static_cast<std::size_t>(position)];
        if (ch != ' ') drawGlyphBlack(cellX(c), inputY(), static_cast<unsigned char>(ch));
    }
}

// Runs after the new character is drawn in the cursor's cell. In column 39 that cell belongs to
// the cursor, so the whole row is shifted left instead.
void advance() {
    if (cursorColumn < lastColumn)
        ++cursorColumn;
    else
        redrawInputLine();
}

// Expects inputLength already reduced. Going from 40 characters to 39 keeps the cursor in column
// 39 and redraws the row; from 39 to 38 moves it to column 38.
void stepBack() {
    if (cursorColumn > 0 && inputLength < lastColumn)
        --cursorColumn;
    else
        redrawInputLine();
}

void append(char ch) {
    promptInput[static_cast<std::size_t>(inputLength)] = ch;
    ++inputLength;
}

void startAnswer() {
    inputLength = 0;
    cursorColumn = 0;
}

} // namespace

void drawPromptText(const char* message) {
    const int n = scale();
    for (int k = 0; message[k] != '\0'; ++k)
        drawGlyphBlack(cellX(k), promptMessageY * n, static_cast<unsigned char>(message[k]) & 0x7F);
}

void openPrompt(const char* message) {
    suspendCursorBlink();
    lockScreen();
    fillPromptArea();
    drawPromptText(message);
    startAnswer();
    drawCursor();
    promptStep = 1;
    promptOpen.store(1);
}

int promptKey(const SDL_keysym& key, PromptStepHandler stepHandler) {
    switch (key.sym) {
    case SDLK_ESCAPE:
        return 0;
    case SDLK_SPACE:
        if (inputLength >= limit()) return 1;
        append(' ');
        fillCell(cursorColumn);
        advance();
        drawCursor();
        return 1;
    case SDLK_BACKSPACE: {
        if (inputLength == 0) return 1;
        --inputLength;
        promptInput[static_cast<std::size_t>(inputLength)] = '\0';
        const int n = scale();
        // Clears two cells, the removed character's and the old cursor's.
        fill(cellX(cursorColumn - 1), inputY(), 2 * glyphWidth * n, glyphHeight * n);
        stepBack();
        drawCursor();
        return 1;
    }
    case SDLK_RETURN: {
        fillPromptArea();
        // The buffer still holds earlier answers: without this zero, "B" typed after "tape.bin"
        // would read as "Bape.bin". The array has one spare element, so a full line has room for
        // it.
        promptInput[static_cast<std::size_t>(inputLength)] = '\0';
        // The handler runs before promptStep goes up, so it sees the number of the question just
        // answered. The area was cleared first, so what it draws stays visible.
        if (!stepHandler()) return 0;
        ++promptStep;
        startAnswer();
        return 1;
    }
    default: {
        const Uint16 ch = key.unicode;
        // Keys that give no printable ASCII character are ignored, and so is typing past the
        // limit; both leave the prompt open.
        if (ch >= 0x80 || inputLength >= limit() || ch < 0x21 || ch > 0x7E) return 1;
        append(static_cast<char>(ch));
        fillCell(cursorColumn);
        drawGlyphBlack(cellX(cursorColumn), inputY(), ch);
        advance();
        drawCursor();
        return 1;
    }
    }
}

void closePrompt() {
    promptOpen.store(0);
    unlockScreen();
    resumeCursorBlink();
    redrawScreen();
}

int promptIsOpen() {
    return promptOpen.load();
}

void setPromptIdleWork(void (*work)()) {
    idleWork = work;
}

void setPromptAbandon(int (*abandon)()) {
    abandoned = abandon;
}

void runPrompt(const char* message, PromptStepHandler stepHandler) {
    openPrompt(message);
    for (;;) {
        // Asked before the events, so an abandoned prompt handles no further key.
        if (abandoned && abandoned()) {
            closePrompt();
            return;
        }
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            // Everything but a key press is dropped, the request to close the window included.
            if (event.type == SDL_KEYDOWN && !promptKey(event.key.keysym, stepHandler)) {
                closePrompt();
                return;
            }
        }
        if (idleWork) idleWork();
        // Four zeros update the whole surface, which shows what the keys and the idle work have
        // drawn.
        if (SDL_Surface* surface = SDL_GetVideoSurface()) SDL_UpdateRect(surface, 0, 0, 0, 0);
    }
}

} // namespace tesk
