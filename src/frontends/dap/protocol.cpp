/*
 * Turns message bodies into checked requests and composes the responses and events that go back.
 * readRequest clears the request first and fills it only once the checks have passed. Outgoing
 * messages are built without a seq; send adds it just before the sink gets the message, so the
 * numbers follow the order of sending, not of composing. The sink and the counter are shared by
 * the whole process without a lock, so callers must keep to one thread.
 */
#include "frontends/dap/protocol.h"

#include "frontends/dap/transport.h"

namespace tesk::dap {
namespace {

void sendThroughTransport(const Json& message) {
    sendMessage(serialize(message));
}

Sink currentSink = sendThroughTransport;
std::int64_t nextSeq = 1;

std::string shortened(std::string_view text) {
    std::string result(text.substr(0, 60));
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return result;
}

} // namespace

std::optional<RequestProblem> readRequest(std::string_view body, Request& request) {
    request = {};
    const Json message = Json::parse(body.begin(), body.end(), nullptr, false);
    if (message.is_discarded()) return RequestProblem{"a message that is not JSON", {}, {}};
    if (!message.is_object()) return RequestProblem{"a message that is not a JSON object", {}, {}};
    // Seq and command are gathered before the checks below, so that a problem found by them
    // carries what the body had.
    RequestProblem problem;
    const auto seq = message.find("seq");
    if (seq != message.end() && seq->is_number_integer()) problem.seq = seq->get<std::int64_t>();
    const auto command = message.find("command");
    if (command != message.end() && command->is_string())
        problem.command = command->get<std::string>();
    const auto type = message.find("type");
    if (!problem.seq) {
        problem.text = "a message without an integer seq";
        return problem;
    }
    if (type == message.end() || !type->is_string() || *type != "request") {
        problem.text = "a message of type " +
                       (type != message.end() && type->is_string()
                            ? "'" + shortened(type->get<std::string>()) + "'"
                            : std::string("none")) +
                       " where a request was expected";
        return problem;
    }
    if (command == message.end() || !command->is_string()) {
        problem.text = "a request without a command";
        return problem;
    }
    request.seq = *problem.seq;
    request.command = problem.command;
    // Arguments of another type, such as an array or null, are passed over, and the empty object
    // from the reset above stays.
    if (const auto arguments = message.find("arguments");
        arguments != message.end() && arguments->is_object())
        request.arguments = *arguments;
    return std::nullopt;
}

void setSink(Sink sink) {
    // A null sink brings back the transport.
    currentSink = sink ? sink : sendThroughTransport;
}

void send(Json message) {
    message["seq"] = nextSeq++;
    currentSink(message);
}

void resetSeq() {
    nextSeq = 1;
}

Json successResponse(const Request& request, Json body) {
    Json response = {{"type", "response"},
                     {"request_seq", request.seq},
                     {"command", request.command},
                     {"success", true}};
    if (!body.is_null()) response["body"] = std::move(body);
    return response;
}

Json errorResponse(std::int64_t requestSeq, std::string_view command, std::string_view message) {
    return {{"type", "response"},
            {"request_seq", requestSeq},
            {"command", command},
            {"success", false},
            {"message", message},
            {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}}}};
}

Json event(std::string_view name, Json body) {
    Json message = {{"type", "event"}, {"event", name}};
    if (!body.is_null()) message["body"] = std::move(body);
    return message;
}

std::string serialize(const Json& message) {
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace tesk::dap
