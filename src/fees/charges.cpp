#include "fees/charges.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/input_text.h"
#include "core/timestamp.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "fees/audit.h"
#include "fees/billing_periods.h"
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

SqlValue text_or_null(const Json& row, std::string_view key) {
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

std::string compact_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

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

  Json row = Json::object();
  row["id"] = nullptr;
  row["student_id"] = std::string(student_id);
  row["class_id"] = std::string(class_id);
  row["month"] = std::string(month);
  row["student_name"] = (*student)["name"];
  row["class_name"] = (*klass)["name"];
  Json amount = nullptr;
  Json currency = nullptr;
  if (*rate) {
    if (auto known = member_int64(**rate, "amount_minor")) amount = *known;
    if (const auto code = (*rate)->find("currency"); code != (*rate)->end() && code->is_string()) currency = *code;
  }
  if (const auto code = klass->find("fee_currency"); currency.is_null() && code != klass->end() && code->is_string()) {
    currency = *code;
  }
  row["amount_minor"] = std::move(amount);
  row["currency"] = std::move(currency);
  row["paid_minor"] = 0;
  row["cancelled"] = 0;
  return charge_status(std::move(row), current_month);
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
  auto inserted = execute(
      repository.db(),
      "INSERT INTO fee_charges(id,student_id,class_id,month,amount_minor,currency,created_at,"
      "created_by) VALUES(?,?,?,?,?,?,?,?)",
      {id, text_or_null(month_row, "student_id"), text_or_null(month_row, "class_id"), text_or_null(month_row, "month"),
       *amount, currency->get<std::string>(), created_at, text_or_null(*user, "id")});
  if (!inserted) return std::unexpected(academic_db_error(inserted.error()));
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

// What the walk knows of one student before its step.
struct WalkedStudent {
  bool exists = false;
  std::vector<const Json*> periods;
  std::vector<BillableMonth> charged;                     // every charged (class, month), sorted
  std::vector<std::pair<std::string, Json*>> month_rows;  // the asked month's charges, by class
};

}  // namespace

