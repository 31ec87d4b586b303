/*
 * Reads charges with their paid totals, derives their status, and creates the missing ones.
 * month_fee_summary returns the stored charge of a month or, failing that, a virtual row of the
 * same shape built from the rate in force, and both pass through charge_status.
 * issue_automatic_charge takes such a row and writes a charge if it has no id yet but a known
 * amount. issue_due_charges runs this pair over the student's billable months. The writing
 * functions leave the transaction to their caller.
 */
#include "fees/charges.h"

#include "core/input_text.h"
#include "core/json_integer.h"
#include "core/timestamp.h"
#include "fees/audit.h"
#include "fees/billing_periods.h"
#include "fees/fee_checks.h"
#include "fees/rates.h"
#include "platform/uuid.h"
#include "security/audit.h"

namespace quill {
namespace {

// Every charge query starts with this text, then its own WHERE clause and " GROUP BY q.id".
constexpr std::string_view kChargeQuery =
    "SELECT q.*,s.name AS student_name,c.name AS class_name,"
    "COALESCE(SUM(CASE WHEN p.voided=0 THEN p.amount_minor ELSE 0 END),0) AS paid_minor "
    "FROM fee_charges q JOIN students s ON s.id=q.student_id JOIN classes c ON c.id=q.class_id "
    "LEFT JOIN fee_payments p ON p.charge_id=q.id";

}  // namespace

// The tail must group by q.id because the query sums payments: without it SQLite folds all matches
// into one row, and returns a row even when nothing matches, which would defeat the empty checks
// below. Voided payments add 0, so 3000 paid and 2000 voided give a paid_minor of 3000; a charge
// without payments still appears, with 0.
std::string charge_query(std::string_view tail) { return std::string(kChargeQuery) + std::string(tail); }

SqlValue sql_text_or_null(const Json& row, std::string_view key) {
  const auto member = row.find(key);
  return member != row.end() && member->is_string() ? SqlValue(member->get<std::string>()) : SqlValue(nullptr);
}

Json rows_array(Rows rows) {
  // Starting from an explicit array makes an empty result [] instead of null.
  Json array = Json::array();
  for (Json& row : rows) array.push_back(std::move(row));
  return array;
}

std::expected<std::optional<Json>, std::string> month_charge(const Repository& repository, std::string_view student_id,
                                                             std::string_view class_id, std::string_view month) {
  auto rows = query_rows_raw(repository.db(),
                             charge_query(" WHERE q.student_id=? AND q.class_id=? AND q.month=? GROUP BY q.id"),
                             {std::string(student_id), std::string(class_id), std::string(month)});
  if (!rows) return std::unexpected(academic_db_error(rows.error()));
  // No charge is a success with an empty optional, which lets callers tell it from a failed query.
  if (rows->empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows->front()));
}

OpResult load_charge(const Repository& repository, std::string_view charge_id) {
  auto rows = query_rows_raw(repository.db(), charge_query(" WHERE q.id=? GROUP BY q.id"), {std::string(charge_id)});
  if (!rows) return error_result(academic_db_error(rows.error()));
  if (rows->empty()) return error_result("NOT_FOUND: Charge not found.");
  return std::move(rows->front());
}

// The order of the tests matters. Cancelled wins over everything, and a zero amount is tested
// before the paid total, since 0 paid of 0 would otherwise count as Paid. An amount of 5000 with
// 2000 paid gives Partially paid and a balance of 3000.
Json charge_status(Json row, std::string_view current_month) {
  const std::optional<std::int64_t> amount = int64_member(row, "amount_minor");
  const std::int64_t paid = int64_member(row, "paid_minor").value_or(0);
  const bool cancelled = int64_member(row, "cancelled") == 1;

  std::string status;
  if (cancelled) {
    status = "Cancelled";
  } else if (amount && *amount == 0) {
    status = "Waived";
  } else if (amount && paid >= *amount) {
    status = "Paid";
  } else if (paid > 0) {
    status = "Partially paid";
  } else {
    status = "Unpaid";
  }

  Json balance = nullptr;
  // The balance stays null while the amount is unknown, is 0 for a cancelled charge with a known
  // amount, and turns negative when more was paid than is owed: 6000 paid on 5000 gives -1000.
  if (amount) balance = cancelled ? 0 : *amount - paid;
  const std::string month = string_member(row, "month");
  // The month must lie before the current one, so the current month is not yet overdue. An unknown
  // amount in a past month counts as overdue, while a waived month does not, because 0 is not
  // greater than what was paid.
  const bool overdue = !cancelled && month < current_month && (!amount || *amount > paid);

  row["status"] = status;
  row["amount_required"] = !amount.has_value();
  row["balance_minor"] = std::move(balance);
  row["overdue"] = overdue;
  return row;
}

