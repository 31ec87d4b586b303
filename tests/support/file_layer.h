#pragma once
// A file layer of the database engine's that passes everything to the layer below it, except that
// each change it would make on disk (a write, a truncation, a sync, a deletion) is first put to a
// test's hook. The hook lets it through (SQLITE_OK), fails it with an engine error code as a disk
// would, or ends the process there, as a power cut would.
#include <sqlite3.h>

#include <functional>

namespace quill::testing {

enum class FileChange { Write, Truncate, Sync, Delete };

class InterposedFileLayer {
 public:
  using Hook = std::function<int(FileChange)>;
  struct Options {
    // The layer below; the default layer at the time when null.
    const char* below = nullptr;
    // Memory-mapped reads skip the layer; off, every page read goes through it.
    bool memory_mapped_reads = true;
  };

  // Becomes the default layer for every connection opened while it lives. One at a time.
  InterposedFileLayer(Hook hook, Options options);
  explicit InterposedFileLayer(Hook hook) : InterposedFileLayer(std::move(hook), Options{}) {}
  ~InterposedFileLayer();
  InterposedFileLayer(const InterposedFileLayer&) = delete;
  InterposedFileLayer& operator=(const InterposedFileLayer&) = delete;

 private:
  sqlite3_vfs layer_{};
};

}  // namespace quill::testing
