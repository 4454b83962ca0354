// The input record: everything from outside that reaches the machine, with the processor's
// trueCycles at which it reached it, so that a snapshot and the record give the same machine
// again, instruction for instruction (replay.h runs it).
//
// What is recorded, each where it enters the machine, through hooks that cost a relaxed load
// (or one test of a register) when nothing records:
//   - a key: at the program's first read of KBD or KBDCR that sees a key pressKey delivered
//     (typed keys, the type-in queue, paste and the key queue all come through pressKey), with
//     the trueCycles of that read (machine/pia.h's PiaInputHooks);
//   - the tape's input level: each change as the card reads it (machine/aci.h), with the
//     trueCycles of the read;
//   - a write from outside the processor (loads, the vector prompt, the debugger's writes):
//     writeByteFromOutside and pokeMemoryFromOutside (machine/memory.h), at the trueCycles of the
//     writer, which owns the machine (paused or held) when the write is to be replayed exactly;
//   - a reset request, an IRQ or an NMI entry: where serveRequests carries it out, before the
//     instruction at that trueCycles (cpu/emulation.h), with irqPending and nmiPending after it.
//
// Driving it: startInputRecord on the main thread, with the machine stopped or paused (it
// installs the hooks), stopInputRecord to end it. The record is a ring of inputRecordCapacity
// events of inputEventBytes each (6 MiB), allocated at the start: two minutes of typing and of a
// tape read all the time (up to 4 000 level changes a second) fit. When it is full the oldest
// event goes, and the record then reaches back only to it (inputRecordReach). The ring belongs to
// whichever thread owns the machine: the processor's thread while it runs, the main thread
// inside a pause or a hold; read it only there. cutInputRecordAfter drops the events after a
// cycle (new input while back in time cuts off the recorded future, replay.h).
#pragma once

#include "types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesk {

enum class InputKind : std::uint8_t { key, tapeLevel, write, rawWrite, served };

#pragma pack(push, 1)
struct InputEvent {
    std::uint64_t cycles = 0;
    InputKind kind = InputKind::key;
    Byte value = 0;      // the key, the level (0 or 1), the byte written, the Served mask
    Address address = 0; // the write's address; for served: bit 0 irqPending, bit 1 nmiPending
};
#pragma pack(pop)

inline constexpr std::size_t inputEventBytes = sizeof(InputEvent);
inline constexpr std::size_t inputRecordCapacity = std::size_t{1} << 19;

void startInputRecord();
void stopInputRecord();
bool inputRecording();

// A replay's source of keys: called at every read of KBD or KBDCR by the program, before the
// register is loaded, while recording; null stops it.
void setReplayKeySource(void (*source)());

// While set, the hooks record nothing: a replay delivers the recorded input itself.
void setInputRecordPaused(bool paused);

// The earliest trueCycles from which the record holds every event: its start, or the cycle of
// the newest event that a full ring dropped.
std::uint64_t inputRecordReach();

// The events at from or later, oldest first (a copy).
std::vector<InputEvent> inputEventsFrom(std::uint64_t from);
void cutInputRecordAfter(std::uint64_t cycles);

struct InputRecordFigures {
    std::size_t events = 0;
    std::size_t bytes = 0; // the ring's memory, allocated at the start
    std::uint64_t reach = 0;
};
InputRecordFigures inputRecordFigures();

} // namespace tesk
