// Update status, check, download and install against a real HTTPS update server on 127.0.0.1,
// with packages signed by a key pair made for the test.
#include "bridge/updates.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "bridge/bridge.h"
#include "db/settings.h"
#include "db/sql.h"
#include "security/owner_gate.h"
#include "setup.h"
#include "support/bridge_calls.h"
#include "support/https_server.h"
#include "support/sqlite_check.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

// The test server's route, the endpoint template and the expected request paths all have to agree
// on this prefix.
constexpr std::string_view kApiPath = "/api/software/updates/institute/stable/";
constexpr const char* kOwnerOnly = "Only the owner can change institute settings.";
constexpr const char* kBusy = "An update operation is already running.";

// Standard Base64 with padding. libsodium's length includes the terminating NUL: three bytes give
// a length of 5, and cutting one off leaves the four characters.
std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// The size is passed along because keys, digests and signatures may hold zero bytes, at which a
// plain C string would end.
std::string as_text(const unsigned char* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A minisign key pair made for the test, and files in minisign's formats built from it.
struct SigningKey {
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  unsigned char key_id[8];

  // The key id is random as well, so two SigningKey objects differ in their id and not just in
  // their keys. A verifier can therefore tell a foreign key from altered data.
  SigningKey() {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    crypto_sign_keypair(public_key, secret_key);
    randombytes_buf(key_id, sizeof key_id);
  }

  // The build-time configuration's form: Base64 of the whole public-key file.
  std::string config_pubkey() const {
    // The key line covers 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all, which makes
    // 56 Base64 characters. The file around it is then encoded once more.
    const std::string line = base64("Ed" + as_text(key_id, 8) + as_text(public_key, 32));
    return base64("untrusted comment: minisign public key\n" + line + "\n");
  }

  // Base64 of a whole signature file. "ED" signs the BLAKE2b-512 hash, "Ed" the data itself.
  std::string sign(std::string_view data, std::string algorithm = "ED",
                   std::string trusted = "timestamp:1700000000\tfile:quillstead") const {
    // By default the 64-byte digest takes the place of the data as the signed message. With "Ed"
    // the message stays the data itself, and the algorithm letters in the file tell the verifier
    // which of the two to rebuild.
    std::string message(data);
    if (algorithm == "ED") {
      unsigned char digest[64];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      message = as_text(digest, sizeof digest);
    }
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key);
    // The second signature covers the first one followed by the trusted comment's text, without
    // its "trusted comment: " label. Changing that text breaks this signature while the first
    // still matches the data.
    const std::string covered = as_text(signature, sizeof signature) + trusted;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(covered.data()), covered.size(),
                         secret_key);
    // Four lines: an untrusted comment, the Base64 of 2 + 8 + 64 = 74 bytes, the trusted comment
    // and the Base64 of the global signature. The untrusted comment is covered by neither
    // signature.
    return base64("untrusted comment: signature from minisign secret key\n" +
                  base64(algorithm + as_text(key_id, 8) + as_text(signature, sizeof signature)) +
                  "\ntrusted comment: " + trusted + "\n" + base64(as_text(global, sizeof global)) + "\n");
  }
};

// Reads in binary so that programs compare byte for byte. A file that cannot be opened reads as an
// empty text, not as an error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is closed on return, which matters for programs:
// Linux refuses to run a file that is still open for writing.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(ParseVersion, AcceptsOnlyDottedUnsignedNumbers) {
  struct Case {
    const char* text;
    std::optional<VersionList> parsed;
  };
  // Leading small v's are dropped, however many there are, and each number may carry one plus
  // sign. The largest 64-bit value, 18446744073709551615, still parses; one more overflows and
  // refuses the whole text instead of wrapping to 0.
  const std::vector<Case> cases{
      {"1.0.0", VersionList{1, 0, 0}},
      {"v1.0.1", VersionList{1, 0, 1}},
      {"vv2.3", VersionList{2, 3}},
      {"7", VersionList{7}},
      {"+1.+2.3", VersionList{1, 2, 3}},
      {"18446744073709551615.0.0", VersionList{UINT64_MAX, 0, 0}},
      {"18446744073709551616.0.0", std::nullopt},
      {"V1.0.0", std::nullopt},
      {"", std::nullopt},
      {"v", std::nullopt},
      {"1..0", std::nullopt},
      {"1.0.", std::nullopt},
      {"1.-2.0", std::nullopt},
      {"1.+.0", std::nullopt},
      {"1.++2.0", std::nullopt},
      {"1.0.0-beta", std::nullopt},
      {" 1.0.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.parsed) << c.text;
}

// The first argument is the candidate, the second the version it is held against. Numbers are
// compared from the left, so 1.10.0 beats 1.9.0 although "10" sorts before "9" as text. Equal
// versions are not newer.
TEST(ParseVersion, ComparesNumericallyAndLongerWinsATie) {
  EXPECT_TRUE(version_is_newer({1, 10, 0}, {1, 9, 0}));
  EXPECT_FALSE(version_is_newer({1, 9, 0}, {1, 10, 0}));
  EXPECT_TRUE(version_is_newer({1, 0, 0}, {1, 0}));
  EXPECT_FALSE(version_is_newer({1, 0, 0}, {1, 0, 0, 1}));
  EXPECT_FALSE(version_is_newer({1, 0, 0}, {1, 0, 0}));
  EXPECT_TRUE(version_is_newer({2}, {1, 99, 99}));
}

// The public key takes the same way as in a configured build: written in the configuration's form,
// decoded, then used for each check. Each refusal is compared by its text, so a case that fails
// for the wrong reason shows up.
TEST(Minisign, VerifiesBothSignatureFormsAndRefusesEveryAlteration) {
  const SigningKey key;
  const SigningKey other;
  const auto decoded = decode_minisign_public_key(key.config_pubkey());
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  const std::string data = "the new program";
  const auto bytes = [](const std::string& text) {
    return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  };

  EXPECT_TRUE(verify_minisign(*decoded, key.sign(data, "ED"), bytes(data)).has_value());
  EXPECT_TRUE(verify_minisign(*decoded, key.sign(data, "Ed"), bytes(data)).has_value());

  const std::string altered = "the new programme";
  EXPECT_EQ(verify_minisign(*decoded, key.sign(data), bytes(altered)).error(),
            "The update signature does not match the package.");
  // The signature is sound for this data, yet it carries another key id. The answer names the
  // different key and not a mismatch.
  EXPECT_EQ(verify_minisign(*decoded, other.sign(data), bytes(data)).error(),
            "The update was signed with a different key.");

  // The trusted comment is bound to the signature by the global signature.
  const auto file_of = [](const std::string& encoded) {
    // Undoes only the outer Base64, so that the lines of the signature file can be edited.
    // Decoding shrinks the text, so a buffer as long as the input is enough, and the real length
    // is set afterwards.
    std::string out(encoded.size(), '\0');
    std::size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), encoded.data(), encoded.size(), nullptr,
                      &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(length);
    return out;
  };
  std::string file = file_of(key.sign(data));
  const auto at = file.find("timestamp:1700000000");
  // "timestamp:" and ten digits are 20 characters, and the replacement is just as long. The data
  // and its own signature stay as they were, so only the global signature can catch this change.
  file.replace(at, 20, "timestamp:1900000000");
  EXPECT_EQ(verify_minisign(*decoded, base64(file), bytes(data)).error(),
            "The update signature does not match the package.");

  // An empty text, a text that is not Base64 and a file with too few lines get one and the same
  // answer, before any key is compared.
  for (const std::string& malformed : {std::string(""), std::string("not base64!"), base64("one line only\n")}) {
    EXPECT_EQ(verify_minisign(*decoded, malformed, bytes(data)).error(), "The update signature is malformed.");
  }
  EXPECT_FALSE(decode_minisign_public_key("").has_value());
  // The outer form is right here, but the key line has 4 characters where a real one has 56, so
  // the decoder has to check the length as well.
  EXPECT_FALSE(decode_minisign_public_key(base64("untrusted comment: x\nRWQ=\n")).has_value());
}

