// The editor's features of the debug adapter against the real tesk --headless --dap over a pair
// of pipes, on our own program: logpoints, set next statement, breakpoint locations,
// completions, exception details, value formatting, watches edited, the loaded sources, the
// memory and invalidated events, the launch answered before the configuration, and the requests
// whose arguments are missing or of the wrong type. Also the message numbering, the reasons of
// unresolved breakpoints, the stack's paging and its scope.
#include "dap_program.h"

#include <gtest/gtest.h>

#include <set>

namespace tesk::test {
namespace {

using DapEditor = DapProgramTest;

// The address of the program's result byte and the instructions the tests look at (0300 on).
constexpr const char* resultReference = "0x031D";

// The value of an expression as evaluate answers it, with the given format (none: null).
std::string evaluated(DapClient& client, const std::string& expression,
                      const Json& format = nullptr) {
    Json arguments = {{"expression", expression}, {"context", "watch"}};
    // A null format is left out rather than sent, so a call without one tests the adapter's
    // default notation, which is hex for a register: $C1 and not 193.
    if (!format.is_null()) arguments["format"] = format;
    const Json answer = client.request("evaluate", arguments);
    // The ASSERT_ macros need a function that returns void, so a refused expression is recorded
    // here with its whole answer and the calling test goes on.
    EXPECT_TRUE(answer.value("success", false)) << answer.dump();
    return answer["body"].value("result", "");
}

TEST_F(DapEditor, TheFeaturesAreAdvertised) {
    startSession(programLaunch(dir, true));
    // A flag the answer lacks reads as false through the default, so a capability left out fails
    // just like one switched off; the streamed name tells which of the eight it was.
    for (const char* flag : {"supportsLogPoints", "supportsGotoTargetsRequest",
                             "supportsBreakpointLocationsRequest", "supportsCompletionsRequest",
                             "supportsExceptionInfoRequest", "supportsValueFormattingOptions",
                             "supportsSetExpression", "supportsLoadedSourcesRequest"})
        EXPECT_TRUE(capabilities["body"].value(flag, false)) << flag;
}

TEST_F(DapEditor, TheFirstMessageIsNumberedOneAndEachNextOneMore) {
    startSession(programLaunch(dir, true));
    stopped();
    client.request("threads");
    const auto& messages = client.received();
    // The floor of five keeps the loop from passing on a nearly empty list. Responses and events
    // share one count in order of arrival: index 0 carries seq 1, index 4 carries seq 5.
    ASSERT_GE(messages.size(), 5u);
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].value("seq", 0), static_cast<int>(i) + 1) << messages[i].dump();
}

// The handshake is driven by hand instead of through startSession, because the checks have to fall
// between initialize, launch and configurationDone. The order of the requests is the subject of
// the test, so moving one changes what is proved.
TEST_F(DapEditor, TheLaunchIsAnsweredBeforeTheConfigurationAndTheMachineWaitsForIt) {
    ASSERT_TRUE(client.request("initialize", {{"adapterID", "tesk"}}).value("success", false));
    // A breakpoint before the launch is pending; the launch verifies it with an event.
    const Json early = client.request(
        "setBreakpoints", {{"source", {{"path", sourcePath()}}}, {"breakpoints", {{{"line", 9}}}}});
    const Json& pending = early["body"]["breakpoints"][0];
    // The default is the opposite of what is wanted: a missing verified field reads as true and
    // fails here, while the check after the launch defaults to false for the same reason.
    EXPECT_FALSE(pending.value("verified", true)) << early.dump();
    EXPECT_EQ(pending.value("reason", ""), "pending") << early.dump();
    ASSERT_TRUE(client.request("launch", programLaunch(dir, false)).value("success", false));
    // This waits for the event, so the checks after it see the debugger once the launch has
    // resolved the pending line.
    const Json changed = client.event("breakpoint");
    EXPECT_TRUE(changed["body"]["breakpoint"].value("verified", false)) << changed.dump();
    // Nothing has run: the PC is at the start, nothing printed, no stop told.
    EXPECT_EQ(evaluated(client, "PC"), "$0300");
    // A request that changes nothing serves as a round trip: messages come in order, so a stop
    // told before its answer would have been received by now. Without it the absence of the event
    // would prove little.
    client.request("threads");
    EXPECT_FALSE(client.hasEvent("stopped"));
    EXPECT_EQ(client.output(), "");
    // A line without code at all, once launched, has failed rather than pending.
    const Json none =
        client.request("setBreakpoints", {{"source", {{"path", sourcePath()}}},
                                          {"breakpoints", {{{"line", 9}}, {{"line", 40}}}}});
    EXPECT_EQ(none["body"]["breakpoints"][1].value("reason", ""), "failed") << none.dump();
    EXPECT_TRUE(client.request("configurationDone").value("success", false));
    EXPECT_EQ(stopped().value("reason", ""), "breakpoint");
    EXPECT_EQ(topFrame().value("line", 0), lineCallA);
    // The breakpoint has to be reported as verified before the stop that names it as the reason.
    EXPECT_LT(client.indexOfEvent("breakpoint"), client.indexOfEvent("stopped"));
}

