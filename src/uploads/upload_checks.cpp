#include "uploads/upload_checks.h"

// qpdf 11: use std::shared_ptr throughout and no transition warnings.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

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

// Real page trees are a handful of levels deep (a balanced tree of a million pages needs about
// ten); the reader's own page walk recurses once per level, so a tree thousands of levels deep
// would overflow the stack. The tree is walked here instead, iteratively and within these bounds.
constexpr std::size_t kDeepestPageTree = 256;
constexpr std::size_t kMostPageTreeNodes = 1'000'000;

// The number of pages in the catalog's page tree, counted as the reader counts them: the tree
// starts at a node with /Kids, every node with /Kids is an inner node whose kids are walked, and
// every other kid is a page. A catalog whose /Pages is missing, or is no such node (a page itself,
// an action, any other dictionary), has no page tree and so no pages. None when the tree is not a
// tree (a kid that is not a dictionary, a node that is its own ancestor), which the reader refuses
// too, or when it exceeds the bounds.
std::optional<std::size_t> count_pages(QPDF& pdf) {
  struct Pending {
    QPDFObjectHandle node;
    std::size_t depth;
  };
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  if (!root.isDictionary() || !root.hasKey("/Kids")) return 0;
  std::vector<Pending> pending{{root, 0}};
  std::set<QPDFObjGen> interior;
  std::size_t nodes = 0;
  std::size_t pages = 0;
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    if (++nodes > kMostPageTreeNodes || !next.node.isDictionary()) return std::nullopt;
    if (!next.node.hasKey("/Kids")) {
      ++pages;
      continue;
    }
    if (next.depth >= kDeepestPageTree) return std::nullopt;
    if (next.node.isIndirect() && !interior.insert(next.node.getObjGen()).second) return std::nullopt;
    // An inner node whose /Kids is no array has no kids, as for the reader.
    QPDFObjectHandle kids = next.node.getKey("/Kids");
    const int count = kids.isArray() ? kids.getArrayNItems() : 0;
    for (int at = count - 1; at >= 0; --at) pending.push_back({kids.getArrayItem(at), next.depth + 1});
  }
  return pages;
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
    if (encrypted) {
      usable = false;
    } else {
      const auto pages = count_pages(pdf);
      if (!pages) return fail("INVALID_PDF: Invalid or encrypted PDF.");
      usable = *pages > 0;
    }
  } catch (const std::exception&) {
    // Damaged beyond repair, or locked by a password the reader does not have.
    return fail("INVALID_PDF: Invalid or encrypted PDF.");
  }
  if (!usable) return fail("INVALID_PDF: Choose an unencrypted PDF with pages.");
  return {};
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
