// read-code PICTURE: prints the text of the QR code or barcode in a PNG, JPEG or WebP picture,
// read by the same reader that the camera check-in uses. The browser tests read the QR code of
// a printed receipt with it. Exit status 1 and the refusal on standard error when none is read.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "academic/frame_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: read-code PICTURE\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << "cannot open " << argv[1] << "\n";
    return 2;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto text = quill::read_card_code(bytes);
  if (!text) {
    std::cerr << text.error() << "\n";
    return 1;
  }
  std::cout << *text << "\n";
  return 0;
}
