#include "debug/symbols.h"

#include "cfile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

namespace tesk {
namespace {

struct Entry {
    std::string name;
    Address address;
    bool equate;   // a constant rather than a label: shown after the labels
    bool internal; // "__NAME__", the linker's sizes and markers: shown last
};

struct LineSpan {
    Address first;
    std::uint32_t size; // bytes, at least 1
    std::size_t file;   // index into files
    int line;
    int type; // 0 assembler, 1 C, 2 macro
};

struct Tables {
    std::vector<Entry> entries;                          // in load order, each (name, value) once
    std::unordered_map<std::string, std::size_t> byName; // the last entry of each name
    std::vector<std::int32_t> best = std::vector<std::int32_t>(0x10000, -1); // per address
    std::vector<std::string> files;
    std::vector<LineSpan> lines;
};
Tables tables;

bool betterThan(const Entry& a, const Entry& b) {
    if (a.equate != b.equate) return !a.equate;
    if (a.internal != b.internal) return !a.internal;
    return false; // the one loaded first stays
}

// Adds into tables; returns nothing, duplicates are folded here.
void addName(Tables& t, std::string name, Address address, bool equate) {
    const auto found = t.byName.find(name);
    if (found != t.byName.end() && t.entries[found->second].address == address) {
        Entry& old = t.entries[found->second];
        old.equate = old.equate && equate; // a label of the same value makes it a label
        return;
    }
    const bool internal = name.starts_with("__");
    t.entries.push_back({name, address, equate, internal});
    t.byName[std::move(name)] = t.entries.size() - 1;
}

void rebuildBest(Tables& t) {
    std::fill(t.best.begin(), t.best.end(), -1);
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
        const Entry& e = t.entries[i];
        // A name given again with another value now means that value only.
        if (t.byName[e.name] != i) continue;
        std::int32_t& slot = t.best[e.address];
        if (slot < 0 || betterThan(e, t.entries[static_cast<std::size_t>(slot)]))
            slot = static_cast<std::int32_t>(i);
    }
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

unsigned hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// 1 to maxDigits hex digits, nothing else.
std::optional<std::uint32_t> parseHex(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (!isHexDigit(c)) return std::nullopt;
        value = value << 4 | hexValue(c);
    }
    return value;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == text.npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string at(const std::string& name, std::size_t lineIndex) {
    return name + ":" + std::to_string(lineIndex + 1) + ": ";
}

// ---- label files: "al 000280 .start" ----

std::optional<std::string> readLabelFile(std::string_view text, const std::string& name,
                                         Tables& t) {
    const std::vector<std::string_view> lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string_view> fields;
        std::string_view rest = lines[i];
        while (true) {
            const std::size_t start = rest.find_first_not_of(" \t");
            if (start == rest.npos) break;
            rest.remove_prefix(start);
            const std::size_t end = rest.find_first_of(" \t");
            fields.push_back(rest.substr(0, end));
            if (end == rest.npos) break;
            rest.remove_prefix(end);
        }
        if (fields.empty()) continue;
        if (fields.size() != 3 || fields[0] != "al")
            return at(name, i) + "not a label line (al VALUE .NAME)";
        const auto value = parseHex(fields[1], 6);
        if (!value) return at(name, i) + "the value is not hex";
        if (*value > 0xFFFF) return at(name, i) + "the value is beyond $FFFF";
        if (fields[2].size() < 2 || fields[2][0] != '.')
            return at(name, i) + "the name does not start with '.'";
        addName(t, std::string(fields[2].substr(1)), static_cast<Address>(*value), false);
    }
    return std::nullopt;
}

// ---- debug files: "KIND<TAB>key=value,key=value" ----

struct Record {
    std::map<std::string_view, std::string_view, std::less<>> values;
    std::optional<std::int64_t> number(std::string_view key) const {
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        std::string_view v = found->second;
        std::int64_t result = 0;
        int base = 10;
        if (v.starts_with("0x") || v.starts_with("0X")) {
            base = 16;
            v.remove_prefix(2);
        }
        if (v.empty() || v.size() > 12) return std::nullopt;
        for (char c : v) {
            if (base == 10 ? (c < '0' || c > '9') : !isHexDigit(c)) return std::nullopt;
            result = result * base + hexValue(c);
        }
        return result;
    }
    std::string_view text(std::string_view key) const {
        const auto found = values.find(key);
        return found == values.end() ? std::string_view() : found->second;
    }
    std::vector<std::int64_t> list(std::string_view key) const {
        std::vector<std::int64_t> ids;
        std::string_view v = text(key);
        while (!v.empty()) {
            const std::size_t plus = v.find('+');
            const std::string_view part = v.substr(0, plus);
            std::int64_t id = 0;
            // Past 2^31 the id is dropped below, so it stops growing there and cannot overflow.
            for (char c : part)
                if (c >= '0' && c <= '9' && id < (std::int64_t{1} << 31)) id = id * 10 + (c - '0');
            if (!part.empty() && id < (std::int64_t{1} << 31)) ids.push_back(id);
            if (plus == v.npos) break;
            v.remove_prefix(plus + 1);
        }
        return ids;
    }
};

// key=value pairs separated by commas; a value may be a quoted string with commas inside.
bool parseRecord(std::string_view body, Record& record) {
    while (!body.empty()) {
        const std::size_t equals = body.find('=');
        if (equals == body.npos || equals == 0) return false;
        const std::string_view key = body.substr(0, equals);
        body.remove_prefix(equals + 1);
        std::string_view value;
        if (!body.empty() && body[0] == '"') {
            const std::size_t close = body.find('"', 1);
            if (close == body.npos) return false;
            value = body.substr(1, close - 1);
            body.remove_prefix(close + 1);
        } else {
            const std::size_t comma = body.find(',');
            value = body.substr(0, comma);
            body.remove_prefix(comma == body.npos ? body.size() : comma);
        }
        if (!body.empty()) {
            if (body[0] != ',') return false;
            body.remove_prefix(1);
            if (body.empty()) return false;
        }
        record.values[key] = value;
    }
    return true;
}

std::optional<std::string> readDebugFile(std::string_view text, const std::string& name,
                                         Tables& t) {
    const std::vector<std::string_view> lines = splitLines(text);
    struct Seg {
        std::int64_t start;
    };
    struct Span {
        std::int64_t seg, start, size;
    };
    struct Line {
        std::int64_t file, line, type;
        std::vector<std::int64_t> spans;
    };
    struct Sym {
        std::string name;
        std::optional<std::int64_t> value, exp;
        std::string_view type;
    };
    std::unordered_map<std::int64_t, std::string> files;
    std::unordered_map<std::int64_t, Seg> segs;
    std::unordered_map<std::int64_t, Span> spans;
    std::vector<Line> sourceLines;
    std::unordered_map<std::int64_t, Sym> syms;
    std::vector<std::int64_t> symOrder;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view lineText = lines[i];
        if (lineText.empty()) continue;
        const std::size_t tab = lineText.find('\t');
        if (tab == lineText.npos) return at(name, i) + "not a debug-file record (KIND<TAB>KEYS)";
        const std::string_view kind = lineText.substr(0, tab);
        Record record;
        if (!parseRecord(lineText.substr(tab + 1), record))
            return at(name, i) + "malformed key=value list";
        if (i == 0) {
            if (kind != "version") return at(name, i) + "the first line is not a version line";
            if (record.number("major") != 2)
                return at(name, i) + "debug-file version " + std::string(record.text("major")) +
                       " is not version 2";
            continue;
        }
        const auto id = record.number("id");
        const bool known =
            kind == "file" || kind == "seg" || kind == "span" || kind == "line" || kind == "sym";
        if (!known) continue; // info, mod, scope, type, csym, lib, and kinds to come
        if (!id) return at(name, i) + "a " + std::string(kind) + " record without a numeric id";
        const auto need = [&](std::string_view key) -> std::optional<std::int64_t> {
            return record.number(key);
        };
        if (kind == "file") {
            files[*id] = std::string(record.text("name"));
        } else if (kind == "seg") {
            const auto start = need("start");
            if (!start) return at(name, i) + "a seg record without a numeric start";
            segs[*id] = {*start};
        } else if (kind == "span") {
            const auto seg = need("seg"), start = need("start"), size = need("size");
            if (!seg || !start || !size)
                return at(name, i) + "a span record without numeric seg, start and size";
            spans[*id] = {*seg, *start, *size};
        } else if (kind == "line") {
            const auto file = need("file"), number = need("line");
            if (!file || !number) return at(name, i) + "a line record without file and line";
            sourceLines.push_back({*file, *number, need("type").value_or(0), record.list("span")});
        } else {
            Sym sym;
            sym.name = std::string(record.text("name"));
            if (sym.name.empty()) return at(name, i) + "a sym record without a name";
            sym.value = need("val");
            sym.exp = need("exp");
            sym.type = record.text("type");
            syms[*id] = std::move(sym);
            symOrder.push_back(*id);
        }
    }
    if (lines.empty()) return name + ": the file is empty";

