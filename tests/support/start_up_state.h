// Puts every module of the emulator back the way the program finds it when it starts, so that a
// test begins from the same state whether it runs alone, after other tests in the same program,
// or after one that failed halfway. Every fixture's set-up calls it first.
#pragma once

#include <gtest/gtest.h>

namespace tesk::test {

// Stops the emulation and blink threads and the X selections' thread, puts the debugger back
// (detached, no breakpoints, no symbols, no trace), shuts SDL down (window,
// event queue, key repeat and Unicode translation go with it), sets every setting to its default,
// clears the character ROM and all 64 KiB of memory and loads the committed monitor ROM page,
// resets the PIA, the terminal (with a new screen lock, so a lock a failed test left held is
// gone), the prompt line, the type-in queue (emptied) and the processor (registers to their
// initial values, then the reset sequence through the monitor's vector, as at start-up). The
// working directory is left alone: TempDir looks after it.
void restoreStartUpState();

// The fixture of tests that need nothing else.
class StartUpTest : public ::testing::Test {
  protected:
    void SetUp() override { restoreStartUpState(); }
};

} // namespace tesk::test
