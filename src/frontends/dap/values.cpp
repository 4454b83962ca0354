// The values that requests carry, read and written the one way every request does: arguments
// of each JSON type, paths against a base folder, memory references, hex bytes and words, values
// as the user types them, and base64.
#include "frontends/dap/protocol_session_detail.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace tesk::dap::detail {

namespace fs = std::filesystem;

namespace {

// The argument's JSON value; null when it is missing.
const Json* member(const Json& arguments, const char* name) {
    // A JSON null counts as missing, so the optional readers fall back to their default for it.
    const auto found = arguments.find(name);
    return found == arguments.end() || found->is_null() ? nullptr : &*found;
}

// For an integer threadId the two texts are "missing argument 'threadId' (an integer)" and
// "argument 'threadId' is not an integer".
[[noreturn]] void badArgument(const char* name, const char* wanted, bool missing) {
    throw BadArgument(std::string(missing ? "missing argument '" : "argument '") + name +
                      (missing ? "' (" : "' is not ") + wanted + (missing ? ")" : ""));
}

// The type test comes in as a pointer to one of Json's own is_ functions. The result refers into
// arguments and is valid only as long as they are.
const Json& typed(const Json& arguments, const char* name, bool (Json::*is)() const noexcept,
                  const char* wanted) {
    const Json* value = member(arguments, name);
    if (!value) badArgument(name, wanted, true);
    if (!(value->*is)()) badArgument(name, wanted, false);
    return *value;
}

} // namespace

// The test looks at how the number was written: 3 passes, while 3.0 is a floating-point value to
// the JSON library and throws.
long long requiredInteger(const Json& arguments, const char* name) {
    return typed(arguments, name, &Json::is_number_integer, "an integer").get<long long>();
}

// Only a missing or null argument gives the default; one of the wrong type still throws, as in the
// other optional readers.
long long optionalInteger(const Json& arguments, const char* name, long long otherwise) {
    return member(arguments, name) ? requiredInteger(arguments, name) : otherwise;
}

std::string requiredString(const Json& arguments, const char* name) {
    return typed(arguments, name, &Json::is_string, "a string").get<std::string>();
}

std::string optionalString(const Json& arguments, const char* name) {
    return member(arguments, name) ? requiredString(arguments, name) : std::string();
}

bool optionalBool(const Json& arguments, const char* name, bool otherwise) {
    return member(arguments, name)
               ? typed(arguments, name, &Json::is_boolean, "a boolean").get<bool>()
               : otherwise;
}

const Json& requiredObject(const Json& arguments, const char* name) {
    return typed(arguments, name, &Json::is_object, "an object");
}

const Json& requiredArray(const Json& arguments, const char* name) {
    return typed(arguments, name, &Json::is_array, "an array");
}

const Json& optionalArray(const Json& arguments, const char* name) {
    // Static, because the function returns a reference that must outlive the call.
    static const Json empty = Json::array();
    return member(arguments, name) ? requiredArray(arguments, name) : empty;
}

void requiredThread(const Json& arguments) {
    const long long thread = requiredInteger(arguments, "threadId");
    if (thread != threadId) throw BadArgument("no thread " + std::to_string(thread));
}

// The lenient reader: where optionalString throws for a wrong type, this gives an empty string.
// boolArgument treats its default the same way.
std::string stringArgument(const Json& arguments, const char* name) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

bool boolArgument(const Json& arguments, const char* name, bool otherwise) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || !found->is_boolean()) return otherwise;
    return found->get<bool>();
}

// A string or a list of strings.
std::vector<std::string> listArgument(const Json& arguments, const char* name) {
    std::vector<std::string> list;
    const auto found = arguments.find(name);
    if (found == arguments.end()) return list;
    if (found->is_string()) list.push_back(found->get<std::string>());
    // Items that are not strings are passed over: ["a", 5, "b"] gives a and b.
    if (found->is_array())
        for (const Json& item : *found)
            if (item.is_string()) list.push_back(item.get<std::string>());
    return list;
}

