// Stored files: the name rules of an upload, reading a file back, the totals and the clean-up.
#include "uploads/attachments.h"

#include <gtest/gtest.h>

#include "academic/records_fixture.h"
#include "uploads/image_fixtures.h"

namespace quill {
namespace {

// Calls the storage functions directly, since these tests need to store files without an operation
// around them. Each helper releases the repository lock on return, so that a following ok() or
// row() can take it.
class AttachmentsTest : public testing::RecordsFixture {
 protected:
  std::expected<std::string, std::string> store(const Json& upload, const std::string& kind) {
    auto repository = lock_repository(*state_);
    return store_attachment(**repository, upload, kind);
  }
  std::expected<void, std::string> clean() {
    auto repository = lock_repository(*state_);
    return delete_orphan_attachments(**repository);
  }
};

// A missing or non-text name falls back to "Attachment", while a name that is present but blank is
// refused. The last case has both a bad file and a bad name, and the file's error must win.
TEST_F(AttachmentsTest, TheFileNameIsCheckedAfterTheFile) {
  const std::string pdf = testing::base64(testing::make_pdf(1));
  struct Case {
    const char* what;
    Json upload;
    std::string stored_name;  // empty: refused with `answer`
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"no name", {{"data", pdf}}, "Attachment", ""},
      {"name not text", {{"data", pdf}, {"name", 4}}, "Attachment", ""},
      {"blanks around", {{"data", pdf}, {"name", "  proof.pdf \n"}}, "proof.pdf", ""},
      {"200 characters", {{"data", pdf}, {"name", std::string(200, 'n')}}, std::string(200, 'n'), ""},
      {"empty", {{"data", pdf}, {"name", ""}}, "", "VALIDATION: File name is required."},
      {"blank", {{"data", pdf}, {"name", "   "}}, "", "VALIDATION: File name is required."},
      {"201 characters", {{"data", pdf}, {"name", std::string(201, 'n')}}, "",
       "VALIDATION: File name must be at most 200 characters."},
      {"bad file and bad name", {{"data", "!!!!"}, {"name", ""}}, "", "INVALID_FILE: Invalid attachment data."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto stored = store(c.upload, "pdf");
    // An empty stored_name marks a case that must be refused; the whole error text is compared.
    if (c.stored_name.empty()) {
      EXPECT_EQ(stored, std::unexpected(c.answer));
    } else {
      ASSERT_TRUE(stored.has_value()) << stored.error();
      // The answer is the new row's id, 36 characters as in the text form of a UUID.
      EXPECT_EQ(stored->size(), 36u);
      EXPECT_EQ(row("attachments", *stored)["name"], c.stored_name);
      EXPECT_EQ(row("attachments", *stored)["mime"], "application/pdf");
    }
  }
  // Four of the eight cases are accepted; the refused ones must leave no row behind.
  EXPECT_EQ(count("attachments"), 4);
}

TEST_F(AttachmentsTest, ReadingBackAnswersTheFileOrItsThumbnail) {
  const Bytes pdf = testing::make_pdf(1);
  const std::string document = *store(testing::upload(pdf, "proof.pdf"), "pdf");
  const std::string picture = *store(testing::upload(testing::png_of(testing::picture(2000, 1000)), "logo.png"), "logo");

  Json full = ok("getAttachment", {{"id", picture}});
  EXPECT_EQ(full["name"], "logo.png");
  // The 2000 x 1000 picture is stored scaled to a longer side of 1024, so its height becomes 1000
  // * 1024 / 2000 = 512.
  auto logo = testing::read_png(testing::unbase64(full["data"]));
  EXPECT_EQ(logo.width, 1024);
  EXPECT_EQ(logo.height, 512);
  // The thumbnail keeps the same 2:1 shape with a longer side of 96, hence 48 high.
  auto thumbnail = testing::read_png(testing::unbase64(ok("getAttachment", {{"id", picture}, {"thumbnail", true}})["data"]));
  EXPECT_EQ(thumbnail.width, 96);
  EXPECT_EQ(thumbnail.height, 48);

  // Asking for the thumbnail of a PDF answers the whole document under its own type.
  Json proof = ok("getAttachment", {{"id", document}, {"thumbnail", true}});
  EXPECT_EQ(proof, (Json{{"data", testing::base64(pdf)}, {"mime", "application/pdf"}, {"name", "proof.pdf"}}));

  // An id that names nothing is reported as such, not as a database failure.
  for (const Json& input : {Json{{"id", "nope"}}, Json{{"id", ""}}, Json::object(), Json{{"id", 3}}, Json(nullptr)}) {
    SCOPED_TRACE(input.dump());
    EXPECT_EQ(refused("getAttachment", input), "NOT_FOUND: Record no longer exists.");
  }
}

TEST_F(AttachmentsTest, StorageTotalsCountContentsAndThumbnails) {
  // In SQL a sum over no rows is null, yet an empty store must answer 0 bytes.
  EXPECT_EQ(ok("attachmentStorage"), (Json{{"bytes", 0}, {"count", 0}}));
  const std::string document = *store(testing::upload(testing::make_pdf(1)), "pdf");
  const std::string photo = *store(testing::upload(testing::jpeg_of(testing::picture(50, 50))), "photo");
  // The expected total comes from the stored lengths, not from the uploads, because a picture's
  // stored bytes can differ from those sent. sum() skips nulls, so a file without a thumbnail
  // would add nothing.
  const Json sizes = rows("SELECT sum(length(content)) AS content,sum(length(thumbnail)) AS thumbnail FROM attachments");
  EXPECT_EQ(ok("attachmentStorage"),
            (Json{{"bytes", sizes[0]["content"].get<std::int64_t>() + sizes[0]["thumbnail"].get<std::int64_t>()},
                  {"count", 2}}));
}

// Two ways of referring to a file are covered: a student's photo and the logo of a receipt
// template.
TEST_F(AttachmentsTest, CleanUpKeepsEveryFileSomethingStillRefersTo) {
  const Json png = testing::upload(testing::png_of(testing::picture(20, 20)));
  // Neither of these two files is referred to by any row, so both are due for removal at the next
  // clean-up.
  const std::string logo = *store(png, "logo");
  const std::string orphan = *store(png, "photo");
  const std::string student_photo = ok("addStudent", {{"name", "Ann"}, {"photo", png}})["photo_id"];
  // Saving the student already removed the file nobody refers to.
  EXPECT_TRUE(row("attachments", orphan).is_null());
  EXPECT_TRUE(row("attachments", logo).is_null());

  // Stored only after the student was added, whose clean-up would have removed it while no
  // template named it yet.
  const std::string kept_logo = *store(png, "logo");
  ASSERT_TRUE(execute(db(), "INSERT INTO receipt_templates(version,document,logo_id) VALUES(1,'{}',?)", {kept_logo})
                  .has_value());
  // Each file left now has something that refers to it, so this clean-up must delete nothing.
  ASSERT_TRUE(clean().has_value());
  EXPECT_FALSE(row("attachments", kept_logo).is_null());
  EXPECT_FALSE(row("attachments", student_photo).is_null());
  // The two are the template's logo and the student's photo.
  EXPECT_EQ(count("attachments"), 2);
}

}  // namespace
}  // namespace quill
