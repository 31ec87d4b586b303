#include "exams/analytics.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/reply_text.h"
#include "core/timestamp.h"
#include "core/utf8.h"
#include "db/field_checks.h"
#include "db/rows_reply.h"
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

constexpr std::uint32_t kNone = 0xffffffff;
constexpr std::size_t kRowBlockSize = std::size_t{4} << 20;

// ---- the figures ----

enum class Status : std::uint8_t { Other, Absent, Exempt, Missing };

// What the figures read of one result row.
struct Fact {
  double percentage = 0.0;
  bool scored = false;
  Status status = Status::Other;
  std::uint32_t student = kNone;  // distinct student_id texts
  std::uint32_t exam = kNone;     // distinct exam_id texts
};

Status status_of(std::string_view text) {
  return text == "absent" ? Status::Absent : text == "exempt" ? Status::Exempt : text == "not_entered" ? Status::Missing
                                                                                                         : Status::Other;
}

// A key whose signed integer order is the IEEE 754 total order of the doubles; distinct doubles
// give distinct keys, so sorting by it needs no stability to keep equal values in place.
std::int64_t total_order_key(double value) {
  const auto bits = std::bit_cast<std::int64_t>(value);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

struct Figures {
  std::int64_t absent = 0;
  std::array<std::int64_t, 5> distribution{};
  std::int64_t exams = 0;
  std::int64_t exempt = 0;
  std::optional<double> mean;
  std::optional<double> median;
  std::int64_t missing = 0;
  std::int64_t scored = 0;
  std::int64_t students = 0;
};

// Counts distinct ids per call without clearing a set: an id is new when its stamp is not the
// current call's.
class Distinct {
 public:
  explicit Distinct(std::size_t ids) : seen_(ids, 0) {}
  void next() { ++stamp_; }
  [[nodiscard]] bool first_time(std::uint32_t id) {
    if (id == kNone || seen_[id] == stamp_) return false;
    seen_[id] = stamp_;
    return true;
  }

 private:
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
};

// ResultMetrics of the rows `members` (indices into `facts`, any order) whose percentages,
// sorted in the total order, are `sorted`.
Figures figures_of(const std::vector<Fact>& facts, const std::uint32_t* members, std::size_t count,
                   const double* sorted, std::size_t n, Distinct& students, Distinct& exams) {
  Figures figures;
  students.next();
  exams.next();
  for (std::size_t i = 0; i < count; ++i) {
    const Fact& fact = facts[members[i]];
    figures.absent += fact.status == Status::Absent;
    figures.exempt += fact.status == Status::Exempt;
    figures.missing += fact.status == Status::Missing;
    figures.students += students.first_time(fact.student);
    figures.exams += exams.first_time(fact.exam);
  }
  figures.scored = static_cast<std::int64_t>(n);
  if (n == 0) return figures;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += sorted[i];
  const double mean = sum / static_cast<double>(n);
  const double median = (sorted[(n - 1) / 2] + sorted[n / 2]) * 0.5;
  if (std::isfinite(mean)) figures.mean = mean;
  if (std::isfinite(median)) figures.median = median;
  for (std::size_t i = 0; i < n; ++i) {
    const double band = std::floor(sorted[i] / 20.0);
    const std::size_t slot = std::isnan(band) || band < 0 ? 0 : band >= 4 ? 4 : static_cast<std::size_t>(band);
    ++figures.distribution[slot];
  }
  return figures;
}

Json figures_json(const Figures& figures) {
  const auto number = [](const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); };
  return Json{{"absent", figures.absent},
              {"distribution", figures.distribution},
              {"exams", figures.exams},
              {"exempt", figures.exempt},
              {"mean", number(figures.mean)},
              {"median", number(figures.median)},
              {"missing", figures.missing},
              {"scored", figures.scored},
              {"students", figures.students}};
}

