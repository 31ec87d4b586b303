// The cost of the layer that gives the log's shared-memory file its blocks before the engine maps
// it: a connection opened on a database in write-ahead-log mode and its first read (the moment the
// layer does its work), through the program's open_connection. The floor is the same open and read
// on the engine's own layer ("unix"), which the program's layer sits on.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/database_file.h"
#include "db/sql.h"

namespace {

class WalFile {
 public:
  WalFile() {
    folder_ = std::filesystem::temp_directory_path() / ("quill-shm-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    path_ = folder_ / "institute.sqlite";
    auto db = quill::open_connection(path_);
    if (!db || !quill::execute_script(db->get(), "PRAGMA journal_mode=WAL;CREATE TABLE IF NOT EXISTS t(x);"
                                                 "INSERT INTO t VALUES(1);")) {
      std::abort();
    }
    // One connection stays open, as the program's main connection does, so the log and its
    // shared memory stay in place between the measured opens.
    keeper_ = std::move(*db);
  }
  ~WalFile() {
    keeper_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  quill::SqliteHandle keeper_;
};

WalFile& wal_file() {
  static WalFile file;
  return file;
}

void read_once(sqlite3* db, benchmark::State& state) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT x FROM t", -1, &statement, nullptr) != SQLITE_OK ||
      sqlite3_step(statement) != SQLITE_ROW) {
    state.SkipWithError("read failed");
  }
  sqlite3_finalize(statement);
}

void open_through_layer(const std::filesystem::path& path, benchmark::State& state) {
  auto db = quill::open_connection(path);
  if (!db) state.SkipWithError("open failed");
  read_once(db->get(), state);
}

void open_on_engine_layer(const std::filesystem::path& path, benchmark::State& state) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, "unix") != SQLITE_OK) {
    state.SkipWithError("open failed");
  }
  quill::SqliteHandle db(raw);
  sqlite3_busy_timeout(raw, quill::kBusyTimeoutMs);
  read_once(raw, state);
}

// Both measured in turn in every iteration, so a busy machine weighs on them alike; the
// iteration time is the program's, and ratio states it against the floor.
void BM_OpenAndFirstRead(benchmark::State& state) {
  const auto& path = wal_file().path();
  double layer = 0, floor = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    open_through_layer(path, state);
    const auto middle = std::chrono::steady_clock::now();
    open_on_engine_layer(path, state);
    const auto ended = std::chrono::steady_clock::now();
    const double mine = std::chrono::duration<double>(middle - started).count();
    layer += mine;
    floor += std::chrono::duration<double>(ended - middle).count();
    state.SetIterationTime(mine);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["layer_us"] = layer / n * 1e6;
  state.counters["floor_us"] = floor / n * 1e6;
  state.counters["ratio"] = floor > 0 ? layer / floor : 0;
}

BENCHMARK(BM_OpenAndFirstRead)->UseManualTime()->Repetitions(3)->Unit(benchmark::kMicrosecond);

// One transaction far larger than the page cache, as the dues of a whole institute write: the
// engine spills pages to the log and rewrites their frames in place when it writes them again,
// so the log is written back and forth across the index's regions. The floor is the same
// transaction on the engine's own layer.
void large_transaction(sqlite3* db, benchmark::State& state) {
  if (!quill::execute_script(db, "PRAGMA cache_size=50;DROP TABLE IF EXISTS big;CREATE TABLE big(k TEXT PRIMARY KEY,v);"
                                 "BEGIN;WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300000) "
                                 "INSERT INTO big SELECT hex(randomblob(16)),i FROM n;"
                                 "UPDATE big SET v=v+1;COMMIT;PRAGMA wal_checkpoint(TRUNCATE);")) {
    state.SkipWithError("the transaction failed");
  }
}

void BM_LargeTransaction(benchmark::State& state) {
  const auto& path = wal_file().path();
  double layer = 0, floor = 0;
  for (auto _ : state) {
    auto mine_db = quill::open_connection(path);
    sqlite3* raw = nullptr;
    if (!mine_db || sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, "unix") != SQLITE_OK) {
      state.SkipWithError("open failed");
      break;
    }
    quill::SqliteHandle engine_db(raw);
    sqlite3_busy_timeout(raw, quill::kBusyTimeoutMs);
    const auto started = std::chrono::steady_clock::now();
    large_transaction(mine_db->get(), state);
    const auto middle = std::chrono::steady_clock::now();
    large_transaction(raw, state);
    const auto ended = std::chrono::steady_clock::now();
    const double mine = std::chrono::duration<double>(middle - started).count();
    layer += mine;
    floor += std::chrono::duration<double>(ended - middle).count();
    state.SetIterationTime(mine);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["layer_ms"] = layer / n * 1e3;
  state.counters["floor_ms"] = floor / n * 1e3;
  state.counters["ratio"] = floor > 0 ? layer / floor : 0;
}

BENCHMARK(BM_LargeTransaction)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
