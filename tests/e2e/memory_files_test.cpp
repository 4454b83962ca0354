// Memory images through the Ctrl+L and Ctrl+S dialogues, judged by the files they leave: a
// loaded image saved again must come back byte for byte, in either format, and the hard reset
// must clear what was loaded. The dialogues' error lines are what a user reads when an answer
// or a file is wrong.
#include "user.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tesk::e2e {
namespace {

constexpr auto idle = User::Roms::idleMonitor;

// Answers the save dialogue: file, mode, start, end.
bool save(User& user, const std::string& file, const std::string& mode, const std::string& start,
          const std::string& end) {
    return user.open('s', "Enter file to save:") && user.answer("Enter file to save:", file) &&
           user.answer("Enter (A)scii or (B)inary:", mode) &&
           user.answer("Enter starting address:", start) &&
           user.answer("Enter ending address:", end) &&
           user.waitForPrompt([](const PromptText& p) { return !p.open; });
}

bool loadText(User& user, const std::string& file) {
    return user.open('l', "Enter file to load:") && user.answer("Enter file to load:", file) &&
           user.answer("Enter (A)scii or (B)inary:", "A") &&
           user.waitForPrompt([](const PromptText& p) { return !p.open; });
}

bool loadBinary(User& user, const std::string& file, const std::string& start) {
    return user.open('l', "Enter file to load:") && user.answer("Enter file to load:", file) &&
           user.answer("Enter (A)scii or (B)inary:", "b") &&
           user.answer("Enter starting address:", start) &&
           user.waitForPrompt([](const PromptText& p) { return !p.open; });
}

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values)
        text += static_cast<char>(v);
    return text;
}

TEST(MemoryFiles, TextAndBinaryImagesRoundTrip) {
    User user{readableSettings, idle};
    // Lower-case digits, a line without its trailing space, a comment and an empty line.
    test::writeFile(user.file("prog.txt"), "// a program\n"
                                           "\n"
                                           "0300: A9 C1 8d 12 D0 4C 00 03 \n"
                                           "0308: 01 02 03\n");
    std::filesystem::create_directories(user.file("dir"));
    user.start();
    const std::string program = bytes({0xA9, 0xC1, 0x8D, 0x12, 0xD0, 0x4C, 0x00, 0x03, 1, 2, 3});

    ASSERT_TRUE(loadText(user, "prog.txt"));
    ASSERT_TRUE(save(user, "copy.bin", "B", "0300", "030A"));
    EXPECT_EQ(test::readFile(user.file("copy.bin")), program);
    ASSERT_TRUE(save(user, "dir/img.txt", "a", "0303", "030A"));
    EXPECT_EQ(test::readFile(user.file("dir/img.txt")),
              "// Tesk Save - img.txt\n\n0303: 12 D0 4C 00 03 \n0308: 01 02 03 ");

    // The hard reset clears memory; the binary image brings the program back.
    user.session().ctrl('h');
    ASSERT_TRUE(save(user, "cleared.bin", "B", "0300", "030A"));
    EXPECT_EQ(test::readFile(user.file("cleared.bin")), std::string(11, '\0'));
    ASSERT_TRUE(loadBinary(user, "copy.bin", "0300"));
    ASSERT_TRUE(save(user, "again.bin", "b", "0300", "030A"));
    EXPECT_EQ(test::readFile(user.file("again.bin")), program);

    // A binary image loaded near the top of memory wraps round to address 0.
    ASSERT_TRUE(loadBinary(user, "copy.bin", "fffc"));
    ASSERT_TRUE(save(user, "low.bin", "B", "0000", "0006"));
    EXPECT_EQ(test::readFile(user.file("low.bin")), program.substr(4));
    EXPECT_EQ(user.errors(), "");
    EXPECT_EQ(user.quit(), 0);
}

TEST(MemoryFiles, WrongAnswersAndFilesAreReported) {
    User user{readableSettings, idle};
    test::writeFile(user.file("kept.bin"), "kept");
    user.start();
    struct Case {
        char key;
        std::vector<std::pair<std::string, std::string>> answers; // question, answer
        std::string message;
    };
    const std::string file = "Enter file to load:";
    const std::string saveFile = "Enter file to save:";
    const std::string mode = "Enter (A)scii or (B)inary:";
    const std::string start = "Enter starting address:";
    const std::string end = "Enter ending address:";
    const std::vector<Case> cases = {
        {'l', {{file, "missing.txt"}, {mode, "A"}}, "Could not open missing.txt\n"},
        {'l', {{file, "missing.bin"}, {mode, "B"}, {start, "zz"}}, "Could not open missing.bin\n"},
        {'l', {{file, "kept.bin"}, {mode, "B"}, {start, "zz"}}, "Invalid address for start\n"},
        {'l', {{file, "kept.bin"}, {mode, "C"}}, "Invalid character for mode\n"},
        {'s', {{saveFile, "x.bin"}, {mode, ""}}, "Invalid character for mode\n"},
        {'s', {{saveFile, "x.bin"}, {mode, "B"}, {start, "ZZZZ"}}, "Invalid address for start\n"},
        {'s',
         {{saveFile, "x.bin"}, {mode, "B"}, {start, "0300"}, {end, "-"}},
         "Invalid address for end\n"},
        {'s',
         {{saveFile, "kept.bin"}, {mode, "B"}, {start, "0300"}, {end, "02FF"}},
         "Invalid address for end\n"},
        {'s',
         {{saveFile, "no/such/dir.bin"}, {mode, "B"}, {start, "0300"}, {end, "0301"}},
         "Could not open no/such/dir.bin\n"},
    };
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(user.open(c.key, c.answers.front().first));
        for (const auto& [question, text] : c.answers)
            ASSERT_TRUE(user.answer(question, text));
        ASSERT_TRUE(user.waitForPrompt([](const PromptText& p) { return !p.open; }));
        expected += c.message;
        EXPECT_TRUE(user.waitForError(expected));
        EXPECT_EQ(user.errors(), expected);
    }
    // None of the refused saves touched a file.
    EXPECT_EQ(test::readFile(user.file("kept.bin")), "kept");
    EXPECT_FALSE(test::fileExists(user.file("x.bin")));
    EXPECT_EQ(user.quit(), 0);
}

} // namespace
} // namespace tesk::e2e