void put_figures(std::string& out, const Figures& figures) {
  const auto optional = [&out](const std::optional<double>& value) {
    if (value) {
      put_json_double(out, *value);
    } else {
      out += "null";
    }
  };
  out += "{\"absent\":";
  put_json_integer(out, figures.absent);
  out += ",\"distribution\":[";
  for (std::size_t band = 0; band < figures.distribution.size(); ++band) {
    if (band > 0) out.push_back(',');
    put_json_integer(out, figures.distribution[band]);
  }
  out += "],\"exams\":";
  put_json_integer(out, figures.exams);
  out += ",\"exempt\":";
  put_json_integer(out, figures.exempt);
  out += ",\"mean\":";
  optional(figures.mean);
  out += ",\"median\":";
  optional(figures.median);
  out += ",\"missing\":";
  put_json_integer(out, figures.missing);
  out += ",\"scored\":";
  put_json_integer(out, figures.scored);
  out += ",\"students\":";
  put_json_integer(out, figures.students);
  out.push_back('}');
}

// Ids for the distinct texts of one member; rows arrive ordered by exam, so the text of the row
// before is checked first.
class Interner {
 public:
  std::uint32_t id(std::string_view text) {
    if (last_ != kNone && texts_[last_] == text) return last_;
    auto found = ids_.find(text);
    if (found == ids_.end()) {
      found = ids_.emplace(std::string(text), static_cast<std::uint32_t>(texts_.size())).first;
      texts_.emplace_back(text);
    }
    return last_ = found->second;
  }
  std::size_t size() const { return texts_.size(); }
  bool contains(std::string_view text) const { return ids_.find(text) != ids_.end(); }
  const std::string& text(std::uint32_t id) const { return texts_[id]; }

  // Every id, in byte order of its text.
  std::vector<std::uint32_t> in_text_order() const {
    std::vector<std::uint32_t> order(texts_.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) { return texts_[a] < texts_[b]; });
    return order;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
  std::vector<std::string> texts_;
  std::uint32_t last_ = kNone;
};

// The rows split into groups: the members of each group in row order and their percentages in
// the total order, taken from the percentages of every row sorted once.
struct Grouping {
  std::vector<std::uint32_t> member_start;  // per group, then the end
  std::vector<std::uint32_t> members;
  std::vector<std::uint32_t> value_start;
  std::vector<double> values;

  Grouping(const std::vector<std::uint32_t>& group_of, std::size_t groups, const std::vector<Fact>& facts,
           const std::vector<std::uint32_t>& by_percentage) {
    member_start.assign(groups + 1, 0);
    value_start.assign(groups + 1, 0);
    for (std::size_t row = 0; row < group_of.size(); ++row) {
      ++member_start[group_of[row] + 1];
      if (facts[row].scored) ++value_start[group_of[row] + 1];
    }
    for (std::size_t g = 0; g < groups; ++g) {
      member_start[g + 1] += member_start[g];
      value_start[g + 1] += value_start[g];
    }
    members.resize(group_of.size());
    values.resize(by_percentage.size());
    std::vector<std::uint32_t> next(member_start.begin(), member_start.end() - 1);
    for (std::uint32_t row = 0; row < group_of.size(); ++row) members[next[group_of[row]]++] = row;
    next.assign(value_start.begin(), value_start.end() - 1);
    for (const std::uint32_t row : by_percentage) values[next[group_of[row]]++] = facts[row].percentage;
  }

  Figures figures(std::uint32_t group, const std::vector<Fact>& facts, Distinct& students, Distinct& exams) const {
    return figures_of(facts, members.data() + member_start[group], member_start[group + 1] - member_start[group],
                      values.data() + value_start[group], value_start[group + 1] - value_start[group], students, exams);
  }
  std::uint32_t first_member(std::uint32_t group) const { return members[member_start[group]]; }
};

// ---- figures over JSON row objects ----

