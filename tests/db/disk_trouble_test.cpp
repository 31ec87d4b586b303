// Saves on a disk that fills up, reports errors or turns read-only while the program runs. A retry
// cannot help there, so each answer keeps its error code but names the folder and what to do, and
// nothing of the refused change is stored. The full disk and the disk the system turns read-only
// after an error are small file systems mounted for the test (they need the right to mount, as CI
// has); the disk that reports errors is the engine's own file layer with a switch that fails its
// writes and syncs.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/backup.h"
#include "db/database_file.h"
#include "fees/fee_fixture.h"
#include "support/bridge_calls.h"
#include "support/file_layer.h"

namespace quill::testing {
namespace {

// ---- the engine's file layer with a failing disk beneath it ----

// Whether writes and syncs fail as on a disk that reports errors.
std::atomic<bool> g_failing{false};

int fail_when_asked(FileChange change) {
  if (!g_failing) return SQLITE_OK;
  switch (change) {
    case FileChange::Write:
      return SQLITE_IOERR_WRITE;
    case FileChange::Truncate:
      return SQLITE_IOERR_TRUNCATE;
    case FileChange::Sync:
      return SQLITE_IOERR_FSYNC;
    case FileChange::Delete:
      return SQLITE_IOERR_DELETE;
  }
  return SQLITE_OK;
}

// What a save on a disk that reports errors answers, naming the data FOLDER.
std::string reports_errors(const std::filesystem::path& folder) {
  return "The disk holding " + folder.string() +
         " reports errors, so this may not have been saved. Close the program, copy " + folder.string() +
         " to another disk and have this one checked.";
}

// ---- the writes an office makes all day ----

// A signed-in owner with a class, an enrolled student and that student's charge for 2026-03, on
// the database the program has just started on.
class DiskTroubleTest : public FeeFixture {
 protected:
  void arrange_institute() {
    FeeFixture::SetUp();
    student_ = add_student("Amaya");
    class_ = add_class("Physics", 5000);
    enroll(student_, class_, "2026-03");
    fee_ok("studentBilling", {{"studentId", student_}});
    charge_ = charge_id(student_, class_, "2026-03");
    ASSERT_FALSE(charge_.empty());
  }
  void SetUp() override {}

  struct Write {
    const char* method;
    Json input;
    const char* table;  // where the write would add a row
  };
  std::vector<Write> writes() const {
    return {
        {"addSubject", {{"name", "Chemistry"}}, "subjects"},
        {"addStudent", {{"name", "Nimal"}}, "students"},
        {"recordPayment", {{"chargeId", charge_}, {"requestId", "req-1"}, {"amountMinor", 1000}, {"method", "cash"}},
         "fee_payments"},
    };
  }

  // Every write is refused with `expected` and stores nothing.
  void expect_refused(const std::string& expected) {
    for (const Write& write : writes()) {
      SCOPED_TRACE(write.method);
      const long long before = count(write.table);
      auto answer = call(write.method, write.input);
      ASSERT_FALSE(answer.has_value()) << answer->dump();
      EXPECT_EQ(answer.error(), expected);
      EXPECT_EQ(count(write.table), before) << "a refused write left a row";
    }
  }

  // Once the disk is well again, the same writes go through on the same connection, whole.
  void expect_saved() {
    for (const Write& write : writes()) {
      SCOPED_TRACE(write.method);
      const long long before = count(write.table);
      auto answer = call(write.method, write.input);
      EXPECT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(count(write.table), before + 1);
    }
    auto check = query_rows(db(), "PRAGMA quick_check");
    ASSERT_TRUE(check && check->size() == 1);
    EXPECT_EQ((*check)[0]["quick_check"], "ok");
  }

  // The data folder becomes the file system `mount` puts there (false: not possible here, with
  // the test skipped), and the program starts again on it.
  bool start_on_own_disk(const std::function<std::string(const std::filesystem::path&)>& mount) {
    state_.reset();
    const auto folder = dir_.path() / "data";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (const std::string refused = mount(folder); !refused.empty()) {
      restart();
      return false;
    }
    mounted_ = folder;
    restart();
    return true;
  }
  void TearDown() override {
    if (mounted_.empty()) return;
    state_.reset();
    ::umount2(mounted_.c_str(), MNT_DETACH);
  }

