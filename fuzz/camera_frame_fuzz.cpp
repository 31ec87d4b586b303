// Camera frames as the page sends them for check-in by card: any bytes are answered with the code
// read from the picture or a refusal text, never with a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "academic/frame_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quill::read_card_code(std::span<const std::uint8_t>(data, size));
  return 0;
}
