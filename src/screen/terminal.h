// The 40 x 24 text buffer of the emulated display, with its cursor, scrolling and output pace.
//
// Every character the emulated program writes to DSP arrives here through putTerminalChar, on
// the thread that wrote it (normally the emulation thread): carriage return and line feed start
// a new line, codes 0x20-0x5F are stored at the cursor, everything else is dropped; the cursor
// wraps after column 39 and the buffer scrolls up from the bottom row. Then the whole screen is
// redrawn (render.h) and the caller waits out the rest of the character interval, so a program
// that prints runs at terminalSpeed characters per second (0 or a negative speed: no wait).
//
// The buffer and the cursor change only under the screen lock (screen_lock.h), which
// resetTerminal creates on its first call. Buffer and cursor are readable from any thread
// through terminalCell, getCursorRow and getCursorColumn.
#pragma once

#include "screen/geometry.h"

#include <array>
#include <cstdint>
#include <string>

namespace tesk {

void resetTerminal();
void putTerminalChar(std::uint8_t c);
void scrollTerminal();

// The byte in a cell (0 when empty, otherwise 0x20-0x5F) and the cursor position.
std::uint8_t terminalCell(int row, int column);
int getCursorRow();
int getCursorColumn();

// The screen as text: each row with its trailing spaces removed, empty rows at the bottom
// dropped, rows joined by '\n' (no final newline). The cursor is not part of it.
std::string terminalText();

// The buffer, the cursor and the pacing state as plain values, for snapshots. The pacing state
// is the milliseconds since the last character was shown (capped at a minute), so that it means
// the same in another process. getTerminalState reads without the screen lock (the cells are
// atomic; take it while the emulation thread stands still); setTerminalState stores under the
// lock and redraws. The cursor must be inside the screen: row 0-23, column 0-39.
struct TerminalState {
    std::array<std::uint8_t, static_cast<std::size_t>(terminalRows) * terminalColumns> cells{};
    int cursorRow = 0;
    int cursorColumn = 0;
    std::uint32_t msSinceOutput = 0;
};
inline constexpr std::uint32_t terminalIdleCapMs = 60'000;
TerminalState getTerminalState();
void setTerminalState(const TerminalState& state);

void setTerminalSpeed(int value);
int getTerminalSpeed();

// The pacing wait in milliseconds for a character read at tick now, when the previous one was
// read at previousTick: what is left of the interval 1000 / speed (integer division) since
// then, or 0. A speed of 0 or below never waits.
std::uint32_t outputDelay(int speed, std::uint32_t previousTick, std::uint32_t now);

} // namespace tesk
