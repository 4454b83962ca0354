// The list a drag brings (text/uri-list): lines, comments, and the file URIs turned into paths,
// percent-decoded, against hand-written lists as file managers send them.
#include "frontends/window/x11/uri_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tesk::test {
namespace {

TEST(UriList, LinesCommentsAndLineEnds) {
    EXPECT_EQ(splitUriList("file:///a\r\n# a comment\r\n\r\nfile:///b\r\n"),
              (std::vector<std::string>{"file:///a", "file:///b"}));
    // LF alone, and no line end after the last one.
    EXPECT_EQ(splitUriList("file:///a\nfile:///b"),
              (std::vector<std::string>{"file:///a", "file:///b"}));
    // A '#' is a comment only at the start of a line; spaces are part of the URI.
    EXPECT_EQ(splitUriList(" file:///a#b\r\n"), (std::vector<std::string>{" file:///a#b"}));
    EXPECT_TRUE(splitUriList("").empty());
    EXPECT_TRUE(splitUriList("\r\n\n#only\n").empty());
}

TEST(UriList, FileUrisBecomePaths) {
    const std::string host = "deskhost";
    const struct {
        std::string uri;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///home/u/prog.txt", "/home/u/prog.txt"},
        {"file://localhost/home/u/prog.txt", "/home/u/prog.txt"},
        {"file://LocalHost/a", "/a"},
        {"file://deskhost/a", "/a"},
        {"FILE:///a", "/a"},
        {"file:/a", "/a"}, // the short form some file managers send
        {"file:///my%20prog%231.txt", "/my prog#1.txt"},
        {"file:///%c3%a9t%C3%A9", "/\xC3\xA9t\xC3\xA9"}, // either case of hex digit
        {"file:///100%25", "/100%"},
        {"file:///a+b", "/a+b"}, // a plus is no space in a path
        // Refused: another host, another scheme, no path, a broken or NUL escape.
        {"file://otherhost/a", std::nullopt},
        {"file://localhostx/a", std::nullopt},
        {"http://example.com/prog.txt", std::nullopt},
        {"https:///a", std::nullopt},
        {"/home/u/prog.txt", std::nullopt},
        {"file://", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file:", std::nullopt},
        {"file:a", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {std::string("file:///a\0b", 11), std::nullopt}, // would cut the path short
        {"file:///a\tb", std::nullopt},
        {"file:///a\rb", std::nullopt},
        {"file:///a%0Ab", "/a\nb"}, // encoded, a control character is a part of the name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(localFilePath(c.uri, host), c.path);
    }
    // Without a host name of its own, only the empty host and localhost are this machine.
    EXPECT_EQ(localFilePath("file:///a", ""), "/a");
    EXPECT_EQ(localFilePath("file://deskhost/a", ""), std::nullopt);
}

} // namespace
} // namespace tesk::test