// The program passes the store once and the print routine three times, then reaches the idle line.
// Two of the three breakpoints carry a logMessage and must let it run; the plain one at the idle
// line ends the run, so that the output can be counted.
TEST_F(DapEditor, LogpointsPrintTheirExpressionsWithoutStopping) {
    Json answered;
    // The callback sends its requests during the session's setup, before the program runs. The
    // store is the second instruction, so a breakpoint set after the start could miss it.
    startSession(programLaunch(dir, false), [&] {
        answered = client.request(
            "setBreakpoints",
            {{"source", {{"path", sourcePath()}}},
             {"breakpoints",
              {{{"line", linePrint}, {"logMessage", "A={A} C={ c } [{[result]}] at {PC} {{x}}"}},
               {{"line", lineIdle}},
               {{"line", lineStore},
                {"logMessage", "{result} {nowhere}"}}}}})["body"]["breakpoints"];
    });
    ASSERT_EQ(answered.size(), 3u) << answered.dump();
    const Json stop = stopped();
    EXPECT_EQ(stop.value("reason", ""), "breakpoint");
    // Index 1 is the idle line, the second in the request; the logpoints passed on the way must
    // not appear among the ids of the stop.
    EXPECT_EQ(stop["hitBreakpointIds"], Json::array({answered[1]["id"]}));
    // The monitor leaves the carry set.
    std::vector<std::string> logged;
    std::string printed;
    // Console output holds the logpoints' lines and the other categories the program's own text.
    // Separating them lets both be compared exactly although they arrive interleaved.
    for (const Json& message : client.received()) {
        if (message.value("event", "") != "output") continue;
        if (message["body"].value("category", "") == "console")
            logged.push_back(message["body"].value("output", ""));
        else
            printed += message["body"].value("output", "");
    }
    // One line from the store and three from the print routine; the elements below are read by
    // index, so a wrong count has to end the test here.
    ASSERT_EQ(logged.size(), 4u);
    // A bare label evaluates to its address, $031D, while the same label in brackets gives the
    // byte stored there, as the next lines show.
    EXPECT_EQ(logged[0].substr(0, 6), "$031D ") << logged[0];
    EXPECT_NE(logged[0].find("<"), std::string::npos) << logged[0]; // the unknown name's problem
    // Spaces inside the braces are ignored, brackets outside them are plain text, and doubled
    // braces come out as single ones. With A=$C1 the pieces A={A}, C={ c } and [{[result]}] become
    // A=$C1, C=1 and [$C1].
    EXPECT_EQ(logged[1], "A=$C1 C=1 [$C1] at $0319 {x}\n");
    EXPECT_EQ(logged[2], "A=$C2 C=1 [$C1] at $0319 {x}\n");
    // The third call prints the carriage return, $8D, which arrives in the program's output as the
    // newline after AB.
    EXPECT_EQ(logged[3].substr(0, 6), "A=$8D ") << logged[3];
    EXPECT_EQ(printed, "AB\n");
}

