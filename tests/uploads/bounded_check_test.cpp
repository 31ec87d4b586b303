// The file checks in the resource-limited checker program: the same answers as in the process for
// ordinary files, and a refusal with the invalid-file text for files that would take the memory or
// the processor time of the whole application.
#include "uploads/bounded_check.h"

#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/pdf_samples.h"
#include "support/temp_dir.h"
#include "support/upload_fixtures.h"
#include "uploads/image_fixtures.h"

namespace quill {
namespace {

using testing::joined_copies;
using testing::make_pdf;
using testing::object_stream_bomb;
using testing::picture;
using testing::png_of;
using testing::rebuilt_cross_reference;
using testing::shipped_pdf_manuals;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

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
  std::vector<std::filesystem::path> shipped = shipped_pdf_manuals();
  std::erase_if(shipped, [](const auto& manual) { return std::filesystem::file_size(manual) > kLargestPdfFile; });
  std::vector<std::filesystem::path> documents = shipped;
  if (shipped.empty()) return documents;

  // The first manual joined with copies of itself, then rewritten with object streams and linearised.
  if (const auto joined = joined_copies(shipped.front(), folder); !joined.empty()) {
    documents.push_back(joined);
    const auto streams = folder / "object-streams.pdf";
    const auto linear = folder / "linearized.pdf";
    if (run("qpdf --object-streams=generate '" + joined.string() + "' '" + streams.string() + "'") == 0) {
      documents.push_back(streams);
    }
    if (run("qpdf --linearize '" + joined.string() + "' '" + linear.string() + "'") == 0) documents.push_back(linear);
  }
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
