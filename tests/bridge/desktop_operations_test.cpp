// The desktop operations through the bridge, with a stand-in desktop that answers its dialogs
// with a path or a cancel and records what it was asked to open and print.
#include "bridge/desktop_operations.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>

#include <fstream>
#include <map>

#include "bridge/bridge.h"
#include "db/settings.h"
#include "db/sql.h"
#include "platform/uuid.h"
#include "security/owner_gate.h"
#include "setup.h"
#include "support/bridge_calls.h"
#include "support/sqlite_check.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

constexpr const char* kOwnerOnly = "Only the owner can change institute settings.";
constexpr const char* kSignIn = "Sign in to continue.";
// The lower-case, hyphenated spelling. Other spellings of the same id are expected to be turned
// into this one.
constexpr const char* kProofId = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::string read_file(const std::filesystem::path& path) {
  // Reads raw bytes, without skipping white space. A file that can't be opened gives an empty
  // string, so a caller that expects an empty file can't tell the two apart.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tests set the fields directly between calls, once the previous answer has come back. The mutex
// covers the recording done inside a call, which may run on another thread.
class FakeDesktop final : public DesktopHost {
 public:
  std::string package_version() const override { return "1.0.0"; }

  std::optional<SaveChoice> save_dialog(const SaveDialogRequest& request) override {
    std::lock_guard<std::mutex> held(mutex);
    dialogs.push_back(request);
    // Runs after the request is recorded and before the answer is read, with the mutex held. A
    // hook must therefore not call back into a method here that locks, since std::mutex can't be
    // locked twice by one thread.
    if (while_open) while_open();
    return answer;
  }
  bool has_main_window() override { return window; }
  std::expected<void, std::string> print_main_window() override {
    std::lock_guard<std::mutex> held(mutex);
    // A refused print returns before the count is raised, so prints holds only the accepted ones.
    if (print_refusal) return std::unexpected(*print_refusal);
    ++prints;
    return {};
  }
  std::expected<void, std::string> open_with_system(const std::filesystem::path& file) override {
    std::lock_guard<std::mutex> held(mutex);
    if (opener_refusal) return std::unexpected(*opener_refusal);
    opened.push_back(file);
    return {};
  }
  std::expected<std::filesystem::path, std::string> local_data_folder() override { return local; }

  std::mutex mutex;
  std::optional<SaveChoice> answer;  // none: the user cancels
  std::function<void()> while_open;
  std::vector<SaveDialogRequest> dialogs;
  bool window = true;
  std::optional<std::string> print_refusal;
  int prints = 0;
  std::optional<std::string> opener_refusal;
  std::vector<std::filesystem::path> opened;
  std::filesystem::path local;
};

// Stands in for the router's "getAttachment" and "academicCsv".
struct FakeRouter {
  std::mutex mutex;
  std::vector<std::pair<std::string, Json>> calls;
  std::map<std::string, OpResult> answers;

  Dispatcher dispatcher() {
    // The returned function points back at this object, so the router must outlive each bridge it
    // is given to.
    return [this](Repository&, const std::string& method, const Json& input) -> OpResult {
      std::lock_guard<std::mutex> held(mutex);
      // Recorded before the lookup, so a method without a prepared answer still shows up in calls.
      calls.emplace_back(method, input);
      const auto found = answers.find(method);
      if (found == answers.end()) return error_result("Unknown operation.");
      return found->second;
    };
  }
};

class DesktopOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::fresh_state(dir_.path());
    ASSERT_TRUE(state_);
    // Only named here, not created. Tests can then take the existence of the preview folder as
    // proof that an operation made it.
    host_->local = dir_.path() / "cache" / "app.ulvara.institute";
    BridgeOptions options_for_bridge;
    options_for_bridge.dispatcher = router_.dispatcher();
    bridge_ = std::make_unique<Bridge>(state_, host_, std::move(options_for_bridge));
    // Tests start as the owner; those about other callers sign in again.
    sign_in("owner");
  }

  void sign_in(std::optional<std::string> role) {
    // The lock is released when this function returns, so the next bridge call can take it.
    auto repository = lock_repository(*state_);
    if (role) {
      (*repository)->session = Json{{"id", "u1"}, {"role", *role}};
    } else {
      (*repository)->session.reset();
    }
  }

  OpResult call(const std::string& method, const Json& input = nullptr) {
    return testing::institute_call_answer(*bridge_, method, input);
  }

  std::filesystem::path previews() const { return host_->local / "qualification-previews"; }

  // Members are destroyed in reverse order: the bridge goes first, while the router its dispatcher
  // points to, the desktop and the folder still exist.
  testing::TempDir dir_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<FakeDesktop> host_ = std::make_shared<FakeDesktop>();
  FakeRouter router_;
  std::unique_ptr<Bridge> bridge_;
};

