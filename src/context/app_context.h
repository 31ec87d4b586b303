#pragma once
// The constant application context compiled into the program: identity, the one window, the
// page's content security policy, the updater section and the embedded page files.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quill {

struct EmbeddedAsset {
  std::string_view path;  // absolute, beginning with "/"
  std::span<const unsigned char> brotli;  // the file as one Brotli stream
};

struct AssetTable {
  std::span<const EmbeddedAsset> files;  // sorted by path
  // The shell's start-up scripts, in injection order, and their CSP hashes ('sha256-…').
  std::span<const std::string_view> shell_scripts;
  std::span<const std::string_view> shell_script_hashes;
  // The CSP hashes of the page file's own inline scripts.
  std::span<const std::string_view> page_script_hashes;
};

struct MainWindowConfig {
  std::string_view label = "main";
  std::string_view page = "index.html";
  std::string_view title = "Ulvara Institute";
  double width = 1280.0;
  double height = 820.0;
  int min_width = 880;
  int min_height = 600;
  bool centred = true;
  bool decorations = false;
};

struct UpdaterConfig {
  std::string endpoint;  // HTTPS URL template with {{target}}, {{arch}}, {{current_version}}
  std::string pubkey;    // Base64 of a minisign public-key file
};

struct AppConfig {
  std::string_view product_name = "Ulvara Institute";
  std::string_view version = "1.0.0";
  std::string_view identifier = "app.ulvara.institute";
  std::string_view package_name = "quillstead";
  MainWindowConfig window;
  UpdaterConfig updater;
  // PEM certificates the updater trusts in place of the system's store; empty in every build
  // but a test build whose update server has its own authority.
  std::string_view update_trusted_ca;
};

struct AppContext {
  AppConfig config;
  AssetTable assets;
};

// Built once at start-up (on the context thread); lives for the whole process.
const AppContext& generated_context();

// The origin (scheme and host) of the update endpoint, or empty when updates are not configured.
std::string update_origin(const UpdaterConfig& updater);

// The content security policy for an HTML answer. `ipc_sources` names the command channel's
// endpoints as the serving side reaches them; the shell's script hashes and those of the page
// file's inline scripts are appended to script-src.
std::string content_security_policy(const AppContext& context, std::string_view ipc_sources);

struct AssetResponse {
  std::string body;
  std::string content_type;
  std::optional<std::string> content_security_policy;
};

// Answers a request path of the page's own origin by the lookup rules: the path, the path with
// ".html", the path with "/index.html", then "index.html". None only when even the host
// document is missing or a stream does not decompress.
[[nodiscard]] std::optional<AssetResponse> lookup_asset(const AppContext& context, std::string_view request_path,
                                          std::string_view ipc_sources);

}  // namespace quill
