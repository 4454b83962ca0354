#include "shell/settings.h"

#include "cfile.h"
#include "convert.h"
#include "machine/memory.h"
#include "screen/blink.h"
#include "screen/render.h"
#include "screen/terminal.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace tesk {
namespace {

constexpr const char* settingsPath = "tesk.cfg";
constexpr const char* header = "// Tesk Configuration - Do not change\n";

// The digit settings take their value from the first character of the value: the scale factor
// from its lowest two bits, a flag from its lowest bit.
int lowTwoBits(const char* value) {
    return static_cast<unsigned char>(value[0]) & 0x03;
}
int lowBit(const char* value) {
    return static_cast<unsigned char>(value[0]) & 0x01;
}

void applyPixelSize(const char* value) {
    // 0 would open a window without pixels; the default scale stands in for it.
    const int n = lowTwoBits(value);
    setPixelSize(n == 0 ? 2 : n);
}
void applyScanline(const char* value) {
    setScanline(lowBit(value));
}
void applyTerminalSpeed(const char* value) {
    setTerminalSpeed(toInt(value));
}
void applyRam8k(const char* value) {
    setRam8k(lowBit(value));
}
void applyWriteInRom(const char* value) {
    setWriteInRom(lowBit(value));
}
void applyFullscreen(const char* value) {
    setFullscreen(lowBit(value));
}
void applyBlinkCursor(const char* value) {
    setBlinkCursor(lowBit(value));
}
void applyBlockCursor(const char* value) {
    setBlockCursor(lowBit(value));
}

struct Setting {
    const char* key;
    void (*apply)(const char* value);
    int (*get)();
    bool decimal; // written with "%d" rather than as one digit
};

// In the order of the file.
constexpr std::array<Setting, 8> settings{{
    {"pixelSize", applyPixelSize, getPixelSize, false},
    {"scanline", applyScanline, getScanline, false},
    {"terminalSpeed", applyTerminalSpeed, getTerminalSpeed, true},
    {"ram8k", applyRam8k, getRam8k, false},
    {"writeInRom", applyWriteInRom, getWriteInRom, false},
    {"fullscreen", applyFullscreen, getFullscreen, false},
    {"blinkCursor", applyBlinkCursor, getBlinkCursor, false},
    {"blockCursor", applyBlockCursor, getBlockCursor, false},
}};

void applyLine(char* line) {
    if (line[0] == '/' || line[0] == '\n') return;
    if (char* newline = std::strrchr(line, '\n')) *newline = '\0';
    char* equals = std::strrchr(line, '=');
    if (!equals) return;
    *equals = '\0';
    const char* value = equals + 1;
    for (const Setting& setting : settings) {
        if (std::strcmp(line, setting.key) == 0) {
            setting.apply(value);
            return;
        }
    }
}

} // namespace

void loadSettings() {
    CFile file(settingsPath, "r");
    if (!file) return;
    // A line longer than the buffer is read on as the next line.
    std::array<char, 256> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), file.get()))
        applyLine(line.data());
}

void saveSettings() {
    CFile file(settingsPath, "w");
    if (!file) return;
    std::fputs(header, file.get());
    for (const Setting& setting : settings) {
        std::array<char, 64> line{};
        if (setting.decimal)
            std::snprintf(line.data(), line.size(), "%s=%d\n", setting.key, setting.get());
        else
            std::snprintf(line.data(), line.size(), "%s=%c\n", setting.key,
                          static_cast<char>(0x30 | setting.get()));
        std::fputs(line.data(), file.get());
    }
}

} // namespace tesk
