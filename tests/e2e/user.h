// A user's session with Tesk for the end-to-end tests: a fresh working directory with the ROM
// images (and a settings file when the test gives one), the program started in it on a private
// X server, and the few things a person does: look at the screen, wait for text, type at the
// monitor, answer prompts, quit.
#pragma once

#include "harness.h"
#include "screen_reader.h"
#include "test_files.h"

#include <memory>
#include <optional>
#include <string>

namespace tesk::e2e {

// Settings that make the screen easy to read: a steady block cursor, which no text glyph
// resembles, and the default speed.
inline const std::string readableSettings = "blinkCursor=0\nblockCursor=1\n";

class User {
  public:
    // Prepares the working directory with the committed ROM images, and a tesk.cfg holding
    // settings when they are given; the program is started by start().
    User();
    explicit User(const std::string& settings);
    // A working directory without rom/, for tests that bring their own ROM files.
    struct WithoutRoms {};
    explicit User(WithoutRoms) {}

    test::TempDir& dir() { return dir_; }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Starts the program and waits for its window.
    void start();
    // Starts the program without waiting for anything.
    void launch();
    Session& session() { return *session_; }

    ScreenText screen();
    PromptText prompt();
    // Waits until the screen or the prompt satisfies the condition; false on timeout.
    bool waitForScreen(const std::function<bool(const ScreenText&)>& condition,
                       std::chrono::milliseconds timeout = 10s);
    bool waitForPrompt(const std::function<bool(const PromptText&)>& condition,
                       std::chrono::milliseconds timeout = 10s);
    bool waitForText(const std::string& text, std::chrono::milliseconds timeout = 10s);
    // The monitor's greeting: a backslash on a line of its own at the top of the screen.
    bool waitForGreeting(std::chrono::milliseconds timeout = 10s);

    // Types a line at the monitor, one key at a time, each after the previous one has been
    // echoed (the machine holds one key only), then Return. False if an echo did not come.
    bool typeLine(const std::string& line);
    // Answers the open prompt with text and Return, once the prompt shows the question.
    bool answer(const std::string& question, const std::string& text);

    // Ends the program with Ctrl+Q and returns its exit status (nothing if it did not end).
    std::optional<int> quit();

  private:
    test::TempDir dir_{false};
    std::unique_ptr<CharacterRom> rom_;
    std::unique_ptr<Session> session_;
};

} // namespace tesk::e2e
