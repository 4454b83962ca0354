/*
 * Turns label files and debug-info files into tables that translate between names, addresses and
 * source lines. Text arrives through loadSymbolText, which picks a reader by how the text begins,
 * lets it fill a copy of the tables, ranks the names of each address and puts the copy in place on
 * success. Debug records are first gathered by id and then linked, turning segment-relative spans
 * and references between records into plain addresses. The query functions at the end read one
 * shared set of tables without a lock; some hand out pointers or references into it, which a later
 * successful load or a clear makes stale.
 */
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

// byName and best hold positions in entries, and each LineSpan holds a position in files. Neither
// vector may be reordered or have elements removed without renumbering those that point into it;
// the loaders just append.
struct Tables {
    std::vector<Entry> entries;                          // in load order, each (name, value) once
    std::unordered_map<std::string, std::size_t> byName; // the last entry of each name
    // An index into entries, or -1 for an address without a name. addName does not update it, so
    // rebuildBest has to run after names were added and before anyone looks up an address.
    std::vector<std::int32_t> best = std::vector<std::int32_t>(0x10000, -1); // per address
    std::vector<std::string> files;
    std::vector<LineSpan> lines;
    std::vector<CFunction> cFunctions;
    std::vector<CModule> cModules;
    std::vector<std::pair<std::string, Address>> segments;
};
Tables tables;
// Grows on a successful load and on a clear, and is not part of Tables, so replacing the tables
// cannot set it back to a number that a reader has already seen.
std::uint64_t generation = 0;

// The equate test comes first and outweighs the other: a label "__X__" beats an ordinary equate
// "x" of the same value. Two entries alike in both respects compare as equal, which leaves the
// decision to load order in the callers.
bool betterThan(const Entry& a, const Entry& b) {
    if (a.equate != b.equate) return !a.equate;
    if (a.internal != b.internal) return !a.internal;
    return false; // the one loaded first stays
}

// Adds into tables; returns nothing, duplicates are folded here.
void addName(Tables& t, std::string name, Address address, bool equate) {
    // The comparison is with the latest entry of the name. A different value appends a second
    // entry and moves byName to it; the older entry stays in place, so that indices already stored
    // keep their meaning.
    const auto found = t.byName.find(name);
    if (found != t.byName.end() && t.entries[found->second].address == address) {
        Entry& old = t.entries[found->second];
        old.equate = old.equate && equate; // a label of the same value makes it a label
        return;
    }
    const bool internal = name.starts_with("__");
    // The name is copied here because the next line moves it into the map's key.
    t.entries.push_back({name, address, equate, internal});
    t.byName[std::move(name)] = t.entries.size() - 1;
}

// Ranks all entries afresh instead of patching the slots that changed. A load can turn an old
// equate into a label or give an old name a new value, and either may change the winner at an
// address whose other names were not touched.
void rebuildBest(Tables& t) {
    std::fill(t.best.begin(), t.best.end(), -1);
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
        const Entry& e = t.entries[i];
        // A name given again with another value now means that value only.
        if (t.byName[e.name] != i) continue;
        // Entries are visited in load order and a slot is replaced only by a strictly better one,
        // so among equals the earliest keeps the address.
        std::int32_t& slot = t.best[e.address];
        if (slot < 0 || betterThan(e, t.entries[static_cast<std::size_t>(slot)]))
            slot = static_cast<std::int32_t>(i);
    }
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Expects a character that isHexDigit accepts: anything that is neither 0-9 nor a-f is computed as
// an upper-case letter. The callers test first.
unsigned hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// 1 to maxDigits hex digits, nothing else.
std::optional<std::uint32_t> parseHex(std::string_view text, std::size_t maxDigits) {
    // The length limit is also what prevents overflow: up to 8 digits fit the 32-bit value, and
    // the callers pass 4 or 6. Leading zeros count as digits, so "00280" is refused when the limit
    // is 4.
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (!isHexDigit(c)) return std::nullopt;
        value = value << 4 | hexValue(c);
    }
    return value;
}

