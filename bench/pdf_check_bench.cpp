// How long an uploaded PDF waits for its verdict in the bounded checker. A real document of
// nearly the largest size (the manuals Debian ships, joined by qpdf) beside its floor, the
// reader alone in this process; and the two hostile documents that make the reader work, whose
// verdict comes from the checker's bounds (compare their time with `deadline_s`).
#define POINTERHOLDER_TRANSITION 4
#include <benchmark/benchmark.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "uploads/bounded_check.h"

namespace {

using quill::Bytes;

Bytes one_page_pdf() {
  QPDF pdf;
  pdf.emptyPDF();
  pdf.addPage(pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>")), false);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

// A valid page followed by comment lines: the reader rebuilds the cross-reference, in time
// growing with the square of the size.
Bytes rebuilt_cross_reference() {
  Bytes file = one_page_pdf();
  static const std::string comment = "% a comment line that the reader must scan again and again\n";
  for (int line = 0; line < 150'000; ++line) file.insert(file.end(), comment.begin(), comment.end());
  return file;
}

// The catalog inside an object stream that inflates to 800 MB of blanks.
Bytes object_stream_bomb() {
  std::string stream;
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<Bytef> buffer(1 << 16);
  const std::string blank(1 << 20, ' ');
  auto pump = [&](const std::string& data, std::size_t size, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(size);
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      stream.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  const std::string objects = "1 0 ";
  const std::string head = objects + "<< /Type /Catalog /Pages 2 0 R >>";
  pump(head, head.size(), Z_NO_FLUSH);
  for (std::size_t left = 800'000'000; left > 0;) {
    const std::size_t piece = std::min(left, blank.size());
    left -= piece;
    pump(blank, piece, left == 0 ? Z_FINISH : Z_NO_FLUSH);
  }
  deflateEnd(&z);
  std::string text = "%PDF-1.7\n";
  std::vector<std::size_t> at(6, 0);
  at[2] = text.size();
  text += "2 0 obj\n<< /Type /Pages /Kids [5 0 R] /Count 1 >>\nendobj\n";
  at[5] = text.size();
  text += "5 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n";
  at[3] = text.size();
  text += "3 0 obj\n<< /Type /ObjStm /N 1 /First " + std::to_string(objects.size()) +
          " /Filter /FlateDecode /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
          "\nendstream\nendobj\n";
  at[4] = text.size();
  std::string rows;
  auto row = [&](int type, std::size_t field, int index) {
    rows.push_back(static_cast<char>(type));
    for (int shift = 24; shift >= 0; shift -= 8) rows.push_back(static_cast<char>((field >> shift) & 0xFF));
    rows.push_back(static_cast<char>(index >> 8));
    rows.push_back(static_cast<char>(index & 0xFF));
  };
  row(0, 0, 65535);
  row(2, 3, 0);
  for (int object : {2, 3, 4, 5}) row(1, at[static_cast<std::size_t>(object)], 0);
  text += "4 0 obj\n<< /Type /XRef /Size 6 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) +
          " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(at[4]) + "\n%%EOF\n";
  return Bytes(text.begin(), text.end());
}

// A real manual from /usr/share/doc joined with copies of itself by qpdf, up to 90 % of the
// largest upload; empty when no manual or no qpdf is there.
Bytes real_document() {
  std::vector<std::filesystem::path> manuals;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == ".pdf" && it->file_size() > 0) manuals.push_back(it->path());
  }
  if (manuals.empty()) return {};
  std::ranges::sort(manuals);
  const auto folder = std::filesystem::temp_directory_path() / ("quill-pdf-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto copies = std::max<std::uintmax_t>(1, quill::kLargestPdfFile * 9 / 10 / std::filesystem::file_size(manuals[0]));
  std::string command = "qpdf --empty --pages";
  for (std::uintmax_t i = 0; i < copies; ++i) {
    const auto copy = folder / ("part" + std::to_string(i) + ".pdf");
    std::filesystem::copy_file(manuals[0], copy, std::filesystem::copy_options::overwrite_existing);
    command += " '" + copy.string() + "'";
  }
  const auto joined = folder / "joined.pdf";
  command += " -- '" + joined.string() + "' >/dev/null 2>&1";
  Bytes file;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(joined, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    file.assign(text.begin(), text.end());
  }
  std::filesystem::remove_all(folder, error);
  return file;
}

void verdict(benchmark::State& state, const Bytes& file, bool accepted_expected) {
  if (file.empty()) {
    state.SkipWithError("no real document could be made (no manual under /usr/share/doc, or no qpdf)");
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
  static const Bytes file = real_document();
  verdict(state, file, true);
}
BENCHMARK(BM_PdfVerdictRealDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the same document read by the reader alone, in this process, without bounds.
void BM_PdfVerdictRealDocumentFloor(benchmark::State& state) {
  static const Bytes file = real_document();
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
  static const Bytes file = rebuilt_cross_reference();
  verdict(state, file, false);
}
BENCHMARK(BM_PdfVerdictRebuiltCrossReference)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PdfVerdictObjectStreamBomb(benchmark::State& state) {
  static const Bytes file = object_stream_bomb();
  verdict(state, file, false);
}
BENCHMARK(BM_PdfVerdictObjectStreamBomb)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
