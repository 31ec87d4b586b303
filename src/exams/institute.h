#pragma once
// The institute settings object embedded in the results summary.
#include <sqlite3.h>

#include "core/result.h"

namespace quill::exams {

OpResult institute_settings(sqlite3* db);

}  // namespace quill::exams
