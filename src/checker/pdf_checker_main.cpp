// The PDF checker: the upload checker for PDFs alone, linked without the image codec.
#include "uploads/bounded_check.h"

int main() { return quill::run_file_checker(quill::check_pdf_here); }
