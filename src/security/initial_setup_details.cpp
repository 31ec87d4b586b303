/*
 * Reads one user's stored set-up record and keeps three results apart: an error, nothing stored,
 * and the parsed details.
 */
#include "security/initial_setup_details.h"

#include <utility>

#include "db/settings.h"

namespace quill {

std::expected<std::optional<Json>, std::string> load_initial_setup(Repository& repository, std::string_view user_id) {
  auto text = get_setting(repository.db(), "initial_setup:" + std::string(user_id));
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<Json>();
  // The false argument turns off exceptions, so malformed text comes back as a discarded value and
  // becomes an ordinary error instead of passing for "not set up yet".
  Json details = Json::parse(**text, nullptr, false);
  if (details.is_discarded()) return std::unexpected(std::string("Saved setup details are invalid."));
  return std::optional<Json>(std::move(details));
}

std::expected<std::optional<Json>, std::string> saved_initial_setup(Repository& repository) {
  if (!repository.session) return std::optional<Json>();
  const Json& session = *repository.session;
  const auto id = session.find("id");
  return load_initial_setup(repository, id != session.end() && id->is_string() ? id->get<std::string>() : std::string());
}

}  // namespace quill
