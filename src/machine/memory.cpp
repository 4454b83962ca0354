/*
 * Routes the accesses that the inline readByte and writeByte do not settle themselves, and gives
 * outside tools raw access to the same array. Reads in the device range reach readDevices; writes
 * from 0x2000 up reach writeAbove8k, which tries the PIA, then the card, then the protections.
 * Writes from outside the processor also widen one pending span, which takeOutsideWrites hands
 * over and empties, and call the watcher. The bytes and settings are separate atomics, so a copy
 * taken while the machine runs may mix older and newer bytes.
 */
#include "machine/memory.h"

#include "cfile.h"
#include "machine/aci.h"
#include "machine/pia.h"
#include "rom_files.h"

#include <array>
#include <atomic>
#include <cstdio>

namespace tesk {

namespace memoryDetail {
// Device addresses have bytes here too; raw access sees those, not the registers or the card.
std::array<std::atomic<Byte>, 0x10000> memory{};
}

namespace {

using memoryDetail::memory;
using memoryDetail::ramLimit8k;
constexpr Address romPage = 0xFF00; // first address of the monitor's page

std::atomic<int> ram8k{0};
std::atomic<void (*)(Address, Byte, bool)> outsideWriteWatcher{nullptr};
std::atomic<int> writeInRom{1};

// The four PIA registers in address order from piaFirst: KBD, KBDCR, DSP, DSPCR.
struct PiaRegister {
    Byte (*read)();
    void (*write)(Byte);
};
// The position is the address offset: 0xD012 is entry 2, DSP. Reordering the rows would cross the
// registers.
constexpr std::array<PiaRegister, 4> piaRegisters{{
    {readKbd, writeKbd},
    {readKbdCr, writeKbdCr},
    {readDsp, writeDsp},
    {readDspCr, writeDspCr},
}};

const PiaRegister& piaRegister(Address address) {
    return piaRegisters[static_cast<Address>(address - memoryDetail::piaFirst)];
}

} // namespace

int loadMonitorRom() {
    CFile rom = CFile::openRegularFile(romPath("monitor.rom").c_str(), "rb");
    if (!rom) return 0;
    // Read aside first, so a failed read leaves the ROM page as it was.
    std::array<Byte, 0x100> page{};
    const std::size_t got = std::fread(page.data(), 1, page.size(), rom.get());
    // A short image is fine, but one that fails while being read is not a monitor: report it as
    // missing rather than start a machine with an empty ROM page.
    if (std::ferror(rom.get())) return 0;
    // Stored directly, so the image loads even with writeInRom off.
    for (std::size_t i = 0; i < got; ++i)
        memory[romPage + i].store(page[i], std::memory_order_relaxed);
    return 1;
}

void clearMemory() {
    for (std::size_t a = 0; a < romPage; ++a)
        memory[a].store(0, std::memory_order_relaxed);
    // Lets an open debugger view learn that RAM changed.
    markOutsideWrites(0, romPage - 1);
}

Byte memoryDetail::readDevices(Address address) {
    if (isPia(address)) return piaRegister(address).read();
    // No lower bound is needed: readByte sends nothing below 0xC000 here.
    if (address < aciEnd && aciPlugged()) return aciRead(address);
    return memory[address].load(std::memory_order_relaxed);
}

// Everything at or above ramLimit8k: the PIA registers, the card, then the two protections.
void memoryDetail::writeAbove8k(Address address, Byte value) {
    // Devices come before the protections, so ram8k does not block the PIA or a plugged card.
    if (isPia(address)) {
        piaRegister(address).write(value);
        return;
    }
    if (address >= aciFirst && address < aciEnd && aciPlugged()) {
        aciWrite(address);
        return;
    }
    // The ROM page answers to writeInRom alone: with both settings on, 0xFEFF is ignored and
    // 0xFF00 is written.
    if (address >= romPage) {
        if (!writeInRom.load(std::memory_order_relaxed)) return;
    } else if (ram8k.load(std::memory_order_relaxed)) {
        return;
    }
    memory[address].store(value, std::memory_order_relaxed);
}

std::vector<Byte> copyMemoryRange(Address start, Address end) {
    std::vector<Byte> copy;
    if (end < start) return copy;
    // Both ends count: 0x0000 to 0xFFFF gives 65536 bytes.
    copy.resize(std::size_t{end} - start + 1);
    for (std::size_t i = 0; i < copy.size(); ++i)
        copy[i] = memory[start + i].load(std::memory_order_relaxed);
    return copy;
}

void copyMemoryInto(Address start, std::size_t count, Byte* destination) {
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = memory[start + i].load(std::memory_order_relaxed);
}

Byte peekMemory(Address address) {
    return memory[address].load(std::memory_order_relaxed);
}
void pokeMemory(Address address, Byte value) {
    memory[address].store(value, std::memory_order_relaxed);
}

namespace {

// No span: first above last.
constexpr unsigned noSpanFirst = 0x10000;
std::atomic<unsigned> writtenFirst{noSpanFirst};
std::atomic<unsigned> writtenLast{0};

} // namespace

// Grows the span to cover both old and new: marks at 0x300 and 0x500 give 0x300-0x500, untouched
// bytes between included. A failed exchange reloads seen, and the loop stops once another thread's
// bound already reaches as far.
void markOutsideWrites(Address first, Address last) {
    unsigned seen = writtenFirst.load(std::memory_order_relaxed);
    while (first < seen && !writtenFirst.compare_exchange_weak(seen, first))
        ;
    seen = writtenLast.load(std::memory_order_relaxed);
    while (last > seen && !writtenLast.compare_exchange_weak(seen, last))
        ;
}

std::optional<WrittenSpan> takeOutsideWrites() {
    // A plain load first, so polling with nothing marked costs no exchange.
    if (writtenFirst.load(std::memory_order_relaxed) == noSpanFirst) return std::nullopt;
    const unsigned first = writtenFirst.exchange(noSpanFirst);
    // If a first mark at 0x400 has stored its first but not yet its last, last is still 0 here and
    // the span becomes 0x400-0xFFFF.
    const unsigned last = writtenLast.exchange(0);
    if (first == noSpanFirst) return std::nullopt;
    // A mark between the two exchanges leaves its last for the next take: up to the top here.
    return WrittenSpan{static_cast<Address>(first),
                       static_cast<Address>(last < first ? 0xFFFF : last)};
}

// Goes through the devices and protections, yet marks and reports the address even when a
// protection dropped the value.
void writeByteFromOutside(Address address, Byte value) {
    writeByte(address, value);
    markOutsideWrites(address, address);
    if (auto* watcher = outsideWriteWatcher.load(std::memory_order_acquire))
        watcher(address, value, false);
}

void pokeMemoryFromOutside(Address address, Byte value) {
    pokeMemory(address, value);
    // Marked after the store: a take between the two would otherwise use up the mark before the
    // byte had changed.
    markOutsideWrites(address, address);
    if (auto* watcher = outsideWriteWatcher.load(std::memory_order_acquire))
        watcher(address, value, true);
}

void setOutsideWriteWatcher(void (*watcher)(Address address, Byte value, bool raw)) {
    outsideWriteWatcher.store(watcher, std::memory_order_release);
}

void setRam8k(int value) {
    ram8k.store(value, std::memory_order_relaxed);
}
int getRam8k() {
    return ram8k.load(std::memory_order_relaxed);
}
void setWriteInRom(int value) {
    writeInRom.store(value, std::memory_order_relaxed);
}
int getWriteInRom() {
    return writeInRom.load(std::memory_order_relaxed);
}

} // namespace tesk
