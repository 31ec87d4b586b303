#include "fees/charges.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/input_text.h"
#include "core/timestamp.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "fees/audit.h"
#include "fees/billing_periods.h"
#include "fees/fee_inputs.h"
#include "fees/rates.h"
#include "platform/uuid.h"
#include "security/accounts.h"

namespace quill {
namespace {

// Every charge query starts with this text, then its own WHERE clause and " GROUP BY q.id".
constexpr std::string_view kChargeQuery =
    "SELECT q.*,s.name AS student_name,c.name AS class_name,"
    "COALESCE(SUM(CASE WHEN p.voided=0 THEN p.amount_minor ELSE 0 END),0) AS paid_minor "
    "FROM fee_charges q JOIN students s ON s.id=q.student_id JOIN classes c ON c.id=q.class_id "
    "LEFT JOIN fee_payments p ON p.charge_id=q.id";

std::string charge_query(std::string_view tail) { return std::string(kChargeQuery) + std::string(tail); }

SqlValue sql_text_or_null(const Json& row, std::string_view key) {
  const auto member = row.find(key);
  return member != row.end() && member->is_string() ? SqlValue(member->get<std::string>()) : SqlValue(nullptr);
}

Json rows_array(Rows rows) {
  Json array = Json::array();
  for (Json& row : rows) array.push_back(std::move(row));
  return array;
}

}  // namespace

// ---- small shared readers ----

std::optional<std::int64_t> json_int64(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::int64_t> member_int64(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto member = object.find(key);
  if (member == object.end()) return std::nullopt;
  return json_int64(*member);
}

// ---- shared checks ----

std::expected<void, std::string> require_enrollment_record(const Repository& repository, std::string_view student_id,
                                                           std::string_view class_id) {
  auto rows = query_rows_raw(repository.db(),
                             "SELECT EXISTS(SELECT 1 FROM enrollments WHERE student_id=? AND class_id=?) AS found",
                             {std::string(student_id), std::string(class_id)});
  if (!rows) return std::unexpected(academic_db_error(rows.error()));
  if (rows->empty()) return std::unexpected(academic_db_error(DbError{SQLITE_ERROR, "Query returned no rows"}));
  if (member_int64(rows->front(), "found") != 1) {
    return std::unexpected(std::string("VALIDATION: Student has no enrollment in this class."));
  }
  return {};
}

std::expected<StudentClassMonth, std::string> read_student_class_month(const Json& input) {
  auto student_id = validate_text(string_member(input, "studentId"), "studentId", 500, true);
  if (!student_id) return std::unexpected(student_id.error());
  auto class_id = validate_text(string_member(input, "classId"), "classId", 500, true);
  if (!class_id) return std::unexpected(class_id.error());
  auto month = validate_text(string_member(input, "month"), "month", 500, true);
  if (!month) return std::unexpected(month.error());
  return StudentClassMonth{std::move(*student_id), std::move(*class_id), std::move(*month)};
}

std::expected<StudentClassMonth, std::string> read_enrolled_month(const Repository& repository, const Json& input) {
  auto named = read_student_class_month(input);
  if (!named) return named;
  if (auto parsed = parse_month(named->month); !parsed) return std::unexpected(parsed.error());
  if (auto enrolled = require_enrollment_record(repository, named->student_id, named->class_id); !enrolled) {
    return std::unexpected(enrolled.error());
  }
  return named;
}

std::expected<void, std::string> check_amount(std::string_view currency, std::int64_t amount) {
  if (auto digits = currency_digits(currency); !digits) return std::unexpected(digits.error());
  if (amount < 0 || amount > 1'000'000'000'000) return std::unexpected(std::string("VALIDATION: Invalid amount."));
  return {};
}

std::expected<std::string, std::string> required_fee_text(const Json& input, std::string_view member) {
  const std::string_view label = member == "reason" ? std::string_view("Reason") : member;
  return validate_text(string_member(input, member), label, 500, true);
}

std::string new_uuid_text() { return new_uuid_v4(); }

// ---- the charge row ----

std::expected<std::optional<Json>, std::string> month_charge(const Repository& repository, std::string_view student_id,
                                                             std::string_view class_id, std::string_view month) {
  auto rows =
      query_rows(repository.db(), charge_query(" WHERE q.student_id=? AND q.class_id=? AND q.month=? GROUP BY q.id"),
                 {std::string(student_id), std::string(class_id), std::string(month)});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows->front()));
}

