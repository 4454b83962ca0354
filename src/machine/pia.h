// The PIA's keyboard and display registers at 0xD010-0xD013: KBD, KBDCR, DSP, DSPCR.
//
// The shell delivers typed characters with pressKey (KBD first, then KBDCR); the emulated
// program takes a key by reading KBDCR, which reports 0xA7 and clears it. Every character the
// program writes to DSP goes to the terminal (terminal.h) with bit 7 cleared, so the display
// always reads as ready. A control register's first write with bit 7 set after a reset only
// marks it configured; keys are delivered only once KBDCR is configured.
//
// keysTaken counts the keys the program has taken, so that a sender of many keys (the type-in
// queue) can tell when the next one may go: a key is taken by a read of KBDCR that found it
// waiting and cleared it, and counted at the program's next read of KBD or KBDCR, because the
// program reads KBD after taking the key, and a key pressed in between would replace it unseen.
#pragma once

#include "types.h"

#include <cstdint>

namespace tesk {

Byte readKbd();
Byte readKbdCr();
Byte readDsp();
Byte readDspCr();
void writeKbd(Byte value);
void writeKbdCr(Byte value);
void writeDsp(Byte value);
void writeDspCr(Byte value);

void resetPia();

// The register at address (0xD010-0xD013) as it stands, without the side effects of a read by
// the program (a debugger's view of memory).
Byte peekPiaRegister(Address address);
int keyboardReady();
void pressKey(Byte c);

// Keys taken since the process started, as above; it wraps around, so compare for change.
std::uint32_t keysTaken();
// True when no key waits in KBDCR and none taken is still to be read from KBD: the key was
// taken and read, or the latch was emptied another way (the program writing KBDCR, a restore).
bool keyLatchEmpty();

// Lets a front end without a window (the headless runner, shell/headless.h) follow the program:
// displayed gets every character written to DSP, bit 7 cleared, once the terminal has taken it;
// keyboardPolled is called when a read of KBDCR finds no key waiting. Both run on the thread that
// made the access. Null, the default, watches nothing; set it while no other thread runs the
// processor.
struct PiaWatcher {
    void (*displayed)(Byte c);
    void (*keyboardPolled)();
};
void setPiaWatcher(const PiaWatcher* watcher);

// For a record of the machine's input and its replay (replay/input_record.h): beforeKeyRead runs
// at the start of every read of KBD or KBDCR by the program, before the register is loaded (a
// replay delivers a recorded key there); keySeen runs after such a read when a key delivered by
// pressKey since the last such read is now visible, with that key. Both on the thread that runs
// the processor; null, the default, costs one relaxed load per read of those two registers.
struct PiaInputHooks {
    void (*beforeKeyRead)();
    void (*keySeen)(Byte c);
};
void setPiaInputHooks(const PiaInputHooks* hooks);
// Called on the thread that made the access when a sender waiting on the keyboard may go on: a
// key counted as taken, KBDCR configured after a reset. A front end that sleeps until it has work
// wakes here. Null, the default, calls nothing.
void setKeyboardHook(void (*changed)());

// The PIA's whole state as plain values, for snapshots: the four registers, whether each control
// register has been configured since the reset, and whether a key was taken by the last read of
// KBDCR but not yet counted. Setting it changes no count and calls no watcher; do it while no
// other thread runs the processor.
struct PiaState {
    Byte kbd = 0;
    Byte kbdCr = 0;
    Byte dsp = 0;
    Byte dspCr = 0;
    bool kbdCrConfigured = false;
    bool dspCrConfigured = false;
    bool keyJustTaken = false;
};
PiaState getPiaState();
void setPiaState(const PiaState& state);

} // namespace tesk