std::string normalPath(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) return path;
    // Resolves links in the part of the path that exists and tidies the rest as text, so a file
    // that is not there yet still gets a usable path. If that fails, the dots are removed by text
    // alone.
    fs::path canonical = fs::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : canonical).string();
}

std::string resolvedAgainst(const std::string& base, const std::string& path) {
    // An empty path stays empty; joined to the base it would name the base folder itself.
    if (path.empty() || fs::path(path).is_absolute() || base.empty()) return path;
    return (fs::path(base) / path).string();
}

std::string_view trimmed(std::string_view text) {
    // The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Pads to four digits, so 255 becomes 0x00FF, a form that readMemoryReference accepts.
std::string memoryReference(Address address) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(address));
    return text;
}

// Digits without a prefix are decimal here, unlike in readValue: 10 is ten, while $10 and 0x10 are
// sixteen. A sign is not a digit, so negative numbers give nullopt.
std::optional<long long> readMemoryReference(std::string_view text) {
    text = trimmed(text);
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.starts_with("$")) {
        base = 16;
        text.remove_prefix(1);
    }
    // Twelve hexadecimal digits are 48 bits, so the sum below cannot overflow a long long.
    if (text.empty() || text.size() > 12) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                              ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                              : -1;
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// Only the low byte is shown: 0x1FF gives $FF.
std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "$%02X", value & 0xFF);
    return text;
}

std::string hexWord(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", value & 0xFFFF);
    return text;
}

// Digits without a prefix are hexadecimal: 10 is sixteen, as are $10 and 0x10, while #10 is ten
// and %10 is two.
std::optional<unsigned> readValue(std::string_view text) {
    text = trimmed(text);
    int base = 16;
    if (text.starts_with("$")) {
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    } else if (text.starts_with("%")) {
        base = 2;
        text.remove_prefix(1);
    } else if (text.starts_with("#")) {
        base = 10;
        text.remove_prefix(1);
    }
    // A prefix with nothing after it is no value. Sixteen characters leave room for a full binary
    // word.
    if (text.empty() || text.size() > 16) return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (std::isxdigit(static_cast<unsigned char>(c)) &&
            !std::isdigit(static_cast<unsigned char>(c)))
            digit = std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        // Comparing with the base refuses digits that are valid only in a larger one, such as the
        // 2 in %12 or the A in #1A.
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Tested after each digit, so value is at most 24 bits before the next multiplication, and
        // even times 16 it fits in 32 bits.
        if (value > 0xFFFFFF) return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

std::string base64Encode(const std::vector<Byte>& bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Rounds up to whole groups of three bytes with four characters each: 4 bytes give 6 / 3 * 4 =
    // 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
        // Up to three bytes are packed from the top of a 24-bit group, and missing ones stay zero.
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (left > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (left > 2) group |= bytes[i + 2];
        // left bytes fill left + 1 digits, and = fills the rest. The single byte 0x4D makes the
        // group 0x4D0000, whose first two digits are 19 and 16, giving TQ==.
        for (std::size_t k = 0; k < 4; ++k)
            text += k <= left ? digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}

std::optional<std::vector<Byte>> base64Decode(std::string_view text) {
    std::vector<Byte> bytes;
    // group takes in six bits per character, and bits counts those not yet written out. For TQ==
    // the values 19 and 16 make 12 bits: the upper eight give 0x4D, and the last four are dropped.
    std::uint32_t group = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=') {
            padding = true;
            continue;
        } else if (c == '\r' || c == '\n') {
            continue;
        }
        // Once a = has been seen, only further = signs and line breaks may follow.
        if (value < 0 || padding) return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The conversion to Byte cuts off the higher bits, which earlier bytes have already
            // used.
            bytes.push_back(static_cast<Byte>(group >> bits));
        }
    }
    return bytes;
}

} // namespace tesk::dap::detail