// The views point into text and live no longer than it does. Blank lines are kept, so that index +
// 1 is the line number for messages; a newline at the very end adds no extra empty line:
// "a\n\nb\n" gives "a", "" and "b".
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
    // Names go into t as the lines are read, so a bad line leaves the earlier ones behind in t.
    // That is harmless because loadSymbolText passes a copy and drops it on failure.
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
        // Lines that are blank or hold just spaces and tabs are passed over; any other line must
        // have exactly three fields.
        if (fields.empty()) continue;
        if (fields.size() != 3 || fields[0] != "al")
            return at(name, i) + "not a label line (al VALUE .NAME)";
        const auto value = parseHex(fields[1], 6);
        if (!value) return at(name, i) + "the value is not hex";
        if (*value > 0xFFFF) return at(name, i) + "the value is beyond $FFFF";
        // At least one character has to follow the dot, so an empty name cannot enter the tables.
        // Just the first dot is taken off: "..x" becomes ".x".
        if (fields[2].size() < 2 || fields[2][0] != '.')
            return at(name, i) + "the name does not start with '.'";
        addName(t, std::string(fields[2].substr(1)), static_cast<Address>(*value), false);
    }
    return std::nullopt;
}

// ---- debug files: "KIND<TAB>key=value,key=value" ----

struct Record {
    // Keys and values are views into the file's text. Whatever has to outlive the parsing is
    // copied into a std::string by the record readers.
    std::map<std::string_view, std::string_view, std::less<>> values;
    // Decimal, or hex after "0x": "0x0280" gives 640. A missing key, an empty value, a sign or a
    // stray character all give nullopt, so a caller cannot tell an absent number from a malformed
    // one.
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
        // Twelve digits stay below 10^12 in decimal and 2^48 in hex, so the multiplication below
        // cannot overflow, and sums of two such numbers fit as well.
        if (v.empty() || v.size() > 12) return std::nullopt;
        for (char c : v) {
            if (base == 10 ? (c < '0' || c > '9') : !isHexDigit(c)) return std::nullopt;
            result = result * base + hexValue(c);
        }
        return result;
    }
    // A missing key and an empty value look the same here: both give an empty view.
    std::string_view text(std::string_view key) const {
        const auto found = values.find(key);
        return found == values.end() ? std::string_view() : found->second;
    }
    // Ids joined by '+', as in "3+17+42", which gives 3, 17 and 42. Empty parts are left out, and
    // a missing key gives an empty list.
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
    // Each round takes one pair off the front. For id=4,name="a,b" the first round stops at the
    // comma after 4; the second takes a,b up to the closing quote, so the comma inside does not
    // split the value. An empty body is accepted and leaves the record without values.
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
        // After a value there must be the end or a comma, and after a comma another pair. This
        // refuses text directly behind a closing quote as well as a trailing comma.
        if (!body.empty()) {
            if (body[0] != ',') return false;
            body.remove_prefix(1);
            if (body.empty()) return false;
        }
        // A key that occurs twice keeps its last value.
        record.values[key] = value;
    }
    return true;
}

// The records of one debug file by kind, keyed by their ids, as read; linking them into the
// tables comes after the whole file has been read, since records refer to ids of any kind in any
// order.
struct DebugRecords {
    // A segment's start is an absolute address, while a span's start counts from the start of its
    // segment. spanRange adds the two.
    struct Seg {
        std::int64_t start, size;
        std::string name;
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
        // Optional because zero is a valid id and a valid value: a sym without a scope must not
        // look as if it belonged to scope 0.
        std::optional<std::int64_t> value, exp, scope, seg;
        std::string type;
    };
    struct Scope {
        std::string name;
        std::optional<std::int64_t> mod, parent, sym;
        std::vector<std::int64_t> spans;
    };
    struct CSym {
        std::string name;
        std::optional<std::int64_t> scope, sym;
        std::string storage;
        std::int64_t offset;
    };
    std::unordered_map<std::int64_t, std::string> files;
    std::unordered_map<std::int64_t, std::string> mods;
    std::unordered_map<std::int64_t, Seg> segs;
    std::unordered_map<std::int64_t, Span> spans;
    std::vector<Line> lines;
    std::unordered_map<std::int64_t, Sym> syms;
    // The map has no useful order, but the order of names matters: it decides which value of a
    // repeated name wins and which of two equal names is shown. scopeOrder does the same job for
    // scopes.
    std::vector<std::int64_t> symOrder;
    std::unordered_map<std::int64_t, Scope> scopes;
    std::vector<std::int64_t> scopeOrder;
    std::vector<CSym> csyms; // in file order
};

