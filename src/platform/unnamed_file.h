#pragma once
// A file without a name: it lives in a folder's file system while its descriptor is open and is
// gone when the descriptor closes, so a writer that fails or a program that ends part-way leaves
// nothing behind.
#include <cstdint>
#include <expected>
#include <filesystem>

namespace quill {

class UnnamedFile {
 public:
  // A new empty file in `folder`, open for reading and writing; where the file system cannot make
  // one without a name, a named file whose name is removed at once. The errno of the failing
  // step otherwise.
  [[nodiscard]] static std::expected<UnnamedFile, int> create(const std::filesystem::path& folder);

  UnnamedFile(UnnamedFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UnnamedFile& operator=(UnnamedFile&& other) noexcept;
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;
  ~UnnamedFile();

  int fd() const { return fd_; }
  // Hands the descriptor, and with it the file, to the caller.
  int release();
  // The bytes written so far reach the disk; the errno otherwise.
  [[nodiscard]] std::expected<void, int> sync() const;

 private:
  explicit UnnamedFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace quill
