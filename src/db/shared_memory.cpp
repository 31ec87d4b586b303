#include "db/shared_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace quill {
namespace {

// The engine (SQLite) maps the "-shm" file with mmap after growing it by writing one byte per 4 KiB
// page. On a file system whose blocks are smaller than a page (ext4 made on a small disk has 1 KiB
// blocks) the rest of each page stays a hole; when the disk is full the first store into such a
// hole cannot get a block and the kernel answers with SIGBUS, which ends the process with nothing
// said. This layer asks the file system for every block of each mapped region first: on a full disk
// that request fails with ENOSPC and the engine gets SQLITE_FULL, an ordinary error.
//
// The engine appends a write's frames to the write-ahead log (WAL), syncs them, and only then
// enters them in the index, mapping a new 32 KiB region of the "-shm" file when the log passes the
// end of the last one. A region refused there would answer a write as failed whose frames, commit
// mark included, are already in the log: the next start reads them back. So this layer also gives
// the region a frame needs its blocks before that frame is written, and refuses the frame when it
// cannot.

sqlite3_vfs* g_below = nullptr;
sqlite3_vfs g_layer{};

// The write-ahead log's layout: a 32-byte header, then frames of a 24-byte header and one page
// each. The index's regions hold 4,096 frames, the first 34 fewer for the index's own header.
constexpr sqlite3_int64 kLogHeaderBytes = 32;
constexpr sqlite3_int64 kFrameHeaderBytes = 24;
constexpr sqlite3_int64 kIndexRegionBytes = 32768;
constexpr sqlite3_int64 kFramesPerRegion = 4096;
constexpr sqlite3_int64 kFramesBesideIndexHeader = 34;

struct LayerFile {
  sqlite3_file base;  // must stay first: the engine only knows the sqlite3_file part
  // The database's full path as the engine gave it (the engine keeps it alive while the file is
  // open); null for files other than a main database.
  const char* database_path;
  // For a write-ahead log: its full path as the engine gave it, null otherwise; its page size once
  // known (0 before); the highest index region whose blocks have been made sure of (-1 for none).
  const char* log_path;
  sqlite3_int64 log_page_size;
  sqlite3_int64 region_ready;
  sqlite3_file* below() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

LayerFile* layer(sqlite3_file* file) { return reinterpret_cast<LayerFile*>(file); }

// The engine's own descriptor of the "-shm" file, found by device and inode. A descriptor of our
// own is not an option: closing any descriptor of a file drops every POSIX lock the process holds
// on it, the engine's shared-memory locks included.
int engine_descriptor(const std::string& shm_path) {
  struct stat wanted{};
  if (::stat(shm_path.c_str(), &wanted) != 0) return -1;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  const int own = ::dirfd(folder);
  int found = -1;
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    struct stat seen{};
    if (::fstat(static_cast<int>(fd), &seen) == 0 && seen.st_dev == wanted.st_dev && seen.st_ino == wanted.st_ino) {
      found = static_cast<int>(fd);
      break;
    }
  }
  ::closedir(folder);
  return found;
}

// Gives the first `length` bytes of the engine's "-shm" file their blocks. Answers SQLITE_FULL
// when the disk has none left; SQLITE_OK otherwise, also where the file is not open (a connection
// keeping its index in its own memory) or the file system cannot allocate ahead, which keeps the
// engine's own behaviour.
int allocate_index(const std::string& shm_path, off_t length) {
  const int fd = engine_descriptor(shm_path);
  if (fd < 0) return SQLITE_OK;
  // Only allocates: blocks already there keep their bytes, holes read as zeros before and after.
  int failed = 0;
  do {
    failed = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0 ? 0 : errno;
  } while (failed == EINTR);
  if (failed == ENOSPC || failed == EDQUOT) {
    errno = failed;
    return SQLITE_FULL;
  }
  return SQLITE_OK;
}

int shm_map(sqlite3_file* file, int region, int region_size, int extend, void volatile** mapped) {
  sqlite3_file* below = layer(file)->below();
  const int rc = below->pMethods->xShmMap(below, region, region_size, extend, mapped);
  if (rc != SQLITE_OK || *mapped == nullptr || layer(file)->database_path == nullptr) return rc;
  if (allocate_index(std::string(layer(file)->database_path) + "-shm", static_cast<off_t>(region + 1) * region_size) ==
      SQLITE_FULL) {
    *mapped = nullptr;
    return SQLITE_FULL;
  }
  return rc;
}

// The log's page size from its header (big-endian at byte 8; 1 stands for 65536); 0 when unknown.
sqlite3_int64 page_size_in_header(const unsigned char* header) {
  const sqlite3_int64 size = (sqlite3_int64{header[8]} << 24) | (sqlite3_int64{header[9]} << 16) |
                             (sqlite3_int64{header[10]} << 8) | sqlite3_int64{header[11]};
  if (size == 1) return 65536;
  return size >= 512 && size <= 65536 && (size & (size - 1)) == 0 ? size : 0;
}

int write_file(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  LayerFile* wrapped = layer(file);
  sqlite3_file* below = wrapped->below();
  if (wrapped->log_path != nullptr) {
    if (offset == 0 && amount >= kLogHeaderBytes) {
      wrapped->log_page_size = page_size_in_header(static_cast<const unsigned char*>(data));
    } else if (offset >= kLogHeaderBytes && wrapped->log_page_size == 0) {
      unsigned char header[kLogHeaderBytes];
      if (below->pMethods->xRead(below, header, sizeof header, 0) == SQLITE_OK) {
        wrapped->log_page_size = page_size_in_header(header);
      }
    }
    if (offset >= kLogHeaderBytes && wrapped->log_page_size != 0) {
      const sqlite3_int64 frame = (offset - kLogHeaderBytes) / (wrapped->log_page_size + kFrameHeaderBytes) + 1;
      const sqlite3_int64 region = (frame + kFramesBesideIndexHeader - 1) / kFramesPerRegion;
      // The engine rewrites a frame in place when a long transaction writes its page again, so
      // frames of earlier regions come between new ones; a region at or below the last one made
      // sure of already has its blocks, since each request covers the index from its start.
      if (region > wrapped->region_ready) {
        const std::string log_path(wrapped->log_path);
        const std::string shm_path = log_path.substr(0, log_path.size() - 4) + "-shm";
        if (allocate_index(shm_path, static_cast<off_t>((region + 1) * kIndexRegionBytes)) == SQLITE_FULL) {
          return SQLITE_FULL;
        }
        wrapped->region_ready = region;
      }
    }
  }
  return below->pMethods->xWrite(below, data, amount, offset);
}

// ---- everything else passes straight through ----

int close_file(sqlite3_file* file) {
  sqlite3_file* below = layer(file)->below();
  const int rc = below->pMethods != nullptr ? below->pMethods->xClose(below) : SQLITE_OK;
  file->pMethods = nullptr;
  return rc;
}

// The method in the same place of the layer below's table, called with the same arguments.
template <auto Slot>
struct PassThrough;
template <typename Result, typename... Args, Result (*sqlite3_io_methods::*Slot)(sqlite3_file*, Args...)>
struct PassThrough<Slot> {
  static Result call(sqlite3_file* file, Args... args) {
    sqlite3_file* below = layer(file)->below();
    return (below->pMethods->*Slot)(below, args...);
  }
};
template <auto Slot>
constexpr auto pass_through = &PassThrough<Slot>::call;

// One method table per version of the layer below, so the engine sees the same abilities.
constexpr sqlite3_io_methods methods_of_version(int version) {
  return {
      .iVersion = version,
      .xClose = close_file,
      .xRead = pass_through<&sqlite3_io_methods::xRead>,
      .xWrite = write_file,
      .xTruncate = pass_through<&sqlite3_io_methods::xTruncate>,
      .xSync = pass_through<&sqlite3_io_methods::xSync>,
      .xFileSize = pass_through<&sqlite3_io_methods::xFileSize>,
      .xLock = pass_through<&sqlite3_io_methods::xLock>,
      .xUnlock = pass_through<&sqlite3_io_methods::xUnlock>,
      .xCheckReservedLock = pass_through<&sqlite3_io_methods::xCheckReservedLock>,
      .xFileControl = pass_through<&sqlite3_io_methods::xFileControl>,
      .xSectorSize = pass_through<&sqlite3_io_methods::xSectorSize>,
      .xDeviceCharacteristics = pass_through<&sqlite3_io_methods::xDeviceCharacteristics>,
      .xShmMap = version >= 2 ? shm_map : nullptr,
      .xShmLock = version >= 2 ? pass_through<&sqlite3_io_methods::xShmLock> : nullptr,
      .xShmBarrier = version >= 2 ? pass_through<&sqlite3_io_methods::xShmBarrier> : nullptr,
      .xShmUnmap = version >= 2 ? pass_through<&sqlite3_io_methods::xShmUnmap> : nullptr,
      .xFetch = version >= 3 ? pass_through<&sqlite3_io_methods::xFetch> : nullptr,
      .xUnfetch = version >= 3 ? pass_through<&sqlite3_io_methods::xUnfetch> : nullptr,
  };
}
constexpr sqlite3_io_methods g_methods[4] = {{}, methods_of_version(1), methods_of_version(2), methods_of_version(3)};

const sqlite3_io_methods* methods_like(const sqlite3_io_methods* below) {
  const int version = below->iVersion < 1 ? 1 : (below->iVersion > 3 ? 3 : below->iVersion);
  return &g_methods[version];
}

int open_file(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  LayerFile* wrapped = layer(file);
  wrapped->base.pMethods = nullptr;
  wrapped->database_path = (flags & SQLITE_OPEN_MAIN_DB) != 0 ? name : nullptr;
  // The engine names a log after its database with "-wal" added.
  const bool log = (flags & SQLITE_OPEN_WAL) != 0 && name != nullptr && std::string_view(name).ends_with("-wal");
  wrapped->log_path = log ? name : nullptr;
  wrapped->log_page_size = 0;
  wrapped->region_ready = -1;
  sqlite3_file* below = wrapped->below();
  const int rc = g_below->xOpen(g_below, name, below, flags, out_flags);
  if (below->pMethods != nullptr) {
    // A method table without shared memory stays without it.
    wrapped->base.pMethods = below->pMethods->iVersion >= 2 && below->pMethods->xShmMap != nullptr
                                 ? methods_like(below->pMethods)
                                 : &g_methods[1];
  }
  return rc;
}

}  // namespace

void install_shared_memory_layer() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_below = sqlite3_vfs_find(nullptr);
    if (g_below == nullptr) return;
    g_layer = *g_below;
    g_layer.pNext = nullptr;
    g_layer.zName = "quill-allocated-shm";
    g_layer.szOsFile = static_cast<int>(sizeof(LayerFile)) + g_below->szOsFile;
    g_layer.xOpen = open_file;
    sqlite3_vfs_register(&g_layer, 1);
  });
}

}  // namespace quill
