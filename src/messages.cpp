#include "messages.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <utility>

namespace tesk {
namespace {

std::atomic<bool> windowShows{false};
std::atomic<bool> notesShown{false};
// Created by the first showMessagesInWindow(true) and kept for the program's life, so that a
// thread that saw windowShows set always finds it.
std::atomic<SDL_mutex*> lock{nullptr};
std::vector<WindowMessage> waiting; // under lock
std::atomic<void (*)()> handOverHook{nullptr};

// A name from outside (a dropped file's URI) may hold control characters, which must not reach
// a terminal or the caption as they are.
std::string printable(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return line;
}

void handOver(const std::vector<std::string>& lines, std::uint32_t ms) {
    if (!windowShows.load()) return;
    SDL_mutex* mutex = lock.load();
    SDL_mutexP(mutex);
    for (const std::string& line : lines)
        waiting.push_back({printable(line), ms});
    SDL_mutexV(mutex);
    if (void (*hook)() = handOverHook.load(std::memory_order_relaxed)) hook();
}

} // namespace

void reportLine(std::string_view text) {
    reportLines({std::string(text)});
}

void reportLines(const std::vector<std::string>& lines) {
    // One write, so that lines from two threads never interleave.
    std::string text;
    for (const std::string& line : lines)
        text += printable(line) + '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    handOver(lines, reportMs);
}

void noteLine(std::string_view text, std::uint32_t ms) {
    if (notesShown.load(std::memory_order_relaxed)) handOver({std::string(text)}, ms);
}

void showNotesInWindow(bool shown) {
    notesShown.store(shown, std::memory_order_relaxed);
}

void showMessagesInWindow(bool shown) {
    if (shown && !lock.load()) lock.store(SDL_CreateMutex());
    if (!lock.load()) return;
    windowShows.store(shown);
    if (!shown) takeWindowMessages();
}

std::vector<WindowMessage> takeWindowMessages() {
    std::vector<WindowMessage> taken;
    SDL_mutex* mutex = lock.load();
    if (!mutex) return taken;
    SDL_mutexP(mutex);
    taken.swap(waiting);
    SDL_mutexV(mutex);
    return taken;
}

void setHandOverHook(void (*handedOver)()) {
    handOverHook.store(handedOver, std::memory_order_relaxed);
}

} // namespace tesk
