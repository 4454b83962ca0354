// tesk --dap-port with its window, end to end under a private X server: a client launches our
// program, which stops at a breakpoint, and while it stands the window still draws and answers
// (a prompt opens and closes); then it runs on and the display shows the rest.
#include "dap_program.h"
#include "user.h"

#include <gtest/gtest.h>

#include <regex>

namespace tesk::e2e {
namespace {

using test::DapClient;
using test::Json;

TEST(DapWindow, StopsAtABreakpointWhileTheWindowStillDraws) {
    User user{readableSettings};
    ASSERT_NO_FATAL_FAILURE(test::buildProgram(user.dir()));
    user.start({"--dap-port", "127.0.0.1:0"});
    ASSERT_TRUE(user.waitForError("waiting for a debug client")) << user.errors();
    std::smatch match;
    const std::string errors = user.errors();
    ASSERT_TRUE(std::regex_search(errors, match, std::regex("port ([0-9]+)"))) << errors;

    DapClient client;
    ASSERT_TRUE(client.connectTo(std::stoi(match[1])));
    ASSERT_TRUE(client.request("initialize", {{"adapterID", "tesk"}}).value("success", false));
    const int launch = client.send("launch", test::programLaunch(user.dir(), false));
    const Json breakpoints = client.request(
        "setBreakpoints",
        {{"source", {{"path", user.file("prog.s")}}}, {"breakpoints", {{{"line", test::lineAfterCall}}}}});
    EXPECT_TRUE(breakpoints["body"]["breakpoints"][0].value("verified", false)) << breakpoints.dump();
    client.request("configurationDone");
    ASSERT_TRUE(client.response(launch).value("success", false));

    const Json stop = client.event("stopped");
    EXPECT_EQ(stop["body"].value("reason", ""), "breakpoint") << stop.dump();
    const Json trace = client.request("stackTrace", {{"threadId", 1}});
    EXPECT_EQ(trace["body"]["stackFrames"][0].value("line", 0), test::lineAfterCall);
    // What the program printed before the stop is on the screen, and the window answers keys.
    EXPECT_TRUE(user.waitForScreen([](const ScreenText& s) { return s.contains("A"); }));
    EXPECT_TRUE(user.open('p', "Enter 1 or 2 for pixel size:"));
    user.session().type("\x1b");
    EXPECT_TRUE(user.waitForPrompt([](const PromptText& p) { return !p.open; }));
    EXPECT_FALSE(user.screen().contains("AB"));

    client.request("continue", {{"threadId", 1}});
    EXPECT_TRUE(user.waitForScreen([](const ScreenText& s) { return s.contains("AB"); }))
        << user.screen().dump();
    EXPECT_TRUE(client.request("disconnect").value("success", false));
    EXPECT_EQ(user.session().process().waitForExit(10s), 0) << user.errors();
}

} // namespace
} // namespace tesk::e2e