OpResult load_charge(const Repository& repository, std::string_view charge_id) {
  auto rows = query_rows(repository.db(), charge_query(" WHERE q.id=? GROUP BY q.id"), {std::string(charge_id)});
  if (!rows) return error_result(rows.error());
  if (rows->empty()) return error_result("NOT_FOUND: Charge not found.");
  return std::move(rows->front());
}

Json charge_status(Json row, std::string_view current_month) {
  const std::optional<std::int64_t> amount = member_int64(row, "amount_minor");
  const std::int64_t paid = member_int64(row, "paid_minor").value_or(0);
  const bool cancelled = member_int64(row, "cancelled") == 1;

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
  if (amount) balance = cancelled ? 0 : *amount - paid;
  const std::string month = string_member(row, "month");
  const bool overdue = !cancelled && month < current_month && (!amount || *amount > paid);

  row["status"] = status;
  row["amount_required"] = !amount.has_value();
  row["balance_minor"] = std::move(balance);
  row["overdue"] = overdue;
  return row;
}

namespace {

// The row that stands for a month without a charge, at the given rate (none when no rate is in
// force) and with the status members set.
Json virtual_month_row(std::string_view student_id, std::string_view class_id, std::string_view month,
                       Json student_name, Json class_name, const Json& class_fee_currency, const Json* rate,
                       std::string_view current_month) {
  Json row = Json::object();
  row["id"] = nullptr;
  row["student_id"] = std::string(student_id);
  row["class_id"] = std::string(class_id);
  row["month"] = std::string(month);
  row["student_name"] = std::move(student_name);
  row["class_name"] = std::move(class_name);
  Json amount = nullptr;
  Json currency = nullptr;
  if (rate != nullptr) {
    if (auto known = member_int64(*rate, "amount_minor")) amount = *known;
    if (const auto code = rate->find("currency"); code != rate->end() && code->is_string()) currency = *code;
  }
  if (currency.is_null() && class_fee_currency.is_string()) currency = class_fee_currency;
  row["amount_minor"] = std::move(amount);
  row["currency"] = std::move(currency);
  row["paid_minor"] = 0;
  row["cancelled"] = 0;
  return charge_status(std::move(row), current_month);
}

}  // namespace

OpResult month_fee_summary(const Repository& repository, std::string_view student_id, std::string_view class_id,
                           std::string_view month, std::string_view current_month) {
  auto charge = month_charge(repository, student_id, class_id, month);
  if (!charge) return error_result(charge.error());
  if (*charge) return charge_status(std::move(**charge), current_month);

  auto student = load_record(repository.db(), "students", student_id);
  if (!student) return student;
  auto klass = load_record(repository.db(), "classes", class_id);
  if (!klass) return klass;
  auto rate = effective_fee_rate(repository.db(), class_id, student_id, month);
  if (!rate) return error_result(rate.error());
  const auto fee_currency = klass->find("fee_currency");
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
  if (const auto id = month_row.find("id"); id != month_row.end() && id->is_string()) {
    return std::optional<std::string>(id->get<std::string>());
  }
  const std::optional<std::int64_t> amount = member_int64(month_row, "amount_minor");
  if (!amount) return std::optional<std::string>();
  const auto currency = month_row.find("currency");
  if (currency == month_row.end() || !currency->is_string()) {
    return std::unexpected(std::string("VALIDATION: Choose a valid currency."));
  }
  if (auto checked = check_amount(currency->get_ref<const std::string&>(), *amount); !checked) {
    return std::unexpected(checked.error());
  }

  const std::string id = new_uuid_text();
  const std::string created_at = rfc3339_utc(repository.clock->now());
  auto user = current_user(repository);
  if (!user) return std::unexpected(user.error());
  const NewChargeRow charge{sql_text_or_null(month_row, "student_id"),
                            sql_text_or_null(month_row, "class_id"),
                            sql_text_or_null(month_row, "month"),
                            *amount,
                            currency->get<std::string>(),
                            created_at,
                            sql_text_or_null(*user, "id")};
  if (auto inserted = insert_fee_charge(repository.db(), id, charge); !inserted) return std::unexpected(inserted.error());
  if (auto audited =
          insert_fee_audit(repository, id, std::nullopt, "issue", "Automatic monthly fee", nullptr, month_row);
      !audited) {
    return std::unexpected(audited.error());
  }
  return std::optional<std::string>(id);
}