    for (const std::int64_t id : symOrder) {
        const Sym& sym = syms[id];
        std::optional<std::int64_t> value = sym.value;
        bool equate = sym.type == "equ";
        if (sym.type == "imp") {
            const auto exported = sym.exp ? syms.find(*sym.exp) : syms.end();
            if (exported == syms.end() || !exported->second.value) continue;
            value = exported->second.value;
            equate = exported->second.type == "equ";
        }
        if (!value || *value < 0 || *value > 0xFFFF) continue; // not an address of this machine
        addName(t, sym.name, static_cast<Address>(*value), equate);
    }
    std::unordered_map<std::int64_t, std::size_t> fileIndex;
    for (const Line& line : sourceLines) {
        const auto file = files.find(line.file);
        if (file == files.end()) continue;
        auto index = fileIndex.find(line.file);
        if (index == fileIndex.end()) {
            const auto known = std::find(t.files.begin(), t.files.end(), file->second);
            const std::size_t n = known == t.files.end()
                                      ? (t.files.push_back(file->second), t.files.size() - 1)
                                      : static_cast<std::size_t>(known - t.files.begin());
            index = fileIndex.emplace(line.file, n).first;
        }
        for (const std::int64_t spanId : line.spans) {
            const auto span = spans.find(spanId);
            if (span == spans.end() || span->second.size <= 0) continue;
            const auto seg = segs.find(span->second.seg);
            if (seg == segs.end()) continue;
            const std::int64_t first = seg->second.start + span->second.start;
            if (first < 0 || first > 0xFFFF || span->second.size > 0x10000) continue;
            t.lines.push_back({static_cast<Address>(first),
                               static_cast<std::uint32_t>(span->second.size), index->second,
                               static_cast<int>(line.line), static_cast<int>(line.type)});
        }
    }
    return std::nullopt;
}

