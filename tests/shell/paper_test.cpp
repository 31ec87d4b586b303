// The paper a printout asks for, as the print script reads it from the page's own rules.
#include "shell/paper.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quill::shell {
namespace {

// Checks how the page's print rules, passed as JSON text, become a Paper in millimetres, and how a
// printout's title becomes a file name. Most tests walk a table of inputs and expected results
// through read_paper, css_mm or printout_file_name. Margins run top, right, bottom, left, and one
// that is absent or unreadable counts as 0. The locale test changes a setting of the whole process
// and has to put it back.
struct PaperCase {
  const char* what;
  const char* rules;
  double width_mm;
  double height_mm;
  bool a4;
  double margins_mm[4];
};

TEST(PrintPaper, EachPaperThePageAsksFor) {
  // One inch is 25.4 mm, 72pt, 6pc or 96px, so 8.5in gives 215.9 and 48px gives 12.7. The A4 flag
  // ignores letter case and stays true when landscape swaps the sides.
  const PaperCase cases[] = {
      {"identity card", R"({"size":"85mm 54mm","margin-top":"0px","margin-right":"0px","margin-bottom":"0px","margin-left":"0px"})",
       85, 54, false, {0, 0, 0, 0}},
      {"A4 receipt", R"({"size":"A4","margin-top":"0px","margin-right":"0px","margin-bottom":"0px","margin-left":"0px"})",
       210, 297, true, {0, 0, 0, 0}},
      {"80 mm roll as long as its receipt", R"({"size":"80mm 143.5mm","margin-top":"0px"})", 80, 143.5, false, {0, 0, 0, 0}},
      {"named report page over the unnamed one", R"({"size":"a4","margin-top":"16mm","margin-right":"16mm","margin-bottom":"16mm","margin-left":"16mm"})",
       210, 297, true, {16, 16, 16, 16}},
      {"A4 turned", R"({"size":"A4 landscape"})", 297, 210, true, {0, 0, 0, 0}},
      {"a square page of one length", R"({"size":"100mm"})", 100, 100, false, {0, 0, 0, 0}},
      {"inches", R"({"size":"8.5in 11in","margin-left":"1in"})", 215.9, 279.4, false, {0, 0, 0, 25.4}},
      {"points and centimetres", R"({"size":"72pt 2cm","margin-top":"36pt","margin-bottom":"1cm"})", 25.4, 20, false, {12.7, 0, 10, 0}},
      {"picas and pixels", R"({"size":"6pc 96px","margin-right":"48px"})", 25.4, 25.4, false, {0, 12.7, 0, 0}},
      {"a margin that is not a length counts as none", R"({"size":"85mm 54mm","margin-top":"auto","margin-left":"5%"})",
       85, 54, false, {0, 0, 0, 0}},
  };
  for (const PaperCase& expected : cases) {
    SCOPED_TRACE(expected.what);
    const std::optional<Paper> paper = read_paper(expected.rules);
    ASSERT_TRUE(paper.has_value());
    EXPECT_NEAR(paper->width_mm, expected.width_mm, 1e-9);
    EXPECT_NEAR(paper->height_mm, expected.height_mm, 1e-9);
    EXPECT_EQ(paper->a4, expected.a4);
    for (int side = 0; side < 4; ++side) EXPECT_NEAR(paper->margins_mm[side], expected.margins_mm[side], 1e-9) << side;
  }
}

TEST(PrintPaper, NoPaperOfItsOwnLeavesThePrinterToChoose) {
  // Without a usable size there is no Paper at all, even when a margin is given. Text that is not
  // JSON must end the same way, not in an exception.
  const char* cases[] = {
      "{}",
      R"({"margin-top":"10mm"})",
      R"({"size":"auto"})",
      R"({"size":"portrait"})",
      R"({"size":"letter"})",
      R"({"size":42})",
      "not json",
      "",
  };
  for (const char* rules : cases) EXPECT_FALSE(read_paper(rules).has_value()) << rules;
}

// A German locale: one installed, or else one built for this test from the system's locale
// sources into a private folder.
bool use_decimal_comma_locale() {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) return true;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("paper-locale-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string build = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) return false;
  ::setenv("LOCPATH", folder.c_str(), 1);
  // glibc looks for locales in the folder named by LOCPATH, so this second try can find the one
  // just built.
  const bool chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  std::filesystem::remove_all(folder);  // the chosen locale is loaded by now
  return chosen;
}

TEST(PrintPaper, LengthsReadTheSameUnderADecimalCommaLocale) {
  // GTK takes the process's number format from the user's language.
  if (!use_decimal_comma_locale()) GTEST_SKIP() << "no German locale and none could be built";
  // Makes sure the comma is really in force; under a decimal point the test would pass without
  // proving anything.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  const std::optional<Paper> paper = read_paper(R"({"size":"85.6mm 53.98mm","margin-top":"2.5mm"})");
  // Restored before the next ASSERT, which could leave the test early and pass the comma on to
  // later tests. A reader that followed the locale would stop at the point and take 85.6mm as 85.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(paper.has_value());
  EXPECT_NEAR(paper->width_mm, 85.6, 1e-9);
  EXPECT_NEAR(paper->height_mm, 53.98, 1e-9);
  EXPECT_NEAR(paper->margins_mm[0], 2.5, 1e-9);
}

TEST(PrintPaper, CssLengths) {
  struct Length {
    const char* text;
    std::optional<double> mm;
  };
  // Units are read in either case, and only zero may go without one. Relative units such as % and
  // em have no fixed length, so they give no value.
  const Length cases[] = {
      {"10mm", 10}, {"1.5cm", 15}, {"2in", 50.8}, {"72pt", 25.4}, {"1pc", 25.4 / 6}, {"96px", 25.4}, {"0", 0},
      {"10MM", 10}, {"5", std::nullopt}, {"5%", std::nullopt}, {"1em", std::nullopt}, {"mm", std::nullopt}, {"", std::nullopt},
  };
  for (const Length& length : cases) {
    const std::optional<double> mm = css_mm(length.text);
    // Stops here on a mismatch, so that neither optional is dereferenced while empty.
    ASSERT_EQ(mm.has_value(), length.mm.has_value()) << length.text;
    if (mm) {
      EXPECT_NEAR(*mm, *length.mm, 1e-9) << length.text;
    }
  }
}

TEST(PrintPaper, PrintoutFileNames) {
  struct Name {
    std::string given;
    std::string file;
  };
  // A run of unusable characters becomes one space and the ends are trimmed, so a title with
  // nothing left falls back to Printout. The limit of 120 counts bytes without the extension:
  // fifty three-byte characters make 150, and forty are kept.
  const Name cases[] = {
      {"Card Kamal Silva", "Card Kamal Silva.pdf"},
      {"Receipt RC-2026-000123", "Receipt RC-2026-000123.pdf"},
      {"Subject / teacher summary", "Subject teacher summary.pdf"},
      {"../../etc/passwd", "etc passwd.pdf"},
      {"Card \x01\n\tNadia", "Card Nadia.pdf"},
      {"a:b*c?d\"e<f>g|h\\i", "a b c d e f g h i.pdf"},
      {"...", "Printout.pdf"},
      {"", "Printout.pdf"},
      {"   ", "Printout.pdf"},
      {"Card කමල් සිල්වා", "Card කමල් සිල්වා.pdf"},
      {std::string(200, 'x'), std::string(120, 'x') + ".pdf"},
      // A long name in a script of three-byte characters is cut between characters, not inside one.
      {[] { std::string s; for (int i = 0; i < 50; ++i) s += "ක"; return s; }(),
       [] { std::string s; for (int i = 0; i < 40; ++i) s += "ක"; return s + ".pdf"; }()},
  };
  for (const Name& name : cases) EXPECT_EQ(printout_file_name(name.given), name.file) << name.given;
}

}  // namespace
}  // namespace quill::shell
