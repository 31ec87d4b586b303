/*
 * Replaces a file by filling a sibling and renaming it over the target, with the durable rename
 * and folder flush also usable alone. The sibling sits in the target's own folder because
 * rename(2) cannot cross file systems. The order carries the guarantee: the bytes are flushed
 * before the rename, so the target's name does not come to stand for unwritten data, and the
 * folder after it, so the new name lasts.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fd_write.h"
#include "platform/uuid.h"

namespace quill {

std::expected<FileBeside, int> create_file_beside(const std::filesystem::path& target, mode_t mode) {
  for (int attempt = 0;; ++attempt) {
    // Eight random hex digits: a name no earlier attempt left behind, in practice the first time.
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += new_uuid_v4().substr(0, 8);
    name += ".part";
    std::filesystem::path beside = target;
    beside.replace_filename(name);
    // O_EXCL makes the open fail on a name already taken, so no existing file is overwritten.
    const int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return FileBeside{fd, std::move(beside)};
    // Only a taken name is worth another try; attempts 0 to 16 allow 17 opens in all.
    if (errno != EEXIST || attempt == 16) return std::unexpected(errno);
  }
}

std::expected<void, int> finish_file_beside(const FileBeside& beside, const std::filesystem::path& target,
                                            std::string_view bytes, std::optional<mode_t> mode) {
  int fd = beside.fd;
  // Takes the errno by value, read before close and unlink can change it.
  const auto give_up = [&fd, &beside](int failure) {
    if (fd >= 0) ::close(fd);
    ::unlink(beside.path.c_str());
    return std::unexpected(failure);
  };
  // Unlike the mode given to open, this one is not cut down by the umask.
  if (mode && ::fchmod(fd, *mode) != 0) return give_up(errno);
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) return give_up(errno);
  const int closed = ::close(fd);
  // Cleared even when close failed: Linux has freed the number by then, and a second close could
  // hit a file another thread just opened.
  fd = -1;
  if (closed != 0) return give_up(errno);
  if (::rename(beside.path.c_str(), target.c_str()) != 0) return give_up(errno);
  // The rename reaches the disk with the folder's own entry.
  return sync_folder(target.parent_path());
}

std::expected<void, int> write_file_whole(const std::filesystem::path& target, std::string_view bytes,
                                          mode_t create_mode, std::optional<mode_t> mode) {
  auto beside = create_file_beside(target, create_mode);
  if (!beside) return std::unexpected(beside.error());
  return finish_file_beside(*beside, target, bytes, mode);
}

std::expected<void, int> sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  const int synced = ::fsync(fd);
  // Saved before close, which may overwrite errno.
  const int failure = errno;
  ::close(fd);
  if (synced != 0) return std::unexpected(failure);
  return {};
}

std::expected<void, RenameFailure> rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(RenameFailure{errno, false});
  if (auto synced = sync_folder(to.parent_path()); !synced) return std::unexpected(RenameFailure{synced.error(), true});
  return {};
}

std::expected<void, int> create_private_file(const std::filesystem::path& path) {
  // Check and creation are one step: of two racing callers one creates the file and the other gets
  // EEXIST, which counts as success below.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return ::close(fd) == 0 ? std::expected<void, int>{} : std::unexpected(errno);
  if (errno == EEXIST) return {};
  return std::unexpected(errno);
}

}  // namespace quill
