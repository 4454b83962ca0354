// The deck on its own: the level detector against spoilt signals, every sound format this
// libsndfile writes read back through the deck and the cassette ROM, the bad files refused with
// one line that leaves the loaded tape as it was, and a recording cut off by a full disk.
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "frontends/headless/run.h"
#include "frontends/window/command_line.h"
#include "headless_runs.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "media/tape_deck.h"
#include "media/tape_signal.h"
#include "start_up_state.h"
#include "tape_synth.h"
#include "test_files.h"
#include "wait_until.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace tesk {
namespace {

class TapeDeck : public testing::Test {
  protected:
    void SetUp() override {
        test::restoreStartUpState();
        test::copyRoms(dir.path());
    }
    test::TempDir dir;
};

// ---- the level detector

std::vector<float> sine(int rate, double hz, double seconds, double peak, double offset = 0) {
    std::vector<float> s(static_cast<std::size_t>(rate * seconds));
    for (std::size_t n = 0; n < s.size(); ++n)
        s[n] = static_cast<float>(offset + peak * std::sin(2 * std::numbers::pi * hz * n / rate));
    return s;
}

// The half-cycle lengths, in samples, of the changes after the first 50 ms (the settling).
std::vector<double> halvesAfterSettling(const LevelDetector& d, int rate) {
    std::vector<double> halves;
    for (std::size_t i = 1; i < d.changes.size(); ++i)
        if (d.changes[i - 1] > rate * 0.05) halves.push_back(d.changes[i] - d.changes[i - 1]);
    return halves;
}

TEST(LevelDetector, ASineGivesEvenHalvesWhateverItsLevelAndOffset) {
    struct Case {
        double peak, offset;
    };
    for (const Case c : {Case{0.9, 0}, Case{0.01, 0}, Case{0.3, 0.5}, Case{0.05, -0.8}}) {
        LevelDetector d(44100);
        const auto s = sine(44100, 1000, 0.5, c.peak, c.offset);
        d.addSamples(s.data(), s.size());
        const auto halves = halvesAfterSettling(d, 44100);
        ASSERT_GT(halves.size(), 800u) << c.peak << " " << c.offset;
        for (double h : halves)
            ASSERT_NEAR(h, 22.05, 0.5) << c.peak << " " << c.offset;
    }
}

TEST(LevelDetector, NoiseWellUnderTheSignalMovesNoChangeAndSilenceMakesNone) {
    LevelDetector d(48000);
    auto s = sine(48000, 2000, 0.5, 0.5);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.035f); // 20 dB under the sine
    for (float& x : s)
        x += noise(random);
    d.addSamples(s.data(), s.size());
    for (double h : halvesAfterSettling(d, 48000))
        ASSERT_NEAR(h, 12.0, 2.0);

    LevelDetector quiet(48000);
    std::vector<float> hiss(48000);
    std::normal_distribution<float> floor(0.0f, 0.0005f);
    for (float& x : hiss)
        x = floor(random);
    quiet.addSamples(hiss.data(), hiss.size());
    EXPECT_LE(quiet.changes.size(), 1u);
}

TEST(LevelDetector, ASampleExactlyOnZeroHoldsTheLevel) {
    // An 8 kHz sine of 2 kHz is 0, +1, 0, -1: the zeros must not split the halves unevenly.
    LevelDetector d(8000);
    std::vector<float> s;
    for (int i = 0; i < 4000; ++i)
        s.push_back(static_cast<float>(std::array<int, 4>{0, 1, 0, -1}[i % 4]) * 0.7f);
    d.addSamples(s.data(), s.size());
    for (double h : halvesAfterSettling(d, 8000))
        ASSERT_NEAR(h, 2.0, 0.3);
}

TEST(LevelDetector, AnOffsetAtTheStartMakesNoChange) {
    // The blocker starts settled on the first sample: a tape that starts off zero holds the level,
    // and its first change is the signal's own.
    for (const float offset : {0.5f, -0.5f}) {
        SCOPED_TRACE(offset);
        LevelDetector d(44100);
        const std::vector<float> still(44100, offset);
        d.addSamples(still.data(), still.size());
        EXPECT_TRUE(d.changes.empty());
        EXPECT_FALSE(d.level);
    }
    LevelDetector d(44100);
    const std::vector<float> s = sine(44100, 1000, 0.1, 0.3, 0.5);
    d.addSamples(s.data(), s.size());
    ASSERT_FALSE(d.changes.empty());
    EXPECT_GT(d.changes[0], 0.0) << "the first rise crosses the threshold after the start";
    EXPECT_LT(d.changes[0], 44100.0 / 1000 / 4 + 1) << "within the sine's first quarter";
}

