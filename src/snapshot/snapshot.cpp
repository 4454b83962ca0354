/*
 * Copies the live machine into a Snapshot and writes a Snapshot back over the machine.
 * captureMachineInto and restoreMachine do the work, on the processor's globals and through the
 * other modules' own functions. Neither pauses anything, so takeSnapshot and restoreSnapshot wrap
 * them in pauseEmulation and resumeEmulation. Saving and loading a file are built on that pausing
 * pair.
 */
#include "snapshot/snapshot.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "media/tape_deck.h"
#include "messages.h"
#include "screen/terminal.h"

namespace tesk {
namespace {

// Before the processor's time moves: a recording under way catches up to the present first.
void restoreCassette(const Snapshot& snapshot) {
    if (!snapshot.cassette) {
        // The plain machine: C000-C1FF is memory again, and no deck is left behind the card.
        unplugAci();
        clearTapeDeck();
        return;
    }
    const CassetteState& card = *snapshot.cassette;
    plugAciWith(card.rom);
    setAciOutputLevel(card.output);
    plugTapeDeck();
    // The saved trueCycles is handed over because the global still holds the time before the
    // restore: restoreMachine sets it only after this function returns.
    if (auto problem = restoreTapeDeck(card.deck, snapshot.processor.trueCycles))
        reportLine(*problem);
}

} // namespace

Snapshot captureMachine() {
    Snapshot snapshot;
    captureMachineInto(snapshot);
    snapshot.metadata = snapshotMetadataNow();
    return snapshot;
}

void captureMachineInto(Snapshot& snapshot) {
    snapshot.processor = {
        PC, A, X, Y, S, P, cycleCount, trueCycles, irqPending, nmiPending, cpuResetPending()};
    // On a snapshot that already holds a machine this changes nothing, so its buffer is reused.
    snapshot.memory.resize(0x10000);
    copyMemoryInto(0x0000, snapshot.memory.size(), snapshot.memory.data());
    snapshot.pia = getPiaState();
    snapshot.terminal = getTerminalState();
    snapshot.ram8k = getRam8k() != 0;
    snapshot.writeInRom = getWriteInRom() != 0;
    if (aciPlugged()) {
        // A cassette state left from the last capture is written over instead of being made anew,
        // which keeps its storage.
        if (!snapshot.cassette) snapshot.cassette.emplace();
        snapshot.cassette->output = aciOutputLevel();
        snapshot.cassette->rom = aciRom();
        captureTapeDeckInto(snapshot.cassette->deck);
    } else {
        snapshot.cassette.reset();
    }
}

void restoreMachine(const Snapshot& snapshot) {
    restoreCassette(snapshot);
    const ProcessorState& cpu = snapshot.processor;
    PC = cpu.pc;
    A = cpu.a;
    X = cpu.x;
    Y = cpu.y;
    S = cpu.s;
    P = cpu.p;
    cycleCount = cpu.cycleCount;
    trueCycles = cpu.trueCycles;
    irqPending = cpu.irqPending;
    nmiPending = cpu.nmiPending;
    setCpuResetPending(cpu.resetPending);
    // The index is not checked, so snapshot.memory must already hold 0x10000 bytes, as
    // captureMachineInto and a successful decodeSnapshot leave it.
    for (unsigned address = 0; address < 0x10000; ++address)
        pokeMemory(static_cast<Address>(address), snapshot.memory[address]);
    markOutsideWrites(0, 0xFFFF);
    setPiaState(snapshot.pia);
    setRam8k(snapshot.ram8k ? 1 : 0);
    setWriteInRom(snapshot.writeInRom ? 1 : 0);
    setTerminalState(snapshot.terminal);
}

Snapshot takeSnapshot() {
    pauseEmulation();
    Snapshot snapshot = captureMachine();
    resumeEmulation();
    return snapshot;
}

void restoreSnapshot(const Snapshot& snapshot) {
    pauseEmulation();
    restoreMachine(snapshot);
    resumeEmulation();
}

std::optional<SnapshotError> saveSnapshot(const std::string& path) {
    // The machine stands still only while takeSnapshot copies it; compressing and writing happen
    // after it runs again.
    return writeSnapshotFile(path, encodeSnapshot(takeSnapshot(), SnapshotCompression::normal));
}

std::optional<SnapshotError> loadSnapshot(const std::string& path) {
    Snapshot snapshot;
    if (auto problem = readSnapshotFile(path, snapshot)) return problem;
    restoreSnapshot(snapshot);
    return std::nullopt;
}

} // namespace tesk
