// The cassette interface card: a tape output flip-flop, a tape input comparator and a 256-byte
// ROM, answering at 0xC000-0xC1FF once it is plugged in.
//
// Unplugged (the default), the card does not exist and 0xC000-0xC1FF are plain memory, as they
// have always been. plugAci reads rom/aci.rom (found as the other images are, rom_files.h) and
// puts the card on the bus; from then on memory.cpp hands it every access to its range:
//   0xC100-0xC1FF  the ROM; writes are ignored;
//   0xC000-0xC0FF  the I/O page: every access flips the output flip-flop (reads and writes, in
//                  both halves of the page: inputHalfFlipsOutput), and a read returns the ROM
//                  byte at the low eight address bits, except that in 0xC080-0xC0FF an odd
//                  address reads the byte below it while the input is low (lowLevelClearsBit0),
//                  so a program tells the level from which of two bytes it got.
//
// Time on the card is the machine's clock, trueCycles (clock.h): the tape behind the card (a deck,
// media/tape_deck.h, or a test) is asked for the input level at the cycle of each read and told
// the cycle of each flip of the output, and both run at the real machine's clock
// (realCyclesPerSecond, emulation.h) whatever the host's speed or the pacing.
//
// It leaves alone everything else on the bus, and does not mirror itself into 0xC200-0xCFFF.
// The raw views of memory (peekMemory, copyMemoryRange, and so a memory image saved with
// Ctrl+S) see the RAM beneath the card, not its ROM.
#pragma once

#include "types.h"

#include <array>
#include <cstdint>

namespace tesk {

// What the card is connected to; every function is called on the thread that runs the processor.
struct AciTape {
    bool (*inputLevel)(std::uint64_t cycle);                // true for the high level
    void (*outputFlipped)(std::uint64_t cycle, bool level); // the flip-flop's new level
};

// Plugs the card in with the ROM image rom/aci.rom. Returns 1 when the image could be read, 0
// otherwise (the card is then not plugged). A short image fills only the start of the ROM.
int plugAci();
// Plugs the card in with the given ROM, for tests and tools.
void plugAciWith(const std::array<Byte, 0x100>& rom);
void unplugAci();
bool aciPlugged();

// The tape the card talks to; null (the default) leaves the input low and the output unheard.
void setAciTape(const AciTape* tape);

// The tape the card talks to now (null: none), so that a replay can put it back.
const AciTape* getAciTape();
// Called with the input level at every read of it by the program, on the processor's thread;
// null, the default, calls nothing.
void setAciInputWatcher(void (*watcher)(bool high));

bool aciOutputLevel();
// Sets the flip-flop without a flip heard by the tape: a snapshot's restore, by the thread that
// owns the machine.
void setAciOutputLevel(bool level);
const std::array<Byte, 0x100>& aciRom();

// These two are not facts anyone has measured on the card; each reading is kept here.
inline constexpr bool inputHalfFlipsOutput = true;
inline constexpr bool lowLevelClearsBit0 = true;

inline constexpr Address aciFirst = 0xC000;
inline constexpr Address aciRomFirst = 0xC100;
inline constexpr Address aciEnd = 0xC200; // one past the card's last address

// For memory.cpp: an access in the card's range while it is plugged.
Byte aciRead(Address address);
void aciWrite(Address address);

// For a debugger: the byte a read in the card's range returns while the input is high, without
// flipping the output or asking the tape.
Byte aciPeek(Address address);

} // namespace tesk
