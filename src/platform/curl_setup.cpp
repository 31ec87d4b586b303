/*
 * Runs libcurl's global initialisation behind a once-flag, so concurrent first callers wait for
 * it.
 */
#include "platform/curl_setup.h"

#include <curl/curl.h>

#include <mutex>

namespace quill {

void curl_global_setup() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace quill