TEST_F(DesktopOperationsTest, BackupAsksForAFileThenCopiesTheDatabaseThere) {
  const auto target = dir_.path() / "chosen.sqlite";
  host_->answer = SaveChoice{target};
  auto answer = call("backup");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, target.string());
  // Checks that the copy opens as a sound database, which the existence of a file would not prove.
  EXPECT_EQ(testing::quick_check(target), "ok");
  ASSERT_EQ(host_->dialogs.size(), 1u);
  EXPECT_EQ(host_->dialogs[0].title, "Back up institute data");
  EXPECT_EQ(host_->dialogs[0].default_name, "institute-backup.sqlite");
  EXPECT_EQ(host_->dialogs[0].filter_name, "SQLite database");
  EXPECT_EQ(host_->dialogs[0].filter_extension, "sqlite");

  // The backup task's own refusal is the answer.
  host_->answer = SaveChoice{dir_.path() / "data" / "institute.sqlite"};
  EXPECT_EQ(call("backup").error(), "Choose a separate backup file.");
}

TEST_F(DesktopOperationsTest, BackupWithoutASessionCancelledOrToNoLocalFile) {
  const auto target = dir_.path() / "chosen.sqlite";
  host_->answer = SaveChoice{target};
  sign_in(std::nullopt);
  EXPECT_EQ(call("backup").error(), kSignIn);
  EXPECT_TRUE(host_->dialogs.empty()) << "no dialog opens for a refused call";

  // Staff get as far as the dialog, so a backup does not need the owner. A cancel is a success
  // with null, not an error.
  sign_in("staff");
  host_->answer.reset();
  auto cancelled = call("backup");
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
  EXPECT_TRUE(cancelled->is_null());

  // A choice was made, but it has no local path. This is distinct from the cancel above and is
  // answered as an error.
  host_->answer = SaveChoice{std::nullopt};
  EXPECT_EQ(call("backup").error(), "URL is not a valid path");
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(DesktopOperationsTest, AFaultInTheBackupTaskIsAnsweredAndPoisonsTheState) {
  BridgeOptions options;
  options.dispatcher = router_.dispatcher();
  // Starts from the real routines and replaces just the one that is to fail.
  options.backup = database_backup_routines();
  options.backup.run_backup_task = [](const std::shared_ptr<Guarded<Repository>>& repository,
                                      const std::filesystem::path&) -> OpResult {
    // The lock has to be held when the exception leaves, because unwinding through a held lock is
    // what poisons the repository.
    auto held = repository->lock("unavailable");
    throw std::runtime_error("disk on fire");
  };
  bridge_ = std::make_unique<Bridge>(state_, host_, std::move(options));
  host_->answer = SaveChoice{dir_.path() / "chosen.sqlite"};
  auto answer = call("backup");
  ASSERT_FALSE(answer.has_value());
  EXPECT_NE(answer.error().find("run_backup_task"), std::string::npos) << answer.error();
  EXPECT_NE(answer.error().find("disk on fire"), std::string::npos) << answer.error();
  // Printing has nothing to do with the backup; it is refused because both go through the same
  // repository lock.
  EXPECT_EQ(call("printCard").error(), "Application state is unavailable. Restart the app.");
}

TEST_F(DesktopOperationsTest, ALockedWorkspaceRefusesEveryDesktopOperationBeforeAnyDialog) {
  {
    // The inner scope frees the lock before the calls below need it. The key ends in "u1", the id
    // that sign_in gives the session.
    auto repository = lock_repository(*state_);
    ASSERT_TRUE(set_setting((*repository)->db(), "workspace_locked:u1", "1"));
  }
  // A destination and a report are both ready, so an operation that missed the lock check would
  // leave a trace: a dialog, a router call, a print or a file.
  host_->answer = SaveChoice{dir_.path() / "chosen.sqlite"};
  router_.answers["academicCsv"] = Json("a,b\r\n");
  for (const char* method :
       {"backup", "openAttachment", "exportAcademicCsv", "printCard", "printReceipt", "printAcademicReport"}) {
    // The id is well formed, so openAttachment can't be refused for its id before it reaches the
    // workspace check.
    auto answer = call(method, Json{{"id", kProofId}});
    ASSERT_FALSE(answer.has_value()) << method;
    EXPECT_EQ(answer.error(), "WORKSPACE_LOCKED: Unlock the workspace to continue.") << method;
  }
  EXPECT_TRUE(host_->dialogs.empty());
  EXPECT_TRUE(router_.calls.empty());
  EXPECT_EQ(host_->prints, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "chosen.sqlite"));
}