// The row member's text, or none when it is missing or not text.
const std::string* text_of(const Json& row, std::string_view key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

struct JsonFacts {
  std::vector<Fact> facts;
  std::size_t students = 0;
  std::size_t exams = 0;

  explicit JsonFacts(const std::vector<const Json*>& rows) {
    facts.reserve(rows.size());
    Interner student_ids;
    Interner exam_ids;
    for (const Json* row : rows) {
      Fact fact;
      if (const auto it = row->find("percentage"); it != row->end() && it->is_number()) {
        fact.scored = true;
        fact.percentage = it->get<double>();
      }
      if (const std::string* status = text_of(*row, "status")) fact.status = status_of(*status);
      if (const std::string* student = text_of(*row, "student_id")) fact.student = student_ids.id(*student);
      if (const std::string* exam = text_of(*row, "exam_id")) fact.exam = exam_ids.id(*exam);
      facts.push_back(fact);
    }
    students = student_ids.size();
    exams = exam_ids.size();
  }

  Figures figures(const std::vector<std::uint32_t>& members) const {
    std::vector<double> values;
    for (const std::uint32_t member : members) {
      if (facts[member].scored) values.push_back(facts[member].percentage);
    }
    sort_percentages(values);
    Distinct student_seen(students);
    Distinct exam_seen(exams);
    return figures_of(facts, members.data(), members.size(), values.data(), values.size(), student_seen, exam_seen);
  }
};

std::vector<const Json*> pointers(const Json& rows) {
  std::vector<const Json*> out;
  if (!rows.is_array()) return out;
  out.reserve(rows.size());
  for (const Json& row : rows) out.push_back(&row);
  return out;
}

// ---- the summary, read straight from the result query into text ----

// The result query's columns, in the query's order.
enum Column : int {
  kExamId, kTitle, kClassId, kClassName, kSubjectId, kSubjectName, kTeacherId, kTeacherName, kExamDate,
  kAcademicYear, kMaxMarkUnits, kState, kArchived, kStudentId, kStudentName, kStatus, kMarkUnits, kPercentage,
  kColumns
};

// One column of the current row, as the tree would hold it: text (made well-formed), integer,
// finite double, or null (NULL, a blob, or a double that is not finite).
struct Cell {
  enum class Type : std::uint8_t { Null, Integer, Real, Text } type = Type::Null;
  std::int64_t integer = 0;
  double real = 0.0;
  std::string_view text;
  std::string repaired;  // the text's storage when the stored bytes were not well-formed

  bool is_text() const { return type == Type::Text; }
  bool is_number() const { return type == Type::Integer || type == Type::Real; }
  double number() const { return type == Type::Integer ? static_cast<double>(integer) : real; }

  void read(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_INTEGER:
        type = Type::Integer;
        integer = sqlite3_column_int64(statement, column);
        return;
      case SQLITE_FLOAT:
        real = sqlite3_column_double(statement, column);
        type = std::isfinite(real) ? Type::Real : Type::Null;
        return;
      case SQLITE_TEXT: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        text = std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        if (!well_formed_utf8(text)) {
          repaired = lossy_utf8(text);
          text = repaired;
        }
        type = Type::Text;
        return;
      }
      default:
        type = Type::Null;
    }
  }

  Json json() const {
    switch (type) {
      case Type::Integer: return integer;
      case Type::Real: return real;
      case Type::Text: return std::string(text);
      case Type::Null: break;
    }
    return nullptr;
  }

  void put(std::string& out) const {
    switch (type) {
      case Type::Integer: put_json_integer(out, integer); break;
      case Type::Real: put_json_double(out, real); break;
      case Type::Text: put_json_string(out, text); break;
      case Type::Null: out += "null"; break;
    }
  }
};

// Writes a row as the object the tree would dump: members in byte order of the column names.
class RowWriter {
 public:
  explicit RowWriter(sqlite3_stmt* statement) : members_(row_members(statement)) {}

  // Also notes where each column's value starts and ends in `out`.
  void put(std::string& out, const std::array<Cell, kColumns>& cells) {
    if (members_.empty()) {
      out += "{}";
      return;
    }
    for (const RowMember& member : members_) {
      out += member.key;
      const int column = member.column;
      value_start_[static_cast<std::size_t>(column)] = out.size();
      cells[static_cast<std::size_t>(column)].put(out);
      value_end_[static_cast<std::size_t>(column)] = out.size();
    }
    out.push_back('}');
  }

