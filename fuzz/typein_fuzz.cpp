// The type-in translation on arbitrary bytes: only carriage returns and 0x20-0x5F come out, at
// most one character per byte in, one carriage return per line end in (LF, CR LF or CR), and
// translating the result again changes nothing.
#include "frontends/common/typein.h"
#include "fuzz_files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string keys = tesk::translateForKeyboard(text);
    if (keys.size() > text.size()) tesk::fuzz::fail("more characters out than bytes in");
    std::size_t returns = 0;
    for (char c : keys) {
        const auto code = static_cast<unsigned char>(c);
        if (code == 0x0D)
            ++returns;
        else if (code < 0x20 || code > 0x5F)
            tesk::fuzz::fail("a character the keyboard cannot send");
    }
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) ++lineEnds;
    if (returns != lineEnds) tesk::fuzz::fail("line ends and carriage returns differ");
    if (tesk::translateForKeyboard(keys) != keys) tesk::fuzz::fail("translated text changed again");
    return 0;
}
