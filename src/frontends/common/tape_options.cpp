/*
 * Collects the tape options into a TapeOptions, then acts on it first in the live machine and
 * afterwards in a snapshot. The snapshot step copies the ROM and deck from the live machine, so it
 * relies on setUpTape having succeeded.
 */
#include "frontends/common/tape_options.h"

#include "frontends/common/option_words.h"

#include "frontends/common/command_files.h"
#include "machine/aci.h"
#include "media/tape_deck.h"

namespace tesk {

bool takeTapeOption(int argc, const char* const* argv, int& i, TapeOptions& options,
                    std::optional<std::string>& problem) {
    const std::string_view argument = argv[i];
    if (argument == "--cassette") {
        options.cassette = true;
        return true;
    }
    const std::string_view name = optionName(argument);
    if (name != "--tape" && name != "--record") return false;
    const auto value = optionValue(argc, argv, i);
    // An empty value is refused because an empty string in TapeOptions means the option was not
    // given.
    if (!value || value->empty())
        problem = "option " + std::string(name) + " needs a file";
    else
        (name == "--tape" ? options.tape : options.record) = std::string(*value);
    // True even when the value was missing, so the caller has to check problem as well.
    return true;
}

std::optional<std::string> setUpTape(const TapeOptions& options) {
    if (!options.wanted()) return std::nullopt;
    if (!plugAci()) return std::string("Could not load the cassette ROM rom/aci.rom");
    plugTapeDeck();
    std::optional<std::string> problem;
    if (!options.tape.empty()) problem = loadTape(options.tape);
    if (!problem && !options.record.empty()) problem = startRecording(options.record);
    if (problem) { // as if nothing had been asked
        ejectTape();
        setAciTape(nullptr);
        unplugAci();
    }
    return problem;
}

void applyTapeOptions(const TapeOptions& options, Snapshot& snapshot) {
    if (!options.wanted()) return;
    if (!snapshot.cassette) {
        snapshot.cassette = CassetteState{false, aciRom(), captureTapeDeck()};
        return;
    }
    // With --record alone, the snapshot's own deck is left as it is.
    if (!options.tape.empty()) snapshot.cassette->deck = captureTapeDeck();
}

} // namespace tesk
