// The program the debug adapter's sessions debug: a small one of our own, assembled in a
// temporary directory by the real ca65 -g and linked by the real ld65 into a binary image at
// 0300 with a debug file, and the session steps every test begins with.
#pragma once

#include "dap_client.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tesk::test {

// The source, with its line numbers as the tests use them.
//   5 start: LDA #$C1        9 JSR print      13 JSR print       16 print: JSR ECHO
//   6        STA result     10 LDA #$C2      14 idle: JMP idle   17        RTS
//   7        LDX #$05       11 JSR print                          19 result: .byte 0
//   8        LDY #$07       12 LDA #$8D
// It prints A, B and a carriage return through the monitor's ECHO, then loops at idle.
extern const char* const programSource;
inline constexpr int lineStart = 5, lineStore = 6, lineLoadX = 7, lineCallA = 9, lineAfterCall = 10,
                     lineCallB = 11, lineCallReturn = 13, lineIdle = 14, lineBlank = 15,
                     linePrint = 16, lineResult = 19;

// Writes the source and a linker configuration into dir and builds prog.bin and prog.dbg;
// fails the test when a tool fails.
void buildProgram(const TempDir& dir);

// The arguments of a launch of that program, starting at start.
Json programLaunch(const TempDir& dir, bool stopOnEntry);

// Base64 decoding written apart from the server's.
std::vector<std::uint8_t> fromBase64(const std::string& text);
// The values of a variables reference by name.
std::map<std::string, std::string> variablesByName(DapClient& client, int reference);
// The variables reference of the scope of that name, in frame 1000 (the top).
int scopeReference(DapClient& client, const std::string& name);
// The debugger console's answer to a line of the debug console.
std::string consoleLine(DapClient& client, const std::string& line);

// A directory with the ROMs and the built program, and a client on tesk --headless --dap in it.
class DapProgramTest : public testing::Test {
  protected:
    void SetUp() override;

    // initialize (checking that its response comes before the initialized event), then launch
    // with launchArguments and its answer, then whatever configure sends, then
    // configurationDone; checks that the launch is answered before the configuration and that
    // nothing stopped or printed before configurationDone.
    template <typename Configure>
    void startSession(const Json& launchArguments, Configure configure) {
        Json initializeArguments = {{"adapterID", "tesk"},
                                    {"linesStartAt1", true},
                                    {"columnsStartAt1", true},
                                    {"pathFormat", "path"}};
        initializeArguments.update(clientCapabilities);
        const int initialize = client.send("initialize", initializeArguments);
        capabilities = client.response(initialize);
        ASSERT_TRUE(capabilities.value("success", false)) << capabilities.dump();
        client.event("initialized");
        EXPECT_LT(client.indexOfResponse(initialize), client.indexOfEvent("initialized"));
        const Json launchResponse = client.request("launch", launchArguments);
        ASSERT_TRUE(launchResponse.value("success", false)) << launchResponse.dump();
        configure();
        EXPECT_FALSE(client.hasEvent("stopped"));
        EXPECT_EQ(client.output(), "");
        const int done = client.send("configurationDone");
        const Json doneResponse = client.response(done);
        EXPECT_TRUE(doneResponse.value("success", false));
    }
    void startSession(const Json& launchArguments) {
        startSession(launchArguments, [] {});
    }

    // setBreakpoints on prog.s lines; the breakpoints answered.
    Json setSourceBreakpoints(const std::vector<int>& lines);
    // The stopped event that comes next, checked for its thread fields.
    Json stopped();
    // The top frame of the stack.
    Json topFrame();
    // Waits until the output events hold text.
    void waitForOutput(const std::string& text);

    std::string sourcePath() const;

    TempDir dir{false};
    DapClient client;
    // What the client says of itself at initialize, beside the line and column conventions.
    Json clientCapabilities = Json::object();
    Json capabilities;
};

} // namespace tesk::test