std::expected<void, std::string> issue_due_charges(Repository& repository, std::string_view student_id,
                                                   std::string_view current_month) {
  auto months = billable_months(repository, student_id, current_month);
  if (!months) return std::unexpected(months.error());
  for (const auto& [class_id, month] : *months) {
    auto summary = month_fee_summary(repository, student_id, class_id, month, current_month);
    if (!summary) return std::unexpected(summary.error());
    if (auto issued = issue_automatic_charge(repository, *summary); !issued) return std::unexpected(issued.error());
  }
  return {};
}

namespace {

using MonthRows = std::map<BillableMonth, Json>;

// Issues the student's due charges and answers each billable month's row as it stands afterwards,
// reading the months once: a month whose row was unchanged by issuing keeps the row it was issued
// from. Writes inside the caller's transaction.
std::expected<MonthRows, std::string> issue_and_summarise(Repository& repository, std::string_view student_id,
                                                          std::string_view current_month) {
  auto months = billable_months(repository, student_id, current_month);
  if (!months) return std::unexpected(months.error());
  MonthRows rows;
  for (const auto& key : *months) {
    const auto& [class_id, month] = key;
    auto summary = month_fee_summary(repository, student_id, class_id, month, current_month);
    if (!summary) return std::unexpected(summary.error());
    auto issued = issue_automatic_charge(repository, *summary);
    if (!issued) return std::unexpected(issued.error());
    if (*issued && !(*summary)["id"].is_string()) {
      auto charge = month_charge(repository, student_id, class_id, month);
      if (!charge) return std::unexpected(charge.error());
      if (!*charge) return std::unexpected(academic_db_error(DbError{SQLITE_ERROR, "issued charge not found"}));
      summary = charge_status(std::move(**charge), current_month);
    }
    rows.emplace(key, std::move(*summary));
  }
  return rows;
}

// The month rows of studentBilling, the extra month the input may ask about included. The caller
// holds the transaction.
std::expected<MonthRows, std::string> student_month_rows(Repository& repository, const Json& input,
                                                         const std::string& student_id, const std::string& current) {
  auto rows = issue_and_summarise(repository, student_id, current);
  if (!rows) return rows;

  // An extra month the page asks about only adds to the months shown; no charge is made for it.
  if (input.is_object() && input.contains("classId") && input["classId"].is_string() && input.contains("month") &&
      input["month"].is_string()) {
    const std::string class_id = input["classId"].get<std::string>();
    const std::string month = input["month"].get<std::string>();
    if (auto parsed = parse_month(month); !parsed) return std::unexpected(parsed.error());
    if (auto enrolled = require_enrollment_record(repository, student_id, class_id); !enrolled) {
      return std::unexpected(enrolled.error());
    }
    auto covered = period_covers_month(repository, student_id, class_id, month);
    if (!covered) return std::unexpected(covered.error());
    bool shown = *covered;
    if (!shown) {
      auto start = billing_start_month(repository);
      if (!start) return std::unexpected(start.error());
      if (month < *start) {
        shown = true;
      } else {
        auto charge = month_charge(repository, student_id, class_id, month);
        if (!charge) return std::unexpected(charge.error());
        shown = charge->has_value();
      }
    }
    if (shown && !rows->contains({class_id, month})) {
      auto row = month_fee_summary(repository, student_id, class_id, month, current);
      if (!row) return std::unexpected(row.error());
      rows->emplace(BillableMonth{class_id, month}, std::move(*row));
    }
  }
  return rows;
}

}  // namespace

