/*
 * Turns CSS text into millimetres and a page's name into a file name. read_paper() splits the
 * "size" value into words, hands those that are neither A4 nor landscape to css_mm(), and reads
 * the margins the same way. Unusable text is answered with an empty optional or a default.
 */
#include "shell/paper.h"

#include <charconv>
#include <sstream>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quill::shell {
namespace {

[[nodiscard]] bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<double> css_mm(std::string_view text) {
  // Read without the process's locale: GTK sets it from the user's language, and a decimal comma
  // there would cut "85.6mm" at its point.
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc()) return std::nullopt;
  // from_chars stops at the first character that is no part of the number: "85.6mm" leaves "mm",
  // while "2em" leaves "em", which matches no unit below.
  const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  if (same_word(unit, "mm")) return number;
  if (same_word(unit, "cm")) return number * 10;
  if (same_word(unit, "in")) return number * 25.4;
  if (same_word(unit, "pt")) return number * 25.4 / 72;
  if (same_word(unit, "pc")) return number * 25.4 / 6;
  // A bare 0 needs no unit, but a bare 5 is refused; 96px come to 25.4 mm.
  if (same_word(unit, "px") || (unit.empty() && number == 0)) return number * 25.4 / 96;
  return std::nullopt;
}

std::optional<Paper> read_paper(const std::string& text) {
  const Json rules = Json::parse(text, nullptr, false);
  if (!rules.is_object() || !rules.contains("size") || !rules["size"].is_string()) return std::nullopt;
  Paper paper;
  std::vector<double> lengths;
  bool landscape = false;
  std::istringstream words(rules["size"].get<std::string>());
  for (std::string word; words >> word;) {
    if (same_word(word, "A4")) {
      paper.a4 = true;
    } else if (same_word(word, "landscape")) {
      landscape = true;
    } else if (auto length = css_mm(word)) {
      lengths.push_back(*length);
    }
  }
  // Explicit lengths win over A4, and a single one makes a square: "80mm" gives 80 by 80.
  // "landscape" alone names no size and ends in nullopt.
  if (!lengths.empty()) {
    paper.a4 = false;
    paper.width_mm = lengths[0];
    paper.height_mm = lengths.size() > 1 ? lengths[1] : lengths[0];
  } else if (!paper.a4) {
    return std::nullopt;
  }
  // "A4 landscape" becomes 297 by 210 with a4 still true; page_setup_for() recognises it by the
  // larger width.
  if (landscape) std::swap(paper.width_mm, paper.height_mm);
  const char* sides[] = {"margin-top", "margin-right", "margin-bottom", "margin-left"};
  for (int side = 0; side < 4; ++side) {
    if (rules.contains(sides[side]) && rules[sides[side]].is_string()) {
      paper.margins_mm[side] = css_mm(rules[sides[side]].get<std::string>()).value_or(0);
    }
  }
  return paper;
}

std::string printout_file_name(std::string_view name) {
  // Separators, control characters and the characters other systems refuse become spaces; runs
  // of spaces become one; a leading dot would hide the file.
  std::string cleaned;
  for (const char c : name) {
    // Where char is signed, a UTF-8 byte above 0x7f would be negative and pass for a control
    // character.
    const auto byte = static_cast<unsigned char>(c);
    const bool refused = byte < 0x20 || byte == 0x7f || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    const char kept = refused ? ' ' : c;
    if (kept == ' ' && (cleaned.empty() || cleaned.back() == ' ')) continue;
    if (kept == '.' && cleaned.empty()) continue;
    cleaned.push_back(kept);
  }
  // Long names are cut at a whole character, well inside the file system's limit.
  constexpr std::size_t kLongest = 120;
  if (cleaned.size() > kLongest) {
    // The byte at the cut is the first one dropped. If it continues a character, the cut moves
    // back to that character's start: a two-byte character at 119 and 120 leaves 119 bytes.
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(cleaned[cut]) & 0xC0) == 0x80) --cut;
    cleaned.resize(cut);
  }
  while (!cleaned.empty() && (cleaned.back() == ' ' || cleaned.back() == '.')) cleaned.pop_back();
  if (cleaned.empty()) cleaned = "Printout";
  return cleaned + ".pdf";
}

}  // namespace quill::shell
