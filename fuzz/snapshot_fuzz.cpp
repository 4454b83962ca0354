// The snapshot reader on arbitrary files, read from a real file as F3 and --snapshot read them.
// An input whose first byte is odd (as the magic number's 0x89 is) is the file itself; one whose
// first byte is even is that byte and then a body of sections, which the target first wraps in
// a good header, zlib stream and CRC-32, so that the section parser is reached past the checks
// that guard it. Either way: a refused file leaves memory and the registers exactly as they
// were, with a message of one line that names the file; an accepted one is restored, the machine
// then holds what was decoded, and writing it again and reading that back gives the same machine.
#include "cpu/cpu.h"
#include "fuzz_files.h"
#include "machine/memory.h"
#include "snapshot/snapshot.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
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

    Snapshot decoded;
    const auto readProblem = readSnapshotFile("input.snap", decoded);
    const auto problem = loadSnapshot("input.snap");
    if (static_cast<bool>(readProblem) != static_cast<bool>(problem))
        fuzz::fail("reading and loading disagree");
    if (problem) {
        if (problem->message.find("input.snap") == std::string::npos ||
            problem->message.find('\n') != std::string::npos)
            fuzz::fail("the message is not one line naming the file");
        if (copyMemoryRange(0x0000, 0xFFFF) != memoryBefore || !(registers() == before))
            fuzz::fail("a refused file changed the machine");
        return 0;
    }
    if (copyMemoryRange(0x0000, 0xFFFF) != decoded.memory || PC != decoded.processor.pc ||
        trueCycles != decoded.processor.trueCycles)
        fuzz::fail("the machine is not what was decoded");
    const Bytes again = encodeSnapshot(captureMachine(), SnapshotCompression::bestSpeed);
    Snapshot back;
    if (decodeSnapshot(again.data(), again.size(), "again", back))
        fuzz::fail("a snapshot just written does not read back");
    if (back.memory != decoded.memory || back.processor.p != decoded.processor.p ||
        back.terminal.cells != decoded.terminal.cells ||
        back.terminal.cursorColumn != decoded.terminal.cursorColumn ||
        back.pia.kbdCr != decoded.pia.kbdCr || back.ram8k != decoded.ram8k)
        fuzz::fail("a snapshot written again reads back differently");
    return 0;
}
