// The tape options both front ends take: --cassette plugs the cassette card in, --tape FILE
// also loads FILE into the deck (cued: it plays from the program's first read of the tape
// input), --record FILE also records the card's output into FILE from the start.
//
// takeTapeOption recognises the three in "--name value" or "--name=value" form; setUpTape then
// carries them out (plug the card with rom/aci.rom, connect the deck, load, start recording) and
// reports the first problem as the text of one line, leaving the card out and the deck empty.
// Without any of them nothing here runs, and the memory map stays as it has always been.
//
// With --snapshot the options go on top of the snapshot (applyTapeOptions, once setUpTape has
// run): the card stays plugged in, with the snapshot's ROM and flip-flop when it had the card;
// --tape's file, cued at its start, takes the place of the snapshot's tape (otherwise the
// snapshot's tape comes back); and --record records from the snapshot's moment on.
#pragma once

#include "snapshot/snapshot_file.h"

#include <optional>
#include <string>
#include <string_view>

namespace tesk {

struct TapeOptions {
    bool cassette = false;
    std::string tape;
    std::string record;
    bool wanted() const { return cassette || !tape.empty() || !record.empty(); }
};

// argv[i] is a tape option: takes it (and its value, moving i on) and returns true; a problem's
// text goes to problem. Otherwise returns false and leaves everything as it was.
bool takeTapeOption(int argc, const char* const* argv, int& i, TapeOptions& options,
                    std::optional<std::string>& problem);

std::optional<std::string> setUpTape(const TapeOptions& options);
void applyTapeOptions(const TapeOptions& options, Snapshot& snapshot);

inline constexpr const char* tapeOptionsHelp =
    "  --cassette        plug in the cassette card (its ROM at C100, entered with C100R)\n"
    "  --tape FILE       plug it in and load the sound file FILE, played from the first read\n"
    "  --record FILE     plug it in and record its output into the WAV file FILE\n";

} // namespace tesk