  // The row as the object the shared row reader would make of it.
  Json json(const std::array<Cell, kColumns>& cells) const {
    Json row = Json::object();
    for (const RowMember& member : members_) row[member.name] = cells[static_cast<std::size_t>(member.column)].json();
    return row;
  }

  std::string_view value(const std::string& out, Column column) const {
    const auto c = static_cast<std::size_t>(column);
    return std::string_view(out).substr(value_start_[c], value_end_[c] - value_start_[c]);
  }

 private:
  std::vector<RowMember> members_;
  std::array<std::size_t, kColumns> value_start_{};
  std::array<std::size_t, kColumns> value_end_{};
};

// One grouping of the published rows: an id per row, and what the reply shows of each group's
// first row.
struct GroupKey {
  Interner ids;
  std::vector<std::uint32_t> of_row;
  // Per group, as text or as values: the whole first row (exams) or its id value, and the first
  // row's name value (subjects, teachers).
  std::vector<std::string> shown;
  std::vector<std::string> names;
  std::vector<Json> shown_values;
  std::vector<Json> name_values;
  std::size_t size() const { return std::max(shown.size(), shown_values.size()); }
};

// The figures of each group of one grouping, groups in byte order of their ids.
struct GroupFigures {
  std::uint32_t group;
  Figures figures;
};

struct EqualFilter {
  int column = -1;  // -1: the member is not a column, so no row passes
  std::string value;
};

int column_named(sqlite3_stmt* statement, std::string_view name) {
  // The last column of the name, as the tree keeps it.
  for (int i = sqlite3_column_count(statement) - 1; i >= 0; --i) {
    const char* column = sqlite3_column_name(statement, i);
    if (column != nullptr && name == column) return i;
  }
  return -1;
}

std::string reply_error(sqlite3* db, int rc) {
  return db_error_message(engine_error(db, rc));
}

using Cells = std::array<Cell, kColumns>;

// Each end of the range a valid date when sent, and the start not after the end.
[[nodiscard]] std::expected<void, std::string> check_date_range(const std::string& from, const std::string& to) {
  if (!from.empty()) {
    if (auto valid = validate_date(from); !valid) return std::unexpected(valid.error());
  }
  if (!to.empty()) {
    if (auto valid = validate_date(to); !valid) return std::unexpected(valid.error());
  }
  if (!from.empty() && !to.empty() && from > to) return std::unexpected(std::string("VALIDATION: Invalid date range."));
  return {};
}

// Whether the row meets every equality filter and its exam date lies inside the range.
[[nodiscard]] bool passes_filters(const Cells& cells, const std::vector<EqualFilter>& equal, const std::string& from,
                    const std::string& to) {
  for (const EqualFilter& filter : equal) {
    if (filter.column < 0) return false;
    const Cell& cell = cells[static_cast<std::size_t>(filter.column)];
    if (!cell.is_text() || cell.text != filter.value) return false;
  }
  if (!from.empty() || !to.empty()) {
    const Cell& date = cells[kExamDate];
    if (!date.is_text()) return false;
    if (!from.empty() && date.text < from) return false;
    if (!to.empty() && date.text > to) return false;
  }
  return true;
}

// The scored rows, ordered once by percentage; each grouping takes its groups' values from this
// order.
std::vector<std::uint32_t> rows_by_percentage(const std::vector<Fact>& facts) {
  std::vector<std::uint32_t> by_percentage;
  for (std::uint32_t row = 0; row < facts.size(); ++row) {
    if (facts[row].scored) by_percentage.push_back(row);
  }
  std::sort(by_percentage.begin(), by_percentage.end(), [&facts](std::uint32_t a, std::uint32_t b) {
    return total_order_key(facts[a].percentage) < total_order_key(facts[b].percentage);
  });
  return by_percentage;
}

// The three groupings of the published rows.
struct Groupings {
  GroupKey exams;
  GroupKey subjects;
  GroupKey teachers;
};

// Every group's figures and those of all published rows together.
struct SummaryFigures {
  std::vector<GroupFigures> exams;
  std::vector<GroupFigures> subjects;
  std::vector<GroupFigures> teachers;
  Figures overall;
};

