#include "uploads/file_checks.h"

// qpdf 11: use std::shared_ptr throughout and no transition warnings.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quill {
namespace {

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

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

std::expected<void, std::string> check_pdf(std::span<const std::uint8_t> file, ReaderTeardown teardown) {
  static constexpr std::string_view kMagic = "%PDF-";
  if (file.size() < kMagic.size() ||
      std::string_view(reinterpret_cast<const char*>(file.data()), kMagic.size()) != kMagic) {
    return fail("INVALID_PDF: Choose a PDF document.");
  }
  bool usable = false;
  // A document whose objects sit in one large object stream (65,000 annotations of one page, say)
  // makes the reader build every object of the stream; taking them apart again, one free at a
  // time, cost the checker a third of its processor time. Its process ends right after the
  // verdict, so there they are left for the process's end.
  struct Teardown {
    std::unique_ptr<QPDF> reader;
    ReaderTeardown how;
    ~Teardown() {
      if (how == ReaderTeardown::LeaveToProcessEnd) static_cast<void>(reader.release());
    }
  } held{nullptr, teardown};
  try {
    held.reader = std::make_unique<QPDF>();
    QPDF& pdf = *held.reader;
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

std::expected<CheckedUpload, std::string> check_pdf_here(Bytes file, std::string_view kind) {
  if (kind != "pdf") return fail("INVALID_PDF: Choose a PDF document.");
  if (auto pdf = check_pdf(file, kCheckerReaderTeardown); !pdf) return std::unexpected(std::move(pdf.error()));
  return CheckedUpload{std::string(kPdfMime), std::move(file), std::nullopt};
}

}  // namespace quill