// ---- operations ----

OpResult student_billing(Repository& repository, const Json& input) {
  return student_billing_at(repository, input, repository.clock->now());
}

OpResult student_billing_at(Repository& repository, const Json& input, std::chrono::system_clock::time_point instant) {
  auto student_id = validate_text(string_member(input, "studentId"), "studentId", 500, true);
  if (!student_id) return error_result(student_id.error());
  if (auto student = load_record(repository.db(), "students", *student_id); !student) return student;
  auto current = current_billing_month(repository, instant);
  if (!current) return error_result(current.error());

  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  auto months = student_month_rows(repository, input, *student_id, *current);
  if (!months) return error_result(months.error());

  Json rows = Json::array();
  std::map<std::string, std::int64_t> balances;
  std::int64_t unknown_months = 0;
  for (auto& [key, row] : *months) {
    if (key.second <= *current) {
      if (row["amount_required"] == true) {
        ++unknown_months;
      } else if (row["currency"].is_string()) {
        balances[row["currency"].get<std::string>()] += member_int64(row, "balance_minor").value_or(0);
      }
    }
    rows.push_back(std::move(row));
  }

  auto classes = query_rows(repository.db(),
                            "SELECT c.id,c.name,c.fee_currency,e.active FROM enrollments e JOIN classes c "
                            "ON c.id=e.class_id WHERE e.student_id=? ORDER BY e.active DESC,c.name",
                            {*student_id});
  if (!classes) return error_result(classes.error());
  auto zone = billing_time_zone(repository);
  if (!zone) return error_result(academic_db_error(zone.error()));
  auto start = billing_start_month(repository);
  if (!start) return error_result(start.error());
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));

  Json balance_object = Json::object();
  for (const auto& [currency, sum] : balances) balance_object[currency] = sum;
  Json reply = Json::object();
  reply["balances"] = std::move(balance_object);
  reply["classes"] = rows_array(std::move(*classes));
  reply["current_month"] = *current;
  reply["months"] = std::move(rows);
  reply["start_month"] = *start;
  reply["time_zone"] = *zone;
  reply["unknown_months"] = unknown_months;
  return reply;
}

