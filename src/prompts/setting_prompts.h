// Three one-question dialogues on the prompt line (prompt.h) that set a value typed by the
// operator: the scale factor (Ctrl+P, "1" or "2"; 1 also switches the scan-line look off, and the
// video mode is opened anew at the new size), the terminal speed (Ctrl+T, a decimal number taken
// the way atoi takes it, stored as it is) and the IRQ/BRK vector (Ctrl+V, up to four hex digits
// written through the memory bus to 0xFFFE, low byte first, then 0xFFFF, so that a write-protected
// ROM page keeps its vector). A bad answer prints one line on standard error and changes nothing.
#pragma once

namespace tesk {

void promptPixelSize();
void promptTerminalSpeed();
void promptIrqVector();

int pixelSizeStep();
int terminalSpeedStep();
int irqVectorStep();

} // namespace tesk
