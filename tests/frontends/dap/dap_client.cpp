/*
 * Drives a debug adapter from a test over a pipe pair, a TCP socket or two FIFOs, hiding which
 * behind two descriptors. Requests go out through the framing in send and sendRaw. Incoming bytes
 * go from readSome into buffer_, and takeMessages cuts them into JSON appended to received_. The
 * waiting calls repeat these two steps until what they look for arrives, the stream ends or the
 * deadline passes. received_ and taken_ grow in step: received_ keeps the whole history for order
 * checks, while taken_ marks what response and event have already handed out.
 */
#include "dap_client.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <stdexcept>

namespace tesk::test {

std::string teskProgram() {
    return std::string(TESK_BINARY_DIR) + "/tesk";
}

// Closing first ends the input of a started program and lets it finish by itself. One still
// running after five seconds is killed and reaped, so no child outlives the client.
DapClient::~DapClient() {
    close();
    if (pid_ > 0) {
        if (!waitForExit(std::chrono::milliseconds(5000))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
}

// SIGPIPE is ignored so that writing to a server that has gone makes write fail in sendRaw instead
// of killing the test process. O_CLOEXEC keeps the original pipe ends out of the executed program.
// The copies dup2 makes lack that flag, so the program gets just its standard streams, and closing
// writeFd_ here really ends its input.
void DapClient::start(const std::vector<std::string>& arguments, const std::string& directory) {
    ::signal(SIGPIPE, SIG_IGN);
    directory_ = directory;
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const std::string program = teskProgram();
    const std::string errorPath = directory + "/stderr.txt";
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers refer into the strings of words, which must stay unchanged until execv. The
    // list ends with the null pointer execv requires.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        // Opened before chdir, so a relative directory is resolved from the caller's working
        // directory, as it is in standardError. If opening fails, the program keeps the inherited
        // standard error.
        const int error = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (error >= 0) ::dup2(error, STDERR_FILENO);
        // _exit leaves the forked copy without running the test process's exit handlers or
        // flushing its buffers again. The 127 shows up as the result of waitForExit.
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    writeFd_ = toChild[1];
    readFd_ = fromChild[0];
}

bool DapClient::connectTo(int port) {
    ::signal(SIGPIPE, SIG_IGN);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // One socket serves both directions. close compares the two descriptors so as not to close it
    // twice.
    readFd_ = fd;
    writeFd_ = fd;
    return true;
}

void DapClient::openFifos(const std::string& toServer, const std::string& fromServer) {
    ::signal(SIGPIPE, SIG_IGN);
    // On Linux, opening a FIFO for both reading and writing does not wait for the other side, so
    // this line cannot block.
    readFd_ = ::open(fromServer.c_str(), O_RDWR | O_CLOEXEC);
    // Returns once the program has opened its standard input.
    writeFd_ = ::open(toServer.c_str(), O_WRONLY | O_CLOEXEC);
    if (readFd_ < 0 || writeFd_ < 0) throw std::runtime_error("cannot open the FIFOs");
}

// write may accept just part of the bytes, so the loop goes on with the rest. A failed write ends
// it silently, and the loss shows later as a missing response.
void DapClient::sendRaw(const std::string& bytes) {
    std::string_view left = bytes;
    while (!left.empty() && writeFd_ >= 0) {
        const ssize_t written = ::write(writeFd_, left.data(), left.size());
        if (written <= 0) return;
        left.remove_prefix(static_cast<std::size_t>(written));
    }
}

int DapClient::send(const std::string& command, const Json& arguments) {
    const int seq = seq_++;
    Json message = {{"seq", seq}, {"type", "request"}, {"command", command}};
    // An empty object or null is left out of the message altogether.
    if (!arguments.empty()) message["arguments"] = arguments;
    const std::string body = message.dump();
    sendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return seq;
}

// True means the stream is still open, not that data came: a poll that times out also returns
// true, so callers must check their own deadline. Once a read gives nothing, closed_ stays set and
// later calls return false at once.
bool DapClient::readSome(std::chrono::milliseconds limit) {
    if (readFd_ < 0 || closed_) return false;
    pollfd wanted{readFd_, POLLIN, 0};
    const int ready = ::poll(&wanted, 1, static_cast<int>(limit.count()));
    if (ready <= 0) return true;
    std::array<char, 65536> block{};
    const ssize_t got = ::read(readFd_, block.data(), block.size());
    if (got <= 0) {
        closed_ = true;
        return false;
    }
    buffer_.append(block.data(), static_cast<std::size_t>(got));
    return true;
}

// Cuts every complete message off the front of buffer_. For "Content-Length: 2", a blank line and
// "{}", end is 17, the digits start at 16, and 17 + 4 + 2 = 23 bytes are removed.
bool DapClient::takeMessages() {
    bool any = false;
    for (;;) {
        const std::size_t end = buffer_.find("\r\n\r\n");
        if (end == std::string::npos) return any;
        const std::string header = buffer_.substr(0, end);
        const std::size_t at = header.find("Content-Length: ");
        if (at == std::string::npos) {
            ADD_FAILURE() << "a message from the server without Content-Length: " << header;
            // Without a length there is no telling where the next message starts, so everything
            // buffered is dropped.
            buffer_.clear();
            return any;
        }
        const std::size_t length = std::stoul(header.substr(at + 16));
        // The body is not all here yet. Nothing has been removed, so the next call parses the same
        // header again with more bytes behind it.
        if (buffer_.size() < end + 4 + length) return any;
        const std::string body = buffer_.substr(end + 4, length);
        buffer_.erase(0, end + 4 + length);
        received_.push_back(Json::parse(body));
        taken_.push_back(false);
        any = true;
    }
}

namespace {

std::string seen(const std::vector<Json>& messages) {
    std::string text;
    for (const Json& message : messages)
        text += message.dump() + "\n";
    return text;
}

} // namespace

// Searches from the oldest message each time, so responses may be asked for in another order than
// they came. Messages passed over stay untaken for later calls.
Json DapClient::response(int seq) {
    const auto deadline = std::chrono::steady_clock::now() + messageLimit;
    for (;;) {
        takeMessages();
        for (std::size_t i = 0; i < received_.size(); ++i) {
            const Json& message = received_[i];
            if (!taken_[i] && message.value("type", "") == "response" &&
                message.value("request_seq", -1) == seq) {
                taken_[i] = true;
                return message;
            }
        }
        // Waiting in slices of 200 ms lets the deadline be checked even when the server stays
        // silent.
        if (std::chrono::steady_clock::now() > deadline ||
            !readSome(std::chrono::milliseconds(200))) {
            takeMessages();
            ADD_FAILURE() << "no response to request " << seq << "; received:\n"
                          << seen(received_) << "stderr: " << standardError();
            return Json::object();
        }
    }
}

Json DapClient::request(const std::string& command, const Json& arguments) {
    return response(send(command, arguments));
}

// Hands out events of one name in order of arrival: with two "stopped" events received, two calls
// return the first and then the second.
Json DapClient::event(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + messageLimit;
    for (;;) {
        takeMessages();
        for (std::size_t i = 0; i < received_.size(); ++i) {
            const Json& message = received_[i];
            if (!taken_[i] && message.value("type", "") == "event" &&
                message.value("event", "") == name) {
                taken_[i] = true;
                return message;
            }
        }
        if (std::chrono::steady_clock::now() > deadline ||
            !readSome(std::chrono::milliseconds(200))) {
            takeMessages();
            ADD_FAILURE() << "no " << name << " event; received:\n"
                          << seen(received_) << "stderr: " << standardError();
            return Json::object();
        }
    }
}

// Reads until a pass adds nothing to buffer_, then searches. The event found is not marked as
// taken, so a later call to event still returns it.
bool DapClient::hasEvent(const std::string& name) {
    while (readFd_ >= 0 && !closed_) {
        const std::size_t before = buffer_.size();
        readSome(std::chrono::milliseconds(0));
        if (buffer_.size() == before) break;
    }
    takeMessages();
    for (std::size_t i = 0; i < received_.size(); ++i)
        if (!taken_[i] && received_[i].value("type", "") == "event" &&
            received_[i].value("event", "") == name)
            return true;
    return false;
}

// Ignores taken_, so a response already returned by response is still found.
int DapClient::indexOfResponse(int seq) const {
    for (std::size_t i = 0; i < received_.size(); ++i)
        if (received_[i].value("type", "") == "response" &&
            received_[i].value("request_seq", -1) == seq)
            return static_cast<int>(i);
    return -1;
}

int DapClient::indexOfEvent(const std::string& name, int from) const {
    // A negative from, such as the -1 of a failed search, starts at the beginning.
    for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < received_.size(); ++i)
        if (received_[i].value("type", "") == "event" && received_[i].value("event", "") == name)
            return static_cast<int>(i);
    return -1;
}

bool DapClient::waitForClose() {
    const auto deadline = std::chrono::steady_clock::now() + messageLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!readSome(std::chrono::milliseconds(200))) {
            takeMessages();
            return true;
        }
        takeMessages();
    }
    return false;
}

