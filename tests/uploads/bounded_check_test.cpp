// The file checks in the resource-limited checker program: the same answers as in the process for
// ordinary files, and a refusal with the invalid-file text for files that would take the memory or
// the processor time of the whole application.
#include "uploads/bounded_check.h"

#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/upload_fixtures.h"
#include "uploads/image_fixtures.h"

namespace quill {
namespace {

using testing::make_pdf;
using testing::picture;
using testing::png_of;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string deflated(std::string_view head, std::size_t spaces) {
  std::string out;
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<Bytef> buffer(1 << 16);
  const std::string blank(1 << 20, ' ');
  auto pump = [&](const char* data, std::size_t size, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  pump(head.data(), head.size(), Z_NO_FLUSH);
  for (std::size_t left = spaces; left > 0;) {
    const std::size_t piece = std::min(left, blank.size());
    left -= piece;
    pump(blank.data(), piece, left == 0 ? Z_FINISH : Z_NO_FLUSH);
  }
  deflateEnd(&z);
  return out;
}

// A small PDF whose catalog lives in an object stream that inflates to `inflated` bytes: reading
// the catalog means inflating all of it.
Bytes object_stream_bomb(std::size_t inflated) {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string objects = "1 0 ";
  const std::string stream = deflated(objects + catalog, inflated);
  std::string text = "%PDF-1.7\n";
  std::vector<std::size_t> offsets(6, 0);
  offsets[2] = text.size();
  text += "2 0 obj\n<< /Type /Pages /Kids [5 0 R] /Count 1 >>\nendobj\n";
  offsets[5] = text.size();
  text += "5 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n";
  offsets[3] = text.size();
  text += "3 0 obj\n<< /Type /ObjStm /N 1 /First " + std::to_string(objects.size()) +
          " /Filter /FlateDecode /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
          "\nendstream\nendobj\n";
  offsets[4] = text.size();
  // Cross-reference stream: type (1 byte), field (4 bytes), index (2 bytes) per object.
  std::string rows;
  auto row = [&](int type, std::uint32_t field, std::uint16_t index) {
    rows.push_back(static_cast<char>(type));
    for (int shift = 24; shift >= 0; shift -= 8) rows.push_back(static_cast<char>((field >> shift) & 0xFF));
    rows.push_back(static_cast<char>(index >> 8));
    rows.push_back(static_cast<char>(index & 0xFF));
  };
  row(0, 0, 65535);
  row(2, 3, 0);
  row(1, static_cast<std::uint32_t>(offsets[2]), 0);
  row(1, static_cast<std::uint32_t>(offsets[3]), 0);
  row(1, static_cast<std::uint32_t>(offsets[4]), 0);
  row(1, static_cast<std::uint32_t>(offsets[5]), 0);
  text += "4 0 obj\n<< /Type /XRef /Size 6 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) +
          " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(offsets[4]) + "\n%%EOF\n";
  return bytes_of(text);
}

TEST(BoundedCheck, OrdinaryFilesAnswerAsInTheProcess) {
  struct Case {
    const char* label;
    Bytes file;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"a pdf", make_pdf(2), "pdf"},
      {"a photo", png_of(picture(300, 200)), "photo"},
      {"a logo", png_of(picture(30, 20)), "logo"},
      {"not a pdf", png_of(picture(8, 8)), "pdf"},
      {"not a picture", bytes_of("%PDF-1.7\n"), "photo"},
      {"nothing", {}, "photo"},
      // Small enough inflated that the limits do not matter: read alike.
      {"a small object stream", object_stream_bomb(1000), "pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto bounded = check_file_bounded(c.file, c.kind);
    auto here = check_file_here(c.file, c.kind);
    ASSERT_EQ(bounded.has_value(), here.has_value()) << (bounded ? here.error() : bounded.error());
    if (!here) {
      EXPECT_EQ(bounded.error(), here.error());
      continue;
    }
    EXPECT_EQ(bounded->mime, here->mime);
    EXPECT_EQ(bounded->content, here->content);
    EXPECT_EQ(bounded->thumbnail, here->thumbnail);
  }
}

CheckerLimits small_limits() {
  CheckerLimits small;
  small.memory_bytes = 384UL * 1024 * 1024;
  small.cpu_seconds = 2;
  small.deadline_ms = 30'000;
  return small;
}

// A valid document followed by enough comment lines that the reader must rebuild its
// cross-reference, which takes time growing with the square of the size.
Bytes rebuilt_cross_reference() {
  Bytes rebuilt = make_pdf(1);
  for (int line = 0; line < 150'000; ++line) {
    static const std::string comment = "% a comment line that the reader must scan again and again\n";
    rebuilt.insert(rebuilt.end(), comment.begin(), comment.end());
  }
  return rebuilt;
}

// Past the processor-time bound.
TEST(BoundedCheck, FilesPastTheBoundsAreRefusedWithTheInvalidFileText) {
  const Bytes rebuilt = rebuilt_cross_reference();
  ASSERT_LE(rebuilt.size(), kLargestPdfFile);
  CheckerEnd end{};
  auto checked = check_file_bounded(rebuilt, "pdf", small_limits(), &end);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(), "INVALID_PDF: Invalid or encrypted PDF.");
  EXPECT_EQ(end, CheckerEnd::PastProcessorTime);
}

// Each hostile document under bounds set by the test: the verdict is a refusal, and it is the
// bound that was set that gave it (how long the reader would have taken is left to the benchmark).
TEST(BoundedCheck, HostilePdfsAreRefusedByTheTimeBoundSetForThem) {
  struct Case {
    const char* label;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"a cross-reference to rebuild", rebuilt_cross_reference()},
      {"an object stream that inflates to 800 MB", object_stream_bomb(800'000'000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_LE(c.file.size(), kLargestPdfFile);

    // A wall-clock deadline far shorter than the processor-time limit and the memory bound.
    CheckerLimits deadline_only;
    deadline_only.memory_bytes = 4UL * 1024 * 1024 * 1024;
    deadline_only.cpu_seconds = 600;
    deadline_only.deadline_ms = 200;
    CheckerEnd end{};
    auto checked = check_file_bounded(c.file, "pdf", deadline_only, &end);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), "INVALID_PDF: Invalid or encrypted PDF.");
    EXPECT_EQ(end, CheckerEnd::PastDeadline);

    // The bounds every uploaded PDF is checked under end these files as well (the inflating
    // stream, as a rule, by the reader running out of the memory it may have; a sanitizer build's
    // checker has no memory bound, and inflates it whole).
    if (!kCheckerBoundsMemory) continue;
    checked = check_file_bounded(c.file, "pdf", checker_limits_for("pdf"));
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), "INVALID_PDF: Invalid or encrypted PDF.");
  }
  // A PDF is held to tighter bounds than a picture.
  EXPECT_LT(checker_limits_for("pdf").deadline_ms, checker_limits_for("photo").deadline_ms);
  EXPECT_LT(checker_limits_for("pdf").cpu_seconds, checker_limits_for("photo").cpu_seconds);
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Documents written by real producers: the manuals that Debian packages ship as PDF, and qpdf's
// own joins of them up to the largest size an upload may have, plain, with object streams and
// linearised; a picture made into a PDF by ImageMagick where it is installed.
std::vector<std::filesystem::path> real_documents(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> shipped;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == ".pdf" && it->file_size() > 0 &&
        it->file_size() <= kLargestPdfFile) {
      shipped.push_back(it->path());
    }
  }
  std::ranges::sort(shipped);
  std::vector<std::filesystem::path> documents = shipped;
  if (shipped.empty()) return documents;

  // As many copies of the first manual as fit under the largest size, each under its own name
  // so that qpdf copies every page instead of sharing them.
  const auto source = shipped.front();
  const auto copies = std::max<std::uintmax_t>(1, (kLargestPdfFile * 9 / 10) / std::filesystem::file_size(source));
  std::string pages;
  for (std::uintmax_t i = 0; i < copies; ++i) {
    const auto copy = folder / ("part" + std::to_string(i) + ".pdf");
    std::filesystem::copy_file(source, copy);
    pages += " '" + copy.string() + "'";
  }
  const auto joined = folder / "joined.pdf";
  const auto streams = folder / "object-streams.pdf";
  const auto linear = folder / "linearized.pdf";
  if (run("qpdf --empty --pages" + pages + " -- '" + joined.string() + "'") == 0) documents.push_back(joined);
  if (run("qpdf --object-streams=generate '" + joined.string() + "' '" + streams.string() + "'") == 0) {
    documents.push_back(streams);
  }
  if (run("qpdf --linearize '" + joined.string() + "' '" + linear.string() + "'") == 0) documents.push_back(linear);
  const auto photo = folder / "photo.pdf";
  if (run("convert -size 2400x1800 plasma:fractal -quality 92 '" + photo.string() + "'") == 0) {
    documents.push_back(photo);
  }
  return documents;
}