using RecordReader = std::optional<std::string> (*)(const Record&, std::int64_t id, DebugRecords&);

std::optional<std::string> readFileRecord(const Record& r, std::int64_t id, DebugRecords& d) {
    d.files[id] = std::string(r.text("name"));
    return std::nullopt;
}

std::optional<std::string> readModRecord(const Record& r, std::int64_t id, DebugRecords& d) {
    d.mods[id] = std::string(r.text("name"));
    return std::nullopt;
}

std::optional<std::string> readSegRecord(const Record& r, std::int64_t id, DebugRecords& d) {
    // Without a start no span of the segment could be placed, so its absence fails the load,
    // whereas a missing size counts as 0.
    const auto start = r.number("start");
    if (!start) return "a seg record without a numeric start";
    d.segs[id] = {*start, r.number("size").value_or(0), std::string(r.text("name"))};
    return std::nullopt;
}

std::optional<std::string> readSpanRecord(const Record& r, std::int64_t id, DebugRecords& d) {
    const auto seg = r.number("seg"), start = r.number("start"), size = r.number("size");
    if (!seg || !start || !size) return "a span record without numeric seg, start and size";
    d.spans[id] = {*seg, *start, *size};
    return std::nullopt;
}

std::optional<std::string> readLineRecord(const Record& r, std::int64_t, DebugRecords& d) {
    const auto file = r.number("file"), number = r.number("line");
    if (!file || !number) return "a line record without file and line";
    // A record without a type counts as an assembler line. One without spans is accepted here and
    // adds nothing in linkLines, as it covers no bytes.
    d.lines.push_back({*file, *number, r.number("type").value_or(0), r.list("span")});
    return std::nullopt;
}

std::optional<std::string> readSymRecord(const Record& r, std::int64_t id, DebugRecords& d) {
    DebugRecords::Sym sym;
    sym.name = std::string(r.text("name"));
    if (sym.name.empty()) return "a sym record without a name";
    // A missing or unreadable value is no error at this point: an import takes its value from
    // elsewhere, and symAddress later leaves out a sym for which no address can be found.
    sym.value = r.number("val");
    sym.exp = r.number("exp");
    sym.scope = r.number("scope");
    sym.seg = r.number("seg");
    sym.type = std::string(r.text("type"));
    // A repeated id replaces the earlier record but keeps its place in the order. Testing before
    // the assignment keeps the id from being listed twice, which would link the sym twice.
    if (!d.syms.contains(id)) d.symOrder.push_back(id);
    d.syms[id] = std::move(sym);
    return std::nullopt;
}

std::optional<std::string> readScopeRecord(const Record& r, std::int64_t id, DebugRecords& d) {
    if (!d.scopes.contains(id)) d.scopeOrder.push_back(id);
    d.scopes[id] = {std::string(r.text("name")), r.number("mod"), r.number("parent"),
                    r.number("sym"), r.list("span")};
    return std::nullopt;
}

std::optional<std::string> readCSymRecord(const Record& r, std::int64_t, DebugRecords& d) {
    DebugRecords::CSym csym;
    csym.name = std::string(r.text("name"));
    if (csym.name.empty()) return "a csym record without a name";
    csym.scope = r.number("scope");
    csym.sym = r.number("sym");
    csym.storage = std::string(r.text("sc"));
    // A negative offset is written with its sign, which number() does not read.
    const std::string_view offs = r.text("offs");
    // The sign is cut off and the rest goes through number() in a throwaway record, so "-4" is
    // read as 4 and negated afterwards. A missing offs means 0, but a lone "-" is an error, since
    // nothing remains to be read.
    Record unsigned_;
    unsigned_.values["offs"] = offs.starts_with('-') ? offs.substr(1) : offs;
    const auto magnitude = unsigned_.number("offs");
    if (!offs.empty() && (!magnitude || *magnitude > 0xFFFF))
        return "a csym record whose offs is not a number";
    csym.offset = offs.starts_with('-') ? -magnitude.value_or(0) : magnitude.value_or(0);
    d.csyms.push_back(std::move(csym));
    return std::nullopt;
}

