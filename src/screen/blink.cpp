// Placeholder until the blink thread lands.
#include "screen/blink.h"

#include <atomic>

namespace tesk {
namespace {
std::atomic<int> blinkCursor{1};
}

void startCursorBlink() {}
void stopCursorBlink() {}
void suspendCursorBlink() {}
void resumeCursorBlink() {}
void setBlinkCursor(int value) {
    blinkCursor.store(value, std::memory_order_relaxed);
}
int getBlinkCursor() {
    return blinkCursor.load(std::memory_order_relaxed);
}

} // namespace tesk
