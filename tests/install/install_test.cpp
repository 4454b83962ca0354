// Tesk installed as a user installs it: cmake --install into a temporary prefix, which is then
// moved, and the installed program started from an empty folder on a private X server; the
// Debian package made by cpack; the desktop entry, the icons and the manual pages checked with
// the tools a desktop and man use.
#include "frontends/window/icon.h"
#include "harness.h"
#include "screen_reader.h"
#include "start_up_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesk::e2e {
namespace {

const std::string versionLine = std::string("Tesk ") + TESK_VERSION; // in each page's footer
// The whole text of tesk.cfg after a run that changes no setting. The tests compare it byte for
// byte, so the order of the settings, the comment line and the last newline all count.
const std::string defaultSettings = "// Tesk Configuration - Do not change\n"
                                    "pixelSize=2\nscanline=0\nterminalSpeed=60\nram8k=0\n"
                                    "writeInRom=1\nfullscreen=0\nblinkCursor=1\nblockCursor=0\n";

// Every file an install puts under its prefix.
const std::vector<std::string> installedFiles = {
    "bin/tesk",
    "bin/tesk-run",
    "share/tesk/rom/monitor.rom",
    "share/tesk/rom/charmap.rom",
    "share/tesk/rom/monitor.lbl",
    "share/tesk/rom/aci.rom",
    "share/tesk/rom/aci.lbl",
    "share/tesk/cc65/apple1-8k.cfg",
    "share/tesk/cc65/apple1-48k.cfg",
    "share/tesk/cc65/apple1.lib",
    "share/tesk/cc65/include/apple1.h",
    "share/tesk/cc65/examples/Makefile",
    "share/applications/tesk.desktop",
    "share/icons/hicolor/32x32/apps/tesk.png",
    "share/icons/hicolor/64x64/apps/tesk.png",
    "share/icons/hicolor/128x128/apps/tesk.png",
    "share/icons/hicolor/256x256/apps/tesk.png",
    "share/man/man1/tesk.1.gz",
    "share/man/man1/tesk-run.1.gz",
    "share/doc/tesk/copyright",
    "share/doc/tesk/changelog.gz",
};

// run() fills the members by position, so their order must match its braces.
struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command in folder and collects both its output streams.
Output run(const std::string& command, const std::string& folder) {
    // The command's output goes through a file inside folder, so folder must exist and be
    // writable. The redirection is put after the last word of the command, so in a list of
    // commands only the last one would be captured.
    const std::string outPath = folder + "/.stdout";
    const test::CommandResult result = test::runCommand(command + " >'" + outPath + "'", folder);
    // The text is read before the file is removed. Removing it keeps the folder as the command
    // left it, which matters where a test then looks at what lies there.
    Output output{result.status, test::readFile(outPath), result.standardError};
    std::remove(outPath.c_str());
    return output;
}

// Single quotes make the shell take spaces and dollar signs as they stand. The path must hold no
// single quote of its own, since that would end the quoting early.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// One install per test program. The prefix is moved after the install, so the program can
// find its files only from where it now lies.
class InstalledTree {
  public:
    InstalledTree() : root_(false) {
        // Staging and its later name share one parent folder, so the rename below stays within one
        // file system, where it is a plain move.
        const std::string staging = root_.file("staging");
        const Output install = run(std::string(TESK_CMAKE) + " --install " +
                                       quoted(TESK_BINARY_DIR) + " --prefix " + quoted(staging),
                                   root_.path());
        // An exception here leaves the static in installed() unmade, so the next test that asks
        // for the tree tries the install again and reports the same cause.
        if (install.status != 0) throw std::runtime_error("cmake --install failed: " + install.err);
        // From here on the prefix given to cmake no longer exists, so a path to it stored in any
        // installed file leads nowhere.
        std::filesystem::rename(staging, root_.file("moved"));
    }
    // Takes a path below the prefix without a leading slash: "bin/tesk" becomes moved/bin/tesk
    // under the temporary root. Nothing is checked, so it also serves to ask whether a file is
    // absent.
    std::string path(const std::string& relative) const { return root_.file("moved/" + relative); }

