#include "db/log_mark.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quill {
namespace {

// The write-ahead log's 32-byte header and each frame's 24-byte header before its page.
constexpr std::size_t kLogHeaderBytes = 32;
constexpr std::size_t kFrameHeaderBytes = 24;
// As the engine's own automatic checkpoint, which the program's commit hook takes the place of.
constexpr int kAutoCheckpointFrames = 1000;

std::uint32_t big_endian_32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

// What keep_logs_marked keeps for one connection: the log's salts when it was last marked (none
// yet: 0), which the engine changes each time it starts the log over.
struct LogMark {
  std::string log_path;
  std::uint64_t salts = 0;
  bool marking = false;
};

// The connections whose logs are marked, so the write helpers can find a connection's mark.
std::mutex g_marks_mutex;
std::unordered_map<sqlite3*, LogMark*> g_marks;

LogMark* mark_of(sqlite3* db) {
  std::lock_guard lock(g_marks_mutex);
  const auto found = g_marks.find(db);
  return found == g_marks.end() ? nullptr : found->second;
}

std::optional<std::uint64_t> log_salts(const std::string& log_path) {
  const int fd = ::open(log_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  unsigned char bytes[8];
  const bool read = ::pread(fd, bytes, sizeof bytes, 16) == static_cast<ssize_t>(sizeof bytes);
  ::close(fd);
  if (!read) return std::nullopt;
  return (std::uint64_t{big_endian_32(bytes)} << 32) | big_endian_32(bytes + 4);
}

// Whether the next write starts a new log: there is none, or it holds no frame yet (a checkpoint
// that truncated it leaves it so).
bool log_is_empty(const std::string& log_path) {
  struct stat info{};
  if (::stat(log_path.c_str(), &info) != 0) return errno == ENOENT;
  return info.st_size < static_cast<off_t>(kLogHeaderBytes + kFrameHeaderBytes + 512);
}

bool set_user_version(sqlite3* db, std::uint32_t value) {
  const std::string sql = "PRAGMA user_version=" + std::to_string(static_cast<std::int32_t>(value));
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The mark is one commit moving the counter on by one. Once the log has its header, the counter
// must also hold the log's first salt: the engine moves that salt on by one whenever it starts a
// log over, so a log that some other process's checkpoint let the engine start over, and that
// opens with a write rather than its mark, still says which log's file it follows. Where the salt
// is already one more than the file's counter (a log this program's mark or its write started
// over) the mark holds it already; otherwise a second commit writes it. A mark that fails is left
// unremembered, so the next commit tries again.
void write_mark(sqlite3* db, LogMark& mark) {
  mark.marking = true;
  sqlite3_stmt* raw = nullptr;
  std::optional<std::uint32_t> current;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &raw, nullptr) == SQLITE_OK && sqlite3_step(raw) == SQLITE_ROW) {
    current = static_cast<std::uint32_t>(sqlite3_column_int64(raw, 0));
  }
  sqlite3_finalize(raw);
  if (current && set_user_version(db, *current + 1u)) {
    const auto salts = log_salts(mark.log_path);
    const auto first_salt = salts ? static_cast<std::uint32_t>(*salts >> 32) : 0u;
    if (salts && (first_salt == *current + 1u || set_user_version(db, first_salt))) mark.salts = *salts;
  }
  mark.marking = false;
}

int after_commit(void* arg, sqlite3* db, const char* schema, int frames) {
  auto* mark = static_cast<LogMark*>(arg);
  if (mark->marking) return SQLITE_OK;
  // The engine gives a log it starts over new salts. The mark normally opens each log (see
  // mark_log_before_write); a log started some other way is marked here, as early as can be.
  if (const auto salts = log_salts(mark->log_path); salts && *salts != mark->salts) write_mark(db, *mark);
  if (frames >= kAutoCheckpointFrames) {
    int logged = 0;
    int copied = 0;
    // Once every frame is in the file, the next write starts the log over: the mark is that write.
    if (sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) == SQLITE_OK &&
        logged > 0 && logged == copied) {
      write_mark(db, *mark);
    }
  }
  return SQLITE_OK;
}

void no_function(sqlite3_context*, int, sqlite3_value**) {}

void free_mark(void* arg) {
  auto* mark = static_cast<LogMark*>(arg);
  {
    std::lock_guard lock(g_marks_mutex);
    for (auto it = g_marks.begin(); it != g_marks.end(); ++it) {
      if (it->second == mark) {
        g_marks.erase(it);
        break;
      }
    }
  }
  delete mark;
}

}  // namespace

void keep_logs_marked(sqlite3* db, const std::filesystem::path& database_path) {
  auto* mark = new LogMark{database_path.string() + "-wal"};
  // The function is never called: it ties the mark's life to the connection's, whose closing
  // frees it.
  if (sqlite3_create_function_v2(db, "quill_log_mark", 0, SQLITE_UTF8, mark, no_function, nullptr, nullptr,
                                 free_mark) != SQLITE_OK) {
    return;  // the engine has already freed the mark
  }
  {
    std::lock_guard lock(g_marks_mutex);
    g_marks[db] = mark;
  }
  // The mark opens each log when the first write of it comes rather than when the connection
  // opens: a start that writes nothing leaves the file as it found it.
  sqlite3_wal_hook(db, after_commit, mark);
}

void mark_log_before_write(sqlite3* db) {
  if (sqlite3_get_autocommit(db) == 0) return;
  LogMark* mark = mark_of(db);
  if (mark == nullptr || mark->marking || !log_is_empty(mark->log_path)) return;
  write_mark(db, *mark);
}

}  // namespace quill
