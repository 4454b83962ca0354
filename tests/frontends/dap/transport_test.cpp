// The debug adapter's connections against the real tesk program: the TCP port, one client at a
// time, attaching to a machine that runs, and every kind of bad input on standard input and on
// the port, each of which closes the connection with one line on standard error.
#include "dap_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>

namespace tesk::test {
namespace {

// The program typed in and run by the monitor, as a user would start it before attaching.
class DapPort : public testing::Test {
  protected:
    void SetUp() override {
        copyRoms(dir.path());
        ASSERT_NO_FATAL_FAILURE(buildProgram(dir));
        writeFile(dir.file("run.txt"), "300R\n");
        server.start({"--headless", "--dap-port", "127.0.0.1:0", "--load", "prog.bin@300", "--type",
                      "run.txt", "--timeout", "120"},
                     dir.path());
        // The port the system chose, as the waiting line on standard error tells it.
        const std::regex waiting("waiting for a debug client on 127\\.0\\.0\\.1 port ([0-9]+)");
        std::smatch match;
        std::string text;
        for (int i = 0;
             i < 400 && !std::regex_search(text = server.standardError(), match, waiting); ++i)
            server.waitForExit(std::chrono::milliseconds(50));
        ASSERT_TRUE(std::regex_search(text, match, waiting)) << text;
        port = std::stoi(match[1]);
    }

    // initialize, attach and configurationDone on client.
    void attach(DapClient& client) {
        ASSERT_TRUE(client.connectTo(port));
        ASSERT_TRUE(client.request("initialize", {{"adapterID", "tesk"}}).value("success", false));
        client.event("initialized");
        const int attach = client.send("attach");
        EXPECT_TRUE(client.request("configurationDone").value("success", false));
        EXPECT_TRUE(client.response(attach).value("success", false));
    }

    // Pauses the machine through client; where it stands.
    std::string pauseAt(DapClient& client) {
        client.request("pause", {{"threadId", 1}});
        const Json stop = client.event("stopped");
        EXPECT_EQ(stop["body"].value("reason", ""), "pause") << stop.dump();
        const Json trace = client.request("stackTrace", {{"threadId", 1}});
        if (!trace.contains("body") || trace["body"]["stackFrames"].empty()) return trace.dump();
        return trace["body"]["stackFrames"][0].value("instructionPointerReference", "");
    }

    TempDir dir{false};
    DapClient server; // the process; its pipes stay unused
    int port = 0;
};

TEST_F(DapPort, AClientAttachesToTheRunningMachineAndASecondOneIsRefused) {
    DapClient first;
    attach(first);
    // The program has run to its idle loop at 0316.
    EXPECT_EQ(pauseAt(first), "0x0316");

    DapClient second;
    ASSERT_TRUE(second.connectTo(port));
    const Json refused = second.request("initialize", {{"adapterID", "tesk"}});
    EXPECT_FALSE(refused.value("success", true)) << refused.dump();
    EXPECT_NE(refused.value("message", "").find("another"), std::string::npos) << refused.dump();
    EXPECT_TRUE(second.waitForClose());

    // The first goes on; detaching leaves the machine running for the next client.
    EXPECT_TRUE(first.request("continue", {{"threadId", 1}}).value("success", false));
    EXPECT_TRUE(
        first.request("disconnect", {{"terminateDebuggee", false}}).value("success", false));
    EXPECT_TRUE(first.waitForClose());

    DapClient third;
    attach(third);
    EXPECT_EQ(pauseAt(third), "0x0316");
    EXPECT_TRUE(third.request("disconnect", {{"terminateDebuggee", true}}).value("success", false));
    EXPECT_EQ(server.waitForExit(), 0) << server.standardError();
}

TEST_F(DapPort, AClientThatVanishesLeavesThePortToTheNext) {
    {
        DapClient gone;
        attach(gone);
        gone.request("pause", {{"threadId", 1}});
        gone.event("stopped");
    } // closed while the machine stands still
    DapClient next;
    attach(next);
    // Its breakpoints went with it, and the machine was let go: it can be paused again.
    EXPECT_EQ(pauseAt(next), "0x0316");
    // The new client's messages are numbered from 1 again, each one more.
    const auto& messages = next.received();
    ASSERT_FALSE(messages.empty());
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].value("seq", 0), static_cast<int>(i) + 1) << messages[i].dump();
    next.request("disconnect", {{"terminateDebuggee", true}});
    EXPECT_EQ(server.waitForExit(), 0);
}

