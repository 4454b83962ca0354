#include "prompts/memory_image.h"

#include "cfile.h"
#include "machine/memory.h"
#include "prompts/hex_field.h"
#include "prompts/prompt.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace tesk {
namespace {

std::array<char, promptCapacity + 1> memoryImagePath{};
char memoryImageMode = 0;
int memoryImageStart = 0;

constexpr std::size_t lineBuffer = 1024; // fgets takes up to 1023 characters per read

bool isText(char mode) {
    return mode == 'A' || mode == 'a';
}
bool isBinary(char mode) {
    return mode == 'B' || mode == 'b';
}

std::optional<Address> readAddress(const char* text) {
    const auto value = readHexField(text, 4);
    if (!value) return std::nullopt;
    return static_cast<Address>(*value);
}

// The first step of both dialogues: keep the file name, then ask for the format.
int takePathAskMode() {
    std::snprintf(memoryImagePath.data(), memoryImagePath.size(), "%s", promptInput.data());
    drawPromptText("Enter (A)scii or (B)inary:");
    promptMaxLength = 1;
    return 1;
}

void askStart() {
    drawPromptText("Enter starting address:");
    promptMaxLength = 4;
}

// The name written into the text image's header: after the last '/', else after the last '\'.
std::string_view baseName(std::string_view path) {
    std::size_t cut = path.rfind('/');
    if (cut == std::string_view::npos) cut = path.rfind('\\');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

void reportOpenFailure(const char* path) {
    std::fprintf(stderr, "Could not open %s\n", path);
}

// A full disk or a failing device must not pass for a saved image.
void closeSaved(CFile& file, const char* path) {
    const bool failed = std::ferror(file.get()) != 0;
    if (file.close() != 0 || failed) std::fprintf(stderr, "Could not write %s\n", path);
}

void saveTextImage(const char* path, Address start, Address end) {
    CFile file(path, "w");
    if (!file) return reportOpenFailure(path);
    const std::vector<Byte> snapshot = copyMemoryRange(start, end);
    std::fputs("// Tesk Save - ", file.get());
    const std::string_view name = baseName(path);
    std::fwrite(name.data(), 1, name.size(), file.get());
    std::fputs("\n", file.get());
    std::array<char, 16> piece{};
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        const unsigned address = start + i;
        if (i == 0 || address % 8 == 0) {
            std::snprintf(piece.data(), piece.size(), "\n%04X: ", address);
            std::fputs(piece.data(), file.get());
        }
        std::snprintf(piece.data(), piece.size(), "%02X ", snapshot[i]);
        std::fputs(piece.data(), file.get());
    }
    closeSaved(file, path);
}

void saveBinaryImage(const char* path, Address start, Address end) {
    CFile file(path, "wb");
    if (!file) return reportOpenFailure(path);
    const std::vector<Byte> snapshot = copyMemoryRange(start, end);
    std::fwrite(snapshot.data(), 1, snapshot.size(), file.get());
    closeSaved(file, path);
}

// Writes the byte fields of one line, which begin at `first`, from address on; returns how many
// bytes it wrote.
unsigned loadByteFields(const char* line, std::size_t first, Address address) {
    const std::size_t length = std::strlen(line);
    unsigned count = 0;
    for (std::size_t position = first; position < length; position += 3) {
        const auto value = readHexField(line + position, 2);
        if (!value) break;
        writeByte(static_cast<Address>(address + count), static_cast<Byte>(*value));
        ++count;
    }
    return count;
}

} // namespace

void loadTextImage(const char* path) {
    CFile file(path, "r");
    if (!file) return reportOpenFailure(path);
    std::array<char, lineBuffer> line{};
    std::optional<Address> next; // where a continuation line goes on
    while (std::fgets(line.data(), static_cast<int>(line.size()), file.get())) {
        if (line[0] == '/' || line[0] == '\n') continue;
        if (line[0] == ':' && line[1] == ' ') {
            if (next) *next = static_cast<Address>(*next + loadByteFields(line.data(), 2, *next));
            continue;
        }
        const auto address = readAddress(line.data());
        if (!address) continue;
        next = static_cast<Address>(*address + loadByteFields(line.data(), 6, *address));
    }
}

void loadBinaryImage(const char* path, const char* startAnswer) {
    CFile file(path, "rb");
    if (!file) return reportOpenFailure(path);
    const auto start = readAddress(startAnswer);
    if (!start) {
        std::fprintf(stderr, "Invalid address for start\n");
        return;
    }
    std::fseek(file.get(), 0, SEEK_END);
    const long length = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    for (long i = 0; i < length; ++i) {
        const int ch = std::fgetc(file.get());
        if (ch == EOF) break;
        writeByte(static_cast<Address>(*start + i), static_cast<Byte>(ch));
    }
}

void promptLoadMemory() {
    promptMaxLength = static_cast<int>(promptCapacity);
    runPrompt("Enter file to load:", loadMemoryStep);
}

void promptSaveMemory() {
    promptMaxLength = static_cast<int>(promptCapacity);
    runPrompt("Enter file to save:", saveMemoryStep);
}

int loadMemoryStep() {
    switch (promptStep) {
    case 1:
        return takePathAskMode();
    case 2:
        memoryImageMode = promptInput[0];
        if (isText(memoryImageMode)) {
            loadTextImage(memoryImagePath.data());
            return 0;
        }
        if (isBinary(memoryImageMode)) {
            askStart();
            return 1;
        }
        std::fprintf(stderr, "Invalid character for mode\n");
        return 0;
    case 3:
        loadBinaryImage(memoryImagePath.data(), promptInput.data());
        return 0;
    default:
        return 0;
    }
}

int saveMemoryStep() {
    switch (promptStep) {
    case 1:
        return takePathAskMode();
    case 2:
        memoryImageMode = promptInput[0];
        if (!isText(memoryImageMode) && !isBinary(memoryImageMode)) {
            std::fprintf(stderr, "Invalid character for mode\n");
            return 0;
        }
        askStart();
        return 1;
    case 3: {
        const auto start = readAddress(promptInput.data());
        if (!start) {
            std::fprintf(stderr, "Invalid address for start\n");
            return 0;
        }
        memoryImageStart = *start;
        drawPromptText("Enter ending address:");
        return 1;
    }
    case 4: {
        const auto end = readAddress(promptInput.data());
        const auto start = static_cast<Address>(memoryImageStart);
        // A range that ends before it starts is refused before the file is opened, so an
        // existing file is left as it was.
        if (!end || *end < start) {
            std::fprintf(stderr, "Invalid address for end\n");
            return 0;
        }
        if (isText(memoryImageMode))
            saveTextImage(memoryImagePath.data(), start, *end);
        else
            saveBinaryImage(memoryImagePath.data(), start, *end);
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace tesk
