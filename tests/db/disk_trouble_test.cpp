// Saves on a disk that fills up, reports errors or turns read-only while the program runs. A retry
// cannot help there, so each answer keeps its error code but names the folder and what to do, and
// nothing of the refused change is stored. The full disk and the disk the system turns read-only
// after an error are small file systems mounted for the test (they need the right to mount, as CI
// has); the disk that reports errors is the engine's own file layer with a switch that fails its
// writes and syncs.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fees/fee_fixture.h"

namespace quill::testing {
namespace {

// ---- the engine's file layer with a failing disk beneath it ----

// Whether writes and syncs fail as on a disk that reports errors.
std::atomic<bool> g_failing{false};
sqlite3_vfs* g_real = nullptr;

struct FailingFile {
  sqlite3_file base;  // first, so the engine can treat this as its own file
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<FailingFile*>(file)->real; }

int failing_close(sqlite3_file* f) {
  const int rc = real_of(f)->pMethods ? real_of(f)->pMethods->xClose(real_of(f)) : SQLITE_OK;
  sqlite3_free(real_of(f));
  return rc;
}
int failing_read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  return real_of(f)->pMethods->xRead(real_of(f), data, amount, offset);
}
int failing_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  if (g_failing) return SQLITE_IOERR_WRITE;
  return real_of(f)->pMethods->xWrite(real_of(f), data, amount, offset);
}
int failing_truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (g_failing) return SQLITE_IOERR_TRUNCATE;
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int failing_sync(sqlite3_file* f, int flags) {
  if (g_failing) return SQLITE_IOERR_FSYNC;
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int failing_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int failing_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int failing_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int failing_check_lock(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int failing_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int failing_sector(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int failing_traits(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int failing_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out);
}
int failing_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void failing_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int failing_shm_unmap(sqlite3_file* f, int remove) { return real_of(f)->pMethods->xShmUnmap(real_of(f), remove); }
int failing_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return real_of(f)->pMethods->xFetch(real_of(f), offset, amount, out);
}
int failing_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* pointer) {
  return real_of(f)->pMethods->xUnfetch(real_of(f), offset, pointer);
}

const sqlite3_io_methods kFailingMethods = {
    3,           failing_close,      failing_read,       failing_write,        failing_truncate, failing_sync,
    failing_size, failing_lock,      failing_unlock,     failing_check_lock,   failing_control,  failing_sector,
    failing_traits, failing_shm_map, failing_shm_lock,   failing_shm_barrier,  failing_shm_unmap, failing_fetch,
    failing_unfetch};

int failing_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* wrapper = reinterpret_cast<FailingFile*>(file);
  wrapper->base.pMethods = nullptr;
  wrapper->real = static_cast<sqlite3_file*>(sqlite3_malloc(g_real->szOsFile));
  if (wrapper->real == nullptr) return SQLITE_NOMEM;
  std::memset(wrapper->real, 0, static_cast<std::size_t>(g_real->szOsFile));
  const int rc = g_real->xOpen(g_real, name, wrapper->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (wrapper->real->pMethods != nullptr) wrapper->real->pMethods->xClose(wrapper->real);
    sqlite3_free(wrapper->real);
    wrapper->real = nullptr;
    return rc;
  }
  wrapper->base.pMethods = &kFailingMethods;
  return SQLITE_OK;
}

// The default file layer, with every file's writes and syncs behind the switch, while it lives.
class FailingDiskLayer {
 public:
  FailingDiskLayer() {
    g_real = sqlite3_vfs_find(nullptr);
    layer_ = *g_real;
    layer_.zName = "failing-disk";
    layer_.szOsFile = sizeof(FailingFile);
    layer_.pAppData = nullptr;
    layer_.xOpen = failing_open;
    sqlite3_vfs_register(&layer_, 1);
  }
  ~FailingDiskLayer() {
    g_failing = false;
    sqlite3_vfs_unregister(&layer_);
  }
  FailingDiskLayer(const FailingDiskLayer&) = delete;
  FailingDiskLayer& operator=(const FailingDiskLayer&) = delete;

 private:
  sqlite3_vfs layer_{};
};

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
  FailingDiskLayer layer;
  restart();
  ASSERT_NO_FATAL_FAILURE(arrange_institute());
  const std::string folder = (dir_.path() / "data").string();
  g_failing = true;
  expect_refused("DATABASE: The disk holding " + folder +
                 " reports errors, so this may not have been saved. Close the program, copy " + folder +
                 " to another disk and have this one checked.");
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

}  // namespace
}  // namespace quill::testing
