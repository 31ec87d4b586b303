/*
 * Stores dated fee rates and finds the one that applies to a class, a student and a month. A rate
 * belongs to a whole class or to one student in it, and holds from its effective month until a
 * later one of the same kind. effective_fee_rate asks the database for a single answer, while
 * FeeRateBook loads the table once and answers from memory by the same rule. set_fee_rate replaces
 * a rate and writes its audit row; set_class_default_fee decides whether and from which month a
 * class's fee changes, then goes through it.
 */
#include "fees/rates.h"

#include <date/date.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/compact_json.h"
#include "core/input_text.h"

#include "core/timestamp.h"
#include "fees/billing_periods.h"
#include "fees/owner.h"
#include "platform/uuid.h"
#include "security/accounts.h"
#include "security/audit.h"

namespace quill {
namespace {

// No text becomes SQL NULL, not an empty text; a NULL student is what marks a rate as the class's
// own.
SqlValue optional_text(std::optional<std::string_view> text) {
  return text ? SqlValue(std::string(*text)) : SqlValue(nullptr);
}

// Whether the stored member is a JSON integer equal to the new value, or absent on both sides.
[[nodiscard]] bool same_fee(const Json& stored, std::optional<std::int64_t> fee) {
  const auto member = stored.find("fee_minor");
  const bool stored_integer = member != stored.end() && member->is_number_integer();
  // A missing or null stored fee equals only "no fee". Zero is a fee like others, so going from
  // none to 0 counts as a change.
  if (!stored_integer) return !fee.has_value();
  return fee.has_value() && member->get<std::int64_t>() == *fee;
}

[[nodiscard]] bool same_currency(const Json& stored, std::optional<std::string_view> currency) {
  const auto member = stored.find("fee_currency");
  const bool stored_text = member != stored.end() && member->is_string();
  if (!stored_text) return !currency.has_value();
  // The comparison is exact, so a change of letter case alone counts as a new currency.
  return currency.has_value() && member->get_ref<const std::string&>() == *currency;
}

}  // namespace

std::expected<std::optional<Json>, std::string> effective_fee_rate(sqlite3* db, std::string_view class_id,
                                                                   std::optional<std::string_view> student_id,
                                                                   std::string_view month) {
  // The first sort key puts a student's own rate ahead of the class's, the second the newest month
  // first. With a student rate from 2025-01 and a class rate from 2025-03, the student's wins for
  // 2025-04. Without a student the test student_id=NULL is not true in SQL, which leaves just the
  // class rates.
  auto rows = query_rows(db,
                         "SELECT * FROM fee_rates WHERE class_id=? AND (student_id=? OR student_id IS NULL) AND "
                         "effective_month<=? ORDER BY (student_id IS NOT NULL) DESC,effective_month DESC LIMIT 1",
                         {std::string(class_id), optional_text(student_id), std::string(month)});
  if (!rows) return std::unexpected(rows.error());
  // Finding no rate is a success with an empty value, kept apart from a failed query.
  if (rows->empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows->front()));
}

namespace {

// Needs the rates sorted by month, oldest first. It finds the first rate later than the month and
// steps back one: with rates from 2025-01 and 2025-04, the month 2025-03 gives the first, 2025-04
// gives the second, and 2024-12 gives null.
const Json* latest(const std::vector<std::pair<std::string, Json>>& rates, std::string_view month) {
  const auto after = std::upper_bound(rates.begin(), rates.end(), month,
                                      [](std::string_view wanted, const auto& rate) { return wanted < rate.first; });
  return after == rates.begin() ? nullptr : &std::prev(after)->second;
}

}  // namespace