TEST_F(DesktopOperationsTest, OpenAttachmentRefusesAnythingButAUuidBeforeTheRouter) {
  // Nobody is signed in, yet the error expected below is about the id. That fixes the order: the
  // id is checked before the session.
  sign_in(std::nullopt);
  // The near misses matter most: a trailing space, a final "g" that is not a hex digit, and a
  // valid id sent as a bare string instead of inside an object.
  for (const Json& input : {Json(nullptr), Json::object(), Json{{"id", 5}}, Json{{"id", "not-a-uuid"}},
                            Json{{"id", ""}}, Json{{"id", std::string(kProofId) + " "}},
                            Json{{"id", "0f8fad5bd9cb469fa16570867728950g"}}, Json("0f8fad5b-d9cb-469f-a165-70867728950e")}) {
    auto answer = call("openAttachment", input);
    ASSERT_FALSE(answer.has_value()) << input.dump();
    EXPECT_EQ(answer.error(), "Invalid proof ID.") << input.dump();
  }
  EXPECT_TRUE(router_.calls.empty());

  // A well-formed id reaches the router, whose refusal is the answer.
  router_.answers["getAttachment"] = error_result(kSignIn);
  EXPECT_EQ(call("openAttachment", Json{{"id", kProofId}}).error(), kSignIn);
  EXPECT_FALSE(std::filesystem::exists(previews()));
}

TEST_F(DesktopOperationsTest, TheRealRouterChecksTheCallerBeforeAnyDialog) {
  // Empty options leave the dispatcher unset, so the real router answers in place of the fake one.
  bridge_ = std::make_unique<Bridge>(state_, host_, BridgeOptions{});
  host_->answer = SaveChoice{dir_.path() / "report.csv"};
  sign_in(std::nullopt);
  EXPECT_EQ(call("openAttachment", Json{{"id", kProofId}}).error(), kSignIn);
  EXPECT_EQ(call("exportAcademicCsv").error(), kSignIn);
  sign_in("staff");
  EXPECT_EQ(call("exportAcademicCsv").error(), kOwnerOnly);
  // A destination was ready throughout, so an empty list shows that each refusal came before the
  // user was asked for a file.
  EXPECT_TRUE(host_->dialogs.empty());
  EXPECT_FALSE(std::filesystem::exists(previews()));
}

