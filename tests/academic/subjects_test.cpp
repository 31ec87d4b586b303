// Subjects through the router: saving, the name rules, the listing and the details view.
#include <gtest/gtest.h>

#include "academic/records_fixture.h"

namespace quill {
namespace {

using testing::utc;

// The fixture adds nothing of its own. What ok and refused send, and what count and the add_
// helpers do, comes from RecordsFixture. The tests compare whole listings and absolute row counts,
// so each one relies on starting with no subjects stored.
class SubjectsTest : public testing::RecordsFixture {};

TEST_F(SubjectsTest, AddAndUpdateKeepTheirTimestampsAndTrimTheirTexts) {
  // The clock is set before the call because the timestamps are compared as exact text: 5, 6 must
  // come back as 05:06:00.
  set_now(utc(2026, 3, 4, 5, 6));
  Json added = ok("addSubject", {{"id", "ignored"}, {"name", "  Physics "}, {"description", " Mechanics\n"}});
  EXPECT_NE(added["id"], "ignored");
  EXPECT_EQ(added["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(added["name"], "Physics");
  EXPECT_EQ(added["description"], "Mechanics");
  EXPECT_EQ(added["created_at"], "2026-03-04T05:06:00+00:00");
  EXPECT_EQ(added["updated_at"], added["created_at"]);
  // Pins the answer to id, name, description and the two timestamps, so a further member in the
  // answer fails here.
  EXPECT_EQ(added.size(), 5u);

  // Moving the clock forward lets the checks below tell a kept created_at from a rewritten
  // updated_at.
  set_now(utc(2026, 3, 5));
  Json updated = ok("updateSubject", {{"id", added["id"]}, {"name", "PHYSICS"}});
  EXPECT_EQ(updated["name"], "PHYSICS");                     // its own name in another case is no conflict
  EXPECT_EQ(updated["description"], "");                     // left out: saved empty
  EXPECT_EQ(updated["created_at"], added["created_at"]);
  EXPECT_EQ(updated["updated_at"], "2026-03-05T00:00:00+00:00");
}

TEST_F(SubjectsTest, RefusalsComeInTheOrderOfTheChecks) {
  // Stored before the table is built: the conflict rows need this name taken, and the untrimmed id
  // row needs a real id to append a blank to.
  const std::string id = add_subject("Chemistry");
  const std::string conflict = "CONFLICT: A matching record already exists or a related record is missing.";
  struct Case {
    const char* what;
    const char* method;
    Json input;
    std::string answer;
  };
  // Where a row is wrong in two ways, the answer shows which check runs first: an empty name with
  // an unknown id is refused for the name. 121 and 2001 are each one past the limit. The blank
  // name includes U+3000, so trimming has to cover more than ASCII whitespace.
  const std::vector<Case> cases = {
      {"null input", "addSubject", nullptr, "VALIDATION: invalid type: null, expected struct SubjectInput"},
      {"array input", "addSubject", Json::array({"x"}), "VALIDATION: invalid type: sequence, expected struct SubjectInput"},
      {"null description", "addSubject", {{"name", "Biology"}, {"description", nullptr}},
       "VALIDATION: invalid type: null, expected a string"},
      {"numeric name", "addSubject", {{"name", 5}}, "VALIDATION: invalid type: integer `5`, expected a string"},
      {"blank name", "addSubject", {{"name", " \t\u3000"}}, "VALIDATION: Subject name is required."},
      {"long name", "addSubject", {{"name", std::string(121, 'x')}},
       "VALIDATION: Subject name must be at most 120 characters."},
      {"long description", "addSubject", {{"name", "Biology"}, {"description", std::string(2001, 'd')}},
       "VALIDATION: Description must be at most 2000 characters."},
      {"other case", "addSubject", {{"name", "chemistry"}}, conflict},
      {"surrounding blanks", "addSubject", {{"name", " Chemistry "}}, conflict},
      {"name before id", "updateSubject", {{"id", "nope"}, {"name", ""}}, "VALIDATION: Subject name is required."},
      {"unknown id", "updateSubject", {{"id", "nope"}, {"name", "X"}}, "NOT_FOUND: Record no longer exists."},
      {"no id", "updateSubject", {{"name", "X"}}, "NOT_FOUND: Record no longer exists."},
      {"untrimmed id", "updateSubject", {{"id", id + " "}, {"name", "X"}}, "NOT_FOUND: Record no longer exists."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refused(c.method, c.input), c.answer);
  }
  // Chemistry is still the single row, so no refused add left anything behind.
  EXPECT_EQ(count("subjects"), 1);
  const std::string other = add_subject("Biology");
  // Unlike a subject changing the case of its own name, this takes the name of another row and
  // conflicts.
  EXPECT_EQ(refused("updateSubject", {{"id", other}, {"name", "CHEMISTRY"}}), conflict);
}

TEST_F(SubjectsTest, LengthsAreCountedInCharacters) {
  // 2,000 two-byte characters fit; 120 four-byte characters fit.
  std::string description;
  // The text is 4000 bytes long, so a limit counted in bytes would refuse it.
  for (int i = 0; i < 2000; ++i) description += "\u00e9";
  std::string name;
  // This makes 480 bytes, or 240 UTF-16 units. Both exceed 120, so the name passes when code
  // points are counted.
  for (int i = 0; i < 120; ++i) name += "\U0001F600";
  Json added = ok("addSubject", {{"name", name}, {"description", description}});
  EXPECT_EQ(added["description"], description);
  // One more character makes 2001. The name is a new one, so a conflict cannot be the reason for
  // the refusal.
  EXPECT_EQ(refused("addSubject", {{"name", "Other"}, {"description", description + "\u00e9"}}),
            "VALIDATION: Description must be at most 2000 characters.");
}

TEST_F(SubjectsTest, ListingIsByNameWithoutRegardToCase) {
  EXPECT_EQ(ok("listSubjects"), Json::array());
  // Added out of name order, so a listing in order of insertion fails.
  add_subject("beta");
  add_subject("Alpha");
  add_subject("gamma");
  Json listed = ok("listSubjects");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["name"], "Alpha");
  EXPECT_EQ(listed[1]["name"], "beta");
  EXPECT_EQ(listed[2]["name"], "gamma");
}

TEST_F(SubjectsTest, DetailsListTheClassesAndTheActivelyEnrolledStudents) {
  const std::string maths = add_subject("Maths");
  const std::string teacher = add_teacher("Tina", {{"email", "tina@example.com"}, {"subjectIds", {maths}}});
  const std::string morning = add_class("morning", maths, teacher);
  const std::string evening = add_class("Evening", maths);  // no instructor
  // Created without the maths id, so it must stay out of the two classes expected below.
  add_class("Other subject");
  const std::string ann = add_student("ann");
  const std::string bob = add_student("Bob");
  const std::string cat = add_student("Cat");
  // Four enrolments are made and one is withdrawn. That leaves ann in both classes, Bob in one and
  // Cat in none.
  ok("enroll", {{"studentId", ann}, {"classId", morning}});
  ok("enroll", {{"studentId", ann}, {"classId", evening}});
  ok("enroll", {{"studentId", bob}, {"classId", morning}});
  ok("enroll", {{"studentId", cat}, {"classId", evening}});
  ok("unenroll", {{"studentId", cat}, {"classId", evening}});
  ok("setStudentActive", {{"id", bob}, {"active", false}});  // still listed: the enrolment is active

  Json details = ok("subjectDetails", {{"id", maths}});
  ASSERT_EQ(details["classes"].size(), 2u);
  // A class without an instructor still has all its members, with null for the instructor, email
  // and phone. It comes first by name although it was created second.
  EXPECT_EQ(details["classes"][0], (Json{{"email", nullptr}, {"id", evening}, {"instructor", nullptr},
                                         {"name", "Evening"}, {"phone", nullptr}}));
  EXPECT_EQ(details["classes"][1], (Json{{"email", "tina@example.com"}, {"id", morning}, {"instructor", "Tina"},
                                         {"name", "morning"}, {"phone", "+94771234567"}}));
  // There is one entry for each active enrolment, not for each student: two for ann plus one for
  // Bob.
  ASSERT_EQ(details["students"].size(), 3u);
  EXPECT_EQ(details["students"][0]["id"], ann);
  EXPECT_EQ(details["students"][1]["id"], ann);
  // The order of ann's two entries is left open; they just have to name different classes.
  EXPECT_NE(details["students"][0]["class_id"], details["students"][1]["class_id"]);
  // Bob's unset email and phone are empty strings, unlike the nulls of a class without an
  // instructor.
  EXPECT_EQ(details["students"][2], (Json{{"class_id", morning}, {"email", ""}, {"id", bob}, {"name", "Bob"},
                                          {"phone", ""}}));

  // An empty id is still a string, so it passes the input check, matches nothing and gives empty
  // lists instead of NOT_FOUND.
  EXPECT_EQ(ok("subjectDetails", {{"id", ""}}), (Json{{"classes", Json::array()}, {"students", Json::array()}}));
  // A number, a missing member, null and a bare string instead of an object share one answer,
  // which has no code in front.
  for (const Json& input : {Json{{"id", 5}}, Json::object(), Json(nullptr), Json(maths)}) {
    EXPECT_EQ(refused("subjectDetails", input), "Subject ID is required.");
  }
}

}  // namespace
}  // namespace quill
