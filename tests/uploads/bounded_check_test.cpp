// The file checks in the resource-limited checker program: the same answers as in the process for
// ordinary files, and a refusal with the invalid-file text for files that would take the memory or
// the processor time of the whole application.
#include "uploads/bounded_check.h"

#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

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

// Past the processor-time bound.
TEST(BoundedCheck, FilesPastTheBoundsAreRefusedWithTheInvalidFileText) {
  // A valid document followed by enough comment lines that the reader must rebuild its
  // cross-reference, which takes time growing with the square of the size.
  Bytes rebuilt = make_pdf(1);
  for (int line = 0; line < 150'000; ++line) {
    static const std::string comment = "% a comment line that the reader must scan again and again\n";
    rebuilt.insert(rebuilt.end(), comment.begin(), comment.end());
  }
  ASSERT_LE(rebuilt.size(), kLargestPdfFile);
  auto checked = check_file_bounded(rebuilt, "pdf", small_limits());
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(), "INVALID_PDF: Invalid or encrypted PDF.");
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
