/*
 * Makes PDF documents that load a reader in different ways: a hugely inflating stream, many links,
 * pages or chained objects, or a cross-reference far from the end of the file. Some are written
 * byte by byte in memory; there each object's offset is noted just before its text is appended,
 * and the cross-reference is built from those offsets, so text must never be inserted ahead of an
 * object already noted. Others come from Chromium or qpdf run through the shell, and a failed run
 * shows as an empty path rather than an exception.
 */
#include "support/pdf_samples.h"

// qpdf's headers read this macro, so defining it after they are included would have no effect.
#define POINTERHOLDER_TRANSITION 4
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/upload_fixtures.h"
#include "uploads/upload_checks.h"

namespace quill::testing {
namespace {

// Compresses `head` followed by `spaces` blanks without ever holding the whole plain text in
// memory. `spaces` must be above zero, since the last piece of blanks is what ends the stream.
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
    // Only the last piece finishes the stream: 2.5 MiB of blanks go in as 1, 1 and 0.5 MiB, the
    // third with Z_FINISH.
    pump(blank.data(), piece, left == 0 ? Z_FINISH : Z_NO_FLUSH);
  }
  deflateEnd(&z);
  return out;
}

}  // namespace

// The catalog lies inside a compressed object stream, so a reader must inflate that stream to
// reach the document's root. It inflates to 37 bytes of header and catalog plus `inflated` blanks,
// while the file holds only the small compressed form.
Bytes object_stream_bomb(std::size_t inflated) {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  // The stream's index: object 1 begins at offset 0, counted from /First, which is the length of
  // this text, 4.
  const std::string objects = "1 0 ";
  const std::string stream = deflated(objects + catalog, inflated);
  std::string text = "%PDF-1.7\n";
  // Indexed by object number; 0 and 1 stay unused because neither has a place of its own in the
  // file.
  std::vector<std::size_t> offsets(6, 0);
  offsets[2] = text.size();
  text += "2 0 obj\n<< /Type /Pages /Kids [5 0 R] /Count 1 >>\nendobj\n";
  offsets[5] = text.size();
  text += "5 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n";
  offsets[3] = text.size();
  text += "3 0 obj\n<< /Type /ObjStm /N 1 /First " + std::to_string(objects.size()) +
          " /Filter /FlateDecode /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
          "\nendstream\nendobj\n";
  // The cross-reference stream is object 4 and lists itself, so its offset is taken before its
  // rows are made.
  offsets[4] = text.size();
  // Cross-reference stream: type (1 byte), field (4 bytes), index (2 bytes) per object.
  std::string rows;
  // Writes 7 bytes, high byte first, to match /W [1 4 2]: row(1, 9, 0) gives 01 00 00 00 09 00 00.
  auto row = [&](int type, std::uint32_t field, std::uint16_t index) {
    rows.push_back(static_cast<char>(type));
    for (int shift = 24; shift >= 0; shift -= 8) rows.push_back(static_cast<char>((field >> shift) & 0xFF));
    rows.push_back(static_cast<char>(index >> 8));
    rows.push_back(static_cast<char>(index & 0xFF));
  };
  // Rows stand in object order from 0 to 5. Object 0 is the free entry, object 1 is the first item
  // of object stream 3, and the rest are found by offset.
  row(0, 0, 65535);
  row(2, 3, 0);
  for (std::size_t object : {2, 3, 4, 5}) row(1, static_cast<std::uint32_t>(offsets[object]), 0);
  text += "4 0 obj\n<< /Type /XRef /Size 6 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) +
          " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(offsets[4]) + "\n%%EOF\n";
  return Bytes(text.begin(), text.end());
}

