#include "frontends/window/snapshot_keys.h"

#include "cpu/emulation.h"
#include "debug/core.h"
#include "frontends/common/new_input.h"
#include "frontends/common/typein.h"
#include "frontends/window/caption.h"
#include "frontends/window/name_prompt.h"
#include "messages.h"
#include "prompts/prompt.h"
#include "replay/reverse.h"
#include "screen/geometry.h"
#include "snapshot/rewind.h"
#include "snapshot/snapshot.h"

#include <array>
#include <cstdio>
#include <string>

namespace tesk {
namespace {

void reportSuccess(const std::string& text) {
    showCaptionMessage(text, reportMs);
}

void reportFailure(const SnapshotError& error) {
    showPromptFailure(error.message);
}

void saveKey() {
    const Snapshot snapshot = takeSnapshot(); // the machine as it was when the key went down
    const auto name = askFileName("Enter snapshot to save:");
    if (!name || name->empty()) return;
    if (auto problem =
            writeSnapshotFile(*name, encodeSnapshot(snapshot, SnapshotCompression::normal)))
        reportFailure(*problem);
    else
        reportSuccess("Saved " + *name);
}

void loadKey() {
    const auto name = askFileName("Enter snapshot to load:");
    if (name && !name->empty()) loadSnapshotNamed(*name);
}

std::string secondsText(std::uint64_t cycles) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f",
                  static_cast<double>(cycles) / static_cast<double>(realCyclesPerSecond));
    return text.data();
}

// While the debugger holds the machine and the record runs, the second back goes through the
// reverse engine, so that the machine stands back in time with the record still ahead of it and
// the console's commands (and another F4) go on from there.
void replayBackOneSecond() {
    std::uint64_t now = 0;
    {
        EmulationPause paused;
        now = trueCycles;
    }
    std::string problem;
    const std::uint64_t target = now > realCyclesPerSecond ? now - realCyclesPerSecond : 0;
    if (!reverseTo(target, &problem)) {
        showCaptionMessage("Nothing to rewind to: " + problem, reportMs);
        return;
    }
    cancelTypeIn();
    std::uint64_t landed = 0;
    {
        EmulationPause paused;
        landed = trueCycles;
    }
    showCaptionMessage("Back to second " + secondsText(landed), reportMs);
}

void rewindKey() {
    if (reverseRecording() && machineStopped()) {
        replayBackOneSecond();
        return;
    }
    if (!rewindRunning()) {
        showCaptionMessage("Rewind is off", reportMs);
        return;
    }
    const auto step = rewindOneSecond();
    if (!step) {
        showCaptionMessage("Nothing to rewind to", reportMs);
        return;
    }
    // A running machine jumped back: the record's events since belong to a future that will not
    // come, so it starts again here.
    restartReverseRecording();
    cancelTypeIn();
    showCaptionMessage("Back to second " + secondsText(step->to), reportMs);
}

} // namespace

void loadSnapshotNamed(const std::string& path) {
    Snapshot snapshot;
    if (auto problem = readSnapshotFile(path, snapshot)) {
        reportFailure(*problem);
        return;
    }
    cancelTypeIn();
    pauseEmulation();
    restoreMachine(snapshot);
    if (rewindRunning()) clearRewind();
    restartReverseRecording(); // the record, like the ring, led to the machine that was
    resumeEmulation();
    // What the restore had to say (a tape that no longer opens) shows beside it, not after it.
    std::string text = "Loaded " + path;
    for (const WindowMessage& message : takeWindowMessages())
        text += "; " + message.text;
    reportSuccess(text);
}

bool handleSnapshotKey(const SDL_keysym& key) {
    switch (key.sym) {
    case SDLK_F2:
        saveKey();
        return true;
    case SDLK_F3:
        loadKey();
        return true;
    case SDLK_F4:
        rewindKey();
        return true;
    default:
        return false;
    }
}

} // namespace tesk
