#include "db/backup.h"

#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

std::expected<void, std::string> copy_database_to(Repository& repository, const std::filesystem::path& target) {
  if (same_file(target, repository.database_path)) return std::unexpected(std::string("Choose a separate backup file."));
  // The copy is made beside the target and renamed over it only when whole, so a copy that fails
  // part-way (the live database's disk failing, the target's disk full) leaves no file that could
  // be taken for a backup, and an older backup of the same name as it was.
  auto beside = create_file_beside(target, 0600);
  // As the engine (SQLite) answers a target it cannot open.
  if (!beside) return std::unexpected(db_error_message(DbError{SQLITE_CANTOPEN, sqlite3_errstr(SQLITE_CANTOPEN)}));
  ::close(beside->fd);
  const auto remove_copy = [&beside] {
    std::error_code ignored;
    std::filesystem::remove(beside->path, ignored);
    std::filesystem::remove(beside->path.string() + "-journal", ignored);
  };
  if (auto copied = online_copy(repository.db(), beside->path); !copied) {
    remove_copy();
    // A copy that fails while the live database's disk fails says so, not what the target's
    // connection made of it.
    if (auto disk = failing_disk(repository.db())) return std::unexpected(db_error_message(*disk));
    return std::unexpected(db_error_message(copied.error()));
  }
  if (auto renamed = rename_durably(beside->path, target); !renamed) {
    if (!renamed.error().renamed) remove_copy();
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
