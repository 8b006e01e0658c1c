// The stores' files as the system sees them: links, planted names, damaged
// records, stale temporary files, the causes a failure names, the folder hold.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform.h"
#include "store.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(fs::path const& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(fs::path const& p, std::string const& text) { std::ofstream(p, std::ios::binary) << text; }

std::vector<std::string> names_in(fs::path const& folder) {
  std::vector<std::string> out;
  for (auto const& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

Store const& save = stores[0];

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("solvane-store-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    data_ = root_ / "data";
    fs::create_directories(data_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::error_code write(std::string const& text, Store const& store = save) {
    std::string what;
    return write_record(data_.string(), store, text, what);
  }
  std::string read(Store const& store = save) {
    std::string text;
    EXPECT_TRUE(read_record(data_.string(), store, text));
    return text;
  }

  fs::path root_, data_;
};

}  // namespace

TEST_F(Files, ALinkedRecordKeepsItsLinkAndItsTargetIsReplacedInItsOwnFolder) {
  auto const elsewhere = root_ / "synced";
  fs::create_directories(elsewhere);
  put(elsewhere / "mine.json", "{\"old\":1}");
  fs::create_symlink(elsewhere / "mine.json", data_ / "save.json");
  ASSERT_FALSE(write("{\"new\":2}"));
  EXPECT_TRUE(fs::is_symlink(data_ / "save.json"));
  EXPECT_EQ(slurp(elsewhere / "mine.json"), "{\"new\":2}");
  EXPECT_EQ(slurp(elsewhere / "mine.json.bak"), "{\"old\":1}");
  EXPECT_EQ(names_in(elsewhere), (std::vector<std::string>{"mine.json", "mine.json.bak"}));
  EXPECT_EQ(names_in(data_), (std::vector<std::string>{"save.json"}));

  // A relative link to a file not made yet is written through as well.
  fs::remove(data_ / "save.json");
  fs::create_symlink("../synced/later.json", data_ / "save.json");
  ASSERT_FALSE(write("[3]"));
  EXPECT_TRUE(fs::is_symlink(data_ / "save.json"));
  EXPECT_EQ(slurp(elsewhere / "later.json"), "[3]");
  EXPECT_EQ(read(), "[3]");
}

TEST_F(Files, ALinkToWhatIsNotThisUsersFileIsRefusedAndLeftAlone) {
  auto const folder = root_ / "folder";
  fs::create_directories(folder);
  fs::create_symlink(folder, data_ / "save.json");
  auto ec = write("{}");
  EXPECT_EQ(ec, std::errc::permission_denied);
  EXPECT_STREQ(cause_name(ec), "readonly");
  EXPECT_TRUE(fs::is_empty(folder));
  // A link to a link that leads nowhere.
  fs::remove(data_ / "save.json");
  fs::create_symlink(root_ / "nowhere", root_ / "hop");
  fs::create_symlink(root_ / "hop", data_ / "save.json");
  EXPECT_EQ(write("{}"), std::errc::permission_denied);
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
  put(root_ / "theirs.json", "{\"theirs\":1}");
  ASSERT_EQ(::chown((root_ / "theirs.json").c_str(), 65534, 65534), 0);
  fs::remove(data_ / "save.json");
  fs::create_symlink(root_ / "theirs.json", data_ / "save.json");
  EXPECT_EQ(write("{}"), std::errc::permission_denied);
  EXPECT_EQ(slurp(root_ / "theirs.json"), "{\"theirs\":1}");
}

TEST_F(Files, NothingPlantedAtATemporaryOrBackupNameBlocksOrRedirectsASave) {
  put(root_ / "precious", "precious");
  fs::create_symlink(root_ / "precious", data_ / "save.json.tmp");
  fs::create_symlink(root_ / "precious", data_ / "save.json.bak");
  ASSERT_EQ(::mkfifo((data_ / "save.json.tmp-0000000000000000").c_str(), 0644), 0);
  fs::create_directories(data_ / "save.json.tmp-ffffffffffffffff");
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
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Files, ARecordThatIsNotJsonIsSetAsideWithTheTimeAndThePageGetsAnEmptyOne) {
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
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << c.what;
    auto const names = names_in(data_);
    ASSERT_EQ(names.size(), 1u) << c.what;
    EXPECT_TRUE(std::regex_match(names[0], aside)) << c.what << ": " << names[0];
    if (c.make == 0) {
      EXPECT_EQ(slurp(data_ / names[0]), c.text) << c.what;
    }
    fs::remove_all(data_ / names[0]);
  }
}

TEST_F(Files, ASetAsideNeverOverwritesAnEarlierOneAndAWriteSetsADamagedRecordAsideFirst) {
  put(data_ / "save.json", "first {");
  EXPECT_EQ(read(), "{}");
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
  fs::create_symlink(root_ / "precious", data_ / "save.json.tmp-1111111111111111");
  ASSERT_EQ(::mkfifo((data_ / "runs.json.tmp-2222222222222222").c_str(), 0644), 0);
  std::vector<std::string> const kept{"notes.txt",   "save.json",      "save.json.bak", "save.json.tmp-0123",
                                      "save.json.tmp-0123456789ABCDEF", "x.json.tmp-0123456789abcdef"};
  for (auto const& name : kept) put(data_ / name, "{}");
  tidy_records(data_.string());
  EXPECT_EQ(names_in(data_), kept);
  EXPECT_EQ(slurp(root_ / "precious"), "precious");
}

TEST_F(Files, ReadingGivesTheStoredTextByteForByteOrAnEmptyRecord) {
  EXPECT_EQ(read(), "{}") << "no file yet";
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
  for (auto const& c : cases) EXPECT_STREQ(cause_name({c.err, std::generic_category()}), c.cause) << c.err;
  EXPECT_STREQ(cause_name({ENOSPC, std::system_category()}), "other") << "another category's numbers mean other things";
}

TEST_F(Files, TheHoldIsExclusiveAndNeverFollowsALink) {
  auto const lock = (data_ / "launcher.lock").string();
  bool busy = true;
  ASSERT_FALSE(platform::take_hold(lock, busy));
  EXPECT_FALSE(busy);
  // A second hold, even from this process, finds it busy.
  ASSERT_FALSE(platform::take_hold(lock, busy));
  EXPECT_TRUE(busy);
  // A link planted at the lock's name is never followed.
  put(root_ / "precious", "precious");
  fs::create_symlink(root_ / "precious", data_ / "planted.lock");
  EXPECT_TRUE(platform::take_hold((data_ / "planted.lock").string(), busy));
  EXPECT_EQ(slurp(root_ / "precious"), "precious");
}
