#include "user.h"

#include <stdexcept>

namespace tesk::e2e {

User::User() {
    test::copyRoms(dir_.path());
}

User::User(const std::string& settings) : User() {
    test::writeFile(dir_.file("tesk.cfg"), settings);
}

void User::launch() {
    if (test::fileExists(dir_.file("rom/charmap.rom")))
        rom_ = std::make_unique<CharacterRom>(dir_.file("rom/charmap.rom"));
    session_ = std::make_unique<Session>(dir_.path());
}

void User::start() {
    launch();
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

bool User::typeLine(const std::string& line) {
    for (char c : line) {
        const ScreenText before = screen();
        session_->type(std::string(1, c));
        if (!waitForScreen([&](const ScreenText& now) { return now.rows != before.rows; }, 5s))
            return false;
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
    if (!waitForPrompt([&](const PromptText& p) { return p.input.rfind(shown, 0) == 0; }, 5s))
        return false;
    session_->type("\r");
    return true;
}

std::optional<int> User::quit() {
    session_->ctrl('q');
    return session_->process().waitForExit(10s);
}

} // namespace tesk::e2e
