/*
 * Feeds a test's words to the headless command line parser and, separately, runs the machine with
 * its output going to a temporary file that is read back as a string.
 */
#include "headless_runs.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tesk::test {

HeadlessOptions headlessOptions(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"tesk", "--headless"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    HeadlessOptions options;
    const auto problem =
        parseHeadlessCommandLine(static_cast<int>(argv.size()), argv.data(), options);
    EXPECT_FALSE(problem) << *problem;
    return options;
}

std::string headlessTranscript(const HeadlessOptions& options, HeadlessResult& result) {
    std::FILE* file = std::tmpfile();
    result = runHeadlessMachine(options, file);
    std::string text;
    std::rewind(file);
    // c is an int so that byte 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

} // namespace tesk::test