// Ties a record kind to the function that stores it. A new kind needs a reader and a row in the
// table below; parseDebugRecords finds it by name and has already checked the id when it calls the
// reader.
struct RecordKind {
    std::string_view name;
    RecordReader read;
};
constexpr RecordKind recordKinds[] = {
    {"file", readFileRecord},   {"mod", readModRecord},   {"seg", readSegRecord},
    {"span", readSpanRecord},   {"line", readLineRecord}, {"sym", readSymRecord},
    {"scope", readScopeRecord}, {"csym", readCSymRecord},
};

// The version line first, then records of the kinds above; others (info, lib, type, and kinds
// to come) are passed over, as are keys nobody reads.
std::optional<std::string> parseDebugRecords(std::string_view text, const std::string& name,
                                             DebugRecords& d) {
    const std::vector<std::string_view> lines = splitLines(text);
    if (lines.empty()) return name + ": the file is empty";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view lineText = lines[i];
        // Skipped lines still advance i, so the numbers in messages match the file.
        if (lineText.empty()) continue;
        const std::size_t tab = lineText.find('\t');
        if (tab == lineText.npos) return at(name, i) + "not a debug-file record (KIND<TAB>KEYS)";
        const std::string_view kind = lineText.substr(0, tab);
        Record record;
        // The list is parsed before the kind is looked at, so a malformed line fails the load even
        // when its kind would be passed over.
        if (!parseRecord(lineText.substr(tab + 1), record))
            return at(name, i) + "malformed key=value list";
        if (i == 0) {
            if (kind != "version") return at(name, i) + "the first line is not a version line";
            // Comparing the optional with 2 also refuses a line whose major is missing or not a
            // number.
            if (record.number("major") != 2)
                return at(name, i) + "debug-file version " + std::string(record.text("major")) +
                       " is not version 2";
            continue;
        }
        const auto known = std::find_if(std::begin(recordKinds), std::end(recordKinds),
                                        [&](const RecordKind& k) { return k.name == kind; });
        // This comes before the id check, so kinds that are passed over need no id.
        if (known == std::end(recordKinds)) continue;
        const auto id = record.number("id");
        if (!id) return at(name, i) + "a " + std::string(kind) + " record without a numeric id";
        if (auto problem = known->read(record, *id, d)) return at(name, i) + *problem;
    }
    return std::nullopt;
}

// The absolute bytes of a span, when they lie in this machine's address space.
std::optional<CRange> spanRange(const DebugRecords& d, std::int64_t spanId) {
    // A span of size 0 covers no byte and is dropped, which upholds the promise that a LineSpan
    // has at least one. Example: a segment starting at 0x0280 and a span with start 3 and size 2
    // give the range 0x0283 to 0x0284.
    const auto span = d.spans.find(spanId);
    if (span == d.spans.end() || span->second.size <= 0) return std::nullopt;
    const auto seg = d.segs.find(span->second.seg);
    if (seg == d.segs.end()) return std::nullopt;
    const std::int64_t first = seg->second.start + span->second.start;
    if (first < 0 || first > 0xFFFF || span->second.size > 0x10000) return std::nullopt;
    return CRange{static_cast<Address>(first), static_cast<std::uint32_t>(span->second.size)};
}

// A sym's value as an address: imports take their export's.
std::optional<Address> symAddress(const DebugRecords& d, const DebugRecords::Sym& sym,
                                  bool* equate = nullptr) {
    // An import is followed exactly one step, and whether it counts as an equate is also taken
    // from its export. equate is written on success alone, so a caller has to set it beforehand if
    // it reads it after a failure.
    std::optional<std::int64_t> value = sym.value;
    bool isEquate = sym.type == "equ";
    if (sym.type == "imp") {
        const auto exported = sym.exp ? d.syms.find(*sym.exp) : d.syms.end();
        if (exported == d.syms.end() || !exported->second.value) return std::nullopt;
        value = exported->second.value;
        isEquate = exported->second.type == "equ";
    }
    if (!value || *value < 0 || *value > 0xFFFF) return std::nullopt; // not of this machine
    if (equate) *equate = isEquate;
    return static_cast<Address>(*value);
}