// The program file an install replaces, and a restart that only counts.
class UpdateHost final : public DesktopHost {
 public:
  explicit UpdateHost(std::filesystem::path executable) : executable_(std::move(executable)) {}
  std::string package_version() const override { return version; }
  std::expected<std::filesystem::path, std::string> executable_path() override { return executable_; }
  std::expected<void, std::string> restart() override {
    ++restarts;
    return {};
  }
  // Open to change after the bridge is built. The server-check test sets it then and expects it in
  // the request path, so the bridge must ask for the version at each check.
  std::string version = "1.0.0";
  std::atomic<int> restarts{0};

 private:
  std::filesystem::path executable_;
};

// How the package route answers.
enum class Serve { Whole, Truncated, HeldHalfway, SlowAndSteady };
// Hostile answers of the check and package routes.
enum class Answer { AsOffered, Endless, AnnouncedHuge, LyingLength, Dripping };

// Runs a real HTTPS server, a small program file to replace and a fixed clock. Tests choose what
// the server answers through offer, offer_release, serve_package and the two Answer modes, then
// build a bridge with make and call its update operations. The server's handlers run on its own
// threads, so the release table, the package and the modes are read and changed under mutex_.
class UpdatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The three parts of the path are target, architecture and installed version. Only the target
    // chooses the answer; the other two are checked by tests through the recorded request paths.
    server_.routes().Get(R"(/api/software/updates/institute/stable/([^/]+)/([^/]+)/([^/]+))",
                         [this](const httplib::Request& request, httplib::Response& response) {
                           std::lock_guard<std::mutex> held(mutex_);
                           // Only the first target turns hostile. The second, "linux", still
                           // answers from the table, so a test can tell whether the client went on
                           // to ask it.
                           if (answer_mode_ != Answer::AsOffered && request.matches[1] == "linux-x86_64") {
                             serve_hostile(response, answer_mode_, "application/json");
                             return;
                           }
                           const auto found = releases_.find(request.matches[1]);
                           // A target without an entry answers 404, which is what sends the client
                           // on to its second target. Tests get this answer simply by offering
                           // nothing.
                           if (found == releases_.end()) {
                             response.status = 404;
                             return;
                           }
                           response.status = found->second.first;
                           // An empty body sets no content at all, as a 204 answer needs.
                           if (!found->second.second.empty()) {
                             response.set_content(found->second.second, "application/json");
                           }
                         });
    server_.routes().Get("/packages/quillstead", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard<std::mutex> held(mutex_);
      if (package_mode_ != Answer::AsOffered) {
        serve_hostile(response, package_mode_, "application/octet-stream");
        return;
      }
      // Copies, because the body is produced after this handler has returned and let go of the
      // mutex. A test may change the package or the mode meanwhile without touching a download
      // already under way.
      const std::string bytes = package_bytes_;
      const Serve mode = serve_;
      auto release = release_;
      response.set_content_provider(
          bytes.size(), "application/octet-stream",
          [bytes, mode, release](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // The server calls this provider again with a growing offset until the announced size
            // is reached. Returning false breaks off the answer.
            const std::size_t half = bytes.size() / 2;
            // The full size has been announced, but the connection ends after half of it, so the
            // client can see that bytes are missing.
            if (mode == Serve::Truncated) {
              sink.write(bytes.data(), half);
              return false;
            }
            if (mode == Serve::HeldHalfway && offset == 0) {
              sink.write(bytes.data(), half);
              return true;
            }
            // Reached on the second call, once the first half has gone out. After the release the
            // code runs on to the last write, which sends the rest from the current offset.
            if (mode == Serve::HeldHalfway) release.wait();
            if (mode == Serve::SlowAndSteady) {
              // A slow line: a sixtieth of the package every 50 ms, so about three seconds in all.
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
              // The added byte keeps the step above zero for a package under 60 bytes and lets at
              // most 60 steps cover any size. The minimum trims the last step to what is left.
              sink.write(bytes.data() + offset, std::min(bytes.size() / 60 + 1, bytes.size() - offset));
              return true;
            }
            sink.write(bytes.data() + offset, bytes.size() - offset);
            return true;
          });
    });
    server_.start();

    // The installed program is a copy of `true`; the update is `false`.
    executable_ = dir_.path() / "bin" / "quillstead";
    std::filesystem::create_directories(executable_.parent_path());
    write_file(executable_, old_program_);
    // The stream creates the file without execute permission. The install test later expects
    // exactly these permissions on the replaced file.
    std::filesystem::permissions(executable_, std::filesystem::perms(0755));
    // Proves that the old program runs and exits with 0, so a non-zero exit after an install can
    // only come from a changed file.
    ASSERT_EQ(std::system(executable_.c_str()), 0);
  }

  // Ends the loops of the hostile bodies. They otherwise run until a write fails, which would keep
  // a server thread busy past the end of the test.
  void TearDown() override { stop_hostile_ = true; }

  // Bodies no honest server sends: each counts what it wrote, so a test sees how much the client
  // let through before it broke off.
  void serve_hostile(httplib::Response& response, Answer mode, const char* type) {
    // The providers hold shares of the counter and the stop flag instead of the fixture's address,
    // since they run after this function has returned.
    const auto sent = hostile_bytes_;
    const auto stop = stop_hostile_ptr_;
    const auto chunk = std::make_shared<std::string>(1 << 16, '{');
    const auto endless = [sent, stop, chunk](httplib::DataSink& sink) {
      // One provider call writes 64 KiB chunks until the client is gone or the test ends. A chunk
      // is counted only after its write succeeded, so the count stands for what the connection
      // took.
      while (!*stop) {
        if (!sink.write(chunk->data(), chunk->size())) return false;
        *sent += chunk->size();
      }
      return false;
    };
    switch (mode) {
      case Answer::Endless:  // no length announced, no end
        response.set_chunked_content_provider(type, [endless](std::size_t, httplib::DataSink& sink) {
          return endless(sink);
        });
        break;
      case Answer::AnnouncedHuge:  // a length far past any bound, announced up front
        response.set_content_provider(std::uint64_t{1} << 30, type,
                                      [endless](std::size_t, std::size_t, httplib::DataSink& sink) {
                                        return endless(sink);
                                      });
        break;
      case Answer::LyingLength:  // 1 MiB announced, then bytes without end
        // Sixteen chunks of 64 KiB fill the announced length exactly, and the writer goes on after
        // them.
        response.set_content_provider(std::uint64_t{1} << 20, type,
                                      [endless](std::size_t, std::size_t, httplib::DataSink& sink) {
                                        return endless(sink);
                                      });
        break;
      case Answer::Dripping:  // the head at once, then a byte now and then, for ever
        // A byte arrives about every 50 ms, so a limit on the silence between bytes would not end
        // this answer. Only a limit on the whole time does.
        response.set_chunked_content_provider(type, [sent, stop](std::size_t, httplib::DataSink& sink) {
          while (!*stop) {
            if (!sink.write(" ", 1)) return false;
            *sent += 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          return false;
        });
        break;
      // Both routes handle this mode before they call here; the case keeps the switch complete.
      case Answer::AsOffered:
        break;
    }
  }

  // The updater fills in the placeholders. For the first target and version 1.0.0 the path becomes
  // what api("linux-x86_64") returns.
  std::string endpoint() const { return server_.origin() + std::string(kApiPath) + "{{target}}/{{arch}}/{{current_version}}"; }

  // Replaces an earlier answer for the same target and leaves the other targets as they are.
  void offer(const std::string& target, int status, const std::string& body) {
    std::lock_guard<std::mutex> held(mutex_);
    releases_[target] = {status, body};
  }

  // A release of `version` whose package is `bytes`, signed by the test key unless told otherwise.
  void offer_release(const std::string& version, const std::string& bytes, std::optional<std::string> signature = {},
                     std::string url = {}) {
    {
      // The lock has to end with this block. offer() takes the same mutex, which is not recursive,
      // so holding it further would block for ever.
      std::lock_guard<std::mutex> held(mutex_);
      package_bytes_ = bytes;
    }
    if (url.empty()) url = server_.origin() + "/packages/quillstead";
    offer("linux-x86_64", 200,
          Json{{"version", version}, {"url", url}, {"signature", signature.value_or(key_.sign(bytes))}}.dump());
  }

  // Applies to package requests that begin afterwards; a running one keeps the mode it copied.
  void serve_package(Serve mode) {
    std::lock_guard<std::mutex> held(mutex_);
    serve_ = mode;
  }

  // Members are destroyed from the last to the first, so the bridge goes before the host and the
  // state it was built on.
  struct Setup {
    std::shared_ptr<AppState> state;
    std::shared_ptr<UpdateHost> host;
    std::unique_ptr<Bridge> bridge;
  };

  // A configured build unless `pubkey` is empty; the owner signed in unless told otherwise.
  Setup make(std::string endpoint_template, std::string pubkey, Json session = Json{{"id", "u1"}, {"role", "owner"}},
             UpdateClientOptions client = {}) {
    SetupOptions options;
    // The folder is the same for each call of make within a test, so later setups open the
    // database an earlier one left. That is why the probe table below is created only if it is
    // missing.
    options.data_folder = dir_.path() / "data";
    options.clock = clock_;
    options.updater = UpdaterConfig{endpoint_template, pubkey};
    auto state = setup_application(options);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(state.has_value()) << (state ? "" : state.error());
    {
      // Held only for this block, so the lock is free again before the bridge is built and called.
      // A null session is stored as no session at all, which stands for nobody being signed in.
      auto repository = lock_repository(**state);
      (*repository)->session = session.is_null() ? std::optional<Json>() : std::optional<Json>(session);
      // The row is a mark in the live database. Finding it in a copy shows that the copy carries
      // the data and not just a valid empty file.
      EXPECT_TRUE(execute_script((*repository)->db(),
                                 "CREATE TABLE IF NOT EXISTS probe(x TEXT); INSERT INTO probe VALUES('kept');")
                      .has_value());
    }
    auto host = std::make_shared<UpdateHost>(executable_);
    BridgeOptions bridge_options;
    bridge_options.updater = UpdaterConfig{endpoint_template, pubkey};
    bridge_options.update_client = client;
    // The test server's certificate is its own, so the client has to be told to accept it. Setting
    // it after the caller's options are copied means that no test has to think of it.
    bridge_options.update_client.trusted_ca_pem = server_.certificate_pem();
    auto bridge = std::make_unique<Bridge>(*state, host, std::move(bridge_options));
    return Setup{*state, host, std::move(bridge)};
  }
  Setup configured() { return make(endpoint(), key_.config_pubkey()); }
  // The endpoint is still given; the empty key alone makes the build count as not configured.
  Setup unconfigured() { return make(endpoint(), ""); }

  // The update operations take no input, so null is sent for it.
  static OpResult call(Bridge& bridge, const std::string& method) {
    return testing::institute_call_answer(bridge, method, Json(nullptr));
  }

  static Json status(Bridge& bridge) {
    auto answer = call(bridge, "updateStatus");
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(Json());
  }

  // The folder does not exist until the first copy is made, which counts as no copies. The order
  // of the result is whatever the file system gives, so a test that looks at several has to sort
  // them.
  std::vector<std::filesystem::path> pre_update_copies() const {
    std::vector<std::filesystem::path> copies;
    const auto folder = dir_.path() / "data" / "update-backups";
    if (!std::filesystem::exists(folder)) return copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) copies.push_back(entry.path());
    return copies;
  }

  std::string api(const std::string& target, const std::string& version = "1.0.0") const {
    return std::string(kApiPath) + target + "/x86_64/" + version;
  }

  testing::TempDir dir_;
  testing::HttpsServer server_;
  SigningKey key_;
  // Stands still unless a test moves it. Its milliseconds, 1714564800123, become part of the
  // copy's file name, so names can be compared exactly.
  std::shared_ptr<FixedClock> clock_ =
      std::make_shared<FixedClock>(std::chrono::system_clock::time_point(std::chrono::milliseconds(1714564800123)));
  std::filesystem::path executable_;
  // Real programs of the system, so the installed file can be run and its exit code tells which
  // one it is.
  const std::string old_program_ = read_file("/bin/true");
  const std::string new_program_ = read_file("/bin/false");

  std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> releases_;
  std::string package_bytes_;
  Serve serve_ = Serve::Whole;
  Answer answer_mode_ = Answer::AsOffered;
  Answer package_mode_ = Answer::AsOffered;
  std::shared_ptr<std::atomic<std::uint64_t>> hostile_bytes_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<std::atomic<bool>> stop_hostile_ptr_ = std::make_shared<std::atomic<bool>>(false);
  // A shorter name for the shared flag. It must stay below the pointer, since members are
  // initialised in the order of their declaration.
  std::atomic<bool>& stop_hostile_ = *stop_hostile_ptr_;
  std::promise<void> release_promise_;
  // A shared future, so that several package answers can wait for the same release. The promise
  // can be fulfilled once only; a second set_value throws.
  std::shared_future<void> release_ = release_promise_.get_future().share();
};

