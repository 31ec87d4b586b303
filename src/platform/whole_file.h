#pragma once
// Writing a file whole: the bytes go to a new file beside the target, reach the disk, and the new
// file is renamed over the target, so the folder holds the old file or the new one whole at every
// moment and a failure part-way (a full disk, a crash) never leaves half a file.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quill {

// A file opened for writing beside the one it will replace.
struct FileBeside {
  int fd = -1;
  std::filesystem::path path;
};

// A new hidden file in the target's folder with a name of its own, created with `mode` under the
// umask as the target itself would have been; the errno of the failing open otherwise.
std::expected<FileBeside, int> create_file_beside(const std::filesystem::path& target, mode_t mode);

// Gives the file beside `mode` when there is one, fills it with `bytes`, flushes and closes it,
// renames it over `target` and flushes the folder, so the rename itself is on the disk when this
// answers. Owns the descriptor: on a failure it is closed and the file beside is removed, and the
// answer is the errno of the step that failed.
std::expected<void, int> finish_file_beside(const FileBeside& beside, const std::filesystem::path& target,
                                            std::string_view bytes, std::optional<mode_t> mode);

// Both steps: `target` holds exactly `bytes` afterwards, or what it held before.
std::expected<void, int> write_file_whole(const std::filesystem::path& target, std::string_view bytes,
                                          mode_t create_mode, std::optional<mode_t> mode);

}  // namespace quill