void linkSymbols(const DebugRecords& d, Tables& t) {
    // File order matters, since addName lets the later value of a name win. at() cannot throw,
    // because readSymRecord stores a sym for each id it lists.
    for (const std::int64_t id : d.symOrder) {
        const DebugRecords::Sym& sym = d.syms.at(id);
        bool equate = false;
        if (const auto address = symAddress(d, sym, &equate))
            addName(t, sym.name, *address, equate);
    }
}

void linkLines(const DebugRecords& d, Tables& t) {
    // Translates file ids, which are numbered per debug file, into positions in t.files, which is
    // shared by all loads. It also saves searching the names again for each line of the same file.
    std::unordered_map<std::int64_t, std::size_t> fileIndex;
    for (const DebugRecords::Line& line : d.lines) {
        const auto file = d.files.find(line.file);
        if (file == d.files.end()) continue;
        auto index = fileIndex.find(line.file);
        if (index == fileIndex.end()) {
            // Matching by name lets two debug files that mention the same source share one entry.
            // A file is added when a line first refers to it, so sources without line records do
            // not appear in the list.
            const auto known = std::find(t.files.begin(), t.files.end(), file->second);
            const std::size_t n = known == t.files.end()
                                      ? (t.files.push_back(file->second), t.files.size() - 1)
                                      : static_cast<std::size_t>(known - t.files.begin());
            index = fileIndex.emplace(line.file, n).first;
        }
        // A line may have produced several separate runs of bytes; each becomes a LineSpan of its
        // own. Spans that spanRange refuses are left out without failing the load.
        for (const std::int64_t spanId : line.spans)
            if (const auto range = spanRange(d, spanId))
                t.lines.push_back({range->first, range->size, index->second,
                                   static_cast<int>(line.line), static_cast<int>(line.type)});
    }
}

// Anything not named here counts as automatic, including an empty or unfamiliar storage class.
CStorage storageOf(std::string_view sc) {
    if (sc == "reg") return CStorage::registerBank;
    if (sc == "static") return CStorage::staticLocal;
    if (sc == "ext") return CStorage::external;
    return CStorage::automatic;
}

// Without types, a variable gets two bytes unless the next one above it leaves it only one.
void boundAutoSizes(std::vector<CVariable>& variables) {
    // With autos at -3, -2 and 2 the first gets 1 byte, because its neighbour starts one above it,
    // and the other two keep 2. An auto at -1 gets 1 even without a neighbour. Each is compared
    // with all others, so the list need not be sorted.
    for (CVariable& v : variables) {
        if (v.storage != CStorage::automatic) continue;
        int gap = 2;
        for (const CVariable& other : variables)
            if (other.storage == CStorage::automatic && other.offset > v.offset)
                gap = std::min(gap, other.offset - v.offset);
        if (v.offset < 0) gap = std::min(gap, -v.offset); // the autos end where the frame begins
        v.bytes = std::max(gap, 1);
    }
}