TEST_F(UpdatesTest, OnlyTheOwnerReachesAnyUpdateOperation) {
  // Nobody signed in, a user with another role, and a user without a role. The last shows that a
  // missing role does not count as owner.
  for (const Json& session : {Json(nullptr), Json{{"id", "u2"}, {"role", "staff"}}, Json{{"id", "u3"}}}) {
    auto setup = make(endpoint(), key_.config_pubkey(), session);
    for (const char* method : {"updateStatus", "checkForUpdate", "downloadUpdate", "installUpdate"}) {
      auto answer = call(*setup.bridge, method);
      ASSERT_FALSE(answer.has_value()) << method;
      EXPECT_EQ(answer.error(), kOwnerOnly) << method;
    }
  }
  // The refusals come before any request, so the server has not heard from these calls.
  EXPECT_TRUE(server_.requested_paths().empty());
}

// The whole status is compared as text, so an added, renamed or retyped field fails the test too.
// The two refusals leave the phase at idle and do not turn it into an error.
TEST_F(UpdatesTest, StatusStartsIdleAndADefaultBuildCannotDownloadOrInstall) {
  auto setup = unconfigured();
  EXPECT_EQ(status(*setup.bridge).dump(),
            R"({"availableVersion":"","configured":false,"message":"","percent":0,"phase":"idle","version":"1.0.0"})");
  for (const char* method : {"downloadUpdate", "installUpdate"}) {
    auto answer = call(*setup.bridge, method);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Updates are not configured in this build.");
  }
  EXPECT_EQ(status(*setup.bridge)["phase"], "idle");
}

