#include "fees/dues_walk.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/input_text.h"
#include "core/json_integer.h"
#include "core/timestamp.h"
#include "db/sql.h"
#include "fees/audit.h"
#include "fees/billing_periods.h"
#include "fees/charges.h"
#include "fees/fee_checks.h"
#include "fees/rates.h"
#include "platform/uuid.h"
#include "security/audit.h"

namespace quill {
namespace {

// The walked students' (class, month) pairs that may need a look: every month up to the current
// one of a billing period in which the class may have a known fee (its class rate in force has an
// amount, or some student's own rate with an amount has taken effect) or whose class record is
// gone (a refusal), and the asked month of every period of the asked class (or of any class) that
// covers it; each without a charge yet. The months come from a recursive query from the billing
// start month, so no pair is built per student in code and classes without a fee cost nothing.
// A pair may come twice (overlapping periods, or a priced class's asked month): the caller drops
// the repeats once the pairs are sorted, which costs less than SQLite's own deduplication.
// The periods are walked first (CROSS JOIN): with the months outside, SQLite builds an index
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
[[nodiscard]] std::expected<void, std::string> insert_new_charge(Repository& repository, const NewCharge& charge,
                                                   const SqlValue& author) {
  sqlite3* db = repository.db();
  const Json& row = *charge.row;
  const std::string id = new_uuid_v4();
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
[[nodiscard]] std::expected<void, ChargeWriteFailure> insert_new_charges(Repository& repository,
                                                           const std::vector<NewCharge>& charges, const SqlValue& author) {
  sqlite3* db = repository.db();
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

[[nodiscard]] std::expected<DuesRequest, std::string> read_dues_request(const Repository& repository, const Json& input) {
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

[[nodiscard]] std::expected<WalkedStudents, std::string> walked_students(sqlite3* db, const std::string& class_id) {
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
[[nodiscard]] std::expected<void, std::string> stop_at_missing_student(sqlite3* db, const std::string& class_id,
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
[[nodiscard]] bool is_due(const Json& row) {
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
[[nodiscard]] std::expected<UnchargedFound, std::string> uncharged_months(sqlite3* db, const DuesRequest& request,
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
    if (int64_member(row, "amount_minor")) {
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
// its student. The charges' author, the signed-in user, is read at the first charge.
std::vector<NewCharge> charges_to_make(Repository& repository, const std::vector<UnchargedMonth>& walk,
                                       WalkStop& stop, std::optional<SqlValue>& author) {
  std::vector<NewCharge> charges;
  for (const UnchargedMonth& pending : walk) {
    if (pending.student >= stop.student) break;
    if (pending.refusal) {
      stop.at(pending.student, *pending.refusal);
      break;
    }
    const std::int64_t amount = int64_member(pending.row, "amount_minor").value_or(0);
    const auto currency = pending.row.find("currency");
    if (currency == pending.row.end() || !currency->is_string()) {
      stop.at(pending.student, "VALIDATION: Choose a valid currency.");
      break;
    }
    if (auto checked = check_amount(currency->get_ref<const std::string&>(), amount); !checked) {
      stop.at(pending.student, checked.error());
      break;
    }
    if (!author) {
      auto signed_in = audit_author(repository);
      if (!signed_in) {
        stop.at(pending.student, signed_in.error());
        break;
      }
      author = std::move(*signed_in);
    }
    charges.push_back(NewCharge{pending.student, &pending.row, amount});
  }
  // Only the students before the one that stops the walk keep their charges.
  std::erase_if(charges, [&](const NewCharge& charge) { return charge.student >= stop.student; });
  return charges;
}

// Adds the asked month's owed charges of the walked students, those just made included.
[[nodiscard]] std::expected<void, std::string> add_month_charges(sqlite3* db, const DuesRequest& request,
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
  std::optional<SqlValue> author;
  const std::vector<NewCharge> charges = charges_to_make(repository, found->walk, stop, author);

  if (!charges.empty()) {
    if (auto written = insert_new_charges(repository, charges, *author); !written) {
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

}  // namespace quill
