#include "db/log_beside.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

#include "db/database_file.h"
#include "db/sql.h"

namespace quill {
namespace {

// Byte layouts of the engine's files: the database header (100 bytes at the start of page 1), the
// log's 32-byte header and each frame's 24-byte header before its page.
constexpr std::size_t kDatabaseHeaderBytes = 100;
constexpr std::size_t kLogHeaderBytes = 32;
constexpr std::size_t kFrameHeaderBytes = 24;
constexpr std::ptrdiff_t kSectorBytes = 512;
constexpr std::uint32_t kLogMagic = 0x377f0682;  // | 1 where the checksums read words big-endian
constexpr std::uint32_t kLogVersion = 3007000;
// The lock range readers and writers of a database file hold while it is open.
constexpr off_t kSharedLockFirst = 0x40000002;
constexpr off_t kSharedLockBytes = 510;
// Where page 1 keeps the counter the program moves on to mark a log (the header's user_version),
// and the header fields the engine itself rewrites whenever it logs a copy of page 1.
constexpr std::size_t kMarkOffset = 60;
constexpr std::size_t kChangeCounterOffset = 24;
constexpr std::size_t kVersionValidOffset = 92;  // 92..99: the counter again and the engine's version

std::uint32_t big_endian_32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

std::uint32_t native_32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
         (std::uint32_t{bytes[3]} << 24);
}

// The log's running checksum over `length` bytes (a multiple of 8), continuing from `sum`.
void add_to_checksum(std::uint32_t sum[2], const unsigned char* data, std::size_t length, bool big_endian) {
  for (std::size_t i = 0; i + 8 <= length; i += 8) {
    sum[0] += (big_endian ? big_endian_32(data + i) : native_32(data + i)) + sum[1];
    sum[1] += (big_endian ? big_endian_32(data + i + 4) : native_32(data + i + 4)) + sum[0];
  }
}

bool read_all(int fd, std::vector<unsigned char>& into) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t n = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::vector<unsigned char>> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  std::vector<unsigned char> bytes(ec ? 0 : size);
  const bool read = !ec && read_all(fd, bytes);
  ::close(fd);
  if (!read) return std::nullopt;
  return bytes;
}