TEST_F(DapEditor, GotoMovesThePcAndRunsNothing) {
    startSession(programLaunch(dir, true));
    stopped();
    // Taken before the jump, this line is the reference for the check that nothing but the PC has
    // changed.
    const std::string before = consoleLine(client, "regs");
    const Json none =
        client.request("gotoTargets", {{"source", {{"path", sourcePath()}}}, {"line", lineBlank}});
    // A line without code gets an empty list of targets.
    EXPECT_TRUE(none["body"]["targets"].empty()) << none.dump();
    const Json targets = client.request(
        "gotoTargets", {{"source", {{"path", sourcePath()}}}, {"line", lineAfterCall}});
    ASSERT_EQ(targets["body"]["targets"].size(), 1u) << targets.dump();
    const Json& target = targets["body"]["targets"][0];
    EXPECT_EQ(target.value("line", 0), lineAfterCall);
    EXPECT_EQ(target.value("instructionPointerReference", ""), "0x030C");
    // send returns the request's number without waiting, which lets the test find the position of
    // this very answer among the received messages and compare it with that of the event.
    const int jump = client.send("goto", {{"threadId", 1}, {"targetId", target["id"]}});
    EXPECT_TRUE(client.response(jump).value("success", false));
    EXPECT_EQ(stopped().value("reason", ""), "goto");
    // The search for the event starts at the answer to goto; otherwise the earlier stop at the
    // program's entry would be found first and the order would look wrong.
    EXPECT_LT(client.indexOfResponse(jump),
              client.indexOfEvent("stopped", client.indexOfResponse(jump)));
    EXPECT_EQ(topFrame().value("line", 0), lineAfterCall);
    // Only the PC changed: the registers line is the same but for it, the cycles included.
    const std::string after = consoleLine(client, "regs");
    EXPECT_EQ(after.substr(0, 8), "PC=030C ") << after;
    // Cuts from the first space to the end of the line, which drops the leading PC field, so
    // PC=0300 and PC=030C compare equal if the rest does. Cycles spent by running even one
    // instruction would show in what is left.
    const auto registersBesidePc = [](const std::string& regs) {
        return regs.substr(regs.find(' '), regs.find('\n') - regs.find(' '));
    };
    EXPECT_EQ(registersBesidePc(after), registersBesidePc(before));
    // The first call was jumped over: only B and the carriage return are printed.
    client.request("continue", {{"threadId", 1}});
    // The newline is the last character the program prints, so once it is there the output is
    // complete and can be compared as a whole.
    waitForOutput("\n");
    EXPECT_EQ(client.output(), "B\n");
    // The target id is the one that worked before, so the refusal comes from the program running
    // in its idle loop and not from a bad argument.
    const Json running = client.request("goto", {{"threadId", 1}, {"targetId", target["id"]}});
    EXPECT_FALSE(running.value("success", true));
}

