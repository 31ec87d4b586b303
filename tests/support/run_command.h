#pragma once
// Runs a shell command line and keeps what it printed (standard output and error together) and
// how it ended, for tests that drive the project's scripts.
#include <string>

namespace quill::testing {

struct CommandRun {
  int status = -1;  // the exit code; -1 when the command did not exit normally
  std::string output;
};

CommandRun run_command(const std::string& command_line);

}  // namespace quill::testing
