// institute-harness: serves the embedded page and the two commands over loopback HTTP so the
// browser and black-box tests can drive the real core without a window. Never installed.
#include <openssl/rand.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <date/date.h>

#include "bridge/bridge.h"
#include "bridge/command_json.h"
#include "core/reply_parts.h"
#include "core/reply_text.h"
#include "context/app_context.h"
#include "setup.h"

namespace {

using quill::Json;
using quill::OpResult;

// No desktop: save dialogs answer as if cancelled (or, with --save-to, choose the proposed name
// inside that folder), printing and opening a file succeed without doing anything, previews stay
// inside the data folder, and the program is never replaced.
class HarnessHost final : public quill::DesktopHost {
 public:
  explicit HarnessHost(std::filesystem::path data_folder) : data_folder_(std::move(data_folder)) {}
  void save_into(std::filesystem::path folder) { save_folder_ = std::move(folder); }
  [[nodiscard]] std::optional<quill::SaveChoice> save_dialog(const quill::SaveDialogRequest& request) override {
    if (!save_folder_) return std::nullopt;
    return quill::SaveChoice{*save_folder_ / request.default_name};
  }
  std::string package_version() const override { return std::string(quill::generated_context().config.version); }
  [[nodiscard]] bool has_main_window() override { return true; }
  [[nodiscard]] std::expected<void, std::string> print_main_window() override { return {}; }
  [[nodiscard]] std::expected<void, std::string> open_with_system(const std::filesystem::path&) override { return {}; }
  [[nodiscard]] std::expected<std::filesystem::path, std::string> local_data_folder() override { return data_folder_ / "local"; }
  // There is no browser to send: the links are kept so a test can play the browser itself.
  [[nodiscard]] std::expected<void, std::string> open_url(const std::string& url) override {
    std::lock_guard<std::mutex> held(mutex_);
    opened_.push_back(url);
    return {};
  }
  Json opened() const {
    std::lock_guard<std::mutex> held(mutex_);
    return Json(opened_);
  }

 private:
  std::filesystem::path data_folder_;
  std::optional<std::filesystem::path> save_folder_;
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

// A window that exists only as state, so the title-bar command answers as a real one would.
class HarnessWindow final : public quill::WindowControl {
 public:
  [[nodiscard]] std::expected<bool, std::string> is_maximized() override { return maximized_; }
  [[nodiscard]] std::expected<bool, std::string> is_resizable() override { return true; }
  [[nodiscard]] std::expected<void, std::string> start_drag() override { return {}; }
  [[nodiscard]] std::expected<void, std::string> minimize() override { return {}; }
  [[nodiscard]] std::expected<void, std::string> maximize() override {
    maximized_ = true;
    return {};
  }
  [[nodiscard]] std::expected<void, std::string> unmaximize() override {
    maximized_ = false;
    return {};
  }
  [[nodiscard]] std::expected<void, std::string> close() override { return {}; }

 private:
  bool maximized_ = false;
};

// A long reply goes to the page in parts of this size, each asked for with the reply's token and
// its place, as the window's shell sends it: the page reads it in the browser as it does there.
constexpr std::size_t kReplyPartBytes = std::size_t{1} << 20;
constexpr std::string_view kReplyPartCommand = "reply_part";
constexpr std::string_view kReplyGone = "The reply is no longer available. Try again.";
constexpr const char* kPartHeader = "X-Reply-Part";

// Stands in for the shell's message channel, a post to this server answered with the reply's
// text, or with a part of a long one as an object (marked so in both directions), and then runs the shell's own injected scripts
// over it, so the page reads its replies as it does in the real window. The token lets only pages
// served here reach the commands.
std::string stand_in_script(const quill::AppContext& context, const std::string& token) {
  std::string script =
      "Object.defineProperty(window,'webkit',{value:{messageHandlers:{quillstead:{postMessage:(message)=>{"
      "const {command,args}=JSON.parse(message);"
      "return fetch('/__command/'+encodeURIComponent(command),{method:'POST',headers:{'Content-Type':'application/json',"
      "'X-Harness-Token':" +
      Json(token).dump() + ",'" + kPartHeader + "':'1'},body:JSON.stringify(args)}).then((r)=>{const part=r.headers.get('" +
      kPartHeader + "');if(part===null)return r.text();const [token,index,count]=part.split(' ');"
      "return r.text().then((text)=>({part:text,token,index:Number(index),count:Number(count)}));});}}}}});\n";
  for (std::string_view source : context.assets.shell_scripts) {
    script += source;
    script += '\n';
  }
  return script;
}

std::string random_token() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random source");
  static const char* digits = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token.push_back(digits[b >> 4]);
    token.push_back(digits[b & 15]);
  }
  return token;
}

// GCC 12 reports a false maybe-uninitialized inside the date library's parser when optimising.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> parse_rfc3339(const std::string& text) {
  for (const char* format : {"%FT%T%Ez", "%FT%TZ"}) {
    std::istringstream in(text);
    date::sys_time<std::chrono::nanoseconds> at{};
    in >> date::parse(format, at);
    if (!in.fail() && in.peek() == EOF) {
      return std::chrono::time_point_cast<std::chrono::system_clock::duration>(at);
    }
  }
  return std::nullopt;
}
#pragma GCC diagnostic pop

