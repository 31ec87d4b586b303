// Students through the router: the fields, card codes, enrolments and photos of the save.
#include <gtest/gtest.h>

#include <regex>

#include "academic/records_fixture.h"
#include "uploads/image_fixtures.h"

namespace quill {
namespace {

using testing::utc;

// Each test starts with the owner signed in and billing set to UTC from January 2026; those that
// check dates or timestamps fix the clock themselves.
class StudentsTest : public testing::RecordsFixture {};

TEST_F(StudentsTest, AStudentWithOnlyANameGetsDefaultsAndAFreshCardCode) {
  // The clock is fixed so that both timestamps can be compared as text: 05:06 UTC is stored as
  // "2026-03-04T05:06:00+00:00".
  set_now(utc(2026, 3, 4, 5, 6));
  Json first = ok("addStudent", {{"name", "  Ann Perera  "}, {"id", "ignored"}});
  Json second = ok("addStudent", {{"name", "Ann Perera"}});
  EXPECT_EQ(first["name"], "Ann Perera");
  // An id sent with a new student is dropped, and the record gets one of its own.
  EXPECT_NE(first["id"], "ignored");
  EXPECT_NE(first["id"], second["id"]);
  // Two students with the same name are both accepted, and their card codes still differ.
  EXPECT_NE(first["card_code"], second["card_code"]);
  // A card code is exactly 24 upper-case hexadecimal digits; regex_match tests the whole text, not
  // a part of it.
  const std::regex card("[0-9A-F]{24}");
  EXPECT_TRUE(std::regex_match(first["card_code"].get<std::string>(), card)) << first["card_code"];
  // Comparing the whole object pins the defaults: absent text is stored as "", while an absent
  // photo is null. Id and card code differ on each run and are taken from the answer, having been
  // checked above.
  EXPECT_EQ(first, (Json{{"active", 1}, {"address", ""}, {"card_code", first["card_code"]},
                         {"created_at", "2026-03-04T05:06:00+00:00"}, {"date_of_birth", ""}, {"email", ""},
                         {"guardian_name", ""}, {"guardian_phone", ""}, {"guardian_phone_country", ""},
                         {"id", first["id"]}, {"name", "Ann Perera"}, {"phone", ""}, {"phone_country", ""},
                         {"photo_id", nullptr}, {"updated_at", "2026-03-04T05:06:00+00:00"}}));
}

// One table covers the accepted inputs and the refusals. Where a case has two faults, the answer
// tells which check runs first: phone, then email, then date of birth, then address.
TEST_F(StudentsTest, FieldChecksAnswerInTheirOrder) {
  // Fixes today as 4 March 2026, which "born today" and "born tomorrow" in the table depend on.
  set_now(utc(2026, 3, 4, 12));
  // One message serves a number that is not in international form, an unknown region and a wrong
  // count of digits; a well-formed number under another country's region gets the mismatch message
  // instead.
  const std::string choose = "VALIDATION: Choose a country and enter a valid international phone number.";
  const std::string mismatch = "VALIDATION: Phone number does not match the selected country.";
  const std::string bad_email = "VALIDATION: Enter a valid email address.";
  struct Case {
    const char* what;
    Json input;
    std::string answer;  // empty: accepted
  };
  // Lengths sit one past their limits, for example 250 letters and "@b.co" make 255 for an email
  // limit of 254. Null is accepted for classIds but refused for a text member. A region is checked
  // even when the phone is empty, so "IN" or "" passes and "whatever" does not.
  const std::vector<Case> cases = {
      {"not an object", nullptr, "VALIDATION: invalid type: null, expected struct StudentInput"},
      {"an array", Json::array({"Ann"}), "VALIDATION: invalid type: sequence, expected struct StudentInput"},
      {"null text member", {{"name", "A"}, {"email", nullptr}}, "VALIDATION: invalid type: null, expected a string"},
      {"class ids not a list", {{"name", "A"}, {"classIds", "c"}},
       "VALIDATION: invalid type: string \"c\", expected a sequence"},
      {"class id not text", {{"name", "A"}, {"classIds", {1}}}, "VALIDATION: invalid type: integer `1`, expected a string"},
      {"null class ids", {{"name", "A"}, {"classIds", nullptr}}, ""},
      {"blank name", {{"name", "   "}}, "VALIDATION: Full name is required."},
      {"no name", Json::object(), "VALIDATION: Full name is required."},
      {"long name", {{"name", std::string(121, 'a')}}, "VALIDATION: Full name must be at most 120 characters."},
      {"national phone", {{"name", "A"}, {"phone", "0771234567"}, {"phoneCountry", "LK"}}, choose},
      {"phone of Sri Lanka", {{"name", "A"}, {"phone", "+94771234567"}, {"phoneCountry", "LK"}}, ""},
      {"phone of another country", {{"name", "A"}, {"phone", "+94771234567"}, {"phoneCountry", "IN"}}, mismatch},
      {"lower-case region", {{"name", "A"}, {"phone", "+94771234567"}, {"phoneCountry", "lk"}}, choose},
      {"six digits", {{"name", "A"}, {"phone", "+941234"}, {"phoneCountry", "LK"}}, choose},
      {"sixteen digits", {{"name", "A"}, {"phone", "+9412345678901234"}, {"phoneCountry", "LK"}}, choose},
      {"leading zero", {{"name", "A"}, {"phone", "+0771234567"}, {"phoneCountry", "LK"}}, choose},
      {"long phone", {{"name", "A"}, {"phone", std::string(41, '1')}}, "VALIDATION: Phone must be at most 40 characters."},
      {"empty phone, a known region", {{"name", "A"}, {"phone", ""}, {"phoneCountry", "IN"}}, ""},
      {"empty phone, no region", {{"name", "A"}, {"phone", ""}, {"phoneCountry", ""}}, ""},
      {"empty phone, an unknown region", {{"name", "A"}, {"phone", ""}, {"phoneCountry", "whatever"}}, choose},
      {"empty guardian phone, a region of ten megabytes",
       {{"name", "A"}, {"guardianPhone", ""}, {"guardianPhoneCountry", std::string(10'000'000, 'L')}}, choose},
      {"guardian phone", {{"name", "A"}, {"guardianPhone", "12345"}, {"guardianPhoneCountry", "LK"}}, choose},
      {"phone before email", {{"name", "A"}, {"phone", "1"}, {"email", "bad"}}, choose},
      {"no at", {{"name", "A"}, {"email", "ann.example.com"}}, bad_email},
      {"two ats", {{"name", "A"}, {"email", "a@b@example.com"}}, bad_email},
      {"nothing before at", {{"name", "A"}, {"email", "@example.com"}}, bad_email},
      {"no dot after at", {{"name", "A"}, {"email", "ann@example"}}, bad_email},
      {"domain begins with dot", {{"name", "A"}, {"email", "ann@.example.com"}}, bad_email},
      {"domain ends with dot", {{"name", "A"}, {"email", "ann@example.com."}}, bad_email},
      {"space inside", {{"name", "A"}, {"email", "ann perera@example.com"}}, bad_email},
      {"no-break space inside", {{"name", "A"}, {"email", "ann\u00a0p@example.com"}}, bad_email},
      {"long email", {{"name", "A"}, {"email", std::string(250, 'a') + "@b.co"}},
       "VALIDATION: Email must be at most 254 characters."},
      {"email before date", {{"name", "A"}, {"email", "bad"}, {"dateOfBirth", "x"}}, bad_email},
      {"born today", {{"name", "A"}, {"dateOfBirth", "2026-03-04"}}, ""},
      {"born tomorrow", {{"name", "A"}, {"dateOfBirth", "2026-03-05"}},
       "VALIDATION: Date of birth cannot be in the future."},
      {"month without zero", {{"name", "A"}, {"dateOfBirth", "2010-3-04"}}, "VALIDATION: Invalid date."},
      {"one space", {{"name", "A"}, {"dateOfBirth", " "}}, "VALIDATION: Invalid date."},
      {"impossible date", {{"name", "A"}, {"dateOfBirth", "2010-02-30"}}, "VALIDATION: Invalid date."},
      {"date before address", {{"name", "A"}, {"dateOfBirth", "x"}, {"address", std::string(501, 'a')}},
       "VALIDATION: Invalid date."},
      {"long address", {{"name", "A"}, {"address", std::string(501, 'a')}},
       "VALIDATION: Address must be at most 500 characters."},
      {"long guardian name", {{"name", "A"}, {"guardianName", std::string(121, 'g')}},
       "VALIDATION: Guardian name must be at most 120 characters."},
  };
  // Counts the accepted cases, so that a case can be added to the table without adjusting a total.
  long long added = 0;
  for (const Case& c : cases) {
    // Names the case in a failure message, since all cases share the same lines below.
    SCOPED_TRACE(c.what);
    auto answer = call("addStudent", c.input);
    if (c.answer.empty()) {
      EXPECT_TRUE(answer.has_value()) << answer.error();
      ++added;
    } else {
      // The complete result is compared, so an input that is wrongly accepted fails here as well.
      EXPECT_EQ(answer, error_result(c.answer));
    }
  }
  // Matches only if each accepted case stored one student and no refused case left a row behind.
  EXPECT_EQ(count("students"), added);
}

TEST_F(StudentsTest, StoredValuesAreTrimmedLowerCasedOrKeptAsReceived) {
  // Surrounding spaces, a tab and a newline are sent on purpose to show that trimming covers them
  // all, and that it happens before the phone and email are checked.
  Json student = ok("addStudent", {{"name", "Ann"},
                                   {"email", "  Ann.PERERA@Example.COM "},
                                   {"phone", " +94771234567 "},
                                   {"phoneCountry", "LK"},
                                   {"guardianPhone", ""},
                                   {"guardianPhoneCountry", "IN"},
                                   {"address", "\t12 Main Street\n"},
                                   {"guardianName", " Mother "},
                                   {"dateOfBirth", "2012-07-09"}});
  // The email is lower-cased as a whole, the part before the at sign included.
  EXPECT_EQ(student["email"], "ann.perera@example.com");
  EXPECT_EQ(student["phone"], "+94771234567");
  EXPECT_EQ(student["phone_country"], "LK");
  // The region is kept although there is no guardian phone to go with it.
  EXPECT_EQ(student["guardian_phone_country"], "IN");
  EXPECT_EQ(student["address"], "12 Main Street");
  EXPECT_EQ(student["guardian_name"], "Mother");
  EXPECT_EQ(student["date_of_birth"], "2012-07-09");
}

// An update sends the full set of text fields, and those left out are cleared. Card code, creation
// time, photo and enrolments are outside that rule and survive when they are not mentioned.
TEST_F(StudentsTest, UpdateRewritesEveryFieldButKeepsCardCodePhotoAndEnrolments) {
  set_now(utc(2026, 3, 1));
  const std::string klass = add_class("Grade 6");
  // Gives the student an address, an enrolment and a photo, so that the update below has something
  // to clear and something to keep.
  Json added = ok("addStudent", {{"name", "Ann"}, {"address", "Old street"}, {"classIds", {klass}},
                                 {"photo", testing::upload(testing::png_of(testing::picture(40, 40)))}});
  // A number stored before the checks existed, kept as long as it is sent back unchanged.
  ASSERT_TRUE(
      execute(db(), "UPDATE students SET phone='0771234567' WHERE id=?", {added["id"].get<std::string>()}).has_value());

  // A day later, so that a changed updated_at can be told from the unchanged created_at.
  set_now(utc(2026, 3, 2));
  // The number would be refused for a new student. It passes because it equals the stored one,
  // even though the region sent with it changes from empty to "IN".
  Json updated = ok("updateStudent", {{"id", added["id"]}, {"name", "Ann B"}, {"phone", "0771234567"},
                                      {"phoneCountry", "IN"}});
  EXPECT_EQ(updated["name"], "Ann B");
  EXPECT_EQ(updated["phone"], "0771234567");
  EXPECT_EQ(updated["phone_country"], "IN");
  // The address was not sent, so "Old street" is gone.
  EXPECT_EQ(updated["address"], "");
  EXPECT_EQ(updated["card_code"], added["card_code"]);
  EXPECT_EQ(updated["created_at"], added["created_at"]);
  EXPECT_EQ(updated["updated_at"], "2026-03-02T00:00:00+00:00");
  // The update had no photo member, which leaves the photo alone; a null would have removed it.
  EXPECT_EQ(updated["photo_id"], added["photo_id"]);
  EXPECT_EQ(count("enrollments"), 1);
  // One digit changed: every check applies again.
  EXPECT_EQ(refused("updateStudent", {{"id", added["id"]}, {"name", "Ann B"}, {"phone", "0771234568"}}),
            "VALIDATION: Choose a country and enter a valid international phone number.");
  // The record is looked up before any field is checked.
  EXPECT_EQ(refused("updateStudent", {{"id", "nope"}, {"name", ""}}), "NOT_FOUND: Record no longer exists.");
}

// The list of class ids is a request to enrol, not the full set of a student's classes: leaving a
// class out does not end its enrolment.
TEST_F(StudentsTest, ClassIdsOnlyEverAddEnrolments) {
  const std::string a = add_class("A");
  const std::string b = add_class("B");
  // Class a is listed twice on purpose; the repeat is neither an error nor a second enrolment.
  const std::string ann = ok("addStudent", {{"name", "Ann"}, {"classIds", {a, b, a}}})["id"];
  EXPECT_EQ(count("enrollments"), 2);
  // Each of the two new enrolments came with one billing period, and the repeated id did not add a
  // third.
  EXPECT_EQ(count("billing_periods"), 2);
  ok("updateStudent", {{"id", ann}, {"name", "Ann"}, {"classIds", {a}}});
  // Only a was sent, yet both enrolments are still active.
  EXPECT_EQ(rows("SELECT count(*) AS n FROM enrollments WHERE active=1")[0]["n"], 2);

  // An unknown class leaves nothing of the new student behind.
  EXPECT_EQ(refused("addStudent", {{"name", "Bob"}, {"classIds", {a, "nope"}}}), "NOT_FOUND: Record no longer exists.");
  // Ann is the only student: Bob's row was undone with the failed save, as was his enrolment in a,
  // which is a known class.
  EXPECT_EQ(count("students"), 1);
  EXPECT_EQ(count("enrollments"), 2);

  // A deactivated student can be edited, but not enrolled.
  ok("setStudentActive", {{"id", ann}, {"active", false}});
  EXPECT_EQ(refused("updateStudent", {{"id", ann}, {"name", "Changed"}, {"classIds", {b}}}),
            "INACTIVE_STUDENT: Activate this student first.");
  // The name sent with the refused enrolment was not stored either, so the update succeeds or
  // fails as a whole.
  EXPECT_EQ(row("students", ann)["name"], "Ann");
  // An empty list asks for no enrolment, so it is accepted for an inactive student just like a
  // missing one.
  EXPECT_EQ(ok("updateStudent", {{"id", ann}, {"name", "Changed"}, {"classIds", Json::array()}})["name"], "Changed");
  EXPECT_EQ(ok("updateStudent", {{"id", ann}, {"name", "Changed again"}})["name"], "Changed again");
}

TEST_F(StudentsTest, ActivationTouchesOnlyTheFlagAndTheTime) {
  set_now(utc(2026, 3, 1));
  Json ann = ok("addStudent", {{"name", "Ann"}});
  set_now(utc(2026, 3, 9));
  // Ann is active already. The call still succeeds and still moves updated_at from 1 March to 9
  // March.
  Json same = ok("setStudentActive", {{"id", ann["id"]}, {"active", true}});
  EXPECT_EQ(same["active"], 1);
  EXPECT_EQ(same["updated_at"], "2026-03-09T00:00:00+00:00");
  Json off = ok("setStudentActive", {{"id", ann["id"]}, {"active", false}});
  EXPECT_EQ(off["active"], 0);
  // With the two members that may change taken out of both objects, the rest must be equal, which
  // covers the other fields without naming them.
  off.erase("active");
  off.erase("updated_at");
  ann.erase("active");
  ann.erase("updated_at");
  EXPECT_EQ(off, ann);

  // The flag is stored and returned as 1 or 0, but it has to be sent as a JSON boolean. A missing
  // flag is an error too, with no default.
  EXPECT_EQ(refused("setStudentActive", {{"id", ann["id"]}, {"active", 1}}),
            "VALIDATION: invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(refused("setStudentActive", {{"id", ann["id"]}}), "VALIDATION: missing field `active`");
  EXPECT_EQ(refused("setStudentActive", {{"id", "nope"}, {"active", true}}), "NOT_FOUND: Record no longer exists.");
  // Inactive students stay in the list.
  EXPECT_EQ(ok("listStudents").size(), 1u);
}

TEST_F(StudentsTest, ListingIsByNameWithoutRegardToCase) {
  // With no students the answer is an empty list, not null and not an error.
  EXPECT_EQ(ok("listStudents"), Json::array());
  // Added out of order and in mixed case: plain byte order would put Bea first, ahead of anna and
  // carl.
  for (const char* name : {"carl", "Bea", "anna"}) add_student(name);
  Json listed = ok("listStudents");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["name"], "anna");
  EXPECT_EQ(listed[1]["name"], "Bea");
  EXPECT_EQ(listed[2]["name"], "carl");
}

// A Json object holds each member name once, so a repeat cannot be sent as test input. The names
// of repeated members are set on the repository by hand instead.
TEST_F(StudentsTest, ARepeatedMemberOfTheRawInputIsRefused) {
  {
    // The inner braces let go of the repository before the next call goes through the router.
    auto repository = lock_repository(*state_);
    (*repository)->repeated_input_members = {"email"};
  }
  EXPECT_EQ(refused("addStudent", {{"name", "Ann"}}), "VALIDATION: duplicate field `email`");
  {
    // This assignment replaces the earlier list, so "email" no longer counts as repeated and only
    // "photo" does.
    auto repository = lock_repository(*state_);
    (*repository)->repeated_input_members = {"photo"};  // read from the raw input, not by the record
  }
  EXPECT_EQ(ok("addStudent", {{"name", "Ann"}})["name"], "Ann");
  // Only the second call stored a student; the one refused for its repeated member left nothing.
  EXPECT_EQ(count("students"), 1);
}

// ---- photos ----

class StudentPhotoTest : public testing::RecordsFixture {
 protected:
  // Returns the raw result, so a test can expect either outcome. The name always ends in .jpg,
  // whatever the bytes are, so the cases below are told apart by content and not by extension.
  OpResult add_with_photo(const Bytes& file) {
    return call("addStudent", {{"name", "Ann"}, {"photo", testing::upload(file, "photo.jpg")}});
  }
};

// A picture is refused together with the student it came with: the save must not leave a student
// without the photo, or an attachment that belongs to nobody.
TEST_F(StudentPhotoTest, RefusedPicturesLeaveNoStudentAndNoAttachment) {
  using namespace testing;
  const std::string animated = "INVALID_IMAGE: Animated images are unsupported.";
  struct Case {
    const char* what;
    // A function and not the bytes, so each file is built only when its case runs and a failure
    // while building it falls under that case's trace.
    std::function<Bytes()> file;
    std::string answer;
  };
  // A GIF gets the same answer with one frame or three, so its format is refused whether or not it
  // moves. PNG and WebP are accepted formats, and there the animation itself is the reason.
  const std::vector<Case> cases = {
      {"animated png", [] { return with_chunk(png_of(picture(40, 20)), animation_control(), true); }, animated},
      {"animated webp", [] { return webp_of(frames(32, 32, 3)); }, animated},
      {"gif", [] { return take_blob(picture(8, 8).gifsave_buffer()); }, "INVALID_IMAGE: Choose JPEG, PNG or WebP."},
      {"animated gif", [] { return take_blob(frames(32, 32, 3).gifsave_buffer()); },
       "INVALID_IMAGE: Choose JPEG, PNG or WebP."},
      {"truncated jpeg",
       [] {
         Bytes file = jpeg_of(picture(800, 600));
         // Half of the file keeps the start that marks it as a JPEG, so it is recognised and fails
         // only when the picture is decoded.
         file.resize(file.size() / 2);
         return file;
       },
       "INVALID_IMAGE: Cannot decode image."},
      {"a pdf", [] { return make_pdf(1); }, "INVALID_IMAGE: Choose a JPEG, PNG or WebP image."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(add_with_photo(c.file()), error_result(c.answer));
  }
  // A photo that is not an object has no data member to read, which is a different refusal from
  // data that is present but malformed.
  EXPECT_EQ(refused("addStudent", {{"name", "Ann"}, {"photo", "not an upload"}}), "VALIDATION: Missing attachment data.");
  EXPECT_EQ(refused("addStudent", {{"name", "Ann"}, {"photo", {{"data", "iVBORw0KGgo"}}}}),
            "INVALID_FILE: Invalid attachment data.");
  // Checked once after all the cases: a single leftover row from any of them would show here.
  EXPECT_EQ(count("students"), 0);
  EXPECT_EQ(count("attachments"), 0);
}

TEST_F(StudentPhotoTest, ASidewaysPhotoIsStoredUprightWithItsThumbnail) {
  // 400 x 300 with EXIF orientation 6 ("turn a quarter clockwise"): stored 384 x 512.
  vips::VImage sideways = testing::picture(400, 300);
  // Sets only the metadata; the pixels still lie 400 wide and 300 high, so the turn has to be made
  // when the photo is stored.
  sideways.set(VIPS_META_ORIENTATION, 6);
  auto added = add_with_photo(testing::jpeg_of(sideways));
  ASSERT_TRUE(added.has_value()) << added.error();
  const Json photo_id = (*added)["photo_id"];
  // The id must be text before it is used to fetch the attachment, otherwise the calls below would
  // fail for a less clear reason.
  ASSERT_TRUE(photo_id.is_string());

  Json full = ok("getAttachment", {{"id", photo_id}});
  // The JPEG was stored as a PNG, yet the attachment keeps the name it was uploaded under,
  // "photo.jpg".
  EXPECT_EQ(full["mime"], "image/png");
  EXPECT_EQ(full["name"], "photo.jpg");
  auto picture = testing::read_png(testing::unbase64(full["data"]));
  // Upright the picture is 300 x 400. Scaled by 1.28 to a height of 512 it becomes 384 wide;
  // without the turn the width would be the larger side.
  EXPECT_EQ(picture.width, 384);
  EXPECT_EQ(picture.height, 512);

  Json thumbnail = ok("getAttachment", {{"id", photo_id}, {"thumbnail", true}});
  EXPECT_EQ(thumbnail["mime"], "image/png");
  auto small = testing::read_png(testing::unbase64(thumbnail["data"]));
  // The thumbnail keeps the same proportions: 96 high is 0.24 of 400, and 0.24 of 300 is 72.
  EXPECT_EQ(small.width, 72);
  EXPECT_EQ(small.height, 96);
  // Only a JSON true asks for the thumbnail.
  EXPECT_EQ(ok("getAttachment", {{"id", photo_id}, {"thumbnail", "yes"}}), full);
}

// Three inputs are told apart: no photo member keeps the photo, an upload replaces it and null
// clears it.
TEST_F(StudentPhotoTest, AReplacedOrClearedPhotoIsDeletedWithTheSave) {
  const Bytes png = testing::png_of(testing::picture(60, 30));
  Json ann = ok("addStudent", {{"name", "Ann"}, {"photo", testing::upload(png)}});
  const std::string first = ann["photo_id"];

  // Without `photo` the photo stays.
  EXPECT_EQ(ok("updateStudent", {{"id", ann["id"]}, {"name", "Ann"}})["photo_id"], first);
  // The same bytes are sent again and still get a new attachment with its own id.
  Json replaced = ok("updateStudent", {{"id", ann["id"]}, {"name", "Ann"}, {"photo", testing::upload(png)}});
  ASSERT_TRUE(replaced["photo_id"].is_string());
  EXPECT_NE(replaced["photo_id"], first);
  // The count stays at one because the old attachment is deleted in the save that stores the new
  // one.
  EXPECT_EQ(count("attachments"), 1);
  EXPECT_EQ(refused("getAttachment", {{"id", first}}), "NOT_FOUND: Record no longer exists.");

  // A failed replacement keeps the stored photo.
  EXPECT_EQ(refused("updateStudent", {{"id", ann["id"]}, {"name", "Ann"}, {"photo", testing::upload(testing::make_pdf(1))}}),
            "INVALID_IMAGE: Choose a JPEG, PNG or WebP image.");
  // The student still points to the replacement, so a refused file does not clear the photo it was
  // meant to replace.
  EXPECT_EQ(row("students", ann["id"])["photo_id"], replaced["photo_id"]);

  // Null is accepted on an update as the way to remove a photo, and the attachment's row goes with
  // it.
  EXPECT_TRUE(ok("updateStudent", {{"id", ann["id"]}, {"name", "Ann"}, {"photo", nullptr}})["photo_id"].is_null());
  EXPECT_EQ(count("attachments"), 0);
}

}  // namespace
}  // namespace quill
