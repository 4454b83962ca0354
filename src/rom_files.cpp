#include "rom_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

// The data folder as seen from the bin folder; the build sets it from the install layout.
#ifndef TESK_ROM_FROM_BINDIR
#define TESK_ROM_FROM_BINDIR "../share/tesk/rom"
#endif

namespace tesk {
namespace {

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder of the running program, or nothing when the system does not say.
std::string executableFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path().string();
}

} // namespace

std::string romPath(std::string_view name) {
    std::string own = "rom/" + std::string(name);
    std::vector<std::string> candidates{own};
    if (const char* folder = std::getenv("TESK_ROM_DIR")) {
        if (*folder) candidates.push_back(std::string(folder) + "/" + std::string(name));
    } else if (const std::string program = executableFolder(); !program.empty()) {
        candidates.push_back(program + "/" TESK_ROM_FROM_BINDIR "/" + std::string(name));
        candidates.push_back(program + "/source-rom/" + std::string(name));
    }
    for (const std::string& candidate : candidates)
        if (isRegularFile(candidate)) return candidate;
    return own;
}

} // namespace tesk