TEST_F(DapEditor, BreakpointLocationsAreTheLinesWithCode) {
    startSession(programLaunch(dir, true));
    const Json answer =
        client.request("breakpointLocations",
                       {{"source", {{"path", sourcePath()}}}, {"line", 1}, {"endLine", 18}});
    std::vector<int> lines;
    for (const Json& location : answer["body"]["breakpoints"])
        lines.push_back(location.value("line", 0));
    EXPECT_EQ(lines, (std::vector<int>{lineStart, lineStore, lineLoadX, 8, lineCallA, lineAfterCall,
                                       lineCallB, 12, lineCallReturn, lineIdle, linePrint, 17}))
        << answer.dump();
    const Json one = client.request("breakpointLocations",
                                    {{"source", {{"path", sourcePath()}}}, {"line", lineCallB}});
    // Without endLine the range is the one line asked for. The comparison is with the whole JSON,
    // so an extra field in the location would fail it too.
    EXPECT_EQ(one["body"]["breakpoints"], Json::parse(R"([{"line":11}])"));
    const Json elsewhere = client.request(
        "breakpointLocations", {{"source", {{"path", dir.file("other.s")}}}, {"line", 1}});
    // A source the debug information does not know yields an empty list.
    EXPECT_TRUE(elsewhere["body"]["breakpoints"].empty()) << elsewhere.dump();
}

TEST_F(DapEditor, CompletionsOfferCommandsRegistersAndLabels) {
    startSession(programLaunch(dir, true));
    stopped();
    // Columns count from 1 and name the place of the cursor, so a text of two characters with the
    // cursor at its end has column 3. start counts the same way: in "mem [res" the word after the
    // bracket begins at 6.
    struct Case {
        std::string text;
        int column;
        std::set<std::string> wanted;   // all offered
        std::set<std::string> unwanted; // none offered
        int start;                      // of the word replaced
    };
    // The cases cover a command at the start of the line, a word after a command, a label inside
    // brackets, a single letter that fits both registers and commands, and a cursor in mid-line.
    // Case does not matter in matching: a small p offers PC as well as pause.
    const std::vector<Case> cases = {
        {"fi", 3, {"fill", "finish", "fin"}, {"break"}, 1},
        {"break pr", 9, {"print"}, {"pause"}, 7},
        {"mem [res", 9, {"result"}, {"regs"}, 6},
        {"p", 2, {"P", "PC", "pause", "print", "p"}, {"A"}, 1},
        {"set a x", 6, {"A"}, {"X"}, 5}, // the word before the cursor
    };
    for (const Case& c : cases) {
        const Json answer = client.request("completions", {{"text", c.text}, {"column", c.column}});
        std::set<std::string> offered;
        for (const Json& target : answer["body"]["targets"]) {
            offered.insert(target.value("label", ""));
            // The start has to be right for each offer, since the client replaces the text from
            // there; the first letter wrong would leave part of the typed word behind.
            EXPECT_EQ(target.value("start", 0), c.start) << c.text << answer.dump();
        }
        for (const std::string& label : c.wanted)
            EXPECT_TRUE(offered.count(label)) << c.text << " " << label;
        for (const std::string& label : c.unwanted)
            EXPECT_FALSE(offered.count(label)) << c.text << " " << label;
    }
}

TEST_F(DapEditor, ExceptionInfoTellsOfABrkAndAHaltingOpcode) {
    startSession(programLaunch(dir, true), [&] {
        client.request("setExceptionBreakpoints", {{"filters", {"brk", "halt"}}});
    });
    stopped();
    const Json notOne = client.request("exceptionInfo", {{"threadId", 1}});
    // The stop at the entry is no exception, so there is nothing to tell and the request fails.
    EXPECT_FALSE(notOne.value("success", true)) << notOne.dump();
    // The data is base64 for the bytes 00 02: a BRK and the byte after it, laid over the
    // instruction at the idle line, which the program reaches after its printing.
    client.request("writeMemory", {{"memoryReference", "0x0316"}, {"data", "AAI="}});
    client.request("continue", {{"threadId", 1}});
    EXPECT_EQ(stopped().value("reason", ""), "exception");
    Json info = client.request("exceptionInfo", {{"threadId", 1}});
    EXPECT_EQ(info["body"].value("exceptionId", ""), "brk") << info.dump();
    EXPECT_EQ(info["body"].value("description", ""), "BRK at $0316");
    EXPECT_EQ(info["body"].value("breakMode", ""), "always");
    // One byte, $02, replaces the BRK at the same address. The halt is expected at $0316 again, so
    // this relies on the stop for the BRK having left the PC on it.
    client.request("writeMemory", {{"memoryReference", "0x0316"}, {"data", "Ag=="}});
    client.request("continue", {{"threadId", 1}});
    stopped();
    info = client.request("exceptionInfo", {{"threadId", 1}});
    EXPECT_EQ(info["body"].value("exceptionId", ""), "halt") << info.dump();
    EXPECT_EQ(info["body"].value("description", ""), "halted: opcode $02 at $0316");
}

