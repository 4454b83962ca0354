/*
 * Moves programs between files and the emulated memory, as hexadecimal text or raw bytes. Loading
 * makes one store per byte at an address cut to 16 bits and tallies what it stored for the caller.
 * Saving opens the file first, copies the range out of memory, writes from that copy and lets
 * closeSaved decide whether the data arrived.
 */
#include "media/image_files.h"

#include "cfile.h"
#include "convert.h"
#include "machine/memory.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace tesk {
namespace {

constexpr std::size_t lineBuffer = 1024; // fgets takes up to 1023 characters per read

// The name written into the text image's header: after the last '/', else after the last '\'.
std::string_view baseName(std::string_view path) {
    std::size_t cut = path.rfind('/');
    // A backslash counts only when the path has no '/', so "a/b\c" gives "b\c".
    if (cut == std::string_view::npos) cut = path.rfind('\\');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// A full disk or a failing device must not pass for a saved image.
SaveResult closeSaved(CFile& file) {
    // The error flag is read first because the stream is gone after the close. The close counts
    // too, since buffered bytes may only be written then.
    const bool failed = std::ferror(file.get()) != 0;
    return file.close() != 0 || failed ? SaveResult::notWritten : SaveResult::saved;
}

// Writes the byte fields of one line, which begin at `first`, from address on; returns how many
// bytes it wrote.
unsigned loadByteFields(const char* line, std::size_t first, Address address) {
    const std::size_t length = std::strlen(line);
    unsigned count = 0;
    for (std::size_t position = first; position < length; position += 3) {
        const auto value = readHexField(line + position, 2);
        // With "0300: A9 00 " and its newline, the fields start at 6 and 9; position 12 holds the
        // newline, so the count is 2.
        if (!value) break;
        writeByteFromOutside(static_cast<Address>(address + count), static_cast<Byte>(*value));
        ++count;
    }
    return count;
}

} // namespace

int loadTextImage(const char* path, LoadedBytes* loaded) {
    CFile file = CFile::openRegularFile(path, "r");
    if (!file) return 0;
    LoadedBytes written;
    const auto count = [&](Address at, unsigned bytes) {
        // Address lines without bytes leave the count at 0, so first comes from the line that
        // really stores something.
        if (written.count == 0) written.first = at;
        written.count += bytes;
        return bytes;
    };
    std::array<char, lineBuffer> line{};
    std::optional<Address> next; // where a continuation line goes on
    while (std::fgets(line.data(), static_cast<int>(line.size()), file.get())) {
        if (line[0] == '/' || line[0] == '\n') continue;
        if (line[0] == ':' && line[1] == ' ') {
            // A continuation before any address line is dropped. After eight bytes at 0300 next is
            // 0308, and further continuations move it on by their own bytes.
            if (next)
                *next = static_cast<Address>(*next +
                                             count(*next, loadByteFields(line.data(), 2, *next)));
            continue;
        }
        const auto address = readHexField(line.data(), 4);
        if (!address) continue;
        const auto at = static_cast<Address>(*address);
        next = static_cast<Address>(at + count(at, loadByteFields(line.data(), 6, at)));
    }
    if (loaded) *loaded = written;
    return 1;
}

int loadBinaryImage(const char* path, Address start, LoadedBytes* loaded) {
    CFile file = CFile::openRegularFile(path, "rb");
    if (!file) return 0;
    std::fseek(file.get(), 0, SEEK_END);
    const long length = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    long i = 0;
    for (; i < length; ++i) {
        const int ch = std::fgetc(file.get());
        // Should the file shrink after it was measured, i still equals the bytes stored.
        if (ch == EOF) break;
        writeByteFromOutside(static_cast<Address>(start + i), static_cast<Byte>(ch));
    }
    if (loaded) *loaded = {static_cast<std::size_t>(i), start};
    return 1;
}

SaveResult saveTextImage(const char* path, Address start, Address end) {
    CFile file(path, "w");
    if (!file) return SaveResult::notOpened;
    const std::vector<Byte> snapshot = copyMemoryRange(start, end);
    std::fputs("// Tesk Save - ", file.get());
    const std::string_view name = baseName(path);
    std::fwrite(name.data(), 1, name.size(), file.get());
    std::fputs("\n", file.get());
    std::array<char, 16> piece{};
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        const unsigned address = start + i;
        // From 0303 the first line holds five bytes, up to 0307, and the next starts at 0308.
        if (i == 0 || address % 8 == 0) {
            std::snprintf(piece.data(), piece.size(), "\n%04X: ", address);
            std::fputs(piece.data(), file.get());
        }
        std::snprintf(piece.data(), piece.size(), "%02X ", snapshot[i]);
        std::fputs(piece.data(), file.get());
    }
    return closeSaved(file);
}

SaveResult saveBinaryImage(const char* path, Address start, Address end) {
    CFile file(path, "wb");
    if (!file) return SaveResult::notOpened;
    const std::vector<Byte> snapshot = copyMemoryRange(start, end);
    // A short write sets the stream's error flag, which closeSaved turns into notWritten.
    std::fwrite(snapshot.data(), 1, snapshot.size(), file.get());
    return closeSaved(file);
}

} // namespace tesk