OpResult billing_dues(Repository& repository, const Json& input) {
  const auto instant = repository.clock->now();
  auto current = current_billing_month(repository, instant);
  if (!current) return error_result(current.error());
  const std::string month = input.is_object() && input.contains("month") && input["month"].is_string()
                                ? input["month"].get<std::string>()
                                : *current;
  if (auto parsed = parse_month(month); !parsed) return error_result(parsed.error());
  const std::string class_id = string_member(input, "classId");
  sqlite3* db = repository.db();

  std::vector<std::string> students;
  if (auto read =
          for_each_row(db, "SELECT DISTINCT student_id FROM enrollments WHERE (?='' OR class_id=?)",
                       {class_id, class_id}, [&](sqlite3_stmt* row) { students.push_back(column_text(row, 0)); });
      !read) {
    return error_result(db_error_message(read.error()));
  }
  // One transaction for the whole walk. A student's step opens a savepoint before its first write,
  // so a student whose billing fails leaves nothing of its own behind, while the students billed
  // before it keep their charges; a student with every month already charged writes nothing.
  auto transaction = Transaction::begin(db, Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));

  // The walked students' records, periods and existing charges, read once for all of them. Only a
  // student's own step adds charges of that student, and the walk removes nothing, so what is read
  // here stays true for each student until its step; a month already charged needs nothing more
  // than its row.
  const std::string walked = " IN (SELECT student_id FROM enrollments WHERE (?='' OR class_id=?))";
  auto start = billing_start_month(repository);
  if (!start) return error_result(start.error());
  std::unordered_map<std::string, WalkedStudent> known;
  known.reserve(students.size());
  for (const std::string& student_id : students) known.try_emplace(student_id);
  if (auto read = for_each_row(db, "SELECT id FROM students WHERE id" + walked, {class_id, class_id},
                               [&](sqlite3_stmt* row) {
                                 if (const auto found = known.find(column_text(row, 0)); found != known.end()) {
                                   found->second.exists = true;
                                 }
                               });
      !read) {
    return error_result(db_error_message(read.error()));
  }
  auto period_rows = query_rows(db, "SELECT * FROM billing_periods WHERE student_id" + walked, {class_id, class_id});
  if (!period_rows) return error_result(period_rows.error());
  for (const Json& period : *period_rows) known[string_member(period, "student_id")].periods.push_back(&period);
  // Which months are charged, for every walked student; the whole row only for the asked month.
  if (auto read = for_each_row(
          db, "SELECT student_id,class_id,month FROM fee_charges WHERE student_id" + walked, {class_id, class_id},
          [&](sqlite3_stmt* row) {
            known[column_text(row, 0)].charged.emplace_back(column_text(row, 1), column_text(row, 2));
          });
      !read) {
    return error_result(db_error_message(read.error()));
  }
  auto charge_rows = query_rows(
      db, charge_query(" WHERE q.month=? AND (?='' OR q.class_id=?) AND q.student_id" + walked + " GROUP BY q.id"),
      {month, class_id, class_id, class_id, class_id});
  if (!charge_rows) return error_result(charge_rows.error());
  for (Json& charge : *charge_rows) {
    WalkedStudent& student = known[string_member(charge, "student_id")];
    std::string charge_class = string_member(charge, "class_id");
    student.charged.emplace_back(charge_class, month);
    student.month_rows.emplace_back(std::move(charge_class), &charge);
  }
  for (auto& [student_id, student] : known) std::sort(student.charged.begin(), student.charged.end());

  const auto wanted = [&](const BillableMonth& key) {
    return key.second == month && (class_id.empty() || key.first == class_id);
  };
  Json dues = Json::array();
  const auto add_due = [&](Json row) {
    const std::string status = string_member(row, "status");
    if (status == "Unpaid" || status == "Partially paid") dues.push_back(std::move(row));
  };
  for (const std::string& student_id : students) {
    WalkedStudent& student = known[student_id];
    bool saved = false;
    bool unsaved = false;  // the savepoint itself failed: the walk ends with nothing kept
    auto step = [&]() -> std::expected<void, std::string> {
      if (!student.exists) return std::unexpected(std::string("NOT_FOUND: Record no longer exists."));
      std::set<BillableMonth> months;
      for (const Json* period : student.periods) add_period_months(months, *start, *period, *current);
      months.insert(student.charged.begin(), student.charged.end());
      for (const BillableMonth& key : months) {
        if (std::binary_search(student.charged.begin(), student.charged.end(), key)) {
          if (!wanted(key)) continue;
          // The last row of the class, as a map keyed by (class, month) would keep it.
          for (auto row = student.month_rows.rbegin(); row != student.month_rows.rend(); ++row) {
            if (row->first != key.first) continue;
            add_due(charge_status(std::move(*row->second), *current));
            break;
          }
          continue;
        }
        auto summary = month_fee_summary(repository, student_id, key.first, key.second, *current);
        if (!summary) return std::unexpected(summary.error());
        if (!saved) {
          if (auto opened = execute(db, "SAVEPOINT billing_student"); !opened) {
            unsaved = true;
            return std::unexpected(academic_db_error(opened.error()));
          }
          saved = true;
        }
        auto issued = issue_automatic_charge(repository, *summary);
        if (!issued) return std::unexpected(issued.error());
        if (!wanted(key)) continue;
        if (*issued) {
          auto charge = month_charge(repository, student_id, key.first, key.second);
          if (!charge) return std::unexpected(charge.error());
          if (!*charge) return std::unexpected(academic_db_error(DbError{SQLITE_ERROR, "issued charge not found"}));
          summary = charge_status(std::move(**charge), *current);
        }
        add_due(std::move(*summary));
      }
      return {};
    };
    const std::size_t kept = dues.size();
    if (auto stepped = step(); !stepped) {
      if (unsaved) return error_result(stepped.error());
      dues.erase(dues.begin() + static_cast<std::ptrdiff_t>(kept), dues.end());
      if (saved) {
        execute(db, "ROLLBACK TO billing_student");
        execute(db, "RELEASE billing_student");
      }
      if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
      return error_result(stepped.error());
    }
    if (saved) {
      if (auto released = execute(db, "RELEASE billing_student"); !released) {
        return error_result(academic_db_error(released.error()));
      }
    }
  }
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return dues;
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
