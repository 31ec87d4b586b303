// How long an uploaded PDF waits for its verdict in the bounded checker. A real document of
// nearly the largest size (a page printed to PDF by Chromium, joined by qpdf) beside its floor, the
// reader alone in this process; and the two hostile documents that make the reader work, whose
// verdict comes from the checker's bounds (compare their time with `deadline_s`).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/pdf_samples.h"
#include "uploads/bounded_check.h"

namespace {

using quill::Bytes;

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
  for (auto _ : state) {
    const auto checked = quill::check_file_bounded(file, "pdf", limits);
    if (checked.has_value() != accepted_expected) state.SkipWithError("the verdict was not the expected one");
  }
  state.counters["bytes"] = static_cast<double>(file.size());
  state.counters["deadline_s"] = limits.deadline_ms / 1000.0;
}

void BM_PdfVerdictRealDocument(benchmark::State& state) {
  verdict(state, real_document(), true);
}
BENCHMARK(BM_PdfVerdictRealDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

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
