/*
 * Owns one descriptor at a time; -1 marks an object that owns nothing, as after a move or
 * release(), so the destructor does not close a descriptor someone else now holds.
 */
#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quill {

std::expected<UnnamedFile, int> UnnamedFile::create(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Any failure of the first open leads to the named fallback, whose own errno is then the one
  // reported.
  if (fd >= 0) return UnnamedFile(fd);
  std::string name = (folder / ".unnamed-XXXXXX").string();
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  ::unlink(name.c_str());
  return UnnamedFile(fd);
}

UnnamedFile& UnnamedFile::operator=(UnnamedFile&& other) noexcept {
  // Self-assignment would otherwise close the very descriptor being kept.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

UnnamedFile::~UnnamedFile() {
  if (fd_ >= 0) ::close(fd_);
}

int UnnamedFile::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::expected<void, int> UnnamedFile::sync() const {
  if (::fsync(fd_) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace quill
