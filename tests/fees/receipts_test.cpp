// Receipt designs in numbered versions, the receipt document stored with a payment, and finding a
// receipt again by its number or its code.
#include "fees/receipts.h"

// Drives receipt designs, payments and receipt lookup through the same named operations the page
// sends. Saving a design adds a numbered version, and a payment stores a whole receipt document
// that embeds the design in force at that moment. The tests then change designs or settings and
// read the receipt again, to show that the stored document does not follow them. Lookup accepts
// either the printed receipt number or the longer code, which also names the installation.
#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>

#include "db/settings.h"
#include "fee_fixture.h"
#include "fees/receipt_designs.h"
#include "platform/time_zone.h"
#include "support/upload_fixtures.h"
#include "uploads/image_fixtures.h"

namespace quill::testing {
namespace {

class ReceiptTest : public EnrolledStudentFixture {
 protected:
  // The 5000 is the monthly fee in minor units; the balances in the tests below are worked out
  // from it.
  ReceiptTest() : EnrolledStudentFixture(5000) {}

  // The receipt operations as the page sends them, through the routers.
  OpResult save_design(const Json& input) { return call("saveReceiptDesign", input); }
  Json design() { return ok("getReceiptDesign"); }
  OpResult lookup(const Json& code) { return call("lookupReceipt", Json{{"code", code}}); }
  // The month is fixed, so successive calls draw on one balance. Each call in a test passes a
  // request id of its own.
  Json pay(std::int64_t amount, const std::string& request_id) {
    return fee_ok("recordMonthlyPayment", {{"studentId", student_},
                                           {"classId", class_},
                                           {"month", "2026-03"},
                                           {"requestId", request_id},
                                           {"amountMinor", amount},
                                           {"method", "cash"}});
  }
  // Gives an array of one-key objects in version order, so a test can compare the whole set of
  // kept versions at once.
  Json versions() { return rows("SELECT version FROM receipt_templates ORDER BY version"); }
  Json basic_design(const std::string& name = "Ulvara Academy") {
    return {{"instituteName", name}, {"address", "12 Lake Road"}, {"phone", "+94112345678"}};
  }
};

TEST_F(ReceiptTest, DefaultDesignFollowsTheInstituteSettings) {
  exec("INSERT INTO settings VALUES('institute_name','Ulvara Institute'),('contact_email','desk@example.com')");
  const Json current = design();
  // Version 0 stands for the built-in design while none has been saved. The whole object is
  // compared, so a key added to or dropped from the default design fails here.
  EXPECT_EQ(current, (Json{{"version", 0},
                           {"instituteName", "Ulvara Institute"},
                           {"address", ""},
                           {"phone", ""},
                           {"email", "desk@example.com"},
                           {"registration", ""},
                           {"footer", ""},
                           {"title", ""},
                           {"notes", ""},
                           {"thermalFooter", ""},
                           {"paper", "A4"},
                           {"accent", "navy"},
                           {"logoId", nullptr},
                           {"showQr", true},
                           {"showSignature", false},
                           {"thermalShowLogo", true},
                           {"thermalShowCashier", true},
                           {"thermalShowQr", true}}));
}

TEST_F(ReceiptTest, SavesChecksAndCanonicalAccents) {
  struct Case {
    const char* name;
    Json change;
    const char* error;
  };
  // Each case changes one field of an otherwise valid design, so the error can be traced to that
  // field. Two spaces count as an empty name, 41 characters is one over the limit, and accent and
  // paper names are matched with their case.
  const Case refused[] = {
      {"no institute", {{"instituteName", "  "}}, "VALIDATION: instituteName is required."},
      {"long title", {{"title", std::string(41, 't')}}, "VALIDATION: title must be at most 40 characters."},
      {"capital accent", {{"accent", "Navy"}}, "VALIDATION: Select a receipt format and accent."},
      {"other accent", {{"accent", "green"}}, "VALIDATION: Select a receipt format and accent."},
      {"capital paper", {{"paper", "80MM"}}, "VALIDATION: Select a receipt format and accent."},
  };
  for (const Case& c : refused) {
    Json input = basic_design();
    input.update(c.change);
    auto answer = save_design(input);
    ASSERT_FALSE(answer.has_value()) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
  }
  // Refused saves leave no row and use up no version number, which the version 5 expected below
  // depends on.
  EXPECT_EQ(count("receipt_templates"), 0);

  // Some accents are accepted under a second name and stored under the canonical one: violet
  // becomes plum, for example, while graphite stays as it is. These four saves take versions 1 to
  // 4.
  const std::pair<const char*, const char*> accents[] = {
      {"violet", "plum"}, {"coral", "ember"}, {"blue", "navy"}, {"graphite", "graphite"}};
  for (const auto& [given, canonical] : accents) {
    Json input = basic_design();
    input["accent"] = given;
    EXPECT_EQ((*save_design(input))["accent"], canonical) << given;
  }
  Json input = basic_design("  Ulvara Academy  ");
  // The text "true" is not a boolean, and it is saved as false.
  input["showSignature"] = "true";
  input["paper"] = "80mm";
  // A version sent by the caller is ignored; the save takes the next number, 5.
  input["version"] = 99;
  const Json saved = *save_design(input);
  EXPECT_EQ(saved["instituteName"], "Ulvara Academy");
  EXPECT_EQ(saved["showSignature"], false);
  EXPECT_EQ(saved["paper"], "80mm");
  // The input names no accent and the version before had graphite, so a missing accent falls back
  // to navy and is not carried over.
  EXPECT_EQ(saved["accent"], "navy");
  EXPECT_EQ(saved["version"], 5);
  EXPECT_EQ(saved["language"], "en");
  EXPECT_EQ(saved["timeZone"], "system");
  // Pins the number of keys, so a field added to the saved design has to be counted here too.
  EXPECT_EQ(saved.size(), 22u);
  EXPECT_EQ(design(), saved);
  // No receipt names the older versions: only the newest is kept.
  EXPECT_EQ(versions(), (Json::array({{{"version", 5}}})));
}

TEST_F(ReceiptTest, VersionsNamedByAReceiptSurvive) {
  save_design(basic_design("First"));
  // This receipt names version 1, which keeps that version from being removed by later saves.
  const Json receipt = pay(1000, "r1");
  EXPECT_EQ(receipt["design"]["version"], 1);
  save_design(basic_design("Second"));
  save_design(basic_design("Third"));
  // Version 2 was superseded by version 3 and no receipt names it, so it is gone. Version 1 is
  // older still but stays because of the receipt.
  EXPECT_EQ(versions(), (Json::array({{{"version", 1}}, {{"version", 3}}})));
  // The stored receipt keeps the design and institute of its day.
  const Json again = fee_ok("getReceipt", {{"id", receipt["id"]}});
  EXPECT_EQ(again["institute_name"], "First");
  EXPECT_EQ(again, receipt);
}

TEST_F(ReceiptTest, LogoIsKeptReplacedAndCleanedUp) {
  // The codec has to be running before the saves below hand it an image.
  start_codec();
  const std::string png = base64(png_of(picture(300, 200)));
  Json input = basic_design();
  input["logo"] = {{"name", "logo.png"}, {"data", png}};
  const Json first = *save_design(input);
  ASSERT_TRUE(first["logoId"].is_string());
  EXPECT_EQ(count("attachments"), 1);

  // The logo key has three meanings: left out, it keeps the current logo; null, it removes it; an
  // object, it supplies a new image.
  input.erase("logo");
  // The new version shares the attachment of the one before, so the same id comes back and no
  // second copy is stored.
  EXPECT_EQ((*save_design(input))["logoId"], first["logoId"]);
  EXPECT_EQ(rows("SELECT logo_id FROM receipt_templates")[0]["logo_id"], first["logoId"]);

  // A logo that is no image stores nothing and leaves the current version as it was.
  input["logo"] = {{"name", "logo.png"},
                   {"data", base64({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'})}};
  auto refused = save_design(input);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(count("attachments"), 1);
  // Still the version from the save without a logo key: the refused one made no version 3.
  EXPECT_EQ(design()["version"], 2);

  input["logo"] = nullptr;
  EXPECT_TRUE((*save_design(input))["logoId"].is_null());
  // The new version has no logo and the version that used it has been dropped, so the attachment
  // has no user left and is deleted with it.
  EXPECT_EQ(count("attachments"), 0);
}

TEST_F(ReceiptTest, ReceiptCarriesTheFeeBreakdownAndTheSettingsOfItsDay) {
  fee_ok(
      "applyFeeOffer",
      {{"studentId", student_}, {"classId", class_}, {"month", "2026-03"}, {"reason", "Sibling"}, {"offer", "half"}});
  const Json receipt = pay(1000, "r1");
  EXPECT_EQ(receipt["original_fee_minor"], 5000);
  // Basis points are hundredths of a percent, so this 5000 is 50% and unrelated to the fee of 5000
  // above. The discount is 5000 × 5000 / 10000 = 2500, which leaves 2500 to pay, and 1500 after
  // the first payment of 1000.
  EXPECT_EQ(receipt["discount_basis_points"], 5000);
  EXPECT_EQ(receipt["discount_minor"], 2500);
  EXPECT_EQ(receipt["final_fee_minor"], 2500);
  EXPECT_EQ(receipt["total_paid_minor"], 1000);
  EXPECT_EQ(receipt["remaining_minor"], 1500);
  EXPECT_EQ(receipt["design"]["version"], 0);
  // The receipt holds the name of the actual zone and not the word "system" that a saved design
  // carries, so it can be read the same way later on another machine. UTC stands in when the
  // system's zone has no name.
  EXPECT_EQ(receipt["design"]["timeZone"], system_time_zone_name().value_or("UTC"));
  EXPECT_EQ(receipt["institute_name"], "Quillstead");
  // Pays exactly what is left, 2500 - 1000 = 1500, and so brings the balance to zero.
  const Json second = pay(1500, "r2");
  EXPECT_EQ(second["total_paid_minor"], 2500);
  EXPECT_EQ(second["remaining_minor"], 0);

  // Both settings change after the payment; the receipt read next must still equal the document
  // returned when it was paid.
  exec("INSERT INTO settings VALUES('institute_name','Renamed'),('time_zone','Asia/Tokyo')");
  EXPECT_EQ(fee_ok("getReceipt", {{"id", receipt["id"]}}), receipt);
  // The balance is zero, so even the smallest amount exceeds it and no third payment is stored.
  EXPECT_EQ(fee_refused("recordMonthlyPayment", {{"studentId", student_},
                                                 {"classId", class_},
                                                 {"month", "2026-03"},
                                                 {"requestId", "r3"},
                                                 {"amountMinor", 1},
                                                 {"method", "cash"}}),
            "VALIDATION: Payment must be positive and cannot exceed the balance.");
  EXPECT_EQ(count("fee_payments"), 2);
}

TEST_F(ReceiptTest, FoundByNumberAndByCodeOfThisInstallationOnly) {
  const Json receipt = pay(2000, "r1");
  const std::string id = receipt["id"].get<std::string>();
  const std::string installation = setting("installation_id");
  const std::string code = receipt["qr"].get<std::string>();
  EXPECT_EQ(code, "ULVARA-RECEIPT:1:" + installation + ":" + id);
  // The prefix takes 17 characters and the separator between the ids 1, which leaves 72 for the
  // two ids, 36 each as in the text form of a UUID.
  EXPECT_EQ(code.size(), 90u);

  // All three forms lead to the same document: the number, the code, and the code with blanks and
  // a tab around it, which are trimmed.
  for (const std::string& text : {receipt["receipt_number"].get<std::string>(), code, "  " + code + "\t "}) {
    auto found = lookup(text);
    ASSERT_TRUE(found.has_value()) << text << ": " << found.error();
    EXPECT_EQ(*found, receipt) << text;
  }

  struct Case {
    std::string code;
    const char* error;
  };
  // The payment id is real, so the foreign installation id is the one thing that can cause the
  // refusal.
  const std::string other_installation = "ULVARA-RECEIPT:1:00000000-0000-4000-8000-000000000000:" + id;
  std::string upper_installation = installation;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : upper_installation) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The order of the checks shows in the errors. Text with the receipt prefix must have the right
  // number of parts and this installation's id, compared with its case, before the payment id is
  // looked at: an empty id is then missing and an unknown one is not found. Text without the
  // prefix is searched as a receipt number. 241 characters is one past the limit.
  const Case cases[] = {
      {other_installation, "INVALID_RECEIPT: This QR belongs to another installation or is invalid."},
      {"ULVARA-RECEIPT:1:" + upper_installation + ":" + id,
       "INVALID_RECEIPT: This QR belongs to another installation or is invalid."},
      {code + ":extra", "INVALID_RECEIPT: This QR belongs to another installation or is invalid."},
      {"ULVARA-RECEIPT:1:" + installation, "INVALID_RECEIPT: This QR belongs to another installation or is invalid."},
      {"ULVARA-RECEIPT:1:" + installation + ":", "VALIDATION: id is required."},
      {"ULVARA-RECEIPT:1:" + installation + ":" + "no-such-payment", "NOT_FOUND: Payment not found."},
      {"R-NOPE", "NOT_FOUND: Receipt not found."},
      {"   ", "VALIDATION: Receipt code is required."},
      {std::string(241, 'x'), "VALIDATION: Receipt code must be at most 240 characters."},
  };
  for (const Case& c : cases) {
    auto answer = lookup(c.code);
    ASSERT_FALSE(answer.has_value()) << c.code;
    EXPECT_EQ(answer.error(), c.error) << c.code;
  }
  // Reading by id gives the same two errors as a code whose last part is unknown or empty.
  EXPECT_EQ(fee_refused("getReceipt", {{"id", "nope"}}), "NOT_FOUND: Payment not found.");
  EXPECT_EQ(fee_refused("getReceipt", Json::object()), "VALIDATION: id is required.");
}

TEST_F(ReceiptTest, MissingCodeIsAddedAtReadTimeAndNeverStored) {
  const Json receipt = pay(2000, "r1");
  const std::string id = receipt["id"].get<std::string>();
  // Takes the code out of the stored document, leaving a receipt that was saved without one.
  exec("UPDATE fee_payments SET receipt_json=json_remove(receipt_json,'$.qr')");
  // The code is rebuilt on reading and must equal the one issued with the payment.
  EXPECT_EQ(fee_ok("getReceipt", {{"id", id}})["qr"], receipt["qr"]);
  // The read must leave the row alone: the extracted value is still null after getReceipt has
  // answered with a code.
  EXPECT_EQ(rows("SELECT json_extract(receipt_json,'$.qr') AS qr FROM fee_payments")[0]["qr"], nullptr);
}

}  // namespace
}  // namespace quill::testing