SummaryFigures summary_figures(const Groupings& groupings, const std::vector<Fact>& facts, std::size_t student_count) {
  const std::vector<std::uint32_t> by_percentage = rows_by_percentage(facts);
  Distinct student_seen(student_count);
  Distinct exam_seen(groupings.exams.ids.size());
  const auto figures_by_group = [&](const GroupKey& key) {
    const Grouping grouping(key.of_row, key.ids.size(), facts, by_percentage);
    std::vector<GroupFigures> entries;
    for (const std::uint32_t group : key.ids.in_text_order()) {
      entries.push_back(GroupFigures{group, grouping.figures(group, facts, student_seen, exam_seen)});
    }
    return entries;
  };
  SummaryFigures figures;
  figures.exams = figures_by_group(groupings.exams);
  figures.subjects = figures_by_group(groupings.subjects);
  figures.teachers = figures_by_group(groupings.teachers);
  std::vector<std::uint32_t> all(facts.size());
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  std::vector<double> values;
  values.reserve(by_percentage.size());
  for (const std::uint32_t row : by_percentage) values.push_back(facts[row].percentage);
  figures.overall =
      figures_of(facts, all.data(), all.size(), values.data(), values.size(), student_seen, exam_seen);
  return figures;
}

// The chosen student's visits inside the range to classes of the published rows.
std::expected<Json, std::string> student_attendance(sqlite3* db, const exams::SummaryFilters& sent,
                                                    const Interner& classes) {
  Json attendance = Json::array();
  auto visits = query_rows(db, kAttendanceQuery, {sent.student_id, sent.from, sent.from, sent.to, sent.to});
  if (!visits) return std::unexpected(visits.error());
  for (Json& visit : *visits) {
    const std::string* class_id = text_of(visit, "class_id");
    if (class_id != nullptr && classes.contains(*class_id)) attendance.push_back(std::move(visit));
  }
  return attendance;
}

// What the summary reply is made of besides its rows, whichever form it takes.
struct SummaryHead {
  Json attendance;
  const Json& filters;
  std::string generated_at;
  Json institute;
};

// The summary as one JSON value.
Json summary_value(SummaryHead head, Groupings& groupings, const SummaryFigures& figures, Json pending, Json rows) {
  Json groups = Json::array();
  for (const GroupFigures& entry : figures.exams) {
    groups.push_back(
        Json{{"exam", std::move(groupings.exams.shown_values[entry.group])}, {"metrics", figures_json(entry.figures)}});
  }
  const auto named = [](GroupKey& key, const std::vector<GroupFigures>& entries) {
    Json array = Json::array();
    for (const GroupFigures& entry : entries) {
      array.push_back(Json{{"id", std::move(key.shown_values[entry.group])},
                           {"metrics", figures_json(entry.figures)},
                           {"name", std::move(key.name_values[entry.group])}});
    }
    return array;
  };
  return Json{{"attendance", std::move(head.attendance)},
              {"filters", head.filters},
              {"generated_at", head.generated_at},
              {"groups", std::move(groups)},
              {"institute", std::move(head.institute)},
              {"metrics", figures_json(figures.overall)},
              {"pending", std::move(pending)},
              {"rows", std::move(rows)},
              {"subjects", named(groupings.subjects, figures.subjects)},
              {"teachers", named(groupings.teachers, figures.teachers)}};
}

// One entry a group: {"<member>":shown,"metrics":…} and, for subjects and teachers, ,"name":….
std::string figures_text(const char* member, const GroupKey& key, const std::vector<GroupFigures>& entries,
                         bool named) {
  std::string text = "[";
  for (const GroupFigures& entry : entries) {
    if (text.size() > 1) text.push_back(',');
    text += "{\"";
    text += member;
    text += "\":";
    text += key.shown[entry.group];
    text += ",\"metrics\":";
    put_figures(text, entry.figures);
    if (named) {
      text += ",\"name\":";
      text += key.names[entry.group];
    }
    text.push_back('}');
  }
  text.push_back(']');
  return text;
}