namespace {

// The walked students' (class, month) pairs that may need a look: every month up to the current
// one of a billing period in which the class may have a known fee (its class rate in force has an
// amount, or some student's own rate with an amount has taken effect) or whose class record is
// gone (a refusal), and the asked month of every period of the asked class (or of any class) that
// covers it; each without a charge yet. The months come from a recursive query from the billing
// start month, so no pair is built per student in code and classes without a fee cost nothing.
// A pair may come twice (overlapping periods, or a priced class's asked month): the caller drops
// the repeats once the pairs are sorted, which costs less than the engine's own deduplication.
// The periods are walked first (CROSS JOIN): with the months outside, the engine builds an index
// over every period on each call and probes it per month.
// ?1 billing start, ?2 current month, ?3 class asked (empty for every class), ?4 month asked.
const std::string kUnchargedMonths =
    "WITH RECURSIVE " + std::string(kBillingMonths) + ","
    "priced(class_id,month) AS MATERIALIZED (SELECT k.class_id,m.month FROM (SELECT DISTINCT class_id FROM "
    "fee_rates) k JOIN months m WHERE EXISTS(SELECT 1 FROM fee_rates r WHERE r.class_id=k.class_id AND "
    "r.student_id IS NOT NULL AND r.amount_minor IS NOT NULL AND r.effective_month<=m.month) OR (SELECT "
    "r.amount_minor IS NOT NULL FROM fee_rates r WHERE r.class_id=k.class_id AND r.student_id IS NULL AND "
    "r.effective_month<=m.month ORDER BY r.effective_month DESC LIMIT 1)),"
    "due(student_id,class_id,month) AS ("
    "SELECT p.student_id,p.class_id,m.month FROM billing_periods p CROSS JOIN priced m ON m.class_id=p.class_id "
    "AND " + period_covers("m.month") +
    " UNION ALL SELECT p.student_id,p.class_id,m.month FROM billing_periods p CROSS JOIN months m ON " +
    period_covers("m.month") + " WHERE p.class_id NOT IN (SELECT id FROM classes) "
    "UNION ALL SELECT p.student_id,p.class_id,?4 FROM billing_periods p WHERE ?4>=?1 AND ?4<=?2 AND " +
    period_covers("?4") + " AND (?3='' OR p.class_id=?3)) "
    "SELECT d.student_id,d.class_id,d.month,s.name,c.id IS NOT NULL,c.name,c.fee_currency FROM due d "
    "LEFT JOIN students s ON s.id=d.student_id LEFT JOIN classes c ON c.id=d.class_id WHERE "
    "NOT EXISTS(SELECT 1 FROM fee_charges q WHERE q.student_id=d.student_id AND q.class_id=d.class_id AND "
    "q.month=d.month) AND EXISTS(SELECT 1 FROM enrollments e WHERE e.student_id=d.student_id AND "
    "(?3='' OR e.class_id=?3))";

// A text column as row_to_json gives it, for columns whose TEXT affinity leaves only text or null
// (a blob reads as null there too).
Json text_column(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return nullptr;
  return column_text(statement, column);
}

// One month of a walked student that has no charge yet, as its row stands before any is made.
struct UnchargedMonth {
  std::size_t student = 0;  // the student's place in the walk
  std::string class_id;
  std::string month;
  std::optional<std::string> refusal;  // why the student's billing stops here
  Json row;                            // the virtual month row, status members set
};

// A charge to insert, from the month row it is issued from.
struct NewCharge {
  std::size_t student = 0;
  const Json* row = nullptr;
  std::int64_t amount = 0;
};

// Inserts one charge and its "issue" audit row, as issue_automatic_charge makes them, inside the
// caller's transaction.
std::expected<void, std::string> insert_new_charge(Repository& repository, const NewCharge& charge,
                                                   const SqlValue& author) {
  sqlite3* db = repository.db();
  const Json& row = *charge.row;
  const std::string id = new_uuid_text();
  const NewChargeRow written{sql_text_or_null(row, "student_id"),
                             sql_text_or_null(row, "class_id"),
                             sql_text_or_null(row, "month"),
                             charge.amount,
                             sql_text_or_null(row, "currency"),
                             rfc3339_utc(repository.clock->now()),
                             author};
  if (auto inserted = insert_fee_charge(db, id, written); !inserted) return inserted;
  return insert_fee_audit_by(db, author, rfc3339_utc(repository.clock->now()), id, std::nullopt, "issue",
                             "Automatic monthly fee", nullptr, row);
}

// A failed charge write: its own error, and whether the student's savepoint was undone and let go,
// so that the transaction still holds exactly the charges of the students before.
struct ChargeWriteFailure {
  std::string error;
  bool savepoint_undone = false;
};

// Inserts the charges, in the walk's order, inside the caller's transaction. Each student's
// charges go in under a savepoint of their own: when a write fails, that student keeps none of
// them while the students before keep theirs, as when each student is billed in turn. Answers
// the failure, if any.
std::expected<void, ChargeWriteFailure> insert_new_charges(Repository& repository,
                                                           const std::vector<NewCharge>& charges, const Json& user) {
  sqlite3* db = repository.db();
  const SqlValue author = sql_text_or_null(user, "id");
  for (std::size_t first = 0; first < charges.size();) {
    std::size_t end = first;
    while (end < charges.size() && charges[end].student == charges[first].student) ++end;
    if (auto saved = execute(db, "SAVEPOINT dues_student"); !saved) {
      return std::unexpected(ChargeWriteFailure{academic_db_error(saved.error()), false});
    }
    for (std::size_t i = first; i < end; ++i) {
      if (auto written = insert_new_charge(repository, charges[i], author); !written) {
        // A write that ended the whole transaction (as a trigger's RAISE(ROLLBACK) does) leaves no
        // savepoint to go back to: the caller then keeps nothing, and the write's error stands.
        const bool undone =
            execute(db, "ROLLBACK TO dues_student").has_value() && execute(db, "RELEASE dues_student").has_value();
        return std::unexpected(ChargeWriteFailure{written.error(), undone});
      }
    }
    if (auto released = execute(db, "RELEASE dues_student"); !released) {
      return std::unexpected(ChargeWriteFailure{academic_db_error(released.error()), false});
    }
    first = end;
  }
  return {};
}

// What a dues call asks for, read once where it enters.
struct DuesRequest {
  std::string current;   // the current billing month
  std::string month;     // the asked month: the input's when it sends one, else the current one
  std::string class_id;  // the asked class; empty for every class
};

std::expected<DuesRequest, std::string> read_dues_request(const Repository& repository, const Json& input) {
  auto current = current_billing_month(repository, repository.clock->now());
  if (!current) return std::unexpected(current.error());
  std::string month = optional_string_member(input, "month").value_or(*current);
  if (auto parsed = parse_month(month); !parsed) return std::unexpected(parsed.error());
  return DuesRequest{std::move(*current), std::move(month), string_member(input, "classId")};
}

// The walked students in the walk's order (each enrolled student once), and each one's place.
struct WalkedStudents {
  std::vector<std::string> ids;
  std::unordered_map<std::string_view, std::size_t> place;  // views into `ids`, whose buffer stays put
};

std::expected<WalkedStudents, std::string> walked_students(sqlite3* db, const std::string& class_id) {
  WalkedStudents walked;
  if (auto read = for_each_row(db, "SELECT DISTINCT student_id FROM enrollments WHERE (?='' OR class_id=?)",
                               {class_id, class_id},
                               [&](sqlite3_stmt* row) { walked.ids.push_back(column_text(row, 0)); });
      !read) {
    return std::unexpected(db_error_message(read.error()));
  }
  walked.place.reserve(walked.ids.size());
  for (std::size_t i = 0; i < walked.ids.size(); ++i) walked.place.emplace(walked.ids[i], i);
  return walked;
}

// Where the walk stops first, and why: the walk's size while nothing stops it.
struct WalkStop {
  std::size_t student;
  std::string refusal;
  void at(std::size_t candidate, std::string why) {
    if (candidate < student) student = candidate, refusal = std::move(why);
  }
};

// Stops the walk at the first walked student whose record is gone.
std::expected<void, std::string> stop_at_missing_student(sqlite3* db, const std::string& class_id,
                                                         const WalkedStudents& walked, WalkStop& stop) {
  std::vector<bool> found(walked.ids.size(), false);
  if (auto read = for_each_row(db,
                               "SELECT id FROM students s WHERE EXISTS(SELECT 1 FROM enrollments e WHERE "
                               "e.student_id=s.id AND (?='' OR e.class_id=?))",
                               {class_id, class_id},
                               [&](sqlite3_stmt* row) {
                                 if (const auto at = walked.place.find(column_text(row, 0));
                                     at != walked.place.end()) {
                                   found[at->second] = true;
                                 }
                               });
      !read) {
    return std::unexpected(db_error_message(read.error()));
  }
  for (std::size_t i = 0; i < walked.ids.size(); ++i) {
    if (!found[i]) {
      stop.at(i, "NOT_FOUND: Record no longer exists.");
      break;
    }
  }
  return {};
}

// Whether a month row is owed: unpaid or partly paid.
bool is_due(const Json& row) {
  const auto status = row.find("status");
  if (status == row.end() || !status->is_string()) return false;
  const std::string& text = status->get_ref<const std::string&>();
  return text == "Unpaid" || text == "Partially paid";
}

// A dues row with the student's place in the walk.
using PlacedRow = std::pair<std::size_t, Json>;

// The months that make a charge or stop the walk, and the asked month's rows that no charge
// backs, each with the student's place in the walk.
struct UnchargedFound {
  std::vector<UnchargedMonth> walk;
  std::vector<PlacedRow> shown;
};

// Reads the walked students' months without a charge. A month whose fee is not known neither
// writes nor fails, so it needs no place in the walk's order until the answer is put together.
std::expected<UnchargedFound, std::string> uncharged_months(sqlite3* db, const DuesRequest& request,
                                                            std::string_view start, const WalkedStudents& walked,
                                                            const FeeRateBook& rates) {
  UnchargedFound found;
  const auto read_month = [&](sqlite3_stmt* statement) {
    const auto student = walked.place.find(column_text(statement, 0));
    if (student == walked.place.end()) return;  // only walked students' months are read
    const std::string& student_id = walked.ids[student->second];
    std::string month_class = column_text(statement, 1);
    std::string month_text = column_text(statement, 2);
    if (sqlite3_column_int64(statement, 4) != 1) {
      found.walk.push_back(UnchargedMonth{student->second, std::move(month_class), std::move(month_text),
                                          "NOT_FOUND: Record no longer exists.", Json()});
      return;
    }
    Json row = virtual_month_row(student_id, month_class, month_text, text_column(statement, 3),
                                 text_column(statement, 5), text_column(statement, 6),
                                 rates.in_force(month_class, student_id, month_text), request.current);
    if (member_int64(row, "amount_minor")) {
      found.walk.push_back(
          UnchargedMonth{student->second, std::move(month_class), std::move(month_text), std::nullopt, std::move(row)});
    } else if (month_text == request.month && (request.class_id.empty() || month_class == request.class_id) &&
               is_due(row)) {
      found.shown.emplace_back(student->second, std::move(row));
    }
  };
  if (auto read = for_each_row(db, kUnchargedMonths,
                               {std::string(start), request.current, request.class_id, request.month}, read_month);
      !read) {
    return std::unexpected(db_error_message(read.error()));
  }
  // In the order of the walk: students in turn, each student's months by class, then month; a
  // month that two periods cover is looked at once.
  const auto key = [](const UnchargedMonth& pending) {
    return std::tie(pending.student, pending.class_id, pending.month);
  };
  auto& walk = found.walk;
  std::sort(walk.begin(), walk.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  walk.erase(std::unique(walk.begin(), walk.end(), [&](const auto& a, const auto& b) { return key(a) == key(b); }),
             walk.end());
  return found;
}

// The charges the walk makes before it stops: a month that cannot be charged stops the walk at
// its student. The signed-in user, the charges' author, is read at the first charge.
std::vector<NewCharge> charges_to_make(Repository& repository, const std::vector<UnchargedMonth>& walk,
                                       WalkStop& stop, std::optional<Json>& user) {
  std::vector<NewCharge> charges;
  for (const UnchargedMonth& pending : walk) {
    if (pending.student >= stop.student) break;
    if (pending.refusal) {
      stop.at(pending.student, *pending.refusal);
      break;
    }
    const std::int64_t amount = member_int64(pending.row, "amount_minor").value_or(0);
    const auto currency = pending.row.find("currency");
    if (currency == pending.row.end() || !currency->is_string()) {
      stop.at(pending.student, "VALIDATION: Choose a valid currency.");
      break;
    }
    if (auto checked = check_amount(currency->get_ref<const std::string&>(), amount); !checked) {
      stop.at(pending.student, checked.error());
      break;
    }
    if (!user) {
      auto signed_in = current_user(repository);
      if (!signed_in) {
        stop.at(pending.student, signed_in.error());
        break;
      }
      user = std::move(*signed_in);
    }
    charges.push_back(NewCharge{pending.student, &pending.row, amount});
  }
  // Only the students before the one that stops the walk keep their charges.
  std::erase_if(charges, [&](const NewCharge& charge) { return charge.student >= stop.student; });
  return charges;
}

// Adds the asked month's owed charges of the walked students, those just made included.
std::expected<void, std::string> add_month_charges(sqlite3* db, const DuesRequest& request,
                                                   const WalkedStudents& walked, std::vector<PlacedRow>& shown) {
  const std::string& class_id = request.class_id;
  auto charge_rows = query_rows(
      db,
      charge_query(" WHERE q.month=? AND (?='' OR q.class_id=?) AND EXISTS(SELECT 1 FROM enrollments e WHERE "
                   "e.student_id=q.student_id AND (?='' OR e.class_id=?)) GROUP BY q.id"),
      {request.month, class_id, class_id, class_id, class_id});
  if (!charge_rows) return std::unexpected(charge_rows.error());
  for (Json& charge : *charge_rows) {
    Json row = charge_status(std::move(charge), request.current);
    const auto student = walked.place.find(string_member(row, "student_id"));
    if (is_due(row) && student != walked.place.end()) shown.emplace_back(student->second, std::move(row));
  }
  return {};
}

// Students in the walk's order, each student's rows by class; a month that two periods cover is
// answered once.
Json ordered_dues(std::vector<PlacedRow>& shown) {
  struct Place {
    std::size_t student;
    std::string_view class_id;  // into the row in `shown`, which stays put from here on
    std::size_t row;
  };
  std::vector<Place> order;
  order.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Json& row = shown[i].second;
    const auto klass = row.find("class_id");
    std::string_view class_of_row;
    if (klass != row.end() && klass->is_string()) class_of_row = klass->get_ref<const std::string&>();
    order.push_back(Place{shown[i].first, class_of_row, i});
  }
  std::sort(order.begin(), order.end(), [](const Place& a, const Place& b) {
    return std::tie(a.student, a.class_id) < std::tie(b.student, b.class_id);
  });
  Json dues = Json::array();
  dues.get_ref<Json::array_t&>().reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && order[i].student == order[i - 1].student && order[i].class_id == order[i - 1].class_id) continue;
    dues.push_back(std::move(shown[order[i].row].second));
  }
  return dues;
}

}  // namespace

