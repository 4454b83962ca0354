#include "frontends/console/console.h"

#include "debug/core.h"
#include "frontends/common/console_commands.h"
#include "frontends/common/quit.h"

#include <SDL.h>
#include <SDL_thread.h>
#include <histedit.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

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

const char* prompt(EditLine*) {
    return "(tesk) ";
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
    while (!quitRequested()) {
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

std::atomic<bool> firstStopExpected{false};
SDL_Thread* consoleThread = nullptr;
std::atomic<bool> consoleEnded{false};

int runConsoleThread(void*) {
    if (firstStopExpected.load(std::memory_order_relaxed)) reportStop(waitForStop(), stdout);
    if (isatty(STDIN_FILENO)) {
        runEditedConsole();
        std::fputc('\n', stdout);
    } else {
        runConsole(stdin, stdout);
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
    consoleThread = SDL_CreateThread(runConsoleThread, nullptr);
    if (consoleThread) std::atexit(joinEndedConsole);
}

} // namespace tesk