// Objects are numbered so that one formula fits any number of links: with 2 links the page is 3,
// the links 4 and 5, the object stream 6 and the cross-reference 7. The stream index has two bytes
// in a row, so at most 65,535 links fit.
Bytes annotated_page_document(std::size_t links) {
  // The page and its links, in one object stream: object 3 is the page, 4 … links + 3 the links.
  std::string header;
  std::string bodies;
  auto add = [&](std::size_t object, const std::string& body) {
    // The offset is the length of `bodies` before this body is added, so the first entry reads "3
    // 0 ".
    header += std::to_string(object) + " " + std::to_string(bodies.size()) + " ";
    bodies += body + "\n";
  };
  std::string annots = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [";
  for (std::size_t link = 0; link < links; ++link) annots += std::to_string(link + 4) + " 0 R ";
  add(3, annots + "] >>");
  for (std::size_t link = 0; link < links; ++link) {
    // Lays out squares of 10 points, 50 across and 70 up, 11 points apart: link 51 sits at (31,
    // 31). The furthest corner is (569, 789), inside the 612 by 792 page; link 3500 starts again
    // on top of link 0.
    const std::size_t x = 20 + (link % 50) * 11;
    const std::size_t y = 20 + (link / 50) % 70 * 11;
    add(link + 4, "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + std::to_string(x) + " " +
                      std::to_string(y) + " " + std::to_string(x + 10) + " " + std::to_string(y + 10) +
                      "] /A << /S /URI /URI (https://example.org/register/" + std::to_string(link + 1) + ") >> >>");
  }
  const std::string plain = header + bodies;
  uLongf packed_size = compressBound(plain.size());
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(plain.data()),
            plain.size(), Z_DEFAULT_COMPRESSION);
  // compress2 replaced the capacity in packed_size with the bytes really written, so the unused
  // tail is cut off before /Length is taken from it.
  packed.resize(packed_size);

  const std::size_t stream_object = links + 4;
  const std::size_t xref_object = links + 5;
  // The comment of four bytes above 127 marks the file as binary for tools that would otherwise
  // treat it as text.
  std::string text = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets(xref_object + 1, 0);
  offsets[1] = text.size();
  text += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  offsets[2] = text.size();
  text += "2 0 obj\n<< /Type /Pages /Count 1 /Kids [3 0 R] >>\nendobj\n";
  offsets[stream_object] = text.size();
  text += std::to_string(stream_object) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(links + 1) + " /First " +
          std::to_string(header.size()) + " /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
          " >>\nstream\n" + packed + "\nendstream\nendobj\n";
  offsets[xref_object] = text.size();
  // Cross-reference stream: type (1 byte), field (4 bytes), index (2 bytes) per object.
  std::string rows;
  auto row = [&](int type, std::size_t field, std::size_t index) {
    rows.push_back(static_cast<char>(type));
    for (int shift = 24; shift >= 0; shift -= 8) rows.push_back(static_cast<char>((field >> shift) & 0xFF));
    rows.push_back(static_cast<char>((index >> 8) & 0xFF));
    rows.push_back(static_cast<char>(index & 0xFF));
  };
  row(0, 0, 65535);
  row(1, offsets[1], 0);
  row(1, offsets[2], 0);
  // Index 0 is the page and the others are the links, in the order they were added. With the three
  // rows before and the two after, that makes links + 6 rows, which is /Size.
  for (std::size_t index = 0; index <= links; ++index) row(2, stream_object, index);
  row(1, offsets[stream_object], 0);
  row(1, offsets[xref_object], 0);
  text += std::to_string(xref_object) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xref_object + 1) +
          " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
          "\nendstream\nendobj\nstartxref\n" + std::to_string(offsets[xref_object]) + "\n%%EOF\n";
  return Bytes(text.begin(), text.end());
}

// Appends 150,000 lines of 59 bytes, 8,850,000 bytes in all, to a document from make_pdf. Whatever
// closes that document then lies far from the end of the file, where readers look for startxref.
Bytes rebuilt_cross_reference() {
  Bytes rebuilt = make_pdf(1);
  static const std::string comment = "% a comment line that the reader must scan again and again\n";
  for (int line = 0; line < 150'000; ++line) rebuilt.insert(rebuilt.end(), comment.begin(), comment.end());
  return rebuilt;
}

// Returns an empty path when Chromium fails or leaves no output. The paths go into single quotes
// for the shell, so `folder` must not contain one.
std::filesystem::path printed_document(const std::filesystem::path& folder) {
  const auto page = folder / "certificate.html";
  const auto printed = folder / "certificate.pdf";
  // A few paragraphs and a picture of coloured squares, drawn from a fixed sequence so that every
  // run prints the same document.
  std::ofstream(page) << R"(<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Certificate</title></head>
<body><h1>Certificate of qualification</h1>
<p>This certifies that the holder has completed the course of study and passed its examinations.</p>
<p>Subjects: mathematics, physics, chemistry. Awarded with distinction.</p>
<canvas id="picture" width="900" height="600"></canvas>
<script>
const drawing = document.getElementById('picture').getContext('2d');
let seed = 7;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
for (let square = 0; square < 9000; square++) {
  drawing.fillStyle = `hsl(${Math.floor(next() * 360)}, 70%, 50%)`;
  drawing.fillRect(next() * 900, next() * 600, 6, 6);
}
</script></body></html>)";
  // Root may run Chromium only without its sandbox; no session bus is needed for printing.
  const std::string command = "env DBUS_SESSION_BUS_ADDRESS=disabled: chromium --headless --no-sandbox --disable-gpu "
                              "--no-first-run --no-pdf-header-footer --user-data-dir='" +
                              (folder / "profile").string() + "' --print-to-pdf='" + printed.string() + "' 'file://" +
                              page.string() + "' >/dev/null 2>&1";
  std::error_code error;
  // file_size reports failure through `error` and returns a huge number, not zero, so a missing
  // file is caught only by the last test.
  if (std::system(command.c_str()) != 0 || std::filesystem::file_size(printed, error) == 0 || error) return {};
  return printed;
}

