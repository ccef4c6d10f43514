// An owned file descriptor: closed when the owner goes, so that no path of a function can
// leak one or close it twice.
#pragma once

#include <unistd.h>

#include <utility>

class QVFileDescriptor {
 public:
  QVFileDescriptor() = default;
  explicit QVFileDescriptor(int fd) : fd_(fd) {}
  ~QVFileDescriptor() { Reset(); }
  QVFileDescriptor(QVFileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  QVFileDescriptor& operator=(QVFileDescriptor&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  QVFileDescriptor(const QVFileDescriptor&) = delete;
  QVFileDescriptor& operator=(const QVFileDescriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Hands the descriptor over; the object owns none afterwards.
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now, for a writer that must know whether the last bytes reached the file:
  // 0, or -1 with errno set.
  int Close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

 private:
  int fd_ = -1;
};
