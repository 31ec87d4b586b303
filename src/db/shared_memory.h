#pragma once
// The layer under every connection that gives the write-ahead log's shared-memory file real disk
// blocks before the engine (SQLite) writes to it through its memory mapping.

namespace quill {

// Makes the layer the default for connections opened from now on, on top of whatever layer is
// the default at the first call. Safe to call any number of times, from any thread.
void install_shared_memory_layer();

}  // namespace quill
