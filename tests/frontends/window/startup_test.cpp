// Start-up failures of the real program, as a user meets them: their line on standard error,
// exit status 1, and the settings file written back whenever it was read.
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

// Each way the start can fail, with the line it prints, its exit status 1 and what becomes of
// the settings file: written back once it was read, untouched when SDL never started.
TEST(Startup, FailuresPrintTheirLineAndExitWithStatusOne) {
    const std::string noDisplayHint = "No X display: 'tesk --headless' runs the machine without a "
                                      "window (see tesk --headless --help)\n";
    struct Case {
        const char* name;
        const char* environment; // put before the command
        void (*prepare)(const test::TempDir& dir);
        std::string message;
        bool settingsWritten;
    };
    const auto nothing = [](const test::TempDir&) {};
    const auto charmapOnly = [](const test::TempDir& dir) { writeCharmap(dir); };
    const auto monitorFifo = [](const test::TempDir& dir) {
        // Opening a FIFO blocks until someone writes to it: if the monitor were tried after the
        // character ROM failed, the program would hang and the timeout would end it (status
        // 124, not 1).
        std::filesystem::create_directories(dir.file("rom"));
        ASSERT_EQ(mkfifo(dir.file("rom/monitor.rom").c_str(), 0600), 0);
    };
    const auto charmapDirectory = [](const test::TempDir& dir) {
        std::filesystem::create_directories(dir.file("rom/charmap.rom"));
    };
    const auto monitorDirectory = [](const test::TempDir& dir) {
        writeCharmap(dir);
        std::filesystem::create_directories(dir.file("rom/monitor.rom"));
    };
    const Case cases[] = {
        {"no character ROM", "", monitorFifo, "Could not load character map\n", true},
        {"no monitor ROM", "", charmapOnly, "Could not load monitor\n", true},
        {"a character ROM that is a folder", "", charmapDirectory, "Could not load character map\n",
         true},
        {"a monitor ROM that is a folder", "", monitorDirectory, "Could not load monitor\n", true},
        {"a video driver that does not exist", "SDL_VIDEODRIVER=no-such-driver ", nothing,
         "Could not initialize SDL\n", false},
        // With no driver chosen the program asks for X11 alone, which needs a display: no
        // text-mode picture in the terminal, and a pointer to the headless mode.
        {"no X display and no driver chosen", "env -u DISPLAY -u SDL_VIDEODRIVER ", nothing,
         "Could not initialize SDL\n" + noDisplayHint, false},
        {"an X display that is not there", "env -u SDL_VIDEODRIVER DISPLAY=:9999 ", nothing,
         "Could not initialize SDL\n" + noDisplayHint, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir(false);
        const std::string mine = "// mine\npixelSize=1\nterminalSpeed=250\nnoise\n";
        test::writeFile(dir.file("tesk.cfg"), mine);
        c.prepare(dir);
        const test::CommandResult result = test::runCommand(c.environment + tesk, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.standardError, c.message);
        EXPECT_EQ(test::readFile(dir.file("tesk.cfg")),
                  c.settingsWritten ? "// Tesk Configuration - Do not change\n"
                                      "pixelSize=1\nscanline=0\nterminalSpeed=250\nram8k=0\n"
                                      "writeInRom=1\nfullscreen=0\nblinkCursor=1\nblockCursor=0\n"
                                    : mine);
    }
}

TEST(Startup, NoSettingsFileGetsTheDefaultsWrittenAfterAFailure) {
    test::TempDir dir(false);
    writeCharmap(dir);
    const test::CommandResult result = test::runCommand(tesk, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardError, "Could not load monitor\n");
    EXPECT_EQ(test::readFile(dir.file("tesk.cfg")), defaultSettings);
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