TEST_F(DapEditor, FormatHexOffShowsDecimalInVariablesAndEvaluate) {
    startSession(programLaunch(dir, false), [&] { setSourceBreakpoints({lineLoadX}); });
    stopped();
    // The reference is used twice below, first with a format and then without, to show that the
    // format belongs to a single request and does not stick to the scope.
    const int registers = scopeReference(client, "Registers");
    const Json decimal = client.request(
        "variables", {{"variablesReference", registers}, {"format", {{"hex", false}}}});
    std::map<std::string, std::string> values;
    for (const Json& variable : decimal["body"]["variables"])
        values[variable.value("name", "")] = variable.value("value", "");
    // $C1 is 12 * 16 + 1 = 193, and the PC stands on the load of X at $0305, which is 3 * 256 + 5
    // = 773.
    EXPECT_EQ(values["A"], "193");
    EXPECT_EQ(values["PC"], "773");
    EXPECT_EQ(variablesByName(client, registers)["A"], "$C1");
    // The same three ways are tried for evaluate: hex off gives decimal for a register and for a
    // byte of memory, while hex on and no format at all both give $C1.
    EXPECT_EQ(evaluated(client, "A", {{"hex", false}}), "193");
    EXPECT_EQ(evaluated(client, "[result]", {{"hex", false}}), "193");
    EXPECT_EQ(evaluated(client, "A", {{"hex", true}}), "$C1");
    EXPECT_EQ(evaluated(client, "A"), "$C1");
}

TEST_F(DapEditor, SetExpressionWritesRegistersFlagsBytesAndLabels) {
    startSession(programLaunch(dir, false), [&] { setSourceBreakpoints({lineLoadX}); });
    stopped();
    struct Case {
        std::string expression, value, answered, readBack;
    };
    // The values are written in several notations but answered in the adapter's own: #10 is
    // decimal and comes back as $0A, %101 is binary and comes back as $05, and a flag stays a bare
    // digit. Register names may be small letters, and an address in brackets needs no dollar sign.
    const std::vector<Case> cases = {
        {"A", "$42", "$42", "$42"},
        {"x", "#10", "$0A", "$0A"},
        {"C", "1", "1", "1"},
        {"[result]", "$99", "$99", "$99"},
        {"[ 0280 ]", "%101", "$05", "$05"},
        {"result", "7", "$07", "$07"},
    };
    for (const Case& c : cases) {
        const Json set =
            client.request("setExpression", {{"expression", c.expression}, {"value", c.value}});
        EXPECT_TRUE(set.value("success", false)) << c.expression << set.dump();
        EXPECT_EQ(set["body"].value("value", ""), c.answered) << c.expression;
        // Setting a bare label writes the byte it points to, but evaluating it gives the address,
        // so the byte has to be read back through the brackets.
        const std::string read = c.expression == "result" ? "[result]" : c.expression;
        EXPECT_EQ(evaluated(client, read), c.readBack) << c.expression;
    }
    // One case for each way to be refused: a value over $FF for a register and for a byte, a flag
    // other than 0 or 1, an unknown name, and text that is no number.
    for (const auto& [expression, value] : std::vector<std::pair<std::string, std::string>>{
             {"A", "$100"}, {"C", "2"}, {"[result]", "$1FF"}, {"nowhere", "1"}, {"A", "zz"}}) {
        const Json bad =
            client.request("setExpression", {{"expression", expression}, {"value", value}});
        EXPECT_FALSE(bad.value("success", true)) << expression << " " << value;
    }
    // The program goes on with what was set: the stored byte printed is the new A.
    client.request("setExpression", {{"expression", "A"}, {"value", "$C8"}});
    EXPECT_EQ(evaluated(client, "A"), "$C8");
}

