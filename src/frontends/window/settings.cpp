#include "frontends/window/settings.h"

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

// How a value is read and written. A digit setting takes its value from the value's first
// character: the scale factor from its lowest two bits, a flag from its lowest bit; both are
// written as the digit 0x30 | value.
enum class Rule { scale, flag, decimal };

int valueOf(Rule rule, const char* value) {
    if (rule == Rule::decimal) return toInt(value);
    const int first = static_cast<unsigned char>(value[0]);
    if (rule == Rule::flag) return first & 0x01;
    // 0 would open a window without pixels; the default scale stands in for it.
    const int scale = first & 0x03;
    return scale != 0 ? scale : 2;
}

struct Setting {
    const char* key;
    Rule rule;
    void (*set)(int);
    int (*get)();
};

// In the order of the file.
constexpr std::array<Setting, 8> settings{{
    {"pixelSize", Rule::scale, setPixelSize, getPixelSize},
    {"scanline", Rule::flag, setScanline, getScanline},
    {"terminalSpeed", Rule::decimal, setTerminalSpeed, getTerminalSpeed},
    {"ram8k", Rule::flag, setRam8k, getRam8k},
    {"writeInRom", Rule::flag, setWriteInRom, getWriteInRom},
    {"fullscreen", Rule::flag, setFullscreen, getFullscreen},
    {"blinkCursor", Rule::flag, setBlinkCursor, getBlinkCursor},
    {"blockCursor", Rule::flag, setBlockCursor, getBlockCursor},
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
            setting.set(valueOf(setting.rule, value));
            return;
        }
    }
}

} // namespace

void loadSettings() {
    CFile file = CFile::openRegularFile(settingsPath, "r");
    if (!file) return;
    // A line longer than the buffer is read on as the next line.
    std::array<char, 256> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), file.get()))
        applyLine(line.data());
}

void saveSettings() {
    CFile file = CFile::createRegularFile(settingsPath, "w");
    if (!file) return;
    std::fputs(header, file.get());
    for (const Setting& setting : settings) {
        std::array<char, 64> line{};
        if (setting.rule == Rule::decimal)
            std::snprintf(line.data(), line.size(), "%s=%d\n", setting.key, setting.get());
        else
            std::snprintf(line.data(), line.size(), "%s=%c\n", setting.key,
                          static_cast<char>(0x30 | setting.get()));
        std::fputs(line.data(), file.get());
    }
}

} // namespace tesk