TEST_F(UpdatesTest, ServerCheckOfADefaultBuild) {
  struct Case {
    const char* name;
    std::string installed;
    std::vector<std::tuple<std::string, int, std::string>> replies;  // target, status, body
    const char* phase;
    const char* available;
    std::vector<std::string> targets_asked;
  };
  // Targets without a reply answer 404, and only that leads to the second target: a 204 or a 500
  // ends the check even though "linux" offers 9.0.0. A version has to be a text of three numbers
  // here, so "1.1" is an error and not a newer version.
  const std::vector<Case> cases{
      {"second target after 404", "1.0.0", {{"linux", 200, R"({"version":"1.0.1"})"}}, "available", "1.0.1",
       {"linux-x86_64", "linux"}},
      {"204 is current at once", "1.0.0", {{"linux-x86_64", 204, ""}, {"linux", 200, R"({"version":"9.0.0"})"}},
       "current", "", {"linux-x86_64"}},
      {"500 ends the check", "1.0.0", {{"linux-x86_64", 500, "{}"}, {"linux", 200, R"({"version":"9.0.0"})"}},
       "error", "", {"linux-x86_64"}},
      {"both targets 404", "1.0.0", {}, "error", "", {"linux-x86_64", "linux"}},
      {"leading v, same version", "1.0.0", {{"linux-x86_64", 200, R"({"version":"v1.0.0"})"}}, "current", "",
       {"linux-x86_64"}},
      {"two numbers", "1.0.0", {{"linux-x86_64", 200, R"({"version":"1.1"})"}}, "error", "", {"linux-x86_64"}},
      {"a number, not a text", "1.0.0", {{"linux-x86_64", 200, R"({"version":1.1})"}}, "error", "", {"linux-x86_64"}},
      {"not JSON", "1.0.0", {{"linux-x86_64", 200, "<html>"}}, "error", "", {"linux-x86_64"}},
      {"numeric comparison", "1.9.0", {{"linux-x86_64", 200, R"({"version":"1.10.0"})"}}, "available", "1.10.0",
       {"linux-x86_64"}},
      {"older is not offered", "1.0.0", {{"linux-x86_64", 200, R"({"version":"0.9.9"})"}}, "current", "",
       {"linux-x86_64"}},
  };
  // The cases share one server, so the releases are cleared first and the request list, which
  // keeps growing, is compared only from the point where this case began.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> held(mutex_);
      releases_.clear();
    }
    for (const auto& [target, code, body] : c.replies) offer(target, code, body);
    const auto asked_before = server_.requested_paths().size();
    auto setup = unconfigured();
    setup.host->version = c.installed;
    auto answer = call(*setup.bridge, "checkForUpdate");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["phase"], c.phase);
    EXPECT_EQ((*answer)["availableVersion"], c.available);
    // A build without updater configuration reports a failed check as a status with the phase
    // "error"; the call itself succeeds. A configured build answers with an error instead.
    const std::map<std::string, std::string> messages{{"available", "An update is available."},
                                                      {"current", "You have the latest version."},
                                                      {"error", "Cannot check updates. Check your connection and try again."}};
    EXPECT_EQ((*answer)["message"], messages.at(c.phase));
    const auto paths = server_.requested_paths();
    std::vector<std::string> asked(paths.begin() + static_cast<std::ptrdiff_t>(asked_before), paths.end());
    std::vector<std::string> expected;
    for (const auto& target : c.targets_asked) expected.push_back(api(target, c.installed));
    EXPECT_EQ(asked, expected);
  }
  // ngrok can put a warning page in front of a tunnelled site, and this header asks it not to.
  // Without it a check could receive HTML where it expects JSON.
  EXPECT_EQ(server_.header_of(api("linux-x86_64"), "ngrok-skip-browser-warning"), "true");
  EXPECT_EQ(server_.header_of(api("linux-x86_64"), "Accept"), "application/json");
}

TEST_F(UpdatesTest, ServerCheckKeepsAnEarlierAvailableVersionAndNeverUsesPlainHttp) {
  auto setup = unconfigured();
  offer("linux-x86_64", 200, R"({"version":"1.0.1"})");
  EXPECT_EQ(call(*setup.bridge, "checkForUpdate")->at("availableVersion"), "1.0.1");
  // The status turns to current but goes on naming 1.0.1. A configured build clears the version in
  // the same situation.
  offer("linux-x86_64", 204, "");
  auto current = call(*setup.bridge, "checkForUpdate");
  EXPECT_EQ(current->at("phase"), "current");
  EXPECT_EQ(current->at("availableVersion"), "1.0.1");

  // The same server reached over plain HTTP: the check fails without sending anything.
  httplib::Server plain;
  std::atomic<int> plain_requests{0};
  // Offers a version newer than any installed one. If the client did ask over plain HTTP, the
  // phase would be "available" and the counter above zero.
  plain.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& response) {
    ++plain_requests;
    response.set_content(R"({"version":"9.9.9"})", "application/json");
  });
  // Bound before the thread starts, because the endpoint needs the port number.
  const int port = plain.bind_to_any_port("127.0.0.1");
  // Set when listening returns for whatever reason, so that the wait before the stop also ends if
  // the server did not get going.
  std::atomic<bool> plain_ended{false};
  std::thread listening([&] {
    plain.listen_after_bind();
    plain_ended = true;
  });
  auto insecure = make("http://127.0.0.1:" + std::to_string(port) + std::string(kApiPath) +
                           "{{target}}/{{arch}}/{{current_version}}",
                       "");
  EXPECT_EQ(call(*insecure.bridge, "checkForUpdate")->at("phase"), "error");
  // A stop before the accept loop runs is lost, and the join would never end.
  while (!plain.is_running() && !plain_ended) std::this_thread::yield();
  plain.stop();
  listening.join();
  EXPECT_EQ(plain_requests, 0);
}