// A missing folder or an error on the way ends the walk, and what was found until then is
// returned.
std::vector<std::filesystem::path> shipped_pdf_manuals() {
  std::vector<std::filesystem::path> manuals;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == ".pdf" && it->file_size() > 0) manuals.push_back(it->path());
  }
  // Directory order is unspecified; sorting gives the same order for the same files.
  std::ranges::sort(manuals);
  return manuals;
}

// Joins enough copies of `source` to come near nine tenths of kLargestPdfFile. `source` must not
// be empty, as its size is the divisor.
std::filesystem::path joined_copies(const std::filesystem::path& source, const std::filesystem::path& folder) {
  // Were the limit 50,000,000 bytes, a source of 4,000,000 would give 45,000,000 / 4,000,000 = 11
  // copies. A source above nine tenths still gives one.
  const auto copies = std::max<std::uintmax_t>(1, (kLargestPdfFile * 9 / 10) / std::filesystem::file_size(source));
  std::string command = "qpdf --empty --pages";
  for (std::uintmax_t i = 0; i < copies; ++i) {
    // A file of its own for each copy makes qpdf take them as separate inputs rather than one file
    // named repeatedly.
    const auto copy = folder / ("part" + std::to_string(i) + ".pdf");
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    command += " '" + copy.string() + "'";
  }
  const auto joined = folder / "joined.pdf";
  command += " -- '" + joined.string() + "' >/dev/null 2>&1";
  // qpdf also exits with a non-zero status for mere warnings, so a source it warns about gives an
  // empty path too.
  if (std::system(command.c_str()) != 0) return {};
  return joined;
}

namespace {

// A document of the given object bodies (object 1 the catalog), with its cross-reference table.
Bytes document_of(const std::vector<std::string>& bodies) {
  std::string text = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets;
  offsets.reserve(bodies.size());
  for (std::size_t at = 0; at < bodies.size(); ++at) {
    offsets.push_back(text.size());
    text += std::to_string(at + 1) + " 0 obj\n" + bodies[at] + "\nendobj\n";
  }
  const std::size_t table = text.size();
  text += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  char row[24];
  for (std::size_t offset : offsets) {
    // Each entry must be exactly 20 bytes, as readers find entries by multiplying: an object at 15
    // gives "0000000015 00000 n " and a newline.
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", offset);
    text += row;
  }
  text += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(table) + "\n%%EOF\n";
  return Bytes(text.begin(), text.end());
}

std::string ref(std::size_t object) { return std::to_string(object) + " 0 R"; }

}  // namespace

// Objects 1 to 3 are the catalog, the page tree and the shared font; each page then adds its
// content and itself, so the first page is object 5 with content 4, the second 7 with 6.
Bytes many_pages_document(std::size_t pages) {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (std::size_t page = 0; page < pages; ++page) {
    std::string content;
    for (int line = 0; line < 3; ++line) {
      content += "BT /F1 10 Tf 40 " + std::to_string(800 - 12 * line) + " Td (Page " + std::to_string(page + 1) +
                 ", line " + std::to_string(line + 1) + " of the register) Tj ET\n";
    }
    bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                     "/Contents " + ref(bodies.size()) + " >>");
    kids += ref(bodies.size()) + " ";
  }
  // The page tree was left empty to hold number 2, because its list of pages is known only now.
  bodies[1] = "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>";
  return document_of(bodies);
}

// A single page, with a chain of objects hanging from the catalog through /Register: each entry is
// reached only through the /Next of the one before, so following it goes as deep as there are
// entries.
Bytes many_objects_document(std::size_t objects) {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R /Register 4 0 R >>",
                                  "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
                                  "<< /First 5 0 R >>"};
  for (std::size_t item = 0; item < objects; ++item) {
    // This entry will be object size() + 1, so the next is size() + 2: the first is 5 and points
    // to 6. The last points to the page, object 3, which ends the chain at an object that exists.
    const std::size_t next = item + 1 < objects ? bodies.size() + 2 : 3;
    bodies.push_back("<< /Title (Entry " + std::to_string(item + 1) + " of the register) /Value " +
                     std::to_string(item) + " /Next " + ref(next) + " >>");
  }
  return document_of(bodies);
}

}  // namespace quill::testing
