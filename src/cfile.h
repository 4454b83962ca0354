// A small owner for a C stream: the file is closed on every path out of the scope that opened it.
//
// The constructor opens any name with fopen, as the mode says. openRegularFile and
// createRegularFile open only regular files: a directory, a device or a FIFO is refused without
// blocking (fopen of a FIFO waits for the other end, and a device such as /dev/zero never ends),
// and the CFile is then closed, as for a name that does not exist.
#pragma once

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk {

class CFile {
  public:
    CFile(const char* path, const char* mode) : file_(std::fopen(path, mode)) {}
    ~CFile() {
        if (file_) std::fclose(file_);
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Reads an existing regular file; mode is "r" or "rb".
    static CFile openRegularFile(const char* path, const char* mode);
    // Writes a regular file, created when missing and emptied when there; mode is "w" or "wb".
    // An existing file of any other kind is left as it is.
    static CFile createRegularFile(const char* path, const char* mode);

    explicit operator bool() const { return file_ != nullptr; }
    std::FILE* get() const { return file_; }

    // Closes now; returns fclose's result (0 on success, and when nothing was open).
    int close() {
        int result = file_ ? std::fclose(file_) : 0;
        file_ = nullptr;
        return result;
    }

  private:
    explicit CFile(std::FILE* file) : file_(file) {}

    std::FILE* file_;
};

namespace cfileDetail {

// Opens without blocking, keeps the descriptor only for a regular file, then makes it blocking
// again for the stream. A file opened for writing is emptied only once it is known to be a
// regular file, so that nothing else is truncated.
inline std::FILE* openRegular(const char* path, int flags, const char* mode) {
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const int fdFlags = regular ? ::fcntl(fd, F_GETFL) : -1;
    if (fdFlags < 0 || ::fcntl(fd, F_SETFL, fdFlags & ~O_NONBLOCK) < 0 ||
        ((flags & O_WRONLY) != 0 && ::ftruncate(fd, 0) < 0)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) ::close(fd);
    return file;
}

} // namespace cfileDetail

inline CFile CFile::openRegularFile(const char* path, const char* mode) {
    return CFile(cfileDetail::openRegular(path, O_RDONLY, mode));
}

inline CFile CFile::createRegularFile(const char* path, const char* mode) {
    return CFile(cfileDetail::openRegular(path, O_WRONLY | O_CREAT, mode));
}

} // namespace tesk