// ---- formats

std::vector<std::uint8_t> sixteenBytes() {
    return {0x00, 0xFF, 0x55, 0xAA, 0x12, 0x34, 0x56, 0x78,
            0x9A, 0xBC, 0xDE, 0xF0, 0x80, 0x01, 0x7F, 0xFE};
}

// A subtype this build can write for the major format at the rate, or 0.
int writableSubtype(int major, int rate) {
    const int subtypes[] = {SF_FORMAT_PCM_16,         SF_FORMAT_PCM_S8,  SF_FORMAT_PCM_U8,
                            SF_FORMAT_FLOAT,          SF_FORMAT_VORBIS,  SF_FORMAT_OPUS,
                            SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_ALAC_16, SF_FORMAT_IMA_ADPCM,
                            SF_FORMAT_GSM610,         SF_FORMAT_ULAW,    SF_FORMAT_DWVW_16};
    for (int subtype : subtypes) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = major | subtype;
        if (sf_format_check(&info)) return subtype;
    }
    return 0;
}

TEST_F(TapeDeck, EveryFormatThisLibraryWritesIsReadThroughTheDeckAndTheRom) {
    int majors = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &majors, sizeof majors);
    int tried = 0;
    for (int m = 0; m < majors; ++m) {
        SF_FORMAT_INFO format{};
        format.format = m;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &format, sizeof format);
        // Header-less samples say nothing of their rate or layout: no file a tape comes in.
        if ((format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) continue;
        // Some formats take only one rate: 8 kHz (telephone codecs), 48 kHz (Opus).
        for (int rate : {44100, 48000, 8000}) {
            const int subtype = writableSubtype(format.format & SF_FORMAT_TYPEMASK, rate);
            if (!subtype) continue;
            SCOPED_TRACE(std::string(format.name) + " at " + std::to_string(rate));
            test::restoreStartUpState();
            test::TapeRecipe recipe;
            recipe.sampleRate = rate;
            recipe.format = (format.format & SF_FORMAT_TYPEMASK) | subtype;
            recipe.headerSeconds = 1.0;
            const std::string path = dir.file(std::string("tape.") + format.extension);
            std::filesystem::remove(path);
            if (!test::writeTape(path, {sixteenBytes()}, recipe))
                continue; // not writable after all
            ++tried;
            std::printf("reading %s at %d Hz\n", format.name, rate);
            const std::string typed = dir.file("typed.txt");
            test::writeFile(typed, std::string("C100R\n300.30FR\n"));
            const char* argv[] = {"tesk",         "--headless",  "--tape", path.c_str(),
                                  "--type",       typed.c_str(), "--idle", "3000000",
                                  "--max-cycles", "50000000"};
            HeadlessOptions options;
            const auto problem = parseHeadlessCommandLine(10, argv, options);
            ASSERT_FALSE(problem) << *problem;
            runHeadlessMachine(options, nullptr);
            std::vector<std::uint8_t> loaded;
            for (Address a = 0x300; a < 0x310; ++a)
                loaded.push_back(peekMemory(a));
            EXPECT_EQ(loaded, sixteenBytes());
            break;
        }
    }
    EXPECT_GE(tried, 10) << "WAV, AIFF, FLAC, Ogg and the rest";
}

// ---- bad files

// A stereo file is played as the mix of its channels: here a tone that the two channels share
// and a louder one that they hold in opposite phase, so that either channel alone is another
// signal and only the mix is the tape's.
TEST_F(TapeDeck, AStereoFileIsTheMixOfItsTwoChannels) {
    const auto write = [&](const std::string& path, int channels) {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        const std::vector<float> shared = sine(44100, 1000, 0.5, 0.3);
        const std::vector<float> opposed = sine(44100, 3700, 0.5, 0.5);
        std::vector<float> frames;
        for (std::size_t n = 0; n < shared.size(); ++n) {
            if (channels == 1) {
                frames.push_back(shared[n]);
            } else {
                frames.push_back(shared[n] + opposed[n]);
                frames.push_back(shared[n] - opposed[n]);
            }
        }
        const auto count = static_cast<sf_count_t>(shared.size());
        EXPECT_EQ(sf_writef_float(file, frames.data(), count), count);
        sf_close(file);
    };
    write(dir.file("mono.wav"), 1);
    write(dir.file("stereo.wav"), 2);
    ASSERT_FALSE(loadTape(dir.file("mono.wav")));
    const std::size_t monoChanges = tapeChangeCount();
    EXPECT_NEAR(static_cast<double>(monoChanges), 1000.0, 4.0) << "two a cycle of 1 kHz";
    ASSERT_FALSE(loadTape(dir.file("stereo.wav")));
    EXPECT_EQ(tapeChangeCount(), monoChanges);
}

