// "~/" at the file prompts: the home folder from HOME as the test sets it, and every other name
// as typed.
#include "home_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tesk::test {
namespace {

// Sets HOME (or unsets it) for one test and puts the old value back.
class HomeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) saved_ = home;
    }
    void TearDown() override {
        if (saved_)
            setenv("HOME", saved_->c_str(), 1);
        else
            unsetenv("HOME");
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(HomeTest, TildeSlashIsTheHomeFolder) {
    setenv("HOME", "/home/op", 1);
    const struct {
        const char* typed;
        const char* path;
    } cases[] = {
        {"~/prog.txt", "/home/op/prog.txt"},
        {"~/", "/home/op/"},
        {"~/a/~/b", "/home/op/a/~/b"},
        {"~", "~"},
        {"~prog.txt", "~prog.txt"},
        {"~op/prog.txt", "~op/prog.txt"},
        {"./~/prog.txt", "./~/prog.txt"},
        {"prog~/x", "prog~/x"},
        {" ~/x", " ~/x"},
        {"", ""},
        {"/abs/prog.txt", "/abs/prog.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(expandHome(c.typed), c.path);
    }
}

TEST_F(HomeTest, AHomeWithATrailingSlashOrTheRootGivesOneSlash) {
    setenv("HOME", "/home/op/", 1);
    EXPECT_EQ(expandHome("~/x"), "/home/op/x");
    setenv("HOME", "/", 1);
    EXPECT_EQ(expandHome("~/x"), "/x");
}

TEST_F(HomeTest, WithoutAHomeTheNameIsUsedAsTyped) {
    unsetenv("HOME");
    EXPECT_EQ(expandHome("~/x"), "~/x");
    setenv("HOME", "", 1);
    EXPECT_EQ(expandHome("~/x"), "~/x");
}

} // namespace
} // namespace tesk::test
