#include "academic/code_search.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "academic/camera_reader_table.h"
#include "core/utf8.h"

namespace quill {
namespace {

// The innermost scope on this thread: the reader reads one frame on one thread, its looks nested
// inside one another.
thread_local const SearchScope* current_scope = nullptr;

}  // namespace

namespace {

// Whether the bytes may be Latin-1 text: none of them a C1 control (0x80 to 0x9F), which no
// printed text holds and which the page's decoder would read as other characters.
bool may_be_latin1(std::string_view bytes) {
  return std::ranges::none_of(bytes, [](char c) {
    const auto value = static_cast<unsigned char>(c);
    return value >= 0x80 && value < 0xA0;
  });
}

// Whether the bytes may be Shift_JIS text: single bytes, half-width katakana and well-formed pairs.
bool may_be_shift_jis(std::string_view bytes) {
  int trailing = 0;
  for (const char c : bytes) {
    const auto value = static_cast<unsigned char>(c);
    if (trailing > 0) {
      if (value < 0x40 || value == 0x7F || value > 0xFC) return false;
      --trailing;
    } else if (value == 0x80 || value == 0xA0 || value > 0xEF) {
      return false;
    } else if (value > 0x7F && !(value > 0xA0 && value < 0xE0)) {
      ++trailing;
    }
  }
  return trailing == 0;
}

}  // namespace

std::optional<std::string> code_text(const ZXing::Result& found) {
  if (!found.isValid()) return std::nullopt;
  const ZXing::ByteArray& content = found.bytes();
  const std::string bytes(content.begin(), content.end());
  // The character sets the library chooses among for a code that names none; bytes that fit
  // none of them are no text, where the library would fall back to Latin-1 and the page's reader
  // to replacement characters.
  if (!well_formed_utf8(bytes) && !may_be_latin1(bytes) && !may_be_shift_jis(bytes)) return std::nullopt;
  return found.text();
}

SearchScope::SearchScope(std::size_t finder_patterns, SearchTally* tally)
    : outer_(current_scope), finder_patterns_(finder_patterns), tally_(tally) {
  if (tally_ == nullptr && outer_ != nullptr) tally_ = outer_->tally_;
  current_scope = this;
}

SearchScope::~SearchScope() { current_scope = outer_; }

bool SearchScope::qr_allowed() {
  return current_scope == nullptr ||
         current_scope->finder_patterns_ <= static_cast<std::size_t>(camera::kMostFinderPatternsPerSearch);
}

ZXing::Result search(const ZXing::ImageView& view, const ZXing::DecodeHints& hints) {
  // The reader asks for QR codes and Code 128 barcodes only (a card carries one or the other).
  ZXing::DecodeHints allowed = hints;
  // A clean drawing of one code (pure) has no finder patterns to weigh.
  if (!hints.isPure() && !SearchScope::qr_allowed() && hints.hasFormat(ZXing::BarcodeFormat::QRCode)) {
    if (hints.formats().empty() || !hints.formats().testFlag(ZXing::BarcodeFormat::Code128)) return {};
    allowed.setFormats(ZXing::BarcodeFormat::Code128);
  }
  if (current_scope != nullptr && current_scope->tally_ != nullptr) {
    SearchTally& tally = *current_scope->tally_;
    ++tally.searches;
    tally.pixels += static_cast<std::uint64_t>(view.width()) * static_cast<std::uint64_t>(view.height());
    if (!hints.isPure() && allowed.hasFormat(ZXing::BarcodeFormat::QRCode)) {
      tally.most_finder_patterns = std::max(tally.most_finder_patterns, current_scope->finder_patterns_);
    }
  }
  ZXing::Result found;
  try {
    found = ZXing::ReadBarcode(view, allowed);
  } catch (const std::exception&) {
    return {};
  }
  if (!code_text(found)) return {};
  return found;
}

}  // namespace quill
