// The shared field checks: text, dates, phones against the region's calling code, emails and
// currency digits, with the texts that the page shows.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "db/field_checks.h"
#include "db/reference_data.h"

namespace quill {
namespace {

// Given when the number or the region is malformed: no plus sign, spaces inside, a digit count out
// of range, or a region that is not two capital letters. It also answers an unknown region stored
// beside an empty number.
constexpr const char* kCountryAndNumber = "VALIDATION: Choose a country and enter a valid international phone number.";
// Given when number and region are both well formed but the number does not begin with the
// region's calling code. A region missing from the table, such as ZZ with a full number, ends here
// too, because there is no code to match.
constexpr const char* kWrongCountry = "VALIDATION: Phone number does not match the selected country.";

// Results written out, so a failure shows the texts.
template <class T>
std::string shown(const std::expected<T, std::string>& result) {
  // Both sides of a comparison pass through here, and the prefixes keep a value apart from an
  // error that has the same text.
  if (!result) return "error: " + result.error();
  // The choice has to be made at compile time, because std::to_string has no overload for a
  // std::string and the other branch would not compile for text results.
  if constexpr (std::is_same_v<T, std::string>) {
    return "value: " + *result;
  } else {
    return "value: " + std::to_string(*result);
  }
}

// The count is of pieces, not bytes, so a piece of several bytes gives a longer string than the
// number suggests. Zero or less gives an empty string.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ValidateText, TrimsUnicodeSpaceAndCountsCharacters) {
  struct Case {
    std::string text;
    std::size_t max;
    bool required;
    std::expected<std::string, std::string> expected;
  };
  // Each letter takes three bytes in UTF-8, so a limit counted in bytes would refuse this text at
  // 120. The cases below accept it and refuse it with one letter more.
  const std::string sinhala120 = repeat("ක", 120);  // 360 bytes
  // The limit applies after trimming: forty letters with a space on each side are 42 characters
  // and still pass a limit of 40. Text that trims to nothing is an error only when the field is
  // required; otherwise the result is an empty value.
  const Case cases[] = {
      {"  Nimal Perera \t", 120, true, "Nimal Perera"},
      {"\u00A0\u3000Nimal\u2003\u2029\n", 120, true, "Nimal"},
      {"Nimal\u200B", 120, true, "Nimal\u200B"},  // zero-width space is not white space
      {"   ", 40, true, std::unexpected("VALIDATION: Phone is required.")},
      {"   ", 40, false, ""},
      {"", 40, false, ""},
      {sinhala120, 120, true, sinhala120},
      {sinhala120 + "ක", 120, true, std::unexpected("VALIDATION: Phone must be at most 120 characters.")},
      {" " + repeat("x", 40) + " ", 40, true, repeat("x", 40)},
  };
  for (const Case& c : cases) {
    // The label passed in becomes the first word of the message, which is why the expected errors
    // speak of Phone.
    EXPECT_EQ(shown(validate_text(c.text, "Phone", c.max, c.required)), shown<std::string>(c.expected)) << c.text;
  }
}

TEST(CutText, TrimsThenCutsWholeCharacters) {
  EXPECT_EQ(cut_text("  Lee  ", 2), "Le");
  EXPECT_EQ(cut_text("  Lee  ", 120), "Lee");
  // The cut counts code points, not the letters a reader sees: the first visible cluster is made
  // of several, and only its base letter is left.
  EXPECT_EQ(cut_text("  ශ්‍රී ලංකා  ", 1), "ශ");
  // A cut text is not trimmed again.
  EXPECT_EQ(cut_text("ab  cd", 3), "ab ");

  // Unlike validate_text, this shortens a long name instead of refusing it, so 130 letters come
  // back as 120. Its only error here is for a blank name, and that text has no VALIDATION prefix.
  EXPECT_EQ(shown(required_name_text("  Amal ")), shown<std::string>("Amal"));
  EXPECT_EQ(shown(required_name_text("  ")), shown<std::string>(std::unexpected("Name is required.")));
  EXPECT_EQ(shown(required_name_text(repeat("a", 130))), shown<std::string>(repeat("a", 120)));
}

TEST(ValidateDate, AcceptsOnlyRealDatesThatPrintBackIdentically) {
  // 2024 is a leap year and so has a 29 February; the same day in 2023 is among the refused dates
  // below. The first and last dates mark the ends of the four-digit years.
  for (const char* good : {"2024-02-29", "2023-12-31", "0001-01-01", "9999-12-31"}) {
    EXPECT_EQ(shown(validate_date(good)), shown<std::string>(good));
  }
  // Some of these are well shaped but not in the calendar, such as 31 April or month 13. The
  // others could be read as a date by a lenient parser but would not print back the same: a
  // missing zero, a space at either end, a time, a sign or full-width digits.
  for (const char* bad : {"2023-02-29", "2024-2-09", " 2024-02-09", "2024-02-09 ", "2024-02-09T00:00", "2024-13-01",
                          "2024-00-10", "2024-04-31", "2024/02/09", "24-02-09", "+2024-02-09", "2024-02-9", "",
                          "２０２４-02-09", "10000-01-01"}) {
    EXPECT_EQ(shown(validate_date(bad)), shown<std::string>(std::unexpected("VALIDATION: Invalid date."))) << bad;
  }
}

TEST(ValidatePhone, ChecksShapeThenTheRegionsCallingCode) {
  // The table below keeps plain pointers, so this string must outlive it.
  const std::string long_region(100'000, 'L');
  struct Case {
    const char* phone;
    const char* region;
    bool required;
    std::expected<std::string, std::string> expected;
  };
  // The match is on the calling code alone, so regions that share one accept the same number: +1
  // passes for CA, US and JM. The seven to fifteen digits include the calling code, as +9412345
  // shows. The last row has 41 characters and gets the length message, so the text check comes
  // before the check of the number's shape.
  const Case cases[] = {
      {"+94771234567", "LK", true, "+94771234567"},
      {"  +94771234567 ", "LK", true, "+94771234567"},
      {"+94771234567", "IN", true, std::unexpected(kWrongCountry)},
      {"+919876543210", "IN", true, "+919876543210"},
      {"+15551234567", "CA", true, "+15551234567"},
      {"+15551234567", "US", true, "+15551234567"},
      {"+15551234567", "JM", true, "+15551234567"},
      {"+447911123456", "GB", true, "+447911123456"},
      {"+447911123456", "JE", true, "+447911123456"},
      {"+79161234567", "KZ", true, "+79161234567"},
      {"+2476123", "AC", true, "+2476123"},
      {"+38344123456", "XK", true, "+38344123456"},
      {"+35840123456", "AX", true, "+35840123456"},
      {"+390612345678", "VA", true, "+390612345678"},
      {"+61412345678", "CX", true, "+61412345678"},
      {"+61412345678", "NZ", true, std::unexpected(kWrongCountry)},
      {"+15551234567", "ZZ", true, std::unexpected(kWrongCountry)},
      {"+94771234567", "lk", true, std::unexpected(kCountryAndNumber)},
      {"+94771234567", "", true, std::unexpected(kCountryAndNumber)},
      {"+94771234567", "LKA", true, std::unexpected(kCountryAndNumber)},
      {"0771234567", "LK", true, std::unexpected(kCountryAndNumber)},
      {"+0771234567", "LK", true, std::unexpected(kCountryAndNumber)},
      {"+94 77 123 4567", "LK", true, std::unexpected(kCountryAndNumber)},
      {"+941234", "LK", true, std::unexpected(kCountryAndNumber)},         // six digits
      {"+9412345", "LK", true, "+9412345"},                                // seven digits
      {"+9412345678901234", "LK", true, std::unexpected(kCountryAndNumber)},  // sixteen digits
      {"+941234567890123", "LK", true, "+941234567890123"},                 // fifteen digits
      {"+٩٤٧٧١٢٣٤٥٦٧", "LK", true, std::unexpected(kCountryAndNumber)},    // digits of another script
      {"", "LK", true, std::unexpected("VALIDATION: Phone is required.")},
      {"  ", "", false, ""},
      // Stored beside an empty number, the region must still be a known one (or none).
      {"", "IN", false, ""},
      {"", "ZZ", false, std::unexpected(kCountryAndNumber)},
      {"", long_region.c_str(), false, std::unexpected(kCountryAndNumber)},
      {"+9477123456789012345678901234567890123456", "LK", true,
       std::unexpected("VALIDATION: Phone must be at most 40 characters.")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(validate_phone(c.phone, c.region, c.required)), shown<std::string>(c.expected)) << c.phone << " / " << c.region;
  }
}

TEST(ValidatePhone, StoredValueIsAcceptedUnchanged) {
  // The fourth argument is the value already stored. This number has no plus sign and no region,
  // so it would fail as new input; it passes because it equals the stored one.
  EXPECT_EQ(shown(validate_phone("077 123 4567", "", false, "077 123 4567")), shown<std::string>("077 123 4567"));
  // The comparison is made after trimming, so spaces around an unchanged number do not count as a
  // change.
  EXPECT_EQ(shown(validate_phone(" 077 123 4567 ", "LK", true, "077 123 4567")), shown<std::string>("077 123 4567"));
  // Only the same text passes unseen; a change is checked.
  EXPECT_EQ(shown(validate_phone("077 123 4568", "LK", true, "077 123 4567")), shown<std::string>(std::unexpected(kCountryAndNumber)));
}

TEST(CallingCodes, TableHoldsEveryRegionWithItsCountryCode) {
  auto table = calling_code_table();
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->size(), 245u);
  int north_american = 0;
  for (const auto& [region, code] : table->items()) {
    // Stops the test here, since get would throw on a value that is not a string.
    ASSERT_TRUE(code.is_string()) << region;
    const std::string digits = code.get<std::string>();
    EXPECT_TRUE(digits.size() >= 1 && digits.size() <= 3) << region;
    if (digits == "1") ++north_american;
  }
  // These regions share the code 1, so a phone check cannot tell them apart.
  EXPECT_EQ(north_american, 25);
  EXPECT_EQ(calling_code_for(*table, "LK"), "94");
  EXPECT_EQ(calling_code_for(*table, "TA"), "290");
  EXPECT_EQ(calling_code_for(*table, "EH"), "212");
  // Region keys are matched with their exact case, and an unknown one gives no code instead of an
  // error.
  EXPECT_EQ(calling_code_for(*table, "lk"), std::nullopt);
  EXPECT_TRUE(has_calling_code_prefix("+94771234567", "94"));
  EXPECT_FALSE(has_calling_code_prefix("94771234567", "94"));
  // A number shorter than the code does not match, even though what there is of it agrees.
  EXPECT_FALSE(has_calling_code_prefix("+9", "94"));
}

TEST(CurrencyDigits, ComeFromTheSystemsOwnTable) {
  struct Case {
    const char* code;
    std::expected<int, std::string> expected;
  };
  // The value is the number of decimal places. HUF, IDR and PKR have none here although ISO 4217
  // lists two, so replacing the table with the ISO figures would change how amounts in them are
  // read. Codes must match exactly: lower case or a trailing space is refused.
  const Case cases[] = {
      {"LKR", 2}, {"JPY", 0}, {"KWD", 3}, {"HUF", 0}, {"IDR", 0}, {"PKR", 0}, {"TND", 3}, {"USD", 2},
      {"XCG", 2}, {"ZWG", 2},
      {"lkr", std::unexpected("VALIDATION: Choose a valid currency.")},
      {"XYZ", std::unexpected("VALIDATION: Choose a valid currency.")},
      {"", std::unexpected("VALIDATION: Choose a valid currency.")},
      {"LKR ", std::unexpected("VALIDATION: Choose a valid currency.")},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(currency_digits(c.code)), shown<int>(c.expected)) << c.code;

  auto table = currency_table();
  ASSERT_TRUE(table.has_value());
  int zero = 0, three = 0, two = 0;
  for (const auto& [code, digits] : table->items()) {
    if (digits == 0) ++zero;
    if (digits == 2) ++two;
    if (digits == 3) ++three;
  }
  EXPECT_EQ(table->size(), 162u);
  EXPECT_EQ(zero, 33);
  EXPECT_EQ(three, 6);
  // With 162 entries, 33 without decimals and 6 with three, 123 must have two. The sum leaves no
  // room for any other digit count.
  EXPECT_EQ(two, 162 - 33 - 6);
}

TEST(ReferenceData, EmbeddedTablesAreTheDataFilesThemselves) {
  for (const auto& [file, embedded] : {std::pair{"currencies.json", kCurrencyTableJson},
                                       std::pair{"calling_codes.json", kCallingCodeTableJson}}) {
    // Binary mode keeps line endings as they are, so the comparison is byte for byte. A file that
    // cannot be opened reads as empty text and shows up as a mismatch.
    std::ifstream in(std::string(QUILLSTEAD_SOURCE_DIR) + "/data/" + file, std::ios::binary);
    const std::string on_disk((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(on_disk, embedded) << file;
  }
}

TEST(NormalizeEmail, TrimsLowerCasesAndChecksTheShape) {
  struct Case {
    // The check takes the whole request object, so the cases can also cover an email that is not
    // text, a null request and a bare string. All of them get the same message.
    Json input;
    std::expected<std::string, std::string> expected;
  };
  const auto invalid = std::unexpected(std::string("Enter a valid email address."));
  // Sized so that short domains land on both sides of the limit: 246 plus the 8 bytes of @bcde.lk
  // is 254 and passes, one byte more is refused.
  const std::string local246 = repeat("a", 246);
  // The length limit here is in bytes, unlike validate_text, which counts characters. The shape
  // needs exactly one @ with text before it, no white space inside, Unicode spaces included, and a
  // dot in the domain that is neither its first nor its last character.
  const Case cases[] = {
      {{{"email", "  Owner@Example.LK \n"}}, "owner@example.lk"},
      {{{"email", "\u3000ÉMILE@ÉCOLE.FR\u00A0"}}, "émile@école.fr"},
      {{{"email", "ΣΟΦΊΑ@example.gr"}}, "σοφία@example.gr"},
      {{{"email", "İNCE@example.tr"}}, "i\u0307nce@example.tr"},  // full case mapping
      {{{"email", "ΟΔΟΣ@example.gr"}}, "οδος@example.gr"},         // final sigma where a word ends
      {{{"email", "a@b.c"}}, "a@b.c"},
      {{{"email", local246 + "@b.lk"}}, local246 + "@b.lk"},  // 251 bytes
      {{{"email", local246 + "@bcde.lk"}}, local246 + "@bcde.lk"},  // 254 bytes
      {{{"email", local246 + "@bcdef.lk"}}, invalid},              // 255 bytes
      {{{"email", repeat("é", 124) + "@b.lk"}}, repeat("é", 124) + "@b.lk"},  // 253 bytes
      {{{"email", repeat("É", 125) + "@b.lk"}}, invalid},                     // 255 bytes, 130 characters
      {{{"email", "a b@example.lk"}}, invalid},
      {{{"email", "ab@exam\u2003ple.lk"}}, invalid},
      {{{"email", "ab@exam\tple.lk"}}, invalid},
      {{{"email", "ab@example@lk.lk"}}, invalid},
      {{{"email", "abexample.lk"}}, invalid},
      {{{"email", "@example.lk"}}, invalid},
      {{{"email", "ab@examplelk"}}, invalid},
      {{{"email", "ab@.example.lk"}}, invalid},
      {{{"email", "ab@example.lk."}}, invalid},
      {{{"email", 5}}, invalid},
      {Json(), invalid},
      {Json("a@b.lk"), invalid},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(normalize_email_bytes(c.input)), shown<std::string>(c.expected)) << c.input.dump();
}

}  // namespace
}  // namespace quill