  private:
    test::TempDir root_;
};

const InstalledTree& installed() {
    // Made at the first call and shared by every later one, so tests must not write into the tree.
    // A run of only those tests that never call this installs nothing.
    static const InstalledTree tree;
    return tree;
}

// The programs started here look for their ROM images the way a user's do: the test
// programs' own main narrows the lookup to the working directory, and this fixture lifts that.
class Installed : public test::StartUpTest {
  protected:
    void SetUp() override {
        // The base goes first so that nothing it does can set the variable again after it is
        // removed.
        test::StartUpTest::SetUp();
        // Unset differs from empty: an empty value limits the lookup to the working directory,
        // which would hide the installed images.
        unsetenv("TESK_ROM_DIR");
    }
};

// Starts program (the built tesk when empty) in folder, expects the first line of its screen
// to read line, drawn with the glyphs of charmap, then ends it with Ctrl+Q and expects status 0
// and nothing on standard error.
void expectFirstLine(const std::string& folder, const std::string& program,
                     const std::string& charmap, const std::string& line) {
    Session session(folder, program);
    // A failed ASSERT leaves only this function. The calling test carries on with its own checks,
    // so those can fail as well when no window came up.
    ASSERT_TRUE(session.waitForWindow()) << session.process().standardError();
    const CharacterRom rom(charmap);
    // The text appears character by character, so the screen is read again until the whole line
    // matches. A part such as "OWN" is not accepted, and after ten seconds the screen is dumped
    // into the failure message.
    EXPECT_TRUE(
        waitUntil([&] { return readScreen(session.picture(), rom).lines()[0] == line; }, 10s))
        << readScreen(session.picture(), rom).dump();
    // The exit is awaited before standard error is read, so messages written while closing are
    // included. The callers also rely on the program having ended when they read tesk.cfg.
    session.ctrl('q');
    EXPECT_EQ(session.process().waitForExit(10s), 0);
    EXPECT_EQ(session.process().standardError(), "");
}

// A monitor page of the test's own: prints OWN ROM and loops.
std::vector<std::uint8_t> ownMonitor() {
    // The page lies at $FF00, so an offset in it is the low byte of the address: offset 0x10 is
    // $FF10.
    std::vector<std::uint8_t> page(256, 0xEA);
    // Branches count from the instruction after them: $FF07 + 6 = $FF0D for BEQ, and $FF0D - 11 =
    // $FF02 for BNE. BNE serves as a jump, because X is not zero after INX for so short a text.
    const std::vector<std::uint8_t> code = {
        0xA2, 0x00,       // FF00 LDX #0
        0xBD, 0x10, 0xFF, // FF02 LDA $FF10,X
        0xF0, 0x06,       // FF05 BEQ $FF0D
        0x8D, 0x12, 0xD0, // FF07 STA DSP
        0xE8,             // FF0A INX
        0xD0, 0xF5,       // FF0B BNE $FF02
        0x4C, 0x0D, 0xFF, // FF0D JMP $FF0D
    };
    // The code is exactly 16 bytes, offsets 0x00 to 0x0F, and the text starts right behind it. A
    // longer program needs the text moved and the address in its LDA changed, or the copy below
    // overwrites its end.
    std::copy(code.begin(), code.end(), page.begin());
    const std::string text = "OWN ROM";
    std::copy(text.begin(), text.end(), page.begin() + 0x10);
    // The rest of the page is 0xEA, so this zero must be written for BEQ to stop the loop. With
    // seven letters it lands at offset 0x17.
    page[0x10 + text.size()] = 0x00; // the end of the text
    // The 6502 takes its start address from $FFFC and $FFFD, low byte first. Left at the filler,
    // these would send it to $EAEA.
    page[0xFC] = 0x00;               // reset vector: $FF00
    page[0xFD] = 0xFF;
    return page;
}

TEST_F(Installed, EveryFileIsInPlaceAndNothingOfTheBuildTree) {
    for (const std::string& file : installedFiles) {
        SCOPED_TRACE(file);
        // EXPECT rather than ASSERT, so that one run names every missing file.
        EXPECT_TRUE(std::filesystem::is_regular_file(installed().path(file)));
    }
    EXPECT_FALSE(std::filesystem::exists(installed().path("bin/source-rom")));
    for (const char* name : {"monitor.rom", "charmap.rom"})
        EXPECT_EQ(test::readFile(installed().path(std::string("share/tesk/rom/") + name)),
                  test::readFile(std::string(TESK_SOURCE_DIR) + "/rom/" + name));
}

TEST_F(Installed, StartsFromAnEmptyFolderAndKeepsItsSettingsThere) {
    // The folder holds neither a rom folder nor a tesk.cfg, so the images must come from elsewhere
    // and the settings file must be written by the program itself.
    test::TempDir work(false);
    // The expected line is a single backslash, escaped for C++.
    expectFirstLine(work.path(), installed().path("bin/tesk"),
                    installed().path("share/tesk/rom/charmap.rom"), "\\");
    EXPECT_EQ(test::readFile(work.file("tesk.cfg")), defaultSettings);
    // The images must be read where they are installed, not copied into the user's folder.
    EXPECT_FALSE(std::filesystem::exists(work.file("rom")));
}

TEST_F(Installed, AMonitorImageInTheWorkingDirectoryWinsOverTheInstalledOne) {
    // Only the monitor is the user's; the character map still comes from the installed folder.
    test::TempDir work(false);
    std::filesystem::create_directories(work.file("rom"));
    // Its text differs from the backslash of the installed monitor, so the first line on the
    // screen tells which image ran.
    test::writeFile(work.file("rom/monitor.rom"), ownMonitor());
    expectFirstLine(work.path(), installed().path("bin/tesk"),
                    installed().path("share/tesk/rom/charmap.rom"), "OWN ROM");
    EXPECT_EQ(test::readFile(work.file("tesk.cfg")), defaultSettings);
}

TEST_F(Installed, TheBuiltProgramFindsTheSourceTreesImages) {
    test::TempDir work(false);
    expectFirstLine(work.path(), {}, std::string(TESK_SOURCE_DIR) + "/rom/charmap.rom", "\\");
    EXPECT_FALSE(std::filesystem::exists(work.file("rom")));
}

// With TESK_ROM_DIR unset, a program whose folder has both an installed data folder beside it
// and a source-rom link looks in the working directory's rom/, then the data folder, then the
// source tree, for each image on its own. Each step takes away the image that won the step
// before; the monitor tells them apart by what it prints.
TEST_F(Installed, WithoutTeskRomDirTheImagesAreLookedForInTheirOrder) {
    ASSERT_EQ(std::getenv("TESK_ROM_DIR"), nullptr);
    test::TempDir tree(false);
    std::filesystem::create_directories(tree.file("bin"));
    std::filesystem::create_directories(tree.file("share/tesk/rom"));
    std::filesystem::copy_file(installed().path("bin/tesk"), tree.file("bin/tesk"));
    // source-rom: a tree of the monitor that prints OWN ROM, as the build's link to the source.
    test::TempDir source(false);
    test::writeFile(source.file("monitor.rom"), ownMonitor());
    std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/rom/charmap.rom",
                               source.file("charmap.rom"));
    std::filesystem::create_directory_symlink(source.path(), tree.file("bin/source-rom"));
    // The data folder: the committed images, whose monitor greets with a backslash.
    for (const char* name : {"monitor.rom", "charmap.rom"})
        std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/rom/" + name,
                                   tree.file(std::string("share/tesk/rom/") + name));
    const std::string charmap = std::string(TESK_SOURCE_DIR) + "/rom/charmap.rom";
    const std::string program = tree.file("bin/tesk");

    test::TempDir work(false);
    std::filesystem::create_directories(work.file("rom"));
    std::vector<std::uint8_t> mine = ownMonitor();
    const std::string text = "MINE";
    std::copy(text.begin(), text.end(), mine.begin() + 0x10);
    mine[0x10 + text.size()] = 0x00;
    test::writeFile(work.file("rom/monitor.rom"), mine);
    {
        SCOPED_TRACE("the working directory's rom/ first");
        expectFirstLine(work.path(), program, charmap, "MINE");
    }
    std::filesystem::remove(work.file("rom/monitor.rom"));
    {
        SCOPED_TRACE("then the data folder beside the program's folder");
        expectFirstLine(work.path(), program, charmap, "\\");
    }
    std::filesystem::remove(tree.file("share/tesk/rom/monitor.rom"));
    {
        SCOPED_TRACE("then the source tree; the character map still from the data folder");
        expectFirstLine(work.path(), program, charmap, "OWN ROM");
    }
}

