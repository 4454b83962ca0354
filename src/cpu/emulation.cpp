// Placeholder until the emulation thread lands.
#include "cpu/emulation.h"

namespace tesk {

void setEmulationSpeed(int, int) {}
void startEmulation() {}
void stopEmulation() {}
void requestCpuReset() {}

} // namespace tesk
