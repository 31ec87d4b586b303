#pragma once
// PDFs for the upload checker's tests and its benchmark: hostile documents that make the reader
// work, and real ones: printed by a browser, joined from them and from the manuals Debian ships.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "uploads/image_check.h"

namespace quill::testing {

// A small PDF whose catalog lives in an object stream that inflates to `inflated` bytes: reading
// the catalog means inflating all of it.
Bytes object_stream_bomb(std::size_t inflated);

// A valid one-page document followed by enough comment lines that the reader must rebuild its
// cross-reference, which takes time growing with the square of the size.
Bytes rebuilt_cross_reference();

// A document of text and a picture printed to PDF by Chromium (what a browser's "Save as PDF"
// makes), written in `folder`. Empty when Chromium made nothing.
std::filesystem::path printed_document(const std::filesystem::path& folder);

// The non-empty PDF manuals under /usr/share/doc, in path order.
std::vector<std::filesystem::path> shipped_pdf_manuals();

// As many copies of `source` as fit in nine tenths of the largest PDF upload, each under its own
// name in `folder` so that qpdf copies every page instead of sharing them, joined by qpdf into
// `folder`/joined.pdf. Empty when qpdf made nothing.
std::filesystem::path joined_copies(const std::filesystem::path& source, const std::filesystem::path& folder);

// A valid one-page document with `links` link annotations (at most 65,534), the page and its
// links all in one object stream, as some producers write them: reading the page means building
// every link. The same bytes on every call; 60,000 links come to about 1.3 MB.
Bytes annotated_page_document(std::size_t links);

// A valid document of `pages` pages in one flat page tree, each page with its own small content
// stream of text: the same bytes on every call. 20,000 pages come to about 8.7 MB.
Bytes many_pages_document(std::size_t pages);

// A valid one-page document whose catalog leads to a chain of `objects` small dictionaries (an
// outline-like list): the same bytes on every call. 85,000 objects come to about 9.4 MB.
Bytes many_objects_document(std::size_t objects);

}  // namespace quill::testing
