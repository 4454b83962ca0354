// The two memory-image file formats: hexadecimal text and raw binary, read into and written from
// the emulated memory. The dialogues (memory_image.h) and anything else that loads or saves a
// program use these; none of them prints anything, so each caller reports in its own words.
//
// Text image, as saved: a header line "// Tesk Save - <base name>", then lines of up to eight
// bytes, each starting with its four-digit address, ": " and the bytes as two digits and a space
// each ("0300: A9 00 8D 12 D0 "). The first line starts at the start address, every other one at
// a multiple of 8; the file ends after the last byte's space. On loading, lines that begin with
// '/' or are empty are skipped, as are lines without an address; the byte fields sit at columns
// 6, 9, 12, ... and a field that is no hex number ends its line. A line that begins with ": "
// and carries no address continues where the previous data line's bytes ended.
//
// Binary image: the bytes of the range and nothing else, loaded from a start address given
// apart, wrapping at 64 KiB. Loaded bytes go through writeByte, so the write protections and the
// PIA registers apply to them as to the processor's own stores; saves read the memory array
// itself. Only regular files are read: a directory, a device or a FIFO counts as a file that
// could not be opened.
#pragma once

#include "types.h"

#include <cstddef>

namespace tesk {

// What a load wrote: how many bytes, and the address of the first one in the file's order.
struct LoadedBytes {
    std::size_t count = 0;
    Address first = 0;
};

// 1 when the file was opened (a regular file) and read, 0 when it could not be opened. When
// loaded is given, it says what was written.
int loadTextImage(const char* path, LoadedBytes* loaded = nullptr);
int loadBinaryImage(const char* path, Address start, LoadedBytes* loaded = nullptr);

enum class SaveResult {
    saved,
    notOpened, // nothing was written
    notWritten // opened, but a write or the close failed (a full disk, a failing device)
};

// Write memory from start to end inclusive; end is not below start.
SaveResult saveTextImage(const char* path, Address start, Address end);
SaveResult saveBinaryImage(const char* path, Address start, Address end);

} // namespace tesk