// The summary as JSON text, written around the rows' blocks (each row's text copied once).
std::vector<std::uint8_t> summary_text(const SummaryHead& parts, const Groupings& groupings,
                                       const SummaryFigures& figures, const std::string& pending_text,
                                       std::vector<std::string>& row_blocks, std::size_t rows_size) {
  std::string metrics_text;
  put_figures(metrics_text, figures.overall);

  std::string head = "{\"attendance\":";
  head += parts.attendance.dump();
  head += ",\"filters\":";
  head += parts.filters.dump();
  head += ",\"generated_at\":";
  put_json_string(head, parts.generated_at);
  head += ",\"groups\":";
  head += figures_text("exam", groupings.exams, figures.exams, false);
  head += ",\"institute\":";
  head += parts.institute.dump();
  head += ",\"metrics\":";
  head += metrics_text;
  head += ",\"pending\":";
  head += pending_text.empty() ? "[" : pending_text;
  head += "],\"rows\":";
  if (row_blocks.empty()) row_blocks.emplace_back("[");
  rows_size += row_blocks.back().size();
  std::string tail = "],\"subjects\":";
  tail += figures_text("id", groupings.subjects, figures.subjects, true);
  tail += ",\"teachers\":";
  tail += figures_text("id", groupings.teachers, figures.teachers, true);
  tail.push_back('}');

  std::vector<std::uint8_t> reply;
  reply.reserve(head.size() + rows_size + tail.size());
  reply.insert(reply.end(), head.begin(), head.end());
  for (const std::string& block : row_blocks) reply.insert(reply.end(), block.begin(), block.end());
  reply.insert(reply.end(), tail.begin(), tail.end());
  return reply;
}

}  // namespace

void sort_percentages(std::vector<double>& values) {
  std::stable_sort(values.begin(), values.end(),
                   [](double a, double b) { return total_order_key(a) < total_order_key(b); });
}

Json result_metrics(const std::vector<const Json*>& rows) {
  const JsonFacts facts(rows);
  std::vector<std::uint32_t> all(rows.size());
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  return figures_json(facts.figures(all));
}

Json result_metrics(const Json& rows) { return result_metrics(pointers(rows)); }