  // The data folder on an ext4 file system of its own, loop-mounted; false (with `refused` set)
  // where this machine cannot. remount_loop_disk mounts it again after the program let it go.
  bool start_on_loop_disk(std::string& refused) {
    image_ = dir_.path() / "disk.img";
    return start_on_own_disk([&](const std::filesystem::path& folder) {
      const std::string make = "truncate -s 16M '" + image_.string() + "' && mkfs.ext4 -q -F -b 1024 '" +
                               image_.string() + "' >/dev/null 2>&1";
      if (std::system(make.c_str()) != 0) return refused = "mkfs.ext4 is not available";
      return mount_loop_disk(folder, refused);
    });
  }
  std::string mount_loop_disk(const std::filesystem::path& folder, std::string& refused) {
    const std::string mount = "mount -o loop '" + image_.string() + "' '" + folder.string() + "' 2>/dev/null && chmod 700 '" +
                              folder.string() + "'";
    if (std::system(mount.c_str()) != 0) return refused = "cannot mount a loop device here";
    return std::string();
  }
  void remount_loop_disk() {
    state_.reset();
    const auto folder = dir_.path() / "data";
    ASSERT_EQ(::umount2(folder.c_str(), 0), 0) << std::strerror(errno);
    mounted_.clear();
    std::string refused;
    ASSERT_EQ(mount_loop_disk(folder, refused), "");
    mounted_ = folder;
    restart();
  }

  // Every student whose save the program acknowledged is there once.
  void expect_students_there(const std::vector<std::string>& acknowledged) {
    for (const std::string& name : acknowledged) {
      SCOPED_TRACE(name);
      auto rows = query_rows(db(), "SELECT count(*) AS n FROM students WHERE name=?", {name});
      ASSERT_TRUE(rows.has_value()) << rows.error();
      EXPECT_EQ((*rows)[0]["n"], 1);
    }
  }

