#include "frontends/window/drop.h"

#include "cfile.h"
#include "frontends/common/key_queue.h"
#include "frontends/common/new_input.h"
#include "frontends/window/snapshot_keys.h"
#include "frontends/window/tape_keys.h"
#include "frontends/window/x11/clipboard.h"
#include "messages.h"
#include "prompts/memory_image.h"
#include "snapshot/snapshot_file.h"

#include <sndfile.h>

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

struct DropKind {
    const char* name;
    bool (*claims)(const DroppedFile& file);
    void (*open)(const std::string& path);
};

template <std::size_t n>
bool hasExtension(const DroppedFile& file, const std::array<std::string_view, n>& extensions) {
    return std::find(extensions.begin(), extensions.end(), file.extension) != extensions.end();
}

// Decoding no more than the magic number's eight bytes fails as "not a Tesk snapshot" when they
// are not the magic, and as cut short when they are: the reader looks at the magic first
// (docs/snapshot-format.md), so the number itself stays the reader's alone.
bool isSnapshot(const DroppedFile& file) {
    constexpr std::size_t magicBytes = 8;
    Snapshot unused;
    const auto problem = decodeSnapshot(reinterpret_cast<const std::uint8_t*>(file.head.data()),
                                        std::min(file.head.size(), magicBytes), file.path, unused);
    return problem && problem->problem != SnapshotProblem::notSnapshot;
}

bool isTextImage(const DroppedFile& file) {
    static constexpr std::array<std::string_view, 3> extensions{".txt", ".mon", ".hex"};
    return hasExtension(file, extensions) || looksLikeTextImage(file.head);
}

bool hasSoundName(const DroppedFile& file) {
    static constexpr std::array<std::string_view, 10> extensions{
        ".wav", ".aif", ".aiff", ".flac", ".ogg", ".oga", ".opus", ".mp3", ".au", ".snd"};
    return hasExtension(file, extensions);
}

bool opensAsSound(const std::string& path) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    if (!sound) return false;
    sf_close(sound);
    return true;
}

// A sound file's name claims it without a look inside, so that one the deck cannot read is told
// so as F8 tells it, not loaded as bytes; any other name, when libsndfile can open the file.
bool isSound(const DroppedFile& file) {
    return hasSoundName(file) || opensAsSound(file.path);
}

bool anyFile(const DroppedFile&) {
    return true;
}

// A dropped image is new input: back in time, the recorded future goes first (a tape's goes in
// chooseTape, a snapshot starts the record again as F3's does).
void openTextImage(const std::string& path) {
    cutFutureBeforeInput();
    loadTextMemoryFile(path.c_str());
}

// The address prompt takes the releases of keys held meanwhile.
void openBinaryImage(const std::string& path) {
    cutFutureBeforeInput();
    promptLoadBinaryFile(path.c_str());
    forgetHeldKeys();
}

// In order: the first kind that claims a file opens it. The snapshot goes first, as its magic
// number says what the file is whatever its name; no text image can start with it (its first
// byte is not ASCII).
constexpr std::array<DropKind, 4> dropKinds{{
    {"snapshot", isSnapshot, loadSnapshotNamed},
    {"text memory image", isTextImage, openTextImage},
    {"tape", isSound, chooseTape},
    {"binary memory image", anyFile, openBinaryImage},
}};

std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The kind that claims the file at path, or nothing when it is no regular file.
const DropKind* kindOf(const std::string& path) {
    CFile file = CFile::openRegularFile(path.c_str(), "rb");
    if (!file) return nullptr;
    DroppedFile dropped{path, extensionOf(path), std::string(dropHeadBytes, '\0')};
    dropped.head.resize(std::fread(dropped.head.data(), 1, dropped.head.size(), file.get()));
    file.close();
    for (const DropKind& kind : dropKinds)
        if (kind.claims(dropped)) return &kind;
    return nullptr; // not reached: the last kind takes every file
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
    if (const DropKind* kind = kindOf(path))
        kind->open(path);
    else
        reportLine("Could not open " + path);
}

bool isUnreadableSound(const std::string& path) {
    const DroppedFile file{path, extensionOf(path), {}};
    return hasSoundName(file) && !opensAsSound(path);
}

std::string_view dropKindOf(const std::string& path) {
    const DropKind* kind = kindOf(path);
    return kind ? kind->name : "";
}

bool looksLikeTextImage(std::string_view head) {
    const bool printable = std::all_of(head.begin(), head.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 && byte < 0x7F) || c == '\t' || c == '\r' || c == '\n';
    });
    if (!printable) return false;
    for (std::size_t at = 0; at < head.size();) {
        const std::string_view line = head.substr(at, head.find('\n', at) - at);
        if (line.size() >= 5 && std::all_of(line.begin(), line.begin() + 4, isHexDigit) &&
            line[4] == ':')
            return true;
        at += line.size() + 1;
    }
    return false;
}

} // namespace tesk
