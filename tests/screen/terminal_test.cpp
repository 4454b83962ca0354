// The text buffer, the cursor rules and the output pace.
#include "screen/render.h"
#include "screen/terminal.h"
#include "start_up_state.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tesk {
namespace {

using Terminal = test::StartUpTest;

struct BufferCase {
    const char* name;
    std::string output;
    std::vector<std::pair<int, std::string>> rows; // every other row must be empty
    int cursorRow;
    int cursorColumn;
};

std::string rowText(int row) {
    std::string text;
    for (int column = 0; column < terminalColumns; ++column)
        if (std::uint8_t c = terminalCell(row, column)) {
            text.resize(static_cast<std::size_t>(column), '.');
            text += static_cast<char>(c);
        }
    return text;
}

TEST_F(Terminal, CharacterSequencesFillTheBufferAndMoveTheCursor) {
    const std::string forty(40, 'A');
    const std::string downTo23(23, '\r');
    const std::vector<BufferCase> cases = {
        {"plain text", "HELLO", {{0, "HELLO"}}, 0, 5},
        {"fortieth column wraps", forty, {{0, forty}}, 1, 0},
        {"carriage return after a wrap moves down again", forty + "\r", {{0, forty}}, 2, 0},
        {"carriage return then line feed: two rows", "AB\r\nC", {{0, "AB"}, {2, "C"}}, 2, 1},
        {"line feed alone also returns the carriage", "AB\nC", {{0, "AB"}, {1, "C"}}, 1, 1},
        {"codes outside 0x20-0x5F are dropped", std::string("a\x7F\x01\x1F`{~") + '\0', {}, 0, 0},
        {"both ends of the printable range", " _", {{0, " _"}}, 0, 2},
        {"printable at the bottom-right scrolls",
         "T" + downTo23 + std::string(39, 'X') + "Y",
         {{22, std::string(39, 'X') + "Y"}},
         23,
         0},
        {"carriage return on the last row scrolls", "T" + downTo23 + "Z\r", {{22, "Z"}}, 23, 0},
        {"scrolling moves every row up", "A\rB" + downTo23, {{0, "B"}}, 23, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        resetTerminal();
        for (char c : test.output)
            putTerminalChar(static_cast<std::uint8_t>(c));
        for (int row = 0; row < terminalRows; ++row) {
            std::string expected;
            for (const auto& [r, text] : test.rows)
                if (r == row) expected = text;
            // Spaces are stored too, so compare exactly (a space is 0x20, never 0).
            EXPECT_EQ(rowText(row), expected) << "row " << row;
        }
        EXPECT_EQ(getCursorRow(), test.cursorRow);
        EXPECT_EQ(getCursorColumn(), test.cursorColumn);
    }
}

TEST_F(Terminal, SpacesAreStoredAndEmptyCellsHoldZero) {
    resetTerminal();
    for (char c : std::string("A B"))
        putTerminalChar(static_cast<std::uint8_t>(c));
    EXPECT_EQ(terminalCell(0, 1), 0x20);
    EXPECT_EQ(terminalCell(0, 3), 0);
    EXPECT_EQ(terminalCell(24, 0), 0) << "outside the buffer reads as empty";
    EXPECT_EQ(terminalCell(0, -1), 0);
}

TEST_F(Terminal, ResetEmptiesTheBufferAndHomesTheCursor) {
    resetTerminal();
    for (char c : std::string("ABC\rDEF"))
        putTerminalChar(static_cast<std::uint8_t>(c));
    resetTerminal();
    for (int row = 0; row < terminalRows; ++row)
        EXPECT_EQ(rowText(row), "") << "row " << row;
    EXPECT_EQ(getCursorRow(), 0);
    EXPECT_EQ(getCursorColumn(), 0);
}

TEST_F(Terminal, ScrollKeepsTheCursorWhereItIs) {
    resetTerminal();
    for (char c : std::string("A\rB\rC"))
        putTerminalChar(static_cast<std::uint8_t>(c));
    scrollTerminal();
    EXPECT_EQ(rowText(0), "B");
    EXPECT_EQ(rowText(1), "C");
    EXPECT_EQ(rowText(2), "");
    EXPECT_EQ(getCursorRow(), 2);
    EXPECT_EQ(getCursorColumn(), 1);
}

struct DelayCase {
    int speed;
    std::uint32_t lastOutputTick;
    std::uint32_t now;
    std::uint32_t delay;
};

TEST_F(Terminal, OutputDelayFollowsTheInterval) {
    const std::vector<DelayCase> cases = {
        {60, 1000, 1000, 16}, // 1000 / 60 truncates to 16 ms
        {60, 1000, 1010, 6},     {60, 1000, 1016, 0},
        {60, 1000, 5000, 0}, // after a pause the first character never waits
        {60, 0, 5, 11},      // right after a reset, while the tick is still small
        {1000, 1000, 1000, 1},   {1000, 1000, 1001, 0},
        {1001, 1000, 1000, 0},                            // above 1000 the interval is 0
        {0, 1000, 1000, 0},                               // no division by zero: no wait
        {-5, 1000, 1000, 0},     {60, 0xFFFFFFF8u, 2, 6}, // the tick counter wrapped in between
        {60, 0, 3000000000u, 0}, // a reset long after start: no endless wait
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "speed " << c.speed << ", last " << c.lastOutputTick << ", now " << c.now);
        EXPECT_EQ(outputDelay(c.speed, c.lastOutputTick, c.now), c.delay);
    }
}

TEST_F(Terminal, BackToBackOutputWaitsOutTheInterval) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    resetTerminal();
    setTerminalSpeed(10);         // 100 ms a character
    while (SDL_GetTicks() <= 200) // past the first interval, so the first character passes
        SDL_Delay(10);
    putTerminalChar('A');
    const Uint32 before = SDL_GetTicks();
    putTerminalChar('B'); // right after the first: almost the whole interval is left
    const Uint32 waited = SDL_GetTicks() - before;
    EXPECT_GE(waited, 90u);
    EXPECT_EQ(rowText(0), "AB");
    SDL_Quit();
}

// Read when the program is loaded, before any test or fixture can change it.
const int terminalSpeedAtStartUp = getTerminalSpeed();

TEST_F(Terminal, SpeedStartsAtSixtyAndIsStoredWithoutChecks) {
    EXPECT_EQ(terminalSpeedAtStartUp, 60);
    EXPECT_EQ(getTerminalSpeed(), terminalSpeedAtStartUp)
        << "the fixture starts from the start-up value";
    for (int value : {0, -5, 1001, 60}) {
        setTerminalSpeed(value);
        EXPECT_EQ(getTerminalSpeed(), value);
    }
}

} // namespace
} // namespace tesk
