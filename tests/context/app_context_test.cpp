#include "context/app_context.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <regex>
#include <string>
#include <vector>

namespace quill {
namespace {

constexpr std::string_view kIpc = "quillstead-ipc:";

std::string directive(const std::string& policy, const std::string& name) {
  const std::regex pattern("(^|; )" + name + " ([^;]*)");
  std::smatch match;
  if (!std::regex_search(policy, match, pattern)) return "<missing>";
  return match[2];
}

std::string sha256_source(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char encoded[64];
  const int length = EVP_EncodeBlock(encoded, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length)) + "'";
}

TEST(AssetLookup, UnknownAndRootPathsAnswerTheHostDocumentWithPolicy) {
  const AppContext& context = generated_context();
  for (const char* path : {"/", "", "/index.html", "/students", "/assets/missing-abc.js", "/a/b/c?x=1", "/%69ndex.html"}) {
    SCOPED_TRACE(path);
    auto answer = lookup_asset(context, path, kIpc);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->content_type, "text/html");
    EXPECT_NE(answer->body.find("<div id=\"root\">"), std::string::npos);
    ASSERT_TRUE(answer->content_security_policy.has_value());
  }
}

TEST(AssetLookup, AssetsHaveTheirTypesAndNoPolicy) {
  const AppContext& context = generated_context();
  int scripts = 0;
  int styles = 0;
  int images = 0;
  for (const EmbeddedAsset& asset : context.assets.files) {
    if (asset.path == "/index.html") continue;
    auto answer = lookup_asset(context, asset.path, kIpc);
    ASSERT_TRUE(answer.has_value()) << asset.path;
    EXPECT_FALSE(answer->content_security_policy.has_value()) << asset.path;
    if (asset.path.ends_with(".js")) {
      ++scripts;
      EXPECT_EQ(answer->content_type, "text/javascript");
    } else if (asset.path.ends_with(".css")) {
      ++styles;
      EXPECT_EQ(answer->content_type, "text/css");
    } else if (asset.path.ends_with(".png")) {
      ++images;
      EXPECT_EQ(answer->content_type, "image/png");
      EXPECT_EQ(answer->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    }
    EXPECT_TRUE(asset.path.starts_with("/assets/")) << asset.path;
  }
  EXPECT_GE(scripts, 1);
  EXPECT_GE(styles, 1);
  EXPECT_GE(images, 1);
}

TEST(AssetLookup, FilesAreSortedForTheBinarySearch) {
  const auto files = generated_context().assets.files;
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_LT(files[i - 1].path, files[i].path);
}

// The text of every script element of a page without a source.
std::vector<std::string> inline_scripts(const std::string& page) {
  std::vector<std::string> scripts;
  const std::regex element("<script\\b([^>]*)>([\\s\\S]*?)</script>");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), element); it != std::sregex_iterator(); ++it) {
    if ((*it)[1].str().find("src=") == std::string::npos) scripts.push_back((*it)[2].str());
  }
  return scripts;
}

TEST(ContentSecurityPolicy, ScriptSourcesAreSelfTheShellScriptsAndThePageFilesOwnScripts) {
  const AppContext& context = generated_context();
  ASSERT_EQ(context.assets.shell_scripts.size(), 3u);
  std::string expected = "'self'";
  for (std::string_view script : context.assets.shell_scripts) expected += " " + sha256_source(script);

  const auto answer = lookup_asset(context, "/", kIpc);
  ASSERT_TRUE(answer && answer->content_security_policy);
  // The page file's first script (the stored preferences, before anything is drawn) stands
  // inline; it, and nothing else, is allowed by its hash.
  const auto own = inline_scripts(answer->body);
  ASSERT_EQ(own.size(), 1u);
  for (const std::string& script : own) expected += " " + sha256_source(script);
  const std::string& policy = *answer->content_security_policy;
  EXPECT_EQ(directive(policy, "script-src"), expected);
  EXPECT_EQ(directive(policy, "style-src"), "'self' 'unsafe-inline'");
  EXPECT_EQ(directive(policy, "default-src"), "'self'");
  EXPECT_EQ(directive(policy, "img-src"), "'self' data:");
  EXPECT_EQ(directive(policy, "object-src"), "'none'");
  EXPECT_EQ(directive(policy, "base-uri"), "'self'");
  EXPECT_EQ(directive(policy, "frame-src"), "'none'");
  EXPECT_EQ(directive(policy, "connect-src"), std::string(kIpc));
}

TEST(ContentSecurityPolicy, ConnectSourcesAddTheUpdateServerOrigin) {
  AppContext context = generated_context();
  context.config.updater.endpoint =
      "https://updates.example.org/api/software/updates/institute/stable/{{target}}/{{arch}}/{{current_version}}";
  EXPECT_EQ(directive(content_security_policy(context, kIpc), "connect-src"),
            std::string(kIpc) + " https://updates.example.org");
  context.config.updater.endpoint = "http://plain.example.org/x";
  EXPECT_EQ(directive(content_security_policy(context, kIpc), "connect-src"), std::string(kIpc));
  // The origin is the scheme, the host and a port of its own; nothing else of the address.
  const std::pair<const char*, const char*> origins[] = {
      {"https://Updates.Example.org:8443/{{target}}", "https://updates.example.org:8443"},
      {"https://updates.example.org:443/x", "https://updates.example.org"},
      {"https://reader:secret@updates.example.org/x", "https://updates.example.org"},
      {"https://updates.example.org?channel=stable", "https://updates.example.org"},
      {"https://[::1]:9000/x", "https://[::1]:9000"},
      {"https://", ""},
      {"ftp://updates.example.org/x", ""},
      {"", ""},
  };
  for (const auto& [endpoint, origin] : origins) {
    EXPECT_EQ(update_origin(UpdaterConfig{endpoint, ""}), origin) << endpoint;
  }
}

TEST(AppConfig, IdentityOfTheBuild) {
  const AppConfig& config = generated_context().config;
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_EQ(config.identifier, "app.ulvara.institute");
  EXPECT_EQ(config.window.title, "Ulvara Institute");
  EXPECT_EQ(config.window.label, "main");
}

}  // namespace
}  // namespace quill
