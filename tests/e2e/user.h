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
#include <vector>

namespace tesk::e2e {

// Settings that make the screen easy to read: a steady block cursor, which no text glyph
// resembles, and the default speed.
inline const std::string readableSettings = "blinkCursor=0\nblockCursor=1\n";

// The value of key in a settings file as the program wrote it, or "(none)".
std::string settingIn(const std::string& path, const std::string& key);

class User {
  public:
    // What rom/ holds: the committed images; our own character set with a monitor page that
    // only loops, for stories that need no monitor; or nothing at all.
    enum class Roms { committed, idleMonitor, none };

    // Prepares the working directory, with a tesk.cfg holding settings unless they are empty;
    // the program is started by start().
    explicit User(const std::string& settings = {}, Roms roms = Roms::committed);

    test::TempDir& dir() { return dir_; }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Starts the program and waits for its window; arguments and input as for TeskProcess.
    void start(const std::vector<std::string>& arguments = {}, const std::string& input = {});
    // Starts the program without waiting for anything.
    void launch(const std::vector<std::string>& arguments = {}, const std::string& input = {});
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

    // Waits until the screen has not changed for a quarter of a second: output has ended.
    bool waitForQuiet(std::chrono::milliseconds timeout = 10s);
    // Types a line at the monitor once output has ended, one key at a time, each after the
    // previous one has been echoed at the cursor (the machine holds one key only), then Return.
    // Needs the steady block cursor of readableSettings. False if an echo did not come.
    bool typeLine(const std::string& line);
    // Answers the open prompt with text and Return, once the prompt shows the question.
    bool answer(const std::string& question, const std::string& text);

    // Opens a dialogue with its control key and waits for its question. False if it did not show.
    bool open(char letter, const std::string& question);
    // The lines the program has printed on standard error so far.
    std::string errors() { return session_->process().standardError(); }
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout = 5s);

    // Ends the program with Ctrl+Q and returns its exit status (nothing if it did not end).
    std::optional<int> quit();

  private:
    test::TempDir dir_{false};
    std::unique_ptr<CharacterRom> rom_;
    std::unique_ptr<Session> session_;
};

} // namespace tesk::e2e
