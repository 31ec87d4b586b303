// The checks of either kind of upload. Kept apart from the PDF check, so that a program that
// checks PDFs alone links neither this nor the image codec.
#include "uploads/file_checks.h"

namespace quill {

std::expected<CheckedUpload, std::string> check_file_here(Bytes file, std::string_view kind) {
  if (kind == "pdf") {
    return check_pdf_here(std::move(file), kind);
  }
  const std::uint32_t side = kind == "logo" ? 1024 : 512;
  auto content = check_image(file, side);
  if (!content) return std::unexpected(std::move(content.error()));
  // The thumbnail comes from the stored PNG, which passes every check of a picture again; the
  // upload's size limit is about the chosen file and is not applied to our own PNG.
  auto thumbnail = fit_image(*content, 96);
  if (!thumbnail) return std::unexpected(std::move(thumbnail.error()));
  return CheckedUpload{std::string(kPngMime), std::move(*content), std::move(*thumbnail)};
}

}  // namespace quill