bool containsAddress(const LineSpan& span, Address address) {
    return static_cast<std::uint32_t>(static_cast<Address>(address - span.first)) < span.size;
}

std::string_view lastComponent(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == path.npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<std::string> loadSymbolText(std::string_view text, const std::string& name) {
    Tables work = tables; // the tables change only when the whole file is good
    auto problem = text.starts_with("version") ? readDebugFile(text, name, work)
                                               : readLabelFile(text, name, work);
    if (problem) return problem;
    rebuildBest(work);
    tables = std::move(work);
    return std::nullopt;
}

std::optional<std::string> loadSymbolFile(const std::string& path) {
    CFile file = CFile::openRegularFile(path.c_str(), "rb");
    if (!file) return path + ": cannot be read";
    std::string text;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, got);
        if (text.size() > (std::size_t{64} << 20)) return path + ": too large for a symbol file";
    }
    if (std::ferror(file.get())) return path + ": cannot be read";
    return loadSymbolText(text, path);
}

void clearSymbols() {
    tables = Tables{};
}

std::size_t symbolCount() {
    return tables.byName.size();
}

std::optional<Address> findSymbol(std::string_view name) {
    const auto found = tables.byName.find(std::string(name));
    if (found == tables.byName.end()) return std::nullopt;
    return tables.entries[found->second].address;
}

