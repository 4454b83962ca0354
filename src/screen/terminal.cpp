#include "screen/terminal.h"

#include "screen/blink.h"
#include "screen/render.h"
#include "screen/screen_lock.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace tesk {
namespace {

// Written only under the screen lock; atomic so that tests and tools may read them from any
// thread without taking it.
std::array<std::atomic<std::uint8_t>, static_cast<std::size_t>(terminalRows) * terminalColumns>
    textBuffer{};
std::atomic<int> cursorRow{0};
std::atomic<int> cursorColumn{0};

// putTerminalChar may run on two threads at once (the emulation thread and a memory image loaded
// on the main thread), and its pacing runs outside the screen lock.
std::atomic<std::uint32_t> lastOutputTick{0};
std::atomic<int> terminalSpeed{60};

std::uint8_t cellAt(int row, int column) {
    return textBuffer[row * terminalColumns + column].load(std::memory_order_relaxed);
}

void setCell(int row, int column, std::uint8_t code) {
    textBuffer[row * terminalColumns + column].store(code, std::memory_order_relaxed);
}

// The buffer half of putTerminalChar, run under the screen lock: store the character, move the
// cursor, scroll when it runs off the bottom.
void placeCharacter(std::uint8_t c) {
    int row = cursorRow.load(std::memory_order_relaxed);
    int column = cursorColumn.load(std::memory_order_relaxed);
    if (c == 0x0A || c == 0x0D) {
        column = 0;
        ++row;
    } else {
        if (c >= 0x20 && c <= 0x5F) {
            setCell(row, column, c);
            ++column;
        }
        if (column == terminalColumns) {
            column = 0;
            ++row;
        }
    }
    if (row == terminalRows) {
        scrollTerminal();
        row = terminalRows - 1;
    }
    cursorRow.store(row, std::memory_order_relaxed);
    cursorColumn.store(column, std::memory_order_relaxed);
}

} // namespace

void resetTerminal() {
    // Creating the lock first changes nothing visible (no other thread exists at the first call)
    // and lets the buffer be cleared under it even then.
    createScreenLock();
    lockScreen();
    for (auto& cell : textBuffer)
        cell.store(0, std::memory_order_relaxed);
    lastOutputTick.store(0, std::memory_order_relaxed);
    cursorRow.store(0, std::memory_order_relaxed);
    cursorColumn.store(0, std::memory_order_relaxed);
    unlockScreen();
    redrawScreen();
}

void putTerminalChar(std::uint8_t c) {
    lockScreen();
    placeCharacter(c);
    unlockScreen();
    redrawScreen();

    // The interval counts from the tick read before the previous wait, so back-to-back output
    // alternates between a wait and none.
    const std::uint32_t now = SDL_GetTicks();
    const std::uint32_t delay = outputDelay(terminalSpeed.load(std::memory_order_relaxed),
                                            lastOutputTick.load(std::memory_order_relaxed), now);
    if (delay > 0) SDL_Delay(delay);
    lastOutputTick.store(now, std::memory_order_relaxed);
}

void scrollTerminal() {
    for (int row = 1; row < terminalRows; ++row)
        for (int column = 0; column < terminalColumns; ++column)
            setCell(row - 1, column, cellAt(row, column));
    for (int column = 0; column < terminalColumns; ++column)
        setCell(terminalRows - 1, column, 0);
}

std::uint8_t terminalCell(int row, int column) {
    if (row < 0 || row >= terminalRows || column < 0 || column >= terminalColumns) return 0;
    return cellAt(row, column);
}

std::string terminalText() {
    std::string text;
    std::size_t kept = 0; // length of the text up to the last row with anything on it
    for (int row = 0; row < terminalRows; ++row) {
        if (row > 0) text += '\n';
        std::string line;
        for (int column = 0; column < terminalColumns; ++column) {
            const std::uint8_t c = cellAt(row, column);
            line += c == 0 ? ' ' : static_cast<char>(c);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
        if (!line.empty()) kept = text.size();
    }
    text.resize(kept);
    return text;
}

TerminalState getTerminalState() {
    TerminalState state;
    for (std::size_t i = 0; i < textBuffer.size(); ++i)
        state.cells[i] = textBuffer[i].load(std::memory_order_relaxed);
    state.cursorRow = cursorRow.load(std::memory_order_relaxed);
    state.cursorColumn = cursorColumn.load(std::memory_order_relaxed);
    const std::uint32_t since = SDL_GetTicks() - lastOutputTick.load(std::memory_order_relaxed);
    state.msSinceOutput = std::min(since, terminalIdleCapMs);
    return state;
}

void setTerminalState(const TerminalState& state) {
    lockScreen();
    for (std::size_t i = 0; i < textBuffer.size(); ++i)
        textBuffer[i].store(state.cells[i], std::memory_order_relaxed);
    cursorRow.store(std::clamp(state.cursorRow, 0, terminalRows - 1), std::memory_order_relaxed);
    cursorColumn.store(std::clamp(state.cursorColumn, 0, terminalColumns - 1),
                       std::memory_order_relaxed);
    lastOutputTick.store(SDL_GetTicks() - std::min(state.msSinceOutput, terminalIdleCapMs),
                         std::memory_order_relaxed);
    unlockScreen();
    redrawScreen();
}

int getCursorRow() {
    return cursorRow.load(std::memory_order_relaxed);
}

int getCursorColumn() {
    return cursorColumn.load(std::memory_order_relaxed);
}

void setTerminalSpeed(int value) {
    terminalSpeed.store(value, std::memory_order_relaxed);
}

int getTerminalSpeed() {
    return terminalSpeed.load(std::memory_order_relaxed);
}

std::uint32_t outputDelay(int speed, std::uint32_t previousTick, std::uint32_t now) {
    // A speed of 0 would divide by zero; like a negative speed it means "as fast as possible".
    if (speed <= 0) return 0;
    const auto interval = static_cast<std::uint32_t>(1000 / speed);
    // Measured as an unsigned difference, so a tick counter that wraps between two characters
    // paces as if it had not.
    const std::uint32_t elapsed = now - previousTick;
    return elapsed >= interval ? 0 : interval - elapsed;
}

} // namespace tesk
