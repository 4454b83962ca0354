/*
 * Emulates the card as a ROM array, one output bit and a pointer to the tape behind it. Bus
 * accesses arrive in aciRead and aciWrite, which flip the output through flip and sample the tape
 * through inputHigh, both stamped with trueCycles. The plugged flag, the tape and the watcher are
 * atomics, so they can be changed from another thread; the output bit is not.
 */
#include "machine/aci.h"

#include "cfile.h"
#include "machine/clock.h"
#include "rom_files.h"

#include <atomic>
#include <cstdio>

namespace tesk {
namespace {

std::array<Byte, 0x100> rom{};
std::atomic<bool> plugged{false};
std::atomic<const AciTape*> tape{nullptr};
std::atomic<void (*)(bool)> inputWatcher{nullptr};
bool output = false; // the emulation thread's own

void flip() {
    output = !output;
    if (const AciTape* t = tape.load(std::memory_order_acquire))
        t->outputFlipped(trueCycles, output);
}

bool inputHigh() {
    const AciTape* t = tape.load(std::memory_order_acquire);
    const bool high = t && t->inputLevel(trueCycles);
    if (auto* watcher = inputWatcher.load(std::memory_order_relaxed)) watcher(high);
    return high;
}

} // namespace

int plugAci() {
    CFile file = CFile::openRegularFile(romPath("aci.rom").c_str(), "rb");
    if (!file) return 0;
    // Zeroed, so a short image leaves zeros after its end; the live ROM is replaced only once the
    // read has succeeded.
    std::array<Byte, 0x100> image{};
    std::fread(image.data(), 1, image.size(), file.get());
    if (std::ferror(file.get())) return 0;
    plugAciWith(image);
    return 1;
}

// The release store comes last, so a thread that sees the card plugged also sees its ROM. The
// output goes low without the tape being told.
void plugAciWith(const std::array<Byte, 0x100>& image) {
    rom = image;
    output = false;
    plugged.store(true, std::memory_order_release);
}

void unplugAci() {
    plugged.store(false, std::memory_order_release);
}

bool aciPlugged() {
    return plugged.load(std::memory_order_acquire);
}

void setAciTape(const AciTape* newTape) {
    tape.store(newTape, std::memory_order_release);
}

const AciTape* getAciTape() {
    return tape.load(std::memory_order_acquire);
}

void setAciInputWatcher(void (*watcher)(bool high)) {
    inputWatcher.store(watcher, std::memory_order_release);
}

bool aciOutputLevel() {
    return output;
}

void setAciOutputLevel(bool level) {
    output = level;
}

const std::array<Byte, 0x100>& aciRom() {
    return rom;
}

Byte aciRead(Address address) {
    Byte offset = static_cast<Byte>(address & 0xFF);
    if (address >= aciRomFirst) return rom[offset];
    if ((offset & 0x80) == 0) {
        flip();
        return rom[offset];
    }
    if (inputHalfFlipsOutput) flip();
    const bool high = inputHigh(); // asked at every read, so a deck sees the program listen
    // With the input low, 0xC081 returns rom[0x80]; with it high, rom[0x81]. Even addresses return
    // the same byte at either level.
    if ((offset & 1) && high != lowLevelClearsBit0) offset &= 0xFE;
    return rom[offset];
}

Byte aciPeek(Address address) {
    return rom[address & 0xFF];
}

void aciWrite(Address address) {
    if (address >= aciRomFirst) return;
    if ((address & 0x80) == 0 || inputHalfFlipsOutput) flip();
}

} // namespace tesk
