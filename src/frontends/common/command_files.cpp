/*
 * Gathers what a command line names, in two stages. takeInputValue only collects option values;
 * finishCommandLine then checks how they go together, reads the snapshot, checks the images, reads
 * the type-in texts and sets up the debugger and the tape. Images are only checked at this stage:
 * runLoads goes back to their paths when it loads them. Errors travel as an optional text, where
 * no value means success, and the first one ends the work.
 */
#include "frontends/common/command_files.h"

#include "cfile.h"
#include "convert.h"
#include "frontends/common/typein.h"
#include "media/image_files.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tesk {
namespace {

std::string openFailure(const std::string& path) {
    return "cannot open " + quoted(path) + ": " + std::strerror(errno);
}

// 1 to 4 hex digits and nothing else.
std::optional<Address> hexAddress(std::string_view digits) {
    return hexValue(digits);
}

// The error text when path does not open for reading as a regular file. A FIFO or a device is
// never opened: opening a FIFO waits for a writer, and the image loader refuses both anyway.
std::optional<std::string> regularFileProblem(const std::string& path) {
    struct stat status {};
    // stat follows a symbolic link, so a link to a regular file passes the test below.
    if (stat(path.c_str(), &status) != 0) return openFailure(path);
    if (!S_ISREG(status.st_mode)) return quoted(path) + " is not a regular file";
    // This open is only a trial, and its result is dropped at once.
    if (!CFile::openRegularFile(path.c_str(), "rb")) return openFailure(path);
    return std::nullopt;
}

// The error text when a binary image of path, loaded at start, would run past 0xFFFF; a load
// there would wrap round into zero page.
std::optional<std::string> fitProblem(const std::string& path, Address start) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return openFailure(path);
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    // For start FF00 the room is 0x10000 - 0xFF00 = 256 bytes: a file of 256 ends exactly at FFFF
    // and one of 257 is refused. The wide type is needed because start 0 gives 65536, which 16
    // bits cannot hold.
    const std::uintmax_t room = 0x10000 - std::uintmax_t{start};
    if (size <= room) return std::nullopt;
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(),
                  " holds %ju bytes and does not fit at %04X: room for %ju byte%s up to FFFF", size,
                  static_cast<unsigned>(start), room, room == 1 ? "" : "s");
    return quoted(path) + text.data();
}

// Reads all of file into text, refusing more than typeInLimit bytes.
std::optional<std::string> readAll(std::FILE* file, const std::string& name, std::string& text) {
    text.clear();
    std::array<char, 65536> block{};
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        text.append(block.data(), got);
        // The test follows each block, so an endless input is refused after at most one block past
        // the limit.
        if (text.size() > typeInLimit) return quoted(name) + " holds more than 1 MiB of text";
        // A short read means the end or an error; ferror after the loop tells which.
        if (got < block.size()) break;
    }
    if (std::ferror(file)) return "cannot read " + quoted(name) + ": " + std::strerror(errno);
    return std::nullopt;
}

} // namespace

std::optional<std::string> parseLoadArgument(std::string_view argument, LoadRequest& request) {
    request = {std::string(argument), std::nullopt};
    const std::size_t at = argument.rfind('@');
    // The '@' must have something before it, so "@300" is taken whole as a file name.
    if (at != std::string_view::npos && at > 0) {
        if (const auto start = hexAddress(argument.substr(at + 1))) {
            request = {std::string(argument.substr(0, at)), start};
            if (auto problem = regularFileProblem(request.path)) return problem;
            return fitProblem(request.path, *start);
        }
    }
    auto problem = regularFileProblem(request.path);
    // A name that is no file but ends in '@' and something: the address was meant and is bad.
    if (problem && at != std::string_view::npos && at > 0)
        return "address " + quoted(argument.substr(at + 1)) + " in " + quoted(argument) +
               " is not a hex number from 0 to FFFF";
    return problem;
}

std::optional<std::string> readTypeInText(const std::string& path, std::string& text) {
    if (path == "-") return readAll(stdin, "standard input", text);
    CFile file(path.c_str(), "rb");
    if (!file) return openFailure(path);
    return readAll(file.get(), path, text);
}

