// The dropped files' list on arbitrary bytes: every URI it yields is a line of the input that is
// no comment, and every path a file URI yields is absolute, holds no NUL, and comes back from
// its own percent-encoding. The text-image check, on the same bytes, never reads past them.
#include "frontends/window/drop.h"
#include "frontends/window/x11/uri_list.h"
#include "fuzz_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string& uri : tesk::splitUriList(text)) {
        if (uri.empty() || uri.front() == '#' || uri.find('\n') != std::string::npos)
            tesk::fuzz::fail("a line that is no URI");
        if (text.find(uri) == std::string_view::npos) tesk::fuzz::fail("a URI not in the list");
        const auto path = tesk::localFilePath(uri, "fuzzhost");
        if (!path) continue;
        if (path->empty() || path->front() != '/') tesk::fuzz::fail("a path that is not absolute");
        if (path->find('\0') != std::string::npos) tesk::fuzz::fail("a path with a NUL");
        std::string encoded = "file://";
        for (unsigned char c : *path) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            encoded += c == '/' ? std::string("/") : std::string(escaped);
        }
        if (tesk::localFilePath(encoded, "") != path) tesk::fuzz::fail("encoding does not return");
    }
    (void)tesk::looksLikeTextImage(text);
    return 0;
}
