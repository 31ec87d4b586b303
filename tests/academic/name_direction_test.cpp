// Names that would show as other names: a text direction control (U+202A..U+202E, U+2066..U+2069)
// reorders what follows it, so "Ali" RLO "gnp.exe" PDF " Khan" shows as "Aliexe.png Khan" in
// lists, cards and receipts. Every operation that stores a name refuses them; the joiners
// Sinhala spelling needs stay.
#include <gtest/gtest.h>

#include "academic/records_fixture.h"
#include "core/utf8.h"
#include "uploads/image_fixtures.h"

namespace quill::testing {
namespace {

const std::string kSpoofed = "Ali\u202Egnp.exe\u202C Khan";

class NameDirection : public RecordsFixture {};

TEST_F(NameDirection, EveryOperationThatStoresANameRefusesDirectionControls) {
  const std::string subject = add_subject("Mathematics");
  const std::string teacher = add_teacher("Tara Teacher");
  const std::string class_id = add_class("Algebra", subject, teacher);
  struct Case {
    const char* method;
    Json input;  // the name goes in as "{name}"
    std::string refused;
  };
  auto with = [](Json input, const char* member) {
    input[member] = kSpoofed;
    return input;
  };
  const Json teacher_input{{"email", "t2@example.com"}, {"phone", "+94771234568"}, {"phoneCountry", "LK"}};
  const Case cases[] = {
      {"addStudent", with(Json::object(), "name"), "VALIDATION: Full name cannot contain text direction control characters."},
      {"addStudent", with(Json{{"name", "Ann"}}, "guardianName"),
       "VALIDATION: Guardian name cannot contain text direction control characters."},
      {"addTeacher", with(teacher_input, "name"), "VALIDATION: Full name cannot contain text direction control characters."},
      {"addSubject", with(Json::object(), "name"), "VALIDATION: Subject name cannot contain text direction control characters."},
      {"saveHall", with(Json::object(), "name"), "VALIDATION: Hall name cannot contain text direction control characters."},
      {"addClass", with(Json{{"subjectId", subject}, {"instructorId", teacher}, {"timeZone", "UTC"}, {"schedules", Json::array()}}, "name"),
       "VALIDATION: Class name cannot contain text direction control characters."},
      {"saveExam", with(Json{{"examDate", "2025-05-20"}, {"academicYear", "2025"}, {"maxMarkUnits", 100}, {"classId", class_id}},
                        "title"),
       "VALIDATION: title cannot contain text direction control characters."},
      {"addStudent", Json{{"name", "Ann"}, {"photo", upload(png_of(picture(40, 40)), "photo\u202Egnp.exe")}},
       "VALIDATION: File name cannot contain text direction control characters."},
      {"saveReceiptDesign", with(Json::object(), "instituteName"),
       "VALIDATION: instituteName cannot contain text direction control characters."},
      {"saveSettings",
       with(Json{{"language", "en"}, {"dateFormat", "system"}, {"accent", "teal"}, {"numberLocale", "system"},
                 {"timeZone", "system"}, {"currency", "LKR"}},
            "instituteName"),
       "Institute name cannot contain text direction control characters."},
      {"updateProfile", with(Json{{"email", "owner@example.com"}}, "name"),
       "Name cannot contain text direction control characters."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.input.dump());
    const long long students = count("students"), attachments = count("attachments");
    EXPECT_EQ(refused(c.method, c.input), c.refused);
    EXPECT_EQ(count("students"), students);
    EXPECT_EQ(count("attachments"), attachments);
  }
  EXPECT_EQ(count("halls"), 0);
  EXPECT_EQ(count("exams"), 0);
  EXPECT_EQ(setting("institute_name"), "<none>");
}

TEST_F(NameDirection, EveryDirectionControlIsRefusedAndTheJoinersStay) {
  for (const char* control : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"}) {
    SCOPED_TRACE(control);
    EXPECT_EQ(refused("addSubject", {{"name", std::string("Maths") + control}}),
              "VALIDATION: Subject name cannot contain text direction control characters.");
  }
  // Characters beside them in the table are ordinary: the paragraph separator, the narrow
  // no-break space, invisible plus and the deprecated format controls after the isolates.
  for (const char* other : {"\u2029", "\u202F", "\u2064", "\u206A"}) {
    const std::string name = std::string("Sub") + other + "ject";
    const OpResult added = call("addSubject", {{"name", name}});
    EXPECT_TRUE(added.has_value()) << (added ? "" : added.error());
  }
  // "Shri Lanka" and a word with a non-joiner, as Sinhala writes them.
  const std::string with_joiner = "\u0DC1\u0DCA\u200D\u0DBB\u0DD3 \u0DBD\u0D82\u0D9A\u0DCF";
  const std::string with_non_joiner = "\u0D9A\u0DCA\u200C\u0DC2";
  for (const std::string& name : {with_joiner, with_non_joiner}) {
    const Json student = ok("addStudent", {{"name", name}, {"guardianName", name}});
    EXPECT_EQ(student["name"], name);
    EXPECT_EQ(student["guardian_name"], name);
  }
}

class FirstOwnerName : public RouterFixture {};

TEST_F(FirstOwnerName, IsCheckedLikeEveryOtherName) {
  EXPECT_EQ(refused("signUp", {{"name", kSpoofed}, {"email", "owner@example.com"}, {"password", kPassword}}),
            "Name cannot contain text direction control characters.");
  EXPECT_EQ(count("users"), 0);
  EXPECT_EQ(sign_up_owner()["name"], "Olivia Owner");
}

TEST(DirectionControl, OnlyWholeControlCharactersCount) {
  EXPECT_FALSE(has_direction_control(""));
  EXPECT_FALSE(has_direction_control("\xE2\x80"));          // cut short at the end
  EXPECT_FALSE(has_direction_control("\xE2\x80\xA9"));      // U+2029
  EXPECT_TRUE(has_direction_control("a\xE2\x80\xAE"));      // U+202E at the very end
  EXPECT_TRUE(has_direction_control("\xE2\xE2\x81\xA9x"));  // a stray lead byte before U+2069
}

}  // namespace
}  // namespace quill::testing
