#pragma once
// Leaves a process with no descriptor to spare, as a machine out of them would: the limit is
// lowered to the highest number open and every gap below it is filled.
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace quill::test {

// False when the limit could not be lowered.
inline bool use_up_descriptors() {
  // The limit counts descriptor numbers: below the highest one open, the gaps are filled too.
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  }
  const rlimit none_left{static_cast<rlim_t>(highest), static_cast<rlim_t>(highest)};
  if (::setrlimit(RLIMIT_NOFILE, &none_left) != 0) return false;
  while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
  }
  return true;
}

}  // namespace quill::test
