// Where the debug adapter's messages travel: standard input and output (an editor starts
// Tesk as its adapter), or a TCP port on which Tesk listens (an editor attaches to a running
// Tesk).
//
// openDapTransport opens it (for TCP: binds and listens, on 127.0.0.1 unless a host is given, with
// a warning on standard error for a host that is not a loopback address) and starts the reader
// thread. That thread accepts clients, one at a time, reads their bytes, cuts them into frames
// (framing.h) and queues what it finds for the session to take with takeIncoming: each message
// body, then the end of the connection (closed, or badFrame with the error line when the framing
// broke, after which nothing more is read from that connection). A second TCP client while one is
// connected gets its first request answered with an error response and is closed.
//
// sendMessage frames a JSON text and writes it to the connected client, whole, under one lock,
// so that messages from several threads never interleave; it drops the message when no client
// is there or the write fails (the reader then reports the end). closeConnection ends a client's
// connection from the session's side. Standard input is read by the same thread, so
// the one that drives the machine never blocks on it. stopDapTransport stops the thread, closes
// everything and frees the queue; nothing here exits the process.
//
// SIGPIPE is ignored from openDapTransport on: a client that vanishes must not kill Tesk.
//
// Depends on the framing (framing.h) and the endpoint of the command line
// (frontends/common/dap_options.h); send (protocol.h) writes through it, the protocol session
// takes its messages, and the two adapters open and stop it.
#pragma once

#include "frontends/common/dap_options.h"

#include <optional>
#include <string>
#include <string_view>

namespace tesk::dap {

// The problem's text when the port cannot be opened.
std::optional<std::string> openDapTransport(const Endpoint& endpoint);
void stopDapTransport();

// The port actually listened on (the one given, or the one the system chose for port 0).
int listeningPort();

// wake is no message: the session is to look at the machine again (it stopped).
enum class IncomingKind { connected, message, closed, badFrame, wake };

struct Incoming {
    IncomingKind kind = IncomingKind::closed;
    std::string text;    // the body, or the error line of a badFrame
    unsigned client = 0; // which connection it came from, counted from 1
};

// Takes the next queued item; with wait set, waits for one (up to waitMs, 0 = no limit). False
// when nothing came.
bool takeIncoming(Incoming& item, bool wait, unsigned waitMs = 0);
// True while something waits in the queue; cheap enough to ask between two instructions.
bool incomingWaiting();
// Queues a wake; any thread, the emulation thread included (it never waits long).
void wakeSession();

void sendMessage(std::string_view json);
// Ends the connection of client (Incoming::client), unless it has ended already.
void closeConnection(unsigned client);
// True while a client is connected.
bool clientConnected();

} // namespace tesk::dap
