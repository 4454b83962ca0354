// The machine's clock: trueCycles, the data-sheet cycles since start-up (cpu.h says how they
// are counted). The processor advances it; the cassette card stamps what it tells its tape with
// it, so the card needs no processor. Nobody clears it but the caller that owns the processor
// (start-up and the tests). It belongs to the thread that runs the processor.
#pragma once

#include <cstdint>

namespace tesk {

inline std::uint64_t trueCycles = 0;

} // namespace tesk