namespace {

// The summary written as its reply text, or (`as_value`) built as a tree.
[[nodiscard]] OpResult summarise(Repository& repository, const Json& input, bool as_value) {
  exams::SummaryFilters sent = exams::read_summary_filters(input);
  const std::string& from = sent.from;
  const std::string& to = sent.to;
  if (auto valid = check_date_range(from, to); !valid) return error_result(valid.error());

  sqlite3* db = repository.db();
  sqlite3_stmt* raw = nullptr;
  const int prepared = sqlite3_prepare_v2(db, kResultQuery.data(), static_cast<int>(kResultQuery.size()), &raw, nullptr);
  const Statement statement(raw);
  if (prepared != SQLITE_OK) return error_result(reply_error(db, prepared));
  if (sqlite3_column_count(raw) != kColumns) return error_result("Database operation failed: unexpected columns");

  std::vector<EqualFilter> equal;
  for (auto& [column, value] : sent.equal) equal.push_back(EqualFilter{column_named(raw, column), std::move(value)});

  RowWriter writer(raw);
  Cells cells;
  // The rows' text goes into blocks that never move once written, so a reply of tens of megabytes
  // is copied once, into the reply, instead of again each time one growing text reallocates.
  std::vector<std::string> row_blocks;
  std::size_t rows_size = 0;
  std::size_t row_start = 0;
  std::string pending_text;
  Json rows_value = Json::array();
  Json pending_value = Json::array();
  std::vector<Fact> facts;
  Interner students;
  Interner classes;  // of the published rows, for the chosen student's attendance
  const bool with_attendance = !sent.student_id.empty();
  Groupings groupings;
  GroupKey& exams = groupings.exams;
  GroupKey& subjects = groupings.subjects;
  GroupKey& teachers = groupings.teachers;
  const auto key_of = [&](GroupKey& key, Column column) {
    const Cell& cell = cells[static_cast<std::size_t>(column)];
    return key.ids.id(cell.is_text() ? cell.text : std::string_view());
  };
  // The id and name values that name a subject or teacher entry: those of the group's first row.
  const auto note_named = [&](GroupKey& key, std::uint32_t group, Column id, Column name) {
    if (group < key.size()) return;
    if (as_value) {
      key.shown_values.push_back(cells[static_cast<std::size_t>(id)].json());
      key.name_values.push_back(cells[static_cast<std::size_t>(name)].json());
      return;
    }
    key.shown.emplace_back(writer.value(row_blocks.back(), id));
    key.names.emplace_back(writer.value(row_blocks.back(), name));
  };

  for (;;) {
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return error_result(reply_error(db, rc));
    for (int column = 0; column < kColumns; ++column) cells[static_cast<std::size_t>(column)].read(raw, column);

    if (!passes_filters(cells, equal, from, to)) continue;

    const Cell& state = cells[kState];
    if (!state.is_text()) continue;
    const Cell& status = cells[kStatus];
    if (state.text == "draft") {
      const Cell& archived = cells[kArchived];
      if (status.is_text() && status.text == "not_entered" && archived.type == Cell::Type::Integer &&
          archived.integer == 0) {
        if (as_value) {
          pending_value.push_back(writer.json(cells));
        } else {
          pending_text.push_back(pending_text.empty() ? '[' : ',');
          writer.put(pending_text, cells);
        }
      }
      continue;
    }
    if (state.text != "published") continue;

    if (as_value) {
      rows_value.push_back(writer.json(cells));
    } else {
      if (row_blocks.empty() || row_blocks.back().size() >= kRowBlockSize - kRowBlockSize / 8) {
        rows_size += row_blocks.empty() ? 0 : row_blocks.back().size();
        row_blocks.emplace_back().reserve(kRowBlockSize);
      }
      std::string& block = row_blocks.back();
      block.push_back(rows_size == 0 && block.empty() ? '[' : ',');
      row_start = block.size();
      writer.put(block, cells);
    }

    Fact fact;
    const Cell& percentage = cells[kPercentage];
    if (percentage.is_number()) {
      fact.scored = true;
      fact.percentage = percentage.number();
    }
    if (status.is_text()) fact.status = status_of(status.text);
    if (cells[kStudentId].is_text()) fact.student = students.id(cells[kStudentId].text);
    if (with_attendance && cells[kClassId].is_text()) classes.id(cells[kClassId].text);
    const std::uint32_t exam = key_of(exams, kExamId);
    if (cells[kExamId].is_text()) fact.exam = exam;
    if (exam == exams.size()) {
      if (as_value) {
        exams.shown_values.push_back(rows_value.back());
      } else {
        exams.shown.emplace_back(std::string_view(row_blocks.back()).substr(row_start));
      }
    }
    exams.of_row.push_back(exam);
    const std::uint32_t subject = key_of(subjects, kSubjectId);
    note_named(subjects, subject, kSubjectId, kSubjectName);
    subjects.of_row.push_back(subject);
    const std::uint32_t teacher = key_of(teachers, kTeacherId);
    note_named(teachers, teacher, kTeacherId, kTeacherName);
    teachers.of_row.push_back(teacher);
    facts.push_back(fact);
  }

  const SummaryFigures figures = summary_figures(groupings, facts, students.size());
  Json attendance = Json::array();
  if (with_attendance) {
    auto visits = student_attendance(db, sent, classes);
    if (!visits) return error_result(visits.error());
    attendance = std::move(*visits);
  }
  std::string generated_at = rfc3339_utc(repository.clock->now());
  auto institute = get_settings(db);
  if (!institute) return institute;
  SummaryHead head{std::move(attendance), input, std::move(generated_at), std::move(*institute)};
  if (as_value) {
    return summary_value(std::move(head), groupings, figures, std::move(pending_value), std::move(rows_value));
  }
  return json_text_reply(summary_text(head, groupings, figures, pending_text, row_blocks, rows_size));
}

}  // namespace

OpResult academic_summary(Repository& repository, const Json& input) { return summarise(repository, input, false); }

OpResult academic_summary_value(Repository& repository, const Json& input) {
  return summarise(repository, input, true);
}

}  // namespace quill
