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
#include <optional>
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

// The program's layer and the floor, measured in turn in every iteration so a busy machine weighs
// on them alike; the iteration time is the program's, and ratio states it against the floor.
// Each side is timed around its own call; what `prepare` sets up (opening connections) is not.
template <class Prepare, class Mine, class Floor>
void measure_against_floor(benchmark::State& state, const char* unit, double scale, Prepare prepare, Mine mine,
                           Floor floor) {
  double layer_total = 0, floor_total = 0;
  for (auto _ : state) {
    auto prepared = prepare();
    if (!prepared) {
      state.SkipWithError("open failed");
      break;
    }
    const auto started = std::chrono::steady_clock::now();
    mine(*prepared);
    const auto middle = std::chrono::steady_clock::now();
    floor(*prepared);
    const auto ended = std::chrono::steady_clock::now();
    const double taken = std::chrono::duration<double>(middle - started).count();
    layer_total += taken;
    floor_total += std::chrono::duration<double>(ended - middle).count();
    state.SetIterationTime(taken);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters[std::string("layer_") + unit] = layer_total / n * scale;
  state.counters[std::string("floor_") + unit] = floor_total / n * scale;
  state.counters["ratio"] = floor_total > 0 ? layer_total / floor_total : 0;
}

void BM_OpenAndFirstRead(benchmark::State& state) {
  const auto& path = wal_file().path();
  measure_against_floor(
      state, "us", 1e6, [] { return std::optional<int>(0); },
      [&](int) { open_through_layer(path, state); }, [&](int) { open_on_engine_layer(path, state); });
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

// A connection through the program's layer and one on the engine's own.
struct ConnectionPair {
  quill::SqliteHandle mine;
  quill::SqliteHandle engine;
};

std::optional<ConnectionPair> open_pair(const std::filesystem::path& path) {
  auto mine = quill::open_connection(path);
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, "unix");
  quill::SqliteHandle engine(raw);
  if (!mine || opened != SQLITE_OK) return std::nullopt;
  sqlite3_busy_timeout(raw, quill::kBusyTimeoutMs);
  return ConnectionPair{std::move(*mine), std::move(engine)};
}

void BM_LargeTransaction(benchmark::State& state) {
  const auto& path = wal_file().path();
  measure_against_floor(
      state, "ms", 1e3, [&] { return open_pair(path); },
      [&](ConnectionPair& pair) { large_transaction(pair.mine.get(), state); },
      [&](ConnectionPair& pair) { large_transaction(pair.engine.get(), state); });
}

BENCHMARK(BM_LargeTransaction)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
