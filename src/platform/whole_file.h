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
[[nodiscard]] std::expected<FileBeside, int> create_file_beside(const std::filesystem::path& target, mode_t mode);

// Gives the file beside `mode` when there is one, fills it with `bytes`, flushes and closes it,
// renames it over `target` and flushes the folder, so the rename itself is on the disk when this
// answers. Owns the descriptor: on a failure before the rename it is closed and the file beside is
// removed; the answer is the errno of the step that failed. A folder that cannot be flushed after
// the rename fails too: `target` then holds the new bytes, but a power loss may still undo the
// rename, and the caller decides what that means.
[[nodiscard]] std::expected<void, int> finish_file_beside(const FileBeside& beside, const std::filesystem::path& target,
                                            std::string_view bytes, std::optional<mode_t> mode);

// Both steps: `target` holds exactly `bytes` afterwards, or what it held before.
[[nodiscard]] std::expected<void, int> write_file_whole(const std::filesystem::path& target, std::string_view bytes,
                                          mode_t create_mode, std::optional<mode_t> mode);

// Flushes `folder`'s own entries (names made, renamed or removed in it) to the disk; the errno of
// the open or the flush that failed otherwise. An empty path is the current folder.
[[nodiscard]] std::expected<void, int> sync_folder(const std::filesystem::path& folder);

// Why a durable rename failed: the errno, and whether the file already has its new name (only
// the folder's flush failed, so a power loss may still undo the rename).
struct RenameFailure {
  int error = 0;
  bool renamed = false;
};

// Renames `from` to `to` (replacing it) and flushes `to`'s folder, so the new name is on the disk
// when this answers.
[[nodiscard]] std::expected<void, RenameFailure> rename_durably(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates `path` empty for its owner alone when nothing is there; a file already there is left
// as it is. The errno of a failed create otherwise.
[[nodiscard]] std::expected<void, int> create_private_file(const std::filesystem::path& path);

}  // namespace quill
