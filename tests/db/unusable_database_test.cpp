// Start-up against database files it must not take: a full disk, a file that cannot be written,
// another program's file and a newer version's file. Each is refused with a message (never a
// signal) and keeps every byte. The disks are small file systems mounted for the test, so these
// cases need the right to mount (CI runs as root) and are skipped without it.
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <utility>
#include <vector>

#include "db/database_file.h"
#include "db/schema.h"
#include "db/sql.h"
#include "setup.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// ---- small file systems ----

// A file system mounted for one test at `folder`, unmounted when the object dies. `ok()` is false
// (with the reason) where this machine does not let the test mount.
class Mounted {
 public:
  // A tmpfs of `bytes`.
  static Mounted tmpfs(const std::filesystem::path& folder, std::size_t bytes) {
    Mounted mounted(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      mounted.reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    } else {
      mounted.mounted_ = true;
    }
    return mounted;
  }

  // An ext4 file system of `bytes` in an image file, with 1 KiB blocks (what mkfs gives any small
  // disk): smaller than a memory page, so a page of a mapped file can be partly unallocated.
  static Mounted ext4(const std::filesystem::path& folder, const std::filesystem::path& image, std::size_t bytes) {
    Mounted mounted(folder);
    {
      std::ofstream out(image, std::ios::binary);
    }
    std::filesystem::resize_file(image, bytes);
    const std::string make = "mkfs.ext4 -q -F -b 1024 '" + image.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      mounted.reason_ = "mkfs.ext4 is not available";
      return mounted;
    }
    const std::string mount = "mount -o loop '" + image.string() + "' '" + folder.string() + "' >/dev/null 2>&1";
    if (std::system(mount.c_str()) != 0) {
      mounted.reason_ = "cannot mount a loop device here";
      return mounted;
    }
    mounted.mounted_ = true;
    return mounted;
  }

  Mounted(Mounted&& other) noexcept
      : folder_(std::move(other.folder_)), mounted_(std::exchange(other.mounted_, false)), reason_(other.reason_) {}
  ~Mounted() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool ok() const { return mounted_; }
  const std::string& reason() const { return reason_; }

  bool remount_read_only() {
    return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  explicit Mounted(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
  }
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string reason_;
};

// Writes until the file system has not one byte left.
void fill_disk(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::vector<char> chunk(64 * 1024, 'x');
  for (std::size_t size : {chunk.size(), std::size_t{1024}, std::size_t{1}}) {
    while (::write(fd, chunk.data(), size) > 0) {
    }
  }
  ::fsync(fd);
  ::close(fd);
}

// ---- starts in a child process, so a signal is a failed test rather than the end of the run ----

struct ChildStart {
  bool exited = false;
  int code = -1;
  int signal = 0;
  std::string message;  // what the start wrote to its error stream
};

