#pragma once
// The checks of a decoded file in this process, without bounds: a PDF must be a readable,
// unencrypted document with a page; a picture is decoded within its limits and stored again as
// a PNG with its thumbnail. The checker program runs them under its bounds (bounded_check).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "uploads/image_check.h"

namespace quill {

inline constexpr std::size_t kLargestPdfFile = 10'485'760;
inline constexpr std::string_view kPdfMime = "application/pdf";
inline constexpr std::string_view kPngMime = "image/png";

// What an accepted upload is stored as.
struct CheckedUpload {
  std::string mime;
  Bytes content;                   // a PDF as uploaded, or the re-encoded PNG
  std::optional<Bytes> thumbnail;  // the 96-pixel PNG of an image; none for a PDF
};

// What becomes of the reader's objects once the verdict is known: freed one by one, or left for
// the end of a process that ends right after the verdict, which takes all its memory back at once.
enum class ReaderTeardown { Free, LeaveToProcessEnd };

// How the checker program ends its reader. LeakSanitizer counts what is left at a process's end as
// lost and fails the process, so a sanitizer build (whose allocator is its own anyway) frees it.
#if defined(QUILLSTEAD_SANITIZE) || defined(__SANITIZE_ADDRESS__)
inline constexpr ReaderTeardown kCheckerReaderTeardown = ReaderTeardown::Free;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr ReaderTeardown kCheckerReaderTeardown = ReaderTeardown::Free;
#else
inline constexpr ReaderTeardown kCheckerReaderTeardown = ReaderTeardown::LeaveToProcessEnd;
#endif
#else
inline constexpr ReaderTeardown kCheckerReaderTeardown = ReaderTeardown::LeaveToProcessEnd;
#endif

// A readable, unencrypted PDF document with at least one page.
[[nodiscard]] std::expected<void, std::string> check_pdf(std::span<const std::uint8_t> file,
                                                         ReaderTeardown teardown = ReaderTeardown::Free);

// The PDF check of a file of kind "pdf", as stored when accepted; any other kind is refused. What
// the PDF checker program runs: it needs neither the image codec nor its libraries. The reader is
// ended as kCheckerReaderTeardown says: its objects are left to the end of the process, which
// follows the verdict.
[[nodiscard]] std::expected<CheckedUpload, std::string> check_pdf_here(Bytes file, std::string_view kind);

// The PDF check (kind "pdf") or the image checks with their thumbnail (any other kind): what the
// checker program runs.
[[nodiscard]] std::expected<CheckedUpload, std::string> check_file_here(Bytes file, std::string_view kind);

}  // namespace quill
