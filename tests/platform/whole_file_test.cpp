// A file written whole: the target holds the new bytes or the old ones, never a part, and no file
// is left beside it either way.
#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quill {
namespace {

// Checks that a file is replaced by writing a temporary one beside it and renaming it over the
// target. Each test works in a temporary folder and looks at three things afterwards: the target's
// content, its mode where that matters, and the names left in the folder. Failures are provoked at
// the first step, at the rename and at the final flush of the folder. The last test takes the two
// halves, create_file_beside and finish_file_beside, one at a time.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const std::filesystem::path& file, const std::string& text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // text can be read back at once.
  std::ofstream(file, std::ios::binary) << text;
}

mode_t mode_of(const std::filesystem::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0);
  // Drops the file type bits and keeps the permissions with the set-id and sticky bits.
  return info.st_mode & 07777;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::ranges::sort(names);
  return names;
}

TEST(WholeFile, WritesNewAndReplacedFilesWithTheModeAsked) {
  struct Case {
    const char* name;
    bool existing;
    mode_t existing_mode;
    std::optional<mode_t> mode;
    mode_t expected_mode;
  };
  // The umask belongs to the whole process, so it is fixed for the cases and put back at the end.
  // With 022 a new file asked for with 0666 gets 0644.
  const mode_t umask_now = ::umask(022);
  // Without a mode the umask applies; a given mode is set exactly. The old file's mode is not
  // taken over by itself: the caller passes 0751 to keep it, and 0600 replaces 0644.
  const std::vector<Case> cases{
      {"new file, mode under the umask", false, 0, std::nullopt, 0644},
      {"new file, mode given", false, 0, 0600, 0600},
      {"replaced file, mode kept by the caller", true, 0751, 0751, 0751},
      {"replaced file made private", true, 0644, 0600, 0600},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    testing::TempDir dir;
    const auto target = dir.path() / "kept.txt";
    if (test.existing) {
      // Longer than the new text, so a file overwritten in place without truncation would show its
      // old tail.
      write_text(target, "old contents that are longer than the new");
      ASSERT_EQ(::chmod(target.c_str(), test.existing_mode), 0);
    }
    ASSERT_TRUE(write_file_whole(target, "new", 0666, test.mode).has_value());
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(mode_of(target), test.expected_mode);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept.txt"});
  }
  ::umask(umask_now);
}

TEST(WholeFile, AFailureLeavesTheOldTargetAndNothingBeside) {
  testing::TempDir dir;
  // A folder with something in it cannot be renamed over: the last step fails.
  const auto target = dir.path() / "folder";
  std::filesystem::create_directory(target);
  write_text(target / "inside.txt", "inside");
  const auto written = write_file_whole(target, "new", 0666, std::nullopt);
  ASSERT_FALSE(written.has_value());
  // Which errno a rename onto a filled folder gives depends on the system, so three are accepted.
  EXPECT_TRUE(written.error() == EISDIR || written.error() == ENOTEMPTY || written.error() == EEXIST)
      << written.error();
  EXPECT_EQ(read_text(target / "inside.txt"), "inside");
  // The temporary file had already been written when the rename failed; the listing shows that it
  // was removed again.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder"});

  // No folder to write beside: the first step fails with the open's own error.
  const auto nowhere = write_file_whole(dir.path() / "missing" / "file.txt", "new", 0666, std::nullopt);
  ASSERT_FALSE(nowhere.has_value());
  EXPECT_EQ(nowhere.error(), ENOENT);
}

// A folder this user may write in and pass through but not read: the file is made and renamed,
// and only the folder's flush, which must open the folder, fails. Root reads every folder, so the
// writer runs as another user, which needs root to become.
TEST(WholeFile, AFolderThatCannotBeFlushedIsReportedNotPromised) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  constexpr uid_t kOtherUser = 65534;
  testing::TempDir dir;
  // The other user has to pass through this folder and every one above it to reach the target. The
  // loop skips the test if a parent lacks the search bit for others.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  for (auto up = dir.path().parent_path(); up != up.root_path(); up = up.parent_path()) {
    struct stat info {};
    ASSERT_EQ(::stat(up.c_str(), &info), 0);
    if ((info.st_mode & S_IXOTH) == 0) GTEST_SKIP() << up << " cannot be passed by another user";
  }
  const auto folder = dir.path() / "write-only";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
  // 0300 gives the owner write and search but no read: files can be created and renamed inside,
  // but opening the folder itself fails with EACCES.
  ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
  const auto target = folder / "kept.txt";

  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    int (*write)(const std::filesystem::path& target);  // the errno answered, 0 for success
  };
  const Case cases[] = {
      {"a file written whole",
       [](const std::filesystem::path& target) {
         auto written = write_file_whole(target, "new", 0600, std::nullopt);
         return written ? 0 : written.error();
       }},
      {"a durable rename",
       [](const std::filesystem::path& target) {
         const auto from = target.parent_path() / "from.txt";
         const int fd = ::open(from.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
         // Trouble in the preparation answers -1, which leaves the child as exit status 255 and
         // cannot be mistaken for EACCES.
         if (fd < 0 || ::write(fd, "new", 3) != 3 || ::close(fd) != 0) return -1;
         auto renamed = rename_durably(from, target);
         if (renamed) return 0;
         // The error must also say that the rename itself took place. If it does not, -2 becomes
         // status 254 and the test fails.
         return renamed.error().renamed ? renamed.error().error : -2;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Giving up root cannot be undone in a process, so each case runs in a child and the parent
    // stays root. The child leaves through _exit, which skips the exit handlers and buffered
    // output it inherited from the test program.
    const pid_t child = ::fork();
    if (child == 0) {
      // The group goes first: after setuid the process no longer has the right to change it.
      if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(200);
      ::_exit(c.write(target) & 0xff);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EACCES) << "the folder's flush was not reported";
    // The new content is in place although an error was reported: the failure concerns the flush,
    // not the rename.
    EXPECT_EQ(read_text(target), "new");
    // Clears the target so that the next case cannot pass on the file this one wrote.
    std::filesystem::remove(target);
  }
}

TEST(WholeFile, FilesBesideHaveNamesOfTheirOwn) {
  testing::TempDir dir;
  const auto target = dir.path() / "program";
  // Two files for one target exist at the same time, as with two writers at once, so their names
  // must differ.
  auto first = create_file_beside(target, 0600);
  auto second = create_file_beside(target, 0600);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(first->path, second->path);
  EXPECT_EQ(first->path.parent_path(), dir.path());
  // rfind with position 0 tests for a prefix: a dot, the target's name and another dot, followed
  // by a part that differs between the two.
  EXPECT_EQ(first->path.filename().string().rfind(".program.", 0), 0u);
  ASSERT_TRUE(finish_file_beside(*first, target, "one", std::nullopt).has_value());
  ASSERT_TRUE(finish_file_beside(*second, target, "two", std::nullopt).has_value());
  // Each finish renames its own file over the target, so the later one wins whole and neither
  // temporary name remains.
  EXPECT_EQ(read_text(target), "two");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"program"});
}

}  // namespace
}  // namespace quill
