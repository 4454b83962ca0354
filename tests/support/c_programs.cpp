/*
 * Builds a small C program with cl65 for a test: the source and the linker config go into the
 * caller's folder, and the command then runs there, so its relative file names find both and its
 * output lands beside them.
 */
#include "c_programs.h"

#ifndef TESK_CL65
#error "TESK_CL65 names the cl65 found at configure time (empty when there is none)"
#endif

namespace tesk::test {

// RAM ends at $1000 + $0C00 = $1C00, exactly where a C stack of $0400 bytes growing down from
// $2000 stops, so program and stack do not overlap at the default sizes.
const char* const cFixtureConfig = R"(MEMORY {
    ZP:   start = $0080, size = $001A, type = rw;
    RAM:  start = $1000, size = $0C00, type = rw, file = %O;
}
SEGMENTS {
    ZEROPAGE: load = ZP,  type = zp;
    STARTUP:  load = RAM, type = ro;
    ONCE:     load = RAM, type = ro, optional = yes;
    CODE:     load = RAM, type = ro;
    RODATA:   load = RAM, type = ro;
    DATA:     load = RAM, type = rw;
    BSS:      load = RAM, type = bss, define = yes;
}
FEATURES {
    CONDES: type = constructor, label = __CONSTRUCTOR_TABLE__, count = __CONSTRUCTOR_COUNT__,
            segment = ONCE;
    CONDES: type = destructor, label = __DESTRUCTOR_TABLE__, count = __DESTRUCTOR_COUNT__,
            segment = RODATA;
}
SYMBOLS {
    __STACKSIZE__:  type = weak, value = $0400;
    __STACKSTART__: type = weak, value = $2000;
}
)";

bool cl65Available() {
    return !std::string(TESK_CL65).empty();
}

CommandResult buildCFixture(const std::string& folder, const std::string& source) {
    writeFile(folder + "/prog.c", source);
    writeFile(folder + "/prog.cfg", cFixtureConfig);
    return runCommand(std::string("'") + TESK_CL65 +
                          "' -g -t none -C prog.cfg -o prog.bin -Wl --dbgfile,prog.dbg "
                          "-Wl -Ln,prog.lbl prog.c none.lib",
                      folder);
}

} // namespace tesk::test
