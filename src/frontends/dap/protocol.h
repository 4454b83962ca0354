// The Debug Adapter Protocol's message shapes, on top of the framing (framing.h): a request read
// from a message body, and the responses and events written back, numbered with one seq counter
// for everything this side sends.
//
// readRequest checks a body the way every request needs it: JSON that parses to an object with
// an integer seq, "type": "request" and a string command; arguments default to an empty object.
// A body that fails gets the error line's text, and the seq and command when it had them, so that
// the caller can answer it. Responses and events are composed with the helpers below and given to
// a Sink, which sends them (the transport, or a test's collector).
//
// What it leaves out: what each request does (protocol_session.h).
//
// Depends on nlohmann JSON, and on the transport (transport.h) for send; the protocol session
// composes every message with it, and the tests and the fuzz target read and compose with it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::dap {

using Json = nlohmann::json;

struct Request {
    std::int64_t seq = 0;
    std::string command;
    Json arguments = Json::object();
};

struct RequestProblem {
    std::string text;                // the error line
    std::optional<std::int64_t> seq; // when the body had one, so it can be answered
    std::string command;             // the command given, or empty
};

// body into request; the problem when it is no request.
std::optional<RequestProblem> readRequest(std::string_view body, Request& request);

// Where composed messages go; the default sends them through the transport.
using Sink = void (*)(const Json& message);
void setSink(Sink sink);
// Sends a message through the sink, numbering it with the next seq.
void send(Json message);
// Back to seq 1, for a new connection.
void resetSeq();

Json successResponse(const Request& request, Json body = nullptr);
Json errorResponse(std::int64_t requestSeq, std::string_view command, std::string_view message);
Json event(std::string_view name, Json body = nullptr);

// The compact JSON text of a message; invalid UTF-8 in strings is replaced, never thrown about.
std::string serialize(const Json& message);

} // namespace tesk::dap