// One update followed through its phases: available, ready, installing. Memory and disk are
// checked apart, since the program file and the copies must stay untouched until the install.
TEST_F(UpdatesTest, CheckDownloadAndInstallWithACopyOfTheDatabaseFirst) {
  auto setup = configured();
  offer_release("1.0.1", new_program_);
  {
    // Offered for the second target only: the first answers 404.
    std::lock_guard<std::mutex> held(mutex_);
    releases_["linux"] = releases_["linux-x86_64"];
    releases_.erase("linux-x86_64");
  }

  auto checked = call(*setup.bridge, "checkForUpdate");
  ASSERT_TRUE(checked.has_value()) << checked.error();
  EXPECT_EQ(checked->dump(),
            R"({"availableVersion":"1.0.1","configured":true,"message":"An update is available.","percent":0,"phase":"available","version":"1.0.0"})");
  // The order counts: the more specific target is asked first, the general one after its 404.
  EXPECT_EQ(server_.requested_paths(), (std::vector<std::string>{api("linux-x86_64"), api("linux")}));

  auto downloaded = call(*setup.bridge, "downloadUpdate");
  ASSERT_TRUE(downloaded.has_value()) << downloaded.error();
  EXPECT_EQ(downloaded->dump(),
            R"({"availableVersion":"1.0.1","configured":true,"message":"Ready to restart and install.","percent":100,"phase":"ready","version":"1.0.0"})");
  EXPECT_EQ(read_file(executable_), old_program_) << "a download writes nothing";
  EXPECT_TRUE(pre_update_copies().empty());

  // A check while an update is ready keeps it.
  EXPECT_EQ(call(*setup.bridge, "checkForUpdate")->at("phase"), "ready");

  auto installed = call(*setup.bridge, "installUpdate");
  ASSERT_TRUE(installed.has_value()) << installed.error();
  // The host only counts restarts, so the bridge lives on and its status can still be read. It
  // stays at "installing", the point at which a real program would be replaced.
  EXPECT_EQ(setup.host->restarts, 1);
  EXPECT_EQ(status(*setup.bridge)["phase"], "installing");
  EXPECT_EQ(read_file(executable_), new_program_);
  EXPECT_EQ(std::filesystem::status(executable_).permissions(), std::filesystem::perms(0755));
  EXPECT_NE(std::system(executable_.c_str()), 0) << "the installed file is the new program and runs";
  // The new program has to be the only entry in the folder, so whatever the install wrote on the
  // way must be gone or renamed into place.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(executable_.parent_path()), {}), 1)
      << "no temporary file is left beside the program";

  const auto copies = pre_update_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].filename(), "before-update-1714564800123.sqlite");
  EXPECT_EQ(testing::quick_check(copies[0]), "ok");
  sqlite3* copy = nullptr;
  // Opened directly and read-only, without the application, so the copy is judged as it lies on
  // the disk.
  ASSERT_EQ(sqlite3_open_v2(copies[0].c_str(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto rows = query_rows(copy, "SELECT x FROM probe");
  sqlite3_close(copy);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(Json(*rows).dump(), R"([{"x":"kept"}])");
}

TEST_F(UpdatesTest, NothingIsOfferedWhenTheServerHasNoNewerVersion) {
  struct Case {
    const char* name;
    int status;
    std::string version;
  };
  // Four ways of having nothing newer. The last is a correctly signed release whose leading v must
  // not hide that 0.1.0 is older than 1.0.0.
  for (const Case& c : {Case{"204", 204, ""}, Case{"same version", 200, "1.0.0"}, Case{"downgrade", 200, "0.9.0"},
                        Case{"downgrade with a v", 200, "v0.1.0"}}) {
    SCOPED_TRACE(c.name);
    auto setup = configured();
    if (c.status == 204) {
      offer("linux-x86_64", 204, "");
    } else {
      offer_release(c.version, new_program_);
    }
    // An earlier check had found an update; a check that finds none forgets it.
    setup.state->update_status["availableVersion"] = "1.0.1";
    auto checked = call(*setup.bridge, "checkForUpdate");
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_EQ((*checked)["phase"], "current");
    EXPECT_EQ((*checked)["availableVersion"], "");
    EXPECT_EQ((*checked)["message"], "You have the latest version.");
    // With no release remembered there is nothing to download, and without a download nothing to
    // install; each operation names the step that has to come before it.
    EXPECT_EQ(call(*setup.bridge, "downloadUpdate").error(), "Check for an available update first.");
    EXPECT_EQ(call(*setup.bridge, "installUpdate").error(), "Download an update first.");
  }
  EXPECT_EQ(read_file(executable_), old_program_);
  EXPECT_TRUE(pre_update_copies().empty());
}

TEST_F(UpdatesTest, UpdaterCheckFailuresAreTheFailureStep) {
  struct Case {
    const char* name;
    std::string endpoint;
    std::string pubkey;
    std::function<void()> serve;
    std::string error_contains;
  };
  // Here the call itself fails and carries the precise reason, while the status shows one general
  // sentence for all of them. The first two cases fail on the configuration and need no answer
  // from the server; the last one has a version of two numbers where three are needed.
  const std::vector<Case> cases{
      {"plain http endpoint", "http://127.0.0.1:1/{{target}}", key_.config_pubkey(), [] {}, "must use HTTPS"},
      {"malformed key", endpoint(), "bm90IGEga2V5", [] {}, "not a minisign public key"},
      {"both targets 404", endpoint(), key_.config_pubkey(), [] {}, "no release for this platform"},
      {"server error", endpoint(), key_.config_pubkey(), [this] { offer("linux-x86_64", 503, "{}"); }, "status 503"},
      {"release without a signature", endpoint(), key_.config_pubkey(),
       [this] { offer("linux-x86_64", 200, R"({"version":"1.0.1","url":"https://x/y"})"); }, "not a valid release"},
      {"invalid version", endpoint(), key_.config_pubkey(),
       [this] { offer("linux-x86_64", 200, R"({"version":"1.0","url":"https://x/y","signature":"s"})"); },
       "invalid version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> held(mutex_);
      releases_.clear();
    }
    // Runs after the table is cleared; the other way round the case's own release would be lost.
    // Cases with an empty function therefore get a 404 for both targets.
    c.serve();
    auto setup = make(c.endpoint, c.pubkey);
    auto answer = call(*setup.bridge, "checkForUpdate");
    ASSERT_FALSE(answer.has_value());
    EXPECT_NE(answer.error().find(c.error_contains), std::string::npos) << answer.error();
    const Json after = status(*setup.bridge);
    EXPECT_EQ(after["phase"], "error");
    EXPECT_EQ(after["message"], "Update failed. Check your connection or contact your administrator.");
  }
}

TEST_F(UpdatesTest, ADownloadThatDoesNotVerifyIsNeverHeld) {
  struct Case {
    const char* name;
    std::function<void()> serve;
    std::string error_contains;
  };
  // Four reasons for a package not to be kept: a signature over other bytes, a foreign key, a
  // broken transfer and a missing file. The fresh SigningKey has an id of its own, so its case is
  // told apart from altered bytes.
  const std::vector<Case> cases{
      {"signature of other bytes", [this] { offer_release("1.0.1", new_program_, key_.sign("something else")); },
       "does not match"},
      {"signed by another key", [this] { offer_release("1.0.1", new_program_, SigningKey().sign(new_program_)); },
       "different key"},
      {"truncated download",
       [this] {
         offer_release("1.0.1", new_program_);
         serve_package(Serve::Truncated);
       },
       "bytes remaining"},
      {"package missing",
       [this] { offer_release("1.0.1", new_program_, {}, server_.origin() + "/packages/none"); }, "404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set back for each case, because the truncated one would otherwise leave its mode to the case
    // after it.
    serve_package(Serve::Whole);
    c.serve();
    auto setup = configured();
    // The check does not look at the signature's worth: even the badly signed releases are
    // reported as available. They fail only when the bytes are there to be verified.
    ASSERT_EQ(call(*setup.bridge, "checkForUpdate")->at("phase"), "available");
    auto answer = call(*setup.bridge, "downloadUpdate");
    ASSERT_FALSE(answer.has_value());
    EXPECT_NE(answer.error().find(c.error_contains), std::string::npos) << answer.error();
    const Json after = status(*setup.bridge);
    EXPECT_EQ(after["phase"], "error");
    EXPECT_EQ(after["message"], "Update failed. Check your connection or contact your administrator.");
    EXPECT_EQ(call(*setup.bridge, "installUpdate").error(), "Download an update first.");
  }
  EXPECT_EQ(read_file(executable_), old_program_);
  EXPECT_TRUE(pre_update_copies().empty());
}

TEST_F(UpdatesTest, APackageOfferedOverPlainHttpIsNotDownloaded) {
  auto setup = configured();
  offer_release("1.0.1", new_program_, {}, "http://127.0.0.1:1/packages/quillstead");
  ASSERT_EQ(call(*setup.bridge, "checkForUpdate")->at("phase"), "available");
  EXPECT_EQ(call(*setup.bridge, "downloadUpdate").error(), "Update downloads must use HTTPS.");
  // The address is refused before a transfer begins, so the phase stays at "available" and does
  // not become an error as it does after a failed download.
  EXPECT_EQ(status(*setup.bridge)["phase"], "available");
}

TEST_F(UpdatesTest, AFailedSecondDownloadKeepsTheFirstOneInstallable) {
  auto setup = configured();
  offer_release("1.0.1", new_program_);
  ASSERT_EQ(call(*setup.bridge, "checkForUpdate")->at("phase"), "available");
  ASSERT_EQ(call(*setup.bridge, "downloadUpdate")->at("phase"), "ready");
  // The second download breaks off halfway. The package verified earlier must not be replaced
  // until the new one is complete, so the install works although the status says "error".
  serve_package(Serve::Truncated);
  ASSERT_FALSE(call(*setup.bridge, "downloadUpdate").has_value());
  EXPECT_EQ(status(*setup.bridge)["phase"], "error");
  auto installed = call(*setup.bridge, "installUpdate");
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(read_file(executable_), new_program_);
}

TEST_F(UpdatesTest, ProgressShowsWhileASecondUpdateFlowIsRefused) {
  auto setup = configured();
  offer_release("1.0.1", new_program_);
  serve_package(Serve::HeldHalfway);
  ASSERT_EQ(call(*setup.bridge, "checkForUpdate")->at("phase"), "available");

  // Runs on a thread of its own, so this one can go on calling the bridge. The status calls below
  // get through only if the download does not hold the repository lock while it waits for bytes.
  auto download = std::async(std::launch::async, [&] { return call(*setup.bridge, "downloadUpdate"); });
  // Waits (without a deadline of its own) until the first half has arrived.
  Json during;
  // The server sends half and then waits, so the percentage stays at 50 until the release and the
  // loop cannot miss it.
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    during = status(*setup.bridge);
  } while (during["percent"] != 50);
  EXPECT_EQ(during["phase"], "downloading");
  for (const char* method : {"checkForUpdate", "downloadUpdate", "installUpdate"}) {
    auto refused = call(*setup.bridge, method);
    ASSERT_FALSE(refused.has_value()) << method;
    EXPECT_EQ(refused.error(), kBusy) << method;
  }
  // Has to come before get(), since the server holds the second half back until then and the
  // download could not end.
  release_promise_.set_value();
  auto finished = download.get();
  ASSERT_TRUE(finished.has_value()) << finished.error();
  EXPECT_EQ((*finished)["phase"], "ready");
  EXPECT_EQ((*finished)["percent"], 100);
  // JSON numbers compare by value, so 100.0 would pass the line above. The type is checked on its
  // own.
  EXPECT_TRUE((*finished)["percent"].is_number_integer());
}

TEST_F(UpdatesTest, AFailedCopyOrInstallLeavesTheProgramAsItWas) {
  auto setup = configured();
  offer_release("1.0.1", new_program_);
  ASSERT_EQ(call(*setup.bridge, "checkForUpdate")->at("phase"), "available");
  ASSERT_EQ(call(*setup.bridge, "downloadUpdate")->at("phase"), "ready");

  // The copy refuses (here: the database folder's copy folder cannot be made): nothing installed,
  // still ready.
  write_file(dir_.path() / "data" / "update-backups", "a file in the way");
  // The database copy comes before any change to the program. When it fails the downloaded package
  // is kept, so the owner can try again without a new download.
  auto refused = call(*setup.bridge, "installUpdate");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(status(*setup.bridge)["phase"], "ready");
  EXPECT_EQ(read_file(executable_), old_program_);
  EXPECT_EQ(setup.host->restarts, 0);
  std::filesystem::remove(dir_.path() / "data" / "update-backups");

  // The install fails after the copy: the copy stays, the status shows the failure.
  std::filesystem::remove(executable_);
  // With the program file gone, the copy succeeds and the step after it fails. No restart follows,
  // and the install does not create a program where there was none.
  auto failed = call(*setup.bridge, "installUpdate");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(status(*setup.bridge)["phase"], "error");
  EXPECT_EQ(pre_update_copies().size(), 1u);
  EXPECT_EQ(setup.host->restarts, 0);
  EXPECT_FALSE(std::filesystem::exists(executable_));
}

TEST_F(UpdatesTest, ThePreUpdateCopyHasItsOwnChecks) {
  auto setup = configured();
  const auto& repository = setup.state->repository;
  const auto backup = database_backup_routines();
  // The lock lives in a temporary and ends with the statement. It must be free again before
  // backup_before_update runs, which receives the repository and not a lock on it.
  const auto with_session = [&](std::optional<Json> session) { (*repository->lock("x"))->session = std::move(session); };

  with_session(Json{{"id", "u1"}, {"role", "staff"}});
  EXPECT_EQ(backup_before_update(repository, backup).error(), kOwnerOnly);

  with_session(Json{{"id", "u1"}, {"role", "owner"}});
  // The setting's name ends in the user's id, so the lock belongs to u1, the owner of the session
  // set just above. The "0" written afterwards lifts it for the checks that follow.
  ASSERT_TRUE(set_setting((*repository->lock("x"))->db(), "workspace_locked:u1", "1"));
  EXPECT_EQ(backup_before_update(repository, backup).error(), "WORKSPACE_LOCKED: Unlock the workspace to continue.");
  ASSERT_TRUE(set_setting((*repository->lock("x"))->db(), "workspace_locked:u1", "0"));

  // Kept so that the real path can be put back. A bare file name without a folder is refused, and
  // none of the three refusals leaves a copy behind.
  const auto live = (*repository->lock("x"))->database_path;
  (*repository->lock("x"))->database_path = "institute.sqlite";
  EXPECT_EQ(backup_before_update(repository, backup).error(), "Invalid database path.");
  (*repository->lock("x"))->database_path = live;
  EXPECT_TRUE(pre_update_copies().empty());

  ASSERT_TRUE(backup_before_update(repository, backup).has_value());
  // One millisecond is enough to give the second copy a name of its own, ending in 124 where the
  // first ends in 123.
  clock_->set(clock_->now() + std::chrono::milliseconds(1));
  ASSERT_TRUE(backup_before_update(repository, backup).has_value());
  auto copies = pre_update_copies();
  std::ranges::sort(copies);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].filename(), "before-update-1714564800123.sqlite");
  EXPECT_EQ(copies[1].filename(), "before-update-1714564800124.sqlite");
}

// Files in the data folder other than the database, its companions and its copies.
std::vector<std::string> stray_files(const std::filesystem::path& folder) {
  std::vector<std::string> stray;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The prefix also covers the files SQLite keeps beside the database, such as
    // institute.sqlite-wal. A leftover download under another name would be listed.
    if (!name.starts_with("institute.") && name != "update-backups") stray.push_back(name);
  }
  return stray;
}

TEST_F(UpdatesTest, AnAnswerPastItsBoundEndsTheCheckAsItArrives) {
  // One answer grows past the bound as it arrives, the other announces a length past it from the
  // start. Both must end in the same way, for a build with updater configuration and for one
  // without.
  for (const Answer mode : {Answer::Endless, Answer::AnnouncedHuge}) {
    SCOPED_TRACE(mode == Answer::Endless ? "no length, no end" : "a length of 1 GiB");
    {
      std::lock_guard<std::mutex> held(mutex_);
      answer_mode_ = mode;
      releases_.clear();
    }
    // A tempting answer at the second target: if the client asked it after the failure, the check
    // would report 9.9.9 as available.
    offer("linux", 200, R"({"version":"9.9.9"})");
    *hostile_bytes_ = 0;
    const auto asked_before = server_.requested_paths().size();

    // A build without updater configuration: the check fails as the Part's status says, and
    // the second target is not asked once the first one answered.
    auto plain = unconfigured();
    auto answer = call(*plain.bridge, "checkForUpdate");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["phase"], "error");
    EXPECT_EQ((*answer)["message"], "Cannot check updates. Check your connection and try again.");
    EXPECT_EQ(server_.requested_paths().size(), asked_before + 1);

    // A configured build: the failure step, with the reason.
    auto configured_build = configured();
    auto refused = call(*configured_build.bridge, "checkForUpdate");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "The update server's answer is longer than 1 MiB.");
    const Json after = status(*configured_build.bridge);
    EXPECT_EQ(after["phase"], "error");
    EXPECT_EQ(after["message"], "Update failed. Check your connection or contact your administrator.");
  }
}

TEST_F(UpdatesTest, APackagePastItsBoundIsRefusedAndNothingOfItIsKept) {
  UpdateClientOptions client;
  // Four MiB instead of the client's default, so the bound is reached quickly. It still leaves
  // room for the real package at the end of the test.
  client.largest_package = 4 * 1024 * 1024;
  struct Case {
    const char* name;
    Answer mode;
    const char* error;
  };
  // The first two pass the bound of 4 MiB, one by announcement and one by volume. The third stays
  // within it at 1 MiB, so it is read and then fails on the signature.
  for (const Case& c : {Case{"a length of 1 GiB announced", Answer::AnnouncedHuge,
                             "The update package is larger than 4 MiB."},
                        Case{"no length, and no end", Answer::Endless, "The update package is larger than 4 MiB."},
                        // Read only as far as announced; those bytes are not the signed package.
                        Case{"1 MiB announced, then no end", Answer::LyingLength,
                             "The update signature does not match the package."}}) {
    SCOPED_TRACE(c.name);
    offer_release("1.0.1", new_program_);
    auto setup = make(endpoint(), key_.config_pubkey(), Json{{"id", "u1"}, {"role", "owner"}}, client);
    ASSERT_EQ(call(*setup.bridge, "checkForUpdate")->at("phase"), "available");
    {
      std::lock_guard<std::mutex> held(mutex_);
      package_mode_ = c.mode;
    }
    *hostile_bytes_ = 0;
    auto answer = call(*setup.bridge, "downloadUpdate");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.error);
    const Json after = status(*setup.bridge);
    EXPECT_EQ(after["phase"], "error");
    EXPECT_EQ(after["message"], "Update failed. Check your connection or contact your administrator.");
    EXPECT_EQ(call(*setup.bridge, "installUpdate").error(), "Download an update first.");
    // What arrived before the refusal must not remain as a file in the data folder.
    EXPECT_TRUE(stray_files(dir_.path() / "data").empty());
    if (c.mode == Answer::AnnouncedHuge) {
      // Refused on the announcement: the server could not get even the bound's worth across.
      EXPECT_LT(hostile_bytes_->load(), client.largest_package);
    }
    // Held to the end of this round, which is the next brace. The mode is set back so that the
    // following check and the last download meet an ordinary server.
    std::lock_guard<std::mutex> held(mutex_);
    package_mode_ = Answer::AsOffered;
  }

  // A package within the bound still downloads and installs, and leaves no file behind.
  offer_release("1.0.1", new_program_);
  auto setup = make(endpoint(), key_.config_pubkey(), Json{{"id", "u1"}, {"role", "owner"}}, client);
  ASSERT_EQ(call(*setup.bridge, "checkForUpdate")->at("phase"), "available");
  ASSERT_EQ(call(*setup.bridge, "downloadUpdate")->at("phase"), "ready");
  EXPECT_TRUE(stray_files(dir_.path() / "data").empty()) << "the download is kept in a file without a name";
  ASSERT_TRUE(call(*setup.bridge, "installUpdate").has_value());
  EXPECT_EQ(read_file(executable_), new_program_);
}

TEST_F(UpdatesTest, ADrippingServerIsLeftAtTheTimeOut) {
  // The time-outs of a check and of a whole package, made short for the test.
  UpdateClientOptions client;
  // The bytes come every 50 ms, far more often than once a second, so these limits have to count
  // the whole time and not the silence between two bytes.
  client.timeout = std::chrono::milliseconds(1000);
  client.package_time = std::chrono::milliseconds(1000);
  const Json owner{{"id", "u1"}, {"role", "owner"}};

  {
    std::lock_guard<std::mutex> held(mutex_);
    answer_mode_ = Answer::Dripping;
    package_mode_ = Answer::Dripping;
  }
  auto plain = make(endpoint(), "", owner, client);
  auto checked = call(*plain.bridge, "checkForUpdate");
  ASSERT_TRUE(checked.has_value()) << checked.error();
  EXPECT_EQ((*checked)["phase"], "error");
  EXPECT_EQ((*checked)["message"], "Cannot check updates. Check your connection and try again.");

  auto configured_build = make(endpoint(), key_.config_pubkey(), owner, client);
  auto refused = call(*configured_build.bridge, "checkForUpdate");
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("timed out"), std::string::npos) << refused.error();

  // The same for the package, as found by an earlier check.
  configured_build.state->pending_update =
      UpdatePackage{"1.0.1", server_.origin() + "/packages/quillstead", key_.sign(new_program_)};
  // The pending release was put into the state by hand, because the check route drips as well and
  // no check could have found it.
  auto download = call(*configured_build.bridge, "downloadUpdate");
  ASSERT_FALSE(download.has_value());
  EXPECT_NE(download.error().find("timed out"), std::string::npos) << download.error();
  EXPECT_EQ(status(*configured_build.bridge)["phase"], "error");
  EXPECT_TRUE(stray_files(dir_.path() / "data").empty());
}

