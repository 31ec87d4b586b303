// Teachers through the router: fields, subject links that classes still need, photos and
// qualifications with their PDF proofs, all saved or refused as one.
#include <gtest/gtest.h>

#include "academic/records_fixture.h"
#include "uploads/image_fixtures.h"

namespace quill {
namespace {

using testing::utc;

// The apostrophe is the typographic U+2019, so an answer written with a plain ASCII one would not
// match.
constexpr const char* kInUse = "SUBJECT_IN_USE: Reassign this teacher\u2019s classes before removing their subject.";

// Adds an input that passes the field checks and a picture of the four tables a teacher save
// touches. Tests typically spoil or extend one member of the input, call a method, and compare the
// answer or the tables. Refusals matter as much as successes here, because a teacher, its links,
// its photo and its proofs must be stored together or not at all.
class TeachersTest : public testing::RecordsFixture {
 protected:
  // Has the required fields and nothing else. Updates must add the id themselves, and the absence
  // of subjectIds or qualifications has its own meaning there, so adding either one here would
  // change what several tests check.
  Json teacher_input(const std::string& name) {
    return Json{{"name", name}, {"email", "t@example.com"}, {"phone", "+94771234567"}, {"phoneCountry", "LK"}};
  }
  // Everything a failed save must leave as it was.
  Json snapshot() {
    // The fixed orders make two snapshots comparable with ==. Attachment contents enter as their
    // length, so a change of bytes at equal length under the same id and name would not show.
    return Json{{"teachers", rows("SELECT * FROM teachers ORDER BY id")},
                {"links", rows("SELECT * FROM teacher_subjects ORDER BY teacher_id,subject_id")},
                {"qualifications", rows("SELECT * FROM teacher_qualifications ORDER BY rowid")},
                {"attachments", rows("SELECT id,name,length(content) AS size FROM attachments ORDER BY id")}};
  }
};

TEST_F(TeachersTest, AddAnswersTheRowWithItsSubjectsAndQualifications) {
  set_now(utc(2026, 3, 4));
  const std::string maths = add_subject("Maths");
  const Bytes proof = testing::make_pdf(2);
  Json input = teacher_input("  Tina  ");
  input["email"] = " Tina@Example.com ";
  // The same subject is sent twice. The answer to the add repeats the list as sent, while the
  // listing at the end of the test shows the single stored link.
  input["subjectIds"] = {maths, maths};
  input["photo"] = testing::upload(testing::png_of(testing::picture(30, 30)));
  // The first entry fills each member, with blanks around the title and the file name to be
  // trimmed. The second has a null year and no proof, to show what an incomplete entry answers.
  input["qualifications"] = {{{"title", " BSc "}, {"institution", "Colombo"}, {"year", 2020}, {"notes", ""},
                              {"proof", testing::upload(proof, " degree.pdf ")}},
                             {{"title", "MSc"}, {"year", nullptr}}};
  Json added = ok("addTeacher", input);
  EXPECT_EQ(added["name"], "Tina");
  EXPECT_EQ(added["email"], "tina@example.com");
  EXPECT_EQ(added["active"], 1);
  EXPECT_EQ(added["created_at"], "2026-03-04T00:00:00+00:00");
  EXPECT_EQ(added["subject_ids"], Json::array({maths, maths}));
  EXPECT_TRUE(added["photo_id"].is_string());
  ASSERT_EQ(added["qualifications"].size(), 2u);
  // The names differ between input and answer: year comes back as completion_year, and the proof
  // as its id, name and size. The size is that of the decoded file, not of its base64 text.
  const Json& first = added["qualifications"][0];
  EXPECT_EQ(first["title"], "BSc");
  EXPECT_EQ(first["completion_year"], 2020);
  EXPECT_EQ(first["proof_name"], "degree.pdf");
  EXPECT_EQ(first["proof_size"], proof.size());
  EXPECT_EQ(first["teacher_id"], added["id"]);
  // An entry without a proof or year keeps those members and sets them to null, so a reader can
  // rely on their presence; the count of nine below pins that.
  const Json& second = added["qualifications"][1];
  EXPECT_TRUE(second["completion_year"].is_null());
  EXPECT_TRUE(second["proof_id"].is_null());
  EXPECT_TRUE(second["proof_name"].is_null());
  EXPECT_TRUE(second["proof_size"].is_null());
  EXPECT_EQ(second.size(), 9u);

  // The proof opens as the document itself, thumbnail or not.
  Json document = ok("getAttachment", {{"id", first["proof_id"]}, {"thumbnail", true}});
  EXPECT_EQ(document["mime"], "application/pdf");
  EXPECT_EQ(testing::unbase64(document["data"]), proof);

  Json listed = ok("listTeachers");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["subject_ids"], Json::array({maths}));
  EXPECT_EQ(listed[0]["qualifications"], added["qualifications"]);
}

TEST_F(TeachersTest, FieldChecksAnswerInTheirOrder) {
  const std::string required_email = "VALIDATION: Email is required.";
  struct Case {
    const char* what;
    Json input;
    std::string answer;
  };
  // Each of these inputs is a fresh valid one with a single defect, so the answer can be traced to
  // that defect.
  Json no_email = teacher_input("T");
  no_email.erase("email");
  Json no_phone = teacher_input("T");
  no_phone.erase("phone");
  Json null_subjects = teacher_input("T");
  null_subjects["subjectIds"] = nullptr;
  Json bad_email = teacher_input("T");
  bad_email["email"] = "t@example";
  // The row without a name also has a malformed email and no phone, yet the name is reported, so
  // it is checked first. Wrong types are refused before the contents of the fields.
  const std::vector<Case> cases = {
      {"not an object", nullptr, "VALIDATION: invalid type: null, expected struct TeacherInput"},
      {"null subject list", null_subjects, "VALIDATION: invalid type: null, expected a sequence"},
      {"no name", Json{{"email", "x"}}, "VALIDATION: Full name is required."},
      {"no email", no_email, required_email},
      {"bad email", bad_email, "VALIDATION: Enter a valid email address."},
      {"no phone", no_phone, "VALIDATION: Phone is required."},
      {"unknown subject", [&] {
         // All but the subject is valid here, including a photo and a proof. This save therefore
         // has files that could be left behind when the subject turns out to be unknown.
         Json input = teacher_input("T");
         input["subjectIds"] = {"nope"};
         input["photo"] = testing::upload(testing::png_of(testing::picture(10, 10)));
         input["qualifications"] = {{{"title", "BSc"}, {"proof", testing::upload(testing::make_pdf(1))}}};
         return input;
       }(),
       "NOT_FOUND: Record no longer exists."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refused("addTeacher", c.input), c.answer);
  }
  // After all the refusals the four tables are still empty, attachments included.
  EXPECT_EQ(snapshot(), (Json{{"teachers", Json::array()}, {"links", Json::array()},
                              {"qualifications", Json::array()}, {"attachments", Json::array()}}));
  // Two teachers may share an email address.
  add_teacher("One");
  add_teacher("Two");
  EXPECT_EQ(count("teachers"), 2);
}

TEST_F(TeachersTest, ProofsThatAreLockedEmptyOrNoPdfLeaveNoTeacherBehind) {
  struct Case {
    const char* what;
    Bytes file;
    std::string answer;
  };
  // The two encrypted files get different answers: one cannot be opened without its password,
  // while the other opens with an empty one and is refused for being encrypted. A PDF without
  // pages shares that second answer, and a file of another type has its own.
  const std::vector<Case> cases = {
      {"locked with a password", testing::encrypted_pdf("user-secret"), "INVALID_PDF: Invalid or encrypted PDF."},
      {"encrypted, opens without a password", testing::encrypted_pdf(""),
       "INVALID_PDF: Choose an unencrypted PDF with pages."},
      {"no pages", testing::make_pdf(0), "INVALID_PDF: Choose an unencrypted PDF with pages."},
      {"a jpeg", testing::jpeg_of(testing::picture(20, 20)), "INVALID_PDF: Choose a PDF document."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json input = teacher_input("T");
    // The title is valid, so the file alone decides. The outer braces build an array and the inner
    // ones its single object.
    input["qualifications"] = {{{"title", "BSc"}, {"proof", testing::upload(c.file)}}};
    EXPECT_EQ(refused("addTeacher", input), c.answer);
  }
  // Three tables are counted because a proof touches each of them: the teacher, the qualification
  // row and the stored file.
  EXPECT_EQ(count("teachers"), 0);
  EXPECT_EQ(count("teacher_qualifications"), 0);
  EXPECT_EQ(count("attachments"), 0);
}

TEST_F(TeachersTest, QualificationEntriesAreCheckedOneByOne) {
  // The clock and the cases share this value because the upper bound follows the current year:
  // 2027 is refused and 2026 accepted, whatever the date on the machine running the test.
  const int year = 2026;
  set_now(utc(year, 6, 1));
  const std::string id = add_teacher("T");
  // Blank entries are dropped on saving, but they count towards the limit of five first, so six of
  // them are refused.
  Json six = Json::array();
  for (int i = 0; i < 6; ++i) six.push_back(Json::object());
  struct Case {
    const char* what;
    Json qualifications;
    std::string answer;
  };
  // A year must be a JSON integer from 1900 to the current year. 2020.0 is refused because it is a
  // floating-point value, though a whole one. The 23-digit year is parsed from text since no
  // integer literal can hold it. 18446744073709551615 is the largest unsigned 64-bit value and
  // would become -1 if cast to a signed one. The second-entry row shows that a valid first entry
  // does not end the checking, and that notes alone make an entry count as filled in.
  const std::vector<Case> cases = {
      {"six, even blank ones", six, "VALIDATION: Up to five qualifications are allowed."},
      {"not a list", Json::object(), "VALIDATION: Invalid qualifications."},
      {"null", nullptr, "VALIDATION: Invalid qualifications."},
      {"only a year", {{{"year", 2019}}}, "VALIDATION: Qualification title is required."},
      {"year 1899", {{{"title", "A"}, {"year", 1899}}}, "VALIDATION: Invalid completion year."},
      {"next year", {{{"title", "A"}, {"year", year + 1}}}, "VALIDATION: Invalid completion year."},
      {"year as text", {{{"title", "A"}, {"year", "2020"}}}, "VALIDATION: Invalid completion year."},
      {"year with a fraction", {{{"title", "A"}, {"year", 2020.5}}}, "VALIDATION: Invalid completion year."},
      {"year written with a point", {{{"title", "A"}, {"year", 2020.0}}}, "VALIDATION: Invalid completion year."},
      {"year beyond any integer", {{{"title", "A"}, {"year", Json::parse("99999999999999999999999")}}},
       "VALIDATION: Invalid completion year."},
      {"huge unsigned year", {{{"title", "A"}, {"year", 18446744073709551615ull}}}, "VALIDATION: Invalid completion year."},
      {"negative year", {{{"title", "A"}, {"year", -2020}}}, "VALIDATION: Invalid completion year."},
      {"long title", {{{"title", std::string(201, 't')}}}, "VALIDATION: Qualification title must be at most 200 characters."},
      {"long institution", {{{"title", "A"}, {"institution", std::string(201, 'i')}}},
       "VALIDATION: Institution must be at most 200 characters."},
      {"long notes", {{{"title", "A"}, {"notes", std::string(2001, 'n')}}},
       "VALIDATION: Notes must be at most 2000 characters."},
      {"second entry", {{{"title", "A"}}, {{"title", ""}, {"notes", "x"}}}, "VALIDATION: Qualification title is required."},
      {"unknown proof id", {{{"title", "A"}, {"proofId", "nope"}}}, "INVALID_ATTACHMENT: Proof does not belong to this teacher."},
      {"proof not an upload", {{{"title", "A"}, {"proof", "x"}}}, "VALIDATION: Missing attachment data."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case updates the same stored teacher with otherwise valid fields, so the qualifications
    // alone cause the refusal.
    Json input = teacher_input("T");
    input["id"] = id;
    input["qualifications"] = c.qualifications;
    EXPECT_EQ(refused("updateTeacher", input), c.answer);
  }

  Json input = teacher_input("T");
  input["id"] = id;
  // Five entries, just within the limit. The empty object, the one with nothing but blanks and
  // nulls, and the plain string are skipped without an error. The last two use the lowest and
  // highest accepted years.
  input["qualifications"] = {Json::object(),
                             {{"title", " "}, {"institution", "\t"}, {"notes", ""}, {"year", nullptr}, {"proof", nullptr},
                              {"proofId", nullptr}},
                             "not an entry",
                             {{"title", "PhD"}, {"year", 1900}},
                             {{"title", "MSc"}, {"year", year}, {"institution", 7}}};
  Json saved = ok("updateTeacher", input);
  // The two filled entries remain, in the order sent. The institution sent as the number 7 is read
  // as empty text instead of being refused.
  ASSERT_EQ(saved["qualifications"].size(), 2u);
  EXPECT_EQ(saved["qualifications"][0]["completion_year"], 1900);
  EXPECT_EQ(saved["qualifications"][1]["completion_year"], year);
  EXPECT_EQ(saved["qualifications"][1]["institution"], "");
}

TEST_F(TeachersTest, ProofsSurviveOnlyWhenNamedAgain) {
  Json input = teacher_input("T");
  input["qualifications"] = {{{"title", "BSc"}, {"proof", testing::upload(testing::make_pdf(1), "bsc.pdf")}},
                             {{"title", "MSc"}, {"proof", testing::upload(testing::make_pdf(2), "msc.pdf")}}};
  Json added = ok("addTeacher", input);
  const Json bsc = added["qualifications"][0]["proof_id"];
  const Json msc = added["qualifications"][1]["proof_id"];
  // A second teacher with a proof of its own. It supplies an id the first teacher may not name,
  // and it accounts for one attachment in each count below.
  const Json other = ok("addTeacher", [&] {
    Json o = teacher_input("Other");
    o["qualifications"] = {{{"title", "BA"}, {"proof", testing::upload(testing::make_pdf(1))}}};
    return o;
  }())["qualifications"][0]["proof_id"];

  // Sending the list back with each proof named keeps them, with new row ids.
  input = teacher_input("T");
  // The input was built anew above so that the first uploads are not sent again; from here on the
  // proofs are named by id.
  input["id"] = added["id"];
  input["qualifications"] = {{{"title", "BSc"}, {"proofId", bsc}}, {{"title", "MSc"}, {"proofId", msc}}};
  Json kept = ok("updateTeacher", input);
  EXPECT_EQ(kept["qualifications"][0]["proof_id"], bsc);
  EXPECT_EQ(kept["qualifications"][1]["proof_id"], msc);
  // The qualification rows are replaced on each save that sends a list, so their ids must not be
  // held on to; the proof ids are the stable ones. Three attachments remain: the two kept here and
  // the other teacher's.
  EXPECT_NE(kept["qualifications"][0]["id"], added["qualifications"][0]["id"]);
  EXPECT_EQ(count("attachments"), 3);

  // Another teacher's proof, or a proof uploaded earlier in the same save, cannot be named.
  input["qualifications"] = {{{"title", "BSc"}, {"proofId", other}}};
  EXPECT_EQ(refused("updateTeacher", input), "INVALID_ATTACHMENT: Proof does not belong to this teacher.");
  // Without the member the qualifications stay.
  input.erase("qualifications");
  // The comparison includes the row ids, so leaving the member out does not even rewrite the rows.
  // It also shows that the refused save just before changed nothing.
  EXPECT_EQ(ok("updateTeacher", input)["qualifications"], kept["qualifications"]);

  // A new upload wins over proofId; both entries may keep the same proof; the MSc proof goes.
  input["qualifications"] = {{{"title", "BSc"}, {"proofId", bsc}},
                             {{"title", "BSc copy"}, {"proofId", bsc}},
                             {{"title", "PhD"}, {"proofId", msc}, {"proof", testing::upload(testing::make_pdf(3))}}};
  // The count goes from three to three: the MSc file leaves, the PhD upload arrives, and the BSc
  // file stays once although two entries share it. Naming msc beside an upload does not keep it.
  Json replaced = ok("updateTeacher", input);
  EXPECT_EQ(replaced["qualifications"][1]["proof_id"], bsc);
  EXPECT_NE(replaced["qualifications"][2]["proof_id"], msc);
  // The unchanged count alone would not reveal the swap, so the old file is looked up by its id.
  EXPECT_TRUE(row("attachments", msc).is_null());
  EXPECT_EQ(count("attachments"), 3);

  // An empty list removes every qualification and its proofs.
  input["qualifications"] = Json::array();
  EXPECT_EQ(ok("updateTeacher", input)["qualifications"], Json::array());
  EXPECT_EQ(count("attachments"), 1);  // the other teacher's
}

TEST_F(TeachersTest, SubjectLinksThatAClassStillUsesCannotBeRemoved) {
  const std::string a = add_subject("A");
  const std::string b = add_subject("B");
  Json input = teacher_input("T");
  input["subjectIds"] = {a};
  input["photo"] = testing::upload(testing::png_of(testing::picture(20, 20)));
  input["qualifications"] = {{{"title", "BSc"}}};
  Json added = ok("addTeacher", input);
  // Ties the teacher to subject A through a class; from now on the link to A is in use, while a
  // link to B would be free.
  add_class("A class", a, added["id"]);
  // Taken after the class is added and before the first refusal, so it holds the state that all
  // the refusals must preserve.
  const Json before = snapshot();

  // Changes the name, links, photo and qualifications at once. If a part were saved before the
  // class check refused the rest, the snapshot would differ.
  Json update = teacher_input("Renamed");
  update["id"] = added["id"];
  update["subjectIds"] = {b};
  update["photo"] = nullptr;
  update["qualifications"] = Json::array();
  EXPECT_EQ(refused("updateTeacher", update), kInUse);
  // Leaving subjectIds out of an update means an empty list, so it would remove the link to A.
  // Qualifications behave differently: left out, they stay.
  update.erase("subjectIds");
  EXPECT_EQ(refused("updateTeacher", update), kInUse);
  // The rule also holds for the method that changes nothing but the links.
  EXPECT_EQ(refused("setTeacherSubjects", {{"id", added["id"]}, {"subjectIds", Json::array()}}), kInUse);
  // An unknown subject is reported before the class check.
  EXPECT_EQ(refused("setTeacherSubjects", {{"id", added["id"]}, {"subjectIds", {"nope"}}}),
            "NOT_FOUND: Record no longer exists.");
  EXPECT_EQ(snapshot(), before);

  // With A kept in the list, the same update goes through. The null photo removes the stored
  // picture, and as the BSc had no proof, no attachment is left.
  update["subjectIds"] = {a, b};
  Json saved = ok("updateTeacher", update);
  EXPECT_EQ(saved["name"], "Renamed");
  EXPECT_TRUE(saved["photo_id"].is_null());
  EXPECT_EQ(saved["qualifications"], Json::array());
  EXPECT_EQ(count("attachments"), 0);
  // This method answers a plain true instead of the teacher's row. B can be dropped because no
  // class of this teacher uses it.
  EXPECT_EQ(ok("setTeacherSubjects", {{"id", added["id"]}, {"subjectIds", {a}}}), true);
  // The expected JSON is spliced from two raw string pieces around the id, giving an array with
  // one row.
  EXPECT_EQ(rows("SELECT subject_id FROM teacher_subjects"), Json::parse(R"([{"subject_id":")" + a + R"("}])"));

  // A class without a subject is covered by no list.
  ASSERT_TRUE(execute(db(), "UPDATE classes SET subject_id=NULL").has_value());
  // Naming both subjects does not help, since a NULL subject equals neither of them.
  EXPECT_EQ(refused("setTeacherSubjects", {{"id", added["id"]}, {"subjectIds", {a, b}}}), kInUse);
  // A teacher without classes may drop every link, also by leaving the list out.
  ASSERT_TRUE(execute(db(), "UPDATE classes SET instructor_id=NULL").has_value());
  update.erase("subjectIds");
  // The list that was refused while the class named this teacher is accepted now that the class
  // has no instructor.
  EXPECT_EQ(ok("updateTeacher", update)["subject_ids"], Json::array());
  EXPECT_EQ(count("teacher_subjects"), 0);
}

TEST_F(TeachersTest, SubjectListAndActivationChecks) {
  const std::string id = add_teacher("T");
  // Here a missing list is an error, whereas updateTeacher reads it as empty. A caller who wants
  // to clear the links has to send an empty array.
  EXPECT_EQ(refused("setTeacherSubjects", {{"id", id}}), "VALIDATION: missing field `subjectIds`");
  EXPECT_EQ(refused("setTeacherSubjects", {{"id", id}, {"subjectIds", nullptr}}),
            "VALIDATION: invalid type: null, expected a sequence");
  EXPECT_EQ(refused("setTeacherSubjects", {{"subjectIds", Json::array()}}), "VALIDATION: missing field `id`");
  EXPECT_EQ(refused("setTeacherSubjects", {{"id", "nope"}, {"subjectIds", Json::array()}}),
            "NOT_FOUND: Record no longer exists.");

  // Moved so that updated_at can be seen to come from this call and not from the add.
  set_now(utc(2026, 4, 1));
  // The flag is sent as a boolean and comes back as 0 or 1. The answer is the teacher's row
  // without the subject list that add and update attach.
  Json off = ok("setTeacherActive", {{"id", id}, {"active", false}});
  EXPECT_EQ(off["active"], 0);
  EXPECT_EQ(off["updated_at"], "2026-04-01T00:00:00+00:00");
  EXPECT_FALSE(off.contains("subject_ids"));
  EXPECT_EQ(refused("setTeacherActive", {{"id", "nope"}, {"active", true}}), "NOT_FOUND: Record no longer exists.");
  // A deactivated teacher can still be edited.
  Json update = teacher_input("Still here");
  update["id"] = id;
  // The update input has no active member, and the stored 0 survives; editing does not reactivate
  // a teacher.
  EXPECT_EQ(ok("updateTeacher", update)["active"], 0);
}

TEST_F(TeachersTest, AStoredPhoneIsKeptWhenSentBackUnchanged) {
  const std::string id = add_teacher("T");
  // Written straight to the table because the router refuses a new number of this form, as the
  // changed one below shows.
  ASSERT_TRUE(execute(db(), "UPDATE teachers SET phone='077 123' WHERE id=?", {id}).has_value());
  Json update = teacher_input("T");
  update["id"] = id;
  // Identical to the stored text, so it is accepted even though it would fail as a new number.
  update["phone"] = "077 123";
  EXPECT_EQ(ok("updateTeacher", update)["phone"], "077 123");
  // One digit differs, which makes it a new number that has to pass the full check.
  update["phone"] = "077 124";
  EXPECT_EQ(refused("updateTeacher", update),
            "VALIDATION: Choose a country and enter a valid international phone number.");
  // A missing phone does not fall back on the stored one.
  update.erase("phone");
  EXPECT_EQ(refused("updateTeacher", update), "VALIDATION: Phone is required.");
}

TEST_F(TeachersTest, ARepeatedMemberOfTheRawInputIsRefused) {
  {
    // The inner block ends the life of this handle before the next call, so that call does not run
    // while the test still holds the repository.
    auto repository = lock_repository(*state_);
    (*repository)->repeated_input_members = {"subjectIds"};
  }
  // The input sent here has no subjectIds at all. A Json object holds one value per name and
  // cannot show a repetition, so the refusal rests on the list of repeated names set above.
  EXPECT_EQ(refused("addTeacher", teacher_input("T")), "VALIDATION: duplicate field `subjectIds`");
  EXPECT_EQ(count("teachers"), 0);
}

}  // namespace
}  // namespace quill