// Every walked student's billing, computed for all of them at once: the months that need a charge
// are found by one query, the charges are written together, and the month's rows are read by one
// more. The outcome is that of billing each student in turn: a student whose billing would fail
// ends the walk with its error, keeping the charges of the students before it and none of its own.
OpResult billing_dues(Repository& repository, const Json& input) {
  auto request = read_dues_request(repository, input);
  if (!request) return error_result(request.error());
  sqlite3* db = repository.db();
  auto walked = walked_students(db, request->class_id);
  if (!walked) return error_result(walked.error());
  auto transaction = Transaction::begin(db, Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  auto start = billing_start_month(repository);
  if (!start) return error_result(start.error());

  WalkStop stop{walked->ids.size(), {}};
  if (auto read = stop_at_missing_student(db, request->class_id, *walked, stop); !read) {
    return error_result(read.error());
  }
  auto rates = FeeRateBook::load(db);
  if (!rates) return error_result(rates.error());
  auto found = uncharged_months(db, *request, *start, *walked, *rates);
  if (!found) return error_result(found.error());
  std::optional<Json> user;
  const std::vector<NewCharge> charges = charges_to_make(repository, found->walk, stop, user);

  if (!charges.empty()) {
    if (auto written = insert_new_charges(repository, charges, *user); !written) {
      if (!written.error().savepoint_undone) return error_result(written.error().error);
      if (auto committed = transaction->commit(); !committed) {
        return error_result(academic_db_error(committed.error()));
      }
      return error_result(written.error().error);
    }
  }
  if (stop.student < walked->ids.size()) {
    if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
    return error_result(stop.refusal);
  }
  if (auto added = add_month_charges(db, *request, *walked, found->shown); !added) return error_result(added.error());
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return ordered_dues(found->shown);
}

OpResult list_charges(Repository& repository, const Json& input) {
  const std::string student_id = string_member(input, "studentId");
  const std::string class_id = string_member(input, "classId");
  const std::string month = string_member(input, "month");
  auto rows = query_rows(repository.db(),
                         charge_query(" WHERE (?='' OR q.student_id=?) AND (?='' OR q.class_id=?) AND (?='' OR "
                                      "q.month=?) GROUP BY q.id ORDER BY q.month DESC,s.name,q.id"),
                         {student_id, student_id, class_id, class_id, month, month});
  if (!rows) return error_result(rows.error());
  return rows_array(std::move(*rows));
}

}  // namespace quill
