// The upload checker: a separate, resource-limited process for the checks of one uploaded file.
#include "uploads/bounded_check.h"

int main() { return quill::run_file_checker(quill::check_file_here); }
