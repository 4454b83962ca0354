// tesk --dap with its window, end to end under a private X server: a client on the program's
// standard input and output (two FIFOs) launches our program, which stops at a breakpoint, and
// while it stands the window still draws and answers (a prompt opens and closes); then it runs
// on and the display shows the rest. The same over --dap-port, attaching to the running window.
#include "dap_program.h"
#include "user.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

namespace tesk::e2e {
namespace {

using test::DapClient;
using test::Json;

class DapWindow : public testing::Test {
  protected:
    void SetUp() override {
        test::copyRoms(dir.path());
        test::writeFile(dir.file("tesk.cfg"), readableSettings);
        ASSERT_NO_FATAL_FAILURE(test::buildProgram(dir));
    }

    ScreenText screen() {
        return readScreen(session->picture(), CharacterRom(dir.file("rom/charmap.rom")));
    }
    bool waitForScreen(const std::function<bool(const ScreenText&)>& condition) {
        return waitUntil([&] { return condition(screen()); }, 10s);
    }
    bool promptOpen() {
        return readPrompt(session->picture(), CharacterRom(dir.file("rom/charmap.rom"))).open;
    }

    // Launches the program with a breakpoint on the line after its first call, and checks the
    // stop there while the window draws; then lets it run on.
    void debugInTheWindow() {
        ASSERT_TRUE(client.request("initialize", {{"adapterID", "tesk"}}).value("success", false));
        const int launch = client.send("launch", test::programLaunch(dir, false));
        const Json breakpoints =
            client.request("setBreakpoints", {{"source", {{"path", dir.file("prog.s")}}},
                                              {"breakpoints", {{{"line", test::lineAfterCall}}}}});
        EXPECT_TRUE(breakpoints["body"]["breakpoints"][0].value("verified", false))
            << breakpoints.dump();
        client.request("configurationDone");
        ASSERT_TRUE(client.response(launch).value("success", false));

        const Json stop = client.event("stopped");
        EXPECT_EQ(stop["body"].value("reason", ""), "breakpoint") << stop.dump();
        const Json trace = client.request("stackTrace", {{"threadId", 1}});
        EXPECT_EQ(trace["body"]["stackFrames"][0].value("line", 0), test::lineAfterCall);
        // What the program printed before the stop is on the screen, and the window answers.
        EXPECT_TRUE(waitForScreen([](const ScreenText& s) { return s.contains("A"); }));
        session->ctrl('p');
        EXPECT_TRUE(waitUntil([&] { return promptOpen(); }, 10s));
        session->type("\x1b");
        EXPECT_TRUE(waitUntil([&] { return !promptOpen(); }, 10s));
        EXPECT_FALSE(screen().contains("AB"));

        client.request("continue", {{"threadId", 1}});
        EXPECT_TRUE(waitForScreen([](const ScreenText& s) { return s.contains("AB"); }))
            << screen().dump();
        EXPECT_TRUE(client.request("disconnect").value("success", false));
        EXPECT_EQ(session->process().waitForExit(10s), 0) << session->process().standardError();
    }

    test::TempDir dir{false};
    std::unique_ptr<Session> session;
    DapClient client;
};

TEST_F(DapWindow, OnStandardInputItStopsAtABreakpointWhileTheWindowStillDraws) {
    ASSERT_EQ(::mkfifo(dir.file("in").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("out").c_str(), 0600), 0);
    session = std::make_unique<Session>(dir.path(), std::string(),
                                        std::vector<std::string>{"--dap"}, "in", "out");
    client.openFifos(dir.file("in"), dir.file("out"));
    ASSERT_TRUE(session->waitForWindow());
    debugInTheWindow();
}

TEST_F(DapWindow, OnATcpPortItStopsAtABreakpointWhileTheWindowStillDraws) {
    session = std::make_unique<Session>(dir.path(), std::string(),
                                        std::vector<std::string>{"--dap-port", "127.0.0.1:0"});
    ASSERT_TRUE(session->waitForWindow());
    std::smatch match;
    const std::regex waiting("waiting for a debug client on 127\\.0\\.0\\.1 port ([0-9]+)");
    std::string errors;
    ASSERT_TRUE(waitUntil(
        [&] {
            errors = session->process().standardError();
            return std::regex_search(errors, match, waiting);
        },
        10s))
        << errors;
    ASSERT_TRUE(client.connectTo(std::stoi(match[1])));
    debugInTheWindow();
}

TEST_F(DapWindow, ALaunchsTypeInIsTypedIntoTheWindowsMachineAndARestartTypesItAgain) {
    ASSERT_EQ(::mkfifo(dir.file("in").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("out").c_str(), 0600), 0);
    session = std::make_unique<Session>(dir.path(), std::string(),
                                        std::vector<std::string>{"--dap"}, "in", "out");
    client.openFifos(dir.file("in"), dir.file("out"));
    ASSERT_TRUE(session->waitForWindow());
    test::writeFile(dir.file("examine.txt"), std::string("FF00.FF07\n"));
    ASSERT_TRUE(client.request("initialize", {{"adapterID", "tesk"}}).value("success", false));
    const int launch =
        client.send("launch", {{"typeIn", Json::array({"examine.txt"})}, {"cwd", dir.path()}});
    client.request("configurationDone");
    ASSERT_TRUE(client.response(launch).value("success", false));
    // The monitor takes the line from the main thread's type-in queue.
    EXPECT_TRUE(waitForScreen([](const ScreenText& s) { return s.contains("FF00: D8 A9"); }))
        << screen().dump();
    const Json restart = client.request("restart");
    ASSERT_TRUE(restart.value("success", false)) << restart.dump();
    EXPECT_TRUE(waitForScreen([](const ScreenText& s) {
        return s.lines()[0] == "\\" && s.contains("FF00: D8 A9");
    })) << screen().dump();
    EXPECT_TRUE(client.request("disconnect").value("success", false));
    EXPECT_EQ(session->process().waitForExit(10s), 0) << session->process().standardError();
}

} // namespace
} // namespace tesk::e2e