  std::filesystem::path image_;
  std::filesystem::path mounted_;
  std::string class_;
  std::string student_;
  std::string charge_;
};

TEST_F(DiskTroubleTest, AFullDiskNamesTheFolderAndAsksForSpace) {
  std::string refused;
  if (!start_on_own_disk([&](const std::filesystem::path& folder) {
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m,mode=0700") == 0) return std::string();
        return refused = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      })) {
    GTEST_SKIP() << refused;
  }
  ASSERT_NO_FATAL_FAILURE(arrange_institute());
  const auto folder = dir_.path() / "data";

  // Fill the disk to its last byte.
  {
    std::ofstream out(folder / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) out.flush();
  }
  {
    std::ofstream out(folder / "filler-tail", std::ios::binary);
    while (out.put('x')) out.flush();
  }
  expect_refused("DATABASE: The disk holding " + folder.string() +
                 " is full, so nothing could be saved. Free some space on it and try again.");
  std::filesystem::remove(folder / "filler");
  std::filesystem::remove(folder / "filler-tail");
  expect_saved();
}

TEST_F(DiskTroubleTest, ADiskThatReportsErrorsNamesTheFolderAndSaysToCopyItElsewhere) {
  state_.reset();
  std::filesystem::remove_all(dir_.path() / "data");
  InterposedFileLayer layer(fail_when_asked);
  restart();
  ASSERT_NO_FATAL_FAILURE(arrange_institute());
  g_failing = true;
  expect_refused("DATABASE: " + reports_errors(dir_.path() / "data"));
  g_failing = false;
  expect_saved();
  state_.reset();  // before the file layer goes
}

// The system turns a disk read-only after an error (ext4's errors=remount-ro); every write then
// fails, though the file system may still call itself writable.
TEST_F(DiskTroubleTest, ADiskTurnedReadOnlyNamesTheFolderAndSaysToCopyItElsewhere) {
  const auto image = dir_.path() / "disk.img";
  std::string refused;
  if (!start_on_own_disk([&](const std::filesystem::path& folder) {
        const std::string make = "truncate -s 8M '" + image.string() + "' && mkfs.ext4 -q -F -b 1024 '" +
                                 image.string() + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return refused = "mkfs.ext4 is not available";
        const std::string mount = "mount -o loop,errors=remount-ro '" + image.string() + "' '" + folder.string() +
                                  "' 2>/dev/null && chmod 700 '" + folder.string() + "'";
        if (std::system(mount.c_str()) != 0) return refused = "cannot mount a loop device here";
        return std::string();
      })) {
    GTEST_SKIP() << refused;
  }
  ASSERT_NO_FATAL_FAILURE(arrange_institute());
  const auto folder = dir_.path() / "data";

  // The file system's own error switch, as a failing read would throw it.
  struct stat info{};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  char device[PATH_MAX] = {};
  const std::string link = "/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
  const ssize_t length = ::readlink(link.c_str(), device, sizeof device - 1);
  ASSERT_GT(length, 0) << link;
  const std::string name = std::filesystem::path(std::string(device, static_cast<std::size_t>(length))).filename();
  {
    std::ofstream trigger("/sys/fs/ext4/" + name + "/trigger_fs_error");
    if (!trigger) GTEST_SKIP() << "this kernel has no ext4 error switch for " << name;
    trigger << "1";
  }

  expect_refused("DATABASE: The disk holding " + folder.string() +
                 " has turned read-only, which a failing disk does, so nothing can be saved. Close the program, copy " +
                 folder.string() + " to another disk and have this one checked.");
}

// The file system's own shutdown, as a pulled cable or a drive that stops answering leaves it:
// every later write and sync fails. The log is flushed first, so what was saved stays saved.
constexpr unsigned long kExt4Shutdown = _IOR('X', 125, std::uint32_t);
constexpr std::uint32_t kShutdownAfterLogFlush = 1;
constexpr std::uint32_t kShutdownWithoutLogFlush = 2;

// Shuts down the file system holding `folder`; false where this kernel cannot.
bool shut_down(const std::filesystem::path& folder, std::uint32_t how) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool shut = ::ioctl(fd, kExt4Shutdown, &how) == 0;
  ::close(fd);
  return shut;
}

// After the first failed write the engine may call the file damaged, though it is whole and the
// log beside it holds every saved change. Every answer keeps the disk's words until the program
// restarts, never the damaged-file advice to remove the log, and after the disk comes back every
// acknowledged save is there.
TEST_F(DiskTroubleTest, ADiskShutDownUnderWritesKeepsTheDisksWordsAndLosesNothing) {
  std::string refused;
  if (!start_on_loop_disk(refused)) GTEST_SKIP() << refused;
  ASSERT_NO_FATAL_FAILURE(arrange_institute());
  // A class meeting now (Wednesday 10:36 in Colombo on the test clock) with its window open, a
  // student on it and the shared PIN set, so that a check-in goes as far as its write.
  ASSERT_TRUE(execute(db(), "INSERT OR REPLACE INTO settings(key,value) VALUES('time_zone','Asia/Colombo')"));
  const std::string hall = ok("saveHall", {{"name", "Main Hall"}})["id"];
  const std::string maths = ok("addSubject", {{"name", "Mathematics"}})["id"];
  const std::string teacher = ok("addTeacher", {{"name", "Tara Teacher"},
                                                {"email", "teacher@example.com"},
                                                {"phone", "+94771234567"},
                                                {"phoneCountry", "LK"},
                                                {"subjectIds", {maths}}})["id"];
  const std::string algebra = ok("addClass", {{"name", "Algebra"},
                                              {"subjectId", maths},
                                              {"instructorId", teacher},
                                              {"timeZone", "Asia/Colombo"},
                                              {"feeMinor", 150000},
                                              {"feeCurrency", "LKR"},
                                              {"schedules", {{{"weekday", 3}, {"startTime", "10:30"},
                                                              {"endTime", "11:30"}, {"hallId", hall}}}}})["id"];
  const std::string stella = ok("addStudent", {{"name", "Stella Student"}, {"classIds", {algebra}}})["id"];
  auto cards = query_rows(db(), "SELECT card_code FROM students WHERE id=?", {stella});
  ASSERT_TRUE(cards && cards->size() == 1);
  const std::string card = (*cards)[0]["card_code"];
  ASSERT_EQ(ok("setAttendancePolicy", {{"classId", algebra}, {"enabled", true}, {"opensBefore", 15}, {"closesAfter", 30}})
                ["state"],
            "open");
  configure_pin("246810");
  const auto folder = dir_.path() / "data";
  const std::string words = reports_errors(folder);

  std::vector<std::string> acknowledged;
  const auto add = [&](int i) {
    const std::string name = "Student " + std::to_string(i);
    auto answer = call("addStudent", {{"name", name}});
    if (answer) acknowledged.push_back(name);
    return answer;
  };
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(add(i).has_value());

  if (!shut_down(folder, kShutdownAfterLogFlush)) {
    GTEST_SKIP() << "this kernel cannot shut an ext4 file system down: " << std::strerror(errno);
  }

  // Writes of every kind go on; each refusal keeps its code and the disk's words, whichever read
  // or write on the way met the failing disk first.
  std::map<std::string, int> refusals;
  for (int i = 50; i < 200; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    const std::vector<std::pair<std::string, Json>> operations = {
        {"addStudent", {{"name", "Student " + n}}},
        {"recordPayment", {{"chargeId", charge_}, {"requestId", "req-" + n}, {"amountMinor", 10}, {"method", "cash"}}},
        {"addSubject", {{"name", "Subject " + n}}},
        {"updateStudent", {{"id", student_}, {"name", "Amaya " + n}}},
        {"checkIn", {{"classId", algebra}, {"cardCode", card}, {"pin", "246810"}}},
        {"recordMonthlyPayment",
         {{"studentId", student_},
          {"classId", class_},
          {"month", "2026-03"},
          {"requestId", "monthly-" + n},
          {"amountMinor", 10},
          {"method", "cash"}}},
    };
    const auto& [method, input] = operations[static_cast<std::size_t>(i) % operations.size()];
    auto answer = method == "addStudent" ? add(i) : call(method, input);
    if (answer) continue;
    ++refusals[method];
    EXPECT_EQ(answer.error(), "DATABASE: " + words) << method;
  }
  for (const char* method : {"addStudent", "recordPayment", "addSubject", "updateStudent", "checkIn", "recordMonthlyPayment"}) {
    EXPECT_GT(refusals[method], 0) << method << " never failed on the shut-down disk";
  }

  // A backup to a well disk says why it failed in the same words and leaves no file behind that
  // could be taken for a backup; a copy made whole from what the program still holds is sound.
  {
    const auto backups = dir_.path() / "backups";
    std::filesystem::create_directories(backups);
    const auto target = backups / "institute-backup.sqlite";
    auto repository = lock_repository(*state_);
    ASSERT_TRUE(repository.has_value());
    auto copied = copy_database_to(**repository, target);
    if (copied) {
      auto backup = open_connection(target, SQLITE_OPEN_READONLY);
      ASSERT_TRUE(backup.has_value());
      EXPECT_EQ(quick_check(backup->get()).value_or(""), "ok");
    } else {
      EXPECT_EQ(copied.error(), words);
      EXPECT_TRUE(std::filesystem::is_empty(backups)) << "a failed backup left a file";
    }
  }

  // The disk comes back: every acknowledged save is there.
  ASSERT_NO_FATAL_FAILURE(remount_loop_disk());
  expect_students_there(acknowledged);
}

// Shut down without its journal flushed, the disk fails the reads each call makes first (the
// workspace-lock setting, read before anything else) as well as the writes. Every answer through
// the bridge, whichever read or write met the disk first, keeps the operation's code and says
// what the disk did; once the disk is back every acknowledged save is there.
TEST_F(DiskTroubleTest, ADiskShutDownWithItsJournalUnflushedKeepsTheCodeOnEveryAnswer) {
  std::string refused;
  if (!start_on_loop_disk(refused)) GTEST_SKIP() << refused;
  ASSERT_NO_FATAL_FAILURE(arrange_institute());
  configure_pin();
  const auto folder = dir_.path() / "data";
  const std::string words = reports_errors(folder);
  auto bridge = std::make_unique<Bridge>(state_, std::make_shared<PlainHost>());
  std::vector<std::string> acknowledged;
  const auto add = [&](int i) {
    const std::string name = "Student " + std::to_string(i);
    auto answer = institute_call_answer(*bridge, "addStudent", {{"name", name}});
    if (answer) acknowledged.push_back(name);
    return answer;
  };
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(add(i).has_value());
  // Another connection's write (a user's own database tool) makes the program read its pages
  // again from the disk at its next call, the workspace-lock setting first.
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2((folder / "institute.sqlite").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    SqliteHandle other(raw);
    ASSERT_EQ(sqlite3_exec(raw, "INSERT INTO settings(key,value) VALUES('elsewhere','1')", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  if (!shut_down(folder, kShutdownWithoutLogFlush)) {
    GTEST_SKIP() << "this kernel cannot shut an ext4 file system down: " << std::strerror(errno);
  }

  std::map<std::string, int> refusals;
  for (int i = 20; i < 80; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    const std::vector<std::pair<std::string, Json>> operations = {
        {"addStudent", {{"name", "Student " + n}}},
        {"updateStudent", {{"id", student_}, {"name", "Amaya " + n}}},
        {"recordPayment", {{"chargeId", charge_}, {"requestId", "req-" + n}, {"amountMinor", 10}, {"method", "cash"}}},
        {"addSubject", {{"name", "Subject " + n}}},
    };
    const auto& [method, input] = operations[static_cast<std::size_t>(i) % operations.size()];
    auto answer = method == "addStudent" ? add(i) : institute_call_answer(*bridge, method, input);
    if (answer) continue;
    ++refusals[method];
    EXPECT_EQ(answer.error(), "DATABASE: " + words) << method;
  }
  for (const char* method : {"addStudent", "updateStudent", "recordPayment", "addSubject"}) {
    EXPECT_GT(refusals[method], 0) << method << " never failed on the shut-down disk";
  }

  bridge.reset();
  ASSERT_NO_FATAL_FAILURE(remount_loop_disk());
  expect_students_there(acknowledged);
}

// A backup into a folder on a disk that is read-only, or that stopped answering, says so and
// names the folder, as a save on such a disk does.
TEST_F(DiskTroubleTest, ABackupToAFailingDiskNamesItsFolder) {
  restart();
  ASSERT_NO_FATAL_FAILURE(arrange_institute());
  const auto disk = dir_.path() / "backups";
  std::filesystem::create_directories(disk);
  const auto image = dir_.path() / "backups.img";
  const std::string make = "truncate -s 8M '" + image.string() + "' && mkfs.ext4 -q -F -b 1024 '" + image.string() +
                           "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "mkfs.ext4 is not available";
  if (std::system(("mount -o loop '" + image.string() + "' '" + disk.string() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a loop device here";
  }
  struct Unmount {
    std::filesystem::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const auto target = disk / "institute-backup.sqlite";
  const auto back_up = [&] {
    auto repository = lock_repository(*state_);
    return copy_database_to(**repository, target);
  };
  ASSERT_TRUE(back_up().has_value());

  ASSERT_EQ(std::system(("mount -o remount,ro '" + disk.string() + "'").c_str()), 0);
  auto read_only = back_up();
  ASSERT_FALSE(read_only.has_value());
  EXPECT_EQ(read_only.error(), "The disk holding " + disk.string() +
                                   " is read-only, so the backup could not be written. Choose a folder on a disk that "
                                   "can be written and try again.");

  ASSERT_EQ(std::system(("mount -o remount,rw '" + disk.string() + "'").c_str()), 0);
  if (!shut_down(disk, kShutdownAfterLogFlush)) GTEST_SKIP() << "this kernel cannot shut an ext4 file system down";
  auto stopped = back_up();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), "The disk holding " + disk.string() +
                                 " reports errors, so the backup could not be written. Choose a folder on another "
                                 "disk and have this one checked.");
}

}  // namespace
}  // namespace quill::testing
