#include "messages.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <utility>

namespace tesk {
namespace {

std::atomic<bool> windowShows{false};
// Created by the first showMessagesInWindow(true) and kept for the program's life, so that a
// thread that saw windowShows set always finds it.
std::atomic<SDL_mutex*> lock{nullptr};
std::vector<WindowMessage> waiting; // under lock

void handOver(std::string_view text, std::uint32_t ms) {
    if (!windowShows.load()) return;
    SDL_mutex* mutex = lock.load();
    SDL_mutexP(mutex);
    waiting.push_back({std::string(text), ms});
    SDL_mutexV(mutex);
}

} // namespace

void reportLine(std::string_view text) {
    // One write, so that lines from two threads never interleave.
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    handOver(text, reportMs);
}

void noteLine(std::string_view text, std::uint32_t ms) {
    handOver(text, ms);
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

} // namespace tesk