// The book is a snapshot: a rate written after the load does not show up until the table is loaded
// again.
std::expected<FeeRateBook, std::string> FeeRateBook::load(sqlite3* db) {
  auto rows = query_rows(db, "SELECT * FROM fee_rates");
  if (!rows) return std::unexpected(rows.error());
  FeeRateBook book;
  for (Json& row : *rows) {
    ClassRates& klass = book.classes_[string_member(row, "class_id")];
    const auto student = row.find("student_id");
    Dated& dated =
        student != row.end() && student->is_string() ? klass.students[student->get<std::string>()] : klass.own;
    // The month is taken out of the row before the row itself is moved into the list.
    std::string effective = string_member(row, "effective_month");
    dated.emplace_back(std::move(effective), std::move(row));
  }
  const auto by_month = [](const auto& a, const auto& b) { return a.first < b.first; };
  for (auto& [class_id, klass] : book.classes_) {
    // The binary search in latest depends on this order. std::sort leaves equal months in no fixed
    // order, but set_fee_rate keeps one rate per class, student and month.
    std::sort(klass.own.begin(), klass.own.end(), by_month);
    for (auto& [student_id, dated] : klass.students) std::sort(dated.begin(), dated.end(), by_month);
  }
  return book;
}

// The pointer refers into the book, so it must not be used after the book is gone. Null means that
// no rate has started by that month.
const Json* FeeRateBook::in_force(std::string_view class_id, std::string_view student_id,
                                  std::string_view month) const {
  const auto klass = classes_.find(class_id);
  if (klass == classes_.end()) return nullptr;
  // The student's own rate wins over the class's, whatever their effective months.
  if (const auto own = klass->second.students.find(student_id); own != klass->second.students.end()) {
    // When the student's own rates all start after the month, the class's rate applies.
    if (const Json* rate = latest(own->second, month)) return rate;
  }
  return latest(klass->second.own, month);
}

// set_fee_rate can store a rate with a null amount, and such a rate still counts as in force, so
// finding one does not prove that a fee is known.
bool rate_has_amount(const Json& rate) {
  const auto amount = rate.find("amount_minor");
  return amount != rate.end() && amount->is_number();
}

std::expected<bool, DbError> student_rate_exists(sqlite3* db, std::string_view student_id, std::string_view class_id) {
  auto rows = query_rows_raw(db,
                             "SELECT EXISTS(SELECT 1 FROM fee_rates WHERE student_id=? AND class_id=? AND "
                             "amount_minor IS NOT NULL) AS found",
                             {std::string(student_id), std::string(class_id)});
  if (!rows) return std::unexpected(rows.error());
  // SELECT EXISTS yields one row holding 0 or 1 even when nothing matches, so an empty result is
  // treated as an error and not as "no".
  if (rows->empty()) return std::unexpected(DbError{SQLITE_ERROR, "Query returned no rows"});
  const Json& found = rows->front()["found"];
  return found.is_number_integer() && found.get<std::int64_t>() == 1;
}

