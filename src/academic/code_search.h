#pragma once
// One search of one picture by the code library, as every look of the camera reader takes it: a
// failure inside the library is no code in that picture, never the end of the check-in; a QR code
// is searched for only where the picture shows few enough finder-like patterns for the library's
// finder to weigh; and a code's text follows one rule, the page's reader's too (see code_text).
#include <ZXing/ReadBarcode.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill {

// The text a code carries, its bytes read in the character set the code names or, naming none,
// the one the library guesses among UTF-8, Shift_JIS and Latin-1, as the page's library guesses
// too. A code whose bytes fit none of them (a binary code) carries no text and counts as no code:
// never Latin-1 regardless, never replacement characters, so that both readers give one answer.
[[nodiscard]] std::optional<std::string> code_text(const ZXing::Result& found);

// What the reader's searches of one frame cost, for the tests and the benches: how many searches,
// how many pixels they were given, and the most finder-like patterns of a picture in which a QR
// code was searched for (the library weighs every triple of them).
struct SearchTally {
  std::size_t searches = 0;
  std::uint64_t pixels = 0;
  std::size_t most_finder_patterns = 0;
};

// The searches made while one of these lives on the thread: whether the pictures searched show so
// many finder-like patterns (a tiled or printed pattern, a sheet of codes) that the library's QR
// finder may not be given them whole, and where the searches are tallied.
class SearchScope {
 public:
  SearchScope(std::size_t finder_patterns, SearchTally* tally);
  ~SearchScope();
  SearchScope(const SearchScope&) = delete;
  SearchScope& operator=(const SearchScope&) = delete;
  // Whether a QR code may be searched for in the scope's pictures.
  [[nodiscard]] static bool qr_allowed();
  // Where the scope's searches are tallied, if anywhere.
  [[nodiscard]] SearchTally* tally() const { return tally_; }

 private:
  const SearchScope* outer_;
  std::size_t finder_patterns_;
  SearchTally* tally_;
  friend ZXing::Result search(const ZXing::ImageView& view, const ZXing::DecodeHints& hints);
};

// One search of `view`: QR codes left out where the scope does not allow them (and nothing
// searched when nothing is left), any failure inside the library no code, and a code whose text is
// not UTF-8 (see code_text) no code.
[[nodiscard]] ZXing::Result search(const ZXing::ImageView& view, const ZXing::DecodeHints& hints);

// A code read in a frame, where it lies: its centre and its longer side, in the frame's pixels.
struct CodeInView {
  std::string text;
  double x = 0;
  double y = 0;
  double side = 0;
};

// Every code the library's plain search of the whole frame reads, at most the table's
// mostCardsInView, each text once: QR codes and level Code 128 barcodes (the page's plain search
// reads no other), for the rule of card_in_view.
[[nodiscard]] std::vector<CodeInView> codes_in_view(const ZXing::ImageView& frame);

// Which of the codes read in a frame of `width` x `height` is its card code (the readers' table
// says the rule in words, "cardInView"): the nearest the frame's middle, of codes as near the larger,
// then the smaller text. None when no code was read.
[[nodiscard]] std::optional<std::string> card_in_view(const std::vector<CodeInView>& codes, int width, int height);

}  // namespace quill
