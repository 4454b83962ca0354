#include "frontends/window/tape_keys.h"

#include "cpu/emulation.h"
#include "frontends/common/new_input.h"
#include "frontends/window/caption.h"
#include "frontends/window/name_prompt.h"
#include "machine/aci.h"
#include "media/tape_deck.h"
#include "messages.h"
#include "prompts/prompt.h"

#include <optional>
#include <string>

namespace tesk {
namespace {

constexpr std::uint32_t followMs = 50;
bool fullSpeedKey = false;
bool speedSet = false; // whether this module has set the full speed, and to what
bool speedSetTo = false;

// A failure goes where the dialogues' failures go: standard error, the caption and the prompt
// line until Return or Escape.
void report(const std::optional<std::string>& problem) {
    if (problem) showPromptFailure(*problem);
}

// The card and the deck, plugged in at the first F7 or F8 that needs them.
bool plugCard() {
    if (aciPlugged()) return true;
    if (!plugAci()) {
        report("Could not load the cassette ROM rom/aci.rom");
        return false;
    }
    plugTapeDeck();
    return true;
}

} // namespace

// A tape played, wound or changed is new input for the card: back in time, the recorded future
// goes first.
void chooseTape(const std::string& path) {
    cutFutureBeforeInput();
    if (plugCard()) report(loadTape(path));
}

bool handleTapeKey(const SDL_keysym& key) {
    switch (key.sym) {
    case SDLK_F5:
        cutFutureBeforeInput();
        playPauseTape();
        return true;
    case SDLK_F6:
        cutFutureBeforeInput();
        rewindTape();
        return true;
    case SDLK_F7:
        if (tapeRecording())
            stopRecording();
        else if (plugCard())
            if (const auto path = askFileName("Enter file to record:"))
                report(startRecording(*path));
        return true;
    case SDLK_F8:
        if (plugCard())
            if (const auto path = askFileName("Enter tape file to play:")) chooseTape(*path);
        return true;
    case SDLK_F9:
        fullSpeedKey = !fullSpeedKey;
        return true;
    default:
        return false;
    }
}

void showTapeStatus() {
    // A recording that stopped because its file could not be written says so.
    // A recording whose write failed has stopped; its reason shows once, in the caption (the deck
    // has written it to standard error).
    static std::string shownFailure;
    const std::string failure = recordingFailure();
    if (failure != shownFailure) {
        if (!failure.empty()) showCaptionMessage(failure, reportMs);
        shownFailure = failure;
    }
    // A tape the program has stopped reading still plays to its end, now and then brought up to
    // the processor's time.
    static std::uint32_t lastFollowed = 0;
    if (tapeState() == TapeState::playing && SDL_GetTicks() - lastFollowed >= followMs) {
        followTape();
        lastFollowed = SDL_GetTicks();
    }
    const bool wanted = fullSpeedKey || tapeState() == TapeState::playing;
    if (wanted != speedSetTo || (wanted && !speedSet)) {
        setFullSpeed(wanted);
        speedSet = true;
        speedSetTo = wanted;
    }
    if (!aciPlugged() && !fullSpeedKey && !speedSet) {
        // The card may have gone with the tape in it (a snapshot without the card restored).
        setCaptionPart(CaptionPart::tape, "");
        return;
    }
    setCaptionPart(CaptionPart::tape, tapeCaptionText());
    setCaptionPart(CaptionPart::fullSpeed, fullSpeedKey ? "full speed" : "");
}

} // namespace tesk