Json virtual_month_row(std::string_view student_id, std::string_view class_id, std::string_view month,
                       Json student_name, Json class_name, const Json& class_fee_currency, const Json* rate,
                       std::string_view current_month) {
  Json row = Json::object();
  // The null id is what marks the row as virtual, and issue_automatic_charge relies on it.
  row["id"] = nullptr;
  row["student_id"] = std::string(student_id);
  row["class_id"] = std::string(class_id);
  row["month"] = std::string(month);
  row["student_name"] = std::move(student_name);
  row["class_name"] = std::move(class_name);
  Json amount = nullptr;
  Json currency = nullptr;
  if (rate != nullptr) {
    if (auto known = int64_member(*rate, "amount_minor")) amount = *known;
    if (const auto code = rate->find("currency"); code != rate->end() && code->is_string()) currency = *code;
  }
  // The class's own currency is the fallback, so a month without a rate can still show a currency
  // beside its null amount.
  if (currency.is_null() && class_fee_currency.is_string()) currency = class_fee_currency;
  row["amount_minor"] = std::move(amount);
  row["currency"] = std::move(currency);
  // These two members stand in for what a stored charge brings along, so charge_status can treat
  // both kinds of row alike.
  row["paid_minor"] = 0;
  row["cancelled"] = 0;
  return charge_status(std::move(row), current_month);
}

OpResult month_fee_summary(const Repository& repository, std::string_view student_id, std::string_view class_id,
                           std::string_view month, std::string_view current_month) {
  auto charge = month_charge(repository, student_id, class_id, month);
  if (!charge) return error_result(charge.error());
  // A stored charge answers by itself, so a later change of the rate does not alter what this
  // month shows.
  if (*charge) return charge_status(std::move(**charge), current_month);

  // Loading the two records supplies the names and also ends the call with an error when either
  // cannot be loaded.
  auto student = load_record(repository.db(), "students", student_id);
  if (!student) return student;
  auto klass = load_record(repository.db(), "classes", class_id);
  if (!klass) return klass;
  auto rate = effective_fee_rate(repository.db(), class_id, student_id, month);
  if (!rate) return error_result(rate.error());
  const auto fee_currency = klass->find("fee_currency");
  // The rate is passed as a pointer into a local value, valid for this call; virtual_month_row
  // copies what it needs from it.
  return virtual_month_row(student_id, class_id, month, (*student)["name"], (*klass)["name"],
                           fee_currency != klass->end() ? *fee_currency : Json(nullptr), *rate ? &**rate : nullptr,
                           current_month);
}

std::expected<void, std::string> insert_fee_charge(sqlite3* db, std::string_view id, const NewChargeRow& charge) {
  auto inserted = execute(db,
                          "INSERT INTO fee_charges(id,student_id,class_id,month,amount_minor,currency,created_at,"
                          "created_by) VALUES(?,?,?,?,?,?,?,?)",
                          {std::string(id), charge.student_id, charge.class_id, charge.month, charge.amount_minor,
                           charge.currency, charge.created_at, charge.created_by});
  if (!inserted) return std::unexpected(academic_db_error(inserted.error()));
  return {};
}

std::expected<std::optional<std::string>, std::string> issue_automatic_charge(Repository& repository,
                                                                              const Json& month_row) {
  // A row that already has an id is returned without writing, so repeating the call on a charged
  // month adds nothing.
  if (const auto id = month_row.find("id"); id != month_row.end() && id->is_string()) {
    return std::optional<std::string>(id->get<std::string>());
  }
  const std::optional<std::int64_t> amount = int64_member(month_row, "amount_minor");
  // An unknown amount is not a failure: the empty result lets issue_due_charges go on to the next
  // month.
  if (!amount) return std::optional<std::string>();
  const auto currency = month_row.find("currency");
  if (currency == month_row.end() || !currency->is_string()) {
    return std::unexpected(std::string("VALIDATION: Choose a valid currency."));
  }
  if (auto checked = check_amount(currency->get_ref<const std::string&>(), *amount); !checked) {
    return std::unexpected(checked.error());
  }

  const std::string id = new_uuid_v4();
  const std::string created_at = rfc3339_utc(repository.clock->now());
  auto author = audit_author(repository);
  if (!author) return std::unexpected(author.error());
  const NewChargeRow charge{sql_text_or_null(month_row, "student_id"),
                            sql_text_or_null(month_row, "class_id"),
                            sql_text_or_null(month_row, "month"),
                            *amount,
                            currency->get<std::string>(),
                            created_at,
                            *author};
  if (auto inserted = insert_fee_charge(repository.db(), id, charge); !inserted) return std::unexpected(inserted.error());
  // The after record is the month row as it was before the insert, without a text id; the new id
  // goes into the entry's charge_id. If this write fails, the charge is already inserted, so the
  // caller has to roll back.
  if (auto audited =
          insert_fee_audit(repository, id, std::nullopt, "issue", "Automatic monthly fee", nullptr, month_row);
      !audited) {
    return std::unexpected(audited.error());
  }
  return std::optional<std::string>(id);
}

std::expected<void, std::string> issue_due_charges(Repository& repository, std::string_view student_id,
                                                   std::string_view current_month) {
  // The months are collected completely before the loop inserts, so fee_charges is not changed
  // while it is being read.
  auto months = billable_months(repository, student_id, current_month);
  if (!months) return std::unexpected(months.error());
  for (const auto& [class_id, month] : *months) {
    auto summary = month_fee_summary(repository, student_id, class_id, month, current_month);
    if (!summary) return std::unexpected(summary.error());
    // The first failure stops the loop with earlier months already written, and the caller's
    // rollback must undo them. After a success, another run finds the new charges through
    // month_fee_summary and leaves them alone.
    if (auto issued = issue_automatic_charge(repository, *summary); !issued) return std::unexpected(issued.error());
  }
  return {};
}

}  // namespace quill
