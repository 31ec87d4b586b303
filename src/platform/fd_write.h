#pragma once
// Writing a whole buffer to a file descriptor.
#include <string_view>

namespace quill {

// Writes every byte, going on after short writes and interrupted calls; false on the first
// other failure, with errno as the failing write left it.
[[nodiscard]] bool write_all(int fd, std::string_view bytes);

}  // namespace quill
