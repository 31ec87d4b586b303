#pragma once
// Monthly fee rates: a class default rate and a student's own rate in a class, each in force from
// its effective month until a later row of the same class and student takes over. Every write
// replaces the row of its key and leaves one audit row; writers run inside their caller's
// transaction and open none.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <map>
#include <utility>
#include <vector>

#include "core/result.h"
#include "db/repository.h"
#include "db/sql.h"

namespace quill {

// The rate row in force for the month: the student's own latest rate that has taken effect, else
// the class's latest. A row with a null amount means no fee is known; older rows never show
// through it. Errors are the plain row-query texts.
[[nodiscard]] std::expected<std::optional<Json>, std::string> effective_fee_rate(sqlite3* db, std::string_view class_id,
                                                                   std::optional<std::string_view> student_id,
                                                                   std::string_view month);

// Every rate of the file read at once, answering effective_fee_rate's question for many (class,
// student, month) without a query each.
class FeeRateBook {
 public:
  [[nodiscard]] static std::expected<FeeRateBook, std::string> load(sqlite3* db);
  // The rate row effective_fee_rate answers for the student's month in the class; null when none.
  const Json* in_force(std::string_view class_id, std::string_view student_id, std::string_view month) const;

 private:
  // Rows by effective month.
  using Dated = std::vector<std::pair<std::string, Json>>;
  struct ClassRates {
    Dated own;                                         // the class's rates
    std::map<std::string, Dated, std::less<>> students;  // students' own rates in the class
  };
  std::map<std::string, ClassRates, std::less<>> classes_;
};

// Whether the row's amount_minor is a number.
[[nodiscard]] bool rate_has_amount(const Json& rate);

// Whether the student has a rate of his own with an amount in the class, in any month.
[[nodiscard]] std::expected<bool, DbError> student_rate_exists(sqlite3* db, std::string_view student_id, std::string_view class_id);

// Replaces the rate of (class, student or none, month) and writes its fee_rate_audit row with the
// signed-in user as its author.
[[nodiscard]] std::expected<void, std::string> set_fee_rate(Repository& repository, std::optional<std::string_view> student_id,
                                              std::string_view class_id, std::string_view effective_month,
                                              std::optional<std::int64_t> amount_minor,
                                              std::optional<std::string_view> currency, std::string_view reason);

// The month after a canonical "%Y-%m" month.
std::string next_month(std::string_view month);

// Records a class's default fee as a rate when a class is saved: from the current billing month
// for a new class, from the next one (owner only) when an existing class's fee or currency changed,
// nothing when both stayed. Called after the class row is written and before its fee columns change.
[[nodiscard]] std::expected<void, std::string> set_class_default_fee(Repository& repository, std::string_view class_id,
                                                       const std::optional<Json>& stored_class,
                                                       std::optional<std::int64_t> fee_minor,
                                                       std::optional<std::string_view> fee_currency,
                                                       std::chrono::system_clock::time_point now);

}  // namespace quill
