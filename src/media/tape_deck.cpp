#include "media/tape_deck.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/aci.h"
#include "media/tape_signal.h"

#include <SDL.h>
#include <sndfile.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tesk {
namespace {

// The loaded tape: changes in cycles from its start. Replaced only while the emulation thread
// stands still; read by it. path, size and modified tell a snapshot's restore whether the file
// it names is the one already in the deck.
struct Tape {
    std::vector<std::uint64_t> changes;
    std::uint64_t length = 0;
    std::string name;
    std::string path; // absolute where known; for a tape from bytes, its name
    std::uintmax_t size = 0;
    timespec modified{};
};
Tape tape;
std::size_t nextChange = 0; // the emulation thread's moving index into tape.changes

// What the caption reads of the tape, on the main thread, while a restore may replace the tape
// on the thread that owns the machine.
SDL_mutex* const nameLock = SDL_CreateMutex();
std::string shownName;
std::atomic<std::uint64_t> shownLength{0};

std::atomic<int> state{static_cast<int>(TapeState::none)};
std::atomic<std::uint64_t> position{0}; // in cycles from the tape's start
std::uint64_t anchorCycle = 0;          // the cycle at which playing began from anchorPosition
std::uint64_t anchorPosition = 0;
std::atomic<void (*)(bool)> listener{nullptr};

TapeState currentState() {
    return static_cast<TapeState>(state.load(std::memory_order_acquire));
}
void setState(TapeState s) {
    state.store(static_cast<int>(s), std::memory_order_release);
}

bool levelAt(std::uint64_t at) {
    const auto& changes = tape.changes;
    if (nextChange > 0 && changes[nextChange - 1] > at)
        nextChange = static_cast<std::size_t>(std::upper_bound(changes.begin(), changes.end(), at) -
                                              changes.begin());
    while (nextChange < changes.size() && changes[nextChange] <= at)
        ++nextChange;
    return (nextChange & 1) != 0; // the tape starts low
}

// Moves a playing tape on to cycle; at its end it stops there.
TapeState advance(std::uint64_t cycle) {
    TapeState s = currentState();
    if (s != TapeState::playing) return s;
    std::uint64_t at = anchorPosition + (cycle >= anchorCycle ? cycle - anchorCycle : 0);
    if (at >= tape.length) {
        at = tape.length;
        s = TapeState::ended;
        setState(s);
    }
    position.store(at, std::memory_order_relaxed);
    return s;
}

bool deckInputLevel(std::uint64_t cycle) {
    TapeState s = currentState();
    if (s == TapeState::cued) {
        anchorCycle = cycle;
        anchorPosition = position.load(std::memory_order_relaxed);
        setState(TapeState::playing);
    }
    s = advance(cycle);
    const std::uint64_t at = position.load(std::memory_order_relaxed);
    if (auto* l = listener.load(std::memory_order_relaxed)) l(s == TapeState::playing);
    return s != TapeState::none && levelAt(at);
}

// ---- recording

constexpr std::int16_t recordedAmplitude = 24576; // three quarters of full scale
constexpr std::size_t recordBufferSamples = 16384;

struct Recorder {
    SNDFILE* file = nullptr;
    std::string path;
    // The sample due at a cycle counts from startCycle, where startSamples were written: a
    // restored snapshot moves the processor's time, and the recording goes on from there.
    std::uint64_t startCycle = 0;
    std::uint64_t startSamples = 0;
    std::uint64_t written = 0; // samples handed to the file or the buffer
    bool level = false;
    std::array<short, recordBufferSamples> buffer{};
    std::size_t buffered = 0;
};
Recorder recorder;
std::atomic<bool> recording{false};
std::atomic<std::uint64_t> recordedCount{0};

void closeRecording() {
    sf_write_sync(recorder.file);
    sf_close(recorder.file);
    recorder.file = nullptr;
    recording.store(false, std::memory_order_release);
}

// Hands the buffer to the file; on a failed write stops the recording, keeping what is there.
bool flushRecording() {
    if (recorder.buffered == 0) return true;
    const auto count = static_cast<sf_count_t>(recorder.buffered);
    const sf_count_t done = sf_write_short(recorder.file, recorder.buffer.data(), count);
    recorder.buffered = 0;
    if (done == count) return true;
    std::fprintf(stderr, "Could not write %s (%s): recording stopped, what was written is kept\n",
                 recorder.path.c_str(), std::strerror(errno));
    closeRecording();
    return false;
}

// Writes the held level up to (not including) the sample of cycle.
void recordUpTo(std::uint64_t cycle) {
    if (!recorder.file || cycle < recorder.startCycle) return;
    const std::uint64_t due =
        recorder.startSamples + (cycle - recorder.startCycle) * recordingRate / realCyclesPerSecond;
    const short value = recorder.level ? recordedAmplitude : static_cast<short>(-recordedAmplitude);
    while (recorder.written < due) {
        recorder.buffer[recorder.buffered++] = value;
        ++recorder.written;
        if (recorder.buffered == recorder.buffer.size() && !flushRecording()) return;
    }
    recordedCount.store(recorder.written, std::memory_order_relaxed);
}

void deckOutputFlipped(std::uint64_t cycle, bool level) {
    if (!recorder.file) return;
    recordUpTo(cycle);
    recorder.level = level;
}

const AciTape deckConnection{deckInputLevel, deckOutputFlipped};

// Writes the samples up to the present and closes the file.
void endRecording() {
    if (!recorder.file) return;
    recordUpTo(trueCycles);
    if (recorder.file && flushRecording()) closeRecording();
}

// ---- reading sound files

// libsndfile's virtual I/O over bytes in memory.
struct MemoryFile {
    const std::uint8_t* data;
    sf_count_t size;
    sf_count_t at;
};
sf_count_t memoryLength(void* user) {
    return static_cast<MemoryFile*>(user)->size;
}
sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : f->size;
    f->at = std::clamp<sf_count_t>(base + offset, 0, f->size);
    return f->at;
}
sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, f->size - f->at);
    if (n > 0) std::memcpy(out, f->data + f->at, static_cast<std::size_t>(n));
    f->at += n;
    return n;
}
sf_count_t memoryWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t memoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->at;
}

