// A clean machine for processor tests: the start-up state, then all 64 KiB zero (ROM page
// included, writable), the registers at known values, and helpers that place bytes and run one
// instruction.
#pragma once

#include "cpu/cpu.h"
#include "machine/memory.h"
#include "start_up_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesk::test {

constexpr Byte C = 0x01, Z = 0x02, I = 0x04, D = 0x08, B = 0x10, U = 0x20, V = 0x40, N = 0x80;

class CpuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        restoreStartUpState();
        setRam8k(0);
        setWriteInRom(1);
        for (unsigned a = 0; a < 0x10000; ++a)
            pokeMemory(static_cast<Address>(a), 0);
        PC = 0x0300;
        A = X = Y = 0;
        S = 0xFF;
        P = U;
        cycleCount = 0;
        irqPending = nmiPending = 0;
    }

    static void place(Address at, const std::vector<Byte>& bytes) {
        for (Byte b : bytes)
            pokeMemory(at++, b);
    }

    // Places the instruction at PC and runs it; returns the cycles it charged.
    static int run(const std::vector<Byte>& instruction) {
        place(PC, instruction);
        const std::int32_t before = cycleCount;
        cpuStep();
        return cycleCount - before;
    }

    static Byte peek(Address at) { return peekMemory(at); }

    // The addresses whose bytes differ from a copy taken with copyMemoryRange(0, 0xFFFF).
    static std::vector<unsigned> changedSince(const std::vector<Byte>& before) {
        std::vector<unsigned> changed;
        for (unsigned a = 0; a < before.size(); ++a)
            if (peekMemory(static_cast<Address>(a)) != before[a]) changed.push_back(a);
        return changed;
    }
};

} // namespace tesk::test
