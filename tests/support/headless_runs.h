// The headless machine driven from a test the way its command line drives it.
#pragma once

#include "frontends/headless/run.h"

#include <string>
#include <vector>

namespace tesk::test {

// The options of "tesk --headless ARGUMENTS..." (the two words are put in front); a command line
// that does not parse fails the calling test.
HeadlessOptions headlessOptions(const std::vector<std::string>& arguments);

// Runs the machine with a transcript and returns what it printed, the result in result.
std::string headlessTranscript(const HeadlessOptions& options, HeadlessResult& result);

} // namespace tesk::test
