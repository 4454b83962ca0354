// The 64 KiB address space as the processor sees it.
//
// One array of 65 536 bytes holds RAM and, in its top page (0xFF00-0xFFFF), the monitor image
// read from rom/monitor.rom. The four addresses 0xD010-0xD013 are not memory: readByte and
// writeByte hand them to the PIA (pia.h). Two settings make parts of the space read-only:
// ram8k (writes to 0x2000-0xFEFF are ignored) and writeInRom (when off, writes to the ROM page
// are ignored).
//
// With the cassette card plugged in (aci.h), 0xC000-0xC1FF are the card's; unplugged they are
// memory like the rest. The inline read path checks one range, 0xC000-0xD013, whatever is
// plugged, and sends it out of line; only there is it asked whether the card is plugged, so
// every other address reads exactly as fast as without the card.
//
// readByte/writeByte are the only way in for the processor, the memory-image loader and the
// vector prompt. The bytes are shared between the emulation thread and the main thread without a
// lock; each one is a relaxed atomic, so neither thread ever sees a torn or racy value.
#pragma once

#include "types.h"

#include <array>
#include <atomic>
#include <optional>
#include <vector>

namespace tesk {

// Fills the ROM page from "rom/monitor.rom" (at most 256 bytes; a shorter file fills only the
// start of the page). Returns 1 when the file could be opened and read, 0 otherwise; anything but
// a regular file (a directory, a device, a FIFO) counts as missing.
int loadMonitorRom();

// Sets RAM 0x0000-0xFEFF to zero; the ROM page is left alone.
void clearMemory();

inline Byte readByte(Address address);
inline void writeByte(Address address, Byte value);

// A copy of memory from start to end inclusive, straight from the array (no PIA register is
// read). Empty when end is below start.
std::vector<Byte> copyMemoryRange(Address start, Address end);
// The same copy of count bytes from start into a buffer the caller owns, which allocates
// nothing (the rewind ring's copies, taken on the emulation thread). start + count <= 0x10000.
void copyMemoryInto(Address start, std::size_t count, Byte* destination);

// Raw access to the array, bypassing the PIA and the protections: for tools and tests that
// load whole images, never for the emulated program.
Byte peekMemory(Address address);
void pokeMemory(Address address, Byte value);

// Writes from outside the processor (the operator's loads, the vector prompt, the debugger):
// writeByte or pokeMemory, then the outside-write watcher, if any, with raw set for the poke. The
// watcher runs on the calling thread, which should own the machine (a pause or a hold) for its
// time to mean anything; null, the default, watches nothing.
void writeByteFromOutside(Address address, Byte value);
void pokeMemoryFromOutside(Address address, Byte value);
void setOutsideWriteWatcher(void (*watcher)(Address address, Byte value, bool raw));

// The span of memory written from outside (the two calls above, or a whole machine put back)
// since it was last taken, so that a debugger's open memory view can be refreshed. Any thread
// marks; one reader takes. A write that races a take may be reported with the next span too.
struct WrittenSpan {
    Address first;
    Address last;
};
void markOutsideWrites(Address first, Address last);
std::optional<WrittenSpan> takeOutsideWrites();

void setRam8k(int value);
int getRam8k();
void setWriteInRom(int value);
int getWriteInRom();

// The processor makes every access through these two, so the plain-RAM case is inline; the PIA
// registers and the protected ranges go through the out-of-line routines in memory.cpp.
namespace memoryDetail {

constexpr Address piaFirst = 0xD010;     // KBD; DSPCR is piaFirst + 3
constexpr Address devicesFirst = 0xC000; // the card's range, then up to the PIA's last register
constexpr Address devicesSpan = piaFirst + 4 - devicesFirst;
constexpr Address ramLimit8k = 0x2000; // first address that a protection can cover

extern std::array<std::atomic<Byte>, 0x10000> memory;

Byte readDevices(Address address);
void writeAbove8k(Address address, Byte value);

constexpr bool isPia(Address address) {
    return static_cast<Address>(address - piaFirst) < 4;
}
constexpr bool mayBeDevice(Address address) {
    return static_cast<Address>(address - devicesFirst) < devicesSpan;
}

} // namespace memoryDetail

inline Byte readByte(Address address) {
    if (memoryDetail::mayBeDevice(address)) [[unlikely]]
        return memoryDetail::readDevices(address);
    return memoryDetail::memory[address].load(std::memory_order_relaxed);
}

inline void writeByte(Address address, Byte value) {
    if (address >= memoryDetail::ramLimit8k) [[unlikely]] {
        memoryDetail::writeAbove8k(address, value);
        return;
    }
    memoryDetail::memory[address].store(value, std::memory_order_relaxed);
}

} // namespace tesk
