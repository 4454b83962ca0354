/*
 * Assembles the whole PNG in memory, then writes it in one go, so a picture with too many colours
 * is refused before the output is opened. One pass over the pixels numbers the colours, and that
 * count sets the bit depth used to pack the rows. The packed rows are wrapped as a zlib stream,
 * and each part is framed as a chunk with its own checksum.
 */
#include "png_writer.h"

#include "cfile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace tesk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// CRC-32 remainders for each byte value, in the reflected form PNG requires, built at compile
// time.
constexpr std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

void put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, while the checksum also covers the four type letters.
void chunk(Bytes& out, const char* type, const Bytes& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : typed)
        crc = crcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, crc ^ 0xFFFFFFFFu);
}

// A zlib stream of stored blocks.
Bytes storedZlib(const Bytes& raw) {
    Bytes out{0x78, 0x01};
    std::size_t offset = 0;
    // The loop body runs once even for empty input, because a deflate stream needs a final block.
    // 70000 bytes become a block of 65535 flagged 0 and one of 4465 flagged 1.
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - offset, 65535);
        const bool last = offset + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                   raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    // Adler-32 runs over the raw bytes only, not the block headers, and is stored high byte first,
    // unlike the block lengths.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, b << 16 | a);
    return out;
}

} // namespace

bool writePng(const Picture& picture, const std::string& path) {
    std::map<std::uint32_t, std::uint8_t> palette;
    for (std::uint32_t pixel : picture.pixels) {
        if (palette.count(pixel)) continue;
        if (palette.size() == 256) return false;
        palette.emplace(pixel, static_cast<std::uint8_t>(palette.size()));
    }
    // Depth doubles because PNG allows only 1, 2, 4 or 8 bits here: 5 colours take 4 bits, 17 take
    // 8.
    int depth = 1;
    while ((std::size_t{1} << depth) < palette.size())
        depth *= 2;

    Bytes header;
    put32(header, static_cast<std::uint32_t>(picture.width));
    put32(header, static_cast<std::uint32_t>(picture.height));
    header.insert(header.end(), {static_cast<std::uint8_t>(depth), 3, 0, 0, 0});
    Bytes colours(palette.size() * 3);
    for (const auto& [pixel, index] : palette) {
        // The map iterates in colour order, so the index, given by first appearance, decides the
        // slot.
        const std::size_t at = std::size_t{index} * 3;
        colours[at] = static_cast<std::uint8_t>(pixel >> 16);
        colours[at + 1] = static_cast<std::uint8_t>(pixel >> 8);
        colours[at + 2] = static_cast<std::uint8_t>(pixel);
    }
    Bytes raw;
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(0); // no filter
        unsigned bits = 0;
        int used = 0;
        for (int x = 0; x < picture.width; ++x) {
            bits = bits << depth | palette[picture.at(x, y)];
            used += depth;
            if (used == 8) {
                raw.push_back(static_cast<std::uint8_t>(bits));
                bits = 0;
                used = 0;
            }
        }
        // Each row starts on a fresh byte, its leftover pixels moved to the high bits: three 2-bit
        // pixels shift left by 2.
        if (used) raw.push_back(static_cast<std::uint8_t>(bits << (8 - used)));
    }
    Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(file, "IHDR", header);
    chunk(file, "PLTE", colours);
    chunk(file, "IDAT", storedZlib(raw));
    chunk(file, "IEND", {});

    CFile out(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out.get()) == file.size();
    // Closing comes first so that it happens even after a short write; buffered data may fail only
    // then.
    return out.close() == 0 && written;
}

} // namespace tesk