TEST_F(Installed, TheDesktopEntryValidatesAndStartsTheProgramWithoutATerminal) {
    test::TempDir work(false);
    const std::string entry = installed().path("share/applications/tesk.desktop");
    const Output check = run("desktop-file-validate " + quoted(entry), work.path());
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out + check.err, "");
    const std::string text = test::readFile(entry);
    for (const char* line : {"\nExec=tesk --low-power\n", "\nIcon=tesk\n", "\nTerminal=false\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    const std::size_t categories = text.find("\nCategories=");
    ASSERT_NE(categories, std::string::npos);
    const std::string list = text.substr(categories, text.find('\n', categories + 1) - categories);
    EXPECT_NE(list.find("Emulator;"), std::string::npos) << list;
}

// The picture of a PNG as tools/png writes it: a palette, one bit depth, stored deflate blocks.
Picture readStoredPng(const std::string& path) {
    const std::string file = test::readFile(path);
    // at() throws on a file cut short instead of reading past its end. The cast matters where char
    // is signed, as a byte like 0x89 would otherwise become negative.
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(file.at(at)); };
    // PNG stores its numbers high byte first: 00 00 01 00 is 256. Each byte is widened before the
    // shift, because a shift by 24 could overflow an int.
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t{byte(at)} << 24 | std::uint32_t{byte(at + 1)} << 16 |
               std::uint32_t{byte(at + 2)} << 8 | byte(at + 3);
    };
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) throw std::runtime_error("no PNG");
    Picture picture;
    int depth = 0;
    std::vector<std::uint32_t> palette;
    // The compressed stream may be split over several IDAT chunks at any byte, so the pieces are
    // joined before any block is read.
    std::string zlib;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC. IHDR at 8 has 13 bytes
    // of data from 16 on, so the next chunk starts at 16 + 13 + 4 = 33.
    for (std::size_t at = 8; at + 8 <= file.size();) {
        const std::uint32_t length = be32(at);
        const std::string type = file.substr(at + 4, 4);
        const std::size_t data = at + 8;
        if (type == "IHDR") {
            picture.width = static_cast<int>(be32(data));
            picture.height = static_cast<int>(be32(data + 4));
            depth = byte(data + 8);
            if (byte(data + 9) != 3) throw std::runtime_error("not a palette picture");
        } else if (type == "PLTE") {
            // Three bytes make one colour, packed as 0xRRGGBB, the form the icon test builds for
            // its comparison.
            for (std::size_t i = 0; i + 2 < length; i += 3)
                palette.push_back(std::uint32_t{byte(data + i)} << 16 |
                                  std::uint32_t{byte(data + i + 1)} << 8 | byte(data + i + 2));
        } else if (type == "IDAT") {
            zlib += file.substr(data, length);
        }
        at = data + length + 4; // past the CRC
    }
    std::string raw;
    for (std::size_t at = 2;;) { // past the zlib header
        const auto header = static_cast<std::uint8_t>(zlib.at(at));
        // Bit 0 of a block header marks the last block and bits 1 and 2 give the type, where 0
        // means stored. Only stored blocks can be copied without a decompressor.
        if ((header & 6) != 0) throw std::runtime_error("a compressed block");
        // Unlike the chunk lengths, this one is low byte first: 0A 01 is 266. Its two-byte
        // complement follows, so the data starts 1 + 2 + 2 = 5 bytes after the header.
        const std::size_t length = static_cast<std::uint8_t>(zlib.at(at + 1)) |
                                   std::size_t{static_cast<std::uint8_t>(zlib.at(at + 2))} << 8;
        raw += zlib.substr(at + 5, length);
        at += 5 + length;
        // The checksum behind the last block is not read. If no block is marked as last, at()
        // throws at the end of the data, so the loop still ends.
        if (header & 1) break;
    }
    // Each row is padded to whole bytes and preceded by one filter byte: 32 pixels of 4 bits take
    // 16 + 1 = 17 bytes.
    const std::size_t stride = (static_cast<std::size_t>(picture.width) * depth + 7) / 8 + 1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t bit = static_cast<std::size_t>(x) * depth;
            // The 1 skips the filter byte, whose value is not applied, so the rows must be stored
            // unfiltered.
            const auto packed = static_cast<std::uint8_t>(raw.at(y * stride + 1 + bit / 8));
            // The leftmost pixel sits in the highest bits. With 4 bits a pixel, x = 3 starts at
            // bit 12: byte 1, shift 8 - 4 - 4 = 0, so the low half of the byte is the index.
            const unsigned index = packed >> (8 - depth - bit % 8) & ((1u << depth) - 1);
            picture.pixels.push_back(palette.at(index));
        }
    return picture;
}

