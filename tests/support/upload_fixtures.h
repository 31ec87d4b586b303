/*
 * Converts between bytes and base64 text with libsodium, and builds small PDFs in memory with
 * qpdf.
 */
#pragma once
// Upload payloads made in the test: base64 as the page sends it and PDFs written by qpdf itself.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <sodium.h>

#include <functional>
#include <string>

#include "uploads/image_check.h"

namespace quill::testing {

inline std::string base64(const Bytes& bytes) {
  // The encoded length counts a closing NUL, which pop_back() removes: 3 bytes need 5 characters
  // here and leave 4.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();
  return text;
}

inline Bytes unbase64(const std::string& text) {
  // Decoding never yields more bytes than there are characters, so this is room enough; the resize
  // below cuts it to the real length.
  Bytes bytes(text.size());
  std::size_t length = 0;
  // No characters are set to be ignored, so a line break or blank inside the text makes the result
  // empty.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return {};
  }
  bytes.resize(length);
  return bytes;
}

// A PDF written by the reader's own writer; `configure` may lock it.
inline Bytes make_pdf(int pages, const std::function<void(QPDFWriter&)>& configure = {}) {
  QPDF pdf;
  pdf.emptyPDF();
  for (int i = 0; i < pages; ++i) {
    // Each page becomes an indirect object of its own, and `false` appends it after the pages
    // already there.
    pdf.addPage(pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>")),
                false);
  }
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // Runs before write(), since encryption has to be set before the document is written.
  if (configure) configure(writer);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

inline Bytes encrypted_pdf(const char* user_password) {
  return make_pdf(1, [user_password](QPDFWriter& writer) {
    writer.setR6EncryptionParameters(user_password, "owner-secret", true, true, true, true, true, true, qpdf_r3p_full,
                                     true);
  });
}

}  // namespace quill::testing
