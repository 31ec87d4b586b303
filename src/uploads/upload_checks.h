#pragma once
// The checks an uploaded file passes before it is kept as an attachment: the base64 text the page
// sends, its size for the attachment kind, and then either the PDF checks or the image check.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "uploads/file_checks.h"
#include "uploads/image_check.h"

namespace quill {

// Largest file of an attachment kind: 10 MiB for "pdf", 5 MiB for every other kind.
std::size_t largest_upload(std::string_view kind);

// Base64 text of a file of exactly `largest_file` bytes: the longest `data` text accepted.
std::size_t longest_upload_data(std::size_t largest_file);

// Decodes the `data` text of an upload: standard alphabet, canonical "=" padding, nothing else
// (no line breaks, no "data:" prefix). Its length is checked before anything is decoded.
[[nodiscard]] std::expected<Bytes, std::string> decode_upload_data(std::string_view data, std::size_t largest_file);

// Every check of an upload value {name, data} for the attachment kind ("pdf", "logo", "photo" or
// any other kind, which is treated as a photo). The file name is not looked at: it is validated
// by the caller after the file.
// When this thread's prepared work (core/prepared_work.h) holds the outcome for the same kind and
// `data` text, that outcome is answered without checking again.
[[nodiscard]] std::expected<CheckedUpload, std::string> check_upload(const Json& upload, std::string_view kind);

// Runs every check of the upload for the kind now, before the repository lock is taken, and keeps
// the outcome in this thread's prepared work for check_upload. Touches no database.
void prepare_upload_check(const Json& upload, std::string_view kind);

}  // namespace quill