TEST_F(Installed, TheIconsAreTheWindowIconScaledByWholePixels) {
    for (int scale : {1, 2, 4, 8}) {
        const std::string size = std::to_string(32 * scale);
        SCOPED_TRACE(size);
        std::string file = "share/icons/hicolor/";
        file += size;
        file += 'x';
        file += size;
        file += "/apps/tesk.png";
        const Picture icon = readStoredPng(installed().path(file));
        // These must be ASSERTs: the loops below index iconPixels by the picture's own size, and a
        // larger picture would read past its end.
        ASSERT_EQ(icon.width, iconWidth * scale);
        ASSERT_EQ(icon.height, iconHeight * scale);
        int differing = 0;
        for (int y = 0; y < icon.height; ++y)
            for (int x = 0; x < icon.width; ++x) {
                // The integer divisions map each square of scale by scale pixels to one icon pixel
                // of three bytes. At scale 4, the pixel (13, 6) comes from column 3 of row 1.
                const std::size_t at =
                    3 * (static_cast<std::size_t>(y / scale) * iconWidth + x / scale);
                const std::uint32_t window = std::uint32_t{iconPixels[at]} << 16 |
                                             std::uint32_t{iconPixels[at + 1]} << 8 |
                                             iconPixels[at + 2];
                // Mismatches are counted instead of tested one by one, since the largest icon
                // could otherwise print 65536 failures.
                differing += icon.at(x, y) != window;
            }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(Installed, TheManualPagesRenderWithoutWarningsAndCoverWhatTheyShould) {
    struct Case {
        const char* page;
        std::vector<std::string> mentions;
    };
    const std::vector<Case> cases = {
        {"tesk.1",
         {"Ctrl+R",
          "Ctrl+H",
          "Ctrl+L",
          "Ctrl+S",
          "Ctrl+P",
          "Ctrl+N",
          "Ctrl+F",
          "Ctrl+C",
          "Ctrl+B",
          "Ctrl+T",
          "Ctrl+V",
          "Ctrl+E",
          "Ctrl+W",
          "Ctrl+Q",
          "Backspace",
          "Escape",
          "Shift+Insert",
          "Ctrl+Insert",
          "middle mouse button",
          "--load FILE@ADDR",
          "--type FILE",
          "--help",
          "--version",
          "rom/monitor.rom",
          "rom/charmap.rom",
          "../share/tesk/rom",
          "tesk.cfg",
          "pixelSize",
          "scanline",
          "terminalSpeed",
          "ram8k",
          "writeInRom",
          "fullscreen",
          "blinkCursor",
          "blockCursor",
          "TESK_ROM_DIR",
          "EXIT STATUS",
          "HEADLESS MODE",
          "--screen",
          "--until TEXT",
          "--max-cycles N",
          "--timeout SECONDS",
          "--idle N",
          "--paced",
          "--terminal-speed N",
          "--after TEXT",
          "--real-speed",
          "SDL_VIDEODRIVER",
          "COPYRIGHT",
          versionLine}},
        {"tesk-run.1",
         {"--load ADDR", "--pc ADDR", "--max-instructions N", "PC=030F", "--help", "--version",
          "EXIT STATUS", "tesk --headless", versionLine}},
    };
    test::TempDir work(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const Output shown =
            run("LC_ALL=C MANWIDTH=200 man --warnings -l " +
                    quoted(installed().path(std::string("share/man/man1/") + c.page + ".gz")),
                work.path());
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.err, "");
        for (const std::string& mention : c.mentions)
            EXPECT_NE(shown.out.find(mention), std::string::npos) << mention;
    }
}

TEST_F(Installed, ThePackageHoldsTheInstalledFilesAndItsDependenciesNameSdl) {
    test::TempDir out(false);
    const Output made = run(std::string(TESK_CPACK) + " -G DEB --config " +
                                quoted(std::string(TESK_BINARY_DIR) + "/CPackConfig.cmake") +
                                " -B " + quoted(out.path()),
                            out.path());
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::string architecture = run("dpkg --print-architecture", out.path()).out;
    while (!architecture.empty() && architecture.back() == '\n')
        architecture.pop_back();
    const std::string package = out.file("tesk_" TESK_VERSION "_" + architecture + ".deb");
    ASSERT_TRUE(std::filesystem::is_regular_file(package)) << made.out;

    const std::string contents = run("dpkg-deb --contents " + quoted(package), out.path()).out;
    for (const std::string& file : installedFiles)
        EXPECT_NE(contents.find(" ./usr/" + file + "\n"), std::string::npos) << file;
    EXPECT_EQ(contents.find("source-rom"), std::string::npos);
    const std::string depends =
        run("dpkg-deb --field " + quoted(package) + " Depends", out.path()).out;
    EXPECT_NE(depends.find("libsdl1.2"), std::string::npos) << depends;
    EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;

    // Debian's own checker finds no error in it.
    const Output checked = run("lintian --fail-on error " + quoted(package) + " 2>&1", out.path());
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out.find("E: "), std::string::npos) << checked.out;
}

