// How long an uploaded PDF waits for its verdict in the bounded checker. A real document of
// nearly the largest size (a page printed to PDF by Chromium, joined by qpdf) beside its floor, the
// reader alone in this process; and the two hostile documents that make the reader work, whose
// verdict comes from the checker's bounds (compare their time with `deadline_s`).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/pdf_samples.h"
#include "uploads/bounded_check.h"

namespace {

using quill::Bytes;

Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  return Bytes(text.begin(), text.end());
}

// A page printed to PDF by Chromium, as printed: a small document, whose check is mostly the
// checker's start. Empty when Chromium made nothing.
const Bytes& small_document() {
  static const Bytes file = [] {
    const auto folder = std::filesystem::temp_directory_path() / ("quill-pdf-bench-small-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Bytes printed_file;
    if (const auto printed = quill::testing::printed_document(folder); !printed.empty()) printed_file = file_bytes(printed);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return printed_file;
  }();
  return file;
}

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// The processor time (user and system, of the child) of one `qpdf --check` of the file; negative
// when qpdf found an error or did not run.
double qpdf_check_seconds(const Bytes& file) {
  const auto path = std::filesystem::temp_directory_path() / ("quill-pdf-floor-" + std::to_string(::getpid()) + ".pdf");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::string command = "qpdf --check '" + path.string() + "' >/dev/null 2>&1";
  rusage before{};
  ::getrusage(RUSAGE_CHILDREN, &before);
  const int status = std::system(command.c_str());
  rusage after{};
  ::getrusage(RUSAGE_CHILDREN, &after);
  std::filesystem::remove(path);
  if (status != 0) return -1;
  return seconds_of(after.ru_utime) + seconds_of(after.ru_stime) - seconds_of(before.ru_utime) -
         seconds_of(before.ru_stime);
}

// A page printed to PDF by Chromium joined with copies of itself by qpdf, up to 90 % of the
// largest upload; empty when Chromium or qpdf made nothing. Made once for every benchmark.
const Bytes& real_document() {
  static const Bytes file = [] {
    const auto folder = std::filesystem::temp_directory_path() / ("quill-pdf-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Bytes joined_file;
    if (const auto printed = quill::testing::printed_document(folder); !printed.empty()) {
      if (const auto joined = quill::testing::joined_copies(printed, folder); !joined.empty()) {
        std::ifstream in(joined, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        joined_file.assign(text.begin(), text.end());
      }
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return joined_file;
  }();
  return file;
}

void verdict(benchmark::State& state, const Bytes& file, bool accepted_expected) {
  if (file.empty()) {
    state.SkipWithError("no real document could be made (no Chromium or no qpdf)");
    return;
  }
  const auto limits = quill::checker_limits_for("pdf");
  // The checker is this process's child and its exit is collected within the check, so the
  // children's processor time is the checker's: what its processor-time bound counts.
  rusage before{};
  ::getrusage(RUSAGE_CHILDREN, &before);
  for (auto _ : state) {
    const auto checked = quill::check_file_bounded(file, "pdf", limits);
    if (checked.has_value() != accepted_expected) state.SkipWithError("the verdict was not the expected one");
  }
  rusage after{};
  ::getrusage(RUSAGE_CHILDREN, &after);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  const double checker_cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                             seconds(before.ru_stime);
  const double per_check = checker_cpu / static_cast<double>(state.iterations());
  state.counters["checker_cpu_ms"] = 1000.0 * per_check;
  state.counters["bytes"] = static_cast<double>(file.size());
  state.counters["deadline_s"] = limits.deadline_ms / 1000.0;
  if (accepted_expected) {
    // The checker's processor time as a multiple of qpdf --check's on the same valid document
    // (the least of three runs): about 1 or less when only hostile files can meet the bound.
    double least = -1;
    for (int run = 0; run < 3; ++run) {
      const double one = qpdf_check_seconds(file);
      if (one > 0 && (least < 0 || one < least)) least = one;
    }
    if (least > 0) {
      state.counters["qpdf_check_cpu_ms"] = 1000.0 * least;
      state.counters["ratio_to_qpdf_check"] = per_check / least;
    }
  }
}

void BM_PdfVerdictRealDocument(benchmark::State& state) {
  verdict(state, real_document(), true);
}
BENCHMARK(BM_PdfVerdictRealDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

// A one-page document: the checker's own start is most of its cost here.
void BM_PdfVerdictSmallDocument(benchmark::State& state) {
  verdict(state, small_document(), true);
}
BENCHMARK(BM_PdfVerdictSmallDocument)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor: the same document read by the reader alone, in this process, without bounds.
void BM_PdfVerdictRealDocumentFloor(benchmark::State& state) {
  const Bytes& file = real_document();
  if (file.empty()) {
    state.SkipWithError("no real document could be made");
    return;
  }
  for (auto _ : state) {
    if (!quill::check_pdf(file)) state.SkipWithError("the reader refused the real document");
  }
}
BENCHMARK(BM_PdfVerdictRealDocumentFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor of the checker's cost: `qpdf --check` on the same document, which parses it whole,
// walks its pages and decodes every stream. Its processor time (user and system, of the child) is
// the iteration's time; the checker's verdict above should cost no more than about this.
void BM_PdfQpdfCheckFloor(benchmark::State& state) {
  const Bytes& file = real_document();
  if (file.empty()) {
    state.SkipWithError("no real document could be made");
    return;
  }
  const auto path = std::filesystem::temp_directory_path() / ("quill-pdf-floor-" + std::to_string(::getpid()) + ".pdf");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::string command = "qpdf --check '" + path.string() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    rusage before{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    const int status = std::system(command.c_str());
    rusage after{};
    ::getrusage(RUSAGE_CHILDREN, &after);
    if (status != 0) state.SkipWithError("qpdf --check found an error");
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    state.SetIterationTime(seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                           seconds(before.ru_stime));
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_PdfQpdfCheckFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Generated documents of the shapes that make the reader build the most objects, near the largest
// size: 20,000 pages (each a dictionary and a content stream) and 85,000 small objects. Their
// ratio_to_qpdf_check is the checker's processor time as a multiple of qpdf --check's.
void BM_PdfVerdictManyPages(benchmark::State& state) {
  static const Bytes file = quill::testing::many_pages_document(20'000);
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) state.SetLabel("qpdf is absent: no ratio to its check");
  verdict(state, file, true);
}
BENCHMARK(BM_PdfVerdictManyPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfVerdictManyObjects(benchmark::State& state) {
  static const Bytes file = quill::testing::many_objects_document(85'000);
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) state.SetLabel("qpdf is absent: no ratio to its check");
  verdict(state, file, true);
}
BENCHMARK(BM_PdfVerdictManyObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

// One page with 60,000 links, the page and its links in one object stream (about 1.3 MB): reading
// the page builds every link, and qpdf --check costs seconds here.
void BM_PdfVerdictLinksInOneObjectStream(benchmark::State& state) {
  static const Bytes file = quill::testing::annotated_page_document(60'000);
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) state.SetLabel("qpdf is absent: no ratio to its check");
  verdict(state, file, true);
}
BENCHMARK(BM_PdfVerdictLinksInOneObjectStream)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfVerdictRebuiltCrossReference(benchmark::State& state) {
  static const Bytes file = quill::testing::rebuilt_cross_reference();
  verdict(state, file, false);
}
BENCHMARK(BM_PdfVerdictRebuiltCrossReference)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PdfVerdictObjectStreamBomb(benchmark::State& state) {
  static const Bytes file = quill::testing::object_stream_bomb(800'000'000);
  verdict(state, file, false);
}
BENCHMARK(BM_PdfVerdictObjectStreamBomb)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
