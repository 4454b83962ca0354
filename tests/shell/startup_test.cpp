// Start-up failures of the real program, as a user meets them: one line on standard error,
// exit status 0, and the settings file written back whenever it was read.
#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace tesk {
namespace {

const std::string tesk = std::string("timeout 20 ") + TESK_BINARY_DIR + "/tesk";
const std::string defaultSettings = "// Tesk Configuration - Do not change\n"
                                    "pixelSize=2\nscanline=0\nterminalSpeed=60\nram8k=0\n"
                                    "writeInRom=1\nfullscreen=0\nblinkCursor=1\nblockCursor=0\n";

void writeCharmap(const test::TempDir& dir) {
    std::filesystem::create_directories(dir.file("rom"));
    test::writeFile(dir.file("rom/charmap.rom"), std::string(1024, '\0'));
}

TEST(Startup, MissingCharacterRom) {
    test::TempDir dir(false);
    std::filesystem::create_directories(dir.file("rom"));
    // Opening a FIFO blocks until someone writes to it: if the monitor were tried after the
    // character ROM failed, the program would hang here and the timeout would fail the test.
    ASSERT_EQ(mkfifo(dir.file("rom/monitor.rom").c_str(), 0600), 0);
    const test::CommandResult result = test::runCommand(tesk, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "Could not load character map\n");
    EXPECT_EQ(test::readFile(dir.file("tesk.cfg")), defaultSettings);
}

TEST(Startup, MissingMonitorRom) {
    test::TempDir dir(false);
    writeCharmap(dir);
    const test::CommandResult result = test::runCommand(tesk, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "Could not load monitor\n");
    EXPECT_EQ(test::readFile(dir.file("tesk.cfg")), defaultSettings);
}

TEST(Startup, RomDirectoriesCountAsMissing) {
    test::TempDir dir(false);
    std::filesystem::create_directories(dir.file("rom/charmap.rom"));
    EXPECT_EQ(test::runCommand(tesk, dir.path()).standardError, "Could not load character map\n");
    std::filesystem::remove(dir.file("rom/charmap.rom"));
    writeCharmap(dir);
    std::filesystem::create_directories(dir.file("rom/monitor.rom"));
    EXPECT_EQ(test::runCommand(tesk, dir.path()).standardError, "Could not load monitor\n");
}

TEST(Startup, SettingsReadAreWrittenBackAfterAFailure) {
    test::TempDir dir(false);
    test::writeFile(dir.file("tesk.cfg"), "// mine\npixelSize=1\nterminalSpeed=250\nnoise\n");
    const test::CommandResult result = test::runCommand(tesk, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "Could not load character map\n");
    EXPECT_EQ(test::readFile(dir.file("tesk.cfg")),
              "// Tesk Configuration - Do not change\n"
              "pixelSize=1\nscanline=0\nterminalSpeed=250\nram8k=0\n"
              "writeInRom=1\nfullscreen=0\nblinkCursor=1\nblockCursor=0\n");
}

TEST(Startup, NoSdlMeansTheSettingsAreNotTouched) {
    test::TempDir dir(false);
    const std::string mine = "pixelSize=1\n";
    test::writeFile(dir.file("tesk.cfg"), mine);
    const test::CommandResult result =
        test::runCommand("SDL_VIDEODRIVER=no-such-driver " + tesk, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "Could not initialize SDL\n");
    EXPECT_EQ(test::readFile(dir.file("tesk.cfg")), mine);
}

TEST(Startup, TerminationRequestsEndCleanlyAndSaveSettings) {
    test::TempDir dir(false);
    test::copyRoms(dir.path());
    // SIGTERM and SIGINT reach the program as a close request; it must end with status 0 like
    // Ctrl+Q. A signal that lands while the main loop is inside the event queue once hung the
    // program, so each is sent several times at different moments.
    for (const char* signal : {"TERM", "INT"}) {
        for (const char* after : {"0.3", "0.5", "0.7", "1.1"}) {
            test::writeFile(dir.file("tesk.cfg"), "blockCursor=1\n");
            const test::CommandResult result =
                test::runCommand(std::string("timeout -k 5 20 timeout --preserve-status -s ") +
                                     signal + " " + after + " " + TESK_BINARY_DIR + "/tesk",
                                 dir.path());
            EXPECT_EQ(result.status, 0) << signal << " after " << after << " s";
            EXPECT_EQ(result.standardError, "");
            EXPECT_NE(test::readFile(dir.file("tesk.cfg")).find("blockCursor=1\n"),
                      std::string::npos);
        }
    }
}

} // namespace
} // namespace tesk
