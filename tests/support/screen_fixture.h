// A real video surface on SDL's dummy driver with a small character ROM of the test's own, and
// helpers to read the surface back and to wait for conditions with a timeout.
#pragma once

#include "screen/render.h"
#include "screen/terminal.h"
#include "start_up_state.h"
#include "test_files.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace tesk::test {

// Glyph rows chosen so that every drawing rule shows: bit 0 alone draws nothing, bit 1 is the
// leftmost pixel, bit 7 the seventh; empty cells draw glyph 0, so it is not blank either.
constexpr int testGlyph = 0x23; // '#'
inline std::vector<std::uint8_t> fixtureCharacterRom() {
    std::vector<std::uint8_t> rom(1024, 0);
    auto glyph = [&](int code, std::array<std::uint8_t, 8> rows) {
        for (int i = 0; i < 8; ++i)
            rom[static_cast<std::size_t>(code * 8 + i)] = rows[static_cast<std::size_t>(i)];
    };
    glyph(0, {0, 0, 0, 0, 0x10, 0, 0, 0});
    glyph(1, {0xFE, 0, 0, 0, 0, 0, 0, 0});  // block cursor: top row
    glyph(64, {0, 0, 0, 0, 0, 0, 0, 0xFE}); // underline cursor: bottom row
    glyph(testGlyph, {0x01, 0x02, 0x80, 0xFE, 0x55, 0xAA, 0x03, 0xC0});
    glyph(0x41, {0x1C, 0x22, 0x22, 0x3E, 0x22, 0x22, 0x22, 0});
    return rom;
}

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class ScreenTest : public ::testing::Test {
  protected:
    void openScreen(int n) {
        setPixelSize(n);
        surface = SDL_SetVideoMode(280 * n, 192 * n, 8, SDL_SWSURFACE);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->format->BitsPerPixel, 8);
        green = static_cast<std::uint8_t>(SDL_MapRGB(surface->format, 0, 255, 0));
        ASSERT_NE(green, 0) << "text must differ from the background";
    }

    void SetUp() override {
        restoreStartUpState();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        std::filesystem::create_directories(dir.file("rom"));
        writeFile(dir.file("rom/charmap.rom"), fixtureCharacterRom());
        ASSERT_EQ(loadCharacterRom(), 1);
        setTerminalSpeed(-1);
    }

    // The surface as it stands, copied under the screen lock so no drawing is caught halfway.
    std::vector<std::uint8_t> snapshot() {
        lockScreen();
        SDL_Surface* s = SDL_GetVideoSurface();
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(s->w * s->h));
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                pixels[static_cast<std::size_t>(y * s->w + x)] =
                    static_cast<std::uint8_t*>(s->pixels)[y * s->pitch + x];
        unlockScreen();
        return pixels;
    }

    std::uint8_t pixel(int x, int y) {
        lockScreen();
        SDL_Surface* s = SDL_GetVideoSurface();
        const std::uint8_t value = static_cast<std::uint8_t*>(s->pixels)[y * s->pitch + x];
        unlockScreen();
        return value;
    }

    // True when the cell at (row, column) shows exactly the glyph (nothing else lit); a code of
    // -1 stands for a cell with nothing lit at all.
    bool cellShows(int row, int column, int code, const std::vector<std::uint8_t>& rom) {
        return cellMatches(row, column, code, rom, true);
    }

    // True when every pixel of the glyph is lit in the cell, whatever else is.
    bool cellHasGlyph(int row, int column, int code, const std::vector<std::uint8_t>& rom) {
        return cellMatches(row, column, code, rom, false);
    }

    TempDir dir;
    SDL_Surface* surface = nullptr;
    std::uint8_t green = 0;

  private:
    bool cellMatches(int row, int column, int code, const std::vector<std::uint8_t>& rom,
                     bool exact) {
        const int n = getPixelSize();
        const int width = SDL_GetVideoSurface()->w;
        const auto pixels = snapshot();
        for (int y = 0; y < 8 * n; ++y)
            for (int x = 0; x < 7 * n; ++x) {
                const int i = y / n, j = x / n + 1;
                const bool lit =
                    code >= 0 && (rom[static_cast<std::size_t>(code * 8 + i)] >> j) & 1;
                const std::uint8_t value = pixels[static_cast<std::size_t>(
                    (8 * n * row + y) * width + 7 * n * column + x)];
                if (exact ? value != (lit ? green : 0) : lit && value != green) return false;
            }
        return true;
    }
};

} // namespace tesk::test
