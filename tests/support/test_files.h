// Temporary directories and whole-file helpers for tests that use real files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tesk::test {

// A fresh directory under the system's temporary directory, removed with its contents when the
// object goes. With enter set, the process works inside it until then (the program's files,
// rom/ and tesk.cfg, are relative to the working directory).
class TempDir {
  public:
    explicit TempDir(bool enter = true);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
    std::string previous_;
};

void writeFile(const std::string& path, const std::string& contents);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& contents);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// The kinds of name that are not regular files and that a reader must refuse without blocking:
// a directory, a FIFO (opening it waits for a writer) and a symbolic link to /dev/zero (a device
// that never ends).
enum class NotRegular { directory, fifo, endlessDevice };
constexpr NotRegular notRegularKinds[] = {NotRegular::directory, NotRegular::fifo,
                                          NotRegular::endlessDevice};
const char* describe(NotRegular kind);
// Makes path a name of that kind; the directory it is in must exist.
void makeNotRegular(const std::string& path, NotRegular kind);

// Copies the committed ROM images (rom/monitor.rom, rom/charmap.rom) into dir/rom.
void copyRoms(const std::string& dir);

// Runs a shell command; returns its exit status and collects its standard error.
struct CommandResult {
    int status = -1;
    std::string standardError;
};
CommandResult runCommand(const std::string& command, const std::string& workingDirectory);

} // namespace tesk::test
