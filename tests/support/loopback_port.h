#pragma once

namespace quill::testing {

// A port on 127.0.0.1 that nothing listens on at the moment of the call.
int free_loopback_port();

}  // namespace quill::testing
