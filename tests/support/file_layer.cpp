/*
 * Stands a SQLite file layer in front of another one and asks a hook before a write, truncation,
 * sync or deletion goes down; reads, locks and shared memory calls pass without asking. The
 * callbacks are plain functions that find the hook and the layer below in globals, which is why
 * only one object may live at a time. The constructor fills those globals before it registers the
 * layer, because a connection may use them from then on.
 */
#include "support/file_layer.h"

#include <stdexcept>
#include <utility>

namespace quill::testing {
namespace {

sqlite3_vfs* g_below = nullptr;
// Must hold a callable: it is called without a check, and an empty std::function throws.
InterposedFileLayer::Hook g_hook;
bool g_memory_mapped_reads = true;
bool g_installed = false;

// The engine allocates one block per open file: this struct, then the file object of the layer
// below, which `real` points to.
struct LayerFile {
  sqlite3_file base;  // first, so the engine can take this for its own file
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<LayerFile*>(file)->real; }
const sqlite3_io_methods* below(sqlite3_file* file) { return real_of(file)->pMethods; }

int layer_close(sqlite3_file* f) { return below(f)->xClose(real_of(f)); }
int layer_read(sqlite3_file* f, void* out, int n, sqlite3_int64 at) { return below(f)->xRead(real_of(f), out, n, at); }
int layer_write(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
  // A code other than SQLITE_OK goes back to the engine as it is and the file stays untouched: a
  // hook returning SQLITE_FULL looks like a full disk.
  if (const int rc = g_hook(FileChange::Write); rc != SQLITE_OK) return rc;
  return below(f)->xWrite(real_of(f), in, n, at);
}
int layer_truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (const int rc = g_hook(FileChange::Truncate); rc != SQLITE_OK) return rc;
  return below(f)->xTruncate(real_of(f), size);
}
int layer_sync(sqlite3_file* f, int flags) {
  if (const int rc = g_hook(FileChange::Sync); rc != SQLITE_OK) return rc;
  return below(f)->xSync(real_of(f), flags);
}
int layer_file_size(sqlite3_file* f, sqlite3_int64* size) { return below(f)->xFileSize(real_of(f), size); }
int layer_lock(sqlite3_file* f, int level) { return below(f)->xLock(real_of(f), level); }
int layer_unlock(sqlite3_file* f, int level) { return below(f)->xUnlock(real_of(f), level); }
int layer_reserved(sqlite3_file* f, int* out) { return below(f)->xCheckReservedLock(real_of(f), out); }
int layer_control(sqlite3_file* f, int op, void* arg) { return below(f)->xFileControl(real_of(f), op, arg); }
int layer_sector(sqlite3_file* f) { return below(f)->xSectorSize(real_of(f)); }
int layer_device(sqlite3_file* f) { return below(f)->xDeviceCharacteristics(real_of(f)); }
int layer_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return below(f)->xShmMap(real_of(f), page, size, extend, out);
}
int layer_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return below(f)->xShmLock(real_of(f), offset, n, flags);
}
void layer_shm_barrier(sqlite3_file* f) { below(f)->xShmBarrier(real_of(f)); }
int layer_shm_unmap(sqlite3_file* f, int remove) { return below(f)->xShmUnmap(real_of(f), remove); }
int layer_fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  if (!g_memory_mapped_reads) {
    *out = nullptr;  // the engine then reads the page through xRead
    return SQLITE_OK;
  }
  return below(f)->xFetch(real_of(f), at, n, out);
}
int layer_unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  // With mapping off, layer_fetch handed out no page, so the layer below has none to take back.
  if (!g_memory_mapped_reads) return SQLITE_OK;
  return below(f)->xUnfetch(real_of(f), at, p);
}

// Version 3 tells the engine that the shared memory and fetch entries are present.
const sqlite3_io_methods kMethods = {
    3,           layer_close,   layer_read,     layer_write,       layer_truncate,  layer_sync,
    layer_file_size, layer_lock, layer_unlock,  layer_reserved,    layer_control,   layer_sector,
    layer_device, layer_shm_map, layer_shm_lock, layer_shm_barrier, layer_shm_unmap, layer_fetch,
    layer_unfetch};

int layer_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* layer_file = reinterpret_cast<LayerFile*>(file);
  layer_file->real = reinterpret_cast<sqlite3_file*>(layer_file + 1);
  // The engine closes a file whose pMethods is set even when opening it failed. So it starts null
  // and is set only if the layer below set its own, which makes xClose reach that layer exactly
  // when it is due.
  layer_file->base.pMethods = nullptr;
  const int rc = g_below->xOpen(g_below, name, layer_file->real, flags, out_flags);
  if (layer_file->real->pMethods != nullptr) layer_file->base.pMethods = &kMethods;
  return rc;
}

int layer_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  if (const int rc = g_hook(FileChange::Delete); rc != SQLITE_OK) return rc;
  return g_below->xDelete(g_below, name, sync_dir);
}

}  // namespace

InterposedFileLayer::InterposedFileLayer(Hook hook, Options options) {
  if (g_installed) throw std::logic_error("one interposed file layer at a time");
  // Looked up before this layer is registered; afterwards a null name would find this layer
  // itself.
  g_below = sqlite3_vfs_find(options.below);
  if (g_below == nullptr) throw std::logic_error("no file layer to stand on");
  g_hook = std::move(hook);
  g_memory_mapped_reads = options.memory_mapped_reads;
  // The copy keeps the entries not replaced here, such as xAccess and xFullPathname, as the layer
  // below has them.
  layer_ = *g_below;
  // Room for both file objects: with 8-byte pointers LayerFile takes 16 bytes, so 120 bytes below
  // would make 136.
  layer_.szOsFile = static_cast<int>(sizeof(LayerFile)) + g_below->szOsFile;
  layer_.zName = "interposed";
  layer_.pNext = nullptr;
  layer_.pAppData = nullptr;
  layer_.xOpen = layer_open;
  layer_.xDelete = layer_delete;
  sqlite3_vfs_register(&layer_, 1);
  g_installed = true;
}

// Connections opened through the layer must be closed by now, as they keep a pointer to layer_.
InterposedFileLayer::~InterposedFileLayer() {
  sqlite3_vfs_unregister(&layer_);
  g_installed = false;
}

}  // namespace quill::testing
