// A small owner for a C stream: the file is closed on every path out of the scope that opened it.
#pragma once

#include <cstdio>

namespace tesk {

class CFile {
  public:
    CFile(const char* path, const char* mode) : file_(std::fopen(path, mode)) {}
    ~CFile() {
        if (file_) std::fclose(file_);
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    explicit operator bool() const { return file_ != nullptr; }
    std::FILE* get() const { return file_; }

    // Closes now; returns fclose's result (0 on success, and when nothing was open).
    int close() {
        int result = file_ ? std::fclose(file_) : 0;
        file_ = nullptr;
        return result;
    }

  private:
    std::FILE* file_;
};

} // namespace tesk
