/*
 * Runs uploads through the three stages they pass: base64 text to bytes, bytes to a verdict on a
 * PDF, and a whole upload object to stored content. Most tests walk a table in which an optional
 * holds either the expected refusal or acceptance, and refusals are compared by their full text,
 * code and message together. PDFs come from a sample builder, from objects written out by hand, or
 * from the qpdf command, which has to be on the path. The qpdf command also acts as a second
 * opinion on how many pages a document has. The last test measures the heap of the test process
 * itself.
 */
#include "uploads/upload_checks.h"

// qpdf 11: use std::shared_ptr throughout and no transition warnings.
#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <malloc.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/pdf_samples.h"
#include "support/temp_dir.h"
#include "support/upload_fixtures.h"
#include "uploads/image_fixtures.h"

namespace quill {
namespace {

using testing::picture;
using testing::png_of;
using testing::base64;
using testing::make_pdf;
using testing::read_png;

// A literal passed here ends at its first NUL, while a std::string keeps its NULs.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The callback captures the pointer, not a copy of the text, so the password must outlive the
// writer run; literals do. An empty user password still encrypts the file but lets it open without
// one, which leads to a different refusal than a real password.
auto locked_with(const char* user_password) {
  return [user_password](QPDFWriter& writer) {
    writer.setR6EncryptionParameters(user_password, "owner-secret", true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
  };
}

TEST(DecodeUploadData, AcceptsOnlyCanonicalPaddedStandardBase64) {
  struct Case {
    std::string data;
    std::optional<std::string> file;  // none: refused as invalid
  };
  // "+/8=" holds the six-bit values 62, 63 and 60, so its bits are 111110 111111 111100: the bytes
  // fb and ff, with two zero bits left over. In "aGVsbG9=" the last character is 61, or 111101, so
  // a leftover bit is set. A lenient decoder would read that as "hello" too, giving one file two
  // spellings.
  const std::vector<Case> cases = {
      {"aGVsbG8=", "hello"},
      {"+/8=", "\xfb\xff"},
      {"", ""},
      {"aGVsbG8", std::nullopt},              // padding left out
      {"aGVsbG8==", std::nullopt},            // surplus padding
      {"aGVsbG9=", std::nullopt},             // bits set after the last byte
      {"aGVs\nbG8=", std::nullopt},           // line break
      {" aGVsbG8=", std::nullopt},            // white space
      {"-_8=", std::nullopt},                 // URL-safe alphabet
      {"data:text/plain;base64,aGVsbG8=", std::nullopt},
      {"aGVs=bG8", std::nullopt},             // padding in the middle
      {"====", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    auto file = decode_upload_data(c.data, kLargestImageFile);
    // This asks whether the optional is filled, not whether its text is: the empty string is an
    // accepted file of zero bytes.
    if (c.file) {
      ASSERT_TRUE(file.has_value()) << file.error();
      EXPECT_EQ(std::string(file->begin(), file->end()), *c.file);
    } else {
      // ASSERT leaves the test here on failure, so error() is not read from a result that holds a
      // file.
      ASSERT_FALSE(file.has_value());
      EXPECT_EQ(file.error(), "INVALID_FILE: Invalid attachment data.");
    }
  }
}

TEST(DecodeUploadData, BoundsTheTextBeforeDecodingAndTheFileAfter) {
  const std::string too_large = "FILE_TOO_LARGE: Attachment exceeds the allowed size.";
  // Four characters carry three bytes, so the bound is four times the limit divided by three,
  // rounded up. 6,990,508 characters are 1,747,627 groups, with room for 5,242,881 bytes. Rounding
  // up to a whole group lets a file slightly over the limit fit within the text bound, which is
  // why the decoded size needs its own check.
  EXPECT_EQ(longest_upload_data(kLargestImageFile), 6'990'508u);
  EXPECT_EQ(longest_upload_data(kLargestPdfFile), 13'981'016u);

  struct Case {
    std::string label;
    std::string data;
    std::size_t largest;
    std::optional<std::size_t> decoded;  // none: refused as too large
  };
  // The refusals come in two kinds: one file whose text fits but whose bytes do not, and texts one
  // character longer than the bounds asserted above. Each limit is also met exactly, so a
  // comparison that is off by one fails in one direction or the other.
  const std::vector<Case> cases = {
      {"largest image", base64(Bytes(kLargestImageFile, 7)), kLargestImageFile, kLargestImageFile},
      {"image one byte over, text still within bounds", base64(Bytes(kLargestImageFile + 1, 7)),
       kLargestImageFile, std::nullopt},
      // Not base64 at all: only refused as too large if the text is never decoded.
      {"image text one character over", std::string(6'990'509, '!'), kLargestImageFile, std::nullopt},
      {"largest pdf", base64(Bytes(kLargestPdfFile, 7)), kLargestPdfFile, kLargestPdfFile},
      {"pdf text one character over", std::string(13'981'017, '!'), kLargestPdfFile, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto file = decode_upload_data(c.data, c.largest);
    if (c.decoded) {
      ASSERT_TRUE(file.has_value()) << file.error();
      // A text for the largest file ends in padding or a partly filled group, so the exact size
      // also shows that no byte was lost or added there.
      EXPECT_EQ(file->size(), *c.decoded);
    } else {
      ASSERT_FALSE(file.has_value());
      EXPECT_EQ(file.error(), too_large);
    }
  }
}
// A PDF written by hand from object bodies numbered from 1 (object 1 is the catalog), with a
// correct cross-reference table, so the reader takes the objects as they stand.
Bytes pdf_of_objects(const std::vector<std::string>& bodies) {
  // Offsets in the cross-reference table count from the first byte of this header. It is nine
  // bytes long, so object 1 starts at offset 9.
  std::string text = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t at = 0; at < bodies.size(); ++at) {
    // The offset has to be taken before the object is appended, since it must point at the
    // object's number.
    offsets.push_back(text.size());
    text += std::to_string(at + 1) + " 0 obj\n" + bodies[at] + "\nendobj\n";
  }
  // Taken before the table is appended, because startxref must give the position of the word xref
  // itself.
  const std::size_t xref = text.size();
  // Entry 0 is the head of the list of free objects and belongs to every table, hence one entry
  // more than there are bodies.
  text += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    // A table entry is exactly 20 bytes: ten digits, a space, five digits, a space, the letter n,
    // a space and a line feed. Readers may seek by that width, so the space before the line feed
    // matters. The last element of the array is for the terminating NUL.
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    text += line;
  }
  // /Size is the highest object number plus one, counting entry 0. /Root is fixed to object 1, so
  // callers must put the catalog first.
  text += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return bytes_of(text);
}

// A page tree with `levels` page-tree nodes above its one page, each the only kid of the one above.
Bytes pdf_with_page_tree_depth(std::size_t levels) {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
  // The node at a level is object level + 2 and names object level + 3 as its kid. With three
  // levels, objects 2, 3 and 4 are nodes and object 5 is the page.
  for (std::size_t level = 0; level < levels; ++level) {
    bodies.push_back("<< /Type /Pages /Kids [" + std::to_string(level + 3) + " 0 R] /Count 1 >>");
  }
  // The last node is object levels + 1, which for three levels is 4. This needs at least one
  // level: with none, the page would be object 2 and name the catalog as its parent.
  bodies.push_back("<< /Type /Page /MediaBox [0 0 612 792] /Parent " + std::to_string(levels + 1) + " 0 R >>");
  return pdf_of_objects(bodies);
}

// Depth alone is no reason to refuse at 200 levels, but a tree that is far too deep or loops back
// on itself must end in a refusal rather than a crash or an endless walk. An empty tree is
// readable, so it gets the text about missing pages instead.
TEST(CheckPdf, WalksThePageTreeWithinBounds) {
  const std::string unreadable = "INVALID_PDF: Invalid or encrypted PDF.";
  struct Case {
    std::string label;
    Bytes file;
    std::optional<std::string> text;
  };
  // The node that lists itself also lists a real page, so a walk that stopped at the first page
  // found could accept it if it took the kids in another order.
  const std::vector<Case> cases = {
      {"a few levels", pdf_with_page_tree_depth(3), std::nullopt},
      {"two hundred levels", pdf_with_page_tree_depth(200), std::nullopt},
      // Deep enough to overflow the stack of a recursive walk.
      {"forty thousand levels", pdf_with_page_tree_depth(40'000), unreadable},
      {"a node that is its own kid",
       pdf_of_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R >>"}),
       unreadable},
      {"a kid that is not a dictionary",
       pdf_of_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [42] /Count 1 >>"}), unreadable},
      {"an empty page tree",
       pdf_of_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}),
       "INVALID_PDF: Choose an unencrypted PDF with pages."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto result = check_pdf(c.file);
    if (c.text) {
      // An unexpected acceptance becomes the word "accepted", so the failure shows a plain
      // mismatch and error() is not called on a result without one.
      EXPECT_EQ(result ? std::string("accepted") : result.error(), *c.text);
    } else {
      EXPECT_TRUE(result.has_value()) << result.error();
    }
  }
}

// Runs the command through the shell and collects its standard output. The exit status is not
// reported, so a caller has to tell failure from the output itself.
std::string command_output(const std::string& command) {
  std::string out;
  // A null pipe means the shell could not be started. A command the shell cannot find still gives
  // a pipe, one that yields no output.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  char buffer[4096];
  // Appending by count rather than as a C string keeps NUL bytes and partly filled reads intact.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// A file that cannot be opened gives empty bytes, not an exception.
Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// qpdf's own empty document (a catalog and a page tree with no kids), with the objects given in
// qpdf's JSON form put over it by qpdf itself; no change leaves the empty document.
Bytes qpdf_document(const std::string& objects) {
  // The result is read into memory before returning, so it does not depend on the folder once this
  // function ends.
  testing::TempDir folder;
  const auto empty = folder.path() / "empty.pdf";
  const auto changed = folder.path() / "changed.pdf";
  const auto update = folder.path() / "update.json";
  // The single quotes keep spaces in the path from splitting the argument. Any non-zero status
  // throws, and qpdf also returns one when it only has warnings.
  if (std::system(("qpdf --empty '" + empty.string() + "'").c_str()) != 0) throw std::runtime_error("qpdf --empty");
  if (objects.empty()) return file_bytes(empty);
  // The caller passes just the members of the object map, such as "obj:2 0 R": {...}, and this
  // line supplies the version entry and the braces around them. The stream is a temporary that
  // closes at the end of the statement, so the file is complete before qpdf reads it.
  std::ofstream(update) << R"({"qpdf": [{"jsonversion": 2}, {)" << objects << "}]}";
  const std::string command =
      "qpdf '" + empty.string() + "' --update-from-json='" + update.string() + "' '" + changed.string() + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("qpdf --update-from-json");
  return file_bytes(changed);
}

// The pages qpdf's command lists for the document, or none when it cannot list them.
std::optional<std::size_t> qpdf_pages(const Bytes& document) {
  testing::TempDir folder;
  const auto file = folder.path() / "document.pdf";
  // The temporary stream closes with this statement, which flushes the bytes before the command
  // below opens the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(document.data()),
                                              static_cast<std::streamsize>(document.size()));
  // With exceptions switched off, empty or broken output parses to a discarded value, which is not
  // an object and so ends as "none" below.
  const Json listed =
      Json::parse(command_output("qpdf --json --json-key=pages '" + file.string() + "' 2>/dev/null"), nullptr, false);
  // The order matters: contains and the index are reached only once the value is known to be an
  // object with that key. An empty array passes and counts as zero pages, which the test below
  // keeps apart from no list at all.
  if (!listed.is_object() || !listed.contains("pages") || !listed["pages"].is_array()) return std::nullopt;
  return listed["pages"].size();
}

// A document has pages only when the reader finds them in a page tree: what is not a tree of
// inner nodes with /Kids holds no page, whatever dictionary the catalog points at.
TEST(CheckPdf, CountsThePagesAsTheReaderListsThem) {
  const std::string no_pages = "INVALID_PDF: Choose an unencrypted PDF with pages.";
  const std::string unreadable = "INVALID_PDF: Invalid or encrypted PDF.";
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string page = "<< /Type /Page /MediaBox [0 0 612 792] /Parent 2 0 R >>";
  struct Case {
    std::string label;
    Bytes file;
    std::optional<std::string> text;  // none: accepted
  };
  // The root decides the verdict: an action, a lone page or a /Kids that is no array gives zero
  // pages, not an unreadable file. Only the two nodes that point at each other are unreadable. In
  // the last case the dictionary lacks /Type but is reached through /Kids, so it counts as a page.
  const std::vector<Case> cases = {
      {"qpdf's empty document", qpdf_document(""), no_pages},
      {"qpdf: a catalog without a page tree", qpdf_document(R"("obj:1 0 R": {"value": {"/Type": "/Catalog"}})"),
       no_pages},
      {"qpdf: the catalog's pages are a link action",
       qpdf_document(R"("obj:2 0 R": {"value": {"/S": "/URI", "/URI": "u:https://example.org/"}})"), no_pages},
      {"qpdf: the catalog's pages are a page",
       qpdf_document(R"("obj:2 0 R": {"value": {"/Type": "/Page", "/MediaBox": [0, 0, 612, 792]}})"), no_pages},
      {"qpdf: two page-tree nodes that are each other's kid",
       qpdf_document(R"("obj:2 0 R": {"value": {"/Type": "/Pages", "/Kids": ["3 0 R"], "/Count": 1}},)"
                     R"("obj:3 0 R": {"value": {"/Type": "/Pages", "/Kids": ["2 0 R"], "/Parent": "2 0 R", "/Count": 1}})"),
       unreadable},
      {"qpdf: one page",
       qpdf_document(R"("obj:2 0 R": {"value": {"/Type": "/Pages", "/Kids": ["3 0 R"], "/Count": 1}},)"
                     R"("obj:3 0 R": {"value": {"/Type": "/Page", "/Parent": "2 0 R", "/MediaBox": [0, 0, 612, 792]}})"),
       std::nullopt},
      {"by hand: the catalog's pages are an action",
       pdf_of_objects({catalog, "<< /S /URI /URI (https://example.org/) >>"}), no_pages},
      {"by hand: the catalog's pages are a page", pdf_of_objects({catalog, "<< /Type /Page /MediaBox [0 0 612 792] >>"}),
       no_pages},
      {"by hand: kids that are no array",
       pdf_of_objects({catalog, "<< /Type /Pages /Kids 3 0 R /Count 1 >>", page}), no_pages},
      {"by hand: only an empty node under the root",
       pdf_of_objects({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 0 >>",
                       "<< /Type /Pages /Kids [] /Count 0 /Parent 2 0 R >>"}),
       no_pages},
      {"by hand: a page that does not say it is one",
       pdf_of_objects({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /MediaBox [0 0 612 792] /Parent 2 0 R >>"}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The trusted reader's verdict on the same file: no pages, no list at all, or pages.
    const std::optional<std::size_t> listed = qpdf_pages(c.file);
    // The expected text is first held against qpdf's own listing, so a wrong expectation in the
    // table shows up separately from a wrong answer of check_pdf.
    if (!c.text) {
      ASSERT_TRUE(listed.has_value());
      EXPECT_GT(*listed, 0u);
    } else if (*c.text == no_pages) {
      ASSERT_TRUE(listed.has_value());
      EXPECT_EQ(*listed, 0u);
    } else {
      // The loop between the two nodes must make qpdf give no usable list; an empty list would
      // belong to the branch above.
      EXPECT_FALSE(listed.has_value());
    }
    auto result = check_pdf(c.file);
    if (c.text) {
      EXPECT_EQ(result ? std::string("accepted") : result.error(), *c.text);
    } else {
      EXPECT_TRUE(result.has_value()) << result.error();
    }
  }
}

TEST(CheckPdf, AcceptsAReadableUnlockedDocumentWithPages) {
  EXPECT_TRUE(check_pdf(make_pdf(1)).has_value());
  EXPECT_TRUE(check_pdf(make_pdf(3)).has_value());

  // A cross-reference offset that points nowhere is repaired by the reader, silently.
  Bytes damaged = make_pdf(1);
  std::string text(damaged.begin(), damaged.end());
  // Searched from the end, because the last startxref in a file is the one a reader starts from.
  const std::size_t at = text.rfind("startxref\n");
  ASSERT_NE(at, std::string::npos);
  // "startxref\n" is ten characters, so at + 10 is the first digit of the offset, and the digits
  // up to the next line feed are replaced.
  text.replace(at + 10, text.find('\n', at + 10) - (at + 10), "999999");
  ::testing::internal::CaptureStderr();
  auto result = check_pdf(bytes_of(text));
  // The repair makes the reader find something wrong, so the empty capture shows that its warnings
  // do not reach the standard error of the process.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(result.has_value()) << result.error();
}

// The three texts mark how far a file gets: no PDF header at its first byte, a header but nothing
// that can be opened, or a document that opens but is encrypted or has no pages.
TEST(CheckPdf, RefusesWithTheUserText) {
  const std::string not_pdf = "INVALID_PDF: Choose a PDF document.";
  const std::string unreadable = "INVALID_PDF: Invalid or encrypted PDF.";
  const std::string unusable = "INVALID_PDF: Choose an unencrypted PDF with pages.";
  struct Case {
    std::string label;
    Bytes file;
    std::string text;
  };
  // The two locked documents differ only in the user password. With "user-secret" the reader
  // cannot open the file, so it counts as unreadable; with an empty password it opens, and is then
  // refused for being encrypted.
  const std::vector<Case> cases = {
      {"empty", {}, not_pdf},
      {"four bytes", bytes_of("%PDF"), not_pdf},
      {"a png", png_of(picture(8, 8)), not_pdf},
      {"header not at the start", bytes_of(" %PDF-1.7\n"), not_pdf},
      {"header and nothing else", bytes_of("%PDF-1.7\n"), unreadable},
      {"header then junk", bytes_of("%PDF-1.7\nthis is not a document at all\n%%EOF\n"), unreadable},
      {"locked with a user password", make_pdf(1, locked_with("user-secret")), unreadable},
      {"encrypted, opens without a password", make_pdf(1, locked_with("")), unusable},
      {"no pages", make_pdf(0), unusable},
  };
  // Each round starts and ends its own capture, since googletest allows one capture of a stream at
  // a time. The assertion that can leave the test comes after the capture has ended.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::testing::internal::CaptureStderr();
    auto result = check_pdf(c.file);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.text);
  }
}

TEST(CheckUpload, StoresImagesAsFittedPngsWithAThumbnail) {
  const Json upload = {{"name", "face.png"}, {"data", base64(png_of(picture(1000, 500)))}};
  struct Case {
    std::string kind;
    int width;
    int height;
  };
  // The source is 1000 by 500 and the kind alone sets the result. Photo and banner shrink by 0.512
  // to 512 by 256, while the logo grows by 1.024 to 1024 by 512, so fitting also enlarges. The
  // thumbnail is 96 by 48 for all three, the same two-to-one shape.
  for (const Case& c : std::vector<Case>{{"photo", 512, 256}, {"logo", 1024, 512}, {"banner", 512, 256}}) {
    SCOPED_TRACE(c.kind);
    auto checked = check_upload(upload, c.kind);
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_EQ(checked->mime, "image/png");
    // read_png throws when the content is not a PNG, so the type is checked on the bytes as well
    // as on the mime text.
    auto content = read_png(checked->content);
    EXPECT_EQ(content.width, c.width);
    EXPECT_EQ(content.height, c.height);
    ASSERT_TRUE(checked->thumbnail.has_value());
    auto thumbnail = read_png(*checked->thumbnail);
    EXPECT_EQ(thumbnail.width, 96);
    EXPECT_EQ(thumbnail.height, 48);
  }
}

TEST(CheckUpload, KeepsAPdfAsUploadedWithoutThumbnail) {
  const Bytes pdf = make_pdf(2);
  // No name is given, and the upload is still accepted.
  auto checked = check_upload({{"data", base64(pdf)}}, "pdf");
  ASSERT_TRUE(checked.has_value()) << checked.error();
  EXPECT_EQ(checked->mime, "application/pdf");
  // Compared byte for byte: the document is checked but not written anew.
  EXPECT_EQ(checked->content, pdf);
  EXPECT_FALSE(checked->thumbnail.has_value());
}

// The checks run from the outside in: the shape of the upload, the length of its text, the base64,
// then the content for the kind. Inputs with more than one thing wrong show which check speaks
// first.
TEST(CheckUpload, RefusesInTheOrderOfItsChecks) {
  const std::string missing = "VALIDATION: Missing attachment data.";
  const std::string png = base64(png_of(picture(8, 8)));
  const std::string pdf = base64(make_pdf(1));
  struct Case {
    std::string label;
    Json upload;
    std::string kind;
    std::string text;
  };
  // The text of 6,990,509 letters is one over the image bound, so as a photo it is too large. The
  // PDF bound of 13,981,016 lets it through to the decoder, which refuses it because its length is
  // not a multiple of four. Empty data is valid text for an empty file, so only the check of the
  // content turns it down.
  const std::vector<Case> cases = {
      {"text instead of an object", "aGVsbG8=", "photo", missing},
      {"number instead of an object", 42, "photo", missing},
      {"null", nullptr, "pdf", missing},
      {"no data", Json::object({{"name", "a.png"}}), "photo", missing},
      {"data not text", Json::object({{"data", 5}}), "photo", missing},
      {"empty data as a photo", Json::object({{"data", ""}}), "photo",
       "INVALID_IMAGE: Choose a JPEG, PNG or WebP image."},
      {"empty data as a proof", Json::object({{"data", ""}}), "pdf", "INVALID_PDF: Choose a PDF document."},
      {"photo text over its bound", Json::object({{"data", std::string(6'990'509, 'A')}}), "photo",
       "FILE_TOO_LARGE: Attachment exceeds the allowed size."},
      {"same text within the pdf bound, then not base64", Json::object({{"data", std::string(6'990'509, 'A')}}),
       "pdf", "INVALID_FILE: Invalid attachment data."},
      {"data-url prefix", Json::object({{"data", "data:image/png;base64," + png}}), "photo",
       "INVALID_FILE: Invalid attachment data."},
      {"pdf as a photo", Json::object({{"data", pdf}}), "photo",
       "INVALID_IMAGE: Choose a JPEG, PNG or WebP image."},
      {"pdf as a logo", Json::object({{"data", pdf}}), "logo", "INVALID_IMAGE: Choose a JPEG, PNG or WebP image."},
      {"png as a proof", Json::object({{"data", png}}), "pdf", "INVALID_PDF: Choose a PDF document."},
      {"a bad file reports the file, not the name", Json::object({{"data", png}, {"name", ""}}), "pdf",
       "INVALID_PDF: Choose a PDF document."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto checked = check_upload(c.upload, c.kind);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), c.text);
  }
}

// A page whose 60,000 links sit in one object stream makes the reader build every link. The
// checker program ends right after its verdict, and taking those objects apart one free at a time
// cost it a third of its processor time, so its check leaves them to the end of its process; the
// check in a process that goes on gives them all back. Counted in the heap left in use.
TEST(CheckPdf, OnlyTheCheckerProgramLeavesTheReadersObjectsToItsEnd) {
  // When the checker frees its reader too, the case below that expects objects to be left over
  // cannot hold.
  if (kCheckerReaderTeardown == ReaderTeardown::Free) {
    GTEST_SKIP() << "This sanitizer build frees the reader everywhere, and its allocator keeps no count of the heap.";
  }
  const Bytes document = testing::annotated_page_document(60'000);
  {
    // The inner scope ends the folder and the path before any heap reading is taken.
    testing::TempDir folder;
    const auto file = folder.path() / "links.pdf";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(document.data()),
                                                static_cast<std::streamsize>(document.size()));
    // A status of 0 means qpdf found neither errors nor warnings, so a refusal further down cannot
    // be put down to a bad sample.
    ASSERT_EQ(std::system(("qpdf --check '" + file.string() + "' >/dev/null 2>&1").c_str()), 0)
        << "qpdf (a test dependency) finds the document valid";
  }
  struct Case {
    const char* label;
    std::function<bool()> check;
    bool left;
  };
  // Both lambdas hold the document by reference and reduce the verdict to a bool, so the result
  // object is gone before the heap is read again. The second one calls the checker's function
  // directly in this process, so what it leaves stays allocated while the tests go on.
  const std::vector<Case> cases{
      {"in this process", [&] { return check_pdf(document).has_value(); }, false},
      {"in the checker program", [&] { return check_pdf_here(document, "pdf").has_value(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // This counts the bytes in allocations still in use, a glibc figure. The memory size of the
    // process would not do, as it can stay high after everything is freed.
    const std::size_t before = ::mallinfo2().uordblks;
    ASSERT_TRUE(c.check());
    const std::size_t after = ::mallinfo2().uordblks;
    // The counts are unsigned, so a heap that shrank would otherwise wrap round to a huge number;
    // it counts as nothing left.
    const std::size_t left = after > before ? after - before : 0;
    if (c.left) {
      // The bound scales with the file, because the objects built from it take many times its
      // size.
      EXPECT_GT(left, 20 * document.size()) << "the reader's objects were taken apart";
    } else {
      // One MiB, 1,048,576 bytes, leaves room for small allocations that outlive a check without
      // hiding 60,000 links that were kept.
      EXPECT_LT(left, std::size_t{1} << 20) << "the reader's objects were kept";
    }
  }
}

}  // namespace
}  // namespace quill
