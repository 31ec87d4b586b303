#include "uploads/upload_checks.h"

#include "core/prepared_work.h"
#include "platform/base64.h"
#include "uploads/bounded_check.h"

#include <exception>
#include <optional>
#include <set>
#include <vector>

namespace quill {
namespace {

constexpr std::string_view kTooLarge = "FILE_TOO_LARGE: Attachment exceeds the allowed size.";

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

// The upload's `data` text, when it has one: the whole outcome of the checks follows from it and
// the kind.
const std::string* upload_data_text(const Json& upload) {
  if (!upload.is_object()) return nullptr;
  const auto data = upload.find("data");
  if (data == upload.end() || !data->is_string()) return nullptr;
  return &data->get_ref<const std::string&>();
}

}  // namespace

std::size_t largest_upload(std::string_view kind) {
  return kind == "pdf" ? kLargestPdfFile : kLargestImageFile;
}

std::size_t longest_upload_data(std::size_t largest_file) { return 4 * ((largest_file + 2) / 3); }

std::expected<Bytes, std::string> decode_upload_data(std::string_view data, std::size_t largest_file) {
  if (data.size() > longest_upload_data(largest_file)) return fail(kTooLarge);
  // The empty text is the canonical encoding of an empty file; the decoder must not be handed the
  // null buffer of an empty vector. The file checks then refuse the empty file.
  if (data.empty()) return Bytes{};
  Bytes file(data.size() / 4 * 3);
  const auto length = decode_base64_into(data, file);
  if (!length) return fail("INVALID_FILE: Invalid attachment data.");
  file.resize(*length);
  if (file.size() > largest_file) return fail(kTooLarge);
  return file;
}


namespace {

std::string prepared_tag(std::string_view kind) { return "upload:" + std::string(kind); }

std::expected<CheckedUpload, std::string> check_upload_now(const Json& upload, std::string_view kind) {
  const std::size_t largest_file = largest_upload(kind);
  if (!upload.is_object()) return fail("VALIDATION: Missing attachment data.");
  const auto data = upload.find("data");
  if (data == upload.end() || !data->is_string()) return fail("VALIDATION: Missing attachment data.");
  auto file = decode_upload_data(data->get_ref<const std::string&>(), largest_file);
  if (!file) return std::unexpected(std::move(file.error()));

  return check_file_bounded(std::move(*file), kind);
}

}  // namespace

std::expected<CheckedUpload, std::string> check_upload(const Json& upload, std::string_view kind) {
  const std::string* data = upload_data_text(upload);
  if (data == nullptr) return check_upload_now(upload, kind);
  return prepared_or<std::expected<CheckedUpload, std::string>>(prepared_tag(kind), *data,
                                                                 [&] { return check_upload_now(upload, kind); });
}

void prepare_upload_check(const Json& upload, std::string_view kind) {
  const std::string* data = upload_data_text(upload);
  if (data == nullptr) return;
  prepared_work().put(prepared_tag(kind), *data, check_upload_now(upload, kind));
}

}  // namespace quill
