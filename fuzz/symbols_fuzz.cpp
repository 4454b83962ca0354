// The symbol-file readers (label files and debug files, told apart by content) on arbitrary
// text. A failed load must change nothing; a good one must leave tables that answer every
// lookup consistently: each name's value names itself back among the names of that address,
// and address expressions built from names resolve to those names' values.
#include "debug/symbols.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tesk;
    clearSymbols();
    // A first good file, so that a bad second one is seen to change nothing.
    if (loadSymbolText("al 000280 .start\nal 00FFEF .ECHO\n", "base.lbl")) std::abort();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto problem = loadSymbolText(text, "input");
    if (problem) {
        if (symbolCount() != 2 || findSymbol("start") != 0x0280) std::abort();
        if (!problem->starts_with("input")) std::abort(); // the error names the file
        return 0;
    }
    for (const NamedAddress& symbol : allSymbols()) {
        if (findSymbol(symbol.name) != symbol.address) std::abort();
        if (!symbolAt(symbol.address)) std::abort();
        bool listed = false;
        for (const std::string& name : symbolsAt(symbol.address))
            listed = listed || name == symbol.name;
        if (!listed) std::abort();
        describeAddress(symbol.address);
        const auto resolved = addressOf("." + symbol.name + "+1");
        if (resolved && *resolved != static_cast<Address>(symbol.address + 1) &&
            symbol.name.find_first_of("+-") == std::string::npos)
            std::abort();
    }
    for (unsigned a = 0; a < 0x10000; a += 0x101) {
        sourceLineAt(static_cast<Address>(a));
        nearestSymbol(static_cast<Address>(a));
    }
    for (const std::string& file : sourceFiles())
        for (int line = 1; line < 8; ++line)
            addressesOfLine(file, line);
    return 0;
}
