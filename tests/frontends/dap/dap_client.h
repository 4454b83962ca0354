// A Debug Adapter Protocol client for the tests, written with the same JSON library as the
// server: it starts the real tesk program (tesk --headless --dap over a pair of pipes, or any
// other arguments), or connects to a real TCP port, frames requests, and reads the messages that
// come back, keeping every one of them in order so that a test can check which came first.
//
// Every wait has a generous limit and fails the test with what was seen when it passes, so a
// server that never answers ends the test in seconds instead of hanging it; no wait ever decides
// a result by time.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tesk::test {

using Json = nlohmann::json;

inline constexpr std::chrono::milliseconds messageLimit{20'000};

class DapClient {
  public:
    DapClient() = default;
    ~DapClient();
    DapClient(const DapClient&) = delete;
    DapClient& operator=(const DapClient&) = delete;

    // Starts the tesk of the build tree with arguments in directory, its standard input and
    // output as the connection; its standard error goes to directory/stderr.txt.
    void start(const std::vector<std::string>& arguments, const std::string& directory);
    // Connects to a TCP port on 127.0.0.1.
    bool connectTo(int port);
    // Talks through two FIFOs that a program started elsewhere has as its standard input
    // (toServer) and output (fromServer). This side holds fromServer open for writing too, so a
    // read never sees its end: for tests that do not wait for the server to close.
    void openFifos(const std::string& toServer, const std::string& fromServer);

    // Sends a request; its seq.
    int send(const std::string& command, const Json& arguments = Json::object());
    // Sends bytes as they are (for bad input).
    void sendRaw(const std::string& bytes);

    // The response to seq, waiting for it. Fails the test when none comes.
    Json response(int seq);
    // send, then response.
    Json request(const std::string& command, const Json& arguments = Json::object());
    // The next event of that name not yet taken, waiting for it.
    Json event(const std::string& name);
    // True when an event of that name not yet taken has come already (nothing is waited for).
    bool hasEvent(const std::string& name);

    // Everything received, in order.
    const std::vector<Json>& received() const { return received_; }
    // The index in received() of the response to seq, or of the first event named name at or
    // after from; -1 when there is none.
    int indexOfResponse(int seq) const;
    int indexOfEvent(const std::string& name, int from = 0) const;

    // Waits until the server closes the connection (true) or the limit passes.
    bool waitForClose();
    // Closes this side of the connection.
    void close();
    // For a started program: waits for it to end; its exit status, or nothing at the limit.
    std::optional<int> waitForExit(std::chrono::milliseconds limit = messageLimit);
    std::string standardError() const;
    // All the text of the output events so far.
    std::string output() const;

  private:
    // Reads what is there, waiting up to limit for something; false at the end of the stream.
    bool readSome(std::chrono::milliseconds limit);
    bool takeMessages();

    int readFd_ = -1;
    int writeFd_ = -1;
    int pid_ = -1;
    int seq_ = 1;
    bool closed_ = false;
    std::string directory_;
    std::string buffer_;
    std::vector<Json> received_;
    std::vector<bool> taken_;
};

// The tesk program of the build tree.
std::string teskProgram();

} // namespace tesk::test