TEST_F(TapeDeck, BadFilesAreRefusedWithOneLineAndTheLoadedTapeStays) {
    ASSERT_TRUE(test::writeTape(dir.file("good.wav"), {sixteenBytes()}));
    ASSERT_FALSE(loadTape(dir.file("good.wav")));
    const std::size_t changes = tapeChangeCount();
    ASSERT_GT(changes, 1000u);

    test::writeFile(dir.file("text.wav"), std::string("this is no sound at all\n"));
    const std::string good = test::readFile(dir.file("good.wav"));
    test::writeFile(dir.file("cut.wav"), good.substr(0, good.size() / 2));
    test::TapeRecipe slow;
    slow.sampleRate = 4000;
    ASSERT_TRUE(test::writeTape(dir.file("4k.wav"), {sixteenBytes()}, slow));
    test::TapeRecipe fast;
    fast.sampleRate = 192000;
    ASSERT_TRUE(test::writeTape(dir.file("192k.wav"), {{0x00}}, fast));
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        sf_close(sf_open(dir.file("empty.wav").c_str(), SFM_WRITE, &info));
    }
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 6;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* six = sf_open(dir.file("surround.wav").c_str(), SFM_WRITE, &info);
        const std::vector<short> frames(6 * 4410, 1000);
        sf_writef_short(six, frames.data(), 4410);
        sf_close(six);
    }
    std::filesystem::create_directory(dir.file("folder.wav"));
    struct Bad {
        const char* file;
        const char* says;
    };
    for (const Bad bad :
         {Bad{"text.wav", "as sound"}, Bad{"cut.wav", "cut short"}, Bad{"4k.wav", "4000 Hz"},
          Bad{"192k.wav", "192000 Hz"}, Bad{"empty.wav", "no samples"},
          Bad{"missing.wav", "Could not open"}, Bad{"folder.wav", "Could not open"}}) {
        const auto problem = loadTape(dir.file(bad.file));
        ASSERT_TRUE(problem) << bad.file;
        EXPECT_NE(problem->find(bad.says), std::string::npos) << *problem;
        EXPECT_EQ(problem->find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(tapeChangeCount(), changes) << bad.file;
        EXPECT_EQ(tapeName(), "good.wav");
    }
    const auto cannot = startRecording(dir.file("no/such/folder/out.wav"));
    ASSERT_TRUE(cannot);
    EXPECT_NE(cannot->find("Could not create"), std::string::npos) << *cannot;
    EXPECT_FALSE(tapeRecording());
}

TEST_F(TapeDeck, ABadTapeOnTheCommandLineIsABadCommandLine) {
    test::writeFile(dir.file("text.wav"), std::string("no sound\n"));
    // The window's command line is read whole before SDL starts, so neither needs a display.
    for (const std::string mode : {"--headless ", ""}) {
        std::string command = "'";
        command.append(TESK_BINARY_DIR)
            .append("/tesk' ")
            .append(mode)
            .append("--tape text.wav >/dev/null");
        const auto r = test::runCommand(command, dir.path());
        EXPECT_EQ(r.status, 2) << mode;
        EXPECT_NE(r.standardError.find("tesk: Could not read 'text.wav' as sound"),
                  std::string::npos)
            << r.standardError;
        EXPECT_FALSE(test::fileExists(dir.file("tesk.cfg")));
    }
}