TEST_F(UpdatesTest, APackageOnASlowLineArrivesAndOneThatStopsFailsAfterTheStall) {
  // The program waits 20 seconds for connecting, for a check and between bytes of a package;
  // here two, and the slow package takes longer than that as a whole.
  UpdateClientOptions client;
  // Both are set to two seconds, and package_time keeps its default, so the slow download is not
  // cut off as a whole.
  client.timeout = std::chrono::seconds(2);
  client.stall = std::chrono::seconds(2);
  const Json owner{{"id", "u1"}, {"role", "owner"}};
  offer_release("1.0.1", new_program_);

  struct Case {
    const char* name;
    Serve mode;
    const char* error;  // none when the package arrives
  };
  // The steady package takes about three seconds, yet its pauses of 50 ms stay far below the stall
  // of two. The held one falls silent after half and fails once two seconds have passed without a
  // byte.
  for (const Case& c : {Case{"slow and steady", Serve::SlowAndSteady, nullptr},
                        Case{"half, then nothing", Serve::HeldHalfway,
                             "The update download timed out: no data arrived for 2 seconds."}}) {
    SCOPED_TRACE(c.name);
    serve_package(c.mode);
    auto setup = make(endpoint(), key_.config_pubkey(), owner, client);
    ASSERT_EQ(call(*setup.bridge, "checkForUpdate")->at("phase"), "available");
    const auto started = std::chrono::steady_clock::now();
    auto answer = call(*setup.bridge, "downloadUpdate");
    const auto took = std::chrono::steady_clock::now() - started;
    // True of both cases for different reasons: the slow package shows that the stall does not
    // limit the whole download, the held one that the client really waited before it gave up.
    EXPECT_GT(took, client.stall);
    if (c.error == nullptr) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ((*answer)["phase"], "ready");
      ASSERT_TRUE(call(*setup.bridge, "installUpdate").has_value());
      EXPECT_EQ(read_file(executable_), new_program_);
    } else {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), c.error);
      EXPECT_EQ(status(*setup.bridge)["phase"], "error");
      EXPECT_EQ(call(*setup.bridge, "installUpdate").error(), "Download an update first.");
      EXPECT_TRUE(stray_files(dir_.path() / "data").empty());
    }
  }
  // Lets the server's waiting provider go on, so that it does not hold its thread when the fixture
  // is taken down. It stands after the loop because an earlier release would let the held package
  // through.
  release_promise_.set_value();
}