// The C functions (scopes that csym records name) with their variables, and each C module's
// file-level variables: the labels "_NAME" of its top scope that are not functions.
void linkCRecords(const DebugRecords& d, Tables& t) {
    // Holds positions in t.cFunctions rather than pointers, because the vector may move its
    // elements while functions are still being added.
    std::unordered_map<std::int64_t, std::size_t> functionOfScope;
    std::vector<std::int64_t> cMods;
    for (const DebugRecords::CSym& csym : d.csyms) {
        // All variables of a function name the same scope, so the first csym creates the function
        // and the rest stop here. Variables wait for the second pass below.
        if (!csym.scope || functionOfScope.contains(*csym.scope)) continue;
        const auto scope = d.scopes.find(*csym.scope);
        // A function needs a scope that refers to a sym, and that sym needs a usable address. When
        // one of these is missing, the csyms of the scope are ignored altogether, because the
        // second pass finds no function for them.
        if (scope == d.scopes.end() || !scope->second.sym) continue;
        const auto label = d.syms.find(*scope->second.sym);
        if (label == d.syms.end()) continue;
        const auto entry = symAddress(d, label->second);
        if (!entry) continue;
        CFunction f;
        f.label = label->second.name;
        f.name = f.label.starts_with('_') ? f.label.substr(1) : f.label;
        f.entry = *entry;
        for (const std::int64_t spanId : scope->second.spans)
            if (const auto range = spanRange(d, spanId)) f.ranges.push_back(*range);
        if (scope->second.mod) {
            const auto mod = d.mods.find(*scope->second.mod);
            if (mod != d.mods.end()) f.module = mod->second;
            // Modules are collected from the functions found, each once and in order of
            // appearance. A module without any such function gets no CModule.
            if (std::find(cMods.begin(), cMods.end(), *scope->second.mod) == cMods.end())
                cMods.push_back(*scope->second.mod);
        }
        // Must come before the push_back, while the size is still the index the new function will
        // have.
        functionOfScope[*csym.scope] = t.cFunctions.size();
        t.cFunctions.push_back(std::move(f));
    }
    for (const DebugRecords::CSym& csym : d.csyms) {
        const auto function =
            csym.scope ? functionOfScope.find(*csym.scope) : functionOfScope.end();
        if (function == functionOfScope.end()) continue;
        CFunction& f = t.cFunctions[function->second];
        CVariable v{csym.name, storageOf(csym.storage), static_cast<int>(csym.offset), 0, 2};
        // A function's scope can hold an external csym for the function itself; listing it would
        // show the function among its own variables.
        if (v.storage == CStorage::external && csym.name == f.name) continue; // the function
        // Autos are described by their offset alone. The other storage classes need a fixed
        // address from their sym, and a variable for which none is found is left out.
        if (v.storage != CStorage::automatic) {
            const auto sym = csym.sym ? d.syms.find(*csym.sym) : d.syms.end();
            const auto address = sym == d.syms.end() ? std::nullopt : symAddress(d, sym->second);
            if (!address) continue;
            v.address = *address;
        }
        f.variables.push_back(std::move(v));
    }
    // This also visits functions from earlier loads. Their offsets have not changed, so they get
    // the same sizes again.
    for (CFunction& f : t.cFunctions)
        boundAutoSizes(f.variables);

    for (const std::int64_t modId : cMods) {
        std::vector<std::int64_t> topScopes;
        for (const std::int64_t id : d.scopeOrder) {
            const DebugRecords::Scope& scope = d.scopes.at(id);
            // Comparing the optional with modId is false for a scope without a module. A scope
            // without a parent is the outermost one, where file-level names live; names inside
            // functions sit in nested scopes.
            if (scope.mod == modId && !scope.parent) topScopes.push_back(id);
        }
        CModule module;
        if (const auto mod = d.mods.find(modId); mod != d.mods.end()) module.name = mod->second;
        std::vector<Address> labels; // for the sizes: every label
        for (const std::int64_t id : d.symOrder) {
            const DebugRecords::Sym& sym = d.syms.at(id);
            if (sym.type != "lab" || !sym.seg) continue;
            const auto address = symAddress(d, sym);
            if (!address) continue;
            // Collected before the checks on scope and name, since any label right behind a
            // variable limits its size, whichever module it belongs to.
            labels.push_back(*address);
            const bool top = sym.scope && std::find(topScopes.begin(), topScopes.end(),
                                                    *sym.scope) != topScopes.end();
            const bool function =
                std::any_of(t.cFunctions.begin(), t.cFunctions.end(),
                            [&](const CFunction& f) { return f.label == sym.name; });
            // The size check keeps out a label that is just "_", which would leave an empty C
            // name.
            if (!top || function || sym.name.size() < 2 || sym.name[0] != '_') continue;
            module.globals.push_back({sym.name.substr(1), CStorage::global, 0, *address, 2});
        }
        std::sort(module.globals.begin(), module.globals.end(),
                  [](const CVariable& a, const CVariable& b) { return a.address < b.address; });
        for (CVariable& v : module.globals)
            if (std::find(labels.begin(), labels.end(), v.address + 1) != labels.end()) v.bytes = 1;
        t.cModules.push_back(std::move(module));
    }
}

