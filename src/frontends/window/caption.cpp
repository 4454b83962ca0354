#include "frontends/window/caption.h"

#include "screen/screen_lock.h"

#include <SDL.h>

#include <array>
#include <utility>

namespace tesk {
namespace {

std::array<std::string, static_cast<std::size_t>(CaptionPart::count)> parts;
std::string message;
std::uint32_t messageUntil = 0;
std::string shownCaption = windowCaption; // what the window was last given

// Ticks wrap after 49 days: compare by difference.
bool before(std::uint32_t now, std::uint32_t until) {
    return static_cast<std::int32_t>(until - now) > 0;
}

} // namespace

void setCaptionPart(CaptionPart part, std::string text) {
    parts[static_cast<std::size_t>(part)] = std::move(text);
}

void showCaptionMessage(std::string text, std::uint32_t ms) {
    showCaptionMessageAt(std::move(text), SDL_GetTicks(), ms);
}

void showCaptionMessageAt(std::string text, std::uint32_t now, std::uint32_t ms) {
    message = std::move(text);
    messageUntil = now + ms;
}

std::string composeCaption(std::uint32_t now) {
    std::string caption = windowCaption;
    for (const std::string& part : parts)
        if (!part.empty()) caption += " - " + part;
    if (!message.empty() && before(now, messageUntil)) caption += " - " + message;
    return caption;
}

void refreshCaption() {
    std::string caption = composeCaption(SDL_GetTicks());
    if (caption == shownCaption) return;
    shownCaption = std::move(caption);
    // The emulation and blink threads draw into the window under the screen lock, and the X
    // connection is not safe to use from two threads at once.
    lockScreen();
    SDL_WM_SetCaption(shownCaption.c_str(), nullptr);
    unlockScreen();
}

int captionChangesInMs() {
    const std::uint32_t now = SDL_GetTicks();
    if (composeCaption(now) != shownCaption) return 0;
    if (message.empty() || !before(now, messageUntil)) return -1;
    return static_cast<int>(messageUntil - now);
}

void resetCaption() {
    for (std::string& part : parts)
        part.clear();
    message.clear();
    shownCaption = windowCaption;
}

} // namespace tesk
