#include "frontends/dap/framing.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace tesk::dap {
namespace {

constexpr std::string_view headerEnd = "\r\n\r\n";
constexpr std::string_view lengthName = "content-length";

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Decimal digits only; nothing when there are none or the value passes limit.
std::optional<std::size_t> decimal(std::string_view digits, std::size_t limit, bool& tooLarge) {
    tooLarge = false;
    if (digits.empty()) return std::nullopt;
    std::size_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
        if (value > limit) {
            tooLarge = true;
            return std::nullopt;
        }
    }
    return value;
}

// At most limit characters of text for an error line, anything unprintable as '?'.
std::string shown(std::string_view text, std::size_t limit) {
    std::string result(text.substr(0, limit));
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return result;
}

Frame failure(std::string text) {
    return {FrameStatus::error, std::move(text)};
}

} // namespace

Frame takeFrame(FrameBuffer& buffer) {
    const std::string& bytes = buffer.bytes;
    const std::size_t end = bytes.find(headerEnd);
    if (end == std::string::npos) {
        if (bytes.size() > maxHeaderBytes)
            return failure("a message header longer than " + std::to_string(maxHeaderBytes) +
                           " bytes");
        return {};
    }
    if (end > maxHeaderBytes)
        return failure("a message header longer than " + std::to_string(maxHeaderBytes) + " bytes");

    std::optional<std::size_t> length;
    std::string_view headers(bytes.data(), end);
    while (!headers.empty()) {
        const std::size_t lineEnd = headers.find("\r\n");
        const std::string_view line = headers.substr(0, lineEnd);
        headers.remove_prefix(lineEnd == std::string_view::npos ? headers.size() : lineEnd + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (!sameName(trimmed(line.substr(0, colon)), lengthName)) continue;
        const std::string_view value = trimmed(line.substr(colon + 1));
        bool tooLarge = false;
        length = decimal(value, maxFrameBytes, tooLarge);
        if (tooLarge)
            return failure("a message of more than 1 MiB (Content-Length: " + shown(value, 20) +
                           ")");
        if (!length)
            return failure("a Content-Length that is not a number: '" + shown(value, 40) + "'");
    }
    if (!length) return failure("a message header without Content-Length");

    const std::size_t bodyStart = end + headerEnd.size();
    if (bytes.size() - bodyStart < *length) return {};
    Frame frame{FrameStatus::message, bytes.substr(bodyStart, *length)};
    buffer.bytes.erase(0, bodyStart + *length);
    return frame;
}

std::string frameMessage(std::string_view body) {
    std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    message += body;
    return message;
}

} // namespace tesk::dap