void runLoads(const std::vector<LoadRequest>& loads) {
    for (const LoadRequest& load : loads) {
        if (load.start)
            loadBinaryImage(load.path.c_str(), *load.start);
        else
            loadTextImage(load.path.c_str());
    }
}

// A whole number from 1 to maxCount.
std::optional<std::uint64_t> parseCount(std::string_view text) {
    // Twenty digits is the length of maxCount itself.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, so the value cannot wrap. With 1844674407370955161
        // read so far, a digit 5 gives the bound 1844674407370955161 and passes; a digit 6 gives
        // 1844674407370955160 and is refused.
        if (value > (maxCount - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0) return std::nullopt;
    return value;
}

std::optional<std::string> afterProblem(std::string_view text) {
    if (text.empty()) return std::string("option --after needs a text that is not empty");
    return std::nullopt;
}

std::optional<std::string> readInputFiles(const std::vector<std::string_view>& loadArguments,
                                          const std::vector<std::string>& typePaths,
                                          std::vector<LoadRequest>& loads,
                                          std::vector<TypeInText>& typeIns) {
    for (std::string_view argument : loadArguments) {
        LoadRequest request;
        if (auto problem = parseLoadArgument(argument, request)) return problem;
        loads.push_back(std::move(request));
    }
    bool standardInputRead = false;
    for (const std::string& path : typePaths) {
        if (path == "-") {
            if (standardInputRead) return "standard input (-) can be typed only once";
            standardInputRead = true;
        }
        TypeInText typeIn{path == "-" ? "standard input" : path, {}};
        if (auto problem = readTypeInText(path, typeIn.text)) return problem;
        typeIns.push_back(std::move(typeIn));
    }
    return std::nullopt;
}

std::optional<std::string> takeInputValue(std::string_view name, std::string_view value,
                                          InputArguments& input) {
    if (name == "--load") {
        input.loadArguments.push_back(value);
    } else if (name == "--type") {
        input.typePaths.emplace_back(value);
        // Each --type takes the --after given before it, or an empty text, so afters and typePaths
        // stay the same length. The reset keeps one --after from serving two --types.
        input.afters.push_back(input.after.value_or(""));
        input.after.reset();
    } else if (name == "--after") {
        if (auto problem = afterProblem(value)) return problem;
        // A second --after before the next --type replaces the first.
        input.after = value;
    } else {
        // Any other name is taken for --snapshot, so a caller has to ask isInputOption first.
        input.snapshotPath = value;
    }
    return std::nullopt;
}

bool isInputOption(std::string_view name) {
    return name == "--load" || name == "--type" || name == "--after" || name == "--snapshot";
}

std::optional<std::string> finishCommandLine(const InputArguments& input, CommandFiles& files) {
    if (input.after) return std::string("option --after needs a --type after it");
    if (files.dap && files.debug.any()) return std::string(dap::optionsClash);
    // The files last, once the options are known to be right.
    if (input.snapshotPath) {
        if (auto problem = readSnapshotFile(*input.snapshotPath, files.snapshot.emplace()))
            return problem->message;
    }
    if (auto problem =
            readInputFiles(input.loadArguments, input.typePaths, files.loads, files.typeIns))
        return problem;
    // Index k means the same --type in both lists, as readInputFiles adds one entry for each path
    // in order. This needs files.typeIns to be empty when the function is called.
    for (std::size_t k = 0; k < files.typeIns.size(); ++k)
        files.typeIns[k].after = input.afters[k];
    if (files.debug.any()) {
        // The debugger has to learn of the card from the options or the snapshot, because the card
        // itself is plugged in only afterwards.
        files.debug.cassetteCard =
            files.tape.wanted() || (files.snapshot && files.snapshot->cassette);
        if (auto problem = prepareDebugging(files.debug)) return problem;
    }
    // Last: it plugs the card in and may create the recording's file.
    if (auto problem = setUpTape(files.tape)) return problem;
    if (files.snapshot) applyTapeOptions(files.tape, *files.snapshot);
    return std::nullopt;
}

} // namespace tesk
