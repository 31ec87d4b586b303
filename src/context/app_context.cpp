/*
 * Builds the process-wide context from generated assets and build constants, then answers page
 * requests from it. A request path is percent-decoded, turned into candidate keys, found by binary
 * search, and its Brotli stream is unpacked in memory for that answer. HTML answers also carry a
 * policy assembled from the script hashes, the command channel's sources and the update origin.
 * The asset table must be sorted by path, or the search misses files that are present.
 */
#include "context/app_context.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "context/build_config.h"
#include "core/url.h"

namespace quill {

namespace generated {
// Provided by the generated asset table (see cmake/embed_web.mjs).
AssetTable asset_table();
}  // namespace generated

// The function-local static is initialised once even when threads race here, and later calls
// return the same object.
const AppContext& generated_context() {
  static const AppContext context = [] {
    AppContext built;
    built.assets = generated::asset_table();
    built.config.updater.endpoint = std::string(build_config::kUpdateEndpoint);
    built.config.updater.pubkey = std::string(build_config::kUpdatePubkey);
    // Unlike the endpoint and key, which are copied into strings, this and the version are views,
    // so the constants' storage must outlive the context.
    built.config.update_trusted_ca = build_config::kUpdateTrustedCa;
    built.config.version = build_config::kPackageVersion;
    return built;
  }();
  return context;
}

// An endpoint from which https_origin gets no origin yields empty text, which the policy below
// treats as no update source.
std::string update_origin(const UpdaterConfig& updater) { return https_origin(updater.endpoint).value_or(""); }

std::string content_security_policy(const AppContext& context, std::string_view ipc_sources) {
  std::string script_src = "'self'";
  for (const auto& hashes : {context.assets.shell_script_hashes, context.assets.page_script_hashes}) {
    for (std::string_view hash : hashes) {
      script_src += ' ';
      script_src += hash;
    }
  }
  std::string connect_src(ipc_sources);
  // The origin is added after the channel's sources, with a space only when there is something to
  // separate it from.
  if (const std::string origin = update_origin(context.config.updater); !origin.empty()) {
    if (!connect_src.empty()) connect_src += ' ';
    connect_src += origin;
  }
  // 'none' is valid only as the sole source in a directive, so it is set after both possible
  // sources have been tried.
  if (connect_src.empty()) connect_src = "'none'";
  const std::array<std::pair<std::string_view, std::string>, 8> directives{{
      {"default-src", "'self'"},
      {"script-src", script_src},
      {"style-src", "'self' 'unsafe-inline'"},
      {"img-src", "'self' data:"},
      {"connect-src", connect_src},
      {"object-src", "'none'"},
      {"base-uri", "'self'"},
      {"frame-src", "'none'"},
  }};
  std::string policy;
  for (const auto& [name, sources] : directives) {
    // The separator goes before each directive except the first, giving "default-src 'self';
    // script-src 'self' …" with no trailing semicolon.
    if (!policy.empty()) policy += "; ";
    policy += name;
    policy += ' ';
    policy += sources;
  }
  return policy;
}

namespace {

// Decodes in a single pass: "%2F" becomes 2 * 16 + 15 = 47, a slash, while "%2541" becomes "%41"
// and is not decoded again. A malformed or cut-off escape such as "%zz" or "%4" stays as written.
std::string percent_decode(std::string_view in) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex(in[i + 1]);
      const int lo = hex(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view key) {
  const auto it = std::lower_bound(table.files.begin(), table.files.end(), key,
                                   [](const EmbeddedAsset& a, std::string_view k) { return a.path < k; });
  // lower_bound gives the first path not less than the key, so equality must still be checked.
  if (it == table.files.end() || it->path != key) return nullptr;
  return &*it;
}

[[nodiscard]] std::optional<std::string> decompress(std::span<const unsigned char> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::size_t available_in = stream.size();
  const uint8_t* next_in = stream.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::array<uint8_t, 64 * 1024> buffer{};
  // The whole stream is supplied at once, so a request for more input means it is truncated; that
  // ends the loop and counts as failure below.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    // Only the filled part of the buffer is appended: its size less the space the decoder left.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::string content_type_for(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  if (ext == "html") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "png") return "image/png";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "json") return "application/json";
  if (ext == "woff2") return "font/woff2";
  if (ext == "wasm") return "application/wasm";
  return "application/octet-stream";
}

}  // namespace

std::optional<AssetResponse> lookup_asset(const AppContext& context, std::string_view request_path,
                                          std::string_view ipc_sources) {
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  // For "/docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html". The last
  // makes an unknown path answer with the host document.
  const std::array<std::string, 4> keys{"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                        std::string("/index.html")};
  for (const std::string& key : keys) {
    const EmbeddedAsset* asset = find_asset(context.assets, key);
    if (asset == nullptr) continue;
    auto body = decompress(asset->brotli);
    // A damaged stream ends the lookup instead of falling through to a later key, which would
    // answer with a different file.
    if (!body) return std::nullopt;
    // The type follows the key that matched, not the request, so a fallback to the host document
    // is sent as HTML.
    AssetResponse response{std::move(*body), content_type_for(key), std::nullopt};
    if (key.ends_with(".html")) response.content_security_policy = content_security_policy(context, ipc_sources);
    return response;
  }
  return std::nullopt;
}

}  // namespace quill