// Runs `body` in a child process; the text it answers is its error stream, and a text means the
// child exits 101. Only for what the engine does below a start: a start's own exit is the
// program's (start_program).
ChildStart run_in_child(const std::function<std::optional<std::string>()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (auto message = body()) {
      [[maybe_unused]] auto written = ::write(pipe_fds[1], message->data(), message->size());
      ::_exit(101);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  ChildStart result;
  char buffer[512];
  ssize_t n = 0;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.message.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

// A start in a child process, made to leave a scene behind: `then` runs after a successful start,
// and the child ends without closing anything, as a killed program would.
ChildStart start_in_child(const SetupOptions& options, void (*then)(AppState&) = nullptr) {
  return run_in_child([&]() -> std::optional<std::string> {
    auto state = setup_application(options);
    if (!state) return "Could not start Quillstead: " + state.error() + "\n";
    if (then != nullptr) then(**state);
    ::_exit(0);
  });
}

// A start of the program itself (the headless build of it) on `data_folder`: its exit status and
// what it wrote to its error stream. A start that serves instead is stopped and reported so.
struct ProgramStart {
  bool served = false;
  bool exited = false;
  int code = -1;
  int signal = 0;
  std::string message;
};

std::string read_all(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// `as_user`, where given, is the user the program runs as (the test runs as root to become it).
ProgramStart start_program(const std::filesystem::path& data_folder, std::optional<uid_t> as_user = std::nullopt) {
  const std::string program = QUILLSTEAD_BINARY_DIR "/institute-harness";
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    if (as_user && (::setgid(*as_user) != 0 || ::setuid(*as_user) != 0)) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), "--data-dir", data_folder.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  ProgramStart result;
  // The program writes one line once it serves; a refused start ends with nothing written there.
  char first = 0;
  while (true) {
    const ssize_t n = ::read(out[0], &first, 1);
    if (n < 0 && errno == EINTR) continue;
    result.served = n == 1;
    break;
  }
  if (result.served) ::kill(child, SIGKILL);
  ::close(out[0]);
  result.message = read_all(err[0]);
  ::close(err[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

// The program itself started on `data_folder` and serving, until it is killed.
struct RunningProgram {
  pid_t pid = -1;
  explicit RunningProgram(const std::filesystem::path& data_folder) {
    const std::string program = QUILLSTEAD_BINARY_DIR "/institute-harness";
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::execl(program.c_str(), program.c_str(), "--data-dir", data_folder.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char first = 0;
    ssize_t n = 0;
    while ((n = ::read(out[0], &first, 1)) < 0 && errno == EINTR) {
    }
    ::close(out[0]);
    if (n != 1) stop();
  }
  bool serving() const { return pid > 0; }
  // Killed, as a program that stops without closing anything.
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
  }
  ~RunningProgram() { stop(); }
};

SetupOptions options_for(const std::filesystem::path& data_folder) {
  SetupOptions options;
  options.data_folder = data_folder;
  options.clock = std::make_shared<FixedClock>(std::chrono::sys_days{std::chrono::year{2025} / 3 / 31} + 20h);
  return options;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A file made with the engine alone, outside this program, in the engine's default journal mode.
void make_file(const std::filesystem::path& path, std::string_view script) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  SqliteHandle db(raw);
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db.get(), std::string(script).c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
}

// ---- a full disk ----

void write_marker(AppState& state) {
  auto repository = lock_repository(state);
  if (!repository) ::_exit(3);
  if (!execute((*repository)->db(), "INSERT INTO settings(key,value) VALUES('marker','kept')")) ::_exit(4);
}

// The program stopped without closing, so its log and shared-memory files stay beside the
// database; then the disk fills to the last byte.
void leave_log_on_full_disk(const std::filesystem::path& folder, const std::filesystem::path& filler) {
  const ChildStart first = start_in_child(options_for(folder), write_marker);
  ASSERT_TRUE(first.exited && first.code == 0) << first.message << " signal " << first.signal;
  ASSERT_TRUE(std::filesystem::exists(folder / "institute.sqlite-wal"));
  ASSERT_TRUE(std::filesystem::exists(folder / "institute.sqlite-shm"));
  fill_disk(filler);
}

void expect_everything_in_place(const std::filesystem::path& folder) {
  auto state = setup_application(options_for(folder));
  ASSERT_TRUE(state.has_value()) << state.error();
  auto repository = lock_repository(**state);
  ASSERT_TRUE(repository.has_value());
  sqlite3* db = (*repository)->db();
  EXPECT_EQ(schema_version(db).value_or(-1), kSchemaVersion);
  EXPECT_EQ(quick_check(db).value_or(""), "ok");
  auto marker = query_rows(db, "SELECT value FROM settings WHERE key='marker'");
  ASSERT_TRUE(marker.has_value());
  ASSERT_EQ(marker->size(), 1u);
  EXPECT_EQ((*marker)[0]["value"], "kept");
}

// The scene both full-disk cases share: a disk of their own on which the program left its log,
// filled to the last byte. `attempt` runs there twice (the second meets whatever the first left);
// then space is freed and the next start must find everything in place.
void on_full_disk_with_log(const std::function<void(const std::filesystem::path& folder)>& attempt) {
  testing::TempDir temp;
  Mounted disk = Mounted::ext4(temp.path() / "disk", temp.path() / "disk.img", 8 << 20);
  if (!disk.ok()) GTEST_SKIP() << disk.reason();
  const auto folder = temp.path() / "disk" / "app.ulvara.institute";
  leave_log_on_full_disk(folder, temp.path() / "disk" / "filler");
  if (::testing::Test::HasFatalFailure()) return;

  for (int round = 0; round < 2; ++round) ASSERT_NO_FATAL_FAILURE(attempt(folder));

  std::filesystem::remove(temp.path() / "disk" / "filler");
  expect_everything_in_place(folder);
}

TEST(UnusableDatabase, AFullDiskStopsStartUpWithAMessageAndTheNextStartFindsEverything) {
  on_full_disk_with_log([](const std::filesystem::path& folder) {
    const ProgramStart full = start_program(folder);
    ASSERT_FALSE(full.served) << "the program started on a full disk";
    ASSERT_TRUE(full.exited) << "the start on a full disk ended with signal " << full.signal;
    EXPECT_EQ(full.code, 101);
    EXPECT_EQ(full.message, "Could not start Quillstead: The disk holding the data folder is full: " + folder.string() +
                                ". Free some space on it and start again.\n");
  });
}

// Below the start-up check: the engine recovering the log maps its shared-memory file, and on a
// full disk a store into a page of that mapping without a block behind it would raise SIGBUS.
TEST(UnusableDatabase, ALogLeftOnAFullDiskIsReadWithoutASignal) {
  on_full_disk_with_log([](const std::filesystem::path& folder) {
    const ChildStart read = run_in_child([&]() -> std::optional<std::string> {
      auto db = open_connection(folder / "institute.sqlite");
      if (!db) return db.error().message;
      auto rows = query_rows_raw(db->get(), "SELECT value FROM settings WHERE key='marker'");
      if (!rows) return rows.error().message;
      return std::nullopt;
    });
    ASSERT_TRUE(read.exited) << "reading on a full disk ended with signal " << read.signal;
    // The blocks the engine gave back when it cut the file down are found again, or the read
    // says the disk is full; either way the process lives.
    if (read.code != 0) {
      EXPECT_EQ(read.message, "database or disk is full");
    }
  });
}

// ---- a disk that fills as the log's index must grow ----

constexpr std::int64_t kPageSize = 4096;
constexpr std::int64_t kFrameBytes = kPageSize + 24;

// Frames in the log, from its length (a 32-byte header, then one frame per page written).
std::int64_t log_frames(const std::filesystem::path& log) {
  std::error_code ec;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(log, ec));
  return ec || size < 32 ? 0 : (size - 32) / kFrameBytes;
}

std::int64_t free_bytes(const std::filesystem::path& folder) {
  struct statvfs info{};
  if (::statvfs(folder.c_str(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.f_bfree) * static_cast<std::int64_t>(info.f_frsize);
}

// A reader in a process of its own holding one snapshot, so no checkpoint passes it and the log
// only grows. It ends, without closing anything, when its pipe closes.
class OutsideReader {
 public:
  explicit OutsideReader(const std::filesystem::path& file) {
    int ready[2];
    int hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      auto db = open_connection(file);
      char answer = '0';
      if (db && execute_script(db->get(), "BEGIN") && query_rows_raw(db->get(), "SELECT count(*) FROM settings")) {
        answer = '1';
      }
      [[maybe_unused]] auto written = ::write(ready[1], &answer, 1);
      char ignored = 0;
      while (::read(hold[0], &ignored, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char answer = '0';
    reading_ = ::read(ready[0], &answer, 1) == 1 && answer == '1';
    ::close(ready[0]);
  }
  ~OutsideReader() { stop(); }
  bool reading() const { return reading_; }
  void stop() {
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool reading_ = false;
};

// The log's index grows by one 32 KiB region of the shared-memory file every 4,096 frames (the
// first region holds 4,062 beside the index's header). A write whose frames cross into a new region
// on a disk with room for its frames but not for that region must fail as a whole: if its frames
// land first, a write answered as failed comes back when the next start reads the log.
TEST(UnusableDatabase, AWriteThatFailsAsTheLogIndexGrowsIsNotThereAfterARestart) {
  constexpr std::int64_t kLastFrameOfFirstRegion = 4062;
  testing::TempDir temp;
  Mounted disk = Mounted::ext4(temp.path() / "disk", temp.path() / "disk.img", 64 << 20);
  if (!disk.ok()) GTEST_SKIP() << disk.reason();
  const auto folder = temp.path() / "disk" / "app.ulvara.institute";
  const auto file = folder / "institute.sqlite";
  const auto log = folder / "institute.sqlite-wal";
  const auto filler = temp.path() / "disk" / "filler";
  {
    auto state = setup_application(options_for(folder));
    ASSERT_TRUE(state.has_value()) << state.error();
  }
  OutsideReader reader(file);
  ASSERT_TRUE(reader.reading());

  // The writer, as the program: it ends without closing anything, as a program stopped after the
  // failure would. Its answer: how the last write went.
  const ChildStart writer = run_in_child([&]() -> std::optional<std::string> {
    auto db = open_connection(file);
    if (!db) return "open: " + db.error().message;
    sqlite3* raw = db->get();
    // One write of a few frames, to learn how many; it stays.
    const std::int64_t before = log_frames(log);
    if (!execute(raw, "INSERT INTO settings(key,value) VALUES('probe',hex(randomblob(8000)))")) return "probe failed";
    const std::int64_t per_write = log_frames(log) - before;
    if (per_write < 2 || per_write > 6) return "a write took " + std::to_string(per_write) + " frames";
    // Bulk up to just below the end of the first region, then single frames to the exact place
    // from which the next write of that size crosses into the second.
    const std::int64_t target = kLastFrameOfFirstRegion - per_write + 2;
    const std::int64_t bulk_pages = target - log_frames(log) - 40;
    if (!execute(raw, "INSERT INTO settings(key,value) VALUES('bulk',randomblob(?))", {(bulk_pages - 10) * kPageSize})) {
      return "bulk failed";
    }
    for (int step = 0; log_frames(log) < target; ++step) {
      if (!execute(raw, "INSERT OR REPLACE INTO settings(key,value) VALUES('step',?)", {std::to_string(step)})) {
        return "step failed";
      }
    }
    if (log_frames(log) >= kLastFrameOfFirstRegion) return "the log holds " + std::to_string(log_frames(log)) + " frames";
    // Room for the write's frames and a few blocks more, but not for a new index region.
    // (ext4 keeps some blocks that count as free for its own use: those stay out of the count.)
    fill_disk(filler);
    const std::int64_t kept = free_bytes(folder);
    const std::int64_t room = per_write * kFrameBytes + 8 * 1024;
    ::truncate(filler.c_str(), static_cast<off_t>(std::filesystem::file_size(filler)) - room);
    ::sync();
    if (const std::int64_t free = free_bytes(folder) - kept; free < room - 2048 || free >= room + 24 * 1024) {
      return "the disk has " + std::to_string(free) + " bytes free";
    }
    auto last = execute(raw, "INSERT INTO settings(key,value) VALUES('payment',hex(randomblob(8000)))");
    if (last) return "the write on a full disk was saved";
    return "failed: " + last.error().message;
  });
  reader.stop();
  ASSERT_TRUE(writer.exited) << "signal " << writer.signal;
  // Refused for want of space, in the same words whichever of the engine's calls met the full disk
  // first (some answer only "disk I/O error").
  ASSERT_EQ(writer.message, "failed: The disk holding " + folder.string() +
                                " is full, so nothing could be saved. Free some space on it and try again.");

  std::filesystem::remove(filler);
  auto db = open_connection(file);
  ASSERT_TRUE(db.has_value()) << db.error().message;
  auto rows = query_rows(db->get(), "SELECT key FROM settings WHERE key IN ('probe','bulk','payment') ORDER BY key");
  ASSERT_TRUE(rows.has_value()) << rows.error();
  std::vector<std::string> keys;
  for (const Json& row : *rows) keys.push_back(row["key"].get<std::string>());
  EXPECT_EQ(keys, (std::vector<std::string>{"bulk", "probe"})) << "a write answered as failed came back";
  EXPECT_EQ(quick_check(db->get()).value_or(""), "ok");
}

// ---- a damaged file ----

std::string damaged_text(const std::filesystem::path& file) {
  return "The database file is damaged: " + file.string() +
         ". Close the program and put a backup in its place: a backup file you saved, or the newest copy in the "
         "update-backups folder beside it. Remove institute.sqlite-wal and institute.sqlite-shm from the folder too, "
         "so nothing of the damaged file is read back.";
}

// A database made by a first start, with students, then closed.
void make_database_with_students(const std::filesystem::path& folder) {
  auto state = setup_application(options_for(folder));
  ASSERT_TRUE(state.has_value()) << state.error();
  auto repository = lock_repository(**state);
  ASSERT_TRUE(repository.has_value());
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(execute((*repository)->db(),
                        "INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'2026-01-01T00:00:00+00:00')",
                        {"s" + std::to_string(i), "Student " + std::to_string(i), "C" + std::to_string(i)}));
  }
}

void overwrite(const std::filesystem::path& file, std::int64_t offset, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

std::int64_t root_page(const std::filesystem::path& file, std::string_view index) {
  auto db = open_connection(file, SQLITE_OPEN_READONLY);
  if (!db) return -1;
  auto rows = query_rows(db->get(), "SELECT rootpage FROM sqlite_master WHERE name=?", {std::string(index)});
  return rows && rows->size() == 1 ? (*rows)[0]["rootpage"].get<std::int64_t>() : -1;
}

// Files the engine cannot read as a database, and odd things in the database file's place: what
// the engine answers for these ("file is not a database", "unsupported file format", "unable to
// open database file") names neither the file nor the way back; the program's start does, exits
// 101 and changes nothing.
TEST(UnusableDatabase, WhatCannotBeReadInTheFilesPlaceStopsStartUpNamingTheFileAndTheWayBack) {
  struct Case {
    const char* name;
    // Puts the thing in place of `file` and answers the words after "Could not start Quillstead: ".
    std::string (*arrange)(const std::filesystem::path& file);
  };
  // A database made by a first start, closed (no log beside it), then cut or overwritten.
  static const auto damaged = [](const std::filesystem::path& file, void (*damage)(const std::filesystem::path&)) {
    make_database_with_students(file.parent_path());
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
    damage(file);
    return damaged_text(file);
  };
  const Case cases[] = {
      {"a file truncated inside its first page",
       [](const std::filesystem::path& file) {
         return damaged(file, [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 100); });
       }},
      {"a file cut to nothing but a torn header",
       [](const std::filesystem::path& file) {
         return damaged(file, [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 40); });
       }},
      {"a text file",
       [](const std::filesystem::path& file) {
         return damaged(file, [](const std::filesystem::path& f) {
           std::ofstream(f, std::ios::trunc) << std::string(40, '=') << "\nname,phone\nNimal Perera,0771234567\n";
         });
       }},
      {"a damaged first page",
       [](const std::filesystem::path& file) {
         return damaged(file, [](const std::filesystem::path& f) { overwrite(f, 100, std::string(8, '\xff')); });
       }},
      {"a header giving a schema format the engine does not read",
       [](const std::filesystem::path& file) {
         return damaged(file, [](const std::filesystem::path& f) { overwrite(f, 44, std::string("\x00\x00\x00\x09", 4)); });
       }},
      {"a folder",
       [](const std::filesystem::path& file) {
         std::filesystem::create_directories(file / "inside");
         return "The database file is a folder: " + file.string() +
                ". Close the program, move that folder out of the data folder and put a backup in its place: a "
                "backup file you saved, or the newest copy in the update-backups folder beside it.";
       }},
      {"a link to a file that is not there",
       [](const std::filesystem::path& file) {
         std::filesystem::create_directories(file.parent_path());
         const auto gone = file.parent_path().parent_path() / "usb" / "institute.sqlite";
         std::filesystem::create_symlink(gone, file);
         return "The database file is a link to a file that is not there: " + file.string() + " points to " +
                gone.string() +
                ". Close the program and put the database file back where the link points, or put a backup in the "
                "link's place: a backup file you saved, or the newest copy in the update-backups folder beside it.";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    const auto folder = temp.path() / "app.ulvara.institute";
    const auto file = folder / "institute.sqlite";
    const std::string words = c.arrange(file);
    if (::testing::Test::HasFatalFailure()) return;
    const auto names_before = files_in(folder);
    const bool regular = std::filesystem::is_regular_file(file);
    const std::string before = regular ? file_bytes(file) : "";

    const ProgramStart start = start_program(folder);
    ASSERT_FALSE(start.served) << "the program started";
    ASSERT_TRUE(start.exited) << "signal " << start.signal;
    EXPECT_EQ(start.code, 101);
    EXPECT_EQ(start.message, "Could not start Quillstead: " + words + "\n");
    EXPECT_EQ(files_in(folder), names_before);
    EXPECT_EQ(std::filesystem::is_regular_file(file), regular);
    if (regular) {
      EXPECT_TRUE(file_bytes(file) == before) << "the file changed";
    }
  }
}

// Damage where start-up does not look: the program starts, and every read or write that meets
// the damage answers with the same words, in plain and in coded form, without writing.
TEST(UnusableDatabase, ADamagedIndexIsNamedByEveryAnswerThatMeetsIt) {
  testing::TempDir temp;
  const auto folder = temp.path() / "app.ulvara.institute";
  ASSERT_NO_FATAL_FAILURE(make_database_with_students(folder));
  const auto file = folder / "institute.sqlite";
  const std::int64_t page = root_page(file, "students_by_name");
  ASSERT_GT(page, 1);
  // The index's root page gets a page type the engine does not know.
  overwrite(file, (page - 1) * 4096, std::string(1, '\x7f'));
  const std::string before = file_bytes(file);

  {
    auto state = setup_application(options_for(folder));
    ASSERT_TRUE(state.has_value()) << state.error();
    auto repository = lock_repository(**state);
    ASSERT_TRUE(repository.has_value());
    sqlite3* db = (*repository)->db();
    struct Case {
      const char* name;
      const char* sql;
    };
    const Case cases[] = {
        {"a list by name", "SELECT id FROM students ORDER BY name COLLATE NOCASE,id"},
        {"a new student", "INSERT INTO students(id,name,card_code,created_at) VALUES('n1','New','N1','2026-02-01')"},
        {"a renamed student", "UPDATE students SET name='Renamed' WHERE id='s7'"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      auto plain = query_rows(db, c.sql);
      ASSERT_FALSE(plain.has_value());
      EXPECT_EQ(plain.error(), damaged_text(file));
      auto coded = query_rows_raw(db, c.sql);
      ASSERT_FALSE(coded.has_value());
      EXPECT_EQ(academic_db_error(coded.error()), "DATABASE: " + damaged_text(file));
    }
  }
  EXPECT_TRUE(file_bytes(file) == before) << "the damaged file was written";
}

// ---- two programs on one data folder ----

// Two programs writing one database answer each other's writes with "busy" now and then, so a
// second one refuses to start, naming the folder, and changes nothing; once the first has ended,
// however it ended, the next start serves.
TEST(UnusableDatabase, ASecondProgramOnTheSameDataFolderIsRefusedNamingIt) {
  testing::TempDir temp;
  const auto folder = temp.path() / "app.ulvara.institute";
  RunningProgram first(folder);
  ASSERT_TRUE(first.serving());
  const std::string words = "The data folder is open in another copy of the program: " + folder.string() +
                            ". Only one copy can use it at a time. Close the other copy (it may be running in "
                            "another session of this user) and start again.";
  const auto names_before = files_in(folder);
  const std::string database_before = file_bytes(folder / "institute.sqlite");

  const ProgramStart second = start_program(folder);
  EXPECT_FALSE(second.served) << "a second program started on the same data folder";
  EXPECT_TRUE(second.exited) << "signal " << second.signal;
  EXPECT_EQ(second.code, 101);
  EXPECT_EQ(second.message, "Could not start Quillstead: " + words + "\n");
  // The program's own start (the window's) holds the folder the same way.
  SetupOptions held = options_for(folder);
  held.hold_data_folder = true;
  auto state = setup_application(held);
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error(), words);
  EXPECT_EQ(files_in(folder), names_before);
  EXPECT_TRUE(file_bytes(folder / "institute.sqlite") == database_before) << "the refused starts wrote to the file";

  first.stop();
  const ProgramStart after = start_program(folder);
  EXPECT_TRUE(after.served) << after.message;
}

// ---- a file that cannot be written ----

TEST(UnusableDatabase, AFileThatCannotBeWrittenIsRefusedAtStartUp) {
  struct Case {
    const char* name;
    // Makes the database file unwritable; false when this machine cannot do it.
    bool (*lock)(Mounted&, const std::filesystem::path&);
    void (*unlock)(const std::filesystem::path&);
    // What stands in the way and what to do, after the words that name the file.
    std::string (*cause)(const std::filesystem::path& file);
    bool log_left = false;  // a stopped program's log beside the file
  };
  const auto read_only_disk = [](const std::filesystem::path& file) {
    const std::string folder = file.parent_path().string();
    return "The disk holding " + folder + " is read-only, as a failing disk turns itself. Copy " + folder +
           " to another disk and have this one checked, or make the disk writable again, and start again.";
  };
  static const Case cases[] = {
      {"read-only disk", [](Mounted& disk, const std::filesystem::path&) { return disk.remount_read_only(); },
       [](const std::filesystem::path&) {}, read_only_disk},
      {"read-only disk with a stopped program's log",
       [](Mounted& disk, const std::filesystem::path&) { return disk.remount_read_only(); },
       [](const std::filesystem::path&) {}, read_only_disk, true},
      {"immutable file",
       [](Mounted&, const std::filesystem::path& file) {
         const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
         int flags = 0;
         const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
         if (fd >= 0) ::close(fd);
         return done;
       },
       [](const std::filesystem::path& file) {
         const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
         int flags = 0;
         if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
           flags &= ~FS_IMMUTABLE_FL;
           ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
         }
         if (fd >= 0) ::close(fd);
       },
       [](const std::filesystem::path&) {
         return std::string("It is marked unchangeable (immutable). Have that mark removed (chattr -i) and start again.");
       }},
  };
  std::string not_possible_here;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    Mounted disk = Mounted::tmpfs(temp.path() / "disk", 16 << 20);
    if (!disk.ok()) GTEST_SKIP() << disk.reason();
    const auto folder = temp.path() / "disk" / "app.ulvara.institute";
    ASSERT_TRUE(setup_application(options_for(folder)).has_value());
    if (c.log_left) {
      // A program stopped without closing: its log stays beside the file.
      const ChildStart stopped = start_in_child(options_for(folder), [](AppState& state) {
        auto repository = lock_repository(state);
        static_cast<void>(execute((*repository)->db(), "INSERT INTO settings(key,value) VALUES('left','1')"));
      });
      ASSERT_TRUE(stopped.exited && stopped.code == 0) << stopped.message;
      ASSERT_TRUE(std::filesystem::exists(folder / "institute.sqlite-wal"));
    }
    const auto file = folder / "institute.sqlite";
    const std::string before = file_bytes(file);
    const auto names_before = files_in(folder);
    if (!c.lock(disk, file)) {
      not_possible_here += std::string(not_possible_here.empty() ? "" : ", ") + c.name;
      continue;
    }
    const ProgramStart start = start_program(folder);
    c.unlock(file);
    ASSERT_FALSE(start.served) << "the program started on a file it cannot write";
    ASSERT_TRUE(start.exited) << "signal " << start.signal;
    EXPECT_EQ(start.code, 101);
    EXPECT_EQ(start.message,
              "Could not start Quillstead: The database file cannot be written: " + file.string() + ". " + c.cause(file) + "\n");
    EXPECT_TRUE(file_bytes(file) == before) << "the file changed";
    EXPECT_EQ(files_in(folder), names_before);
  }
  // Said plainly rather than passed: the immutable flag needs the right to set it.
  if (!not_possible_here.empty()) GTEST_SKIP() << "this machine cannot make: " << not_possible_here;
}

// ---- a data folder this user cannot write ----

bool set_immutable(const std::filesystem::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (fd >= 0) ::close(fd);
  return done;
}

// Whether another user can reach `folder` through every folder above it.
bool reachable_by_others(const std::filesystem::path& folder) {
  for (auto up = folder; up != up.root_path(); up = up.parent_path()) {
    struct stat info{};
    if (::stat(up.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

// The user the program runs as in these cases, and another one.
constexpr uid_t kUser = 65534;
constexpr uid_t kOtherUser = 65533;

// What the system would say ("unable to open database file", "Operation not permitted") names
// nothing; start-up names the folder or file and who can change it, and changes nothing.
TEST(UnusableDatabase, AFolderThisUserCannotWriteIsNamedWithWhatToDo) {
  if (::geteuid() != 0) GTEST_SKIP() << "these cases need root to make and to become another user";
  struct Case {
    const char* name;
    bool own_disk;  // on a disk of its own, whose file system keeps the immutable flag
    // Makes the folder unusable and answers the user the program runs as; none when this machine
    // cannot.
    std::optional<std::optional<uid_t>> (*lock)(const std::filesystem::path& folder);
    void (*unlock)(const std::filesystem::path& folder);
    std::string (*words)(const std::filesystem::path& folder);
  };
  const Case cases[] = {
      {"an immutable folder", true,
       [](const std::filesystem::path& folder) -> std::optional<std::optional<uid_t>> {
         if (!set_immutable(folder, true)) return std::nullopt;
         return std::optional<uid_t>();
       },
       [](const std::filesystem::path& folder) { set_immutable(folder, false); },
       [](const std::filesystem::path& folder) {
         return "The data folder cannot be written: " + folder.string() +
                ". It is marked unchangeable (immutable). Have that mark removed (chattr -i) and start again.";
       }},
      {"a folder of another user", false,
       [](const std::filesystem::path& folder) -> std::optional<std::optional<uid_t>> {
         if (::chown(folder.c_str(), kOtherUser, kOtherUser) != 0) return std::nullopt;
         return std::optional<uid_t>(kUser);
       },
       [](const std::filesystem::path&) {},
       [](const std::filesystem::path& folder) {
         return "The data folder cannot be written: " + folder.string() +
                ". It belongs to another user. Make this user its owner, or give this user permission to write in "
                "it, and start again.";
       }},
      {"root's files in the user's folder", false,
       [](const std::filesystem::path& folder) -> std::optional<std::optional<uid_t>> {
         if (::chown(folder.c_str(), kUser, kUser) != 0) return std::nullopt;
         return std::optional<uid_t>(kUser);
       },
       [](const std::filesystem::path&) {},
       [](const std::filesystem::path& folder) {
         return "A file of the database belongs to another user, so this user cannot use it: " +
                (folder / "institute.sqlite").string() + ". Make this user the owner of the files in " +
                folder.string() + ", or give this user permission to read and write them, and start again.";
       }},
  };
  std::string not_possible_here;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    std::optional<Mounted> disk;
    std::filesystem::path base = temp.path();
    if (c.own_disk) {
      disk.emplace(Mounted::ext4(temp.path() / "disk", temp.path() / "disk.img", 8 << 20));
      if (!disk->ok()) {
        not_possible_here += std::string(not_possible_here.empty() ? "" : ", ") + c.name;
        continue;
      }
      base = temp.path() / "disk";
    }
    const auto folder = base / "app.ulvara.institute";
    ASSERT_NO_FATAL_FAILURE(make_database_with_students(folder));
    const auto file = folder / "institute.sqlite";
    const std::string before = file_bytes(file);
    const auto names_before = files_in(folder);
    const auto as_user = c.lock(folder);
    if (!as_user || (*as_user && !reachable_by_others(folder.parent_path()))) {
      c.unlock(folder);
      not_possible_here += std::string(not_possible_here.empty() ? "" : ", ") + c.name;
      continue;
    }
    const ProgramStart start = start_program(folder, *as_user);
    c.unlock(folder);
    ASSERT_FALSE(start.served) << "the program started on a folder it cannot write";
    ASSERT_TRUE(start.exited) << "signal " << start.signal;
    EXPECT_EQ(start.code, 101);
    EXPECT_EQ(start.message, "Could not start Quillstead: " + c.words(folder) + "\n");
    EXPECT_TRUE(file_bytes(file) == before) << "the file changed";
    EXPECT_EQ(files_in(folder), names_before);
  }
  if (!not_possible_here.empty()) GTEST_SKIP() << "this machine cannot make: " << not_possible_here;
}

// ---- an empty file where an institute's data was kept ----

void set_written_at(const std::filesystem::path& path, int minutes_from_now) {
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::minutes(minutes_from_now));
}

// The institute's owner, so that copies made of the file hold an account as well as records.
void add_owner(const std::filesystem::path& file) {
  auto db = open_connection(file);
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(execute(db->get(),
                      "INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) "
                      "VALUES('u1','Owner','owner@example.lk','s','h','owner','2026-01-01T00:00:00+00:00')")
                  .has_value());
}

std::string no_copy_words(const std::filesystem::path& file) {
  return "Could not start Quillstead: The database file is empty: " + file.string() +
         ". An institute's data was kept in this folder, so nothing was written to the empty file. No copy in this "
         "folder holds the institute's accounts and records. Close the program and put a backup file you saved in "
         "its place, named institute.sqlite.\n";
}

// A file cut to nothing (a failed copy, a power cut) is not a first start when the folder shows
// that an institute's data was kept there: start-up stops, names a copy to put back that holds
// the institute, and writes nothing, neither a new schema nor another copy beside the file.
TEST(UnusableDatabase, AnEmptyFileWhereAnInstitutesDataWasKeptIsRefusedAndLeftEmpty) {
  struct Case {
    const char* name;
    // Leaves copies in the folder and answers the one the words must name; none where no copy
    // holds the institute.
    std::optional<std::filesystem::path> (*copies)(const std::filesystem::path& folder);
  };
  const Case cases[] = {
      // Made before the first migrations, it holds no account: put back, it is an institute
      // without its owner.
      {"only the copy made before the first migrations",
       [](const std::filesystem::path&) { return std::optional<std::filesystem::path>(); }},
      {"a newer but empty backup beside the copy made before the first migrations",
       [](const std::filesystem::path& folder) {
         const auto copy = folder / "institute-new.sqlite";
         make_file(copy, "CREATE TABLE users(id TEXT PRIMARY KEY);CREATE TABLE students(id TEXT PRIMARY KEY);");
         set_written_at(copy, 10);
         return std::optional<std::filesystem::path>();
       }},
      {"a newer file of the engine that is not this program's",
       [](const std::filesystem::path& folder) {
         const auto copy = folder / "shop.sqlite";
         make_file(copy, "CREATE TABLE invoices(id INTEGER PRIMARY KEY);INSERT INTO invoices VALUES(1);");
         set_written_at(copy, 10);
         return std::optional<std::filesystem::path>();
       }},
      {"a newer copy made before an update",
       [](const std::filesystem::path& folder) -> std::optional<std::filesystem::path> {
         const auto copy = folder / "update-backups" / "before-update-1767225600000.sqlite";
         std::filesystem::create_directories(copy.parent_path());
         std::filesystem::copy_file(folder / "institute.sqlite", copy);
         set_written_at(copy, 10);
         return copy;
       }},
      {"a newer backup saved beside the file",
       [](const std::filesystem::path& folder) -> std::optional<std::filesystem::path> {
         const auto older = folder / "update-backups" / "before-update-1767225600000.sqlite";
         std::filesystem::create_directories(older.parent_path());
         std::filesystem::copy_file(folder / "institute.sqlite", older);
         set_written_at(older, 10);
         const auto copy = folder / "institute-backup-march.sqlite";
         std::filesystem::copy_file(folder / "institute.sqlite", copy);
         set_written_at(copy, 20);
         return copy;
       }},
      {"an older copy holding the institute beside a newer one without it",
       [](const std::filesystem::path& folder) -> std::optional<std::filesystem::path> {
         const auto older = folder / "update-backups" / "before-update-1767225600000.sqlite";
         std::filesystem::create_directories(older.parent_path());
         std::filesystem::copy_file(folder / "institute.sqlite", older);
         set_written_at(older, 10);
         const auto newer = folder / "institute-new.sqlite";
         make_file(newer, "CREATE TABLE users(id TEXT PRIMARY KEY);");
         set_written_at(newer, 20);
         return older;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    const auto folder = temp.path() / "app.ulvara.institute";
    ASSERT_NO_FATAL_FAILURE(make_database_with_students(folder));
    const auto file = folder / "institute.sqlite";
    ASSERT_NO_FATAL_FAILURE(add_owner(file));
    const std::optional<std::filesystem::path> newest = c.copies(folder);
    std::filesystem::resize_file(file, 0);
    const auto names_before = files_in(folder);

    const ProgramStart start = start_program(folder);
    ASSERT_FALSE(start.served) << "the program started a new institute in the empty file";
    ASSERT_TRUE(start.exited) << "signal " << start.signal;
    EXPECT_EQ(start.code, 101);
    if (newest) {
      EXPECT_EQ(start.message, "Could not start Quillstead: The database file is empty: " + file.string() +
                                   ". An institute's data was kept in this folder, so nothing was written to the empty "
                                   "file. Close the program and put the newest copy in its place: " + newest->string() +
                                   " (or a newer backup file you saved), named institute.sqlite.\n");
    } else {
      EXPECT_EQ(start.message, no_copy_words(file));
    }
    EXPECT_EQ(std::filesystem::file_size(file), 0u) << "the empty file was written";
    EXPECT_EQ(files_in(folder), names_before);
  }
}

// ---- a log left by a killed program beside an emptied or missing file ----

void write_students_and_stop(AppState& state) {
  auto repository = lock_repository(state);
  if (!repository) ::_exit(3);
  for (int i = 0; i < 200; ++i) {
    if (!execute((*repository)->db(),
                 "INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'2026-01-01T00:00:00+00:00')",
                 {"k" + std::to_string(i), "Kept " + std::to_string(i), "K" + std::to_string(i)})) {
      ::_exit(4);
    }
  }
}

// The log beside the file is the last of an institute's records when the file was cut to nothing
// or lost after a crash: the engine would take the file for a new one and start the log over.
// Start-up stops, names both files, and keeps every byte of the log.
TEST(UnusableDatabase, ALogBesideAnEmptyOrMissingFileIsAnInstitutesDataAndKeepsEveryByte) {
  struct Case {
    const char* name;
    bool keep_first_copy;  // the copy made before the first migrations stays in the folder
    bool remove_file;      // the file is gone rather than empty
  };
  const Case cases[] = {
      {"an emptied file and no other copy", false, false},
      {"an emptied file beside the copy made before the first migrations", true, false},
      {"a missing file", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    const auto folder = temp.path() / "app.ulvara.institute";
    ASSERT_NO_FATAL_FAILURE(make_database_with_students(folder));
    const auto file = folder / "institute.sqlite";
    ASSERT_NO_FATAL_FAILURE(add_owner(file));
    const ChildStart killed = start_in_child(options_for(folder), write_students_and_stop);
    ASSERT_TRUE(killed.exited && killed.code == 0) << killed.message << " signal " << killed.signal;
    const auto log = folder / "institute.sqlite-wal";
    ASSERT_GT(std::filesystem::file_size(log), 0u);
    if (!c.keep_first_copy) {
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("institute.before-academic-v")) {
          std::filesystem::remove(entry.path());
        }
      }
    }
    if (c.remove_file) {
      std::filesystem::remove(file);
    } else {
      std::filesystem::resize_file(file, 0);
    }
    const std::string log_before = file_bytes(log);
    const auto names_before = files_in(folder);

    const ProgramStart start = start_program(folder);
    ASSERT_FALSE(start.served) << "the program started a new institute beside the log";
    ASSERT_TRUE(start.exited) << "signal " << start.signal;
    EXPECT_EQ(start.code, 101);
    EXPECT_EQ(start.message, std::string("Could not start Quillstead: The database file is ") +
                                 (c.remove_file ? "missing: " : "empty: ") + file.string() +
                                 ", but the log beside it holds an institute's records: " + log.string() +
                                 ". Nothing was written to either file. Close the program and copy the data folder "
                                 "somewhere safe first: the log may hold records that no backup has. Then put a "
                                 "backup file you saved in the database file's place, named institute.sqlite.\n");
    EXPECT_TRUE(file_bytes(log) == log_before) << "the log changed";
    EXPECT_EQ(files_in(folder), names_before);
    if (!c.remove_file) {
      EXPECT_EQ(std::filesystem::file_size(file), 0u);
    }
  }
}

// ---- files this program must not take over ----

// Another program's file, and a file a newer version of this program wrote: start-up refuses
// them before any byte changes, and leaves no file of its own beside them.
TEST(UnusableDatabase, AFileThisVersionMustNotTakeOverIsRefusedAndKeepsEveryByte) {
  struct Case {
    const char* name;
    // Makes the file in `folder` and answers the words the start is refused with.
    std::string (*arrange)(const std::filesystem::path& folder);
  };
  // A file made by another program with the engine alone: the only file in the folder.
  static const auto other_program = [](const std::filesystem::path& folder, const char* script) {
    std::filesystem::create_directories(folder);
    const auto file = folder / "institute.sqlite";
    make_file(file, script);
    EXPECT_EQ(files_in(folder), std::vector<std::string>{"institute.sqlite"});
    return "The database file holds another program's data and was left untouched: " + file.string() +
           ". Move it out of the data folder to start with a new database.";
  };
  const Case cases[] = {
      {"another program's file with only tables of its own",
       [](const std::filesystem::path& folder) {
         return other_program(folder, "CREATE TABLE invoices(id INTEGER PRIMARY KEY,total REAL);"
                                      "CREATE TABLE customers(id INTEGER PRIMARY KEY,name TEXT);"
                                      "INSERT INTO customers(name) VALUES('Perera Stores');");
       }},
      {"another program's file with its own students table",
       [](const std::filesystem::path& folder) {
         return other_program(folder, "CREATE TABLE students(id INTEGER PRIMARY KEY,first_name TEXT,grade INTEGER);"
                                      "CREATE TABLE marks(student INTEGER,mark INTEGER);"
                                      "INSERT INTO students(first_name,grade) VALUES('Nimal',10);");
       }},
      {"another program's file with only a students table",
       [](const std::filesystem::path& folder) {
         return other_program(folder, "CREATE TABLE students(id INTEGER PRIMARY KEY,first_name TEXT);");
       }},
      {"another program's file with our four table names and other columns",
       [](const std::filesystem::path& folder) {
         return other_program(folder,
                              "CREATE TABLE users(id,login);CREATE TABLE students(id,first_name);"
                              "CREATE TABLE classes(id,title);CREATE TABLE settings(name,value);");
       }},
      {"a newer version's file",
       [](const std::filesystem::path& folder) {
         {
           auto first = setup_application(options_for(folder));
           EXPECT_TRUE(first.has_value()) << first.error();
           if (!first) return std::string();
           auto repository = lock_repository(**first);
           EXPECT_TRUE(execute((*repository)->db(), "INSERT INTO academic_migrations VALUES(12)").has_value());
           // A newer version may keep its file in the engine's default journal mode.
           EXPECT_TRUE(execute_script((*repository)->db(), "PRAGMA journal_mode=DELETE").has_value());
         }
         EXPECT_FALSE(std::filesystem::exists(folder / "institute.sqlite-wal"));
         return std::string("This database requires a newer application version.");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    const auto folder = temp.path() / "app.ulvara.institute";
    const std::string words = c.arrange(folder);
    if (::testing::Test::HasFailure()) return;
    const auto file = folder / "institute.sqlite";
    const std::string before = file_bytes(file);
    const auto names_before = files_in(folder);

    auto state = setup_application(options_for(folder));
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error(), words);
    EXPECT_TRUE(file_bytes(file) == before) << "the file changed";
    EXPECT_EQ(files_in(folder), names_before);
  }
}

TEST(UnusableDatabase, FilesOfOursWithoutAVersionStillStart) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"an empty file", ""},
      {"a first start stopped inside the fixed scripts",
       "CREATE TABLE students(id TEXT PRIMARY KEY,name TEXT NOT NULL,phone TEXT NOT NULL DEFAULT '',card_code TEXT "
       "NOT NULL UNIQUE,created_at TEXT NOT NULL);"
       "CREATE TABLE classes(id TEXT PRIMARY KEY,name TEXT NOT NULL,schedule TEXT NOT NULL DEFAULT '',created_at TEXT "
       "NOT NULL);"},
      {"an older installation's file with a table beside the four",
       "CREATE TABLE users(id TEXT PRIMARY KEY,name TEXT NOT NULL,email TEXT NOT NULL UNIQUE,password_salt TEXT NOT "
       "NULL,password_hash TEXT NOT NULL,role TEXT NOT NULL,created_at TEXT NOT NULL);"
       "CREATE TABLE students(id TEXT PRIMARY KEY,name TEXT NOT NULL,phone TEXT NOT NULL DEFAULT '',card_code TEXT "
       "NOT NULL UNIQUE,created_at TEXT NOT NULL);"
       "CREATE TABLE classes(id TEXT PRIMARY KEY,name TEXT NOT NULL,schedule TEXT NOT NULL DEFAULT '',created_at TEXT "
       "NOT NULL);"
       "CREATE TABLE settings(key TEXT PRIMARY KEY,value TEXT NOT NULL);"
       "CREATE TABLE notes(id TEXT,body TEXT);"
       "INSERT INTO students VALUES('s1','Nimal','','CARD1','2023-01-02T00:00:00+00:00');"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    const auto folder = temp.path() / "app.ulvara.institute";
    std::filesystem::create_directories(folder);
    make_file(folder / "institute.sqlite", c.script);
    auto state = setup_application(options_for(folder));
    ASSERT_TRUE(state.has_value()) << state.error();
    auto repository = lock_repository(**state);
    EXPECT_EQ(schema_version((*repository)->db()).value_or(-1), kSchemaVersion);
  }
}

}  // namespace
}  // namespace quill