TEST(UpdaterBuild, TheEndpointIsCheckedAsTheAddressesItMakes) {
  const SigningKey key;
  struct Case {
    const char* endpoint;
    bool accepted;
  };
  // The scheme may be in capitals, and a placeholder may stand in the host name, since the address
  // is judged once it is filled in. Port 99999 is past the highest possible, 65535, so no usable
  // address comes out of it.
  const std::vector<Case> cases{
      {"https://127.0.0.1:1/{{target}}/{{arch}}/{{current_version}}", true},
      {"HTTPS://127.0.0.1:1/{{target}}", true},
      {"https://{{target}}.updates.example/{{arch}}", true},  // a placeholder in the host name
      {"http://127.0.0.1:1/{{target}}", false},
      {"ftp://127.0.0.1/{{target}}", false},
      {"https:{{target}}", false},  // no host: nothing the client could fetch
      {"https://127.0.0.1:99999/{{target}}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    // Building only checks the configuration and contacts nobody, so the addresses need no server
    // behind them. The refused ones share a single message, even where the host or port is at
    // fault.
    auto updater = Updater::build(UpdaterConfig{c.endpoint, key.config_pubkey()}, "1.0.0", {});
    EXPECT_EQ(updater.has_value(), c.accepted);
    if (!c.accepted && !updater) {
      EXPECT_EQ(updater.error(), "The update endpoint must use HTTPS.");
    }
  }
}

TEST(UpdaterInstall, AFolderThatCannotBeWrittenIsReportedAndLeftAlone) {
  const SigningKey key;
  auto updater = Updater::build(UpdaterConfig{"https://127.0.0.1:1/{{target}}", key.config_pubkey()}, "1.0.0", {});
  ASSERT_TRUE(updater.has_value()) << updater.error();
  testing::TempDir dir;
  const auto folder = dir.path() / "bin";
  std::filesystem::create_directories(folder);
  const auto program = folder / "quillstead";
  write_file(program, "old");
  const std::string bytes = "new";
  // Signed over exactly these bytes, so the signature passes and the folder's permissions are all
  // that can stop the install.
  const UpdatePackage package{"1.0.1", "https://127.0.0.1:1/p", key.sign(bytes)};

  // A forged package is refused before anything is written, wherever it would go.
  EXPECT_EQ(updater->install(UpdatePackage{"1.0.1", "https://x", key.sign("other")}, bytes, program).error(),
            "The update signature does not match the package.");

  std::string answer;
  if (::geteuid() == 0) {
    // The superuser writes anywhere, so the install runs as an ordinary user.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    // The folder belongs to the superuser, so with these permissions the ordinary user can enter
    // and read it but not create a file in it.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    // The install runs in a child process, whose variables the parent cannot see. The pipe carries
    // its answer back as text.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_ends[0]);
      // The group is changed first, because after setuid the process no longer has the right to
      // change it. The child leaves through _exit, so it does not run the destructors that would
      // remove the temporary folder under the parent.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      const auto result = updater->install(package, bytes, program);
      const std::string text = result ? "installed" : result.error();
      if (::write(pipe_ends[1], text.data(), text.size()) < 0) ::_exit(3);
      ::_exit(0);
    }
    ::close(pipe_ends[1]);
    // The parent has closed its own writing end, so read returns 0 once the child has exited. With
    // that end still open the loop would wait for ever.
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    // The exit codes 2 and 3 stand for a failed change of user and a failed write. Without this
    // check an empty answer would be compared below and hide the real cause.
    ASSERT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
  } else {
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    const auto result = updater->install(package, bytes, program);
    answer = result ? "installed" : result.error();
    // Put back at once, since the last install of the test and the removal of the temporary folder
    // both need to write here.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
  }
  EXPECT_EQ(answer, "The update cannot be installed because the program's folder " + folder.string() +
                        " is not writable.");
  // The refusal left the old program complete and no half-written file beside it.
  EXPECT_EQ(read_file(program), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  // The same package now goes in, which shows that the folder's permissions and nothing else had
  // stopped it.
  ASSERT_TRUE(updater->install(package, bytes, program).has_value());
  EXPECT_EQ(read_file(program), "new");
}

}  // namespace
}  // namespace quill
