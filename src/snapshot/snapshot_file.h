// The snapshot file format: a whole machine as one file, and back (docs/snapshot-format.md).
//
// A Snapshot holds every part of the machine that a program's future depends on: the processor,
// the 64 KiB of memory with the ROM page, the PIA, the terminal, the two memory protections, the
// cassette card and its tape deck when the card is plugged in, and a line of free-form metadata.
// encodeSnapshot turns one into the bytes of a file: a magic number, the format version, a
// zlib-compressed body of tagged sections each with its length, and a CRC-32 over everything before
// it. decodeSnapshot checks all of that before it hands anything back, so a caller that restores
// only a decoded Snapshot never half-restores a bad file; sections it does not know are skipped, a
// newer major version is refused.
//
// readSnapshotFile reads at most snapshotFileLimit bytes of a regular file and decodes them;
// writeSnapshotFile writes a temporary file in the same folder, flushes it to the disk and
// renames it over the name, so that a failed or interrupted write leaves what was there before.
// Every problem comes back as a kind and the one line that reports it, naming the file.
//
// Nothing here touches the running machine: taking and restoring are snapshot.h's job.
#pragma once

#include "cpu/cpu.h"
#include "machine/pia.h"
#include "media/tape_deck.h"
#include "screen/terminal.h"
#include "types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesk {

inline constexpr std::uint16_t snapshotMajorVersion = 1;
// The newest minor version this Tesk reads and writes; a file without the cassette card's
// section is written as minor version 0, which it is.
inline constexpr std::uint16_t snapshotMinorVersion = 1;
inline constexpr std::size_t snapshotFileLimit = 16u << 20; // 16 MiB, the largest file read

struct ProcessorState {
    Address pc = 0;
    Byte a = 0, x = 0, y = 0, s = 0, p = 0;
    std::int32_t cycleCount = 0;
    std::uint64_t trueCycles = 0;
    std::int32_t irqPending = 0;
    std::int32_t nmiPending = 0;
    bool resetPending = false;
};

// The cassette card (machine/aci.h) and its deck (media/tape_deck.h).
struct CassetteState {
    bool output = false;           // the output flip-flop
    std::array<Byte, 0x100> rom{}; // the card's ROM, as it was plugged in
    TapeDeckState deck;
};

struct Snapshot {
    ProcessorState processor;
    std::vector<Byte> memory = std::vector<Byte>(0x10000); // all of it, ROM page included
    PiaState pia;
    TerminalState terminal;
    bool ram8k = false;
    bool writeInRom = true;
    std::optional<CassetteState> cassette; // nothing: the card is not plugged in
    std::string metadata; // "key=value" lines: when it was taken, and by which Tesk
};

enum class SnapshotProblem {
    none,
    cannotOpen,   // missing or unreadable
    notRegular,   // a directory, a device, a FIFO
    tooLarge,     // over snapshotFileLimit
    notSnapshot,  // wrong magic number, or an older major version that never existed
    newerVersion, // a major version above ours
    truncated,    // shorter than its header says
    badCrc,       // the CRC-32 does not match
    damaged,      // the body does not unpack, or a section is missing, too short or impossible
    cannotWrite   // writing, flushing or renaming failed
};

struct SnapshotError {
    SnapshotProblem problem = SnapshotProblem::none;
    std::string message; // one line, naming the file
};

// Compression: bestSpeed for the rewind ring, the zlib default for files.
enum class SnapshotCompression { bestSpeed, normal };

std::vector<std::uint8_t> encodeSnapshot(const Snapshot& snapshot, SnapshotCompression compression);

// Checks everything and fills snapshot only when all is good; name goes into the message.
std::optional<SnapshotError> decodeSnapshot(const std::uint8_t* data, std::size_t size,
                                            const std::string& name, Snapshot& snapshot);

std::optional<SnapshotError> readSnapshotFile(const std::string& path, Snapshot& snapshot);
std::optional<SnapshotError> writeSnapshotFile(const std::string& path,
                                               const std::vector<std::uint8_t>& bytes);

// The metadata of a snapshot taken now: the time (UTC, ISO 8601) and the Tesk version.
std::string snapshotMetadataNow();

} // namespace tesk
