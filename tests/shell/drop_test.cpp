// A dropped file opened by its kind, on SDL's dummy driver with the real prompt line: text images
// load at once, anything else asks for its start address; the results as the window is told
// them, and standard error as the dialogues write it.
#include "operator_fixture.h"

#include "machine/memory.h"
#include "messages.h"
#include "prompts/prompt.h"
#include "shell/drop.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tesk::test {
namespace {

std::vector<std::string> windowTexts() {
    std::vector<std::string> texts;
    for (const WindowMessage& message : takeWindowMessages())
        texts.push_back(message.text);
    return texts;
}

class DropTest : public OperatorTest {
  protected:
    void SetUp() override {
        OperatorTest::SetUp();
        showMessagesInWindow(true);
    }

    // Opens the file with the prompt's answers queued as key presses; returns standard error.
    std::string open(const std::string& name, const std::vector<std::string>& answers = {}) {
        for (const std::string& answer : answers)
            pushAnswer(answer);
        ::testing::internal::CaptureStderr();
        openDroppedFile(dir_.file(name));
        EXPECT_EQ(promptIsOpen(), 0);
        EXPECT_TRUE(queueEmpty()) << "the file asked fewer questions than expected";
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST(DropKinds, WhatReadsAsATextImage) {
    const struct {
        std::string head;
        bool text;
    } cases[] = {
        {"0300: A9 00\n", true},
        {"// a listing\r\n\r\n0280: a2 00\r\n", true},
        {"abcd:\n", true},
        {"\t0300: A9\n0301: 00\n", true}, // one line with an address is enough
        {"0300 A9 00\n", false},          // no colon
        {"300: A9 00\n", false},          // three digits
        {"030G: A9\n", false},
        {"hello world\n", false},
        {"", false},
        {std::string("0300: A9\n\0", 10), false}, // a NUL: binary
        {"0300: A9 \xC3\xA9\n", false},           // beyond ASCII
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(looksLikeTextImage(c.head), c.text);
    }
}

TEST_F(DropTest, TextImagesByExtensionOrContentLoadAtOnce) {
    writeFile(dir_.file("a.TXT"), "0300: 01 02\n");
    writeFile(dir_.file("b.mon"), "0310: 03\n");
    writeFile(dir_.file("c.hex"), "");
    writeFile(dir_.file("listing"), "// no extension\n0320: 04 05 06\n");
    EXPECT_EQ(open("a.TXT"), "");
    EXPECT_EQ(open("b.mon"), "");
    EXPECT_EQ(open("c.hex"), "");
    EXPECT_EQ(open("listing"), "");
    EXPECT_EQ(windowTexts(),
              (std::vector<std::string>{"loaded 2 bytes at 0300", "loaded 1 byte at 0310",
                                        "loaded 0 bytes", "loaded 3 bytes at 0320"}));
    EXPECT_EQ(peekMemory(0x0301), 0x02);
    EXPECT_EQ(peekMemory(0x0310), 0x03);
    EXPECT_EQ(peekMemory(0x0322), 0x06);
}

TEST_F(DropTest, OtherFilesAskForTheirStartAddress) {
    // Text that does not read as an image is loaded as bytes too.
    writeFile(dir_.file("prog.bin"), std::vector<std::uint8_t>{0xA9, 0x00, 0x60});
    writeFile(dir_.file("notes"), "hi\n");
    EXPECT_EQ(open("prog.bin", {"0280"}), "");
    EXPECT_EQ(open("notes", {"0400"}), "");
    EXPECT_EQ(windowTexts(),
              (std::vector<std::string>{"loaded 3 bytes at 0280", "loaded 3 bytes at 0400"}));
    EXPECT_EQ(peekMemory(0x0282), 0x60);
    EXPECT_EQ(peekMemory(0x0400), 'h');

    // A wrong address is refused as Ctrl+L refuses it; Escape loads nothing and says nothing.
    EXPECT_EQ(open("prog.bin", {"zz"}), "Invalid address for start\n");
    push(keyEvent(SDLK_ESCAPE, 0));
    EXPECT_EQ(open("prog.bin"), "");
    EXPECT_EQ(windowTexts(), (std::vector<std::string>{"Invalid address for start"}));
    EXPECT_EQ(peekMemory(0x0000), 0x00);
}

TEST_F(DropTest, WhatIsNoRegularFileIsReportedWithoutAQuestion) {
    std::filesystem::create_directory(dir_.file("folder"));
    EXPECT_EQ(open("folder"), "Could not open " + dir_.file("folder") + "\n");
    EXPECT_EQ(open("missing.txt"), "Could not open " + dir_.file("missing.txt") + "\n");
    EXPECT_EQ(windowTexts(),
              (std::vector<std::string>{"Could not open " + dir_.file("folder"),
                                        "Could not open " + dir_.file("missing.txt")}));
}

} // namespace
} // namespace tesk::test
