#pragma once
// Fixed reference data compiled into the program as JSON text (from data/ at build time) and
// parsed where it is used.
#include <string_view>

namespace quill {

// {"AED": 2, ...}: the minor digits of the 162 currency codes the system accepts.
extern const std::string_view kCurrencyTableJson;
// {"AC": "247", ...}: the country calling code of each of 245 regions.
extern const std::string_view kCallingCodeTableJson;

}  // namespace quill
