/*
 * Drives one run of the program from a prepared directory and turns pictures of its window into
 * text that tests can wait on. The constructor lays out the files, launch() or start() then
 * creates the session, and the remaining calls work through that session, so they need one of the
 * two first. Reading goes from a picture through the character ROM to screen or prompt text, and
 * the waits poll that reading until a condition holds. Typing is paced by the same reading: a key
 * or Return goes out once the display shows that the previous step has arrived.
 */
#include "user.h"

#include <filesystem>
#include <stdexcept>
#include <thread>

namespace tesk::e2e {

// The first line that begins with the key and "=" wins: with "scanline=0", the key "scanline"
// gives "0" and "scan" gives "(none)". A key with nothing after "=" gives an empty string, and a
// last line without LF still counts.
std::string settingIn(const std::string& path, const std::string& key) {
    const std::string text = test::readFile(path);
    const std::string start = key + "=";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind(start, 0) == 0) return line.substr(start.size());
        at = end + 1;
    }
    return "(none)";
}

User::User(const std::string& settings, Roms roms) {
    if (roms == Roms::committed) test::copyRoms(dir_.path());
    if (roms == Roms::idleMonitor) {
        std::filesystem::create_directories(dir_.file("rom"));
        std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/rom/charmap.rom",
                                   dir_.file("rom/charmap.rom"));
        // JMP $FF00 at $FF00, and the reset vector pointing there.
        std::vector<std::uint8_t> monitor(256, 0xEA);
        // The page sits at $FF00, so index 0xFC is $FFFC; the 6502 keeps addresses low byte first,
        // hence 0x00 before 0xFF.
        monitor[0] = 0x4C;
        monitor[1] = 0x00;
        monitor[2] = 0xFF;
        monitor[0xFC] = 0x00;
        monitor[0xFD] = 0xFF;
        test::writeFile(dir_.file("rom/monitor.rom"), monitor);
    }
    if (!settings.empty()) test::writeFile(dir_.file("tesk.cfg"), settings);
}

// The ROM files must be in place by now. Tests may remove charmap.rom to see the program's
// complaint; rom_ then stays null, and screen() and prompt() must not be called.
void User::launch(const std::vector<std::string>& arguments, const std::string& input) {
    if (test::fileExists(dir_.file("rom/charmap.rom")))
        rom_ = std::make_unique<CharacterRom>(dir_.file("rom/charmap.rom"));
    session_ = std::make_unique<Session>(dir_.path(), std::string(), arguments, input);
}

void User::start(const std::vector<std::string>& arguments, const std::string& input) {
    launch(arguments, input);
    if (!session_->waitForWindow())
        throw std::runtime_error("no window; standard error: " +
                                 session_->process().standardError());
}

ScreenText User::screen() {
    return readScreen(session_->picture(), *rom_);
}

PromptText User::prompt() {
    return readPrompt(session_->picture(), *rom_);
}

bool User::waitForScreen(const std::function<bool(const ScreenText&)>& condition,
                         std::chrono::milliseconds timeout) {
    return waitUntil([&] { return condition(screen()); }, timeout);
}

bool User::waitForPrompt(const std::function<bool(const PromptText&)>& condition,
                         std::chrono::milliseconds timeout) {
    return waitUntil([&] { return condition(prompt()); }, timeout);
}

bool User::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
    return waitForScreen([&](const ScreenText& s) { return s.contains(text); }, timeout);
}

bool User::waitForGreeting(std::chrono::milliseconds timeout) {
    return waitForScreen([](const ScreenText& s) { return s.lines()[0] == "\\"; }, timeout);
}

// Any differing cell restarts the 250 ms, including a cursor that blinks. A screen that settles
// less than 250 ms before the deadline gives false.
bool User::waitForQuiet(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    ScreenText last = screen();
    auto since = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        ScreenText now = screen();
        if (now.rows != last.rows) {
            last = now;
            since = Clock::now();
        } else if (Clock::now() - since >= 250ms) {
            return true;
        }
    }
    return false;
}

bool User::typeLine(const std::string& line) {
    if (!waitForQuiet()) return false;
    for (char c : line) {
        const auto cursor = screen().cursor();
        if (!cursor) return false;
        const auto [column, row] = *cursor;
        session_->type(std::string(1, c));
        // The machine has no lower case: letters arrive folded to upper case.
        const char shownAs = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        // The echo lands where the cursor was, or one row higher if it scrolled the screen.
        const bool echoed = waitForScreen(
            [&](const ScreenText& s) {
                // An unmoved cursor means no echo yet. Without this test, an equal character
                // already in the row above would pass as the echo.
                const auto now = s.cursor();
                if (!now || *now == *cursor) return false;
                const auto shown = [&](int r) {
                    return r >= 0 && s.rows[static_cast<std::size_t>(r)][column] == shownAs;
                };
                // A key typed in the last column of the bottom row 23 scrolls the screen and is
                // found on row 22. On row 0 the r >= 0 test keeps -1 from becoming an index.
                return shown(row) || shown(row - 1);
            },
            5s);
        if (!echoed) return false;
    }
    session_->type("\r");
    return true;
}

bool User::answer(const std::string& question, const std::string& text) {
    if (!waitForPrompt([&](const PromptText& p) { return p.open && p.message == question; }))
        return false;
    session_->type(text);
    // The prompt takes keys as fast as they come; the input line shows the typed text (its
    // last 39 characters) before Return hands it over.
    const std::string shown = text.size() > 39 ? text.substr(text.size() - 39) : text;
    // For 45 characters, shown starts at index 6. Only the start of the input line is compared, so
    // whatever follows the text does not matter.
    if (!waitForPrompt([&](const PromptText& p) { return p.input.rfind(shown, 0) == 0; }, 5s))
        return false;
    session_->type("\r");
    return true;
}

bool User::open(char letter, const std::string& question) {
    session_->ctrl(letter);
    return waitForPrompt([&](const PromptText& p) { return p.open && p.message == question; });
}

bool User::waitForError(const std::string& text, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return errors().find(text) != std::string::npos; }, timeout);
}

std::optional<int> User::quit() {
    session_->ctrl('q');
    return session_->process().waitForExit(10s);
}

} // namespace tesk::e2e
