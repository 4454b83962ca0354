/*
 * Turns dropped text/uri-list text into local paths in two steps. splitUriList cuts the text into
 * URIs without judging them; localFilePath then strips the scheme and host from one URI and passes
 * the remaining path to percentDecoded, with nullopt as the refusal at each stage. thisHostName
 * supplies a name to compare the URI's host with. Nothing here checks that a file exists.
 */
#include "frontends/window/x11/uri_list.h"

#include <unistd.h>

#include <array>
#include <cctype>

namespace tesk {
namespace {

// Only text is lowered, so start must be given in lower case. The cast matters because tolower is
// undefined for negative char values.
bool startsWithNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != start[i]) return false;
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A URI carries no control character as it is; a NUL would also cut the path short.
        if (byte < 0x20 || byte == 0x7F) return std::nullopt;
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Two characters must follow: "%41" passes (0 + 2 < 3), "%4" is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        // The loop's own step passes the second digit, so a decoded byte is not decoded again:
        // "%2541" gives "%41".
        i += 2;
    }
    return decoded;
}

} // namespace

std::vector<std::string> splitUriList(std::string_view text) {
    std::vector<std::string> uris;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without LF still counts: the emptied view ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        uris.emplace_back(line);
    }
    return uris;
}

std::optional<std::string> localFilePath(std::string_view uri, std::string_view hostName) {
    if (!startsWithNoCase(uri, "file:")) return std::nullopt;
    std::string_view rest = uri.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        // The length test turns the prefix match into a whole match, so "localhostx" is refused.
        const bool local = host.empty() ||
                           (host.size() == 9 && startsWithNoCase(host, "localhost")) ||
                           (!hostName.empty() && host == hostName);
        if (!local) return std::nullopt;
        // The slash stays as the start of the path: "localhost/tmp/a" leaves "/tmp/a".
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    return percentDecoded(rest);
}

std::string thisHostName() {
    // The byte kept back stays zero, so even a truncated name is terminated.
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

} // namespace tesk
