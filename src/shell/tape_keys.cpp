/*
 * Maps F5 to F9 to tape actions and keeps emulation speed and caption in step. handleTapeKey acts
 * at once or opens a prompt, whose step later takes the file name from promptInput. F9 only flips
 * a flag; showTapeStatus must run afterwards to apply it.
 */
#include "shell/tape_keys.h"

#include "cpu/emulation.h"
#include "machine/aci.h"
#include "media/tape_deck.h"
#include "prompts/prompt.h"
#include "shell/caption.h"

#include <cstdio>
#include <string>

namespace tesk {
namespace {

bool fullSpeedKey = false;
bool speedSet = false; // whether this module has set the full speed, and to what
bool speedSetTo = false;

// The card and the deck, plugged in at the first F7 or F8 that needs them.
bool plugCard() {
    // An earlier F7 or F8 may have plugged the card; the deck is plugged only after plugAci
    // succeeds.
    if (aciPlugged()) return true;
    if (!plugAci()) {
        std::fprintf(stderr, "Could not load the cassette ROM rom/aci.rom\n");
        return false;
    }
    plugTapeDeck();
    return true;
}

int chooseTapeStep() {
    if (auto problem = loadTape(promptInput.data())) std::fprintf(stderr, "%s\n", problem->c_str());
    return 0;
}

int recordStep() {
    if (auto problem = startRecording(promptInput.data()))
        std::fprintf(stderr, "%s\n", problem->c_str());
    return 0;
}

void ask(const char* question, PromptStepHandler step) {
    promptMaxLength = static_cast<int>(promptCapacity);
    runPrompt(question, step);
}

} // namespace

bool handleTapeKey(const SDL_keysym& key) {
    switch (key.sym) {
    case SDLK_F5:
        playPauseTape();
        return true;
    case SDLK_F6:
        rewindTape();
        return true;
    case SDLK_F7:
        if (tapeRecording())
            stopRecording();
        else if (plugCard())
            ask("Enter file to record:", recordStep);
        return true;
    case SDLK_F8:
        if (plugCard()) ask("Enter tape file to play:", chooseTapeStep);
        return true;
    case SDLK_F9:
        fullSpeedKey = !fullSpeedKey;
        return true;
    default:
        return false;
    }
}

void showTapeStatus() {
    const bool wanted = fullSpeedKey || tapeState() == TapeState::playing;
    // Only changes reach setFullSpeed: F9 pressed during playback leaves wanted true, so nothing
    // is called. Until full speed is first wanted, the speed stays untouched.
    if (wanted != speedSetTo || (wanted && !speedSet)) {
        setFullSpeed(wanted);
        speedSet = true;
        speedSetTo = wanted;
    }
    // Without a card, speedSet still lets the call after F9 is switched off through, which clears
    // "full speed" from the caption.
    if (!aciPlugged() && !fullSpeedKey && !speedSet) return;
    setCaptionPart(CaptionPart::tape, tapeCaptionText());
    setCaptionPart(CaptionPart::fullSpeed, fullSpeedKey ? "full speed" : "");
}

} // namespace tesk