TEST_F(DapEditor, LoadedSourcesAreTheDebugFilesSources) {
    startSession(programLaunch(dir, true));
    const Json answer = client.request("loadedSources");
    // The size is asserted before the element is read, as indexing an empty constant array is
    // undefined.
    ASSERT_EQ(answer["body"]["sources"].size(), 1u) << answer.dump();
    EXPECT_EQ(answer["body"]["sources"][0].value("path", ""), sourcePath());
    EXPECT_EQ(answer["body"]["sources"][0].value("name", ""), "prog.s");
}

// The memory event that comes next, as [first, count].
std::pair<std::string, int> memoryEvent(DapClient& client) {
    // Taking an event removes it from those waiting, so successive calls pair off with successive
    // writes. The offset must be 0: the reference itself already holds the full address of the
    // first byte.
    const Json event = client.event("memory");
    EXPECT_EQ(event["body"].value("offset", -1), 0) << event.dump();
    return {event["body"].value("memoryReference", ""), event["body"].value("count", 0)};
}

TEST_F(DapEditor, WritesFromOutsideTheProgramAreToldAsMemoryAndInvalidatedEvents) {
    // Both events are opt-in, so the client has to declare them before startSession sends
    // initialize.
    clientCapabilities = {{"supportsMemoryEvent", true}, {"supportsInvalidatedEvent", true}};
    startSession(programLaunch(dir, true));
    stopped();
    // The launch itself writes memory and causes events; they are drained first, or the checks
    // below would be answered by them.
    while (client.hasEvent("memory"))
        client.event("memory"); // the launch's load
    while (client.hasEvent("invalidated"))
        client.event("invalidated");

    // writeMemory at its offset: the bytes go there, and that span is told.
    const int write = client.send("writeMemory",
                                  {{"memoryReference", "0x0280"}, {"offset", 3}, {"data", "QkM="}});
    const Json written = client.response(write);
    EXPECT_EQ(written["body"].value("bytesWritten", 0), 2) << written.dump();
    // The offset is added to the reference, $0280 + 3 = $0283, and the count is the two bytes that
    // the base64 text holds, $42 and $43.
    EXPECT_EQ(memoryEvent(client), (std::pair<std::string, int>{"0x0283", 2}));
    EXPECT_LT(client.indexOfResponse(write),
              client.indexOfEvent("memory", client.indexOfResponse(write)));
    EXPECT_EQ(client.event("invalidated")["body"]["areas"], Json::array({"variables"}));
    const Json read = client.request("readMemory", {{"memoryReference", "0x0280"}, {"count", 6}});
    // Six bytes from $0280 show both neighbours: three zeros before the written pair and one after
    // it, so the write neither ignored its offset nor ran over.
    EXPECT_EQ(fromBase64(read["body"].value("data", "")),
              (std::vector<std::uint8_t>{0, 0, 0, 0x42, 0x43, 0}));

    client.request("setVariable", {{"variablesReference", scopeReference(client, "Zero page")},
                                   {"name", "$10"},
                                   {"value", "$AA"}});
    EXPECT_EQ(memoryEvent(client), (std::pair<std::string, int>{"0x0010", 1}));
    consoleLine(client, "fill 200.20F 55");
    // The range includes both ends, so 200.20F is 16 bytes, and they are told as a single event.
    EXPECT_EQ(memoryEvent(client), (std::pair<std::string, int>{"0x0200", 16}));
    consoleLine(client, "write 240 1 2 3");
    EXPECT_EQ(memoryEvent(client), (std::pair<std::string, int>{"0x0240", 3}));
    writeFile(dir.file("image.txt"), "0250: 01 02 03 04\n");
    consoleLine(client, "load " + dir.file("image.txt"));
    // The address comes from the file's own line, 0250, and the count from the four bytes behind
    // it.
    EXPECT_EQ(memoryEvent(client), (std::pair<std::string, int>{"0x0250", 4}));
    client.request("setExpression", {{"expression", "[4]"}, {"value", "1"}});
    EXPECT_EQ(memoryEvent(client), (std::pair<std::string, int>{"0x0004", 1}));
    // A register is no memory.
    client.request("setExpression", {{"expression", "A"}, {"value", "1"}});
    // The answer to this request comes after whatever the register write caused, so the check that
    // no memory event is waiting cannot pass merely by being too early.
    client.request("threads");
    EXPECT_FALSE(client.hasEvent("memory"));
}

