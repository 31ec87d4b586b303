#include "exams/analytics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <string>
#include <unordered_set>

#include "core/timestamp.h"
#include "db/field_checks.h"
#include "db/settings.h"
#include "db/sql.h"
#include "exams/input.h"

namespace quill {
namespace {

constexpr std::string_view kResultQuery =
    "SELECT e.id AS exam_id,e.title,e.class_id,c.name AS class_name,e.subject_id,e.subject_name,e.teacher_id,"
    "e.teacher_name,e.exam_date,e.academic_year,e.max_mark_units,e.state,e.archived,r.student_id,s.name AS "
    "student_name,r.status,r.mark_units,CASE WHEN r.status='scored' THEN r.mark_units*100.0/e.max_mark_units ELSE "
    "NULL END AS percentage FROM exams e JOIN classes c ON c.id=e.class_id JOIN exam_results r ON r.exam_id=e.id "
    "JOIN students s ON s.id=r.student_id ORDER BY e.exam_date,e.title,s.name";

constexpr std::string_view kAttendanceQuery =
    "SELECT a.*,c.name AS class_name FROM attendance a JOIN classes c ON c.id=a.class_id WHERE student_id=? AND "
    "(?='' OR session_date>=?) AND (?='' OR session_date<=?) ORDER BY session_date DESC";

// The row member's text, or none when it is missing or not text.
const std::string* text_of(const Json& row, std::string_view key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

struct Filter {
  std::string_view row_member;
  std::string value;
};

struct Filters {
  std::vector<Filter> equal;
  std::string from;
  std::string to;

  bool pass(const Json& row) const {
    for (const Filter& filter : equal) {
      const std::string* text = text_of(row, filter.row_member);
      if (text == nullptr || *text != filter.value) return false;
    }
    if (!from.empty() || !to.empty()) {
      const std::string* date = text_of(row, "exam_date");
      if (date == nullptr) return false;
      if (!from.empty() && *date < from) return false;
      if (!to.empty() && *date > to) return false;
    }
    return true;
  }
};

Json metrics_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// What the figures read of each row, taken once: a summary computes figures over the same rows
// up to four times (overall, per exam, per subject, per teacher).
class Facts {
 public:
  explicit Facts(const std::vector<const Json*>& rows) : rows_(rows) {
    facts_.reserve(rows.size());
    std::unordered_map<std::string_view, std::uint32_t> students;
    std::unordered_map<std::string_view, std::uint32_t> exams;
    for (const Json* row : rows) {
      Fact fact;
      if (const auto it = row->find("percentage"); it != row->end() && it->is_number()) {
        fact.scored = true;
        fact.percentage = it->get<double>();
      }
      if (const std::string* status = text_of(*row, "status")) {
        fact.status = *status == "absent" ? Status::Absent
                      : *status == "exempt" ? Status::Exempt
                      : *status == "not_entered" ? Status::Missing
                                                 : Status::Other;
      }
      if (const std::string* student = text_of(*row, "student_id")) {
        fact.student = students.try_emplace(*student, static_cast<std::uint32_t>(students.size())).first->second;
      }
      if (const std::string* exam = text_of(*row, "exam_id")) {
        fact.exam = exams.try_emplace(*exam, static_cast<std::uint32_t>(exams.size())).first->second;
      }
      facts_.push_back(fact);
    }
    student_seen_.assign(students.size(), 0);
    exam_seen_.assign(exams.size(), 0);
  }

  std::vector<std::uint32_t> all() const {
    std::vector<std::uint32_t> members(facts_.size());
    for (std::uint32_t i = 0; i < members.size(); ++i) members[i] = i;
    return members;
  }

  // Members grouped by the text of `key`, groups in byte order of that text, members in order.
  std::vector<std::pair<std::string_view, std::vector<std::uint32_t>>> groups(std::string_view key) const {
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_key;
    for (std::uint32_t i = 0; i < rows_.size(); ++i) {
      const std::string* text = text_of(*rows_[i], key);
      by_key[text != nullptr ? std::string_view(*text) : std::string_view()].push_back(i);
    }
    std::vector<std::pair<std::string_view, std::vector<std::uint32_t>>> ordered(std::make_move_iterator(by_key.begin()),
                                                                                  std::make_move_iterator(by_key.end()));
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return ordered;
  }

  const Json& row(std::uint32_t index) const { return *rows_[index]; }

  Json metrics(const std::vector<std::uint32_t>& members) {
    ++stamp_;
    std::vector<double> values;
    values.reserve(members.size());
    std::int64_t absent = 0;
    std::int64_t exempt = 0;
    std::int64_t missing = 0;
    std::int64_t students = 0;
    std::int64_t exams = 0;
    for (const std::uint32_t index : members) {
      const Fact& fact = facts_[index];
      if (fact.scored) values.push_back(fact.percentage);
      absent += fact.status == Status::Absent;
      exempt += fact.status == Status::Exempt;
      missing += fact.status == Status::Missing;
      if (fact.student != kNone && student_seen_[fact.student] != stamp_) {
        student_seen_[fact.student] = stamp_;
        ++students;
      }
      if (fact.exam != kNone && exam_seen_[fact.exam] != stamp_) {
        exam_seen_[fact.exam] = stamp_;
        ++exams;
      }
    }

    std::array<std::int64_t, 5> distribution{};
    Json mean = nullptr;
    Json median = nullptr;
    if (!values.empty()) {
      if (values.size() > 1) sort_percentages(values);
      double sum = 0.0;
      for (double value : values) sum += value;
      const std::size_t n = values.size();
      mean = metrics_or_null(sum / static_cast<double>(n));
      median = metrics_or_null((values[(n - 1) / 2] + values[n / 2]) * 0.5);
      for (double value : values) {
        const double band = std::floor(value / 20.0);
        const std::size_t slot = std::isnan(band) || band < 0 ? 0 : band >= 4 ? 4 : static_cast<std::size_t>(band);
        ++distribution[slot];
      }
    }
    return Json{{"absent", absent},
                {"distribution", distribution},
                {"exams", exams},
                {"exempt", exempt},
                {"mean", std::move(mean)},
                {"median", std::move(median)},
                {"missing", missing},
                {"scored", static_cast<std::int64_t>(values.size())},
                {"students", students}};
  }

  // Entries {id, metrics, name} named by each group's first row.
  Json grouped(std::string_view id_member, std::string_view name_member) {
    Json entries = Json::array();
    for (const auto& [id, members] : groups(id_member)) {
      const Json& first = row(members.front());
      const auto id_it = first.find(id_member);
      const auto name_it = first.find(name_member);
      entries.push_back(Json{{"id", id_it != first.end() ? *id_it : Json(nullptr)},
                             {"metrics", metrics(members)},
                             {"name", name_it != first.end() ? *name_it : Json(nullptr)}});
    }
    return entries;
  }

 private:
  enum class Status : std::uint8_t { Other, Absent, Exempt, Missing };
  static constexpr std::uint32_t kNone = 0xffffffff;
  struct Fact {
    double percentage = 0.0;
    bool scored = false;
    Status status = Status::Other;
    std::uint32_t student = kNone;
    std::uint32_t exam = kNone;
  };

  const std::vector<const Json*>& rows_;
  std::vector<Fact> facts_;
  std::vector<std::uint32_t> student_seen_;
  std::vector<std::uint32_t> exam_seen_;
  std::uint32_t stamp_ = 0;
};

std::vector<const Json*> pointers(const Json& rows) {
  std::vector<const Json*> out;
  if (!rows.is_array()) return out;
  out.reserve(rows.size());
  for (const Json& row : rows) out.push_back(&row);
  return out;
}

}  // namespace

void sort_percentages(std::vector<double>& values) {
  // Mapping the bits so that signed integer order is the IEEE 754 total order.
  const auto key = [](double value) {
    const auto bits = std::bit_cast<std::int64_t>(value);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  std::stable_sort(values.begin(), values.end(), [&](double a, double b) { return key(a) < key(b); });
}

Json result_metrics(const std::vector<const Json*>& rows) {
  Facts facts(rows);
  return facts.metrics(facts.all());
}

Json result_metrics(const Json& rows) { return result_metrics(pointers(rows)); }

Json grouped_metrics(const Json& rows, std::string_view id_member, std::string_view name_member) {
  const std::vector<const Json*> members = pointers(rows);
  Facts facts(members);
  return facts.grouped(id_member, name_member);
}

OpResult academic_summary(Repository& repository, const Json& input) {
  exams::SummaryFilters sent = exams::read_summary_filters(input);
  Filters filters;
  filters.from = std::move(sent.from);
  filters.to = std::move(sent.to);
  if (!filters.from.empty()) {
    if (auto valid = validate_date(filters.from); !valid) return error_result(valid.error());
  }
  if (!filters.to.empty()) {
    if (auto valid = validate_date(filters.to); !valid) return error_result(valid.error());
  }
  if (!filters.from.empty() && !filters.to.empty() && filters.from > filters.to) {
    return error_result("VALIDATION: Invalid date range.");
  }
  for (auto& [column, value] : sent.equal) filters.equal.push_back(Filter{column, std::move(value)});

  auto fetched = query_rows(repository.db(), kResultQuery);
  if (!fetched) return error_result(fetched.error());

  // Both selections point into the fetched rows; each row belongs to at most one of them, so
  // they are moved into the reply once every figure has been computed.
  std::vector<Json*> pending;
  std::vector<Json*> published;
  for (Json& row : *fetched) {
    if (!filters.pass(row)) continue;
    const std::string* state = text_of(row, "state");
    if (state == nullptr) continue;
    if (*state == "published") {
      published.push_back(&row);
    } else if (*state == "draft") {
      const std::string* status = text_of(row, "status");
      const auto archived = row.find("archived");
      if (status != nullptr && *status == "not_entered" && archived != row.end() && archived->is_number_integer() &&
          archived->get<std::int64_t>() == 0) {
        pending.push_back(&row);
      }
    }
  }

  const std::vector<const Json*> rows(published.begin(), published.end());
  Facts facts(rows);
  Json groups = Json::array();
  for (const auto& [exam_id, members] : facts.groups("exam_id")) {
    groups.push_back(Json{{"exam", facts.row(members.front())}, {"metrics", facts.metrics(members)}});
  }
  Json subjects = facts.grouped("subject_id", "subject_name");
  Json teachers = facts.grouped("teacher_id", "teacher_name");
  Json metrics = facts.metrics(facts.all());

  Json attendance = Json::array();
  const std::string& student_id = sent.student_id;
  if (!student_id.empty()) {
    std::unordered_set<std::string_view> classes;
    for (const Json* row : rows) {
      if (const std::string* class_id = text_of(*row, "class_id")) classes.insert(*class_id);
    }
    auto visits = query_rows(repository.db(), kAttendanceQuery,
                             {student_id, filters.from, filters.from, filters.to, filters.to});
    if (!visits) return error_result(visits.error());
    for (Json& visit : *visits) {
      const std::string* class_id = text_of(visit, "class_id");
      if (class_id != nullptr && classes.contains(*class_id)) attendance.push_back(std::move(visit));
    }
  }

  const std::string generated_at = rfc3339_utc(repository.clock->now());
  auto institute = get_settings(repository.db());
  if (!institute) return institute;

  Json pending_rows = Json::array();
  for (Json* row : pending) pending_rows.push_back(std::move(*row));
  Json result_rows = Json::array();
  for (Json* row : published) result_rows.push_back(std::move(*row));

  return Json{{"attendance", std::move(attendance)},
              {"filters", input},
              {"generated_at", generated_at},
              {"groups", std::move(groups)},
              {"institute", std::move(*institute)},
              {"metrics", std::move(metrics)},
              {"pending", std::move(pending_rows)},
              {"rows", std::move(result_rows)},
              {"subjects", std::move(subjects)},
              {"teachers", std::move(teachers)}};
}

}  // namespace quill
