// scripts/check-layers on a small tree of its own: an include that reaches up a floor fails the
// check however it is spelt, and includes that point down, or at a library, pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

using quill::testing::CommandRun;

// Runs a copy of the check that stands in `root`/scripts, so it reads `root`/src.
CommandRun check(const fs::path& root) {
  fs::create_directories(root / "scripts");
  fs::copy_file(fs::path(QUILLSTEAD_SOURCE_DIR) / "scripts/check-layers", root / "scripts/check-layers",
                fs::copy_options::overwrite_existing);
  return quill::testing::run_command("bash '" + (root / "scripts/check-layers").string() + "'");
}

// A tree whose fees floor holds one file with the given text; academic stands above fees.
CommandRun check_fees_file(const std::string& text) {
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
    const CommandRun run = check_fees_file(c.text);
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
    const CommandRun run = check_fees_file(text);
    EXPECT_EQ(run.status, 0) << text << run.output;
  }
}

}  // namespace
