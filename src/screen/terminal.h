// The 40 x 24 text buffer of the emulated display, with its cursor, scrolling and output pace.
#pragma once

#include <cstdint>

namespace tesk {

void resetTerminal();
void putTerminalChar(std::uint8_t c);
void scrollTerminal();
void destroyScreenLock();

void setTerminalSpeed(int value);
int getTerminalSpeed();

} // namespace tesk