// Whether a process has the database open: its connections hold a read lock on a fixed range of
// the file for as long as they are open. Answers true when it cannot tell.
bool open_elsewhere(const std::filesystem::path& database_path) {
  const int fd = ::open(database_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  struct flock probe{};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kSharedLockFirst;
  probe.l_len = kSharedLockBytes;
  // F_GETLK only asks: it takes no lock, so closing the descriptor drops none.
  const bool held = ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

struct CommittedLog {
  std::uint32_t page_size = 0;
  // The header's checkpoint sequence (0 in a log its writer made new rather than started over)
  // and its first salt, which the engine moves on by one each time it starts a log over.
  std::uint32_t sequence = 0;
  std::uint32_t first_salt = 0;
  bool any = false;  // at least one committed frame
  // The first commit is one frame, a copy of page 1: a mark, when it moves the file's mark on.
  bool opens_with_page_one_alone = false;
  // Where each copy of page 1 in a committed frame starts in the log, in log order.
  std::vector<std::size_t> page_one_copies;
  // The database's size in pages after each commit made before the first copy of page 1.
  std::vector<std::uint32_t> sizes_before_page_one;
};

// The frames the engine would replay from the log: those whose salts match the log's header and
// whose checksums chain from it, up to the last that ends a transaction. None when the header is
// not one the engine would read.
std::optional<CommittedLog> committed_frames(const std::vector<unsigned char>& log) {
  if (log.size() < kLogHeaderBytes) return std::nullopt;
  const std::uint32_t magic = big_endian_32(log.data());
  if ((magic & ~1u) != kLogMagic || big_endian_32(log.data() + 4) != kLogVersion) return std::nullopt;
  const bool big_endian = (magic & 1u) != 0;
  const std::uint32_t page_size = big_endian_32(log.data() + 8) == 1 ? 65536 : big_endian_32(log.data() + 8);
  if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return std::nullopt;
  std::uint32_t sum[2] = {0, 0};
  add_to_checksum(sum, log.data(), 24, big_endian);
  if (sum[0] != big_endian_32(log.data() + 24) || sum[1] != big_endian_32(log.data() + 28)) return std::nullopt;

  CommittedLog committed;
  committed.page_size = page_size;
  committed.sequence = big_endian_32(log.data() + 12);
  committed.first_salt = big_endian_32(log.data() + 16);
  std::size_t frames = 0;
  CommittedLog pending = committed;  // frames read since the last commit
  const std::size_t frame_bytes = kFrameHeaderBytes + page_size;
  for (std::size_t at = kLogHeaderBytes; at + frame_bytes <= log.size(); at += frame_bytes) {
    const unsigned char* frame = log.data() + at;
    const unsigned char* page = frame + kFrameHeaderBytes;
    const std::uint32_t page_number = big_endian_32(frame);
    if (page_number == 0 || std::equal(frame + 8, frame + 16, log.data() + 16) == false) break;
    add_to_checksum(sum, frame, 8, big_endian);
    add_to_checksum(sum, page, page_size, big_endian);
    if (sum[0] != big_endian_32(frame + 16) || sum[1] != big_endian_32(frame + 20)) break;
    if (page_number == 1) pending.page_one_copies.push_back(static_cast<std::size_t>(page - log.data()));
    ++frames;
    if (const std::uint32_t size_after = big_endian_32(frame + 4); size_after != 0) {
      if (!pending.any) pending.opens_with_page_one_alone = frames == 1 && page_number == 1;
      pending.any = true;
      if (pending.page_one_copies.empty()) pending.sizes_before_page_one.push_back(size_after);
      committed = pending;
    }
  }
  return committed;
}

struct DatabaseHeader {
  std::uint32_t page_size = 0;
  std::uint32_t change_counter = 0;
  std::uint32_t pages = 0;
  std::vector<unsigned char> page_one;  // as much of it as the file holds
};

std::optional<DatabaseHeader> database_header(const std::filesystem::path& database_path) {
  const int fd = ::open(database_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<unsigned char> bytes(kDatabaseHeaderBytes);
  const bool read = read_all(fd, bytes);
  static constexpr char kMagic[] = "SQLite format 3";
  if (!read || !std::equal(kMagic, kMagic + sizeof kMagic, bytes.begin())) {
    ::close(fd);
    return std::nullopt;
  }
  DatabaseHeader header;
  const std::uint32_t page_size = (std::uint32_t{bytes[16]} << 8) | bytes[17];
  header.page_size = page_size == 1 ? 65536 : page_size;
  header.page_one.resize(header.page_size);
  const bool page_read = header.page_size >= 512 && read_all(fd, header.page_one);
  ::close(fd);
  if (!page_read) return std::nullopt;
  header.change_counter = big_endian_32(bytes.data() + 24);
  // The size in the header counts only when it was written with the counter; otherwise the
  // file's length tells it.
  std::error_code ec;
  const auto length = std::filesystem::file_size(database_path, ec);
  if (ec) return std::nullopt;
  const std::uint32_t recorded = big_endian_32(bytes.data() + 28);
  header.pages = recorded != 0 && big_endian_32(bytes.data() + 92) == header.change_counter
                     ? recorded
                     : static_cast<std::uint32_t>(length / header.page_size);
  return header;
}

// Whether `copy`, the log's first copy of page 1, can follow the file's page 1 as the file has
// it now. The schema cookie only ever grows, by one with each change of the schema. Without
// automatic vacuuming a file gives pages back only in a VACUUM, which changes the schema cookie
// too: so a first copy with the file's cookie cannot count fewer pages than the file.
bool grows_from(const unsigned char* copy, const DatabaseHeader& file) {
  const std::uint32_t file_cookie = big_endian_32(file.page_one.data() + 40);
  const std::uint32_t copy_cookie = big_endian_32(copy + 40);
  if (file_cookie > copy_cookie) return false;
  const bool vacuums_itself = big_endian_32(file.page_one.data() + 52) != 0;
  const bool copy_size_valid = big_endian_32(copy + 92) == big_endian_32(copy + 24);
  if (vacuums_itself || copy_cookie != file_cookie || !copy_size_valid) return true;
  return big_endian_32(copy + 28) >= file.pages;
}

// Whether the first sector of `copy` is that of `page_one` but for the mark and the fields the
// engine rewrites in every logged copy of page 1.
bool same_but_mark(const unsigned char* page_one, const unsigned char* copy) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(kSectorBytes); ++i) {
    const bool rewritten = (i >= kChangeCounterOffset && i < kChangeCounterOffset + 4) ||
                           (i >= kMarkOffset && i < kMarkOffset + 4) || (i >= kVersionValidOffset && i < 100);
    if (!rewritten && page_one[i] != copy[i]) return false;
  }
  return true;
}

// A log starts over only once the file holds every committed page, so from then on the file's
// page 1 is either the one it had then or a copy that a checkpoint took from the log. A checkpoint
// stopped while writing page 1 may leave it partly old, partly a logged copy, but sectors are
// written whole (the engine counts on it), so the first sector, which holds the header, is one or
// the other. The engine stamps each copy of page 1 it logs with one more than the change counter
// of page 1 as it last read it (and it reads page 1 again whenever another connection changed
// it), so the page 1 the file had when the log started carries the counter of the log's first
// copy or one less. A transaction that changes the file's size or its free pages writes page 1,
// so each commit before the log's first copy of page 1 leaves the file at the size it had then.
bool belongs(const std::vector<unsigned char>& log_bytes, const CommittedLog& log, const DatabaseHeader& file) {
  if (log.page_size != file.page_size) return false;
  for (const std::size_t copy : log.page_one_copies) {
    const auto start = log_bytes.begin() + static_cast<std::ptrdiff_t>(copy);
    if (std::equal(file.page_one.begin(), file.page_one.begin() + kSectorBytes, start)) return true;
  }
  // From here on the file's header is the one it had when the log started.
  const std::uint32_t file_mark = big_endian_32(file.page_one.data() + kMarkOffset);
  const bool opens_with_mark =
      log.opens_with_page_one_alone && big_endian_32(log_bytes.data() + log.page_one_copies.front() + kMarkOffset) == file_mark + 1;
  // A log started over when every frame of the one before it was in the file, whoever's write
  // started it (another process's checkpoint may have let the engine start it over under a write
  // of the program's before its mark). The file it follows holds the mark of the log before,
  // which the program keeps at that log's first salt: one less than this log's.
  if (!opens_with_mark && log.sequence != 0 && log.first_salt != file_mark + 1) return false;
  if (!log.page_one_copies.empty()) {
    const unsigned char* first_copy = log_bytes.data() + log.page_one_copies.front();
    const std::uint32_t copy_mark = big_endian_32(first_copy + kMarkOffset);
    // A marked log's first copy of page 1 is the file's page 1 as it was, its mark and counters
    // moved on: any other difference in the header means another state of the file. No other
    // change of the program's touches the mark, so a first copy without a new mark carries the
    // file's.
    if (copy_mark == file_mark + 1) {
      if (!same_but_mark(file.page_one.data(), first_copy)) return false;
    } else if (copy_mark != file_mark) {
      return false;
    }
    const std::uint32_t first = big_endian_32(first_copy + 24);
    if (file.change_counter != first && file.change_counter != first - 1) return false;
    if (!grows_from(first_copy, file)) return false;
  }
  for (const std::uint32_t size : log.sizes_before_page_one) {
    if (size != file.pages) return false;
  }
  return true;
}

// Moves the log aside under a name of its own, never over an earlier log set aside in the same
// millisecond (or by a clock set back).
std::expected<std::filesystem::path, std::string> move_aside(const std::filesystem::path& log_path, long long now_unix_ms) {
  const std::string stem = log_path.string() + ".not-replayed-" + std::to_string(now_unix_ms);
  for (int attempt = 1;; ++attempt) {
    const std::filesystem::path aside = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
    if (::renameat2(AT_FDCWD, log_path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno != EEXIST) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  }
}

enum class Verdict { kSound, kDamaged, kUnknown };

// The engine's full check of the database `database_path` gives with whatever log lies beside it,
// read without a checkpoint, so the check itself never writes the log into the file. A check that
// could not run (busy, out of memory) tells nothing.
Verdict check_database(const std::filesystem::path& database_path, std::string* damaged_words = nullptr) {
  auto connection = open_connection(database_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!connection) return is_damaged_file(connection.error()) ? Verdict::kDamaged : Verdict::kUnknown;
  sqlite3* db = connection->get();
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  auto result = integrity_check(db);
  if (result && *result == "ok") return Verdict::kSound;
  if (!result && !is_damaged_file(result.error())) return Verdict::kUnknown;
  if (damaged_words != nullptr) *damaged_words = engine_error(db, SQLITE_CORRUPT).message;
  return Verdict::kDamaged;
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, std::string> settle_log_beside(
    const std::filesystem::path& database_path, long long now_unix_ms) {
  const std::filesystem::path log_path = database_path.string() + "-wal";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(log_path, ec) || open_elsewhere(database_path)) return std::nullopt;
  const auto header = database_header(database_path);
  // A file that is empty or no database at all has nothing a log could be mixed into here.
  if (!header) return std::nullopt;
  const auto log = read_file(log_path);
  if (!log) return std::nullopt;
  const auto committed = committed_frames(*log);
  if (!committed || !committed->any) return std::nullopt;
  // A log that follows the file is replayed only when the database it gives is sound.
  if (belongs(*log, *committed, *header) && check_database(database_path) != Verdict::kDamaged) return std::nullopt;

  auto aside = move_aside(log_path, now_unix_ms);
  if (!aside) return std::unexpected(aside.error());
  std::string damaged_words;
  if (check_database(database_path, &damaged_words) == Verdict::kDamaged) return std::unexpected(damaged_words);
  return *aside;
}

}  // namespace quill