// scripts/start.sh installs only what building and running needs, so the preset it builds must
// configure with GoogleTest and Google Benchmark out of reach, as the default preset cannot.
TEST_F(Installed, TheStartPresetNeedsNeitherGoogleTestNorGoogleBenchmark) {
    test::TempDir work(false);
    const std::string without =
        " -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON";
    const auto configure = [&](const std::string& preset, const std::string& folder) {
        return run(std::string(TESK_CMAKE) + " -S " + quoted(TESK_SOURCE_DIR) + " --preset " +
                       preset + " -B " + quoted(work.file(folder)) + without + " 2>&1",
                   work.path());
    };
    const Output start = configure("start", "start");
    EXPECT_EQ(start.status, 0) << start.out;
    EXPECT_NE(configure("default", "default").status, 0) << "the check would see a missing one";
    const std::string script = test::readFile(std::string(TESK_SOURCE_DIR) + "/scripts/start.sh");
    EXPECT_NE(script.find("cmake --preset start "), std::string::npos);
    EXPECT_NE(script.find("bash scripts/setup.sh\n"), std::string::npos) << "no --test";
}

TEST_F(Installed, TheLicenceAndTheChangelogAreWhereDebianLooksForThem) {
    const std::string copyright = test::readFile(installed().path("share/doc/tesk/copyright"));
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/"
                              "copyright-format/1.0/\n",
                              0),
              0u);
    EXPECT_NE(copyright.find("\nFiles: *\n"), std::string::npos);
    EXPECT_NE(copyright.find("\nLicense: Expat\n"), std::string::npos);
    // The licence text is the one of LICENSE at the root, word for word: the copyright file
    // indents it and marks its paragraph breaks with " .", as the format wants.
    const auto words = [](const std::string& text) {
        std::string joined;
        std::size_t i = 0;
        while (i < text.size()) {
            const std::size_t end = std::min(text.find_first_of(" \n", i), text.size());
            if (end > i && text.compare(i, end - i, ".") != 0) {
                if (!joined.empty()) joined.push_back(' ');
                joined.append(text, i, end - i);
            }
            i = end + 1;
        }
        return joined;
    };
    const std::string licence = test::readFile(std::string(TESK_SOURCE_DIR) + "/LICENSE");
    const std::string permission = words(licence.substr(licence.find("Permission is hereby")));
    EXPECT_NE(words(copyright).find(permission), std::string::npos);

    test::TempDir work(false);
    const Output changelog =
        run("gzip -dc " + quoted(installed().path("share/doc/tesk/changelog.gz")), work.path());
    EXPECT_EQ(changelog.status, 0) << changelog.err;
    EXPECT_EQ(changelog.out.rfind("tesk (" TESK_VERSION ") ", 0), 0u) << changelog.out;
    // Made without a name or time stamp in the gzip header (bytes 4 to 7 are the time).
    const std::string gzipped = test::readFile(installed().path("share/doc/tesk/changelog.gz"));
    ASSERT_GE(gzipped.size(), 8u);
    EXPECT_EQ(gzipped.substr(4, 4), std::string(4, '\0'));
}

} // namespace
} // namespace tesk::e2e