TEST_F(TapeDeck, BothCommandLinesTakeTheTapeOptions) {
    ASSERT_TRUE(test::writeTape(dir.file("good.wav"), {sixteenBytes()}));
    const std::string good = dir.file("good.wav"), out = dir.file("out.wav");
    struct Case {
        std::vector<std::string> args;
        const char* problem; // empty: accepted
        bool plugged, cued, recording;
    };
    const Case cases[] = {
        {{}, "", false, false, false},
        {{"--cassette"}, "", true, false, false},
        {{"--tape=" + good}, "", true, true, false},
        {{"--tape", good, "--record", out}, "", true, true, true},
        {{"--record=" + out}, "", true, false, true},
        {{"--tape"}, "option --tape needs a file", false, false, false},
        {{"--record="}, "option --record needs a file", false, false, false},
        {{"--tape", dir.file("none.wav")}, "Could not open", false, false, false},
    };
    for (bool headless : {false, true}) {
        for (const Case& c : cases) {
            test::restoreStartUpState();
            std::vector<const char*> argv{"tesk"};
            if (headless) argv.push_back("--headless");
            for (const auto& a : c.args)
                argv.push_back(a.c_str());
            std::optional<std::string> problem;
            if (headless) {
                HeadlessOptions options;
                problem =
                    parseHeadlessCommandLine(static_cast<int>(argv.size()), argv.data(), options);
            } else {
                CommandLine line;
                problem = parseCommandLine(static_cast<int>(argv.size()), argv.data(), line);
            }
            const std::string name = (headless ? "headless " : "") + std::to_string(c.args.size());
            if (*c.problem) {
                ASSERT_TRUE(problem) << name;
                EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
            } else {
                EXPECT_FALSE(problem) << *problem;
            }
            EXPECT_EQ(aciPlugged(), c.plugged) << name;
            EXPECT_EQ(tapeState() == TapeState::cued, c.cued) << name;
            EXPECT_EQ(tapeRecording(), c.recording) << name;
        }
    }
    test::restoreStartUpState();
    std::filesystem::remove(dir.file("rom/aci.rom"));
    CommandLine line;
    const char* argv[] = {"tesk", "--cassette"};
    const auto problem = parseCommandLine(2, argv, line);
    ASSERT_TRUE(problem);
    EXPECT_EQ(*problem, "Could not load the cassette ROM rom/aci.rom");
}

