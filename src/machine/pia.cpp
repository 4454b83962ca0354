// Placeholder registers until the PIA's rules land: each register stores and returns its value.
#include "machine/pia.h"

#include <atomic>

namespace tesk {
namespace {
std::atomic<Byte> kbd{0}, kbdCr{0}, dsp{0}, dspCr{0};
}

Byte readKbd() {
    return kbd.load(std::memory_order_relaxed);
}
Byte readKbdCr() {
    return kbdCr.load(std::memory_order_relaxed);
}
Byte readDsp() {
    return dsp.load(std::memory_order_relaxed);
}
Byte readDspCr() {
    return dspCr.load(std::memory_order_relaxed);
}
void writeKbd(Byte value) {
    kbd.store(value, std::memory_order_relaxed);
}
void writeKbdCr(Byte value) {
    kbdCr.store(value, std::memory_order_relaxed);
}
void writeDsp(Byte value) {
    dsp.store(value, std::memory_order_relaxed);
}
void writeDspCr(Byte value) {
    dspCr.store(value, std::memory_order_relaxed);
}
void resetPia() {}
int keyboardReady() {
    return 0;
}
void pressKey(Byte) {}

} // namespace tesk
