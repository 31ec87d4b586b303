#include "academic/code_search.h"

#include <algorithm>
#include <cmath>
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

namespace {

void tally_search(const ZXing::ImageView& view) {
  if (current_scope == nullptr || current_scope->tally() == nullptr) return;
  SearchTally& tally = *current_scope->tally();
  ++tally.searches;
  tally.pixels += static_cast<std::uint64_t>(view.width()) * static_cast<std::uint64_t>(view.height());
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
  if (current_scope != nullptr && current_scope->tally_ != nullptr && !hints.isPure() &&
      allowed.hasFormat(ZXing::BarcodeFormat::QRCode)) {
    SearchTally& tally = *current_scope->tally_;
    tally.most_finder_patterns = std::max(tally.most_finder_patterns, current_scope->finder_patterns_);
  }
  tally_search(view);
  ZXing::Result found;
  try {
    found = ZXing::ReadBarcode(view, allowed);
  } catch (const std::exception&) {
    return {};
  }
  if (!code_text(found)) return {};
  return found;
}

std::vector<CodeInView> codes_in_view(const ZXing::ImageView& frame) {
  // Level barcodes only and no smaller copies of the frame: the page's plain search turns
  // nothing and shrinks nothing, and a code one reader puts in the set and the other does not
  // could be the nearer one.
  ZXing::DecodeHints hints = ZXing::DecodeHints()
                                 .setTryHarder(true)
                                 .setTryRotate(false)
                                 .setTryDownscale(false)
                                 .setMaxNumberOfSymbols(static_cast<std::uint8_t>(camera::kMostCardsInView))
                                 .setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::Code128);
  if (!SearchScope::qr_allowed()) hints.setFormats(ZXing::BarcodeFormat::Code128);
  tally_search(frame);
  ZXing::Results found;
  try {
    found = ZXing::ReadBarcodes(frame, hints);
  } catch (const std::exception&) {
    return {};
  }
  std::vector<CodeInView> codes;
  for (const ZXing::Result& result : found) {
    auto text = code_text(result);
    if (!text || std::ranges::any_of(codes, [&](const CodeInView& code) { return code.text == *text; })) continue;
    const ZXing::Position& corners = result.position();
    CodeInView code{std::move(*text)};
    for (int at = 0; at < 4; ++at) {
      const ZXing::PointI corner = corners[at];
      const ZXing::PointI next = corners[(at + 1) % 4];
      code.x += corner.x / 4.0;
      code.y += corner.y / 4.0;
      code.side = std::max(code.side, std::hypot(next.x - corner.x, next.y - corner.y));
    }
    codes.push_back(std::move(code));
    if (codes.size() >= static_cast<std::size_t>(camera::kMostCardsInView)) break;
  }
  return codes;
}

std::optional<std::string> card_in_view(const std::vector<CodeInView>& codes, int width, int height) {
  if (codes.empty()) return std::nullopt;
  const auto distance = [&](const CodeInView& code) { return std::hypot(code.x - width / 2.0, code.y - height / 2.0); };
  double nearest = distance(codes.front());
  for (const CodeInView& code : codes) nearest = std::min(nearest, distance(code));
  // Centres are measured a few pixels apart by the two readers: codes nearly as near are as near.
  const double as_near = nearest + camera::kCardsAsNearShare * std::min(width, height);
  double largest = 0;
  for (const CodeInView& code : codes) {
    if (distance(code) <= as_near) largest = std::max(largest, code.side);
  }
  const CodeInView* chosen = nullptr;
  for (const CodeInView& code : codes) {
    if (distance(code) > as_near || code.side < (1 - camera::kCardsAsLargeShare) * largest) continue;
    if (chosen == nullptr || code.text < chosen->text) chosen = &code;
  }
  return chosen->text;
}

}  // namespace quill
