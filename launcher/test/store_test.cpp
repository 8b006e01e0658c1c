// The stores' files as the system sees them: links, planted names, damaged
// records, stale temporary files, the causes a failure names, the folder hold.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform.h"
#include "store.h"

namespace fs = std::filesystem;

namespace {

// An unopened file yields an empty string instead of a failure, so only a comparison with
// non-empty text also proves that the file exists. The read follows links, which is why the tests
// ask about links separately.
std::string slurp(fs::path const& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, destroyed at the end of the statement, so the text is flushed and the
// file closed before the caller goes on. It truncates what is there and writes through a link at
// the path.
void put(fs::path const& p, std::string const& text) { std::ofstream(p, std::ios::binary) << text; }

// Directory order is unspecified, so the names are sorted to let tests compare them with a fixed
// list. Links, FIFOs and folders count by their own names, and subfolders are not entered.
std::vector<std::string> names_in(fs::path const& folder) {
  std::vector<std::string> out;
  for (auto const& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The default store of the helpers below. Tests that use it spell out save.json, and others rely
// on stores[1] being runs.json, so reordering the table breaks them.
Store const& save = stores[0];

// Gives each test a root with the data folder one level below it, so that a test can place things
// beside the data folder and see whether a store call reached out of it.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs side by side apart. Process ids are used again,
    // so whatever an earlier run left under the same name is removed before the folders are made.
    root_ = fs::temp_directory_path() /
            ("solvane-store-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    data_ = root_ / "data";
    fs::create_directories(data_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes with no base revision, so nothing is refused as stale. The error code is true on
  // failure, hence ASSERT_FALSE around a write that must succeed. The reason text is dropped.
  std::error_code write(std::string const& text, Store const& store = save) {
    std::string what;
    return write_record(data_.string(), store, text, what);
  }
  // Not a pure query: reading a damaged record moves it aside. It uses EXPECT_TRUE because a fatal
  // assertion needs a function that returns void.
  std::string read(Store const& store = save) {
    std::string text;
    EXPECT_TRUE(read_record(data_.string(), store, text));
    return text;
  }

  fs::path root_, data_;
};

}  // namespace

TEST_F(Files, ALinkAtARecordsPlaceIsSetAsideItselfWhereverItLeadsAndNothingOutsideChanges) {
  auto const outside = root_ / "outside";
  fs::create_directories(outside / "folder");
  put(outside / "notes.txt", "not JSON");
  put(outside / "config.json", "{\"theirs\":1}");
  ::chmod((outside / "config.json").c_str(), 0644);
  // A relative target is resolved from the folder that holds the link, so "../outside/config.json"
  // seen from data reaches the same file as the absolute case. Between them the cases lead to a
  // file, a folder and a missing name.
  struct Case {
    char const* what;
    fs::path target;
  } const cases[] = {
      {"a file that is not JSON", outside / "notes.txt"}, {"a JSON file", outside / "config.json"},
      {"a folder", outside / "folder"},                   {"nothing", outside / "nowhere"},
      {"a relative path", "../outside/config.json"},      {"a file of root's", "/etc/hostname"},
  };
  // "nowhere" is not among these names, so a write that went through the dangling link would show
  // up as a new entry. Contents are compared separately below, since names alone would miss an
  // overwrite.
  auto const before = names_in(outside);
  // With true, the link is met by a tidy and a read before the write; with false, the write meets
  // it first. Both ways must end with one link set aside and a regular file in its place.
  for (bool at_start : {true, false})
    for (auto const& store : stores)
      for (auto const& c : cases) {
        auto const path = data_ / store.file;
        fs::create_symlink(c.target, path);
        std::string text, what;
        Healing healing = Healing::none;
        if (at_start) {
          // Whichever of the two calls moves the link, the first read after the tidy has to report
          // it. Otherwise the replacement by an empty record would go unmentioned.
          tidy_records(data_.string());
          ASSERT_TRUE(read_record(data_.string(), store, text, &healing)) << c.what;
          EXPECT_EQ(text, "{}") << c.what;
          EXPECT_EQ(healing, Healing::afresh) << c.what << ": the player is told";
        }
        ASSERT_FALSE(write_record(data_.string(), store, "[1]", what)) << c.what << " " << what;
        EXPECT_FALSE(fs::is_symlink(path)) << c.what;
        EXPECT_EQ(slurp(path), "[1]") << c.what;
        // The link itself, kept aside under the damaged name; its target as it was.
        int links = 0;
        for (auto const& name : names_in(data_))
          if (name.find(".damaged-") != std::string::npos) {
            EXPECT_TRUE(fs::is_symlink(data_ / name)) << c.what << ": " << name;
            EXPECT_EQ(fs::read_symlink(data_ / name), c.target);
            // Removing a link removes the link and not its target, so this cleanup can't disturb
            // the outside folder that is checked next.
            fs::remove(data_ / name);
            ++links;
          }
        EXPECT_EQ(links, 1) << c.what;
        EXPECT_EQ(names_in(outside), before) << c.what << ": something was made outside";
        EXPECT_EQ(slurp(outside / "notes.txt"), "not JSON");
        EXPECT_EQ(slurp(outside / "config.json"), "{\"theirs\":1}");
        struct stat st {};
        ASSERT_EQ(::stat((outside / "config.json").c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permissions. A chmod that followed the
        // link would have turned 0644 into something else here.
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        // The next case plants a link at the same name and expects exactly one kept link, so the
        // folder must be empty again.
        for (auto const& name : names_in(data_)) fs::remove(data_ / name);
      }
}

TEST_F(Files, TheDataFolderAndEveryFileInItAreThisUsersOnlyAndNoLinkIsFollowedToMakeThemSo) {
  // Neither level exists yet, so the check covers the intermediate folder as well as the last one.
  auto const made = root_ / "made" / "deeper";
  ASSERT_FALSE(platform::make_folders(made.string()));
  struct stat st {};
  for (auto const& folder : {root_ / "made", made}) {
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  // A folder an older launcher made: 0755, its files 0644.
  ::chmod(data_.c_str(), 0755);
  for (auto const* name : {"save.json", "save.json.bak", "launcher.url"}) {
    put(data_ / name, "{}");
    ::chmod((data_ / name).c_str(), 0644);
  }
  fs::create_directories(data_ / "window");
  ::chmod((data_ / "window").c_str(), 0755);
  put(root_ / "elsewhere.json", "{}");
  ::chmod((root_ / "elsewhere.json").c_str(), 0644);
  // The link's target starts at 0644. The target is examined by its own path afterwards, so a
  // permission change that went through the link would be seen.
  fs::create_symlink(root_ / "elsewhere.json", data_ / "runs.json");
  platform::keep_private(data_.string());
  ASSERT_EQ(::stat(data_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((data_ / "window").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (auto const* name : {"save.json", "save.json.bak", "launcher.url"}) {
    ASSERT_EQ(::stat((data_ / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  ASSERT_EQ(::stat((root_ / "elsewhere.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "a link's target is no file of the folder";
  // And every file a store writes is made so.
  ::umask(0);
  // The planted link has to go first, so that the two writes below start from no record. The first
  // makes runs.json and the second turns that record into runs.json.bak. With the umask at 0, the
  // 0600 expected of both can come only from the code that creates them.
  fs::remove(data_ / "runs.json");
  ASSERT_FALSE(write("{\"a\":1}", stores[1]));
  ASSERT_FALSE(write("{\"a\":2}", stores[1]));
  ::umask(022);
  for (auto const* name : {"runs.json", "runs.json.bak"}) {
    ASSERT_EQ(::stat((data_ / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(Files, AWriteThatFailsLeavesTheRecordAndItsBackupExactlyAsTheyWere) {
  // A real failure of the write itself: the process may write no file past 64 bytes.
  for (auto const& store : stores) {
    // Two writes give a known pair: after them {"a":1} is the backup and {"b":2} the record.
    ASSERT_FALSE(write("{\"a\":1}", store));
    ASSERT_FALSE(write("{\"b\":2}", store));
    // The default action of SIGXFSZ ends the process. Ignored, it lets the oversized write return
    // an error that the store has to handle.
    auto const was = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can raise
    // the soft one back.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The text is 6 + 1000 + 2 = 1008 bytes, well past 64, so the write fails partway. Limit and
    // signal handler are put back before the checks, so they bear on this call alone.
    auto const ec = write("{\"c\":\"" + std::string(1000, 'c') + "\"}", store);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, was);
    EXPECT_TRUE(ec) << store.file;
    EXPECT_EQ(slurp(data_ / store.file), "{\"b\":2}") << store.file;
    EXPECT_EQ(slurp(data_ / (std::string(store.file) + ".bak")), "{\"a\":1}") << store.file;
    struct stat st {};
    ASSERT_EQ(::stat((data_ / store.file).c_str(), &st), 0);
    // A link count of 2 would mean that the backup is a second name for the same file, and a
    // change made in place would then alter both.
    EXPECT_EQ(st.st_nlink, 1u) << "the record and its backup are two files";
    // A store leaves two files, so the total stays even as the loop goes on; one leftover
    // temporary file would make it odd.
    EXPECT_EQ(names_in(data_).size() % 2, 0u) << "no temporary file left";
  }
  EXPECT_EQ(names_in(data_).size(), 2 * std::size(stores));
}

TEST_F(Files, ADamagedRecordIsRestoredFromASoundBackupAndThePlayerIsToldEitherWay) {
  // A damaged backup can't replace the record, so both files are set aside and the count is 2. A
  // sound backup leaves only the damaged record aside.
  struct Case {
    char const* what;
    char const* backup;  // nullptr: none
    Healing healing;
    char const* handed;
    int aside;  // files kept under a damaged name
  } const cases[] = {
      {"a sound backup", "{\"unlocked\":5}", Healing::restored, "{\"unlocked\":5}", 1},
      {"a damaged backup", "{\"unlocked\"", Healing::afresh, "{}", 2},
      {"no backup", nullptr, Healing::afresh, "{}", 1},
  };
  for (bool at_start : {true, false})
    for (auto const& store : stores)
      for (auto const& c : cases) {
        // The text stops in the middle of a key, as a record does when its write was cut off.
        put(data_ / store.file, "{\"unlocked\":5,\"be");
        auto const bak = data_ / (std::string(store.file) + ".bak");
        if (c.backup) put(bak, c.backup);
        if (at_start) tidy_records(data_.string());
        std::string text;
        Healing healing = Healing::none;
        ASSERT_TRUE(read_record(data_.string(), store, text, &healing));
        EXPECT_EQ(text, c.handed) << c.what;
        EXPECT_EQ(healing, c.healing) << c.what;
        // healing still holds the first read's value, so the second read must set it to none
        // itself for the next check to pass.
        ASSERT_TRUE(read_record(data_.string(), store, text, &healing));
        EXPECT_EQ(healing, Healing::none) << c.what << ": told once";
        EXPECT_EQ(text, c.handed) << c.what << ": the restored record is in its place";
        int aside = 0;
        for (auto const& name : names_in(data_)) aside += name.find(".damaged-") != std::string::npos;
        EXPECT_EQ(aside, c.aside) << c.what;
        // Two ordinary writes of the page: the backup never holds a record healed from nothing.
        ASSERT_FALSE(write("{\"unlocked\":5,\"music\":1}", store));
        // The first write puts music 1 in place and this one moves it to the backup. The expected
        // .bak is therefore the same whether the record had been restored or begun afresh.
        ASSERT_FALSE(write("{\"unlocked\":5,\"music\":2}", store));
        EXPECT_EQ(slurp(bak), "{\"unlocked\":5,\"music\":1}") << c.what;
        for (auto const& name : names_in(data_)) fs::remove(data_ / name);
      }
}

TEST_F(Files, AWriteBasedOnAnOlderRevisionIsRefusedWithTheCurrentOneAndChangesNothing) {
  std::string what, revision;
  // A record that doesn't exist reads as "{}", so a writer that saw no file carries the revision
  // of that text.
  auto const none = revision_of("{}");
  EXPECT_EQ(none.size(), 16u);
  // One trailing space gives another revision although the JSON value is the same: the revision
  // follows the bytes and not the meaning.
  EXPECT_NE(revision_of("{} "), none);
  // Two windows read the record while there was none; the first writes, then the second.
  ASSERT_FALSE(write_record(data_.string(), save, "{\"n\":1}", what, none, &revision));
  EXPECT_EQ(revision, revision_of("{\"n\":1}"));
  // The base is still that of the empty record, while {"n":1} is now stored. The call must refuse
  // and overwrite revision with the stored record's.
  auto const ec = write_record(data_.string(), save, "{\"n\":0}", what, none, &revision);
  EXPECT_EQ(ec, stale_write());
  EXPECT_EQ(revision, revision_of("{\"n\":1}")) << "the stored record's, for the page to reload";
  EXPECT_EQ(slurp(data_ / "save.json"), "{\"n\":1}");
  // The first write had nothing to back up and the refused one must not touch the files, so no
  // backup can exist yet.
  EXPECT_FALSE(fs::exists(data_ / "save.json.bak"));
  // Based on the record there, it goes in; with no base at all too (an app shell, a tool).
  ASSERT_FALSE(write_record(data_.string(), save, "{\"n\":2}", what, revision_of("{\"n\":1}"), &revision));
  ASSERT_FALSE(write_record(data_.string(), save, "{\"n\":3}", what));
  EXPECT_EQ(slurp(data_ / "save.json"), "{\"n\":3}");
  // A damaged record has no revision to keep: it goes aside and the write goes in.
  put(data_ / "save.json", "{\"n\":");
  // The base matches neither the damaged text nor its revision, yet the write succeeds: the
  // staleness check applies only to a record that can be read as JSON.
  ASSERT_FALSE(write_record(data_.string(), save, "{\"n\":4}", what, revision_of("{\"n\":3}"), &revision));
  EXPECT_EQ(slurp(data_ / "save.json"), "{\"n\":4}");
}

TEST_F(Files, NothingPlantedAtATemporaryOrBackupNameBlocksOrRedirectsASave) {
  put(root_ / "precious", "precious");
  fs::create_symlink(root_ / "precious", data_ / "save.json.tmp");
  fs::create_symlink(root_ / "precious", data_ / "save.json.bak");
  // Opening a FIFO for writing waits for a reader, so a save that opened this name in the ordinary
  // way would hang instead of failing.
  ASSERT_EQ(::mkfifo((data_ / "save.json.tmp-0000000000000000").c_str(), 0644), 0);
  fs::create_directories(data_ / "save.json.tmp-ffffffffffffffff");
  // Three saves in a row: the last, 2, is the record and the one before it, 1, is the backup. The
  // first already has to cope with the planted names.
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(write("{\"n\":" + std::to_string(i) + "}")) << i;
  EXPECT_EQ(slurp(data_ / "save.json"), "{\"n\":2}");
  EXPECT_EQ(slurp(data_ / "save.json.bak"), "{\"n\":1}");
  EXPECT_FALSE(fs::is_symlink(data_ / "save.json.bak")) << "the planted link was replaced, not followed";
  EXPECT_EQ(slurp(root_ / "precious"), "precious");

  // The exclusive create itself: whatever is at the name gives file_exists, and nothing is followed.
  for (auto const& planted : {"save.json.tmp", "save.json.tmp-0000000000000000", "save.json.tmp-ffffffffffffffff"}) {
    auto const ec = platform::create_file((data_ / planted).string(), "{}");
    EXPECT_EQ(ec, std::errc::file_exists) << planted << ": " << ec.message();
  }
  EXPECT_EQ(slurp(root_ / "precious"), "precious");
  ASSERT_FALSE(platform::create_file((data_ / "fresh").string(), "x"));
  struct stat st {};
  ASSERT_EQ(::stat((data_ / "fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Files, ARecordThatIsNotJsonIsSetAsideWithTheTimeAndThePageGetsAnEmptyOne) {
  // Between brackets these spaces make limit + 3 bytes of valid JSON, so length alone is the
  // reason to set that record aside.
  std::string const over(save.limit + 1, ' ');
  struct Case {
    char const* what;
    std::string text;  // "" with make: a folder or a FIFO in its place
    int make;          // 0 file, 1 folder, 2 FIFO
  } const cases[] = {
      {"cut short", "{\"unlocked\":7,\"be", 0}, {"empty", "", 0},        {"not JSON", "nul", 0},
      {"byte-order mark", "\xEF\xBB\xBF{}", 0}, {"NUL inside", std::string("{}\0", 3), 0},
      {"past the limit", "[" + over + "]", 0},  {"a folder", "", 1},     {"a FIFO", "", 2},
  };
  // The whole name has to match, so nothing may follow the Z. That holds because a case removes
  // its kept file before the next one begins and no two names collide.
  std::regex const aside(R"(save\.json\.damaged-20\d\d[01]\d[0-3]\dT[0-2]\d[0-5]\d[0-6]\dZ)");
  for (auto const& c : cases) {
    auto const path = data_ / "save.json";
    if (c.make == 1) {
      fs::create_directories(path);
    } else if (c.make == 2) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      put(path, c.text);
    }
    EXPECT_EQ(read(), "{}") << c.what;
    // symlink_status looks at the name itself, so a link left at the path would count as present
    // too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << c.what;
    auto const names = names_in(data_);
    ASSERT_EQ(names.size(), 1u) << c.what;
    EXPECT_TRUE(std::regex_match(names[0], aside)) << c.what << ": " << names[0];
    // A folder has no bytes to compare, and reading a FIFO without a writer would wait forever.
    if (c.make == 0) {
      EXPECT_EQ(slurp(data_ / names[0]), c.text) << c.what;
    }
    fs::remove_all(data_ / names[0]);
  }
}

TEST_F(Files, ASetAsideNeverOverwritesAnEarlierOneAndAWriteSetsADamagedRecordAsideFirst) {
  put(data_ / "save.json", "first {");
  EXPECT_EQ(read(), "{}");
  // The two set-asides can fall within the same second, so the time in the name is not enough to
  // keep them apart. Both texts must still be there at the end.
  put(data_ / "save.json", "second {");
  ASSERT_FALSE(write("{\"fresh\":1}"));
  EXPECT_EQ(slurp(data_ / "save.json"), "{\"fresh\":1}");
  EXPECT_FALSE(fs::exists(data_ / "save.json.bak")) << "only a record that was JSON is kept as .bak";
  std::vector<std::string> kept;
  for (auto const& name : names_in(data_))
    if (name.find(".damaged-") != std::string::npos) kept.push_back(slurp(data_ / name));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"first {", "second {"}));
}

TEST_F(Files, ATidyAtStartRemovesOnlyTheTemporaryFilesOfTheStores) {
  put(root_ / "precious", "precious");
  for (auto const* name : {"save.json.tmp", "save.json.tmp-0123456789abcdef", "runs.json.tmp-fedcba9876543210",
                           "rivers.json.tmp-0000000000000000"})
    put(data_ / name, "{\"half");
  // The link and the FIFO bear valid temporary names and must go too. Only the link itself is
  // removed, as the untouched target shows.
  fs::create_symlink(root_ / "precious", data_ / "save.json.tmp-1111111111111111");
  ASSERT_EQ(::mkfifo((data_ / "runs.json.tmp-2222222222222222").c_str(), 0644), 0);
  // Listed in sorted order, because the result is compared with names_in. The near misses are a
  // suffix of four digits, one with capital letters and one behind a name that is no store's file.
  std::vector<std::string> const kept{"notes.txt",   "save.json",      "save.json.bak", "save.json.tmp-0123",
                                      "save.json.tmp-0123456789ABCDEF", "x.json.tmp-0123456789abcdef"};
  for (auto const& name : kept) put(data_ / name, "{}");
  tidy_records(data_.string());
  EXPECT_EQ(names_in(data_), kept);
  EXPECT_EQ(slurp(root_ / "precious"), "precious");
}

TEST_F(Files, ReadingGivesTheStoredTextByteForByteOrAnEmptyRecord) {
  EXPECT_EQ(read(), "{}") << "no file yet";
  // The line break, the bare null and the outer spaces would be lost or altered if the record were
  // parsed and written out again.
  for (std::string const text : {"{\"n\":\"</script>\"}\n", "null", " [1] "}) {
    put(data_ / "save.json", text);
    EXPECT_EQ(read(), text);
  }
  EXPECT_EQ(names_in(data_), (std::vector<std::string>{"save.json"}));
}

TEST(Causes, NoSpaceIsFullAFolderThatRefusesIsReadonlyAndTheRestIsOther) {
  struct Case {
    int err;
    char const* cause;
  } const cases[] = {{ENOSPC, "full"},      {EDQUOT, "full"},  {EROFS, "readonly"}, {EACCES, "readonly"},
                     {EPERM, "readonly"},   {EIO, "other"},    {ENOENT, "other"},   {ENOTDIR, "other"}};
  // The error numbers are paired with the generic category. The same number under the system
  // category is expected to be "other" in the check after the loop.
  for (auto const& c : cases) EXPECT_STREQ(cause_name({c.err, std::generic_category()}), c.cause) << c.err;
  EXPECT_STREQ(cause_name({ENOSPC, std::system_category()}), "other") << "another category's numbers mean other things";
}

TEST_F(Files, TheHoldIsExclusiveAndNeverFollowsALink) {
  auto const lock = (data_ / "launcher.lock").string();
  // It starts as true, so the check below passes only if the call itself clears it.
  bool busy = true;
  ASSERT_FALSE(platform::take_hold(lock, busy));
  EXPECT_FALSE(busy);
  // A second hold, even from this process, finds it busy.
  ASSERT_FALSE(platform::take_hold(lock, busy));
  EXPECT_TRUE(busy);
  // A link planted at the lock's name is never followed.
  put(root_ / "precious", "precious");
  fs::create_symlink(root_ / "precious", data_ / "planted.lock");
  // A link is reported as an error, which differs from a hold already taken: that returns no error
  // and sets busy.
  EXPECT_TRUE(platform::take_hold((data_ / "planted.lock").string(), busy));
  EXPECT_EQ(slurp(root_ / "precious"), "precious");
}