std::optional<std::string> readDebugFile(std::string_view text, const std::string& name,
                                         Tables& t) {
    DebugRecords records;
    // Nothing is linked unless all records were read, because a line may refer to a span, or a sym
    // to an export, that comes later in the file.
    if (auto problem = parseDebugRecords(text, name, records)) return problem;
    linkSymbols(records, t);
    linkLines(records, t);
    linkCRecords(records, t);
    // Segments that start outside 0000-FFFF are skipped. They come out of an unordered map, so
    // their order in t.segments carries no meaning.
    for (const auto& [id, seg] : records.segs)
        if (seg.start >= 0 && seg.start <= 0xFFFF)
            t.segments.emplace_back(seg.name, static_cast<Address>(seg.start));
    return std::nullopt;
}

bool containsAddress(const LineSpan& span, Address address) {
    // One comparison covers both ends. With first 0x0200 and size 3, address 0x0202 gives 2 and is
    // inside, 0x0203 gives 3 and is not, and 0x01FF wraps to a large unsigned number and is not.
    return static_cast<std::uint32_t>(static_cast<Address>(address - span.first)) < span.size;
}

std::string_view lastComponent(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == path.npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<std::string> loadSymbolText(std::string_view text, const std::string& name) {
    // Copying everything costs time with each load, but names, lines, functions and segments then
    // change together or not at all, and pointers handed out earlier survive a failed load.
    Tables work = tables; // the tables change only when the whole file is good
    auto problem = text.starts_with("version") ? readDebugFile(text, name, work)
                                               : readLabelFile(text, name, work);
    if (problem) return problem;
    // Has to come before the move, so that the new tables are never in place with an outdated
    // ranking.
    rebuildBest(work);
    tables = std::move(work);
    ++generation;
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
        // Checked after each block, so reading stops at most one buffer beyond 64 MiB instead of
        // taking in the whole of a huge file.
        if (text.size() > (std::size_t{64} << 20)) return path + ": too large for a symbol file";
    }
    // fread returns 0 at the end of the file and on an error alike; without this test a file that
    // broke off halfway would be loaded as if it were complete.
    if (std::ferror(file.get())) return path + ": cannot be read";
    return loadSymbolText(text, path);
}

void clearSymbols() {
    // A fresh Tables has best filled with -1, so looking up an address works at once and finds no
    // name.
    tables = Tables{};
    ++generation;
}

std::size_t symbolCount() {
    // Counts byName, because entries also holds values that were replaced by later ones.
    return tables.byName.size();
}

std::optional<Address> findSymbol(std::string_view name) {
    const auto found = tables.byName.find(std::string(name));
    if (found == tables.byName.end()) return std::nullopt;
    return tables.entries[found->second].address;
}

// Hex digits of any number, leading zeros and all; a value beyond $FFFF comes back as $10000.
std::optional<std::uint32_t> anyHex(std::string_view digits) {
    // Once the value reaches 0x10000 it stays there: another shift makes it larger and min brings
    // it back, so no number of digits can overflow. "12345" runs through 0x1234 and ends as
    // 0x10000, while "00000280" gives 0x0280.
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (!isHexDigit(c)) return std::nullopt;
        value = std::min<std::uint32_t>(value << 4 | hexValue(c), 0x10000);
    }
    return value;
}

std::optional<Address> addressOf(std::string_view text, std::string* problem) {
    // Always gives nullopt, so that a check can store its message and leave in one return
    // statement.
    const auto fail = [&](std::string why) -> std::optional<Address> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    // Kept because text loses its leading '.' further down, while messages should quote what was
    // typed.
    const std::string original(text);
    const auto inRange = [&](std::uint32_t value) -> std::optional<Address> {
        if (value > 0xFFFF) return fail("address '" + original + "' is out of range (0000-FFFF)");
        return static_cast<Address>(value);
    };
    if (text.empty()) return fail("an address is missing");
    // A '$' commits to hex: if the rest is not hex this fails at once, without trying it as a
    // name.
    if (text[0] == '$') {
        const auto value = anyHex(text.substr(1));
        if (!value) return fail("bad address '" + original + "'");
        return inRange(*value);
    }
    // Four digits cannot exceed FFFF, so no range check is needed. Coming before the name lookup,
    // this is what makes "BEEF" an address.
    if (const auto value = parseHex(text, 4)) return static_cast<Address>(*value);
    // Longer hex is a number too, unless a symbol has that name ("decade").
    if (const auto value = anyHex(text); value && !findSymbol(text)) return inRange(*value);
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
        // One to four hex digits are required, so "msg+" is an error rather than msg itself.
        const auto value = parseHex(digits, 4);
        if (!value) return fail("bad offset in '" + original + "'");
        offset = *value;
    }
    // Only decides which message is given: text with other characters, such as a space, is a bad
    // address, while a well-formed name that is not in the tables is an unknown one.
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
        // Leaves out entries whose name has since been given another value, by the same test as
        // rebuildBest, so both agree on which names count.
        if (e.address == address && tables.byName[e.name] == i) found.push_back(&e);
    }
    // Stability keeps load order among equals. That makes the first name here the one symbolAt
    // returns.
    std::stable_sort(found.begin(), found.end(),
                     [](const Entry* a, const Entry* b) { return betterThan(*a, *b); });
    std::vector<std::string> names;
    names.reserve(found.size());
    for (const Entry* e : found)
        names.push_back(e->name);
    return names;
}

