// The file checks in the resource-limited checker program: the same answers as in the process for
// ordinary files, and a refusal with the invalid-file text for files that would take the memory or
// the processor time of the whole application.
#include "uploads/bounded_check.h"

#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/pdf_samples.h"
#include "support/temp_dir.h"
#include "support/upload_fixtures.h"
#include "uploads/image_fixtures.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using testing::annotated_page_document;
using testing::joined_copies;
using testing::make_pdf;
using testing::many_objects_document;
using testing::many_pages_document;
using testing::object_stream_bomb;
using testing::picture;
using testing::printed_document;
using testing::png_of;
using testing::rebuilt_cross_reference;
using testing::shipped_pdf_manuals;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A picture of a public PNG test collection (see pictures/README.md).
Bytes test_picture(const std::string& name) {
  std::ifstream in(std::filesystem::path(QUILLSTEAD_SOURCE_DIR) / "tests/uploads/pictures" / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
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
      {"a 16-bit logo", test_picture("basn6a16.png"), "logo"},
      {"a 16-bit photo", test_picture("rgb-alpha-16.png"), "photo"},
      {"not a pdf", png_of(picture(8, 8)), "pdf"},
      {"not a picture", bytes_of("%PDF-1.7\n"), "photo"},
      {"nothing", {}, "photo"},
      // Small enough inflated that the limits do not matter: read alike.
      {"a small object stream", object_stream_bomb(1000), "pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.file.empty() && std::string_view(c.label) != "nothing");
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

// A wall-clock deadline that never ends a check first: a loaded machine stretches a check's
// processor seconds over any wall-clock time, and a test of the other bounds must not turn into a
// test of how busy the machine is.
constexpr int kDeadlineOutOfTheWayMs = 3'600'000;

CheckerLimits small_limits() {
  CheckerLimits small;
  small.memory_bytes = 384UL * 1024 * 1024;
  small.cpu_seconds = 2;
  small.deadline_ms = kDeadlineOutOfTheWayMs;
  return small;
}

// Past the processor-time bound.
// PDFs go to a checker of their own, linked without the image codec; it answers a PDF as the
// checker of every kind does, and a picture that reached it would be refused, never stored.
TEST(BoundedCheck, ThePdfCheckerAnswersPdfsAsTheCheckerOfEveryKindAndRefusesPictures) {
  CheckerLimits every_kind = checker_limits_for("pdf");
  every_kind.program = QUILLSTEAD_BINARY_DIR "/quillstead-check";
  CheckerLimits pdf_only = checker_limits_for("pdf");
  pdf_only.program = QUILLSTEAD_BINARY_DIR "/quillstead-check-pdf";
  for (const Bytes& file : {make_pdf(3), png_of(picture(8, 8)), bytes_of("%PDF-1.7\n")}) {
    auto general = check_file_bounded(file, "pdf", every_kind);
    auto own = check_file_bounded(file, "pdf", pdf_only);
    ASSERT_EQ(general.has_value(), own.has_value());
    if (general) {
      EXPECT_EQ(own->mime, "application/pdf");
      EXPECT_EQ(own->content, file);
    } else {
      EXPECT_EQ(own.error(), general.error());
    }
  }
  CheckerLimits picture_limits = checker_limits_for("photo");
  picture_limits.program = pdf_only.program;
  auto picture_there = check_file_bounded(png_of(picture(8, 8)), "photo", picture_limits);
  EXPECT_FALSE(picture_there.has_value());
}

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
    // Out of wall-clock time is no verdict on the file: a busy machine gets there too.
    EXPECT_EQ(checked.error(), "CHECK_TIMEOUT: The document could not be checked in time. Try again.");
    EXPECT_EQ(end, CheckerEnd::PastDeadline);

    // The bounds every uploaded PDF is checked under end these files as well (the inflating
    // stream, as a rule, by the reader running out of the memory it may have; a sanitizer build's
    // checker has no memory bound, and inflates it whole).
    if (!kCheckerBoundsMemory) continue;
    CheckerLimits uploaded = checker_limits_for("pdf");
    uploaded.deadline_ms = kDeadlineOutOfTheWayMs;
    checked = check_file_bounded(c.file, "pdf", uploaded);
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

// Documents written by real producers: a page printed to PDF by Chromium, qpdf's joins of it up to
// the largest size an upload may have, plain, with object streams and linearised; the manuals
// that Debian packages ship as PDF where some are installed, and a picture made into a PDF by
// ImageMagick where its policy allows.
std::vector<std::filesystem::path> real_documents(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> documents;
  const auto printed = printed_document(folder);
  if (printed.empty()) return documents;
  documents.push_back(printed);

  // The printed page joined with copies of itself, then rewritten with object streams and linearised.
  if (const auto joined = joined_copies(printed, folder); !joined.empty()) {
    documents.push_back(joined);
    const auto streams = folder / "object-streams.pdf";
    const auto linear = folder / "linearized.pdf";
    if (run("qpdf --object-streams=generate '" + joined.string() + "' '" + streams.string() + "'") == 0) {
      documents.push_back(streams);
    }
    if (run("qpdf --linearize '" + joined.string() + "' '" + linear.string() + "'") == 0) documents.push_back(linear);
  }
  std::vector<std::filesystem::path> shipped = shipped_pdf_manuals();
  std::erase_if(shipped, [](const auto& manual) { return std::filesystem::file_size(manual) > kLargestPdfFile; });
  documents.insert(documents.end(), shipped.begin(), shipped.end());
  const auto photo = folder / "photo.pdf";
  if (run("convert -size 2400x1800 plasma:fractal -quality 92 '" + photo.string() + "'") == 0) {
    documents.push_back(photo);
  }
  return documents;
}

TEST(BoundedCheck, RealDocumentsUpToTheLargestSizeAreAcceptedUnderThePdfBounds) {
  testing::TempDir folder;
  const auto documents = real_documents(folder.path());
  ASSERT_FALSE(documents.empty()) << "Chromium (a test dependency) printed no document";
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

// The pages qpdf counts in the document, or none when qpdf finds an error or a damage it mends.
std::optional<std::size_t> qpdf_page_count(const std::filesystem::path& document) {
  const std::string command = "qpdf --show-npages '" + document.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::size_t pages = 0;
  const bool read = std::fscanf(pipe, "%zu", &pages) == 1;
  return ::pclose(pipe) == 0 && read ? std::optional(pages) : std::nullopt;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The sanitizer build's checker (the one build whose checker runs without its memory bound) is
// several times slower than the time bound is set for: whether a large valid document fits under
// the bound there says nothing about the program people run.
constexpr bool kCheckerAtFullSpeed = kCheckerBoundsMemory;
constexpr const char* kSlowCheckerReason =
    "This sanitizer build's checker runs several times slower than its time bound is set for.";

// Large valid documents of the shapes that make the reader build the most objects: thousands of
// pages, as written, with object streams and linearised by qpdf, eighty-five thousand small
// objects, and one page of sixty thousand links in one object stream. qpdf reads each without a complaint; each is accepted under the PDF bounds.
TEST(BoundedCheck, LargeDocumentsOfManyObjectsAreAcceptedUnderThePdfBounds) {
  if (!kCheckerAtFullSpeed) GTEST_SKIP() << kSlowCheckerReason;
  testing::TempDir folder;
  struct Case {
    std::string label;
    std::filesystem::path path;
    std::size_t pages;
  };
  std::vector<Case> cases{{"20,000 pages", folder.path() / "pages.pdf", 20'000},
                          {"85,000 objects", folder.path() / "objects.pdf", 1},
                          {"60,000 links in one object stream", folder.path() / "links.pdf", 1}};
  write_file(cases[0].path, many_pages_document(20'000));
  write_file(cases[1].path, many_objects_document(85'000));
  write_file(cases[2].path, annotated_page_document(60'000));
  for (const auto& [label, option] : {std::pair<const char*, const char*>{"object streams", "--object-streams=generate"},
                                      std::pair<const char*, const char*>{"linearised", "--linearize"}}) {
    const auto rewritten = folder.path() / (std::string(label) + ".pdf");
    ASSERT_EQ(run("qpdf " + std::string(option) + " '" + cases[0].path.string() + "' '" + rewritten.string() + "'"), 0)
        << "qpdf (a test dependency) could not rewrite the document " << label;
    cases.push_back({std::string("20,000 pages, ") + label, rewritten, 20'000});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = file_text(c.path);
    ASSERT_LE(text.size(), kLargestPdfFile);
    EXPECT_EQ(qpdf_page_count(c.path), c.pages) << "qpdf judges the document valid";
    CheckerEnd end{};
    auto checked = check_file_bounded(Bytes(text.begin(), text.end()), "pdf", checker_limits_for("pdf"), &end);
    ASSERT_TRUE(checked.has_value()) << checked.error() << " (end " << static_cast<int>(end) << ")";
    EXPECT_EQ(end, CheckerEnd::Answered);
  }
}

// The reader's objects live in huge pages: a fault for each fresh 4 KiB page of them cost more than
// the reading on a virtual machine. Counted in faults, not in time: a document of 20,000 pages
// costs the checker fewer faults than a quarter of its pages (in 4 KiB pages, one or more a page).
TEST(BoundedCheck, TheCheckerTakesItsMemoryInHugePages) {
  std::ifstream mode_file("/sys/kernel/mm/transparent_hugepage/enabled");
  const std::string mode((std::istreambuf_iterator<char>(mode_file)), {});
  if (mode.find("[never]") != std::string::npos || mode.empty()) {
    GTEST_SKIP() << "This machine's kernel gives no transparent huge pages.";
  }
  // The sanitizer build brings its own allocator, which the checker's heap setting does not reach.
  if (!kCheckerAtFullSpeed) GTEST_SKIP() << kSlowCheckerReason;
  const Bytes document = many_pages_document(20'000);
  rusage before{};
  ::getrusage(RUSAGE_CHILDREN, &before);
  auto checked = check_file_bounded(document, "pdf", checker_limits_for("pdf"));
  rusage after{};
  ::getrusage(RUSAGE_CHILDREN, &after);
  ASSERT_TRUE(checked.has_value()) << checked.error();
  EXPECT_LT(after.ru_minflt - before.ru_minflt, 20'000 / 4);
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

// A file is never read in this process: without a checker that starts, it is refused.
TEST(BoundedCheck, WithoutACheckerThatStartsTheFileIsRefused) {
  testing::TempDir folder;
  const auto not_a_program = folder.path() / "not-a-program";
  std::ofstream(not_a_program) << "neither a program nor a script\n";
  std::filesystem::permissions(not_a_program, std::filesystem::perms(0755));
  const auto not_executable = folder.path() / "not-executable";
  std::filesystem::copy_file(QUILLSTEAD_BINARY_DIR "/quillstead-check", not_executable);
  std::filesystem::permissions(not_executable, std::filesystem::perms(0644));
  struct Case {
    const char* label;
    std::filesystem::path program;
  };
  for (const Case& c : {Case{"missing", folder.path() / "quillstead-check"}, Case{"not a program", not_a_program},
                        Case{"not executable", not_executable}}) {
    for (const auto& [kind, file] : {std::pair<const char*, Bytes>{"pdf", make_pdf(1)},
                                     std::pair<const char*, Bytes>{"photo", png_of(picture(30, 20))}}) {
      SCOPED_TRACE(std::string(c.label) + ", " + kind);
      CheckerLimits limits = checker_limits_for(kind);
      limits.program = c.program;
      CheckerEnd end{};
      auto checked = check_file_bounded(file, kind, limits, &end);
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error(),
                "CHECKER_UNAVAILABLE: The file checker could not be started, so the file was not accepted.");
      EXPECT_EQ(end, CheckerEnd::NotStarted);
    }
  }
}

// Every thread that takes part spins on one processor; the calling thread, and so any process it
// starts, is held to that processor with them until the object goes.
class BusyProcessor {
 public:
  explicit BusyProcessor(int spinners) {
    ::sched_getaffinity(0, sizeof before_, &before_);
    int processor = 0;
    while (processor < CPU_SETSIZE && !CPU_ISSET(processor, &before_)) ++processor;
    CPU_ZERO(&one_);
    CPU_SET(processor, &one_);
    ::sched_setaffinity(0, sizeof one_, &one_);
    for (int i = 0; i < spinners; ++i) {
      spinners_.emplace_back([this] {
        ::sched_setaffinity(0, sizeof one_, &one_);
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
    }
  }
  ~BusyProcessor() {
    stop_ = true;
    for (auto& spinner : spinners_) spinner.join();
    ::sched_setaffinity(0, sizeof before_, &before_);
  }
  BusyProcessor(const BusyProcessor&) = delete;
  BusyProcessor& operator=(const BusyProcessor&) = delete;

 private:
  cpu_set_t before_{};
  cpu_set_t one_{};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

std::chrono::microseconds children_processor_time() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto time = [](const timeval& value) {
    return std::chrono::seconds(value.tv_sec) + std::chrono::microseconds(value.tv_usec);
  };
  return time(usage.ru_utime) + time(usage.ru_stime);
}

// A valid document checked by a checker that gets only a small share of a processor: its start
// and its work take many times their processor time on the wall clock, past what a deadline of
// under twice the processor-time bound allowed, and it is still accepted.
TEST(BoundedCheck, AValidPdfIsAcceptedOnABusyMachine) {
  const Bytes document = make_pdf(3000);
  const auto before = children_processor_time();
  auto quiet = check_file_bounded(document, "pdf", checker_limits_for("pdf"));
  ASSERT_TRUE(quiet.has_value()) << quiet.error();
  const auto needed = std::max(children_processor_time() - before, std::chrono::microseconds(1000));
  // Enough threads beside it that its share of the processor stretches its check to about nine
  // seconds of wall clock on an otherwise idle machine; at most a few dozen.
  const auto spinners = static_cast<int>(std::clamp<std::int64_t>(std::chrono::microseconds(9s) / needed, 4, 48));

  CheckerEnd end{};
  const auto started = std::chrono::steady_clock::now();
  std::expected<CheckedUpload, std::string> busy = std::unexpected(std::string());
  {
    const BusyProcessor crowded(spinners);
    busy = check_file_bounded(document, "pdf", checker_limits_for("pdf"), &end);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  ASSERT_TRUE(busy.has_value()) << busy.error() << " after " << took.count() << " ms";
  EXPECT_EQ(end, CheckerEnd::Answered);
  EXPECT_EQ(busy->mime, "application/pdf");
  ::testing::Test::RecordProperty("processor_ms", static_cast<int>(needed.count() / 1000));
  ::testing::Test::RecordProperty("spinners", spinners);
  ::testing::Test::RecordProperty("wall_ms", static_cast<int>(took.count()));
}

}  // namespace
}  // namespace quill
