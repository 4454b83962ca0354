/*
 * Brings the machine to its starting state by calling the terminal, PIA, memory, snapshot and
 * processor code in a fixed order.
 */
#include "frontends/common/machine_start.h"

#include "cpu/cpu.h"
#include "frontends/common/typein.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "screen/terminal.h"
#include "snapshot/snapshot.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace tesk {

void clearMachine() {
    resetTerminal();
    resetPia();
    clearMemory();
}

void queueTypeIns(const std::vector<TypeInText>& typeIns) {
    cancelTypeIn();
    for (const TypeInText& typeIn : typeIns)
        queueTypeIn(typeIn.text, typeIn.source.c_str(), typeIn.after);
}

void startMachine(const MachineStart& start) {
    clearMachine();
    // The loads follow the restore so that their bytes land on top of the snapshot's. With a
    // snapshot there is no cpuReset, which would disturb the restored processor state.
    if (start.snapshot) restoreMachine(*start.snapshot);
    if (start.loads) runLoads(*start.loads);
    if (!start.snapshot) cpuReset();
    if (start.typeIns) queueTypeIns(*start.typeIns);
}

bool startWithoutWindow() {
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "Could not initialize SDL\n");
        return false;
    }
    // Registered before the ROM is loaded, so SDL is also shut down at exit when that load fails.
    std::atexit(SDL_Quit);
    if (!loadMonitorRom()) {
        std::fprintf(stderr, "Could not load monitor\n");
        return false;
    }
    return true;
}

} // namespace tesk