TEST_F(DapEditor, AClientThatDoesNotAskForMemoryEventsGetsNone) {
    startSession(programLaunch(dir, true));
    stopped();
    client.request("writeMemory", {{"memoryReference", "0x0280"}, {"data", "Qg=="}});
    consoleLine(client, "fill 200.20F 55");
    client.request("threads");
    EXPECT_FALSE(client.hasEvent("memory"));
    // The writes are of the kinds that raise both events in the test above; here
    // clientCapabilities is left as it was, and that alone must silence them.
    EXPECT_FALSE(client.hasEvent("invalidated"));
}

TEST_F(DapEditor, TheStackIsPagedByLevelsAndItsScopeHoldsThePushedBytesOnly) {
    startSession(programLaunch(dir, false), [&] { setSourceBreakpoints({linePrint}); });
    stopped();
    const Json all = client.request("stackTrace", {{"threadId", 1}});
    ASSERT_EQ(all["body"]["stackFrames"].size(), 2u) << all.dump();
    const Json first = client.request("stackTrace", {{"threadId", 1}, {"levels", 1}});
    EXPECT_EQ(first["body"]["stackFrames"].size(), 1u) << first.dump();
    // A page of one frame still reports the full depth of two, which tells the client that there
    // is more to ask for.
    EXPECT_EQ(first["body"].value("totalFrames", 0), 2);
    const Json second =
        client.request("stackTrace", {{"threadId", 1}, {"startFrame", 1}, {"levels", 1}});
    ASSERT_EQ(second["body"]["stackFrames"].size(), 1u) << second.dump();
    // startFrame counts from the innermost frame at 0, so 1 is the caller, standing on the line of
    // its JSR.
    EXPECT_EQ(second["body"]["stackFrames"][0].value("line", 0), lineCallA);

    const int stack = scopeReference(client, "Stack");
    EXPECT_NE(stack, scopeReference(client, "Zero page"));
    EXPECT_NE(stack, scopeReference(client, "Registers"));
    // S reads as text such as $FD; the dollar sign is dropped because stoul does not accept it.
    const unsigned s = std::stoul(evaluated(client, "S").substr(1), nullptr, 16);
    const Json variables = client.request("variables", {{"variablesReference", stack}});
    const Json& list = variables["body"]["variables"];
    // The 6502 stack lives in page one and S points at the next free byte, so the pushed bytes run
    // from $0100 + S + 1 to $01FF. With S at $FD that is $FF - $FD = 2 bytes, $01FE and $01FF.
    ASSERT_EQ(list.size(), 0xFFu - s) << variables.dump();
    // The lowest shown is the last pushed: the low byte of the return address (the JSR at 0309
    // pushes 030B), above it the high byte; the free byte at S is not shown.
    char lowest[8];
    // The variables run from high addresses to low, so the lowest one is the last in the list. The
    // name is five characters and its terminator, which fits the buffer.
    std::snprintf(lowest, sizeof lowest, "$%04X", 0x100 + s + 1);
    EXPECT_EQ(list.back().value("name", ""), lowest);
    EXPECT_EQ(list.back().value("value", ""), "$0B");
    EXPECT_EQ(list[list.size() - 2].value("value", ""), "$03");
}