// Built piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "'" + string.
std::string quotedName(const std::string& name) {
    std::string text;
    text.reserve(name.size() + 2);
    text += '\'';
    text += name;
    text += '\'';
    return text;
}

// Whether libsndfile found the file shorter than its header says: its log then reports the
// sample data's chunk (WAV "data", AIFF "SSND") with the length it "should be".
bool cutShort(SNDFILE* file) {
    std::array<char, 8192> log{};
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    const std::string text(log.data());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line(text.data() + at, end - at);
        const std::size_t begin = line.find_first_not_of(' ');
        if (begin != line.npos &&
            (line.substr(begin).starts_with("data") || line.substr(begin).starts_with("SSND")) &&
            line.find("should be") != line.npos)
            return true;
        at = end + 1;
    }
    return false;
}

// Decodes an opened file into a tape; the problem's text otherwise. Closes the file.
std::optional<std::string> decode(SNDFILE* file, const SF_INFO& info, const std::string& name,
                                  Tape& out) {
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{file};
    if (info.samplerate < tapeLowestRate || info.samplerate > tapeHighestRate)
        return quotedName(name) + " is sampled at " + std::to_string(info.samplerate) +
               " Hz; a tape must be 8000 to 96000 Hz";
    if (info.channels < 1 || info.channels > 2)
        return quotedName(name) + " has " + std::to_string(info.channels) +
               " channels; a tape is mono or stereo";
    if (cutShort(file))
        return quotedName(name) + " is cut short: it ends before the samples its header announces";
    if (info.frames <= 0) return quotedName(name) + " holds no samples";
    LevelDetector detector(info.samplerate);
    constexpr sf_count_t block = 65536;
    std::vector<float> samples(static_cast<std::size_t>(block * info.channels));
    std::vector<float> mono(static_cast<std::size_t>(block));
    sf_count_t total = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, samples.data(), block);
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) {
            const auto k = static_cast<std::size_t>(i);
            mono[k] =
                info.channels == 1 ? samples[k] : 0.5f * (samples[2 * k] + samples[2 * k + 1]);
        }
        detector.addSamples(mono.data(), static_cast<std::size_t>(got));
        total += got;
    }
    if (total == 0) return quotedName(name) + " holds no samples";
    if (total < info.frames)
        return quotedName(name) + " is cut short: " + std::to_string(total) + " of " +
               std::to_string(info.frames) + " samples could be read";
    out.changes.clear();
    out.changes.reserve(detector.changes.size());
    const double cyclesPerSample = static_cast<double>(realCyclesPerSecond) / info.samplerate;
    for (double t : detector.changes)
        out.changes.push_back(static_cast<std::uint64_t>(std::llround(t * cyclesPerSample)));
    out.length = static_cast<std::uint64_t>(total) * realCyclesPerSecond /
                 static_cast<std::uint64_t>(info.samplerate);
    return std::nullopt;
}