// Resetting both descriptors makes a second call harmless, such as the destructor's after a test
// has closed the client itself.
void DapClient::close() {
    if (writeFd_ >= 0 && writeFd_ != readFd_) ::close(writeFd_);
    if (readFd_ >= 0) ::close(readFd_);
    writeFd_ = -1;
    readFd_ = -1;
}

// Checks without blocking and reads between checks. Once the stream has ended or been closed,
// readSome returns at once, and the short sleep keeps the loop from spinning.
std::optional<int> DapClient::waitForExit(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // The process is reaped and its number may be reused, so it is forgotten: a later call
            // returns nothing and the destructor has nothing to kill.
            pid_ = -1;
            // Death by a signal is reported the shell's way: SIGKILL, number 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        // Reading keeps a server that writes to a full pipe from blocking on it.
        if (!readSome(std::chrono::milliseconds(50))) ::usleep(20'000);
        takeMessages();
    }
}

std::string DapClient::standardError() const {
    // directory_ is set by start alone, so a client connected another way gets an empty string.
    if (directory_.empty() || !fileExists(directory_ + "/stderr.txt")) return {};
    return readFile(directory_ + "/stderr.txt");
}

// Joins the output events whether taken or not, so the text only grows during a session.
std::string DapClient::output() const {
    std::string text;
    for (const Json& message : received_)
        if (message.value("type", "") == "event" && message.value("event", "") == "output")
            text += message["body"].value("output", "");
    return text;
}

} // namespace tesk::test