int usage() {
  std::cerr << "usage: institute-harness --data-dir DIR [--port N] [--fixed-time RFC3339] [--save-to DIR]\n"
               "       [--google-client-id ID] [--google-exchange-url URL] [--google-userinfo-url URL] [--google-trust-ca PEM-FILE]\n"
               "       [--google-callback-limit-ms N]\n"
               "       [--update-endpoint URL --update-pubkey KEY [--trust-cert PEM-FILE]]\n";
  return 2;
}

[[nodiscard]] std::optional<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Host header names 127.0.0.1 or localhost with this server's port, exactly once.
[[nodiscard]] bool addressed_to_this_server(const httplib::Request& request, int port) {
  if (request.get_header_value_count("Host") != 1) return false;
  std::string host = request.get_header_value("Host");
  std::ranges::transform(host, host.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_dir;
  int port = 0;
  std::optional<std::chrono::system_clock::time_point> fixed_time;
  std::optional<std::filesystem::path> save_to;
  // Test-only: Google's peers on loopback servers of the test's own, trusted through the
  // test's certificate file, and a shorter wait for the browser.
  quill::GoogleOptions google;
  // Test-only: an update server of the test's own in place of the build's (none by default),
  // and the certificate that server presents.
  std::optional<std::string> update_endpoint;
  std::optional<std::string> update_pubkey;
  std::string trusted_cert_pem;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--data-dir") {
      data_dir = value;
    } else if (arg == "--port") {
      try {
        port = std::stoi(value);
      } catch (...) {
        return usage();
      }
    } else if (arg == "--fixed-time") {
      fixed_time = parse_rfc3339(value);
      if (!fixed_time) {
        std::cerr << "--fixed-time needs an RFC 3339 instant\n";
        return 2;
      }
    } else if (arg == "--save-to") {
      save_to = value;
    } else if (arg == "--google-client-id") {
      google.client_id = value;
    } else if (arg == "--google-exchange-url") {
      google.exchange_url = value;
    } else if (arg == "--google-userinfo-url") {
      google.userinfo_url = value;
    } else if (arg == "--google-trust-ca") {
      auto pem = read_text_file(value);
      if (!pem || pem->empty()) {
        std::cerr << "--google-trust-ca needs a readable PEM file\n";
        return 2;
      }
      google.trusted_ca_pem = std::move(*pem);
    } else if (arg == "--google-callback-limit-ms") {
      try {
        const long long limit = std::stoll(value);
        if (limit <= 0) return usage();
        google.callback.limit = std::chrono::milliseconds(limit);
        google.callback.slice = std::min(google.callback.slice, google.callback.limit);
      } catch (...) {
        return usage();
      }
    } else if (arg == "--update-endpoint") {
      update_endpoint = value;
    } else if (arg == "--update-pubkey") {
      update_pubkey = value;
    } else if (arg == "--trust-cert") {
      std::ifstream in(value, std::ios::binary);
      if (!in) {
        std::cerr << "cannot read " << value << "\n";
        return 2;
      }
      trusted_cert_pem.assign(std::istreambuf_iterator<char>(in), {});
    } else {
      return usage();
    }
  }
  if (data_dir.empty()) return usage();

  const quill::AppContext& context = quill::generated_context();
  quill::SetupOptions options;
  options.data_folder = data_dir;
  options.roaming_folder = std::nullopt;
  // As the program holds it: a harness beside the program on one folder refuses to start.
  options.hold_data_folder = true;
  options.package_version = std::string(context.config.version);
  quill::UpdaterConfig updater = context.config.updater;
  if (update_endpoint) updater.endpoint = *update_endpoint;
  if (update_pubkey) updater.pubkey = *update_pubkey;
  options.updater = updater;
  if (fixed_time) options.clock = std::make_shared<quill::FixedClock>(*fixed_time);
  auto state = quill::setup_application(options);
  if (!state) {
    std::cerr << "Could not start Quillstead: " << state.error() << "\n";
    return 101;
  }
  quill::BridgeOptions bridge_options;
  bridge_options.updater = updater;
  bridge_options.update_client.trusted_ca_pem = trusted_cert_pem;
  bridge_options.google = std::move(google);
  auto host = std::make_shared<HarnessHost>(data_dir);
  if (save_to) host->save_into(*save_to);
  quill::Bridge bridge(*state, host, std::move(bridge_options));
  HarnessWindow window;
  std::mutex window_mutex;
  const std::string token = random_token();
  quill::ReplyParts reply_parts{kReplyPartBytes};
  std::mutex parts_mutex;

  httplib::Server server;
  server.set_pre_routing_handler([&port](const httplib::Request& request, httplib::Response& response) {
    // A page on another site whose name is made to resolve to 127.0.0.1 reaches this port as
    // the same origin would, but its requests name its own host: only requests addressed to this
    // server by name and port are answered, so such a page never sees the token.
    if (!addressed_to_this_server(request, port)) {
      response.status = 421;
      response.set_content("This server answers only requests addressed to it.", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    // The real shell hands the page its files uncompressed; re-compressing the page script on
    // every load only slows the browser tests down.
    const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
    return httplib::Server::HandlerResponse::Unhandled;
  });
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port < 0) {
    std::cerr << "cannot listen on 127.0.0.1\n";
    return 1;
  }
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);

  server.Post(R"(/__command/([A-Za-z_]+))", [&](const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value("X-Harness-Token") != token) {
      response.status = 403;
      response.set_content(Json{{"error", "Forbidden."}}.dump(), "application/json");
      return;
    }
    const std::string command = request.matches[1];
    bool too_deep = false;
    const Json args = quill::parse_command_json(request.body, &too_deep);
    // One part of a long reply: its text as the body, and the reply's token, the part's place and
    // the number of parts in the header, which the stand-in channel turns into the object the
    // shell sends; the text is not escaped into a JSON text of its own and parsed back.
    auto send_part = [&](const quill::ReplyParts::Part& part) {
      response.set_header(kPartHeader, part.token + ' ' + std::to_string(part.index) + ' ' + std::to_string(part.count));
      response.set_content(part.text, "application/json");
    };
    // The page's stand-in channel reads a long reply in parts, as the window's shell sends it;
    // the tests' own clients read it whole.
    const bool in_parts = request.get_header_value(kPartHeader) == "1";
    auto answer = [&](const OpResult& result) {
      // Written around the result's text, never copied into an envelope object (as the shell does).
      std::string envelope = quill::reply_envelope(result);
      if (in_parts && reply_parts.needs_parts(envelope.size())) {
        std::lock_guard<std::mutex> held(parts_mutex);
        auto first = reply_parts.start(std::move(envelope));
        if (first.count > 1) {
          send_part(first);
          return;
        }
        envelope = std::move(first.text);
      }
      if (envelope.size() < quill::kLargeReplyBytes) {
        response.set_content(envelope, "application/json");
        return;
      }
      // A large reply is freed once the server has written it, and its memory handed back then.
      auto body = std::make_shared<std::string>(std::move(envelope));
      response.set_content_provider(
          body->size(), "application/json",
          [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(body->data() + offset, std::min(length, body->size() - offset));
          },
          [body](bool) {
            const std::size_t bytes = body->size();
            std::string().swap(*body);
            quill::release_reply_memory(bytes);
          });
    };
    if (command == kReplyPartCommand && !too_deep && args.is_object()) {
      const Json reply_token = args.value("token", Json());
      const Json index = args.value("index", Json());
      std::size_t released = 0;
      std::optional<quill::ReplyParts::Part> part;
      {
        std::lock_guard<std::mutex> held(parts_mutex);
        if (reply_token.is_string() && index.is_number_unsigned()) {
          part = reply_parts.next(reply_token.get<std::string>(), index.get<std::size_t>(), &released);
        }
      }
      if (part) {
        send_part(*part);
      } else {
        response.set_content(quill::reply_envelope(quill::error_result(std::string(kReplyGone))), "application/json");
      }
      quill::release_reply_memory(released);
      return;
    }
    if (too_deep) {
      response.status = 400;
      answer(quill::error_result(std::string(quill::kCommandTooDeep)));
      return;
    }
    if (request.body.empty() || args.is_discarded() || !args.is_object()) {
      response.status = 400;
      answer(quill::error_result("The request body must be a JSON object of the command's arguments."));
      return;
    }
    auto promise = std::make_shared<std::promise<OpResult>>();
    auto future = promise->get_future();
    bool taken = false;
    {
      std::lock_guard<std::mutex> held(window_mutex);
      taken = quill::handle_command(bridge, window, command, args,
                                    [promise](OpResult result) { promise->set_value(std::move(result)); });
    }
    if (!taken) {
      response.status = 404;
      answer(quill::error_result("command " + command + " not found"));
      return;
    }
    answer(future.get());
  });
  // The links the program asked the system to open, oldest first.
  server.Get("/__harness/opened", [&](const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value("X-Harness-Token") != token) {
      response.status = 403;
      return;
    }
    response.set_content(host->opened().dump(), "application/json");
  });
  server.Get("/__harness/shell.js", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(stand_in_script(context, token), "text/javascript");
  });
  server.Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
    auto asset = quill::lookup_asset(context, request.path, origin);
    if (!asset) {
      response.status = 404;
      return;
    }
    if (asset->content_type == "text/html") {
      // Must run before the page's own module script, as the shell's injected scripts do.
      const auto head = asset->body.find("<head>");
      if (head != std::string::npos) asset->body.insert(head + 6, "<script src=\"/__harness/shell.js\"></script>");
    }
    if (asset->content_security_policy) response.set_header("Content-Security-Policy", *asset->content_security_policy);
    response.set_content(std::move(asset->body), asset->content_type);
  });

  std::cout << origin << "/ " << token << std::endl;
  server.listen_after_bind();
  return 0;
}
