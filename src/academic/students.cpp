/*
 * Saves, activates and lists students, and makes the codes for their cards. A save decodes the
 * input, loads the stored row when updating, and checks the fields before it opens a transaction.
 * Inside it, the row is written first, then class enrolments and the photo are attached to it,
 * orphaned attachments are cleared, and the commit comes last. The answer is the row read back
 * from the database. The switch for the active flag serves teachers too.
 */
#include "academic/students.h"

#include <array>

#include <date/date.h>

#include "academic/checks.h"
#include "academic/enrollments.h"
#include "core/input_text.h"
#include "db/field_checks.h"
#include "db/rows_reply.h"
#include "db/sql.h"
#include "platform/uuid.h"
#include "security/crypto.h"
#include "uploads/attachments.h"

namespace quill {
namespace {

constexpr std::array<MemberRule, 11> kStudentMembers{{
    {"id", MemberType::Text},
    {"name", MemberType::Text},
    {"phone", MemberType::Text},
    {"phoneCountry", MemberType::Text},
    {"email", MemberType::Text},
    {"dateOfBirth", MemberType::Text},
    {"address", MemberType::Text},
    {"guardianName", MemberType::Text},
    {"guardianPhone", MemberType::Text},
    {"guardianPhoneCountry", MemberType::Text},
    {"classIds", MemberType::TextList, false, true},
}};
constexpr RecordShape kStudentInput{"StudentInput", kStudentMembers, true};

constexpr std::array<MemberRule, 2> kStatusMembers{{
    {"id", MemberType::Text, true},
    {"active", MemberType::Boolean, true},
}};
constexpr RecordShape kStatusInput{"StatusInput", kStatusMembers};

// Year first with fixed widths, so comparing two such strings as text also orders them as dates:
// "2025-03-09" sorts before "2025-10-01".
std::string today_utc(const Repository& repository) {
  return date::format("%Y-%m-%d", date::floor<date::days>(repository.clock->now()));
}

// The checked editable columns of a student, in the order the checks run.
struct StudentFields {
  // The two phone countries are not held here; save_student writes them as they stand in the
  // input.
  std::string name, phone, guardian_phone, email, date_of_birth, address, guardian_name;
};

// `stored` is the row before an update and is empty when adding. The first failing check ends the
// run, so the order of the checks decides which message a user sees when several fields are wrong.
[[nodiscard]] std::expected<StudentFields, std::string> check_fields(const Repository& repository, const Json& input,
                                                       const std::optional<Json>& stored) {
  StudentFields fields;
  // Gives none when there is no stored row, when the column is missing and when it is not text,
  // such as SQL NULL. The phone checks can thus be called the same way for an add and an update.
  const auto stored_text = [&](std::string_view column) -> std::optional<std::string> {
    if (!stored) return std::nullopt;
    const auto value = stored->find(column);
    if (value == stored->end() || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
  };

  auto name = validate_name(string_member(input, "name"), "Full name", 120, true);
  if (!name) return std::unexpected(name.error());
  fields.name = std::move(*name);

  const auto stored_phone = stored_text("phone");
  // The number already on file goes along with the new one. Its column name differs from the input
  // member for the guardian: guardian_phone in the row, guardianPhone in the input.
  auto phone = validate_phone(string_member(input, "phone"), string_member(input, "phoneCountry"), false, stored_phone);
  if (!phone) return std::unexpected(phone.error());
  fields.phone = std::move(*phone);

  const auto stored_guardian_phone = stored_text("guardian_phone");
  auto guardian_phone = validate_phone(string_member(input, "guardianPhone"), string_member(input, "guardianPhoneCountry"),
                                       false, stored_guardian_phone);
  if (!guardian_phone) return std::unexpected(guardian_phone.error());
  fields.guardian_phone = std::move(*guardian_phone);

  auto email = validate_email_chars(string_member(input, "email"), false);
  if (!email) return std::unexpected(email.error());
  fields.email = std::move(*email);

  fields.date_of_birth = string_member(input, "dateOfBirth");
  // An empty or missing date of birth is accepted and stored as an empty string.
  if (!fields.date_of_birth.empty()) {
    // The format has to be checked before the comparison below, which is a text comparison and
    // means date order only for well-formed dates. Today's date itself passes; tomorrow's is
    // refused.
    if (auto date = validate_date(fields.date_of_birth); !date) return std::unexpected(date.error());
    if (fields.date_of_birth > today_utc(repository)) {
      return std::unexpected(std::string("VALIDATION: Date of birth cannot be in the future."));
    }
  }

  auto address = validate_text(string_member(input, "address"), "Address", 500, false);
  if (!address) return std::unexpected(address.error());
  fields.address = std::move(*address);

  auto guardian_name = validate_name(string_member(input, "guardianName"), "Guardian name", 120, false);
  if (!guardian_name) return std::unexpected(guardian_name.error());
  fields.guardian_name = std::move(*guardian_name);
  return fields;
}

}  // namespace

// Turns 12 random bytes into 24 uppercase hexadecimal digits, high half first: the byte 0x3A
// becomes "3A". A failure of the random source is returned, so no code is made from fewer bytes.
std::expected<std::string, std::string> new_card_code() {
  auto bytes = random_bytes(12);
  if (!bytes) return std::unexpected(bytes.error());
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string code;
  code.reserve(24);
  // Taking the byte as unsigned keeps byte >> 4 within 0 to 15, the valid indexes of kDigits; a
  // negative value would index outside it.
  for (const unsigned char byte : *bytes) {
    code.push_back(kDigits[byte >> 4]);
    code.push_back(kDigits[byte & 0x0f]);
  }
  return code;
}

// Adds a student, or changes one when `update` is set. The commit is reached only after each step
// has succeeded; a failing step returns its error before it.
OpResult save_student(Repository& repository, const Json& input, bool update) {
  if (auto decoded = decode_record(repository, input, kStudentInput); !decoded) return error_result(decoded.error());
  sqlite3* db = repository.db();
  std::optional<Json> stored;
  if (update) {
    // An update needs an existing row: if the load fails, its error is the answer and nothing is
    // written.
    auto row = load_record(db, "students", string_member(input, "id"));
    if (!row) return row;
    stored = std::move(*row);
  }
  auto fields = check_fields(repository, input, stored);
  if (!fields) return error_result(fields.error());

  // When adding, an `id` in the input is not used; the new student gets a generated one.
  const std::string id = update ? string_member(input, "id") : new_uuid_v4();
  const std::string now = now_timestamp(repository);
  auto transaction = Transaction::begin(db, Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));

