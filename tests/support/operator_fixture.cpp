/*
 * Lets a test play the operator: it pushes synthetic SDL key events into the queue and reads the
 * prompt back from the pixels of the 8-bit video surface. Set-up loads a character ROM whose
 * glyphs spell their own codes in binary, which is what lets the decoder turn a cell back into a
 * character. The queue and surface helpers work on SDL's one event queue and its current video
 * surface, so they need the set-up to have run first.
 */
#include "operator_fixture.h"

#include "frontends/common/key_queue.h"
#include "frontends/common/typein.h"
#include "prompts/prompt.h"
#include "screen/render.h"
#include "screen/terminal.h"
#include "start_up_state.h"

#include <array>
#include <cstring>
#include <filesystem>

namespace tesk::test {
namespace {

constexpr Uint8 paper = 255;

std::vector<std::uint8_t> glyphRom() {
    std::vector<std::uint8_t> rom(1024, 0);
    // Bit 0 is not drawn, so the shift puts code bit j at pixel j: 'A' (65) becomes 0x82, black at
    // pixels 0 and 6.
    for (int k = 0; k < 128; ++k)
        if (k != ' ') rom[8 * static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k << 1);
    return rom;
}

Uint8 pixel(const SDL_Surface* s, int x, int y) {
    return static_cast<const Uint8*>(s->pixels)[y * s->pitch + x];
}

} // namespace

void OperatorTest::SetUp() {
    // Must come first: it shuts SDL down, clears both queue holds and loads a blank character ROM,
    // which would undo the steps below.
    restoreStartUpState();
    // The window's queues wait while its prompt is open, as the window's start-up sets them.
    setTypeInHold(promptIsOpen);
    setKeyQueueHold(promptIsOpen);
    std::filesystem::create_directories(dir_.file("rom"));
    writeFile(dir_.file("rom/charmap.rom"), glyphRom());
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    ASSERT_EQ(loadCharacterRom(), 1);
    openScreen(2);
    resetTerminal(); // draws the empty terminal into the new surface
}

void OperatorTest::openScreen(int n) {
    setPixelSize(n);
    ASSERT_NE(SDL_SetVideoMode(280 * n, 192 * n, 8, 0), nullptr);
}

void OperatorTest::TearDown() {
    SDL_Event ignored;
    while (SDL_PollEvent(&ignored)) {}
}

SDL_Event keyEvent(SDLKey sym, Uint16 unicode, int mod, Uint8 type) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = static_cast<SDLMod>(mod);
    event.key.keysym.unicode = unicode;
    return event;
}

SDL_Event charEvent(char c) {
    // 'A' becomes the symbol 'a' (65 + 32 = 97) with unicode 65 and left shift held; other
    // characters serve as their own symbol, without a modifier.
    if (c >= 'A' && c <= 'Z')
        return keyEvent(static_cast<SDLKey>(c + 32), static_cast<Uint16>(c), KMOD_LSHIFT);
    return keyEvent(static_cast<SDLKey>(c), static_cast<Uint16>(c));
}

SDL_Event controlKey(SDLKey letter, int extraMod) {
    // The low five bits give the control character: C (symbol 99) yields 3.
    return keyEvent(letter, static_cast<Uint16>(letter & 0x1F), KMOD_LCTRL | extraMod);
}

void push(const SDL_Event& event) {
    SDL_Event copy = event;
    ASSERT_EQ(SDL_PushEvent(&copy), 0) << "event queue full";
}

void pushText(const std::string& text) {
    for (char c : text)
        push(charEvent(c));
}

void pushKey(SDLKey sym) {
    push(keyEvent(sym, sym == SDLK_RETURN ? 13 : sym == SDLK_ESCAPE ? 27 : 0));
}

void pushAnswer(const std::string& text) {
    pushText(text);
    pushKey(SDLK_RETURN);
}

bool queueEmpty() {
    SDL_Event event;
    // An event found here is taken off the queue and lost.
    return SDL_PollEvent(&event) == 0;
}

std::string decodeLine(int y) {
    const SDL_Surface* s = SDL_GetVideoSurface();
    const int n = s->w / 280;
    const Uint8 ink = SDL_MapRGB(s->format, 0, 0, 0);
    std::string line;
    for (int c = 0; c < 40; ++c) {
        std::array<std::array<bool, 7>, 8> black{};
        bool clean = true;
        for (int i = 0; i < 8 && clean; ++i)
            for (int j = 0; j < 7 && clean; ++j) {
                // The top left surface pixel stands for an n by n block; the block's other pixels
                // must match it, or the cell counts as unknown.
                const Uint8 first = pixel(s, 7 * n * c + j * n, y + i * n);
                for (int dy = 0; dy < n; ++dy)
                    for (int dx = 0; dx < n; ++dx)
                        if (pixel(s, 7 * n * c + j * n + dx, y + i * n + dy) != first)
                            clean = false;
                if (first != ink && first != paper) clean = false;
                black[i][j] = first == ink;
            }
        int code = 0;
        for (int j = 0; j < 7; ++j)
            if (black[0][j]) code |= 1 << j;
        // Ink below the top row belongs to no glyph of the test ROM.
        for (int i = 1; i < 8; ++i)
            for (int j = 0; j < 7; ++j)
                if (black[i][j]) clean = false;
        if (!clean)
            line += unknownMark;
        else if (code == 0)
            line += ' ';
        else if (code == 1)
            line += cursorMark;
        else
            line += static_cast<char>(code);
    }
    return line;
}

std::string messageLine() {
    return decodeLine(176 * (SDL_GetVideoSurface()->w / 280));
}

std::string inputLine() {
    return decodeLine(184 * (SDL_GetVideoSurface()->w / 280));
}

bool allPixels(int x, int y, int width, int height, Uint8 value) {
    const SDL_Surface* s = SDL_GetVideoSurface();
    for (int row = y; row < y + height; ++row)
        for (int col = x; col < x + width; ++col)
            if (pixel(s, col, row) != value) return false;
    return true;
}

std::vector<Uint8> surfaceBytes() {
    const SDL_Surface* s = SDL_GetVideoSurface();
    const auto* p = static_cast<const Uint8*>(s->pixels);
    // Copies whole rows by pitch, so any padding bytes past the visible width are included.
    return {p, p + static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h)};
}

void fillSurface(Uint8 value) {
    SDL_FillRect(SDL_GetVideoSurface(), nullptr, value);
}

} // namespace tesk::test
