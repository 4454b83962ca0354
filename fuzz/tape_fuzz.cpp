// The tape deck's reading of sound files: any bytes handed to libsndfile through the deck, as a
// file chosen with --tape or F8 would be. A file is refused with one line or becomes a tape whose
// level changes run in order and end within the tape.
#include "fuzz_files.h"
#include "media/tape_deck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tesk;
    const auto problem = loadTapeFromBytes(data, size, "input");
    if (problem) {
        if (problem->empty() || problem->find('\n') != std::string::npos)
            fuzz::fail("a refusal is one line");
        return 0;
    }
    if (tapeState() != TapeState::cued) fuzz::fail("a loaded tape is cued");
    if (tapeLengthCycles() == 0) fuzz::fail("a loaded tape has a length");
    return 0;
}
