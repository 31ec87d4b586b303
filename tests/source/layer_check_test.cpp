// scripts/check-layers on a small tree of its own: an include that reaches up a floor fails the
// check however it is spelt, and includes that point down, or at a library, pass.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

struct CheckRun {
  int status = -1;
  std::string output;
};

// Runs a copy of the check that stands in `root`/scripts, so it reads `root`/src.
CheckRun check(const fs::path& root) {
  fs::create_directories(root / "scripts");
  fs::copy_file(fs::path(QUILLSTEAD_SOURCE_DIR) / "scripts/check-layers", root / "scripts/check-layers",
                fs::copy_options::overwrite_existing);
  const std::string command = "bash '" + (root / "scripts/check-layers").string() + "' 2>&1";
  CheckRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 512> buffer{};
  for (std::size_t got; (got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) run.output.append(buffer.data(), got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A tree whose fees floor holds one file with the given text; academic stands above fees.
CheckRun check_fees_file(const std::string& text) {
  quill::testing::TempDir dir;
  write(dir.path() / "src/core/result.h", "#pragma once\n");
  write(dir.path() / "src/academic/students.h", "#pragma once\n#include \"core/result.h\"\n");
  write(dir.path() / "src/academic/classes.h", "#pragma once\n");
  write(dir.path() / "src/fees/charges.cpp", text);
  return check(dir.path());
}

TEST(LayerCheck, AnIncludeUpAFloorFailsHoweverItIsSpeltAndOneItCannotReadFails) {
  constexpr const char* kUp = "academic stands above it";
  constexpr const char* kUnread = "fees/charges.cpp:2: an include the check cannot read";
  struct Case {
    const char* text;
    const char* words;  // in what the check prints
  };
  const Case cases[] = {
      {"#include \"academic/students.h\"\n", "fees/charges.cpp: includes \"academic/students.h\""},
      {"#include <academic/students.h>\n", kUp},
      {"  #include \"academic/classes.h\"\n", kUp},
      {"\t#include <academic/classes.h>\n", kUp},
      {"#  include \"academic/students.h\"\n", kUp},
      {"  #   include   <academic/students.h>  // the roster\n", kUp},
      {"#include\"academic/students.h\"\n", kUp},
      {"#include \"core/result.h\"\n#ifdef SOMETHING\n# include \"academic/classes.h\"\n#endif\n", kUp},
      // Spellings the compiler reads as well: a path through . and .., a line spliced with a
      // backslash, the digraph for #, a comment after the #.
      {"#include \"core/../academic/students.h\"\n", "includes \"core/../academic/students.h\" (academic/students.h)"},
      {"#include \"../academic/students.h\"\n", kUp},
      {"#include <./academic/../academic/classes.h>\n", kUp},
      {"#include \\\n  \"academic/students.h\"\n", kUp},
      {"#inc\\\nlude \"academic/students.h\"\n", kUp},
      {"%:include \"academic/students.h\"\n", kUp},
      {"  %:  include <academic/classes.h>\n", kUp},
      {"#/* the roster */include \"academic/students.h\"\n", kUp},
      // Where an include through a macro leads is not written out, so the check fails on it.
      {"#define ROSTER \"academic/students.h\"\n#include ROSTER\n", kUnread},
      {"#define ROSTER(name) <name>\n%:include ROSTER(academic/students.h)\n", kUnread},
      {"// mismatched marks\n#include \"core/result.h>\n", kUnread},
  };
  for (const Case& c : cases) {
    const CheckRun run = check_fees_file(c.text);
    EXPECT_EQ(run.status, 1) << c.text << run.output;
    EXPECT_NE(run.output.find(c.words), std::string::npos) << c.text << run.output;
  }
}

TEST(LayerCheck, IncludesDownwardOrOfLibrariesPass) {
  const char* const passing[] = {
      "#include \"core/result.h\"\n",
      "#include <core/result.h>\n",
      "  # include <date/tz.h>\n#include <string>\n",
      "// #include \"academic/students.h\" would reach up\n",
      "#include \"../core/result.h\"\n",
      "#include \"../academic/../core/result.h\"\n",
      "#include \\\n  <core/result.h>\n%:include <string>\n",
      "#include \"../../outside/tree.h\"\n",
      "#include \"camera_table.h\"  // written by the build\n",
  };
  for (const char* text : passing) {
    const CheckRun run = check_fees_file(text);
    EXPECT_EQ(run.status, 0) << text << run.output;
  }
}

}  // namespace
