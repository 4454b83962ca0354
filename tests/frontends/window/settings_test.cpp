// The settings file: what a file's lines turn into, and the exact file written back.
#include "frontends/window/settings.h"
#include "machine/memory.h"
#include "screen/blink.h"
#include "screen/render.h"
#include "screen/terminal.h"
#include "start_up_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

namespace tesk {
namespace {

// pixelSize, scanline, terminalSpeed, ram8k, writeInRom, fullscreen, blinkCursor, blockCursor
using Values = std::array<int, 8>;
// In the order listed above Values. Each test that needs known values sets these first, and a
// setting that a file does not change is expected to keep its entry from here.
constexpr Values defaults{2, 0, 60, 0, 1, 0, 1, 0};

// Index i here has to mean the same setting as position i in getAll, or the whole-array
// comparisons would mix settings up.
void setAll(const Values& v) {
    setPixelSize(v[0]);
    setScanline(v[1]);
    setTerminalSpeed(v[2]);
    setRam8k(v[3]);
    setWriteInRom(v[4]);
    setFullscreen(v[5]);
    setBlinkCursor(v[6]);
    setBlockCursor(v[7]);
}

Values getAll() {
    return {getPixelSize(),  getScanline(),   getTerminalSpeed(), getRam8k(),
            getWriteInRom(), getFullscreen(), getBlinkCursor(),   getBlockCursor()};
}

using SettingsFile = test::StartUpTest;

// expected holds all eight settings, so a line that also disturbs a setting it does not name fails
// its case.
struct FileCase {
    const char* what;
    std::string contents;
    Values expected;
};

TEST_F(SettingsFile, LinesTurnIntoSettings) {
    // Every value here differs from its entry in defaults, so a key that was ignored would show.
    const std::string all = "// Tesk Configuration - Do not change\n"
                            "pixelSize=1\nscanline=1\nterminalSpeed=300\nram8k=1\n"
                            "writeInRom=0\nfullscreen=1\nblinkCursor=0\nblockCursor=1\n";
    // The scale uses the low two bits of the first character's code, with 0 turned into 2: '3' is
    // 0x33 and gives 3, '4' is 0x34 and gives 0, then 2, as does a space (0x20). Flags use the
    // lowest bit: '8' is 0x38 and gives 0, 'a' is 0x61 and gives 1. The speed is read as a number
    // up to the first character that does not fit, so the carriage return in "90\r" ends it. With
    // the split at the last =, "ram8k=x=1" has the key "ram8k=x", which matches no setting.
    const FileCase cases[] = {
        {"every key", all, {1, 1, 300, 1, 0, 1, 0, 1}},
        {"scale 3 is kept", "pixelSize=3\n", {3, 0, 60, 0, 1, 0, 1, 0}},
        {"scale 0 falls back to 2", "pixelSize=0\n", {2, 0, 60, 0, 1, 0, 1, 0}},
        {"scale 4 has low bits 0", "pixelSize=4\n", {2, 0, 60, 0, 1, 0, 1, 0}},
        {"scale from first character only", "pixelSize=1x\n", {1, 0, 60, 0, 1, 0, 1, 0}},
        {"leading space gives 0, then 2", "pixelSize= 1\n", {2, 0, 60, 0, 1, 0, 1, 0}},
        {"flags take the lowest bit",
         "ram8k=3\nblinkCursor=8\nblockCursor=5\n",
         {2, 0, 60, 1, 1, 0, 0, 1}},
        {"flag letters by their codes", "scanline=a\nwriteInRom=b\n", {2, 1, 60, 0, 0, 0, 1, 0}},
        {"speed skips spaces", "terminalSpeed=  120\n", {2, 0, 120, 0, 1, 0, 1, 0}},
        {"speed stops at a non-digit", "terminalSpeed=45xyz\n", {2, 0, 45, 0, 1, 0, 1, 0}},
        {"speed of letters is 0", "terminalSpeed=abc\n", {2, 0, 0, 0, 1, 0, 1, 0}},
        {"negative speed", "terminalSpeed=-5\n", {2, 0, -5, 0, 1, 0, 1, 0}},
        {"huge speed saturates",
         "terminalSpeed=99999999999999\n",
         {2, 0, 2147483647, 0, 1, 0, 1, 0}},
        {"empty values", "blinkCursor=\nwriteInRom=\nterminalSpeed=\n", {2, 0, 0, 0, 0, 0, 0, 0}},
        {"space before = is another key", "ram8k =1\n", defaults},
        {"keys are case sensitive", "RAM8K=1\nPixelSize=1\n", defaults},
        {"split at the last =", "ram8k=x=1\nscanline==1\nblinkCursor=0=\n", defaults},
        {"line without =", "ram8k\n", defaults},
        {"comments and empty lines", "/ram8k=1\n\n// x=1\nram8k=1\n", {2, 0, 60, 1, 1, 0, 1, 0}},
        {"no final newline", "ram8k=0\nblockCursor=1", {2, 0, 60, 0, 1, 0, 1, 1}},
        {"CRLF line ends",
         "pixelSize=1\r\nterminalSpeed=90\r\nfullscreen=1\r\n",
         {1, 0, 90, 0, 1, 1, 1, 0}},
        {"later line wins", "terminalSpeed=10\nterminalSpeed=20\n", {2, 0, 20, 0, 1, 0, 1, 0}},
        {"empty file", "", defaults},
    };
    test::TempDir dir;
    for (const FileCase& c : cases) {
        // Loading changes only the settings a file names, so without this the speed 20 of "later
        // line wins" would still be there for "empty file".
        setAll(defaults);
        test::writeFile("tesk.cfg", c.contents);
        loadSettings();
        EXPECT_EQ(getAll(), c.expected) << c.what;
    }
}

// "ram8k=1" is 7 characters and 248 z's make it 255, so blockCursor begins exactly at the second
// read. With one z more or fewer its key would be "zblockCursor" or "lockCursor" and the setting
// would stay 0.
TEST_F(SettingsFile, OverlongLinesAreReadInPieces) {
    test::TempDir dir;
    setAll(defaults);
    // 255 characters fill one read; what follows is read as a line of its own.
    std::string text = "ram8k=1" + std::string(255 - 7, 'z') + "blockCursor=1\n";
    // The y's take 39 full reads and one of 55 characters; none holds an =, so none sets anything,
    // and the newline lets terminalSpeed start a fresh line.
    text += std::string(10000, 'y') + "\n" + "terminalSpeed=77\n";
    test::writeFile("tesk.cfg", text);
    loadSettings();
    EXPECT_EQ(getRam8k(), 1);          // the first piece: key ram8k, value "1zzz..."
    EXPECT_EQ(getBlockCursor(), 1);    // the rest of the line is read as a line of its own
    EXPECT_EQ(getTerminalSpeed(), 77); // reading goes on after a 10 000-character line
}

TEST_F(SettingsFile, JunkLeavesTheDefaults) {
    test::TempDir dir;
    setAll(defaults);
    std::string junk;
    // 37 is odd, so 256 steps in a row give every byte value once, line ends and = included: index
    // 83 gives 10 (newline), index 145 gives 0 and index 202 gives 61 (=).
    for (int i = 0; i < 5000; ++i)
        junk += static_cast<char>((i * 37 + 11) % 256);
    junk[100] = '\0';
    test::writeFile("tesk.cfg", junk);
    loadSettings();
    EXPECT_EQ(getAll(), defaults);
}

TEST_F(SettingsFile, MissingOrUnreadableFileLeavesTheDefaults) {
    test::TempDir dir;
    setAll(defaults);
    loadSettings();
    EXPECT_EQ(getAll(), defaults);
    // The same name now exists but cannot be read as a file, and loading must again change
    // nothing.
    std::filesystem::create_directory("tesk.cfg");
    loadSettings();
    EXPECT_EQ(getAll(), defaults);
}

TEST_F(SettingsFile, SaveWritesTheNineLinesExactly) {
    test::TempDir dir;
    setAll(defaults);
    saveSettings();
    EXPECT_EQ(test::readFile("tesk.cfg"), "// Tesk Configuration - Do not change\n"
                                          "pixelSize=2\nscanline=0\nterminalSpeed=60\nram8k=0\n"
                                          "writeInRom=1\nfullscreen=0\nblinkCursor=1\n"
                                          "blockCursor=0\n");
    // All eight differ from the first save, and the exact match below also shows that the second
    // save replaces the old text instead of adding to it.
    setAll({1, 1, -250, 1, 0, 1, 0, 1});
    saveSettings();
    EXPECT_EQ(test::readFile("tesk.cfg"), "// Tesk Configuration - Do not change\n"
                                          "pixelSize=1\nscanline=1\nterminalSpeed=-250\nram8k=1\n"
                                          "writeInRom=0\nfullscreen=1\nblinkCursor=0\n"
                                          "blockCursor=1\n");
}

TEST_F(SettingsFile, RewriteDropsWhatItDoesNotKnowAndRoundTrips) {
    test::TempDir dir;
    setAll(defaults);
    test::writeFile("tesk.cfg", "# mine\nunknown=1\nterminalSpeed=5\nterminalSpeed=3000\n"
                                "pixelSize=1\n");
    loadSettings();
    saveSettings();
    const std::string written = test::readFile("tesk.cfg");
    EXPECT_EQ(written.find("unknown"), std::string::npos);
    EXPECT_EQ(written.find("# mine"), std::string::npos);
    // The newline in the search text pins the whole value: 30000 would not match.
    EXPECT_NE(written.find("terminalSpeed=3000\n"), std::string::npos);
    EXPECT_EQ(written.find("terminalSpeed=5\n"), std::string::npos);

    const Values saved = getAll();
    // Without this the comparison would hold even if the load did nothing; now scale 1 and speed
    // 3000 can come only from the file.
    setAll(defaults);
    loadSettings();
    EXPECT_EQ(getAll(), saved);
}

TEST_F(SettingsFile, UnwritableFileIsSkippedSilently) {
    test::TempDir dir;
    // A directory in the way stops the write even for root, whom permission bits would not stop.
    std::filesystem::create_directory("tesk.cfg");
    saveSettings(); // must neither crash nor replace the directory
    EXPECT_TRUE(std::filesystem::is_directory("tesk.cfg"));
}

TEST_F(SettingsFile, ANameThatIsNoRegularFileCountsAsAbsentAndIsLeftAlone) {
    // Opening a FIFO would block start-up and exit; /dev/zero would be read for ever.
    for (const test::NotRegular kind : test::notRegularKinds) {
        SCOPED_TRACE(test::describe(kind));
        // A new directory for each kind, so that what was made under the name for one is not in
        // the way of the next.
        test::TempDir dir;
        test::makeNotRegular("tesk.cfg", kind);
        // None of these equals its default, so a load that put the defaults back would be noticed
        // too.
        setAll({1, 1, -250, 1, 0, 1, 0, 1});
        loadSettings();
        // The parentheses keep the macro from taking the commas inside the braces as separators
        // between its arguments.
        EXPECT_EQ(getAll(), (Values{1, 1, -250, 1, 0, 1, 0, 1}));
        saveSettings();
        // symlink_status looks at the name itself. Following the link would report the device
        // behind it, and the is_symlink check below could not hold.
        const auto status = std::filesystem::symlink_status("tesk.cfg");
        switch (kind) {
        case test::NotRegular::directory:
            EXPECT_TRUE(std::filesystem::is_directory(status));
            // Nothing may have been written inside the directory either.
            EXPECT_TRUE(std::filesystem::is_empty("tesk.cfg"));
            break;
        case test::NotRegular::fifo:
            EXPECT_TRUE(std::filesystem::is_fifo(status));
            break;
        case test::NotRegular::endlessDevice:
            EXPECT_TRUE(std::filesystem::is_symlink(status));
            EXPECT_EQ(std::filesystem::read_symlink("tesk.cfg"), "/dev/zero");
            break;
        }
    }
}

} // namespace
} // namespace tesk