// What a client may send that is no message, and what the stderr line says of it.
struct BadInput {
    const char* name;
    std::string bytes;
    const char* says;
    int answeredSeq; // the seq of the error response it gets, or 0 for none
};

void PrintTo(const BadInput& bad, std::ostream* out) {
    *out << bad.name;
}

std::string framed(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<BadInput> badInputs() {
    return {
        {"NoContentLength", "Content-Type: x\r\n\r\n{}", "without Content-Length", 0},
        {"OverOneMiB", "Content-Length: 2000000\r\n\r\n{", "more than 1 MiB", 0},
        {"NotJson", framed("{\"seq\":1,"), "not JSON", 0},
        {"NoSeq", framed(R"({"type":"request","command":"threads"})"), "without an integer seq", 0},
        {"NoCommand", framed(R"({"seq":5,"type":"request"})"), "without a command", 5},
    };
}

TEST_F(DapPort, BadInputClosesTheConnectionAndTheMachineGoesOn) {
    for (const BadInput& bad : badInputs()) {
        SCOPED_TRACE(bad.name);
        DapClient client;
        ASSERT_TRUE(client.connectTo(port));
        client.sendRaw(bad.bytes);
        EXPECT_TRUE(client.waitForClose());
        if (bad.answeredSeq) {
            const Json answer = client.response(bad.answeredSeq);
            EXPECT_FALSE(answer.value("success", true));
        } else {
            EXPECT_TRUE(client.received().empty()) << client.received().size();
        }
    }
    DapClient after;
    attach(after);
    EXPECT_EQ(pauseAt(after), "0x0316");
    const std::string errors = server.standardError();
    for (const BadInput& bad : badInputs())
        EXPECT_NE(errors.find(bad.says), std::string::npos) << bad.name << ": " << errors;
    after.request("disconnect", {{"terminateDebuggee", true}});
    EXPECT_EQ(server.waitForExit(), 0);
}

class DapStandardInput : public testing::TestWithParam<BadInput> {};

TEST_P(DapStandardInput, BadInputEndsTheSessionWithOneLineAndStatusTwo) {
    const BadInput& bad = GetParam();
    TempDir dir(false);
    copyRoms(dir.path());
    DapClient client;
    client.start({"--headless", "--dap", "--timeout", "120"}, dir.path());
    client.sendRaw(bad.bytes);
    EXPECT_EQ(client.waitForExit(), 2);
    const std::string errors = client.standardError();
    EXPECT_NE(errors.find(bad.says), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    if (bad.answeredSeq) {
        EXPECT_FALSE(client.response(bad.answeredSeq).value("success", true));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DapStandardInput, testing::ValuesIn(badInputs()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DapPortOnAnyAddress, IsListenedOnWithAWarning) {
    TempDir dir(false);
    copyRoms(dir.path());
    DapClient server;
    server.start({"--headless", "--dap-port", "0.0.0.0:0", "--timeout", "120"}, dir.path());
    const std::regex waiting("waiting for a debug client on 0\\.0\\.0\\.0 port ([0-9]+)");
    std::smatch match;
    std::string text;
    for (int i = 0; i < 400 && !std::regex_search(text = server.standardError(), match, waiting);
         ++i)
        server.waitForExit(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::regex_search(text, match, waiting)) << text;
    EXPECT_NE(text.find("warning: the debug port on 0.0.0.0 is open to other machines"),
              std::string::npos)
        << text;
    DapClient client;
    ASSERT_TRUE(client.connectTo(std::stoi(match[1])));
    EXPECT_TRUE(client.request("initialize", {{"adapterID", "tesk"}}).value("success", false));
    client.request("disconnect", {{"terminateDebuggee", true}});
    EXPECT_EQ(server.waitForExit(), 0);
}

TEST(DapRequestsBeforeInitialize, AreRefusedAndTheSessionGoesOn) {
    TempDir dir(false);
    copyRoms(dir.path());
    DapClient client;
    client.start({"--headless", "--dap", "--timeout", "120"}, dir.path());
    const Json early = client.request("threads");
    EXPECT_FALSE(early.value("success", true));
    EXPECT_NE(early.value("message", "").find("initialize"), std::string::npos) << early.dump();
    EXPECT_TRUE(client.request("initialize", {{"adapterID", "tesk"}}).value("success", false));
    EXPECT_TRUE(client.request("disconnect").value("success", false));
    EXPECT_EQ(client.waitForExit(), 0);
}

} // namespace
} // namespace tesk::test