  const std::string phone_country = string_member(input, "phoneCountry");
  const std::string guardian_phone_country = string_member(input, "guardianPhoneCountry");
  std::expected<std::int64_t, DbError> written;
  if (update) {
    // The card code, creation time and active flag are not in the list, so a student's card stays
    // the same through edits.
    written = execute(db,
                      "UPDATE students SET name=?,phone=?,phone_country=?,email=?,date_of_birth=?,address=?,"
                      "guardian_name=?,guardian_phone=?,guardian_phone_country=?,updated_at=? WHERE id=?",
                      {fields->name, fields->phone, phone_country, fields->email, fields->date_of_birth,
                       fields->address, fields->guardian_name, fields->guardian_phone, guardian_phone_country, now, id});
  } else {
    // Made only when adding. The insert below uses `now` twice, so a new row starts with equal
    // creation and update times.
    auto card_code = new_card_code();
    if (!card_code) return error_result(card_code.error());
    written = execute(db,
                      "INSERT INTO students(id,name,phone,phone_country,email,date_of_birth,address,guardian_name,"
                      "guardian_phone,guardian_phone_country,card_code,created_at,updated_at) "
                      "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)",
                      {id, fields->name, fields->phone, phone_country, fields->email, fields->date_of_birth,
                       fields->address, fields->guardian_name, fields->guardian_phone, guardian_phone_country,
                       *card_code, now, now});
  }
  if (!written) return error_result(academic_db_error(written.error()));

  // A save never ends an enrolment; it only adds the classes it names.
  if (has_member(input, "classIds")) {
    // Runs after the row is written, so a new student exists by the time classes refer to it. An
    // empty list adds nothing.
    for (const std::string& class_id : text_list_member(input, "classIds")) {
      if (auto enrolled = change_enrollment(repository, id, class_id, true); !enrolled) {
        return error_result(enrolled.error());
      }
    }
  }
  if (auto linked = link_photo(repository, PhotoOwner::Students, id, input); !linked) {
    return error_result(linked.error());
  }
  // Has to follow link_photo: before it, a newly stored photo could still be without a reference,
  // and a replaced one would still have its own.
  if (auto cleaned = delete_orphan_attachments(repository); !cleaned) return error_result(cleaned.error());
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  // Read back after the commit, so the answer carries columns the input does not, such as the card
  // code and timestamps.
  return load_record(db, "students", id);
}

// `students` picks the table: true for students, false for teachers. The table name and both
// statements are fixed texts, and no part of the input enters the SQL other than as a bound value.
OpResult set_person_active(Repository& repository, const Json& input, bool students) {
  if (auto decoded = decode_record(repository, input, kStatusInput); !decoded) return error_result(decoded.error());
  const std::string_view table = students ? "students" : "teachers";
  const std::string id = string_member(input, "id");
  sqlite3* db = repository.db();
  // Loaded first because an UPDATE that matches no row still succeeds in SQL; this way an unknown
  // id is answered with the load's error.
  if (auto stored = load_record(db, table, id); !stored) return stored;
  const std::string_view sql = students ? "UPDATE students SET active=?,updated_at=? WHERE id=?"
                                        : "UPDATE teachers SET active=?,updated_at=? WHERE id=?";
  // The unchecked read of `active` relies on decode_record having accepted the input, with
  // kStatusInput declaring the member as a boolean. It is stored as 1 or 0.
  auto updated = execute(db, sql, {std::int64_t{input["active"].get<bool>() ? 1 : 0}, now_timestamp(repository), id});
  if (!updated) return error_result(academic_db_error(updated.error()));
  return load_record(db, table, id);
}

// Lists inactive students too. NOCASE ignores case for the letters A to Z only, so "anna" sorts
// beside "Anna", while a name starting with "É" comes after those starting with "z".
OpResult list_students(Repository& repository) {
  return query_rows_reply(repository.db(), "SELECT * FROM students ORDER BY name COLLATE NOCASE");
}

}  // namespace quill
