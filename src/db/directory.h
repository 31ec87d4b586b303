#pragma once
// The paged, searchable directories of students, teachers, subjects, classes and halls.
#include "core/result.h"
#include "db/repository.h"

namespace quill {

// The operation queryDirectory: {entity, pageSize, page, search, status} -> DirectoryPage
// {items, page, pageSize, total}.
[[nodiscard]] OpResult query_directory(Repository& repository, const Json& input);

}  // namespace quill
