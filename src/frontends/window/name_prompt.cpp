/*
 * Runs the prompt line for a file name or a failure notice, handing the answer from the prompt's
 * callback to the waiting caller through two file-level variables.
 */
#include "frontends/window/name_prompt.h"

#include "frontends/common/key_queue.h"
#include "frontends/window/caption.h"
#include "home_path.h"
#include "messages.h"
#include "prompts/prompt.h"
#include "screen/geometry.h"

#include <cstdio>

namespace tesk {
namespace {

std::string answer;
// Tells an empty answer from a prompt closed without one, which gives nullopt.
bool answered = false;

int keepAnswer() {
    answer = expandHome(promptInput.data());
    answered = true;
    return 0;
}

int dismiss() {
    return 0;
}

} // namespace

std::optional<std::string> askFileName(const char* question) {
    answered = false;
    answer.clear();
    promptMaxLength = static_cast<int>(promptCapacity);
    runPrompt(question, keepAnswer);
    forgetHeldKeys();
    if (!answered) return std::nullopt;
    return answer;
}

void showPromptFailure(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    showCaptionMessage(message, reportMs);
    // Only the prompt's copy is cut to one row; standard error and the caption are given the whole
    // message.
    const std::string shown = message.substr(0, terminalColumns);
    runPrompt(shown.c_str(), dismiss);
    forgetHeldKeys();
}

} // namespace tesk
