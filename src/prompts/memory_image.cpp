/*
 * Runs the load and save dialogues as small state machines driven by the prompt: each Return calls
 * loadMemoryStep or saveMemoryStep, and promptStep tells which question was answered. Every answer
 * is typed into the same promptInput, so the path, the mode and the start address are kept in
 * variables here until the last step needs them. A step returns 1 once the next question is drawn
 * and 0 to end the dialogue, after success and failure alike.
 */
#include "prompts/memory_image.h"

#include "cfile.h"
#include "prompts/hex_field.h"
#include "prompts/image_files.h"
#include "prompts/prompt.h"

#include <array>
#include <cstdio>
#include <optional>

namespace tesk {
namespace {

// As large as promptInput, so the longest path that can be typed is copied whole.
std::array<char, promptCapacity + 1> memoryImagePath{};
char memoryImageMode = 0;
int memoryImageStart = 0;

bool isText(char mode) {
    return mode == 'A' || mode == 'a';
}
bool isBinary(char mode) {
    return mode == 'B' || mode == 'b';
}

// The number ends at the first character that is no hex digit, and the cast keeps 16 bits: "300"
// is 0x0300, "3G" is 0x0003 and "-1" becomes 0xFFFF.
std::optional<Address> readAddress(const char* text) {
    const auto value = readHexField(text, 4);
    if (!value) return std::nullopt;
    return static_cast<Address>(*value);
}

// The first step of both dialogues: keep the file name, then ask for the format.
int takePathAskMode() {
    std::snprintf(memoryImagePath.data(), memoryImagePath.size(), "%s", promptInput.data());
    drawPromptText("Enter (A)scii or (B)inary:");
    // Limits the answer to the question just drawn; the path has already been copied out of
    // promptInput.
    promptMaxLength = 1;
    return 1;
}

void askStart() {
    drawPromptText("Enter starting address:");
    promptMaxLength = 4;
}

void reportOpenFailure(const char* path) {
    std::fprintf(stderr, "Could not open %s\n", path);
}

void reportSave(SaveResult result, const char* path) {
    if (result == SaveResult::notOpened) reportOpenFailure(path);
    if (result == SaveResult::notWritten) std::fprintf(stderr, "Could not write %s\n", path);
}

void loadText(const char* path) {
    if (!loadTextImage(path)) reportOpenFailure(path);
}

// A file that cannot be opened is reported before a bad start address.
void loadBinary(const char* path, const char* startAnswer) {
    const auto start = readAddress(startAnswer);
    if (!start) {
        // Opened only to choose the message: a missing file matters more to the operator than the
        // address. With a good address this is skipped and loadBinaryImage opens the file itself.
        if (!CFile::openRegularFile(path, "rb"))
            reportOpenFailure(path);
        else
            std::fprintf(stderr, "Invalid address for start\n");
        return;
    }
    if (!loadBinaryImage(path, *start)) reportOpenFailure(path);
}

} // namespace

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
        // An empty answer leaves the terminating zero here, which matches neither format and is
        // refused below.
        memoryImageMode = promptInput[0];
        if (isText(memoryImageMode)) {
            loadText(memoryImagePath.data());
            return 0;
        }
        if (isBinary(memoryImageMode)) {
            askStart();
            return 1;
        }
        std::fprintf(stderr, "Invalid character for mode\n");
        return 0;
    case 3:
        loadBinary(memoryImagePath.data(), promptInput.data());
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
        // Must be stored now, because the end address is typed over this answer in promptInput.
        memoryImageStart = *start;
        // The limit of four characters that askStart set still holds for this answer.
        drawPromptText("Enter ending address:");
        return 1;
    }
    case 4: {
        // An end equal to the start is accepted and saves one byte. The test for a missing value
        // has to come before the comparison, which reads it.
        const auto end = readAddress(promptInput.data());
        const auto start = static_cast<Address>(memoryImageStart);
        // A range that ends before it starts is refused before the file is opened, so an
        // existing file is left as it was.
        if (!end || *end < start) {
            std::fprintf(stderr, "Invalid address for end\n");
            return 0;
        }
        const char* path = memoryImagePath.data();
        reportSave(isText(memoryImageMode) ? saveTextImage(path, start, *end)
                                           : saveBinaryImage(path, start, *end),
                   path);
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace tesk
