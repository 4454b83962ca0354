/*
 * Gathers the messages waiting since the last call into one caption text, from the main loop and,
 * as the prompt's idle work, while the prompt line is open.
 */
#include "frontends/window/window_messages.h"

#include "frontends/window/caption.h"
#include "frontends/window/low_power.h"
#include "messages.h"
#include "prompts/prompt.h"

#include <algorithm>
#include <string>

namespace tesk {
namespace {

void whilePromptIsOpen() {
    // Messages go in before the refresh, so the caption drawn next already has them.
    showWindowMessages();
    refreshCaption();
    waitForWork(); // returns at once without --low-power
}

} // namespace

void startWindowMessages() {
    showMessagesInWindow(true);
    setPromptIdleWork(whilePromptIsOpen);
}

void showWindowMessages() {
    const std::vector<WindowMessage> messages = takeWindowMessages();
    if (messages.empty()) return;
    std::string text;
    std::uint32_t ms = 0;
    for (const WindowMessage& message : messages) {
        if (!text.empty()) text += "; ";
        text += message.text;
        ms = std::max(ms, message.ms);
    }
    showCaptionMessage(std::move(text), ms);
}

} // namespace tesk
