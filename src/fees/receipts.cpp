/*
 * Completes a receipt document when a payment is made and reads stored receipts back. Building
 * takes the current design and settings, works out the fee figures and adds the receipt code. Both
 * lookups end in get_payment_receipt, which parses the stored JSON and adds the values computed at
 * each read without writing them back. The code is the prefix, the installation id, a colon and
 * the payment id; build_receipt and get_payment_receipt compose it and lookup_receipt takes it
 * apart, so its form must change in all three together.
 */
#include "fees/receipts.h"

#include <array>
#include <vector>

#include "core/input_text.h"
#include "core/json_integer.h"
#include "db/field_checks.h"
#include "db/settings.h"
#include "db/sql.h"
#include "fees/receipt_designs.h"
#include "platform/time_zone.h"

namespace quill {
namespace {

// A setting that is not there gives an empty id, not an error. Composing and checking codes both
// go through here, so they compare like with like.
[[nodiscard]] std::expected<std::string, std::string> installation_id(const Repository& repository) {
  auto value = get_setting(repository.db(), "installation_id");
  if (!value) return std::unexpected(value.error());
  return value->value_or("");
}

}  // namespace

// The document must already hold the payment's id and amount_minor, which the code and the paid
// total are read from. On an error it may be left partly filled, so the caller must not store it.
std::expected<void, std::string> build_receipt(const Repository& repository, Json& document, const Json& charge) {
  auto design = load_receipt_design(repository);
  if (!design) return std::unexpected(design.error());
  auto settings = get_settings(repository.db());
  if (!settings) return std::unexpected(settings.error());
  // Replaces the regional members saved with the design version by today's settings, so a change
  // of language or date format reaches new receipts without a new design.
  for (std::string_view name : std::array<std::string_view, 4>{"language", "numberLocale", "dateFormat", "timeZone"}) {
    (*design)[std::string(name)] = member_or_null(*settings, name);
  }
  // The word "system" would mean another zone on another machine, so the snapshot holds the actual
  // zone name, or UTC when none is found.
  if ((*design)["timeZone"] == "system") (*design)["timeZone"] = system_time_zone_name().value_or("UTC");

  // These copies must be taken before the design is moved into the document.
  document["institute_name"] = member_or_null(*design, "instituteName");
  document["institute_address"] = member_or_null(*design, "address");
  document["institute_phone"] = member_or_null(*design, "phone");
  document["design"] = std::move(*design);

  // With an original of 5000, an amount of 4500, 1000 already paid and a payment of 2000, the
  // receipt shows a discount of 500, a final fee of 4500 and a total paid of 3000. Without an
  // original amount the charge's amount stands in for it and the discount is 0.
  const std::optional<std::int64_t> amount = int64_member(charge, "amount_minor");
  const std::int64_t original = int64_member(charge, "original_amount_minor").value_or(amount.value_or(0));
  document["original_fee_minor"] = original;
  document["discount_basis_points"] = member_or_null(charge, "discount_basis_points");
  document["discount_minor"] = original - amount.value_or(0);
  document["final_fee_minor"] = member_or_null(charge, "amount_minor");
  // The charge row predates this payment, so the payment's own amount is added; a row read
  // afterwards would count it twice.
  document["total_paid_minor"] =
      int64_member(charge, "paid_minor").value_or(0) + int64_member(document, "amount_minor").value_or(0);

  auto installation = installation_id(repository);
  if (!installation) return std::unexpected(installation.error());
  document["qr"] = std::string(kReceiptCodePrefix) + *installation + ":" + string_member(document, "id");
  return {};
}

OpResult get_payment_receipt(const Repository& repository, std::string_view payment_id) {
  auto rows =
      query_rows(repository.db(), "SELECT receipt_json,voided FROM fee_payments WHERE id=?", {std::string(payment_id)});
  if (!rows) return error_result(rows.error());
  if (rows->empty()) return error_result("NOT_FOUND: Payment not found.");
  const Json& row = rows->front();
  Json receipt;
  try {
    receipt = Json::parse(string_member(row, "receipt_json"));
  } catch (const Json::parse_error& error) {
    return error_result(error.what());
  }
  // Only a database edited by other means holds anything but an object here.
  if (!receipt.is_object()) return error_result("DATABASE: The stored receipt is not readable.");
  if (!receipt.contains("qr") || receipt["qr"].is_null()) {
    auto installation = installation_id(repository);
    if (!installation) return error_result(installation.error());
    receipt["qr"] = std::string(kReceiptCodePrefix) + *installation + ":" + std::string(payment_id);
  }
  // Taken from the payment row at each read, whatever the stored JSON says.
  receipt["voided"] = member_or_null(row, "voided");
  // Year-month texts compare in calendar order: a payment received on 2024-05-03 for 2024-04 is
  // late, one for 2024-05 is not. A date shorter than seven characters gives an empty month, which
  // never counts as late.
  const std::string received_on = string_member(receipt, "received_on");
  const std::string received_month = received_on.size() >= 7 ? received_on.substr(0, 7) : std::string();
  receipt["late"] = received_month > string_member(receipt, "month");
  return receipt;
}

OpResult get_receipt(Repository& repository, const Json& input) {
  auto id = validate_text(string_member(input, "id"), "id", 500, true);
  if (!id) return error_result(id.error());
  return get_payment_receipt(repository, *id);
}

OpResult lookup_receipt(Repository& repository, const Json& input) {
  auto code = validate_text(string_member(input, "code"), "Receipt code", 240, true);
  if (!code) return error_result(code.error());

  std::string payment_id;
  if (code->starts_with(kReceiptCodePrefix)) {
    const std::string_view rest = std::string_view(*code).substr(kReceiptCodePrefix.size());
    // Splits at every colon and accepts exactly two parts, the installation id and the payment id;
    // a further colon makes a third part and the code is refused.
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
      const std::size_t colon = rest.find(':', from);
      parts.push_back(rest.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
      if (colon == std::string_view::npos) break;
      from = colon + 1;
    }
    auto installation = installation_id(repository);
    if (!installation) return error_result(installation.error());
    if (parts.size() != 2 || parts[0] != *installation) {
      return error_result("INVALID_RECEIPT: This QR belongs to another installation or is invalid.");
    }
    payment_id = std::string(parts[1]);
  } else {
    // Text without the prefix is taken as a receipt number.
    auto rows = query_rows(repository.db(), "SELECT id FROM fee_payments WHERE receipt_number=?", {*code});
    if (!rows) return error_result(rows.error());
    if (rows->empty() || !rows->front()["id"].is_string()) return error_result("NOT_FOUND: Receipt not found.");
    payment_id = rows->front()["id"].get<std::string>();
  }
  // Going through get_receipt gives an id cut from a code the same checks as one sent directly.
  return get_receipt(repository, Json{{"id", payment_id}});
}

}  // namespace quill