std::optional<Address> addressOf(std::string_view text, std::string* problem) {
    const auto fail = [&](std::string why) -> std::optional<Address> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    const std::string original(text);
    if (text.empty()) return fail("an address is missing");
    if (text[0] == '$') {
        const auto value = parseHex(text.substr(1), 4);
        if (!value) return fail("bad address '" + original + "'");
        return static_cast<Address>(*value);
    }
    if (const auto value = parseHex(text, 4)) return static_cast<Address>(*value);
    if (text[0] == '.') text.remove_prefix(1);
    // NAME, NAME+hh or NAME-hh
    const std::size_t sign = text.find_first_of("+-");
    const std::string_view name = text.substr(0, sign);
    if (name.empty()) return fail("bad address '" + original + "'");
    std::uint32_t offset = 0;
    bool negative = false;
    if (sign != text.npos) {
        negative = text[sign] == '-';
        std::string_view digits = text.substr(sign + 1);
        if (!digits.empty() && digits[0] == '$') digits.remove_prefix(1);
        const auto value = parseHex(digits, 4);
        if (!value) return fail("bad offset in '" + original + "'");
        offset = *value;
    }
    const bool plausible = std::all_of(name.begin(), name.end(), [](char c) {
        return c == '_' || c == '@' || c == '.' || c == ':' || (c >= '0' && c <= '9') ||
               (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (!plausible) return fail("bad address '" + original + "'");
    const auto value = findSymbol(name);
    if (!value) return fail("unknown name '" + std::string(name) + "'");
    return static_cast<Address>(negative ? *value - offset : *value + offset);
}

const std::string* symbolAt(Address address) {
    const std::int32_t index = tables.best[address];
    return index < 0 ? nullptr : &tables.entries[static_cast<std::size_t>(index)].name;
}

std::vector<std::string> symbolsAt(Address address) {
    std::vector<const Entry*> found;
    for (std::size_t i = 0; i < tables.entries.size(); ++i) {
        const Entry& e = tables.entries[i];
        if (e.address == address && tables.byName[e.name] == i) found.push_back(&e);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Entry* a, const Entry* b) { return betterThan(*a, *b); });
    std::vector<std::string> names;
    names.reserve(found.size());
    for (const Entry* e : found)
        names.push_back(e->name);
    return names;
}

std::optional<NearSymbol> nearestSymbol(Address address, Address maxOffset) {
    for (std::uint32_t offset = 0; offset <= maxOffset && offset <= address; ++offset)
        if (const std::string* name = symbolAt(static_cast<Address>(address - offset)))
            return NearSymbol{name, static_cast<Address>(offset)};
    return std::nullopt;
}

// Farther than this from its name an address is more likely data of its own than part of it.
constexpr Address describeReach = 0x20;

std::string describeAddress(Address address) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto hex = [](unsigned value, int width) {
        std::string text;
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
            text += digits[(value >> shift) & 0xF];
        return text;
    };
    if (const auto near = nearestSymbol(address, describeReach)) {
        if (near->offset == 0) return *near->name;
        return *near->name + "+" + hex(near->offset, near->offset > 0xFF ? 4 : 2);
    }
    return "$" + hex(address, 4);
}

std::optional<SourceLine> sourceLineAt(Address address) {
    const LineSpan* best = nullptr;
    for (const LineSpan& span : tables.lines) {
        if (!containsAddress(span, address)) continue;
        if (!best || span.size < best->size ||
            (span.size == best->size && span.type == 0 && best->type != 0))
            best = &span;
    }
    if (!best) return std::nullopt;
    return SourceLine{tables.files[best->file], best->line};
}

std::vector<Address> addressesOfLine(std::string_view file, int line) {
    std::vector<Address> found;
    for (const LineSpan& span : tables.lines) {
        if (span.line != line) continue;
        const std::string& name = tables.files[span.file];
        if (name != file && lastComponent(name) != file) continue;
        found.push_back(span.first);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<std::string> sourceFiles() {
    return tables.files;
}

std::vector<NamedAddress> allSymbols() {
    std::vector<NamedAddress> all;
    for (const auto& [name, index] : tables.byName)
        all.push_back({name, tables.entries[index].address});
    std::sort(all.begin(), all.end(), [](const NamedAddress& a, const NamedAddress& b) {
        return a.address != b.address ? a.address < b.address : a.name < b.name;
    });
    return all;
}

} // namespace tesk
