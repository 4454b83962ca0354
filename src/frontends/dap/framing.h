// The Debug Adapter Protocol's base framing: each message is a block of header lines, each
// "Key: Value" ending in CR LF, an empty line, then exactly Content-Length bytes of JSON.
//
// Bytes arrive in whatever pieces the pipe or socket gives them: append them to a FrameBuffer
// and call takeFrame until it answers incomplete. A frame that cannot be read (a header block
// without Content-Length, a length that is no number or over maxFrameBytes, a header block that
// never ends) is an error with the text of one line: the stream cannot be trusted past it, so
// the caller closes the connection. Header names are matched without regard to case; headers
// other than Content-Length are skipped. frameMessage writes the header for a body.
//
// What it leaves out: the JSON inside (protocol.h reads it) and the transport (transport.h).
//
// Depends on nothing but the C++ library; the transport cuts its bytes with it, and the tests and
// the fuzz target drive it directly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tesk::dap {

// The largest body accepted, and the longest header block (no real client sends more than a
// line or two of headers).
inline constexpr std::size_t maxFrameBytes = std::size_t{1024} * 1024;
inline constexpr std::size_t maxHeaderBytes = 4096;

struct FrameBuffer {
    std::string bytes; // received and not yet taken
};

enum class FrameStatus { message, incomplete, error };

struct Frame {
    FrameStatus status = FrameStatus::incomplete;
    std::string text; // the body for a message, the error line for an error
};

// Takes the first whole message off the front of buffer, or tells why there is none.
Frame takeFrame(FrameBuffer& buffer);

// "Content-Length: N\r\n\r\n" followed by body.
std::string frameMessage(std::string_view body);

} // namespace tesk::dap
