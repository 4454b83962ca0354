// The tape deck: plays sound files into the cassette card's input and records its output into a
// sound file, through libsndfile.
//
// Playing: loadTape reads a whole sound file (any format libsndfile reads here: WAV, AIFF, FLAC,
// Ogg, MP3 where the library has it, ...), 8 to 96 kHz, mono or stereo (a stereo file is played
// as the mix of its two channels), and turns it into level changes (tape_signal.h) timed in the
// processor's cycles at realCyclesPerSecond. The tape is then cued: it starts playing by itself
// at the first read of the card's input, and from then on its position is the cycles gone by
// since, so a load takes the same emulated time at any host speed. It plays on when the program
// stops reading it, and at its end it stops, the input holding its last level. playPauseTape,
// rewindTape and ejectTape are the deck's keys.
//
// Recording: startRecording creates a 44.1 kHz 16-bit mono WAV file and writes the card's output
// flip-flop into it as a square wave, from the cycle recording started; stopRecording writes the
// samples up to the present, flushes and closes the file. A write that fails (a full disk) stops
// the recording at once, keeps what was written and says so in one line on standard error; a
// file size limit counts as a full disk (the deck ignores SIGXFSZ once it has recorded).
//
// plugTapeDeck connects the deck to the card (aci.h). The state is changed on the main thread:
// each change stops the emulation thread for its moment (pauseEmulation), and the card's calls
// come on the emulation thread; what the caption shows is read from atomics. Errors come back as
// the text of one line and leave the deck as it was: a file that is not sound or that libsndfile
// cannot read, one cut short or with no samples, a rate outside 8-96 kHz, more than two
// channels, a record file that cannot be created. Only a regular file is opened.
//
// Snapshots (snapshot/snapshot.h): captureTapeDeck tells what a snapshot keeps of the deck, the
// tape's file (absolute where known), where it stands and how, and whether a recording is under
// way; restoreTapeDeck puts it back at a restored machine's cycle: it reads the file again unless
// the deck already holds it unchanged (so that rewinding costs no reading), and a tape moving at
// the snapshot moves on at the same place. A file that cannot be read leaves the deck empty and
// comes back as the line that says so. A recording is never resumed: one under way goes on, from
// the restored moment without a gap, and clearTapeDeck ends it (a machine without the card). These
// three do not stop the emulation thread: the caller owns the machine, as captureMachine's does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tesk {

enum class TapeState : int { none, cued, playing, paused, ended };

inline constexpr int tapeLowestRate = 8000;
inline constexpr int tapeHighestRate = 96000;
inline constexpr int recordingRate = 44100;

void plugTapeDeck();

std::optional<std::string> loadTape(const std::string& path);
// The same from bytes in memory, named name in the messages (the fuzz target's way in).
std::optional<std::string> loadTapeFromBytes(const std::uint8_t* data, std::size_t size,
                                             const std::string& name);
void ejectTape();
void playPauseTape(); // cued or paused: play from the next read of the input; playing: pause
void rewindTape();    // back to the start, cued

TapeState tapeState();
// Moves a playing tape on to the processor's present when the program is not reading it, so
// that it still ends (main thread; stops the emulation thread for a moment).
void followTape();
std::uint64_t tapePositionCycles();
std::uint64_t tapeLengthCycles();
std::size_t tapeChangeCount(); // level changes on the loaded tape
std::string tapeName();        // the file name without its folders

std::optional<std::string> startRecording(const std::string& path);
void stopRecording();
bool tapeRecording();
std::uint64_t recordedSamples();
// Why the recording stopped by itself (a write that failed), once; nothing otherwise.
// TO JOIN: a placeholder that always answers nothing, for the deck's own version to replace.
std::optional<std::string> takeRecordingFailure();

// "tape NAME m:ss/m:ss playing" (or paused, recording), or empty with no tape and no recording
// and once the tape has run out (it stays loaded: rewinding shows it again).
std::string tapeCaptionText();

// Called at each read of the card's input with whether the tape is moving (headless idle).
void setTapeListener(void (*listener)(bool moving));

struct TapeDeckState {
    std::string path; // the tape's file, absolute where known; empty with no tape
    TapeState state = TapeState::none;
    std::uint64_t position = 0; // cycles from the tape's start, at the processor's present
    std::uint64_t length = 0;   // the tape's length in cycles
    bool recording = false;     // a recording was under way (it is not resumed)
};

TapeDeckState captureTapeDeck();
// atCycle: the restored machine's trueCycles, called before trueCycles takes it.
std::optional<std::string> restoreTapeDeck(const TapeDeckState& saved, std::uint64_t atCycle);
void clearTapeDeck(); // the tape out, a recording ended

} // namespace tesk
