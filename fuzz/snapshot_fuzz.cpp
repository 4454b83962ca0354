// The snapshot reader on arbitrary files, read from a real file as F3 and --snapshot read them.
// An input whose first byte is odd (as the magic number's 0x89 is) is the file itself; one whose
// first byte is even is that byte and then a body of sections, which the target first wraps in
// a good header, zlib stream and CRC-32, so that the section parser is reached past the checks
// that guard it. Either way: a refused file leaves memory and the registers exactly as they
// were, with a message of one line that names the file; an accepted one is restored, the machine
// then holds what was decoded (the cassette card plugged in or out as it says, with its flip-flop
// and ROM), and writing it again and reading that back gives the same machine. The scratch folder
// holds a short tape, tape.wav, for a cassette section to name.
#include "cpu/cpu.h"
#include "fuzz_files.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "media/tape_deck.h"
#include "snapshot/snapshot.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void le(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes wrapBody(const std::uint8_t* body, std::size_t size) {
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    Bytes packed(packedSize);
    if (compress(packed.data(), &packedSize, body, static_cast<uLong>(size)) != Z_OK)
        tesk::fuzz::fail("zlib could not compress the body");
    packed.resize(packedSize);
    Bytes file = {0x89, 'T', 'E', 'S', 'K', 0x0D, 0x0A, 0x1A};
    le(file, 1, 2);
    le(file, 0, 2);
    le(file, size, 4);
    le(file, packed.size(), 4);
    file.insert(file.end(), packed.begin(), packed.end());
    le(file, crc32(0, file.data(), static_cast<uInt>(file.size())), 4);
    return file;
}

// A tenth of a second of a 500 Hz square wave, as an 8 kHz 16-bit mono WAV file.
void writeShortTape(const char* path) {
    constexpr std::uint32_t samples = 800;
    Bytes wav = {'R', 'I', 'F', 'F'};
    le(wav, 36 + 2 * samples, 4);
    for (char c : std::string("WAVEfmt "))
        wav.push_back(static_cast<std::uint8_t>(c));
    le(wav, 16, 4);
    le(wav, 1, 2);    // PCM
    le(wav, 1, 2);    // mono
    le(wav, 8000, 4); // samples a second
    le(wav, 16000, 4);
    le(wav, 2, 2);
    le(wav, 16, 2);
    for (char c : std::string("data"))
        wav.push_back(static_cast<std::uint8_t>(c));
    le(wav, 2 * samples, 4);
    for (std::uint32_t i = 0; i < samples; ++i)
        le(wav, (i / 8) % 2 ? 0x6000 : 0xA000, 2);
    tesk::fuzz::writeInput(path, wav.data(), wav.size());
}

struct Registers {
    tesk::Address pc;
    tesk::Byte a, x, y, s, p;
    std::uint64_t cycles;
    bool operator==(const Registers&) const = default;
};

Registers registers() {
    using namespace tesk;
    return {PC, A, X, Y, S, P, trueCycles};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tesk::fuzz::openUnpacedScreen();
    tesk::fuzz::enterScratchDirectory();
    writeShortTape("tape.wav");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tesk;
    if (size > 0 && data[0] % 2 == 0) {
        const Bytes file = wrapBody(data + 1, size - 1);
        fuzz::writeInput("input.snap", file.data(), file.size());
    } else {
        fuzz::writeInput("input.snap", data, size);
    }
    const std::vector<Byte> memoryBefore = copyMemoryRange(0x0000, 0xFFFF);
    const Registers before = registers();
    const bool cardBefore = aciPlugged();

    Snapshot decoded;
    const auto readProblem = readSnapshotFile("input.snap", decoded);
    const auto problem = loadSnapshot("input.snap");
    if (static_cast<bool>(readProblem) != static_cast<bool>(problem))
        fuzz::fail("reading and loading disagree");
    if (problem) {
        if (problem->message.find("input.snap") == std::string::npos ||
            problem->message.find('\n') != std::string::npos)
            fuzz::fail("the message is not one line naming the file");
        if (copyMemoryRange(0x0000, 0xFFFF) != memoryBefore || !(registers() == before) ||
            aciPlugged() != cardBefore)
            fuzz::fail("a refused file changed the machine");
        return 0;
    }
    if (copyMemoryRange(0x0000, 0xFFFF) != decoded.memory || PC != decoded.processor.pc ||
        trueCycles != decoded.processor.trueCycles)
        fuzz::fail("the machine is not what was decoded");
    if (aciPlugged() != decoded.cassette.has_value() ||
        (decoded.cassette &&
         (aciOutputLevel() != decoded.cassette->output || aciRom() != decoded.cassette->rom)))
        fuzz::fail("the cassette card is not what was decoded");
    // The tape is where it was saved, or, when its file did not read, out of the deck.
    if (decoded.cassette && tapeState() != TapeState::none &&
        tapePositionCycles() > decoded.cassette->deck.position)
        fuzz::fail("the tape is past its saved place");
    const Bytes again = encodeSnapshot(captureMachine(), SnapshotCompression::bestSpeed);
    Snapshot back;
    if (decodeSnapshot(again.data(), again.size(), "again", back))
        fuzz::fail("a snapshot just written does not read back");
    if (back.memory != decoded.memory || back.processor.p != decoded.processor.p ||
        back.terminal.cells != decoded.terminal.cells ||
        back.terminal.cursorColumn != decoded.terminal.cursorColumn ||
        back.pia.kbdCr != decoded.pia.kbdCr || back.ram8k != decoded.ram8k ||
        back.cassette.has_value() != decoded.cassette.has_value())
        fuzz::fail("a snapshot written again reads back differently");
    return 0;
}