// Replaces the rate for one class, student and effective month. It opens no transaction, and the
// delete, the insert and the audit row are separate statements, so the caller needs one around the
// call to keep them together and must not commit after an error.
std::expected<void, std::string> set_fee_rate(Repository& repository, std::optional<std::string_view> student_id,
                                              std::string_view class_id, std::string_view effective_month,
                                              std::optional<std::int64_t> amount_minor,
                                              std::optional<std::string_view> currency, std::string_view reason) {
  sqlite3* db = repository.db();
  const SqlParams key = {std::string(class_id), optional_text(student_id), std::string(effective_month)};
  // IS is used for the student because NULL = NULL is not true in SQL, and a class rate would
  // never be found with an equals sign. The old rows are read before the delete since the audit
  // row records them.
  auto replaced =
      query_rows(db, "SELECT * FROM fee_rates WHERE class_id=? AND student_id IS ? AND effective_month=?", key);
  if (!replaced) return std::unexpected(replaced.error());
  if (auto removed = execute(db, "DELETE FROM fee_rates WHERE class_id=? AND student_id IS ? AND effective_month=?", key);
      !removed) {
    return std::unexpected(academic_db_error(removed.error()));
  }
  // Built up in place: a copied SqlValue trips GCC 12's false maybe-uninitialized warning.
  SqlParams row{new_uuid_v4(), std::string(class_id), optional_text(student_id), std::string(effective_month)};
  if (amount_minor) {
    row.emplace_back(*amount_minor);
  } else {
    row.emplace_back(nullptr);
  }
  row.push_back(optional_text(currency));
  // The insert names no columns, so the six values must stay in the table's column order.
  if (auto inserted = execute(db, "INSERT INTO fee_rates VALUES(?,?,?,?,?,?)", row);
      !inserted) {
    return std::unexpected(academic_db_error(inserted.error()));
  }

  // The earlier state is a list: empty for a new rate, holding the replaced row otherwise.
  Json before = Json::array();
  for (Json& row : *replaced) before.push_back(std::move(row));
  Json after = Json::object();
  after["amount_minor"] = amount_minor ? Json(*amount_minor) : Json(nullptr);
  after["currency"] = currency ? Json(std::string(*currency)) : Json(nullptr);
  const std::string audit_id = new_uuid_v4();
  const std::string created_at = rfc3339_utc(repository.clock->now());
  auto author = audit_author(repository);
  if (!author) return std::unexpected(author.error());
  // These nine values are positional too, and must follow the column order of the audit table.
  if (auto audited = execute(db, "INSERT INTO fee_rate_audit VALUES(?,?,?,?,?,?,?,?,?)",
                             {audit_id, std::string(class_id), optional_text(student_id), std::string(effective_month),
                              std::string(reason), compact_json(before), compact_json(after), created_at, *author});
      !audited) {
    return std::unexpected(academic_db_error(audited.error()));
  }
  return {};
}

// Expects a month such as "2024-12": digits 0 to 3 are the year, 5 and 6 the month, and the
// separator is skipped. Nothing is validated, so the caller must pass a well-formed month.
std::string next_month(std::string_view month) {
  int year = 0;
  unsigned number = 0;
  for (std::size_t i = 0; i < 4 && i < month.size(); ++i) year = year * 10 + (month[i] - '0');
  for (std::size_t i = 5; i < 7 && i < month.size(); ++i) number = number * 10 + static_cast<unsigned>(month[i] - '0');
  // Adding a month carries into the year, so 2024-12 becomes 2025-01.
  const date::year_month next = date::year_month{date::year{year}, date::month{number}} + date::months{1};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u", static_cast<int>(next.year()), static_cast<unsigned>(next.month()));
  return text;
}

std::expected<void, std::string> set_class_default_fee(Repository& repository, std::string_view class_id,
                                                       const std::optional<Json>& stored_class,
                                                       std::optional<std::int64_t> fee_minor,
                                                       std::optional<std::string_view> fee_currency,
                                                       std::chrono::system_clock::time_point now) {
  // An unchanged fee returns before the owner is asked for, so saving a class with the same fee
  // needs no owner and writes no rate. A class with no stored record goes on even when it has no
  // fee.
  if (stored_class && same_fee(*stored_class, fee_minor) && same_currency(*stored_class, fee_currency)) return {};
  auto month = current_billing_month(repository, now);
  if (!month) return std::unexpected(month.error());
  // A new class starts with the current billing month.
  std::string effective_month = *month;
  if (stored_class) {
    // A changed fee of a running class is a correction: the owner's, and never for a billed month.
    if (auto owner = require_fee_owner(repository); !owner) return owner;
    // A change made in 2025-12 takes effect in 2026-01, and the rate for the current month stays
    // as it is.
    effective_month = next_month(*month);
  }
  // Passing no student makes this the class's rate; students with a rate of their own in force
  // keep it.
  return set_fee_rate(repository, std::nullopt, class_id, effective_month, fee_minor, fee_currency,
                      "Class default fee");
}

}  // namespace quill
