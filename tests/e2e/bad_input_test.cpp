// Bad input as a user meets it: ROM images and settings files of the wrong size or kind, memory
// images that are no images, and file names no file system takes. In every case the program
// either reports one line on standard error or carries on as the documented table says, and it
// ends with status 0 when asked to, or 1 when it cannot start.
#include "user.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tesk::e2e {
namespace {

constexpr auto idle = User::Roms::idleMonitor;

std::string charmap() {
    return test::readFile(std::string(TESK_SOURCE_DIR) + "/rom/charmap.rom");
}

// True when the program shows its window and quits cleanly with Ctrl+Q.
testing::AssertionResult runsAndQuits(User& user) {
    user.start();
    if (user.session().windowSize().first == 0) return testing::AssertionFailure() << "no window";
    const auto status = user.quit();
    if (status != 0) return testing::AssertionFailure() << "exit status " << status.value_or(-99);
    return testing::AssertionSuccess();
}

TEST(BadInput, RomImagesOfTheWrongSize) {
    const std::string rom = charmap();
    struct Case {
        const char* name;
        std::string charmapBytes;
        std::string extraMonitorBytes; // appended to the looping page
        bool emptyMonitor;
    };
    for (const Case& c : {
             Case{"short character ROM", rom.substr(0, 16), "", false},
             Case{"long character ROM", rom + std::string(1024, '\xFF'), "", false},
             Case{"empty character ROM", "", "", false},
             Case{"long monitor", rom, std::string(300, '\x00'), false},
             Case{"empty monitor", rom, "", true},
         }) {
        SCOPED_TRACE(c.name);
        User user{readableSettings, idle};
        test::writeFile(user.file("rom/charmap.rom"), c.charmapBytes);
        if (c.emptyMonitor)
            test::writeFile(user.file("rom/monitor.rom"), std::string());
        else
            test::writeFile(user.file("rom/monitor.rom"),
                            test::readFile(user.file("rom/monitor.rom")) + c.extraMonitorBytes);
        EXPECT_TRUE(runsAndQuits(user));
        EXPECT_EQ(user.errors(), "");
    }
}

TEST(BadInput, ShortCharacterRomStillDrawsItsFirstGlyphs) {
    // Glyphs 0 and 1 are in the first 16 bytes: the block cursor is there, the rest is blank.
    User user{readableSettings, idle};
    test::writeFile(user.file("rom/charmap.rom"), charmap().substr(0, 16));
    user.start();
    EXPECT_TRUE(
        waitUntil([&] { return user.session().picture().at(6 * 2, 7 * 2) == 0x00FF00; }, 5s));
    EXPECT_EQ(user.quit(), 0);
}

TEST(BadInput, RomDirectoriesAreReportedAsMissing) {
    for (const char* name : {"rom/charmap.rom", "rom/monitor.rom"}) {
        SCOPED_TRACE(name);
        User user{"", idle};
        std::filesystem::remove(user.file(name));
        std::filesystem::create_directories(user.file(name));
        user.launch();
        EXPECT_EQ(user.session().process().waitForExit(10s), 1);
        EXPECT_EQ(user.errors(), std::string(name) == "rom/charmap.rom"
                                     ? "Could not load character map\n"
                                     : "Could not load monitor\n");
    }
}

TEST(BadInput, SettingsFilesThatAreNoSettingsFiles) {
    std::string junk;
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 37 + 11) & 0xFF);
    struct Case {
        const char* name;
        std::string settings;
        int scale;
    };
    for (const Case& c : {
             Case{"binary junk", junk, 2},
             Case{"a line of 100 000 characters", std::string(100000, 'x') + "\npixelSize=1\n", 1},
             // A line over 255 characters is read on as the next line, so its end counts.
             Case{"a key after 255 characters", std::string(255, 'x') + "pixelSize=1\n", 1},
             Case{"scale factor 0", "pixelSize=0\n", 2},
             Case{"terminal speed that is no number", "terminalSpeed=abc\n", 2},
         }) {
        SCOPED_TRACE(c.name);
        User user{readableSettings + c.settings, idle};
        user.start();
        EXPECT_EQ(user.session().windowSize(), std::pair(280 * c.scale, 192 * c.scale));
        EXPECT_EQ(user.quit(), 0);
        EXPECT_EQ(user.errors(), "");
        // Rewritten whole: the header and the eight settings.
        const std::string written = test::readFile(user.file("tesk.cfg"));
        EXPECT_EQ(written.rfind("// Tesk Configuration - Do not change\n", 0), 0u);
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 9);
    }
}

TEST(BadInput, SettingsFileThatIsADirectory) {
    User user{"", idle};
    std::filesystem::create_directories(user.file("tesk.cfg"));
    EXPECT_TRUE(runsAndQuits(user));
    EXPECT_EQ(user.errors(), "");
    EXPECT_TRUE(std::filesystem::is_directory(user.file("tesk.cfg")));
}

