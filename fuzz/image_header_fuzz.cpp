// The scan of a PNG's chunks that runs before any decoder sees an uploaded picture or a camera
// frame: any bytes, well-formed or not, are walked without reading outside the file, and its
// compressed metadata is inflated only up to the decoding memory limit.
#include <cstddef>
#include <cstdint>
#include <span>

#include "uploads/image_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quill::png_metadata_within_limits(std::span<const std::uint8_t>(data, size));
  return 0;
}
