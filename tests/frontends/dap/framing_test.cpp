// The framing of messages on cases written out by hand: whole and split messages, several in one
// read, the header's spelling, and each kind of frame that cannot be read.
#include "frontends/dap/framing.h"
#include "frontends/dap/protocol.h"

#include <gtest/gtest.h>

namespace tesk::dap {
namespace {

TEST(DapFraming, MessagesArriveWholeSplitOrSeveralAtOnce) {
    FrameBuffer buffer;
    // Two whole frames, with bodies of 2 and 7 bytes, and then a third cut off inside its header
    // name. Nothing but the length separates the first body from the next header.
    buffer.bytes = "Content-Length: 2\r\n\r\n{}Content-Length: 7\r\n\r\n[1,2,3]Content-Len";
    Frame frame = takeFrame(buffer);
    EXPECT_EQ(frame.status, FrameStatus::message);
    EXPECT_EQ(frame.text, "{}");
    frame = takeFrame(buffer);
    EXPECT_EQ(frame.status, FrameStatus::message);
    EXPECT_EQ(frame.text, "[1,2,3]");
    // An incomplete frame must leave its bytes in the buffer, because the rest is appended to them
    // below.
    EXPECT_EQ(takeFrame(buffer).status, FrameStatus::incomplete);
    buffer.bytes += "gth: 4\r\n\r\nab";
    // The header is now whole and asks for 4 bytes, but just two have come, so the frame is still
    // incomplete.
    EXPECT_EQ(takeFrame(buffer).status, FrameStatus::incomplete);
    buffer.bytes += "cd";
    frame = takeFrame(buffer);
    EXPECT_EQ(frame.text, "abcd");
    EXPECT_TRUE(buffer.bytes.empty());
}

TEST(DapFraming, HeaderNamesInAnyCaseAndOtherHeadersSkipped) {
    FrameBuffer buffer;
    // The spaces around the 3 are dropped, and the unrelated header in front does not keep the
    // length from being found.
    buffer.bytes = "content-type: application/json\r\nCONTENT-LENGTH:  3 \r\n\r\nabc";
    const Frame frame = takeFrame(buffer);
    EXPECT_EQ(frame.status, FrameStatus::message);
    EXPECT_EQ(frame.text, "abc");
}

TEST(DapFraming, FramesThatCannotBeReadAreErrorsOfOneLine) {
    struct Case {
        const char* bytes;
        const char* says;
    };
    // One byte over 1 MiB is refused from the header alone, with no body sent. The twenty-digit
    // length exceeds 64 bits and must be reported as too large, not wrapped to a small number.
    const Case cases[] = {
        {"Content-Type: x\r\n\r\n{}", "without Content-Length"},
        {"Content-Length: 1048577\r\n\r\n", "more than 1 MiB"},
        {"Content-Length: 99999999999999999999\r\n\r\n", "more than 1 MiB"},
        {"Content-Length: twelve\r\n\r\n", "not a number"},
        {"Content-Length: -5\r\n\r\n", "not a number"},
        {"Content-Length: \r\n\r\n", "not a number"},
    };
    for (const Case& c : cases) {
        FrameBuffer buffer;
        buffer.bytes = c.bytes;
        const Frame frame = takeFrame(buffer);
        EXPECT_EQ(frame.status, FrameStatus::error) << c.bytes;
        EXPECT_NE(frame.text.find(c.says), std::string::npos) << frame.text;
        // The text must stay on one line even when the header it complains of ends in line breaks.
        EXPECT_EQ(frame.text.find('\n'), std::string::npos) << frame.text;
    }
    // The largest body accepted is exactly 1 MiB.
    FrameBuffer largest;
    // The body is nothing but spaces: framing counts bytes and does not look at whether they are
    // JSON.
    largest.bytes = "Content-Length: 1048576\r\n\r\n" + std::string(maxFrameBytes, ' ');
    EXPECT_EQ(takeFrame(largest).status, FrameStatus::message);
    // A header block that never ends is refused once it passes the limit.
    FrameBuffer endless;
    // There is no blank line in it, so without the limit it would count as incomplete however much
    // was added.
    endless.bytes = std::string(maxHeaderBytes + 1, 'x');
    EXPECT_EQ(takeFrame(endless).status, FrameStatus::error);
}

TEST(DapFraming, FrameMessageCountsBytesNotCharacters) {
    // The accented letter is two bytes in UTF-8, so the body has 14 characters but a length of 15;
    // a count of characters would cut off the closing brace.
    const std::string body = "{\"output\":\"\xC3\xA9\"}";
    const std::string framed = frameMessage(body);
    EXPECT_EQ(framed, "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    FrameBuffer buffer{framed};
    EXPECT_EQ(takeFrame(buffer).text, body);
}

TEST(DapRequests, WhatIsNoRequestIsToldApartWithWhatCanBeAnswered) {
    struct Case {
        const char* body;
        bool answerable;
        const char* says;
    };
    const Case cases[] = {
        {"{not json", false, "not JSON"},
        {"[1,2]", false, "not a JSON object"},
        {R"({"type":"request","command":"threads"})", false, "without an integer seq"},
        {R"({"seq":"4","type":"request","command":"threads"})", false, "without an integer seq"},
        {R"({"seq":4,"type":"request"})", true, "without a command"},
        {R"({"seq":4,"type":"request","command":7})", true, "without a command"},
        {R"({"seq":4,"type":"event","event":"x"})", true, "type 'event'"},
    };
    // readRequest returns a problem, or nothing on success. Its seq is filled in when the message
    // had a usable one, since an error response has to name the request it answers.
    for (const Case& c : cases) {
        Request request;
        const auto problem = readRequest(c.body, request);
        ASSERT_TRUE(problem) << c.body;
        EXPECT_EQ(problem->seq.has_value(), c.answerable) << c.body;
        EXPECT_NE(problem->text.find(c.says), std::string::npos) << problem->text;
    }
    Request request;
    EXPECT_FALSE(readRequest(R"({"seq":9,"type":"request","command":"threads"})", request));
    EXPECT_EQ(request.seq, 9);
    EXPECT_EQ(request.command, "threads");
    // The request came without arguments, yet they must read as an object, so that a handler can
    // look up a field without checking first.
    EXPECT_TRUE(request.arguments.is_object());
}

} // namespace
} // namespace tesk::dap
