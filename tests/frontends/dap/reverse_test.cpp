// Running backwards through the debug adapter, against the real tesk --headless --dap over a pair
// of pipes, on our own program: stepBack by instruction to before the store, reverseContinue back
// to the last hits of a breakpoint and of a data breakpoint, restartFrame back to the JSR, the
// present reached again going forward, new input cutting off the recorded future, and the
// requests' arguments.
#include "dap_program.h"

#include <gtest/gtest.h>

namespace tesk::test {
namespace {

using DapReverse = DapProgramTest;

constexpr const char* resultReference = "0x031D";

std::string evaluated(DapClient& client, const std::string& expression) {
    const Json answer =
        client.request("evaluate", {{"expression", expression}, {"context", "watch"}});
    EXPECT_TRUE(answer.value("success", false)) << answer.dump();
    return answer["body"].value("result", "");
}

std::vector<std::uint8_t> memory(DapClient& client, const std::string& reference, int count) {
    const Json read =
        client.request("readMemory", {{"memoryReference", reference}, {"count", count}});
    EXPECT_TRUE(read.value("success", false)) << read.dump();
    return fromBase64(read["body"].value("data", ""));
}

// A request of the thread that is answered with success; then its stopped event.
Json thenStopped(DapClient& client, const std::string& command, Json arguments = Json::object()) {
    arguments["threadId"] = 1;
    const Json answer = client.request(command, arguments);
    EXPECT_TRUE(answer.value("success", false)) << command << " " << answer.dump();
    return client.event("stopped")["body"];
}

TEST_F(DapReverse, SteppingBackIsAdvertised) {
    startSession(programLaunch(dir, true));
    EXPECT_TRUE(capabilities["body"].value("supportsStepBack", false));
    EXPECT_TRUE(capabilities["body"].value("supportsRestartFrame", false));
    stopped();
    // At the record's start there is nothing to go back to: the machine stays.
    const Json answer = client.request("stepBack", {{"threadId", 1}});
    EXPECT_FALSE(answer.value("success", true)) << answer.dump();
    EXPECT_EQ(evaluated(client, "PC"), "$0300");
}

// Back instruction by instruction to before the store, where the byte is as it was, then
// forward again to the present, which is the machine as it was before going back.
TEST_F(DapReverse, StepBackToBeforeTheStoreAndForwardToThePresent) {
    startSession(programLaunch(dir, false), [&] { setSourceBreakpoints({lineCallA, lineIdle}); });
    stopped();
    const auto registersBefore = variablesByName(client, scopeReference(client, "Registers"));
    const auto memoryBefore = memory(client, "0x0000", 0x400);
    EXPECT_EQ(memory(client, resultReference, 1), (std::vector<std::uint8_t>{0xC1}));

    for (const int line : {lineLoadX + 1, lineLoadX, lineStore}) {
        const Json stop = thenStopped(client, "stepBack", {{"granularity", "instruction"}});
        EXPECT_EQ(stop.value("reason", ""), "step") << stop.dump();
        EXPECT_EQ(topFrame().value("line", 0), line);
    }
    EXPECT_EQ(evaluated(client, "PC"), "$0302");
    EXPECT_EQ(evaluated(client, "A"), "$C1");
    EXPECT_EQ(memory(client, resultReference, 1), (std::vector<std::uint8_t>{0x00}));

    // Forward by line through the record: the store again, then the present.
    for (const int line : {lineLoadX, lineLoadX + 1, lineCallA}) {
        const Json stop = thenStopped(client, "next");
        EXPECT_EQ(stop.value("reason", ""), "step") << stop.dump();
        EXPECT_EQ(topFrame().value("line", 0), line);
    }
    EXPECT_NE(client.output().find("The present again: the machine is live"), std::string::npos)
        << client.output();
    EXPECT_EQ(variablesByName(client, scopeReference(client, "Registers")), registersBefore);
    EXPECT_EQ(memory(client, "0x0000", 0x400), memoryBefore);

    // Back again, and a continue replays to the present and runs on live to the next breakpoint.
    thenStopped(client, "stepBack", {{"granularity", "instruction"}});
    thenStopped(client, "stepBack", {{"granularity", "instruction"}});
    const Json atIdle = thenStopped(client, "continue");
    EXPECT_EQ(atIdle.value("reason", ""), "breakpoint") << atIdle.dump();
    EXPECT_EQ(topFrame().value("line", 0), lineIdle);
    EXPECT_EQ(memory(client, resultReference, 1), (std::vector<std::uint8_t>{0xC1}));
    waitForOutput("AB\n");
    EXPECT_EQ(client.output().find("AB\n"), client.output().rfind("AB\n")) << client.output();
}

// reverseContinue goes back to each hit of the breakpoint in turn, the last one first, then to
// the record's start; going forward from there the breakpoint stops the replay again.
TEST_F(DapReverse, ReverseContinueGoesBackToTheBreakpointsLastHits) {
    Json answered;
    startSession(programLaunch(dir, false), [&] { setSourceBreakpoints({lineIdle}); });
    stopped();
    answered = setSourceBreakpoints({linePrint, lineIdle});
    const std::string output = client.output();
    for (const char* a : {"$8D", "$C2", "$C1"}) {
        const Json stop = thenStopped(client, "reverseContinue");
        EXPECT_EQ(stop.value("reason", ""), "breakpoint") << stop.dump();
        EXPECT_EQ(stop["hitBreakpointIds"], Json::array({answered[0]["id"]})) << stop.dump();
        EXPECT_EQ(topFrame().value("line", 0), linePrint);
        EXPECT_EQ(evaluated(client, "A"), a);
    }
    const Json start = thenStopped(client, "reverseContinue");
    EXPECT_EQ(start.value("reason", ""), "step") << start.dump();
    EXPECT_NE(start.value("description", "").find("start of the record"), std::string::npos)
        << start.dump();
    EXPECT_EQ(evaluated(client, "PC"), "$0300");

    // Forward: each hit again, then the present, and on live to idle.
    for (const char* a : {"$C1", "$C2", "$8D"}) {
        const Json stop = thenStopped(client, "continue");
        EXPECT_EQ(stop.value("reason", ""), "breakpoint") << stop.dump();
        EXPECT_EQ(evaluated(client, "A"), a);
    }
    const Json idle = thenStopped(client, "continue");
    EXPECT_EQ(idle.value("reason", ""), "breakpoint");
    EXPECT_EQ(topFrame().value("line", 0), lineIdle);
    // The re-run prints nothing again: the text came once, when the program first ran.
    client.request("threads");
    EXPECT_EQ(client.output().find("AB\n"), client.output().rfind("AB\n")) << client.output();
    EXPECT_EQ(client.output().find("differed"), std::string::npos) << client.output();
    EXPECT_GE(client.output().size(), output.size());
}

// Back to the data breakpoint's hit and to the record's start; a write there cuts off the
// recorded future (the store made into NOPs), and the run on from it has no hit to go back to.
TEST_F(DapReverse, ADataBreakpointsLastHitAndNewInputCuttingTheFuture) {
    Json answered;
    startSession(programLaunch(dir, false), [&] { setSourceBreakpoints({lineIdle}); });
    stopped();
    const Json info = client.request("dataBreakpointInfo", {{"name", "result"}});
    const Json set = client.request(
        "setDataBreakpoints",
        {{"breakpoints",
          Json::array({{{"dataId", info["body"].value("dataId", "")}, {"accessType", "write"}}})}});
    answered = set["body"]["breakpoints"];
    ASSERT_EQ(answered.size(), 1u) << set.dump();

    const Json hit = thenStopped(client, "reverseContinue");
    EXPECT_EQ(hit.value("reason", ""), "data breakpoint") << hit.dump();
    EXPECT_EQ(hit["hitBreakpointIds"], Json::array({answered[0]["id"]})) << hit.dump();
    EXPECT_NE(hit.value("description", "").find("write of $C1 to $031D"), std::string::npos)
        << hit.dump();
    EXPECT_EQ(topFrame().value("line", 0), lineLoadX);
    EXPECT_EQ(memory(client, resultReference, 1), (std::vector<std::uint8_t>{0xC1}));

    const Json start = thenStopped(client, "reverseContinue");
    EXPECT_NE(start.value("description", "").find("start of the record"), std::string::npos);
    EXPECT_EQ(memory(client, resultReference, 1), (std::vector<std::uint8_t>{0x00}));
    EXPECT_EQ(client.output().find("cut off"), std::string::npos);

    // Three NOPs over the STA: new input while back in time.
    const Json write =
        client.request("writeMemory", {{"memoryReference", "0x0302"}, {"data", "6urq"}});
    EXPECT_TRUE(write.value("success", false)) << write.dump();
    waitForOutput("The recorded future is cut off");

    const Json idle = thenStopped(client, "continue");
    EXPECT_EQ(idle.value("reason", ""), "breakpoint") << idle.dump();
    EXPECT_EQ(topFrame().value("line", 0), lineIdle);
    EXPECT_EQ(memory(client, "0x0302", 3), (std::vector<std::uint8_t>{0xEA, 0xEA, 0xEA}));
    EXPECT_EQ(memory(client, resultReference, 1), (std::vector<std::uint8_t>{0x00}));
    // The store of the old future is gone from the record: back to the start again.
    const Json none = thenStopped(client, "reverseContinue");
    EXPECT_EQ(none.value("reason", ""), "step") << none.dump();
    EXPECT_NE(none.value("description", "").find("start of the record"), std::string::npos)
        << none.dump();
    // Forward again, the record holds the write: no store stops the replay on the way to idle.
    const Json again = thenStopped(client, "continue");
    EXPECT_EQ(again.value("reason", ""), "breakpoint") << again.dump();
    EXPECT_EQ(topFrame().value("line", 0), lineIdle);
    EXPECT_EQ(memory(client, "0x0302", 3), (std::vector<std::uint8_t>{0xEA, 0xEA, 0xEA}));
}

// restartFrame goes back to the JSR that called the frame; the outermost frame has no call.
TEST_F(DapReverse, RestartFrameGoesBackToTheCall) {
    startSession(programLaunch(dir, false), [&] { setSourceBreakpoints({linePrint}); });
    stopped();
    for (const auto& [call, next] :
         {std::pair{lineCallA, lineCallB}, {lineCallB, lineCallReturn}}) {
        const Json trace = client.request("stackTrace", {{"threadId", 1}});
        const Json& frames = trace["body"]["stackFrames"];
        ASSERT_EQ(frames.size(), 2u) << trace.dump();
        EXPECT_TRUE(frames[0].value("canRestart", false)) << trace.dump();
        EXPECT_FALSE(frames[1].value("canRestart", true)) << trace.dump();
        const Json outermost = client.request("restartFrame", {{"frameId", frames[1]["id"]}});
        EXPECT_FALSE(outermost.value("success", true)) << outermost.dump();

        const Json answer = client.request("restartFrame", {{"frameId", frames[0]["id"]}});
        EXPECT_TRUE(answer.value("success", false)) << answer.dump();
        const Json stop = client.event("stopped")["body"];
        EXPECT_EQ(stop.value("reason", ""), "restart") << stop.dump();
        EXPECT_EQ(topFrame().value("line", 0), call);
        // On from the JSR through the record to the present, then live to the next call's stop.
        client.request("continue", {{"threadId", 1}});
        stopped();
        EXPECT_EQ(evaluated(client, "PC"), "$0319");
        const Json after = client.request("stackTrace", {{"threadId", 1}});
        EXPECT_EQ(after["body"]["stackFrames"][1].value("line", 0), next) << after.dump();
    }
    waitForOutput("live\nB");
    EXPECT_EQ(client.output(), "The present again: the machine is live\nAThe present again: the "
                               "machine is live\nB")
        << client.output();
}

// Each request with an argument missing or of the wrong type fails naming it, and the machine
// stays where it stood.
TEST_F(DapReverse, ArgumentsMissingOrOfTheWrongTypeFailTheirRequest) {
    startSession(programLaunch(dir, false), [&] { setSourceBreakpoints({lineIdle}); });
    stopped();
    struct Case {
        const char* command;
        Json arguments;
        const char* argument;
    };
    const std::vector<Case> cases = {
        {"stepBack", Json::object(), "threadId"},
        {"stepBack", {{"threadId", "1"}}, "threadId"},
        {"stepBack", {{"threadId", 1}, {"granularity", 3}}, "granularity"},
        {"reverseContinue", Json::object(), "threadId"},
        {"reverseContinue", {{"threadId", 9}}, "thread 9"},
        {"restartFrame", Json::object(), "frameId"},
        {"restartFrame", {{"frameId", "1000"}}, "frameId"},
        {"restartFrame", {{"frameId", 5000}}, "frameId"},
    };
    for (const Case& c : cases) {
        const Json answer = client.request(c.command, c.arguments);
        EXPECT_FALSE(answer.value("success", true)) << c.command << " " << answer.dump();
        EXPECT_NE(answer.value("message", "").find(c.argument), std::string::npos)
            << c.command << " " << answer.dump();
    }
    client.request("threads");
    EXPECT_FALSE(client.hasEvent("stopped"));
    EXPECT_EQ(topFrame().value("line", 0), lineIdle);
}

} // namespace
} // namespace tesk::test
