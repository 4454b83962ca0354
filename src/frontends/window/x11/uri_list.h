// The list of files a drag brings: the text/uri-list type, one URI a line (CR LF between
// lines, LF alone accepted too), lines that start with '#' and empty lines skipped.
//
// localFilePath turns a file URI into the path it names: "file:///path", "file://localhost/path",
// "file://HOST/path" with this machine's host name, and "file:/path", the scheme in any case. The
// path is percent-decoded, each "%XX" (two hex digits) becoming that byte; a '%' without two hex
// digits after it, an encoded NUL, a control character not encoded, or an empty path makes the
// URI refused. So is any other URI:
// another host, another scheme (http://...), a relative reference.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

std::vector<std::string> splitUriList(std::string_view text);

std::optional<std::string> localFilePath(std::string_view uri, std::string_view hostName);

// This machine's host name, as gethostname gives it (empty when it cannot).
std::string thisHostName();

} // namespace tesk