// Each request with an argument missing or of the wrong type fails, and its message names the
// argument; none of them changes the machine.
TEST_F(DapEditor, ArgumentsMissingOrOfTheWrongTypeFailTheirRequest) {
    startSession(programLaunch(dir, true));
    stopped();
    struct Case {
        const char* command;
        Json arguments;
        const char* argument;
    };
    const Json source = {{"path", sourcePath()}};
    // argument is the text the error message must contain. Besides missing and mistyped arguments
    // there are two with the right type but a bad value: an instructionCount of -1, and thread 7,
    // where the message has to name the thread and not the field.
    const std::vector<Case> cases = {
        {"setBreakpoints", {{"breakpoints", {{{"line", 5}}}}}, "source"},
        {"setBreakpoints", {{"source", "prog.s"}}, "source"},
        {"setBreakpoints", {{"source", source}, {"breakpoints", 5}}, "breakpoints"},
        {"setFunctionBreakpoints", Json::object(), "breakpoints"},
        {"setExceptionBreakpoints", {{"filters", "brk"}}, "filters"},
        {"setExceptionBreakpoints", Json::object(), "filters"},
        {"stackTrace", {{"threadId", "1"}}, "threadId"},
        {"stackTrace", {{"threadId", 1}, {"levels", "all"}}, "levels"},
        {"scopes", Json::object(), "frameId"},
        {"variables", {{"variablesReference", "1"}}, "variablesReference"},
        {"setVariable", {{"variablesReference", 1}, {"name", "A"}}, "value"},
        {"disassemble", {{"memoryReference", "0x0300"}}, "instructionCount"},
        {"disassemble",
         {{"memoryReference", "0x0300"}, {"instructionCount", -1}},
         "instructionCount"},
        {"readMemory", {{"memoryReference", "0x0300"}}, "count"},
        {"writeMemory", {{"memoryReference", "0x0300"}, {"data", 5}}, "data"},
        {"writeMemory", {{"data", "Qg=="}}, "memoryReference"},
        {"evaluate", Json::object(), "expression"},
        {"evaluate", {{"expression", "A"}, {"format", "hex"}}, "format"},
        {"dataBreakpointInfo", Json::object(), "name"},
        {"continue", {{"threadId", "1"}}, "threadId"},
        {"continue", {{"threadId", 7}}, "thread 7"},
        {"next", Json::object(), "threadId"},
        {"stepIn", {{"threadId", true}}, "threadId"},
        {"pause", {{"threadId", "1"}}, "threadId"},
        {"gotoTargets", {{"source", source}}, "line"},
        {"goto", {{"threadId", 1}}, "targetId"},
        {"breakpointLocations", {{"line", 1}}, "source"},
        {"completions", {{"text", "r"}}, "column"},
        {"setExpression", {{"expression", "A"}}, "value"},
        {"exceptionInfo", Json::object(), "threadId"},
    };
    // The cases share one session, so a request that wrongly took effect would also be seen by the
    // checks after the loop.
    for (const Case& c : cases) {
        const Json answer = client.request(c.command, c.arguments);
        EXPECT_FALSE(answer.value("success", true)) << c.command << " " << answer.dump();
        EXPECT_NE(answer.value("message", "").find(c.argument), std::string::npos)
            << c.command << " " << answer.dump();
    }
    // The machine still stands at its entry: none of the run requests ran it.
    client.request("threads");
    EXPECT_FALSE(client.hasEvent("continued"));
    EXPECT_FALSE(client.hasEvent("stopped"));
    EXPECT_EQ(evaluated(client, "PC"), "$0300");
    EXPECT_EQ(client.output(), "");
}

} // namespace
} // namespace tesk::test
