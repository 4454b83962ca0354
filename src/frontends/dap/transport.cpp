/*
 * Carries framed messages between the session and one debug client at a time, over a socket or
 * over standard input and output. A single reader thread sleeps in poll on a wake pipe, the
 * listening socket and the client; the bytes it reads gather in a frame buffer, and complete
 * frames go into a queue that takeIncoming empties in order. Outgoing messages are written on the
 * caller's own thread under a separate lock. While the reader runs, other threads leave the read
 * side alone and ask for a close or a stop by writing one letter to the pipe. The locks and the
 * pipe exist only between openDapTransport and stopDapTransport.
 */
#include "frontends/dap/transport.h"

#include "frontends/dap/framing.h"

#include <SDL.h>
#include <SDL_thread.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>

namespace tesk::dap {
namespace {

// A silent second client is given this long to send the request its refusal answers.
constexpr int refusalWaitMs = 2000;
// A client that stops reading holds a write at most this long before it counts as gone.
constexpr int sendTimeoutSeconds = 30;

// readFd, frames and client belong to the reader thread while it runs and so have no lock:
// openDapTransport sets them up before the thread starts, and stopDapTransport clears them after
// it has ended. The queue is guarded by queueLock.
struct State {
    Endpoint endpoint;
    int listenFd = -1;
    int readFd = -1;  // the connected client's read side (the socket, or standard input)
    int writeFd = -1; // its write side (the socket, or standard output); under writeLock
    // The reader polls wake[0]; other threads write to wake[1], 'c' to close a client and 's' to
    // stop the thread.
    std::array<int, 2> wake{-1, -1};
    int port = 0;
    // Stays as it is when a client ends, so that the item reporting the end still carries that
    // client's number.
    unsigned client = 0;
    FrameBuffer frames;
    SDL_Thread* reader = nullptr;
    SDL_mutex* queueLock = nullptr;
    SDL_cond* queueCond = nullptr;
    SDL_mutex* writeLock = nullptr;
    std::deque<Incoming> queue;
};
State state;
// Mirrors whether the queue holds anything, so that incomingWaiting can answer without taking
// queueLock.
std::atomic<bool> queued{false};
std::atomic<bool> connected{false};
std::atomic<unsigned> closeWanted{0}; // the client the session asked to close

// For the reader thread, or for openDapTransport before that thread exists, because the item is
// stamped with state.client.
void push(IncomingKind kind, std::string text) {
    SDL_mutexP(state.queueLock);
    state.queue.push_back({kind, std::move(text), state.client});
    queued.store(true, std::memory_order_release);
    SDL_CondSignal(state.queueCond);
    SDL_mutexV(state.queueLock);
}

// Writes all of bytes to fd; false when the other end is gone.
bool writeAll(int fd, std::string_view bytes) {
    // A write may take only part of the bytes: if 60 of 100 go out, the next round sends the
    // remaining 40.
    while (!bytes.empty()) {
        // MSG_NOSIGNAL works only on sockets; standard output goes through write and relies on
        // SIGPIPE being ignored.
        const ssize_t written = state.endpoint.tcp
                                    ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                    : ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A send that runs into the timeout set in acceptClient fails with EAGAIN and ends here
        // too.
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The reader's end of the current client: nothing more is read from it or written to it.
void endClient(IncomingKind kind, std::string text) {
    // A close request can arrive after its client has gone; this keeps the end from being queued
    // twice.
    if (state.readFd < 0) return;
    // The write side is withdrawn before the close, and under the lock: a sendMessage under way
    // finishes first and later ones find -1. Otherwise a message could reach a descriptor number
    // that the system has since given to something else.
    SDL_mutexP(state.writeLock);
    state.writeFd = -1;
    SDL_mutexV(state.writeLock);
    if (state.endpoint.tcp) ::close(state.readFd);
    state.readFd = -1;
    // Half a frame from this client must not be joined to the first bytes of the next.
    state.frames = {};
    connected.store(false, std::memory_order_relaxed);
    push(kind, std::move(text));
}

// Raises the number and sets both descriptors before queueing connected, so that the item carries
// the new number and a session that answers at once has somewhere to write.
void beginClient(int readFd, int writeFd) {
    ++state.client;
    state.frames = {};
    state.readFd = readFd;
    SDL_mutexP(state.writeLock);
    state.writeFd = writeFd;
    SDL_mutexV(state.writeLock);
    connected.store(true, std::memory_order_relaxed);
    push(IncomingKind::connected, {});
}

// Answers the first request of a client that came while another is connected, then closes it.
void refuse(int fd) {
    // Separate from state.frames, which may hold part of a message from the connected client.
    FrameBuffer frames;
    std::array<char, 4096> block{};
    for (;;) {
        pollfd wanted{fd, POLLIN, 0};
        // This runs on the reader thread, so a wait without limit would hold up the connected
        // client. The limit applies to each block anew; a timeout or an error closes without an
        // answer.
        if (::poll(&wanted, 1, refusalWaitMs) <= 0) break;
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got <= 0) break;
        frames.bytes.append(block.data(), static_cast<std::size_t>(got));
        const Frame frame = takeFrame(frames);
        if (frame.status == FrameStatus::incomplete) continue;
        if (frame.status == FrameStatus::message) {
            // With exceptions off, text that is not JSON gives a value that is no object, and the
            // answer keeps request_seq 0 and an empty command.
            const nlohmann::json request = nlohmann::json::parse(frame.text, nullptr, false);
            nlohmann::json response = {
                {"seq", 1},         {"type", "response"},
                {"request_seq", 0}, {"command", ""},
                {"success", false}, {"message", "another debug client is connected"}};
            if (request.is_object()) {
                if (auto seq = request.find("seq");
                    seq != request.end() && seq->is_number_integer())
                    response["request_seq"] = *seq;
                if (auto command = request.find("command");
                    command != request.end() && command->is_string())
                    response["command"] = *command;
            }
            const std::string text = frameMessage(
                response.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        }
        break;
    }
    ::close(fd);
}

void acceptClient() {
    const int fd = ::accept(state.listenFd, nullptr, nullptr);
    if (fd < 0) return;
    // The second client has to be accepted even to be turned away: left waiting, it would make
    // poll report the listening socket again and again.
    if (state.readFd >= 0) {
        refuse(fd);
        return;
    }
    // Without a limit, a client that stops reading could block writeAll for good while writeLock
    // is held, and endClient, which needs that lock, would hang the reader as well.
    timeval limit{sendTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    beginClient(fd, fd);
}

void readClient() {
    std::array<char, 65536> block{};
    const ssize_t got = ::read(state.readFd, block.data(), block.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
        endClient(IncomingKind::closed, {});
        return;
    }
    state.frames.bytes.append(block.data(), static_cast<std::size_t>(got));
    // One read can bring several frames or a part of one: two and a half frames queue two
    // messages, and the half waits in state.frames for more bytes.
    for (;;) {
        Frame frame = takeFrame(state.frames);
        if (frame.status == FrameStatus::incomplete) return;
        if (frame.status == FrameStatus::error) {
            endClient(IncomingKind::badFrame, std::move(frame.text));
            return;
        }
        push(IncomingKind::message, std::move(frame.text));
    }
}

int readerThread(void*) {
    for (;;) {
        // Built anew each round, since readFd comes and goes with the client.
        std::array<pollfd, 3> wanted{};
        nfds_t count = 0;
        wanted[count++] = {state.wake[0], POLLIN, 0};
        // Slot 0 is the wake pipe's, so index 0 can mean "not polled". With a listener and a
        // client the indexes are 1 and 2; on standard input the client has 1.
        const nfds_t listenAt = state.listenFd >= 0 ? count : 0;
        if (state.listenFd >= 0) wanted[count++] = {state.listenFd, POLLIN, 0};
        const nfds_t clientAt = state.readFd >= 0 ? count : 0;
        if (state.readFd >= 0) wanted[count++] = {state.readFd, POLLIN, 0};
        if (::poll(wanted.data(), count, -1) < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        // Handled first, followed by a fresh poll, because endClient may have closed the
        // descriptor that this round's client entry names.
        if (wanted[0].revents) {
            char why = 0;
            if (::read(state.wake[0], &why, 1) == 1 && why == 'c') {
                // Only the client it was meant for: that one may have gone, another come.
                if (closeWanted.load() == state.client) endClient(IncomingKind::closed, {});
                continue;
            }
            // The stop letter, or a pipe that cannot be read, ends the thread.
            return 0;
        }
        // The client goes before the listener: if it has just hung up while another is waiting,
        // readFd is cleared first and the newcomer is accepted instead of refused.
        if (clientAt && wanted[clientAt].revents) readClient();
        if (listenAt && wanted[listenAt].revents) acceptClient();
    }
}

bool isLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        // After ntohl the first number of the dotted address is the top byte, so the whole 127
        // block counts.
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return false;
}

std::optional<std::string> listenOn(const Endpoint& endpoint) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(endpoint.port);
    if (const int error = ::getaddrinfo(endpoint.host.c_str(), service.c_str(), &hints, &found))
        return "cannot listen on '" + endpoint.host + "': " + ::gai_strerror(error);
    // An address that cannot be bound or listened on adds its reason to this text; the first one
    // that works ends the search.
    std::string problem = "cannot listen on " + endpoint.host + ":" + service;
    for (addrinfo* at = found; at; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) continue;
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, 4) == 0) {
            if (!isLoopback(at->ai_addr))
                std::fprintf(stderr,
                             "tesk: warning: the debug port on %s is open to other machines\n",
                             endpoint.host.c_str());
            // Asked of the socket itself, because for port 0 the system picks the number at bind
            // and at->ai_addr does not show it.
            sockaddr_storage bound{};
            socklen_t size = sizeof bound;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
            state.port = ntohs(bound.ss_family == AF_INET6
                                   ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                   : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
            state.listenFd = fd;
            std::fprintf(stderr, "tesk: waiting for a debug client on %s port %d\n",
                         endpoint.host.c_str(), state.port);
            ::freeaddrinfo(found);
            return std::nullopt;
        }
        // errno is read before close, which could change it.
        problem += ": " + std::string(std::strerror(errno));
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return problem;
}

} // namespace

std::optional<std::string> openDapTransport(const Endpoint& endpoint) {
    std::signal(SIGPIPE, SIG_IGN);
    state = {};
    // Set before any client begins, since writeAll and endClient go by endpoint.tcp.
    state.endpoint = endpoint;
    if (endpoint.tcp) {
        if (auto problem = listenOn(endpoint)) return problem;
    }
    if (::pipe2(state.wake.data(), O_CLOEXEC) != 0) return std::string("cannot make a pipe");
    state.queueLock = SDL_CreateMutex();
    state.queueCond = SDL_CreateCond();
    state.writeLock = SDL_CreateMutex();
    // Standard input and output count as a client that is there from the start. beginClient takes
    // both locks, so they must exist by now, and it changes the reader's fields, so the thread
    // must not be running yet.
    if (!endpoint.tcp) beginClient(STDIN_FILENO, STDOUT_FILENO);
    state.reader = SDL_CreateThread(readerThread, nullptr);
    if (!state.reader) return std::string("cannot start the debug adapter's reader");
    return std::nullopt;
}

void stopDapTransport() {
    if (state.reader) {
        const char why = 's';
        (void)::write(state.wake[1], &why, 1);
        // Until the reader has ended it may be polling these descriptors or holding a lock, so
        // nothing is closed or destroyed earlier.
        SDL_WaitThread(state.reader, nullptr);
        state.reader = nullptr;
    }
    // A TCP client's readFd and writeFd are the same socket, so it is closed once.
    if (state.endpoint.tcp && state.readFd >= 0) ::close(state.readFd);
    if (state.listenFd >= 0) ::close(state.listenFd);
    for (int fd : state.wake)
        if (fd >= 0) ::close(fd);
    if (state.queueLock) SDL_DestroyMutex(state.queueLock);
    if (state.queueCond) SDL_DestroyCond(state.queueCond);
    if (state.writeLock) SDL_DestroyMutex(state.writeLock);
    state = {};
    queued.store(false);
    connected.store(false);
}

int listeningPort() {
    return state.port;
}

bool takeIncoming(Incoming& item, bool wait, unsigned waitMs) {
    if (!state.queueLock) return false;
    SDL_mutexP(state.queueLock);
    // A wait can return with the queue still empty, so the condition is tested again each time.
    while (wait && state.queue.empty()) {
        if (waitMs == 0) {
            SDL_CondWait(state.queueCond, state.queueLock);
        } else if (SDL_CondWaitTimeout(state.queueCond, state.queueLock, waitMs) ==
                   SDL_MUTEX_TIMEDOUT) {
            break;
        }
    }
    const bool got = !state.queue.empty();
    if (got) {
        item = std::move(state.queue.front());
        state.queue.pop_front();
    }
    queued.store(!state.queue.empty(), std::memory_order_release);
    SDL_mutexV(state.queueLock);
    return got;
}

void wakeSession() {
    if (!state.queueLock) return;
    SDL_mutexP(state.queueLock);
    // Connections count from 1, so client 0 stands for none of them.
    state.queue.push_back({IncomingKind::wake, {}, 0});
    queued.store(true, std::memory_order_release);
    SDL_CondSignal(state.queueCond);
    SDL_mutexV(state.queueLock);
}

bool incomingWaiting() {
    return queued.load(std::memory_order_acquire);
}

void sendMessage(std::string_view json) {
    if (!state.writeLock) return;
    const std::string message = frameMessage(json);
    SDL_mutexP(state.writeLock);
    // After a failed write the client may hold half a message, so nothing more is sent. The
    // descriptor stays open here, because the reader is still using it and closes it in endClient.
    if (state.writeFd >= 0 && !writeAll(state.writeFd, message)) state.writeFd = -1;
    SDL_mutexV(state.writeLock);
}

void closeConnection(unsigned client) {
    if (!state.writeLock) return;
    // Stored before the letter is written, so that the reader finds the number when the letter
    // wakes it.
    closeWanted.store(client);
    const char why = 'c';
    (void)::write(state.wake[1], &why, 1);
}

bool clientConnected() {
    return connected.load(std::memory_order_relaxed);
}

} // namespace tesk::dap