TEST(BoundedCheck, RealDocumentsUpToTheLargestSizeAreAcceptedUnderThePdfBounds) {
  testing::TempDir folder;
  const auto documents = real_documents(folder.path());
  if (documents.empty()) GTEST_SKIP() << "no PDF manual is installed under /usr/share/doc";
  ASSERT_GE(documents.size(), 4u) << "qpdf (a test dependency) made no document";
  std::uintmax_t largest = 0;
  for (const auto& document : documents) {
    SCOPED_TRACE(document.string());
    const std::string text = file_text(document);
    ASSERT_LE(text.size(), kLargestPdfFile);
    largest = std::max<std::uintmax_t>(largest, text.size());
    CheckerEnd end{};
    auto checked = check_file_bounded(Bytes(text.begin(), text.end()), "pdf", checker_limits_for("pdf"), &end);
    ASSERT_TRUE(checked.has_value()) << checked.error() << " (end " << static_cast<int>(end) << ")";
    EXPECT_EQ(end, CheckerEnd::Answered);
    EXPECT_EQ(checked->mime, "application/pdf");
  }
  EXPECT_GE(largest, kLargestPdfFile * 8 / 10) << "a document near the largest size was checked";
}

TEST(BoundedCheck, FilesPastTheMemoryBoundAreRefusedWithTheInvalidFileText) {
  if (!kCheckerBoundsMemory) {
    GTEST_SKIP() << "This sanitizer build's checker runs without its address-space bound "
                    "(AddressSanitizer's shadow memory cannot be mapped under one).";
  }
  const Bytes bomb = object_stream_bomb(800'000'000);
  ASSERT_LE(bomb.size(), kLargestPdfFile);
  auto checked = check_file_bounded(bomb, "pdf", small_limits());
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(), "INVALID_PDF: Invalid or encrypted PDF.");
}

}  // namespace
}  // namespace quill
