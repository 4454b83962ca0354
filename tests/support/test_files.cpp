/*
 * Gives tests scratch directories, whole-file reads and writes, and shell runs whose results come
 * back as values. Setup steps that use the filesystem library's throwing calls, or check a result
 * themselves, end the test with an exception. The plain read and write helpers report nothing, so
 * a failed open shows only in the contents.
 */
#include "test_files.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tesk::test {

TempDir::TempDir(bool enter) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tesk-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real directory name
    // only after this call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (enter) {
        previous_ = std::filesystem::current_path().string();
        std::filesystem::current_path(path_);
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Leaves the directory before deleting it. previous_ is empty when the directory was not
    // entered, and the error_code overloads keep the destructor from throwing.
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

const char* describe(NotRegular kind) {
    switch (kind) {
    case NotRegular::directory:
        return "a directory";
    case NotRegular::fifo:
        return "a FIFO";
    default:
        return "a link to /dev/zero";
    }
}

void makeNotRegular(const std::string& path, NotRegular kind) {
    bool made = false;
    switch (kind) {
    case NotRegular::directory:
        // Returns false when the directory already exists, so an occupied name ends in the
        // exception below, as it does for mkfifo and symlink.
        made = std::filesystem::create_directory(path);
        break;
    case NotRegular::fifo:
        made = ::mkfifo(path.c_str(), 0600) == 0;
        break;
    case NotRegular::endlessDevice:
        made = ::symlink("/dev/zero", path.c_str()) == 0;
        break;
    }
    if (!made) throw std::runtime_error("could not make " + path + " " + describe(kind));
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(contents.data()),
              static_cast<std::streamsize>(contents.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

void copyRoms(const std::string& dir) {
    std::filesystem::create_directories(dir + "/rom");
    for (const char* name : {"monitor.rom", "charmap.rom", "aci.rom"})
        std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/rom/" + name,
                                   dir + "/rom/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
}

CommandResult runCommand(const std::string& command, const std::string& workingDirectory) {
    CommandResult result;
    const std::string errPath = workingDirectory + "/.stderr";
    // The error redirection binds only to the last command of a list or pipeline, and the single
    // quotes need a directory path without a quote in it.
    const std::string full = "cd '" + workingDirectory + "' && " + command + " 2>'" + errPath + "'";
    const int raw = std::system(full.c_str());
    // A shell ended by a signal, or a failed system call, gives -1, which no exit status from 0 to
    // 255 can equal.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.standardError = readFile(errPath);
    std::remove(errPath.c_str());
    return result;
}

} // namespace tesk::test
