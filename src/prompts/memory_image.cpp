/*
 * Runs the load and save dialogues as step handlers for runPrompt. Each Return calls the handler,
 * which picks its action from promptStep and checks the answer in promptInput; it then draws the
 * next question and returns 1, or finishes with a result or an error and returns 0. Because the
 * handler returns between questions, the path, format and start address wait in file-level
 * variables until the last step needs them. A load whose file is already chosen enters further
 * along, at loadText or binaryStartStep.
 */
#include "prompts/memory_image.h"

#include "cfile.h"
#include "convert.h"
#include "media/image_files.h"
#include "messages.h"
#include "prompts/prompt.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace tesk {
namespace {

std::string memoryImagePath; // the file prompt's answer, used as typed
char memoryImageMode = 0;
int memoryImageStart = 0;

bool isText(char mode) {
    return mode == 'A' || mode == 'a';
}
bool isBinary(char mode) {
    return mode == 'B' || mode == 'b';
}

// An empty answer, or one that does not begin with a hexadecimal number, gives nothing. Reading
// stops at the first other character, so "3G" gives 3.
std::optional<Address> readAddress(const char* text) {
    const auto value = readHexField(text, 4);
    if (!value) return std::nullopt;
    return static_cast<Address>(*value);
}

// The first step of both dialogues: keep the file name, then ask for the format.
int takePathAskMode() {
    // The path is copied because the next answer is typed into the same buffer. The new limit of
    // one character takes effect at the next key, as the prompt reads promptMaxLength each time.
    memoryImagePath = promptInput.data();
    drawPromptText("Enter (A)scii or (B)inary:");
    promptMaxLength = 1;
    return 1;
}

void askStart() {
    drawPromptText("Enter starting address:");
    promptMaxLength = 4;
}

std::string hex4(unsigned value) {
    std::array<char, 8> text{};
    // The mask keeps the result to four digits, so it fits the buffer with its closing zero: 0x280
    // becomes "0280".
    std::snprintf(text.data(), text.size(), "%04X", value & 0xFFFF);
    return text.data();
}

void reportOpenFailure(const char* path) {
    reportLine(std::string("Could not open ") + path);
}

void reportLoaded(const LoadedBytes& loaded) {
    // With nothing loaded there is no first byte, so the note names no address.
    if (loaded.count == 0) {
        noteLine("loaded 0 bytes", reportMs);
        return;
    }
    noteLine("loaded " + std::to_string(loaded.count) + (loaded.count == 1 ? " byte" : " bytes") +
                 " at " + hex4(loaded.first),
             reportMs);
}

void reportSave(SaveResult result, const char* path, Address start, Address end) {
    if (result == SaveResult::notOpened) reportOpenFailure(path);
    if (result == SaveResult::notWritten) reportLine(std::string("Could not write ") + path);
    if (result == SaveResult::saved)
        noteLine("saved " + hex4(start) + "." + hex4(end) + " to " + path, reportMs);
}

void loadText(const char* path) {
    LoadedBytes loaded;
    if (!loadTextImage(path, &loaded))
        reportOpenFailure(path);
    else
        reportLoaded(loaded);
}

// A file that cannot be opened is reported before a bad start address.
void loadBinary(const char* path, const char* startAnswer) {
    const auto start = readAddress(startAnswer);
    if (!start) {
        if (!CFile::openRegularFile(path, "rb"))
            reportOpenFailure(path);
        else
            reportLine("Invalid address for start");
        return;
    }
    LoadedBytes loaded;
    if (!loadBinaryImage(path, *start, &loaded))
        reportOpenFailure(path);
    else
        reportLoaded(loaded);
}

// The one question of a binary load whose file is already known.
int binaryStartStep() {
    loadBinary(memoryImagePath.data(), promptInput.data());
    return 0;
}

} // namespace

void promptLoadMemory() {
    // The limit is set before every dialogue because the previous one leaves its own last value,
    // such as 4 after an address.
    promptMaxLength = static_cast<int>(promptCapacity);
    runPrompt("Enter file to load:", loadMemoryStep);
}

void loadTextMemoryFile(const char* path) {
    loadText(path);
}

void promptLoadBinaryFile(const char* path) {
    memoryImagePath = path;
    promptMaxLength = 4;
    // The handler returns 0 whatever promptStep says, so this dialogue ends after one answer.
    runPrompt("Enter starting address:", binaryStartStep);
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
        // An empty answer leaves a zero here, which matches neither format and is refused below.
        memoryImageMode = promptInput[0];
        if (isText(memoryImageMode)) {
            loadText(memoryImagePath.data());
            return 0;
        }
        if (isBinary(memoryImageMode)) {
            askStart();
            return 1;
        }
        reportLine("Invalid character for mode");
        return 0;
    case 3:
        return binaryStartStep();
    default:
        return 0;
    }
}

int saveMemoryStep() {
    switch (promptStep) {
    case 1:
        return takePathAskMode();
    case 2:
        // The format is checked now but used only in step 4, after both addresses are known.
        memoryImageMode = promptInput[0];
        if (!isText(memoryImageMode) && !isBinary(memoryImageMode)) {
            reportLine("Invalid character for mode");
            return 0;
        }
        askStart();
        return 1;
    case 3: {
        const auto start = readAddress(promptInput.data());
        if (!start) {
            reportLine("Invalid address for start");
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
            // An end equal to the start passes; 0300 followed by 02FF is refused.
            reportLine("Invalid address for end");
            return 0;
        }
        const char* path = memoryImagePath.data();
        reportSave(isText(memoryImageMode) ? saveTextImage(path, start, *end)
                                           : saveBinaryImage(path, start, *end),
                   path, start, *end);
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace tesk
