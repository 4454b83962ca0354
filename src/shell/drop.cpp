/*
 * Opens each dropped path as a text or a binary memory image. openDroppedFiles takes the waiting
 * paths and hands them one by one to openDroppedFile, which reads the start of the file, then
 * walks a fixed table of kinds and lets the first that claims the file open it by its path. The
 * text kind goes by the extension or, failing that, by the look of the first bytes; the binary
 * kind takes whatever is left.
 */
#include "shell/drop.h"

#include "cfile.h"
#include "messages.h"
#include "prompts/memory_image.h"
#include "shell/clipboard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace tesk {
namespace {

struct DroppedFile {
    const std::string& path;
    std::string extension; // lower case, with its dot; empty when the name has none
    std::string head;      // the first dropHeadBytes of the file, or all of a shorter one
};

// A new kind has to stand before the one that uses anyFile: the walk ends at the first claim, so
// an entry after it would never be reached.
struct DropKind {
    const char* name;
    bool (*claims)(const DroppedFile& file);
    void (*open)(const std::string& path);
};

bool isTextImage(const DroppedFile& file) {
    static constexpr std::array<std::string_view, 3> extensions{".txt", ".mon", ".hex"};
    return std::find(extensions.begin(), extensions.end(), file.extension) != extensions.end() ||
           looksLikeTextImage(file.head);
}

bool anyFile(const DroppedFile&) {
    return true;
}

void openTextImage(const std::string& path) {
    loadTextMemoryFile(path.c_str());
}

void openBinaryImage(const std::string& path) {
    promptLoadBinaryFile(path.c_str());
}

// In order: the first kind that claims a file opens it.
constexpr std::array<DropKind, 2> dropKinds{{
    {"text memory image", isTextImage, openTextImage},
    {"binary memory image", anyFile, openBinaryImage},
}};

std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "/tmp/v1.2/game" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

void startDrops() {
    acceptDrops();
}

void openDroppedFiles() {
    std::vector<std::string> paths;
    if (!takeDroppedFiles(paths)) return;
    for (const std::string& path : paths)
        openDroppedFile(path);
}

void openDroppedFile(const std::string& path) {
    CFile file = CFile::openRegularFile(path.c_str(), "rb");
    if (!file) {
        reportLine("Could not open " + path);
        return;
    }
    DroppedFile dropped{path, extensionOf(path), std::string(dropHeadBytes, '\0')};
    // The buffer shrinks to what fread returned, so a short file leaves no zero padding, which
    // would make the printable test fail.
    dropped.head.resize(std::fread(dropped.head.data(), 1, dropped.head.size(), file.get()));
    file.close();
    for (const DropKind& kind : dropKinds) {
        if (kind.claims(dropped)) {
            kind.open(path);
            return;
        }
    }
}

bool looksLikeTextImage(std::string_view head) {
    const bool printable = std::all_of(head.begin(), head.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 && byte < 0x7F) || c == '\t' || c == '\r' || c == '\n';
    });
    if (!printable) return false;
    for (std::size_t at = 0; at < head.size();) {
        // Without a further newline, npos minus at still exceeds what is left, and substr cuts the
        // line at the end of head.
        const std::string_view line = head.substr(at, head.find('\n', at) - at);
        if (line.size() >= 5 && std::all_of(line.begin(), line.begin() + 4, isHexDigit) &&
            line[4] == ':')
            return true;
        at += line.size() + 1;
    }
    return false;
}

} // namespace tesk
