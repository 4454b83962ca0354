/*
 * Builds a small 6502 program with the ca65 and ld65 tools and gives tests the session steps to
 * debug it. The fixture prepares a directory, builds there and then starts the client; the helpers
 * each send one request, or wait for one kind of event, and return the part of the answer a test
 * looks at. The source text, linker configuration and launch arguments depend on each other
 * through line numbers, the load address, file names and the start label, so they must change
 * together.
 */
#include "dap_program.h"

#include <chrono>
#include <filesystem>

namespace tesk::test {

const char* const programSource = R"(; A program of our own for the debug adapter's sessions.
ECHO = $FFEF
        .segment "CODE"
        .export start
start:  lda #$C1
        sta result
        ldx #$05
        ldy #$07
        jsr print
        lda #$C2
        jsr print
        lda #$8D
        jsr print
idle:   jmp idle

print:  jsr ECHO
        rts

result: .byte 0
)";

namespace {

// The start of RAM must agree with the loadAddress in programLaunch. ld65 replaces %O with the
// name given to -o, here prog.bin.
constexpr const char* linkerConfig = R"(MEMORY {
    RAM: start = $0300, size = $0400, file = %O;
}
SEGMENTS {
    CODE: load = RAM, type = rw;
}
)";

} // namespace

// Base64 decoding written apart from the server's.
std::vector<std::uint8_t> fromBase64(const std::string& text) {
    // A character's position in this string is its six-bit value.
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        bits = (bits << 6) | static_cast<unsigned>(digits.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

// If two variables share a name, the later one wins.
std::map<std::string, std::string> variablesByName(DapClient& client, int reference) {
    const Json response = client.request("variables", {{"variablesReference", reference}});
    EXPECT_TRUE(response.value("success", false)) << response.dump();
    std::map<std::string, std::string> values;
    for (const Json& variable : response["body"]["variables"])
        values[variable.value("name", "")] = variable.value("value", "");
    return values;
}

int scopeReference(DapClient& client, const std::string& name) {
    const Json response = client.request("scopes", {{"frameId", 1000}});
    for (const Json& scope : response["body"]["scopes"])
        if (scope.value("name", "") == name) return scope.value("variablesReference", 0);
    ADD_FAILURE() << "no scope " << name << ": " << response.dump();
    // The failure is already recorded; 0 just lets the caller go on.
    return 0;
}

// The debugger console's answer to a line of the debug console.
std::string consoleLine(DapClient& client, const std::string& line) {
    const Json answer = client.request("evaluate", {{"expression", line}, {"context", "repl"}});
    EXPECT_TRUE(answer.value("success", false)) << answer.dump();
    return answer["body"].value("result", "");
}

void buildProgram(const TempDir& dir) {
    writeFile(dir.file("prog.s"), programSource);
    writeFile(dir.file("prog.cfg"), linkerConfig);
    // The && skips linking when assembly fails, so the status checked below covers both tools.
    // Both -g and --dbgfile are needed for the symbols in prog.dbg.
    const std::string command = std::string("'") + TESK_CA65 + "' -g -o prog.o prog.s && '" +
                                TESK_LD65 + "' -C prog.cfg -o prog.bin --dbgfile prog.dbg prog.o";
    const CommandResult result = runCommand(command, dir.path());
    ASSERT_EQ(result.status, 0) << result.standardError;
}

Json programLaunch(const TempDir& dir, bool stopOnEntry) {
    return {{"program", dir.file("prog.bin")},
            {"loadAddress", "300"},
            {"symbols", Json::array({dir.file("prog.dbg")})},
            {"start", "start"},
            {"stopOnEntry", stopOnEntry}};
}

// ASSERT in buildProgram returns from that function alone. The wrapper here makes SetUp return
// too, so no client is started without a program.
void DapProgramTest::SetUp() {
    copyRoms(dir.path());
    ASSERT_NO_FATAL_FAILURE(buildProgram(dir));
    // The timeout only ends a run whose test has gone wrong.
    client.start({"--headless", "--dap", "--timeout", "120"}, dir.path());
}

std::string DapProgramTest::sourcePath() const {
    // Symbolic links and dot segments are resolved, so a temporary directory reached through a
    // link gives its real path.
    return std::filesystem::weakly_canonical(dir.file("prog.s")).string();
}

Json DapProgramTest::setSourceBreakpoints(const std::vector<int>& lines) {
    Json wanted = Json::array();
    for (int line : lines)
        wanted.push_back({{"line", line}});
    const Json response = client.request(
        "setBreakpoints", {{"source", {{"path", sourcePath()}}}, {"breakpoints", wanted}});
    EXPECT_TRUE(response.value("success", false)) << response.dump();
    return response["body"]["breakpoints"];
}

// Takes the event, so each call stands for one stop.
Json DapProgramTest::stopped() {
    const Json event = client.event("stopped");
    EXPECT_EQ(event["body"].value("threadId", 0), 1) << event.dump();
    EXPECT_TRUE(event["body"].value("allThreadsStopped", false)) << event.dump();
    return event["body"];
}

Json DapProgramTest::topFrame() {
    const Json response = client.request("stackTrace", {{"threadId", 1}});
    EXPECT_TRUE(response.value("success", false)) << response.dump();
    const Json& frames = response["body"]["stackFrames"];
    if (!frames.is_array() || frames.empty()) {
        ADD_FAILURE() << "no frames: " << response.dump();
        return Json::object();
    }
    return frames[0];
}

// Searches the joined text, so "AB" is found even when A and B come in separate events. Each pass
// takes one output event, possibly one already counted in the text, and then looks again.
void DapProgramTest::waitForOutput(const std::string& text) {
    while (client.output().find(text) == std::string::npos) {
        const Json event = client.event("output");
        if (event.empty()) break; // the failure is reported by event
    }
    EXPECT_NE(client.output().find(text), std::string::npos) << client.output();
}

} // namespace tesk::test
