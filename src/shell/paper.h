#pragma once
// The paper a printout asks for, read from the page's own print rules (@page size and margins,
// and the named page a shown element asks for). Plain text in, plain numbers out: no GTK here,
// so the rules are tested headless.
#include <optional>
#include <string>
#include <string_view>

namespace quill::shell {

struct Paper {
  double width_mm = 210;
  double height_mm = 297;
  double margins_mm[4] = {0, 0, 0, 0};  // top, right, bottom, left
  bool a4 = false;
};

// A CSS length in millimetres; none for what is not an absolute length.
[[nodiscard]] std::optional<double> css_mm(std::string_view text);

// The page's rules as the paper script read them (a JSON object of "size" and the four
// "margin-*" values); none when the page declares no paper of its own.
[[nodiscard]] std::optional<Paper> read_paper(const std::string& text);

// The file name "Print to File" offers for a printout the page names NAME (a student's card, a
// receipt's number, a report): NAME made safe as one file name in a folder, with ".pdf";
// "Printout.pdf" when the page names none.
std::string printout_file_name(std::string_view name);

}  // namespace quill::shell