std::string notSound(const std::string& name) {
    return "Could not read " + quotedName(name) + " as sound: " + sf_strerror(nullptr);
}

// The file's size and time of change, for telling whether it is still the tape in the deck.
bool fileStamp(const std::string& path, std::uintmax_t& size, timespec& modified) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size = static_cast<std::uintmax_t>(status.st_size);
    modified = status.st_mtim;
    return true;
}

// Reads the sound file at path into out; the problem's text otherwise. Only a regular file is
// opened, so that a FIFO never holds the program up.
std::optional<std::string> readTapeFile(const std::string& path, Tape& out) {
    std::uintmax_t size = 0;
    timespec modified{};
    if (!fileStamp(path, size, modified)) return "Could not open " + quotedName(path);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return notSound(path);
    if (auto problem = decode(file, info, path, out)) return problem;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    out.path = error ? path : absolute.string();
    out.name = std::filesystem::path(path).filename().string();
    out.size = size;
    out.modified = modified;
    return std::nullopt;
}

// Replaces the tape; the emulation thread stands still.
void setTape(Tape&& loaded) {
    SDL_mutexP(nameLock);
    tape = std::move(loaded);
    shownName = tape.name;
    SDL_mutexV(nameLock);
    shownLength.store(tape.length, std::memory_order_relaxed);
    nextChange = 0;
    position.store(0, std::memory_order_relaxed);
}

void install(Tape&& loaded) {
    EmulationPause paused;
    setTape(std::move(loaded));
    setState(TapeState::cued);
}

void emptyDeck() {
    setTape({});
    setState(TapeState::none);
}

// Whether the deck holds the tape of path, its file unchanged since it was read.
bool holdsTape(const std::string& path) {
    std::uintmax_t size = 0;
    timespec modified{};
    return currentState() != TapeState::none && tape.path == path &&
           fileStamp(path, size, modified) && size == tape.size &&
           modified.tv_sec == tape.modified.tv_sec && modified.tv_nsec == tape.modified.tv_nsec;
}

std::string clock(std::uint64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

} // namespace

void plugTapeDeck() {
    setAciTape(&deckConnection);
}

std::optional<std::string> loadTape(const std::string& path) {
    Tape loaded;
    if (auto problem = readTapeFile(path, loaded)) return problem;
    install(std::move(loaded));
    return std::nullopt;
}

std::optional<std::string> loadTapeFromBytes(const std::uint8_t* data, std::size_t size,
                                             const std::string& name) {
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    MemoryFile memory{data, static_cast<sf_count_t>(size), 0};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file) return notSound(name);
    Tape loaded;
    if (auto problem = decode(file, info, name, loaded)) return problem;
    loaded.name = name;
    loaded.path = name;
    install(std::move(loaded));
    return std::nullopt;
}

void ejectTape() {
    EmulationPause paused;
    emptyDeck();
}

void playPauseTape() {
    EmulationPause paused;
    switch (currentState()) {
    case TapeState::cued:
    case TapeState::paused:
        // From the next read, as a cued tape starts; until then the position stands.
        setState(TapeState::cued);
        break;
    case TapeState::playing:
        setState(TapeState::paused);
        break;
    default:
        break;
    }
}

void rewindTape() {
    EmulationPause paused;
    if (currentState() == TapeState::none) return;
    position.store(0, std::memory_order_relaxed);
    nextChange = 0;
    setState(TapeState::cued);
}

TapeState tapeState() {
    return currentState();
}

