/*
 * Loops over write(2), advancing by the count each call accepted, until the buffer is used up; an
 * empty buffer succeeds without a call.
 */
#include "platform/fd_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quill {

bool write_all(int fd, std::string_view bytes) {
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace quill
