#include "frontends/console/console.h"

#include "debug/core.h"
#include "frontends/common/console_commands.h"
#include "frontends/common/quit.h"

#include <SDL.h>
#include <SDL_thread.h>
#include <histedit.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tesk {
namespace {

extern "C" void consoleInterrupt(int) {
    requestDebugPause();
}

struct termios savedTerminal {};
bool terminalSaved = false;

extern "C" void restoreTerminal() {
    if (terminalSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
}

// A stop that no answer tells of (F12, Ctrl+C, a breakpoint while the console waits for a
// line) is told as soon as it comes. The stop listener, on the processor's thread, writes a byte
// to this pipe; the console thread waits for it and for its input together.
int wakeRead = -1;
int wakeWrite = -1;

void announceStop(const StopEvent&) {
    if (wakeWrite >= 0) static_cast<void>(::write(wakeWrite, "s", 1));
}

void drainWakes() {
    char bytes[64];
    while (::read(wakeRead, bytes, sizeof bytes) > 0) {}
}

// Tells of the last stop if nothing has told of it yet and the machine still stands there.
bool tellUntoldStop(const char* before) {
    const std::optional<StopEvent> stop = lastStop();
    if (!stop || stop->serial <= lastStopTold() || !machineStopped()) return false;
    std::fputs(before, stdout);
    reportStop(*stop, stdout);
    return true;
}

// Waits until standard input can be read, telling of the stops that come meanwhile; before is
// written ahead of such a report (to clear the line being edited). False on a poll error.
bool waitForInput(const char* before, EditLine* editor) {
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        const int ready = poll(fds, wakeRead >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue; // Ctrl+C; its stop comes through the pipe
            return false;
        }
        if (wakeRead >= 0 && (fds[1].revents & POLLIN)) {
            drainWakes();
            if (tellUntoldStop(before) && editor) el_set(editor, EL_REFRESH);
            std::fflush(stdout);
        }
        if (fds[0].revents) return true;
    }
}

const char* prompt(EditLine*) {
    return "(tesk) ";
}

// libedit's read of one character, waiting for stops as well: a stop's report goes above the
// line being edited, which is then drawn again with its prompt.
int readCharacter(EditLine* editor, wchar_t* character) {
    static std::mbstate_t shift{};
    for (;;) {
        if (!waitForInput("\r\033[K", editor)) return -1;
        char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return -1;
        }
        const std::size_t used = std::mbrtowc(character, &byte, 1, &shift);
        if (used == static_cast<std::size_t>(-2)) continue; // more bytes of one character
        if (used == static_cast<std::size_t>(-1)) {
            shift = {};
            *character = static_cast<unsigned char>(byte);
        }
        return 1;
    }
}

// libedit over the terminal: line editing and a history of the lines given.
void runEditedConsole() {
    EditLine* editor = el_init("tesk", stdin, stdout, stderr);
    History* lines = history_init();
    HistEvent event;
    ::history(lines, &event, H_SETSIZE, 500);
    el_set(editor, EL_PROMPT, prompt);
    el_set(editor, EL_EDITOR, "emacs");
    el_set(editor, EL_HIST, ::history, lines);
    el_set(editor, EL_GETCFN, readCharacter);
    while (!quitRequested()) {
        tellUntoldStop("");
        int length = 0;
        const char* got = el_gets(editor, &length);
        if (!got) break;
        std::string line(got, static_cast<std::size_t>(length));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty()) ::history(lines, &event, H_ENTER, line.c_str());
        if (!runConsoleLine(line, stdout)) break;
        std::fflush(stdout);
    }
    history_end(lines);
    el_end(editor);
}

// Plain lines from a pipe or file, as runConsole reads them, with the stops told between them.
void runPlainConsole() {
    std::string pending;
    bool ended = false;
    for (;;) {
        tellUntoldStop("");
        std::size_t end;
        while ((end = pending.find('\n')) == std::string::npos && !ended) {
            if (!waitForInput("", nullptr)) {
                ended = true;
                break;
            }
            char bytes[4096];
            const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0)
                ended = true;
            else
                pending.append(bytes, static_cast<std::size_t>(got));
        }
        if (end == std::string::npos && pending.empty()) return;
        std::string line = pending.substr(0, end);
        pending.erase(0, end == std::string::npos ? pending.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!runConsoleLine(line, stdout)) return;
    }
}

std::atomic<bool> firstStopExpected{false};
SDL_Thread* consoleThread = nullptr;
std::atomic<bool> consoleEnded{false};

int runConsoleThread(void*) {
    if (firstStopExpected.load(std::memory_order_relaxed)) reportStop(waitForStop(), stdout);
    if (isatty(STDIN_FILENO)) {
        runEditedConsole();
        std::fputc('\n', stdout);
    } else {
        runPlainConsole();
    }
    std::fflush(stdout);
    consoleEnded.store(true, std::memory_order_release);
    requestQuit();
    return 0;
}

// A console that has ended is joined; one still waiting for a line when the window ends Tesk
// is left to the process's exit, as SDL 1.2's threads cannot be detached.
extern "C" void joinEndedConsole() {
    if (consoleThread && consoleEnded.load(std::memory_order_acquire))
        SDL_WaitThread(consoleThread, nullptr);
    consoleThread = nullptr;
}

} // namespace

void startConsole(bool stopExpected) {
    firstStopExpected.store(stopExpected, std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_handler = consoleInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        terminalSaved = true;
        std::atexit(restoreTerminal); // the window may end the program mid-line
    }
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeRead = wake[0];
        wakeWrite = wake[1];
        addStopListener(announceStop);
    }
    consoleThread = SDL_CreateThread(runConsoleThread, nullptr);
    if (consoleThread) std::atexit(joinEndedConsole);
}

} // namespace tesk