TEST_F(DesktopOperationsTest, OpenAttachmentWritesThePreviewUnderItsCanonicalIdAndOpensIt) {
  // Holds bytes that are not valid UTF-8, so the preview matches only if the decoded data is
  // written as raw bytes. The space after \xff also ends the hex escape, which would otherwise
  // take in the "b" of "binary".
  const std::string pdf = "%PDF-1.7\n\x01\x02\xff binary\n%%EOF";
  router_.answers["getAttachment"] =
      Json{{"data", "JVBERi0xLjcKAQL/IGJpbmFyeQolJUVPRg=="}, {"mime", "application/pdf"}, {"name", "proof.pdf"}};
  // Left by an older version with looser modes: both end up the user's alone.
  std::filesystem::create_directories(previews());
  std::filesystem::permissions(previews(), std::filesystem::perms(0755));
  std::ofstream(previews() / (std::string(kProofId) + ".pdf")) << "old";
  std::filesystem::permissions(previews() / (std::string(kProofId) + ".pdf"), std::filesystem::perms(0644));
  // Four spellings of one id: upper case, without hyphens, in braces and as a URN. They must all
  // lead to the same preview file.
  for (const std::string form : {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5bd9cb469fa16570867728950e",
                                 "{0f8fad5b-d9cb-469f-a165-70867728950e}", "urn:uuid:0F8FAD5B-d9cb-469f-a165-70867728950e"}) {
    SCOPED_TRACE(form);
    router_.calls.clear();
    host_->opened.clear();
    auto answer = call("openAttachment", Json{{"id", form}, {"thumbnail", false}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, true);
    ASSERT_EQ(router_.calls.size(), 1u);
    EXPECT_EQ(router_.calls[0].first, "getAttachment");
    // The router gets the canonical id, while other members of the input, here thumbnail, are
    // passed on as they came.
    EXPECT_EQ(router_.calls[0].second, (Json{{"id", kProofId}, {"thumbnail", false}}));
    const auto preview = previews() / (std::string(kProofId) + ".pdf");
    EXPECT_EQ(host_->opened, std::vector<std::filesystem::path>{preview});
    EXPECT_EQ(read_file(preview), pdf);
    // Creating a file does not change the mode of one that is already there, so the 0644 set above
    // has to be tightened explicitly, as does the folder's 0755.
    EXPECT_EQ(std::filesystem::status(preview).permissions(), std::filesystem::perms(0600));
    EXPECT_EQ(std::filesystem::status(previews()).permissions(), std::filesystem::perms(0700));
    // Opening it again replaces the file.
    std::ofstream(preview, std::ios::trunc) << "stale";
  }
  // After four rounds there is still a single entry: no file per spelling and no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(previews()), {}), 1);
}

TEST_F(DesktopOperationsTest, OpenAttachmentFailures) {
  struct Case {
    const char* name;
    OpResult attachment;
    std::function<void()> arrange;
    std::string error;
    // Tells how far the call got: the folder is made only once the attachment has passed its
    // checks and decoded.
    bool folder_made;
  };
  // In the base64 case the offset counts from zero: in "JVBER!0x" the letters J, V, B, E, R take 0
  // to 4, so "!", character code 33, is at 5. In the missing record case the router reports a
  // database failure, and the answer becomes NOT_FOUND because no attachment row has this id.
  const std::vector<Case> cases{
      {"a photo", Json{{"data", "iVBORw=="}, {"mime", "image/png"}, {"name", "p.png"}}, [] {},
       "Only PDF proofs can be opened.", false},
      {"mime missing", Json{{"data", ""}, {"name", "x"}}, [] {}, "Only PDF proofs can be opened.", false},
      {"data not base64", Json{{"data", "JVBER!0x"}, {"mime", "application/pdf"}, {"name", "p.pdf"}}, [] {},
       "Invalid symbol 33, offset 5.", false},
      {"missing record", error_result("DATABASE: Database operation failed. Please retry."), [] {},
       "NOT_FOUND: Record no longer exists.", false},
      {"opener refuses", Json{{"data", "JVBERg=="}, {"mime", "application/pdf"}, {"name", "p.pdf"}},
       [this] { host_->opener_refusal = "no application is registered for PDF files"; },
       "no application is registered for PDF files", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what an earlier case left, so that the folder check speaks for this case alone. The
    // refusal is cleared before arrange, which may set it again.
    std::filesystem::remove_all(host_->local);
    host_->opener_refusal.reset();
    c.arrange();
    router_.answers["getAttachment"] = c.attachment;
    auto answer = call("openAttachment", Json{{"id", kProofId}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_EQ(std::filesystem::exists(previews()), c.folder_made);
  }

  // A database failure for a record that does exist stays what the router said.
  {
    // With this row in place, the same router error as in the missing record case is no longer
    // turned into NOT_FOUND.
    auto repository = lock_repository(*state_);
    ASSERT_TRUE(execute((*repository)->db(),
                        "INSERT INTO attachments(id,name,mime,content,created_at) VALUES(?,'p.pdf','application/pdf',"
                        "x'25504446','2024-05-01T12:00:00+00:00')",
                        {std::string(kProofId)}));
  }
  router_.answers["getAttachment"] = error_result("DATABASE: Database operation failed. Please retry.");
  EXPECT_EQ(call("openAttachment", Json{{"id", kProofId}}).error(), "DATABASE: Database operation failed. Please retry.");
}

TEST_F(DesktopOperationsTest, ExportAcademicCsvWritesTheReportToTheChosenFile) {
  // The quoted comma, the CRLF line ends and the multi-byte character must all reach the file byte
  // for byte.
  const std::string csv = "exam,student,marks\r\n\"Term 1, maths\",Nimal,\xe0\xb6\xb1\r\n";
  router_.answers["academicCsv"] = Json(csv);
  const auto target = dir_.path() / "report.csv";
  host_->answer = SaveChoice{target};
  const Json filters{{"from", "2024-01-01"}, {"to", "2024-06-30"}};
  auto answer = call("exportAcademicCsv", filters);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, target.string());
  EXPECT_EQ(read_file(target), csv);
  ASSERT_EQ(router_.calls.size(), 1u);
  EXPECT_EQ(router_.calls[0], std::make_pair(std::string("academicCsv"), filters));
  ASSERT_EQ(host_->dialogs.size(), 1u);
  EXPECT_EQ(host_->dialogs[0].title, "Export academic report");
  EXPECT_EQ(host_->dialogs[0].default_name, "academic-report.csv");
  EXPECT_EQ(host_->dialogs[0].filter_name, "CSV");
  EXPECT_EQ(host_->dialogs[0].filter_extension, "csv");

  // No input reaches the router as null; a path that is not UTF-8 comes back with U+FFFD.
  const auto odd = dir_.path() / std::string("r\xff\xfe.csv");
  host_->answer = SaveChoice{odd};
  auto odd_answer = call("exportAcademicCsv");
  ASSERT_TRUE(odd_answer.has_value()) << odd_answer.error();
  EXPECT_TRUE(router_.calls.back().second.is_null());
  // The answer has to be valid text, so the two bad bytes become two U+FFFD characters. The file
  // itself is read back below under its raw name.
  EXPECT_EQ(*odd_answer, (dir_.path() / "r\xef\xbf\xbd\xef\xbf\xbd.csv").string());
  EXPECT_EQ(read_file(odd), csv);
}

TEST_F(DesktopOperationsTest, ExportAcademicCsvRefusals) {
  const auto target = dir_.path() / "report.csv";
  host_->answer = SaveChoice{target};

  // The router's refusal comes before any dialog.
  router_.answers["academicCsv"] = error_result(kOwnerOnly);
  EXPECT_EQ(call("exportAcademicCsv").error(), kOwnerOnly);
  EXPECT_TRUE(host_->dialogs.empty());

  router_.answers["academicCsv"] = Json("a,b\r\n");
  // Cancelled: the report was built, nothing is written and the owner is not checked again.
  host_->answer.reset();
  // Takes the role away while the dialog is open. The hook locks the repository, so the dialog has
  // to be shown with that lock free.
  host_->while_open = [this] { sign_in("staff"); };
  auto cancelled = call("exportAcademicCsv");
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
  EXPECT_TRUE(cancelled->is_null());

  // The role changed while the dialog was open.
  sign_in("owner");
  host_->answer = SaveChoice{target};
  // The caller was the owner when the router built the report and staff when the dialog closed.
  // The refusal comes from a second check made after the dialog and before the write.
  EXPECT_EQ(call("exportAcademicCsv").error(), kOwnerOnly);
  host_->while_open = nullptr;
  sign_in("owner");

  host_->answer = SaveChoice{std::nullopt};
  EXPECT_EQ(call("exportAcademicCsv").error(), "URL is not a valid path");

  host_->answer = SaveChoice{target};
  // The router's answer has to be a string; an object is refused even when it holds the text.
  router_.answers["academicCsv"] = Json{{"csv", "a,b"}};
  EXPECT_EQ(call("exportAcademicCsv").error(), "Invalid report.");

  // A missing parent folder is not created; the system's own error text is the answer.
  host_->answer = SaveChoice{dir_.path() / "missing-folder" / "report.csv"};
  router_.answers["academicCsv"] = Json("a,b\r\n");
  EXPECT_EQ(call("exportAcademicCsv").error(), "No such file or directory");
  // Covers the whole test: none of the calls above, cancelled or refused, wrote to the target.
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Holds the size any file of this process may grow to, as a full disk would, until it goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    // Set before the limit, so the limit is never in force while the signal's default action could
    // end the process. The destructor undoes the two in the opposite order for the same reason.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    // Only the soft limit is lowered. An ordinary process can't raise a hard limit again, so
    // lowering that would make the destructor's restore fail.
    const rlimit limited{bytes, before_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  // A copy would restore the limit when it is destroyed, possibly while the first object is still
  // meant to hold it.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*previous_handler_)(int) = SIG_DFL;
};

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory iterator gives entries in no set order, so the names are sorted to compare with a
  // fixed list.
  std::ranges::sort(names);
  return names;
}

TEST_F(DesktopOperationsTest, AnExportThatCannotBeWrittenWholeLeavesTheEarlierFileAsItWas) {
  // The mask can be read only by setting it, so a value is set and the old one is put back at
  // once.
  const mode_t umask_now = ::umask(022);
  ::umask(umask_now);
  // 262,166 bytes in all, about four times the 65,536 byte limit used below, so the write fails
  // after it has begun.
  const std::string report = "exam,student,marks\r\n" + std::string(256 * 1024, 'x') + "\r\n";
  router_.answers["academicCsv"] = Json(report);
  struct Case {
    const char* name;
    std::optional<std::string> earlier;  // an earlier export at the chosen path
    std::filesystem::perms earlier_mode;
    std::filesystem::perms mode_after;  // of the file once a write succeeds
  };
  // The mode a newly created file normally gets: with a mask of 022, 0666 becomes 0644.
  const auto fresh_mode = static_cast<std::filesystem::perms>(0666 & ~umask_now);
  // 0640 differs from the usual 0644 of a new file, so finding it after the write shows that the
  // earlier file's mode was carried over.
  for (const Case& c : {Case{"over an earlier export", "exam,student,marks\r\nT1,Nimal,71\r\n",
                             std::filesystem::perms(0640), std::filesystem::perms(0640)},
                        Case{"a new file", std::nullopt, {}, fresh_mode}}) {
    SCOPED_TRACE(c.name);
    const auto folder = dir_.path() / "exports";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto target = folder / "academic-report.csv";
    if (c.earlier) {
      std::ofstream(target, std::ios::binary) << *c.earlier;
      std::filesystem::permissions(target, c.earlier_mode);
    }
    host_->answer = SaveChoice{target};
    {
      // Lasts to the end of this block, so the checks and the second export after it run without
      // the limit.
      const FileSizeLimit disk_fills_up(64 * 1024);
      auto refused = call("exportAcademicCsv");
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error(), "File too large");
    }
    if (c.earlier) {
      EXPECT_EQ(read_file(target), *c.earlier);
      EXPECT_EQ(std::filesystem::status(target).permissions(), c.earlier_mode);
      // The folder is listed as well as the file read, since a partly written temporary file would
      // otherwise go unnoticed.
      EXPECT_EQ(names_in(folder), std::vector<std::string>{"academic-report.csv"}) << "nothing is left beside it";
    } else {
      EXPECT_TRUE(names_in(folder).empty()) << "nothing is left behind";
    }

    // The same export again, now without the limit: the failed attempt must not stand in the way
    // of a later one.
    auto written = call("exportAcademicCsv");
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(read_file(target), report);
    EXPECT_EQ(std::filesystem::status(target).permissions(), c.mode_after);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"academic-report.csv"});
  }
}

