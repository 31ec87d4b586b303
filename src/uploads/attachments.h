#pragma once
// Uploaded files kept inside the database: photos of students and teachers, the receipt logo and
// the PDF proofs of qualifications. Writers join their caller's transaction; the caller stores
// the file, sets the reference and removes orphans before it commits.
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// Checks one upload value {name, data} for the kind ("pdf", "logo", "photo"; any other kind is a
// photo) and inserts it; answers the new attachment's id.
[[nodiscard]] std::expected<std::string, std::string> store_attachment(Repository& repository, const Json& upload,
                                                         std::string_view kind);

// getAttachment: {id, thumbnail?} -> {data (base64), mime, name}.
[[nodiscard]] OpResult get_attachment(Repository& repository, const Json& input);

// Deletes every attachment that no record refers to any more.
[[nodiscard]] std::expected<void, std::string> delete_orphan_attachments(Repository& repository);

// attachmentStorage (after the router's owner check): {bytes, count}.
[[nodiscard]] OpResult attachment_storage(Repository& repository);

// The records whose photo link_photo sets.
enum class PhotoOwner { Students, Teachers };

// Applies the input's `photo` member to the record: absent keeps the photo, null removes it, any
// other value is stored as a new "photo" attachment. The replaced photo is left for the caller's
// orphan clean-up.
[[nodiscard]] std::expected<void, std::string> link_photo(Repository& repository, PhotoOwner owner, std::string_view record_id,
                                            const Json& input);

}  // namespace quill
