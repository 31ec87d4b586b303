#include "uploads/upload_checks.h"

// qpdf 11: use std::shared_ptr throughout and no transition warnings.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <sodium.h>

#include <exception>

namespace quill {
namespace {

constexpr std::string_view kTooLarge = "FILE_TOO_LARGE: Attachment exceeds the allowed size.";

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

}  // namespace

std::size_t largest_upload(std::string_view kind) {
  return kind == "pdf" ? kLargestPdfFile : kLargestImageFile;
}

std::size_t longest_upload_data(std::size_t largest_file) { return 4 * ((largest_file + 2) / 3); }

std::expected<Bytes, std::string> decode_upload_data(std::string_view data, std::size_t largest_file) {
  if (data.size() > longest_upload_data(largest_file)) return fail(kTooLarge);
  Bytes file(data.size() / 4 * 3);
  std::size_t length = 0;
  // No characters are ignored and the whole text must be consumed; the decoder refuses missing or
  // surplus padding and set bits after the last whole byte.
  if (sodium_base642bin(file.data(), file.size(), data.data(), data.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return fail("INVALID_FILE: Invalid attachment data.");
  }
  file.resize(length);
  if (file.size() > largest_file) return fail(kTooLarge);
  return file;
}

std::expected<void, std::string> check_pdf(std::span<const std::uint8_t> file) {
  static constexpr std::string_view kMagic = "%PDF-";
  if (file.size() < kMagic.size() ||
      std::string_view(reinterpret_cast<const char*>(file.data()), kMagic.size()) != kMagic) {
    return fail("INVALID_PDF: Choose a PDF document.");
  }
  bool usable = false;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("upload", reinterpret_cast<const char*>(file.data()), file.size());
    const bool encrypted = pdf.isEncrypted() || pdf.getTrailer().hasKey("/Encrypt");
    usable = !encrypted && !pdf.getAllPages().empty();
  } catch (const std::exception&) {
    // Damaged beyond repair, or locked by a password the reader does not have.
    return fail("INVALID_PDF: Invalid or encrypted PDF.");
  }
  if (!usable) return fail("INVALID_PDF: Choose an unencrypted PDF with pages.");
  return {};
}

std::expected<CheckedUpload, std::string> check_upload(const Json& upload, std::string_view kind) {
  const std::size_t largest_file = largest_upload(kind);
  if (!upload.is_object()) return fail("VALIDATION: Missing attachment data.");
  const auto data = upload.find("data");
  if (data == upload.end() || !data->is_string()) return fail("VALIDATION: Missing attachment data.");
  auto file = decode_upload_data(data->get_ref<const std::string&>(), largest_file);
  if (!file) return std::unexpected(std::move(file.error()));

  if (kind == "pdf") {
    if (auto pdf = check_pdf(*file); !pdf) return std::unexpected(std::move(pdf.error()));
    return CheckedUpload{std::string(kPdfMime), std::move(*file), std::nullopt};
  }
  const std::uint32_t side = kind == "logo" ? 1024 : 512;
  auto content = check_image(*file, side);
  if (!content) return std::unexpected(std::move(content.error()));
  // The thumbnail comes from the stored PNG, so it passes every check of an upload as well.
  auto thumbnail = check_image(*content, 96);
  if (!thumbnail) return std::unexpected(std::move(thumbnail.error()));
  return CheckedUpload{std::string(kPngMime), std::move(*content), std::move(*thumbnail)};
}

}  // namespace quill