TEST_F(TapeDeck, AFullDiskStopsTheRecordingAndKeepsWhatWasWritten) {
    // A file size limit stands in for the full disk; the program goes on and says so once.
    test::writeFile(dir.file("typed.txt"), std::string("C100R\n300.3FFW\n"));
    std::string command = "ulimit -f 64; '";
    command.append(TESK_BINARY_DIR)
        .append("/tesk' --headless --record out.wav --type typed.txt --idle 3000000 "
                "--max-cycles 200000000 >/dev/null");
    const auto r = test::runCommand(command, dir.path());
    EXPECT_EQ(r.status, 7) << r.standardError;
    EXPECT_NE(r.standardError.find("recording stopped, what was written is kept"),
              std::string::npos)
        << r.standardError;
    SF_INFO info{};
    SNDFILE* kept = sf_open(dir.file("out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(kept, nullptr) << "what was written is still a sound file";
    EXPECT_GT(info.frames, 10000);
    sf_close(kept);
}

// 0300: LDA $C000 / LDX #0 / DEX / BNE -3 / JMP $0300: flips the card's output for ever, about
// 400 times a second of the machine's time, and never waits for a key.
const std::vector<std::uint8_t> flipForEver = {0xAD, 0x00, 0xC0, 0xA2, 0x00, 0xCA,
                                               0xD0, 0xFD, 0x4C, 0x00, 0x03};

TEST_F(TapeDeck, AFailedWriteIsToldToTheFrontEnds) {
    // A file size limit on this process stands in for the full disk, for one in-process run.
    test::writeFile(dir.file("flip.bin"), flipForEver);
    test::writeFile(dir.file("run.txt"), std::string("300R\n"));
    const std::string wav = dir.file("full.wav");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit tiny = before;
    tiny.rlim_cur = rlim_t{64} * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const HeadlessResult r = runHeadlessMachine(
        test::headlessOptions({"--load", dir.file("flip.bin") + "@300", "--type",
                               dir.file("run.txt"), "--record", wav, "--max-cycles", "20000000"}),
        nullptr);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_EQ(r.stop, HeadlessStop::cycleCap);
    EXPECT_FALSE(tapeRecording()) << "the failed write stopped the recording";
    const std::string failure = recordingFailure();
    EXPECT_EQ(failure.rfind("Could not write " + wav + " (", 0), 0u) << failure;
    EXPECT_NE(failure.find("recording stopped, what was written is kept"), std::string::npos)
        << failure;
    EXPECT_EQ(tapeCaptionText(), "") << "no recording is shown as going on";
    SF_INFO info{};
    SNDFILE* kept = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(kept, nullptr) << "what was written is still a sound file";
    EXPECT_GT(info.frames, 10000);
    sf_close(kept);

    ASSERT_FALSE(startRecording(dir.file("next.wav")));
    EXPECT_EQ(recordingFailure(), "") << "a new recording starts without the old failure";
    stopRecording();
}

TEST_F(TapeDeck, AKilledRecordingKeepsAllButItsLastSecond) {
    test::writeFile(dir.file("flip.bin"), flipForEver);
    test::writeFile(dir.file("run.txt"), std::string("300R\n"));
    const std::string program = std::string(TESK_BINARY_DIR) + "/tesk";
    const std::string out = dir.file("killed.wav");
    const std::string load = dir.file("flip.bin") + "@300";
    const std::string typed = dir.file("run.txt");
    const char* argv[] = {program.c_str(), "--headless", "--load",    load.c_str(), "--type",
                          typed.c_str(),   "--record",   out.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &quiet, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    struct Reaper { // a failed check below must not leave the program running
        pid_t pid;
        bool reaped = false;
        ~Reaper() {
            int status = 0;
            if (!reaped && kill(pid, SIGKILL) == 0) waitpid(pid, &status, 0);
        }
    } reaper{pid};
    // Three seconds of samples on the disk, then the kill: the machine never stops by itself.
    constexpr std::uintmax_t threeSeconds = 44 + 3 * recordingRate * 2;
    ASSERT_TRUE(test::waitUntil([&] {
        std::error_code error;
        return std::filesystem::file_size(out, error) >= threeSeconds && !error;
    }));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program was still recording";
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    reaper.reaped = true;
    ASSERT_TRUE(WIFSIGNALED(status));

    // The header as any reader sees it: the data chunk's length, read from the bytes (this
    // library would take the rest of the file for a length of 0; other readers do not).
    const std::string bytes = test::readFile(out);
    const auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 4; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    ASSERT_GT(bytes.size(), 12u);
    ASSERT_EQ(bytes.substr(0, 4), "RIFF");
    std::size_t chunk = 12;
    while (chunk + 8 <= bytes.size() && bytes.compare(chunk, 4, "data") != 0)
        chunk += 8 + word(chunk + 4) + (word(chunk + 4) & 1);
    ASSERT_LE(chunk + 8, bytes.size()) << "a data chunk";
    const std::uintmax_t samplesOnDisk = (bytes.size() - chunk - 8) / 2;
    const std::uintmax_t samplesInHeader = word(chunk + 4) / 2;
    EXPECT_GE(samplesInHeader + recordingRate, samplesOnDisk)
        << "the header counts all but the last second";
    EXPECT_LE(samplesInHeader, samplesOnDisk);
    EXPECT_EQ(word(4), chunk + samplesInHeader * 2) << "the RIFF length agrees";

    SF_INFO info{};
    SNDFILE* kept = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(kept, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(static_cast<std::uintmax_t>(info.frames), samplesInHeader);
    std::vector<short> samples(static_cast<std::size_t>(info.frames));
    EXPECT_EQ(sf_read_short(kept, samples.data(), info.frames), info.frames);
    sf_close(kept);
    int flips = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        flips += (samples[i] > 0) != (samples[i - 1] > 0);
    EXPECT_GT(flips, 400) << "the card's output is in it";
}

// A read of more bytes than the tape holds waits on the ended tape for ever, with the next line
// still to type: --idle ends it, with no --timeout, and says why.
TEST_F(TapeDeck, AReadPastTheTapesEndWithTextStillToTypeEndsIdle) {
    ASSERT_TRUE(test::writeTape(dir.file("short.wav"), {sixteenBytes()}));
    test::writeFile(dir.file("typed.txt"), std::string("C100R\n300.3FFR\n300R\n"));
    std::string command = "'";
    command.append(TESK_BINARY_DIR)
        .append("/tesk' --headless --tape short.wav --type typed.txt --idle 3000000 "
                "--max-cycles 200000000 >/dev/null");
    const auto r = test::runCommand(command, dir.path());
    EXPECT_EQ(r.status, 7) << r.standardError;
    EXPECT_EQ(r.standardError, "tesk: stopped: the tape has ended; the program waited on it for "
                               "3000000 cycles, with text still to type\n");
    // With no tape at all the card's read waits the same way.
    const auto none =
        test::runCommand(std::string("'") + TESK_BINARY_DIR +
                             "/tesk' --headless --cassette --type typed.txt --idle 3000000 "
                             "--max-cycles 200000000 >/dev/null",
                         dir.path());
    EXPECT_EQ(none.status, 7) << none.standardError;
    EXPECT_EQ(none.standardError, "tesk: stopped: no tape is playing; the program waited on one "
                                  "for 3000000 cycles, with text still to type\n");
}

TEST_F(TapeDeck, ATerminationSignalClosesAHeadlessRecordingWhole) {
    const std::string program = std::string(TESK_BINARY_DIR) + "/tesk";
    const std::string out = dir.file("term.wav");
    const char* argv[] = {program.c_str(), "--headless", "--record", out.c_str(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(
        posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    struct Reaper { // a failed check below must not leave the program running
        pid_t pid;
        int status = 0;
        bool reaped = false;
        ~Reaper() {
            if (!reaped && kill(pid, SIGKILL) == 0) waitpid(pid, &status, 0);
        }
    } reaper{pid};
    // The file is created before the machine runs; the monitor then waits for keys for ever,
    // and the output's level is held all that time.
    ASSERT_TRUE(test::waitUntil([&] { return test::fileExists(out); }));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(waitpid(pid, &reaper.status, 0), pid);
    reaper.reaped = true;
    const int status = reaper.status;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 8);
    EXPECT_FALSE(loadTape(out)) << "the header matches the samples written";
    EXPECT_GT(tapeLengthCycles(), 1000u);
}

TEST_F(TapeDeck, TheKeysMoveTheTapeOnTheMachinesTime) {
    test::TapeRecipe recipe;
    recipe.headerSeconds = 3.0;
    ASSERT_TRUE(test::writeTape(dir.file("t.wav"), {{0x55}}, recipe));
    ASSERT_EQ(plugAci(), 1);
    plugTapeDeck();
    ASSERT_FALSE(loadTape(dir.file("t.wav")));
    const std::uint64_t second = realCyclesPerSecond;
    trueCycles = 50 * second; // the machine has run a while before the tape is read
    EXPECT_EQ(tapeState(), TapeState::cued);
    readByte(0xC081); // the first read starts it
    EXPECT_EQ(tapeState(), TapeState::playing);
    EXPECT_EQ(tapePositionCycles(), 0u);
    trueCycles += second;
    readByte(0xC081);
    EXPECT_EQ(tapePositionCycles(), second);
    EXPECT_EQ(tapeCaptionText(), "tape t.wav 0:01/0:03 playing");

    playPauseTape(); // pause: the position stands however long the machine runs
    trueCycles += 10 * second;
    readByte(0xC081);
    EXPECT_EQ(tapeState(), TapeState::paused);
    EXPECT_EQ(tapePositionCycles(), second);
    EXPECT_EQ(tapeCaptionText(), "tape t.wav 0:01/0:03 paused");
    playPauseTape(); // play again: on from the next read, where it stood
    trueCycles += 5 * second;
    readByte(0xC081);
    EXPECT_EQ(tapePositionCycles(), second);
    trueCycles += second / 2;
    followTape(); // no read: brought up to the machine's time all the same
    EXPECT_EQ(tapePositionCycles(), second + second / 2);

    rewindTape();
    EXPECT_EQ(tapeState(), TapeState::cued);
    EXPECT_EQ(tapePositionCycles(), 0u);
    readByte(0xC081);
    trueCycles += 60 * second; // past the end: the deck stops there
    readByte(0xC081);
    EXPECT_EQ(tapeState(), TapeState::ended);
    EXPECT_EQ(tapePositionCycles(), tapeLengthCycles());
    EXPECT_EQ(tapeCaptionText(), "") << "a tape that has run out leaves the caption";
    rewindTape();
    EXPECT_EQ(tapeCaptionText(), "tape t.wav 0:00/0:03 paused");
}

TEST_F(TapeDeck, TheCaptionTellsNamePositionLengthAndState) {
    EXPECT_EQ(tapeCaptionText(), "");
    test::TapeRecipe recipe;
    recipe.headerSeconds = 61.0;
    ASSERT_TRUE(test::writeTape(dir.file("long.wav"), {{0x01}}, recipe));
    ASSERT_FALSE(loadTape(dir.file("long.wav")));
    EXPECT_EQ(tapeCaptionText(), "tape long.wav 0:00/1:01 paused");
    EXPECT_EQ(tapeState(), TapeState::cued);
    ejectTape();
    EXPECT_EQ(tapeCaptionText(), "");
}

} // namespace
} // namespace tesk