// The chosen path may be a link (to a report kept elsewhere, say): the report replaces the file
// it leads to and the link stays.
TEST_F(DesktopOperationsTest, AnExportThroughALinkReplacesTheFileItLeadsTo) {
  router_.answers["academicCsv"] = Json("a,b\r\n");
  // Kept in a folder of its own, so the listing at the end shows that nothing is left beside the
  // real file.
  const auto kept = dir_.path() / "kept" / "report.csv";
  std::filesystem::create_directories(kept.parent_path());
  std::ofstream(kept) << "old";
  const auto link = dir_.path() / "report.csv";
  std::filesystem::create_symlink(kept, link);
  host_->answer = SaveChoice{link};
  ASSERT_TRUE(call("exportAcademicCsv").has_value());
  // Replacing the file at the chosen path itself would have turned the link into a regular file
  // and left the kept report old.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(kept), "a,b\r\n");
  EXPECT_EQ(names_in(kept.parent_path()), std::vector<std::string>{"report.csv"});
}

TEST_F(DesktopOperationsTest, PrintingChecksTheCallerThenHandsThePageToTheWindow) {
  struct Case {
    std::optional<std::string> role;
    const char* method;
    std::optional<std::string> refusal;
  };
  // The academic report asks for the owner, so a caller who is not signed in gets the owner text
  // there and the sign-in text for the other two.
  const std::vector<Case> cases{
      {std::nullopt, "printCard", kSignIn},         {std::nullopt, "printReceipt", kSignIn},
      {std::nullopt, "printAcademicReport", kOwnerOnly}, {"staff", "printCard", std::nullopt},
      {"staff", "printReceipt", std::nullopt},      {"staff", "printAcademicReport", kOwnerOnly},
      {"owner", "printAcademicReport", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " as " + c.role.value_or("nobody"));
    sign_in(c.role);
    // The count runs on across cases, so each one is measured against its value just before the
    // call.
    const int before = host_->prints;
    auto answer = call(c.method, Json{{"ignored", true}});
    if (c.refusal) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), *c.refusal);
      EXPECT_EQ(host_->prints, before);
    } else {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(*answer, true);
      EXPECT_EQ(host_->prints, before + 1);
    }
  }

  sign_in("owner");
  host_->print_refusal = "the web view refused to print";
  EXPECT_EQ(call("printReceipt").error(), "the web view refused to print");
  // The print refusal is still set, so this answer also shows that the window is looked for before
  // printing is tried.
  host_->window = false;
  EXPECT_EQ(call("printCard").error(), "Window unavailable.");
}

TEST(DesktopHelpers, CanonicalUuid) {
  EXPECT_EQ(canonical_uuid("0F8FAD5B-D9CB-469F-A165-70867728950E"), kProofId);
  EXPECT_EQ(canonical_uuid("0f8fad5bd9cb469fa16570867728950e"), kProofId);
  EXPECT_EQ(canonical_uuid("{0f8fad5b-d9cb-469f-a165-70867728950e}"), kProofId);
  EXPECT_EQ(canonical_uuid("urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"), kProofId);
  // The first has the right length and four hyphens, but the last one is misplaced. The second is
  // one digit short. Braces and the URN prefix are accepted only around the hyphenated form, so
  // both are refused here without hyphens.
  for (const char* bad : {"0f8fad5b-d9cb-469f-a16570867728950e-", "0f8fad5b-d9cb-469f-a165-70867728950", "{0f8fad5bd9cb469fa16570867728950e}",
                          "0f8fad5b_d9cb_469f_a165_70867728950e", "urn:uuid:0f8fad5bd9cb469fa16570867728950e", ""}) {
    EXPECT_EQ(canonical_uuid(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace quill
