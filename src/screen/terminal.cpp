// Placeholder until the terminal lands.
#include "screen/terminal.h"

#include <atomic>

namespace tesk {
namespace {
std::atomic<int> terminalSpeed{60};
}

void resetTerminal() {}
void putTerminalChar(std::uint8_t) {}
void scrollTerminal() {}
void destroyScreenLock() {}
void setTerminalSpeed(int value) {
    terminalSpeed.store(value, std::memory_order_relaxed);
}
int getTerminalSpeed() {
    return terminalSpeed.load(std::memory_order_relaxed);
}

} // namespace tesk
