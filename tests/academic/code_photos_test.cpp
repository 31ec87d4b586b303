// The frame reader over real photographs of codes (tests/fixtures/code-photos/cases.json, the table
// the page's camera reader is held to as well): each card symbology read as its text, any other
// read as no code, by read_card_code; a photograph that stops the reader fails here as a crash.
// The read-code tool the browser tests use is that same reader behind a command line: it is held
// to its answers on one photograph of each kind, not made to read the whole table a second time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "academic/frame_reader.h"
#include "core/result.h"

extern char** environ;

namespace quill {
namespace {

namespace fs = std::filesystem;

const fs::path kPhotos = fs::path(QUILLSTEAD_SOURCE_DIR) / "tests/fixtures/code-photos";
constexpr std::string_view kNoCode = "SCAN_NOT_FOUND: No readable QR or barcode in the frame.";

struct PhotoCase {
  std::string file;
  std::string format;
  std::string text;
  // A card carries a QR code or a Code 128 barcode; nothing else is read.
  bool card_symbology() const { return format == "QR Code" || format == "Code 128"; }
};

std::vector<PhotoCase> photo_cases() {
  std::ifstream in(kPhotos / "cases.json");
  const Json table = Json::parse(in);
  std::vector<PhotoCase> cases;
  for (const Json& row : table.at("cases")) {
    cases.push_back({row.at("file").get<std::string>(), row.at("format").get<std::string>(),
                     row.at("text").get<std::string>()});
  }
  return cases;
}

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ToolRun {
  bool exited = false;  // false: ended by a signal
  int status = -1;
  std::string out;
  std::string err;
};

ToolRun run_read_code(const fs::path& picture, const fs::path& scratch) {
  const fs::path tool = fs::path(QUILLSTEAD_BINARY_DIR) / "read-code";
  const fs::path out = scratch / "out";
  const fs::path err = scratch / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string tool_text = tool.string();
  std::string picture_text = picture.string();
  std::vector<char*> argv = {tool_text.data(), picture_text.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, tool_text.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ToolRun run;
  if (spawned != 0) return run;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  run.out = text_of(out);
  run.err = text_of(err);
  return run;
}

TEST(CodePhotos, TheTableHoldsBothKindsOfFrame) {
  const auto cases = photo_cases();
  int cards = 0;
  for (const auto& c : cases) {
    EXPECT_TRUE(fs::is_regular_file(kPhotos / c.file)) << c.file;
    cards += c.card_symbology() ? 1 : 0;
  }
  EXPECT_GT(cards, 0);
  EXPECT_LT(cards, static_cast<int>(cases.size()));
}

TEST(CodePhotos, EachPhotographReadsAsItsCardCodeOrAsNoCode) {
  for (const auto& c : photo_cases()) {
    SCOPED_TRACE(c.file);
    const auto code = read_card_code(bytes_of(kPhotos / c.file));
    if (c.card_symbology()) {
      ASSERT_TRUE(code.has_value()) << code.error();
      EXPECT_EQ(*code, c.text);
    } else {
      ASSERT_FALSE(code.has_value()) << *code;
      EXPECT_EQ(code.error(), kNoCode);
    }
  }
}

TEST(CodePhotos, TheReadCodeToolAnswersAsTheReaderDoes) {
  // A folder of this run's own: another build's tests may be reading the same table at once.
  std::string pattern = (fs::path(::testing::TempDir()) / "code-photos-tool-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path scratch = pattern;
  // The first photograph of a card symbology and the first of another: the tool's text and exit
  // status for a code read and for none.
  std::vector<PhotoCase> both;
  for (const auto& c : photo_cases()) {
    if (std::ranges::none_of(both, [&](const PhotoCase& b) { return b.card_symbology() == c.card_symbology(); })) {
      both.push_back(c);
    }
  }
  ASSERT_EQ(both.size(), 2U);
  for (const auto& c : both) {
    SCOPED_TRACE(c.file);
    const ToolRun run = run_read_code(kPhotos / c.file, scratch);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    if (c.card_symbology()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, c.text + "\n");
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, std::string(kNoCode) + "\n");
    }
  }
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace quill
