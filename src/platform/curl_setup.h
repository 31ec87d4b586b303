#pragma once
// The process-wide set-up every HTTPS client of the program needs before its first handle.

namespace quill {

// Sets libcurl up once for the whole process; later calls do nothing.
void curl_global_setup();

}  // namespace quill
