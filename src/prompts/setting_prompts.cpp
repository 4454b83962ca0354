#include "prompts/setting_prompts.h"

#include "convert.h"
#include "machine/memory.h"
#include "messages.h"
#include "prompts/prompt.h"
#include "screen/terminal.h"
#include "screen/video.h"

namespace tesk {

void promptPixelSize() {
    promptMaxLength = 1;
    runPrompt("Enter 1 or 2 for pixel size:", pixelSizeStep);
}

void promptTerminalSpeed() {
    // Ten characters are enough for 2147483647, the largest 32-bit int.
    promptMaxLength = 10;
    runPrompt("Enter terminal speed:", terminalSpeedStep);
}

void promptIrqVector() {
    promptMaxLength = 4;
    runPrompt("Enter IRQ/BRK vector:", irqVectorStep);
}

int pixelSizeStep() {
    const char answer = promptInput[0];
    if (answer != '1' && answer != '2') {
        reportLine("Invalid size for pixel");
        return 0;
    }
    DisplayMode mode = currentDisplayMode();
    mode.pixelSize = answer & 0x03;
    if (answer == '1') mode.scanline = 0; // one surface row per pixel leaves no room for a gap
    changeDisplayMode(mode);
    return 0;
}

int terminalSpeedStep() {
    setTerminalSpeed(toInt(promptInput.data()));
    return 0;
}

int irqVectorStep() {
    const auto raw = readHexField(promptInput.data(), 4);
    if (!raw) {
        reportLine("Invalid address for vector");
        return 0;
    }
    // The conversion takes a sign too: "-1" is -1, whose low byte is 0xFF and quotient 0.
    const int value = static_cast<int>(*raw);
    writeByteFromOutside(0xFFFE, static_cast<Byte>(value & 0xFF));
    writeByteFromOutside(0xFFFF, static_cast<Byte>(value / 256));
    return 0;
}

} // namespace tesk
