// The cassette ROM: the committed image and label file against its source, the names those
// labels give beside the monitor's, and its command line run on the headless machine with the
// monitor.
#include "frontends/headless/run.h"
#include "headless_runs.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "start_up_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tesk {
namespace {

class AciRom : public testing::Test {
  protected:
    void SetUp() override {
        test::restoreStartUpState();
        test::copyRoms(dir.path());
    }

    // The output of a headless run on typed, with the extra options.
    std::string run(const std::string& typed, std::vector<std::string> extra = {"--cassette"}) {
        test::writeFile(dir.file("typed.txt"), typed);
        std::vector<std::string> args{"--type",  dir.file("typed.txt"), "--idle",
                                      "2000000", "--max-cycles",        "100000000"};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::headlessTranscript(test::headlessOptions(args), result);
    }

    test::TempDir dir;
    HeadlessResult result;
};

TEST(AciRomImage, TheCommittedImageIsWhatTheSourceAssemblesTo) {
    const std::string built = TESK_ACI_BUILT;
    if (built.empty())
        GTEST_SKIP() << "ca65/ld65 not installed: the cassette ROM was not assembled";
    const std::string image = test::readFile(std::string(TESK_SOURCE_DIR) + "/rom/aci.rom");
    ASSERT_EQ(image.size(), 256u);
    EXPECT_EQ(test::readFile(built), image);
    // The two bytes the input chooses between must differ, or the level could not be seen.
    EXPECT_NE(image[0x80], image[0x81]);
    // The label file names the routines, at addresses in the card's page.
    const std::string labels = test::readFile(built.substr(0, built.size() - 3) + "lbl");
    for (const char* name : {".ACISTART", ".READBLOCK", ".WRITEBLOCK", ".HALFCYCLE", ".WRITEBIT"})
        EXPECT_NE(labels.find(name), std::string::npos) << name;
    EXPECT_NE(labels.find("00C100 .ACISTART"), std::string::npos);
}

// "al 00C100 .ACISTART" lines into name and address.
std::map<std::string, unsigned> labelsOf(const std::string& text) {
    std::map<std::string, unsigned> labels;
    std::istringstream in(text);
    for (std::string al, value, name; in >> al >> value >> name;)
        labels[name.substr(1)] = static_cast<unsigned>(std::stoul(value, nullptr, 16));
    return labels;
}

// The label file the debugger loads for the card is built with the image and committed too; it
// names the routines a JSR in the card's page goes to, and no name of it means another address
// in the monitor's, so a breakpoint by name stops where it says whether the card is in or not.
TEST(AciRomImage, TheCommittedLabelFileIsWhatTheBuildWritesAndAgreesWithTheMonitors) {
    const std::string built = TESK_ACI_LABELS_BUILT;
    if (built.empty())
        GTEST_SKIP() << "ca65/ld65 not installed: the cassette ROM was not assembled";
    const std::string committed = test::readFile(std::string(TESK_SOURCE_DIR) + "/rom/aci.lbl");
    EXPECT_EQ(test::readFile(built), committed);
    const auto card = labelsOf(committed);
    const auto monitor =
        labelsOf(test::readFile(std::string(TESK_SOURCE_DIR) + "/rom/monitor.lbl"));
    ASSERT_GT(card.size(), 20u);
    for (const char* name : {"HALFCYCLE", "NEXTADDRESS", "WRITEBIT", "WRITEHALF"}) {
        ASSERT_TRUE(card.contains(name)) << name;
        EXPECT_GE(card.at(name), aciRomFirst) << name;
        EXPECT_LT(card.at(name), aciEnd) << name;
    }
    for (const auto& [name, address] : card) {
        if (monitor.contains(name)) {
            EXPECT_EQ(monitor.at(name), address) << name << " means two addresses";
        }
    }
    EXPECT_EQ(card.at("ECHO"), 0xFFEFu);
}

TEST_F(AciRom, WithoutTheCardC100IsMemoryAsBefore) {
    const std::string out = run("C100R\n", {});
    EXPECT_NE(out.find("C100: 00"), std::string::npos) << out;
    EXPECT_EQ(out.find('*'), std::string::npos) << out;
}

TEST_F(AciRom, PromptsWithAStarAndReturnsToTheMonitorAfterTheLine) {
    const std::string out = run("C100R\n\n");
    const std::string first = std::string("\nC100: ") + "A9" + "*\n\n\\\n";
    EXPECT_NE(out.find(first), std::string::npos) << out;
    EXPECT_EQ(result.stop, HeadlessStop::idle);
}

TEST_F(AciRom, ARubOutTakesTheCharacterBeforeIt) {
    // "300.30FX_W": the X is rubbed out, so the line writes 0x300-0x30F and comes back.
    const std::string out = run("C100R\n300.30FX_W\n", {"--record", dir.file("out.wav")});
    EXPECT_NE(out.find("300.30FX_W\n\\\n"), std::string::npos) << out;
    EXPECT_GT(test::readFile(dir.file("out.wav")).size(), 44u + 2 * 44100 * 9);
}

TEST_F(AciRom, ARangeThatEndsBeforeItStartsTakesItsFirstByteOnly) {
    const auto recorded = [&](const std::string& line) {
        test::restoreStartUpState();
        run("C100R\n" + line + "\n", {"--record", dir.file("out.wav")});
        return test::readFile(dir.file("out.wav")).size();
    };
    const std::size_t backwards = recorded("310.300W");
    EXPECT_EQ(backwards, recorded("300.300W"));
    EXPECT_LT(backwards, recorded("300.301W"));
}

} // namespace
} // namespace tesk
