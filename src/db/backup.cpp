#include "db/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <string_view>
#include <system_error>
#include <vector>

#include "db/database_file.h"
#include "db/sql.h"
#include "platform/whole_file.h"

namespace quill {
namespace {

// Path components with both slash kinds as separators, and empty and "." components dropped.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&] {
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  };
  for (const char c : path) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      part.push_back(c);
    }
  }
  flush();
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) parts.insert(parts.begin(), "/");
  return parts;
}

// The same file under another spelling (a relative path, a link) is the same file too.
[[nodiscard]] bool same_file(const std::filesystem::path& left, const std::filesystem::path& right) {
  if (components(left.string()) == components(right.string())) return true;
  struct stat a{};
  struct stat b{};
  return ::stat(left.c_str(), &a) == 0 && ::stat(right.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name of a copy made beside its target (see create_file_beside): a dot, the target's name,
// a dot, eight lower-case hex digits and ".part"; the engine's journal of it adds "-journal".
[[nodiscard]] bool copy_beside_name(std::string_view name) {
  constexpr std::string_view kEnd = ".part";
  constexpr std::size_t kDigits = 8;
  if (!name.starts_with('.') || !name.ends_with(kEnd)) return false;
  const std::string_view rest = name.substr(1, name.size() - 1 - kEnd.size());
  if (rest.size() < kDigits + 2 || rest[rest.size() - kDigits - 1] != '.') return false;
  return std::all_of(rest.end() - kDigits, rest.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// What a file begins with: a database's header, a journal's, nothing yet (empty, or a hole where
// page 1 goes, which the engine writes last in a copy), or something else.
enum class Start { kDatabase, kJournal, kNothing, kOther };

[[nodiscard]] Start start_of(int fd) {
  static constexpr std::string_view kDatabaseMagic{"SQLite format 3\0", 16};
  static constexpr std::string_view kJournalMagic{"\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8};
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Start::kOther;
  if (info.st_size == 0) return Start::kNothing;
  char head[100] = {};
  const ssize_t read = ::pread(fd, head, sizeof head, 0);
  if (read <= 0) return Start::kOther;
  const std::string_view text(head, static_cast<std::size_t>(read));
  if (text.starts_with(kDatabaseMagic)) return Start::kDatabase;
  if (text.starts_with(kJournalMagic)) return Start::kJournal;
  if (read == sizeof head && std::all_of(text.begin(), text.end(), [](char c) { return c == 0; })) return Start::kNothing;
  return Start::kOther;
}

// Whether a connection (of another program copying into the same folder just now) has the file
// open: the engine holds a lock in a fixed range of a database file while it reads or writes it.
[[nodiscard]] bool in_use(int fd) {
  struct flock probe{};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0x40000000;
  probe.l_len = 512;
  return ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

// A program stopped while it copied (killed, the power cut) leaves its hidden copy and the
// copy's journal in the chosen folder, each as large as the database. They are removed when the
// next backup to that folder starts: only files with the name such a copy gets and the content
// it starts with (a database file's header, a journal's), never a file another program has open.
void remove_stopped_copies(const std::filesystem::path& folder) {
  std::error_code ec;
  struct Found {
    std::filesystem::path path;
    Start start;
  };
  std::vector<Found> copies;
  std::vector<Found> journals;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string name = entry.path().filename().string();
    const bool journal = name.ends_with("-journal");
    if (!copy_beside_name(journal ? std::string_view(name).substr(0, name.size() - 8) : std::string_view(name))) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    const Start start = in_use(fd) ? Start::kOther : start_of(fd);
    ::close(fd);
    (journal ? journals : copies).push_back({entry.path(), start});
  }
  const auto journal_of = [&journals](const std::filesystem::path& copy) -> const Found* {
    for (const Found& journal : journals) {
      if (journal.path.string() == copy.string() + "-journal") return &journal;
    }
    return nullptr;
  };
  for (const Found& copy : copies) {
    const Found* journal = journal_of(copy.path);
    const bool journal_ours = journal == nullptr || journal->start == Start::kJournal || journal->start == Start::kNothing;
    // A copy whose first page is not written yet is one only when empty or beside the journal
    // the copy began.
    const bool ours = copy.start == Start::kDatabase ||
                      (copy.start == Start::kNothing && (journal != nullptr || std::filesystem::file_size(copy.path, ec) == 0));
    if (!ours || !journal_ours) continue;
    std::filesystem::remove(copy.path, ec);
    if (journal != nullptr) std::filesystem::remove(journal->path, ec);
  }
  // A journal whose copy is gone already.
  for (const Found& journal : journals) {
    const std::string text = journal.path.string();
    if (journal.start != Start::kJournal || std::filesystem::exists(text.substr(0, text.size() - 8), ec)) continue;
    std::filesystem::remove(journal.path, ec);
  }
}

// The words for a backup folder whose disk refused the copy with `error` (an errno), naming the
// folder and what to do, as a save on a failing disk does; none for other failures.
[[nodiscard]] std::optional<DbError> backup_disk_trouble(const std::filesystem::path& folder, int error) {
  const std::string start = "The disk holding " + folder.string();
  DbError trouble{SQLITE_CANTOPEN, {}, true};
  if (error == EROFS) {
    trouble.message = start + " is read-only, so the backup could not be written. Choose a folder on a disk that can "
                              "be written and try again.";
  } else if (error == EIO) {
    trouble.message = start + " reports errors, so the backup could not be written. Choose a folder on another disk "
                              "and have this one checked.";
  } else if (error == ENOSPC || error == EDQUOT) {
    trouble.code = SQLITE_FULL;
    trouble.message = start + " is full, so nothing could be saved. Free some space on it and try again.";
  } else {
    return std::nullopt;
  }
  return trouble;
}

// Why the file at `path`, made a moment ago, can no longer be written: its disk's words, if
// that is the reason.
[[nodiscard]] std::optional<DbError> disk_trouble_at(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  return backup_disk_trouble(path.parent_path(), errno);
}

}  // namespace

std::expected<void, std::string> copy_database_to(Repository& repository, const std::filesystem::path& target) {
  if (same_file(target, repository.database_path)) return std::unexpected(std::string("Choose a separate backup file."));
  remove_stopped_copies(target.parent_path());
  // The copy is made beside the target and renamed over it only when whole, so a copy that fails
  // part-way (the live database's disk failing, the target's disk full) leaves no file that could
  // be taken for a backup, and an older backup of the same name as it was.
  auto beside = create_file_beside(target, 0600);
  if (!beside) {
    if (auto trouble = backup_disk_trouble(target.parent_path(), beside.error())) {
      return std::unexpected(db_error_message(*trouble));
    }
    // As the engine (SQLite) answers a target it cannot open.
    return std::unexpected(db_error_message(DbError{SQLITE_CANTOPEN, sqlite3_errstr(SQLITE_CANTOPEN)}));
  }
  ::close(beside->fd);
  const auto remove_copy = [&beside] {
    std::error_code ignored;
    std::filesystem::remove(beside->path, ignored);
    std::filesystem::remove(beside->path.string() + "-journal", ignored);
  };
  if (auto copied = online_copy(repository.db(), beside->path); !copied) {
    // A copy that fails while the live database's disk fails says so, not what the target's
    // connection made of it; one whose own disk failed names that disk.
    auto trouble = copied.error().explained ? std::nullopt : disk_trouble_at(beside->path);
    remove_copy();
    if (auto disk = failing_disk(repository.db())) return std::unexpected(db_error_message(*disk));
    return std::unexpected(db_error_message(trouble ? *trouble : copied.error()));
  }
  if (auto renamed = rename_durably(beside->path, target); !renamed) {
    if (!renamed.error().renamed) remove_copy();
    if (auto trouble = backup_disk_trouble(target.parent_path(), renamed.error().error)) {
      return std::unexpected(db_error_message(*trouble));
    }
    return std::unexpected(
        db_error_message(DbError{SQLITE_CANTOPEN, std::error_code(renamed.error().error, std::generic_category()).message()}));
  }
  return {};
}

std::expected<void, std::string> clear_dependent_tables(sqlite3* db) {
  auto cleared = execute_script(
      db,
      "DELETE FROM receipt_templates; DELETE FROM teacher_qualifications; UPDATE students SET photo_id=NULL; "
      "UPDATE teachers SET photo_id=NULL; DELETE FROM attachments; DELETE FROM security_audit; "
      "DELETE FROM exam_audit; DELETE FROM exam_results; DELETE FROM exams; DELETE FROM fee_rate_audit; "
      "DELETE FROM fee_rates; DELETE FROM billing_periods; DELETE FROM fee_audit; DELETE FROM fee_payments; "
      "DELETE FROM fee_charges; DELETE FROM class_schedules; DELETE FROM halls; DELETE FROM teacher_subjects;");
  if (!cleared) return std::unexpected(cleared.error().message);
  return {};
}

OpResult reset_database(Repository& repository) {
  sqlite3* db = repository.db();
  auto transaction = Transaction::begin(db, Transaction::Kind::Deferred);
  if (!transaction) return error_result(db_error_message(transaction.error()));
  if (auto cleared = clear_dependent_tables(db); !cleared) return error_result(cleared.error());
  auto deleted = execute_script(db,
                                "DELETE FROM attendance; DELETE FROM enrollments; DELETE FROM classes; "
                                "DELETE FROM students; DELETE FROM teachers; DELETE FROM subjects; "
                                "DELETE FROM google_identities; DELETE FROM users; "
                                "DELETE FROM settings WHERE key<>'installation_id';");
  if (!deleted) return error_result(db_error_message(deleted.error()));
  if (auto committed = transaction->commit(); !committed) return error_result(db_error_message(committed.error()));
  repository.session.reset();
  repository.failed_sign_ins = 0;
  repository.sign_in_locked_until.reset();
  return Json(true);
}

}  // namespace quill
