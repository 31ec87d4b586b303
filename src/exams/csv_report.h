#pragma once
// The results summary as a CSV text for spreadsheets: UTF-8 with a byte order mark, every cell
// quoted, CRLF after every line, and cells that a spreadsheet would read as a formula defused.
#include <string>

#include "core/result.h"

namespace quill {

std::string academic_csv(const Json& summary);

// Fixed-point with exactly two decimals, the nearest to the double's exact value, ties to even.
std::string two_decimals(double value);

// One cell: apostrophe before a formula character, quotes doubled, enclosed in quotes.
std::string csv_cell(std::string_view text);

}  // namespace quill