TEST(BadInput, MemoryImagesThatAreNoImages) {
    // The ROM page is protected, so that the loop running there survives the big image.
    User user{readableSettings + "writeInRom=0\n", idle};
    std::string junk;
    for (int i = 0; i < 2048; ++i)
        junk += static_cast<char>((i * 91 + 7) & 0xFF);
    test::writeFile(user.file("junk.txt"), junk);
    test::writeFile(user.file("empty.txt"), std::string());
    test::writeFile(user.file("empty.bin"), std::string());
    test::makeNotRegular(user.file("folder"), test::NotRegular::directory);
    test::makeNotRegular(user.file("fifo"), test::NotRegular::fifo);
    test::makeNotRegular(user.file("zero"), test::NotRegular::endlessDevice);
    // 64 KiB and 16 bytes more, loaded at 0: the last 16 land on 0000-000F again.
    std::string big(0x10000 + 16, '\x11');
    for (int i = 0; i < 16; ++i)
        big[0x10000 + static_cast<std::size_t>(i)] = static_cast<char>(i);
    test::writeFile(user.file("big.bin"), big);
    user.start();

    auto load = [&](const std::string& file, const std::string& mode) {
        return user.open('l', "Enter file to load:") && user.answer("Enter file to load:", file) &&
               user.answer("Enter (A)scii or (B)inary:", mode) &&
               (mode == "A" || user.answer("Enter starting address:", "0000")) &&
               user.waitForPrompt([](const PromptText& p) { return !p.open; }, 20s);
    };
    for (const auto& [file, mode] :
         std::vector<std::pair<std::string, std::string>>{{"junk.txt", "A"},
                                                          {"empty.txt", "A"},
                                                          {"empty.bin", "B"},
                                                          {"folder", "A"},
                                                          {"folder", "B"},
                                                          {"fifo", "A"},
                                                          {"zero", "A"},
                                                          {"zero", "B"},
                                                          {"big.bin", "B"}}) {
        SCOPED_TRACE(file + " " + mode);
        ASSERT_TRUE(load(file, mode));
    }
    // Anything but a regular file is refused at once, where reading it would block or never end.
    EXPECT_TRUE(user.waitForError("Could not open zero\nCould not open zero\n"));
    EXPECT_EQ(user.errors(), "Could not open folder\nCould not open folder\nCould not open fifo\n"
                             "Could not open zero\nCould not open zero\n");
    ASSERT_TRUE(user.open('s', "Enter file to save:"));
    ASSERT_TRUE(user.answer("Enter file to save:", "low.bin"));
    ASSERT_TRUE(user.answer("Enter (A)scii or (B)inary:", "B"));
    ASSERT_TRUE(user.answer("Enter starting address:", "0000"));
    ASSERT_TRUE(user.answer("Enter ending address:", "0011"));
    ASSERT_TRUE(user.waitForPrompt([](const PromptText& p) { return !p.open; }));
    EXPECT_EQ(test::readFile(user.file("low.bin")), big.substr(0x10000) + "\x11\x11");
    EXPECT_EQ(user.quit(), 0);
}

TEST(BadInput, AFileNameOfAThousandCharacters) {
    User user{readableSettings, idle};
    user.start();
    // The prompt takes 1024 characters; no file system takes a name component that long.
    const std::string name(1024, 'n');
    ASSERT_TRUE(user.open('s', "Enter file to save:"));
    ASSERT_TRUE(user.answer("Enter file to save:", name));
    ASSERT_TRUE(user.answer("Enter (A)scii or (B)inary:", "A"));
    ASSERT_TRUE(user.answer("Enter starting address:", "0000"));
    ASSERT_TRUE(user.answer("Enter ending address:", "0001"));
    EXPECT_TRUE(user.waitForError("Could not open " + name + "\n", 10s));
    // One more character is refused by the prompt: the file name stays at 1024.
    ASSERT_TRUE(user.open('l', "Enter file to load:"));
    user.session().type(name + "X\r");
    ASSERT_TRUE(user.answer("Enter (A)scii or (B)inary:", "A"));
    EXPECT_TRUE(user.waitForError("Could not open " + name + "\nCould not open " + name + "\n"));
    EXPECT_EQ(user.quit(), 0);
}

TEST(BadInput, PromptAnswersOutOfRange) {
    User user{readableSettings, idle};
    user.start();
    struct Case {
        char key;
        const char* question;
        const char* answer;
        const char* message;
    };
    std::string expected;
    for (const Case& c : {
             Case{'p', "Enter 1 or 2 for pixel size:", "0", "Invalid size for pixel\n"},
             Case{'p', "Enter 1 or 2 for pixel size:", "", "Invalid size for pixel\n"},
             Case{'v', "Enter IRQ/BRK vector:", "XYZ", "Invalid address for vector\n"},
             Case{'v', "Enter IRQ/BRK vector:", "", "Invalid address for vector\n"},
         }) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(user.open(c.key, c.question));
        ASSERT_TRUE(user.answer(c.question, c.answer));
        expected += c.message;
        EXPECT_TRUE(user.waitForError(expected));
    }
    // A terminal speed without digits is stored as 0, which means output without pacing.
    ASSERT_TRUE(user.open('t', "Enter terminal speed:"));
    ASSERT_TRUE(user.answer("Enter terminal speed:", "fast"));
    ASSERT_TRUE(user.waitForPrompt([](const PromptText& p) { return !p.open; }));
    EXPECT_EQ(user.session().windowSize(), std::pair(560, 384));
    EXPECT_EQ(user.quit(), 0);
    EXPECT_EQ(user.errors(), expected);
    EXPECT_EQ(settingIn(user.file("tesk.cfg"), "terminalSpeed"), "0");
}

} // namespace
} // namespace tesk::e2e
