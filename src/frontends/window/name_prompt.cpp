#include "frontends/window/name_prompt.h"

#include "home_path.h"
#include "prompts/prompt.h"

namespace tesk {
namespace {

std::string answer;
bool answered = false;

int keepAnswer() {
    answer = expandHome(promptInput.data());
    answered = true;
    return 0;
}

} // namespace

std::optional<std::string> askFileName(const char* question) {
    answered = false;
    answer.clear();
    promptMaxLength = static_cast<int>(promptCapacity);
    runPrompt(question, keepAnswer);
    if (!answered) return std::nullopt;
    return answer;
}

} // namespace tesk
