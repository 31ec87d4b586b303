/*
 * Records payments against a charge and lists them. record_payment looks for an earlier payment
 * with the same request identifier, then checks the charge, amount, method, reference and date,
 * builds the receipt as JSON, and writes the payment row followed by its audit row. It runs in a
 * transaction that its caller opens and commits: record_payment_op does so for a plain payment,
 * and the monthly payment flow does so around its own billing steps.
 */
#include "fees/payments.h"

#include <date/date.h>

#include "core/compact_json.h"
#include "core/input_text.h"
#include "core/json_integer.h"
#include "core/timestamp.h"
#include "db/settings.h"
#include "db/sql.h"
#include "fees/audit.h"
#include "fees/billing_periods.h"
#include "fees/charges.h"
#include "fees/fee_checks.h"
#include "fees/fee_inputs.h"
#include "fees/owner.h"
#include "fees/receipts.h"
#include "platform/uuid.h"
#include "security/accounts.h"
#include "security/audit.h"

namespace quill {

// Neither opens nor commits a transaction. A caller must commit only on success, since an error
// can come back after the payment row has been inserted.
OpResult record_payment(Repository& repository, const PaymentRequest& request,
                        std::chrono::system_clock::time_point instant) {
  const Payment& payment = request.payment;

  // A request identifier belongs to its first payment for good: the same content answers that
  // receipt and writes nothing, any other content is refused. The identifier is used as received.
  const std::string& payload = request.payload;
  auto replay = query_rows_raw(repository.db(), "SELECT * FROM fee_payments WHERE request_id=?", {payment.request_id});
  if (!replay) return error_result(academic_db_error(replay.error()));
  if (!replay->empty()) {
    const Json& stored = replay->front();
    // The type test keeps a stored value that is no text from matching, whatever string_member
    // makes of it.
    if (string_member(stored, "request_payload") == payload && stored["request_payload"].is_string()) {
      return get_payment_receipt(repository, string_member(stored, "id"));
    }
    return error_result("CONFLICT: Payment request already used.");
  }

  auto charge = load_charge(repository, payment.charge_id);
  if (!charge) return charge;
  const std::string currency = string_member(*charge, "currency");
  if (auto checked = check_amount(currency, payment.amount_minor); !checked) return error_result(checked.error());
  // A charge of 50000 with 20000 paid leaves 30000: a payment of 30000 is accepted and leaves 0,
  // one of 30001 is refused. A fully paid charge accepts nothing, since the amount must also be
  // above zero.
  const std::int64_t balance =
      int64_member(*charge, "amount_minor").value_or(0) - int64_member(*charge, "paid_minor").value_or(0);
  if (int64_member(*charge, "cancelled") == 1 || payment.amount_minor <= 0 || payment.amount_minor > balance) {
    return error_result("VALIDATION: Payment must be positive and cannot exceed the balance.");
  }
  if (payment.method != "cash" && payment.method != "bank" && payment.method != "other") {
    return error_result("VALIDATION: Choose a payment method.");
  }
  const auto& reference = request.reference;
  // A bad reference is raised only here, after the charge, amount and method have passed.
  if (!reference) return error_result(reference.error());
  if (auto settings = get_settings(repository.db()); !settings) return settings;

  auto local = to_billing_time(repository, instant);
  if (!local) return error_result(local.error());
  // The day is cut from billing time while created_at is written in UTC, so the two can show
  // different dates around midnight.
  const std::string today = date::format("%Y-%m-%d", date::floor<date::days>(*local));
  const std::string received_on = payment.received_on.value_or(today);
  // A malformed date must be refused before the comparisons below, which order dates as text. That
  // holds for zero-padded dates: "2025-02-09" sorts before "2025-02-10".
  if (!request.received_on) return error_result(request.received_on.error());
  if (received_on > today) return error_result("VALIDATION: Received date cannot be in the future.");
  // Backdating by even one day needs both the owner and a reason that is not empty; a payment
  // dated today needs neither.
  if (received_on < today) {
    if (auto owner = require_fee_owner(repository); !owner) return error_result(owner.error());
    if (auto checked = require_reason(request.reason); !checked) return error_result(checked.error());
  }
  auto user = current_user(repository);
  if (!user) return user;

  // One new identifier serves as the row's key and, in upper case after "R-", as the receipt
  // number, so no counter has to be kept.
  const std::string id = new_uuid_v4();
  const std::string receipt_number = "R-" + upper_case(id);
  const std::string created_at = rfc3339_utc(instant);
  const auto collector = user->find("name");
  Json receipt = Json::object();
  receipt["id"] = id;
  receipt["receipt_number"] = receipt_number;
  // These values are copied into the receipt, so its stored text keeps the names as they stood at
  // the time of payment.
  for (const char* member : {"student_name", "class_name", "month", "currency"}) receipt[member] = (*charge)[member];
  receipt["amount_minor"] = payment.amount_minor;
  receipt["remaining_minor"] = balance - payment.amount_minor;
  receipt["method"] = payment.method;
  receipt["reference"] = *reference;
  receipt["received_on"] = received_on;
  receipt["created_at"] = created_at;
  // A user record without a name gives a null collector and does not stop the payment.
  receipt["collector"] = collector != user->end() ? *collector : Json(nullptr);
  // Comes before the insert, so a receipt that cannot be built leaves no payment row behind.
  if (auto built = build_receipt(repository, receipt, *charge); !built) return error_result(built.error());

  // The reference column takes the validated text, while the payload column keeps the request
  // unchanged because a retry is compared with it.
  if (auto inserted =
          execute(repository.db(),
                  "INSERT INTO fee_payments(id,charge_id,request_id,request_payload,amount_minor,method,"
                  "reference,received_on,created_at,created_by,receipt_number,receipt_json) "
                  "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
                  {id, payment.charge_id, payment.request_id, payload, payment.amount_minor, payment.method,
                   *reference, received_on, created_at, audit_author_of(*user),
                   receipt_number, compact_json(receipt)});
      !inserted) {
    return error_result(academic_db_error(inserted.error()));
  }
  if (auto audited = insert_fee_audit(repository, payment.charge_id, id, "payment", payment.reason, nullptr, receipt);
      !audited) {
    return error_result(audited.error());
  }
  // Read back by identifier, so a first payment and a retry are answered by the same function.
  return get_payment_receipt(repository, id);
}

OpResult record_payment_op(Repository& repository, const Json& input) {
  const auto instant = repository.clock->now();
  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  // Input that cannot be read returns here, before anything is written and without a commit.
  auto request = read_payment_request(input);
  if (!request) return error_result(request.error());
  auto receipt = record_payment(repository, *request, instant);
  if (!receipt) return receipt;
  // If the commit fails, the error is answered and not the receipt already built, because the
  // payment did not take hold.
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return receipt;
}

OpResult list_payments(Repository& repository, const Json& input) {
  const std::string student_id = string_member(input, "studentId");
  const std::string charge_id = string_member(input, "chargeId");
  // Each filter is bound twice: an empty text makes its first half true and switches the filter
  // off, so a call with only a studentId lists that student's payments for all charges. "late"
  // compares months: for a charge of 2025-03, a payment received on 2025-03-31 gives 0 and one on
  // 2025-04-02 gives 1. The inner joins leave out a payment whose charge, class or creating user
  // has no row.
  auto rows = query_rows(repository.db(),
                         "SELECT p.*,(substr(p.received_on,1,7)>q.month) AS late,u.name AS collector,q.month,"
                         "q.currency,c.name AS class_name FROM fee_payments p JOIN fee_charges q ON q.id=p.charge_id "
                         "JOIN classes c ON c.id=q.class_id JOIN users u ON u.id=p.created_by "
                         "WHERE (?='' OR q.student_id=?) AND (?='' OR p.charge_id=?) ORDER BY p.created_at DESC",
                         {student_id, student_id, charge_id, charge_id});
  if (!rows) return error_result(rows.error());
  Json reply = Json::array();
  for (Json& row : *rows) reply.push_back(std::move(row));
  return reply;
}

}  // namespace quill
