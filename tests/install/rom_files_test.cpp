// Where the ROM images are looked for: the working directory's rom/ first, then the folder
// TESK_ROM_DIR names, each image on its own, regular files only, and rom/NAME itself when
// nothing is found so that the loaders report the image missing as they always have.
#include "machine/memory.h"
#include "rom_files.h"
#include "screen/render.h"
#include "start_up_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tesk {
namespace {

// Sets TESK_ROM_DIR (or unsets it) for one test and puts back what test_main chose.
class RomDirectory {
  public:
    explicit RomDirectory(const std::optional<std::string>& folder) {
        if (folder)
            setenv("TESK_ROM_DIR", folder->c_str(), 1);
        else
            unsetenv("TESK_ROM_DIR");
    }
    ~RomDirectory() { setenv("TESK_ROM_DIR", "", 1); }
    RomDirectory(const RomDirectory&) = delete;
    RomDirectory& operator=(const RomDirectory&) = delete;
};

using RomFiles = test::StartUpTest;

TEST_F(RomFiles, EachImageIsTakenFromTheFirstPlaceThatHoldsItAsARegularFile) {
    test::TempDir work; // the working directory
    test::TempDir other(false);
    std::filesystem::create_directories("rom");
    const std::string& otherFolder = other.path();
    test::writeFile(other.file("monitor.rom"), std::string(256, 'm'));
    test::writeFile(other.file("charmap.rom"), std::string(1024, 'c'));
    const RomDirectory folder(otherFolder);

    // Neither in the working directory: both from the other folder.
    EXPECT_EQ(romPath("monitor.rom"), otherFolder + "/monitor.rom");
    EXPECT_EQ(romPath("charmap.rom"), otherFolder + "/charmap.rom");

    // The user's own monitor wins; the character map is still looked up on its own.
    test::writeFile("rom/monitor.rom", std::string(256, 'u'));
    EXPECT_EQ(romPath("monitor.rom"), "rom/monitor.rom");
    EXPECT_EQ(romPath("charmap.rom"), otherFolder + "/charmap.rom");

    // A directory or a pipe of that name in the working directory is passed over.
    ASSERT_EQ(mkfifo("rom/charmap.rom", 0600), 0);
    EXPECT_EQ(romPath("charmap.rom"), otherFolder + "/charmap.rom");
    std::filesystem::remove("rom/monitor.rom");
    std::filesystem::create_directories("rom/monitor.rom");
    EXPECT_EQ(romPath("monitor.rom"), otherFolder + "/monitor.rom");
}

TEST_F(RomFiles, NothingFoundMeansTheWorkingDirectorysOwnPath) {
    test::TempDir work;
    test::TempDir empty(false);
    struct Case {
        const char* what;
        std::optional<std::string> folder;
    };
    for (const Case& c : {Case{"empty: the working directory only", std::string()},
                          Case{"a folder without the images", empty.path()},
                          Case{"a folder that does not exist", empty.file("gone")}}) {
        SCOPED_TRACE(c.what);
        const RomDirectory folder(c.folder);
        EXPECT_EQ(romPath("monitor.rom"), "rom/monitor.rom");
        EXPECT_EQ(romPath("charmap.rom"), "rom/charmap.rom");
    }
    // A folder holding directories of those names counts as holding nothing.
    std::filesystem::create_directories(empty.file("monitor.rom"));
    const RomDirectory folder(empty.path());
    EXPECT_EQ(romPath("monitor.rom"), "rom/monitor.rom");
}

TEST_F(RomFiles, TheLoadersReadThroughTheLookup) {
    // The loaders take an image from the other folder when the working directory has none, and
    // report both missing when no place has them.
    test::TempDir work;
    test::TempDir other(false);
    std::vector<std::uint8_t> monitor(256, 0xEA);
    monitor[0xFC] = 0x34;
    monitor[0xFD] = 0x12;
    test::writeFile(other.file("monitor.rom"), monitor);
    test::writeFile(other.file("charmap.rom"), std::string(1024, '\0'));
    {
        const RomDirectory folder(other.path());
        ASSERT_EQ(loadMonitorRom(), 1);
        EXPECT_EQ(peekMemory(0xFFFC), 0x34);
        EXPECT_EQ(peekMemory(0xFFFD), 0x12);
        EXPECT_EQ(loadCharacterRom(), 1);
    }
    const RomDirectory none(std::string{});
    EXPECT_EQ(loadMonitorRom(), 0);
    EXPECT_EQ(loadCharacterRom(), 0);
}

} // namespace
} // namespace tesk