void followTape() {
    if (currentState() != TapeState::playing) return;
    EmulationPause paused;
    advance(trueCycles);
}
std::uint64_t tapePositionCycles() {
    return position.load(std::memory_order_relaxed);
}
std::uint64_t tapeLengthCycles() {
    return shownLength.load(std::memory_order_relaxed);
}
std::size_t tapeChangeCount() {
    return tape.changes.size();
}
std::string tapeName() {
    SDL_mutexP(nameLock);
    std::string name = shownName;
    SDL_mutexV(nameLock);
    return name;
}

std::optional<std::string> startRecording(const std::string& path) {
    EmulationPause paused;
    if (recorder.file) closeRecording();
    SF_INFO info{};
    info.samplerate = recordingRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return "Could not create " + quotedName(path) + ": " + sf_strerror(nullptr);
    // A file size limit (ulimit -f) then fails a write as a full disk does, instead of ending
    // the program with SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    recorder.file = file;
    recorder.path = path;
    recorder.startCycle = trueCycles;
    recorder.startSamples = 0;
    recorder.written = 0;
    recorder.buffered = 0;
    recorder.level = aciOutputLevel();
    recordedCount.store(0, std::memory_order_relaxed);
    recording.store(true, std::memory_order_release);
    return std::nullopt;
}

void stopRecording() {
    EmulationPause paused;
    endRecording();
}

bool tapeRecording() {
    return recording.load(std::memory_order_acquire);
}

std::uint64_t recordedSamples() {
    return recordedCount.load(std::memory_order_relaxed);
}

// TO JOIN: the deck's version, which stops a recording whose write failed, replaces this one.
std::optional<std::string> takeRecordingFailure() {
    return std::nullopt;
}

std::string tapeCaptionText() {
    if (tapeRecording()) {
        const std::string elapsed = clock(recordedSamples() / recordingRate);
        return "tape " + std::filesystem::path(recorder.path).filename().string() + " " + elapsed +
               "/" + elapsed + " recording";
    }
    const TapeState s = currentState();
    if (s == TapeState::none || s == TapeState::ended) return {};
    return "tape " + tapeName() + " " + clock(tapePositionCycles() / realCyclesPerSecond) + "/" +
           clock(tapeLengthCycles() / realCyclesPerSecond) + " " +
           (s == TapeState::playing ? "playing" : "paused");
}

void setTapeListener(void (*newListener)(bool moving)) {
    listener.store(newListener, std::memory_order_relaxed);
}

TapeDeckState captureTapeDeck() {
    TapeDeckState saved;
    saved.state = currentState();
    saved.recording = tapeRecording();
    if (saved.state == TapeState::none) return saved;
    saved.path = tape.path;
    saved.length = tape.length;
    saved.position = position.load(std::memory_order_relaxed);
    if (saved.state == TapeState::playing) {
        // Where the next read of the input would find it: the position follows the processor's
        // time, and is brought up to it only at a read.
        const std::uint64_t at =
            anchorPosition + (trueCycles >= anchorCycle ? trueCycles - anchorCycle : 0);
        saved.position = std::min(at, tape.length);
        if (at >= tape.length) saved.state = TapeState::ended;
    }
    return saved;
}

std::optional<std::string> restoreTapeDeck(const TapeDeckState& saved, std::uint64_t atCycle) {
    if (recorder.file) {
        recordUpTo(trueCycles);
        recorder.startCycle = atCycle;
        recorder.startSamples = recorder.written;
        recorder.level = aciOutputLevel();
    }
    if (saved.state == TapeState::none) {
        emptyDeck();
        return std::nullopt;
    }
    if (!holdsTape(saved.path)) {
        Tape loaded;
        if (auto problem = readTapeFile(saved.path, loaded)) {
            emptyDeck();
            return "The snapshot's tape is not in the deck: " + *problem;
        }
        setTape(std::move(loaded));
    }
    const std::uint64_t at = std::min(saved.position, tape.length);
    nextChange = static_cast<std::size_t>(
        std::upper_bound(tape.changes.begin(), tape.changes.end(), at) - tape.changes.begin());
    position.store(at, std::memory_order_relaxed);
    TapeState s = saved.state;
    if (s == TapeState::playing) {
        anchorCycle = atCycle;
        anchorPosition = at;
        if (at >= tape.length) s = TapeState::ended;
    }
    setState(s);
    return std::nullopt;
}

void clearTapeDeck() {
    endRecording();
    emptyDeck();
}

} // namespace tesk
