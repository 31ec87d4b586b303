// The PDF check that the upload checker runs on every uploaded document, called in this process:
// any bytes are answered with acceptance or a refusal text, never with a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "uploads/upload_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto checked = quill::check_pdf(std::span<const std::uint8_t>(data, size));
  if (!checked && !checked.error().starts_with("INVALID_PDF: ")) std::abort();
  return 0;
}
