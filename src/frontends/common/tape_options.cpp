#include "frontends/common/tape_options.h"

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
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    if (name != "--tape" && name != "--record") return false;
    std::string_view value;
    if (equals != argument.npos)
        value = argument.substr(equals + 1);
    else if (i + 1 < argc)
        value = argv[++i];
    else {
        problem = "option " + std::string(name) + " needs a file";
        return true;
    }
    if (value.empty()) {
        problem = "option " + std::string(name) + " needs a file";
        return true;
    }
    (name == "--tape" ? options.tape : options.record) = std::string(value);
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
    if (!options.tape.empty()) snapshot.cassette->deck = captureTapeDeck();
}

} // namespace tesk