std::optional<NearSymbol> nearestSymbol(Address address, Address maxOffset) {
    // Walks down one address at a time, so the first hit is the nearest: with a name at 0x0280,
    // address 0x0283 is found at offset 3. The second condition stops at address 0. The counter is
    // wider than maxOffset needs, so the loop also ends when maxOffset is 0xFFFF.
    for (std::uint32_t offset = 0; offset <= maxOffset && offset <= address; ++offset)
        if (const std::string* name = symbolAt(static_cast<Address>(address - offset)))
            return NearSymbol{name, static_cast<Address>(offset)};
    return std::nullopt;
}

// Farther than this from its name an address is more likely data of its own than part of it.
constexpr Address describeReach = 0x20;

std::string describeAddress(Address address) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // Writes a fixed number of digits, highest first: 3 with width 2 gives "03", and 0x283 with
    // width 4 gives "0283".
    const auto hex = [](unsigned value, int width) {
        std::string text;
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
            text += digits[(value >> shift) & 0xF];
        return text;
    };
    if (const auto near = nearestSymbol(address, describeReach)) {
        if (near->offset == 0) return *near->name;
        // With the present describeReach offsets stay at or below 0x20 and take two digits. The
        // four-digit form matters once the reach is raised above 0xFF.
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
        // "main.c" matches a recorded "src/main.c", and also a "lib/main.c" if there is one; the
        // addresses of both are then returned together.
        if (name != file && lastComponent(name) != file) continue;
        found.push_back(span.first);
    }
    // Several spans can start at the same address, for instance when a line was recorded more than
    // once. unique removes neighbours only, so the sort has to come first.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<std::string> sourceFiles() {
    return tables.files;
}

std::vector<SourceSpan> sourceSpans() {
    std::vector<SourceSpan> spans;
    spans.reserve(tables.lines.size());
    // Each result carries its own copy of the file name, so the list stays usable after the tables
    // change.
    for (const LineSpan& span : tables.lines)
        spans.push_back({span.first, span.size, tables.files[span.file], span.line, span.type});
    return spans;
}

const std::vector<CFunction>& cFunctions() {
    return tables.cFunctions;
}

const std::vector<CModule>& cModules() {
    return tables.cModules;
}

std::optional<Address> segmentStart(std::string_view name) {
    // The first match wins, so when several loads name the same segment, the start from the
    // earliest of those loads is returned.
    for (const auto& [segment, start] : tables.segments)
        if (segment == name) return start;
    return std::nullopt;
}

std::uint64_t symbolGeneration() {
    return generation;
}

std::vector<NamedAddress> allSymbols() {
    std::vector<NamedAddress> all;
    // Going through byName gives each name once with the value now in force.
    for (const auto& [name, index] : tables.byName)
        all.push_back({name, tables.entries[index].address});
    // The map's order is arbitrary. Names are unique in it, so ordering by address and then name
    // leaves no ties and the listing comes out the same each time.
    std::sort(all.begin(), all.end(), [](const NamedAddress& a, const NamedAddress& b) {
        return a.address != b.address ? a.address < b.address : a.name < b.name;
    });
    return all;
}

} // namespace tesk
