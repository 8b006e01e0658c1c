// The page server's rules, called directly: no socket, no thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "args.h"
#include "handler.h"
#include "platform.h"
#include "window.h"

namespace fs = std::filesystem;

namespace {

// A fixed token of the length token_text produces, so that addresses in the cases can be written
// out by hand.
std::string const token = "0123456789abcdef0123456789abcdef";
std::string const prefix = "/" + token + "/";
// Compared as text with a request's host, port included, so another spelling of the same address
// counts as another host.
std::string const host = "127.0.0.1:4321";

// sizeof counts the terminating zero, hence the minus one: "body{}" occupies 7 bytes and is
// carried as 6. The argument must be a string literal; for a pointer sizeof would give the
// pointer's own size.
#define CARRIED(name, text) CarriedFile{name, reinterpret_cast<unsigned char const*>(text), sizeof(text) - 1}
// The fixture takes the first entry as the page, so index.html has to stay in front. icon.png is 4
// + 10 = 14 bytes long, a length the range cases count on.
std::vector<CarriedFile> const carried{
    CARRIED("index.html", "<html><head><title>t</title></head><body></body></html>"),
    CARRIED("icon.png", "\x89PNG0123456789"),
    CARRIED("css/style.css", "body{}"),
    CARRIED("js/main.js", "var a=1;"),
    CARRIED("js/path.js", "var b=2;"),
    CARRIED("js/rules/levels.js", "export const c = 3;"),
    CARRIED("help.html", "<p>help</p>"),
};

std::string slurp(fs::path const& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(fs::path const& p, std::string const& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Wires a Site to a temporary data folder, a small game tree and a stream counter, so tests can
// call handle directly and look at the reply and at the files it left.
class Handler : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("solvane-unit-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    site_.address = host;
    site_.prefix = prefix;
    site_.page = std::string(reinterpret_cast<char const*>(carried[0].data), carried[0].size);
    site_.data_folder = folder_.string();
    // Worked out once, so it still names the original file after a test points site_.data_folder
    // elsewhere.
    save_path_ = (folder_ / "save.json").string();
    site_.alive = &alive_;
    site_.files = &files_;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A request to the page's own address, as the server hands it over.
  static Request to_page(std::string const& method, std::string const& target) {
    Request req;
    req.method = method;
    req.target = target;
    req.host = host;
    return req;
  }

  // Sends any method, not only GET. A POST gets the JSON content type, without which a store
  // answers 403; tests about the headers themselves build their Request by hand.
  Reply get(std::string const& target, std::string const& method = "GET", std::string const& body = "") {
    auto req = to_page(method, target);
    req.body = body;
    if (method == "POST") req.content_type = "application/json";
    return handle(site_, req);
  }

  fs::path folder_;
  std::string save_path_;
  // site_ holds pointers to alive_ and files_. Members are destroyed in reverse order of
  // declaration, so keeping these two before site_ makes them outlive it.
  Alive alive_;
  GameTree files_{carried};
  Site site_;
};

}  // namespace

TEST(Token, IsThirtyTwoLowercaseHexDigitsInByteOrderHighNibbleFirst) {
  // The bytes test leading zeros (0x01 gives "01"), nibble order (0x7f gives "7f") and values from
  // 0x80 up, which would come out wrong if treated as negative chars.
  unsigned char const bytes[16] = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xcd, 0xef, 0xff,
                                   0x10, 0x20, 0x30, 0x40, 0x5a, 0xa5, 0x0f, 0xf0};
  EXPECT_EQ(token_text(bytes), "00017f80abcdefff102030405aa50ff0");
}

TEST(JsonLiteral, EscapesWhatCouldEndTheScriptOrBreakTheString) {
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"", "\"\""},
      {"plain {1}", "\"plain {1}\""},
      {"\"", "\"\\\"\""},
      {"\\", "\"\\\\\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"<>&", "\"\\u003c\\u003e\\u0026\""},
      {"</script>", "\"\\u003c/script\\u003e\""},
      {"a\u2028b\u2029c", "\"a\\u2028b\\u2029c\""},
      {"vi\u1ec7t \u00e9 \U0001F3EE", "\"vi\u1ec7t \u00e9 \U0001F3EE\""},
      {"\xff", "\"\\ufffd\""},
      {"a\xc3", "\"a\\ufffd\""},                  // cut short
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},         // overlong
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // beyond U+10FFFF
  };
  for (auto const& c : cases) EXPECT_EQ(json_literal(c.in), c.out) << "input: " << c.in;
}

// The bytes of a case's text in json_cases.txt: \xNN, \n, \r, \t and \\ undone.
std::string case_bytes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Steps onto the character after the backslash, so the table's texts must not end in a lone
    // backslash.
    char const e = text[++i];
    // For \x41, i stands on the x, the digits are at i + 1 and i + 2, and adding 2 leaves i on the
    // last digit for the loop to step past. Text taken from the string in this way can hold zero
    // bytes and invalid UTF-8.
    if (e == 'x') out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)), i += 2;
    else out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
  }
  return out;
}

TEST(ValidJson, AcceptsExactlyWhatJsonParseReadsInThePageByTheSharedTable) {
  std::ifstream in(SOLVANE_TEST_DIR "/json_cases.txt");
  ASSERT_TRUE(in) << "json_cases.txt";
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first space separates: "yes [1, 2]" gives the verdict "yes" and the text "[1, 2]",
    // whose own space is kept.
    auto const space = line.find(' ');
    auto const verdict = line.substr(0, space), text = line.substr(space + 1);
    ASSERT_TRUE(verdict == "yes" || verdict == "no") << line;
    EXPECT_EQ(valid_json(case_bytes(text)), verdict == "yes") << text;
    ++cases;
  }
  // Without a minimum, a table that was empty or all comments would pass with nothing compared.
  EXPECT_GT(cases, 50);
  // No depth runs out of stack: a million open arrays, closed or not.
  std::string const deep = std::string(1000000, '[') + std::string(1000000, ']');
  EXPECT_TRUE(valid_json(deep));
  // One closing bracket short, so the validator has to keep count through the whole depth and
  // can't accept on reaching the end.
  EXPECT_FALSE(valid_json(deep.substr(0, deep.size() - 1)));
}

TEST_F(Handler, AnyOtherHostIsForbiddenBeforeAnythingElseAndWithoutCacheHeader) {
  // The host must match character for character: another case, a missing port, a trailing space or
  // a leading zero in the port are refused like a different name.
  for (std::string const wrong : {"localhost:4321", "127.0.0.1", "127.0.0.1:4321 ", "127.0.0.1:04321",
                                  "LOCALHOST:4321", "[::1]:4321", ""}) {
    Request req;
    req.method = "POST";
    // A write to a store is used because it would leave a trace. The missing file afterwards shows
    // that the host was judged before the store was reached.
    req.target = prefix + "save";
    req.host = wrong;
    req.body = "{}";
    auto const r = handle(site_, req);
    EXPECT_EQ(r.status, 403) << wrong;
    EXPECT_EQ(r.body, "forbidden\n");
    EXPECT_EQ(r.header("Cache-Control"), "");
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
  }
  EXPECT_FALSE(fs::exists(save_path_));
  Request twice;
  twice.method = "GET";
  twice.target = prefix;
  twice.host = host;
  // Host, method and target are all acceptable here, so the flag alone must cause the 403.
  twice.one_host = false;
  EXPECT_EQ(handle(site_, twice).status, 403);
}

// The nonce the page's policy names, and the one its bootstrap carries.
std::pair<std::string, std::string> nonces(Reply const& r) {
  // Used to compare the header with the body: the browser runs the inline script only when both
  // carry the same nonce.
  auto const policy = r.header("Content-Security-Policy");
  auto const at = policy.find("'nonce-");
  auto const tag = r.body.find("<script nonce=\"");
  // With either mark missing, both results are empty, and the caller's check for 32 characters
  // reports it.
  if (at == std::string::npos || tag == std::string::npos) return {};
  // The 7 and 15 are the lengths of the two marks searched for above. From there the text runs to
  // the closing quote.
  return {policy.substr(at + 7, policy.find('\'', at + 7) - at - 7),
          r.body.substr(tag + 15, r.body.find('"', tag + 15) - tag - 15)};
}

TEST_F(Handler, ThePageCarriesTheBootstrapJustBeforeTheEndOfItsHead) {
  put(save_path_, "{\"lang\":\"en\",\"x\":\"<b>\"}");
  put(folder_ / "runs.json", "[1,2]");
  // The query has no influence on which page is served, so both targets must give the same body
  // apart from the nonce.
  for (auto const& target : {prefix, prefix + "?from=menu"}) {
    auto const r = get(target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    auto const [policy_nonce, script_nonce] = nonces(r);
    EXPECT_EQ(policy_nonce.size(), 32u);
    EXPECT_EQ(policy_nonce, script_nonce);
    // The expected script is built with the nonce found in the reply, since that can't be known
    // beforehand. The last two stores have no file here and therefore contribute "{}".
    auto const script = bootstrap({{"{\"lang\":\"en\",\"x\":\"<b>\"}"}, {"[1,2]"}, {"{}"}, {"{}"}}, script_nonce);
    EXPECT_EQ(r.body, "<html><head><title>t</title>" + script + "</head><body></body></html>");
  }
  EXPECT_NE(nonces(get(prefix)).first, nonces(get(prefix)).first) << "a nonce of its own for each answer";
  // With no </head> to insert before, the page goes out unchanged and has no bootstrap at all.
  site_.page = "<html>no head end</html>";
  EXPECT_EQ(get(prefix).body, site_.page);
}

TEST_F(Handler, ThePagePolicyLetsOnlyItsOwnFilesAndTheNoncedBootstrapRun) {
  auto const policy = get(prefix).header("Content-Security-Policy");
  // The script-src part stops right after "'nonce-" because the value changes from answer to
  // answer.
  for (char const* part : {"default-src 'none'", "script-src 'self' 'nonce-", "style-src 'self';",
                           "img-src 'self' data: blob:", "connect-src 'self'", "worker-src 'self'",
                           "frame-ancestors 'none'", "base-uri 'none'", "form-action 'none'"})
    EXPECT_NE(policy.find(part), std::string::npos) << part << " in " << policy;
  for (char const* loose : {"unsafe-inline", "unsafe-eval", "*", "http:"})
    EXPECT_EQ(policy.find(loose), std::string::npos) << loose << " in " << policy;
  EXPECT_EQ(get(prefix + "js/main.js").header("Content-Security-Policy"), "") << "only the page is a document";
}

TEST_F(Handler, AStoredRecordThatCantBeReadNowIsNotHandedOnAsAnEmptyOne) {
  put(save_path_, "{\"unlocked\":9}");
  // No descriptor to spare: the lowest free one is past the limit, so the next open fails (EMFILE).
  int const free_fd = ::dup(0);
  ASSERT_GE(free_fd, 0);
  ::close(free_fd);
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  rlimit tight = was;
  tight.rlim_cur = static_cast<rlim_t>(free_fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  auto const r = get(prefix);
  // Restored before any check, because reading the file back needs a descriptor as well.
  setrlimit(RLIMIT_NOFILE, &was);
  // An empty record with status 200 would look like a new player's, and the page could then save
  // over the stored progress. A 503 leaves the file as the only truth.
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, "read save.json: try again\n");
  EXPECT_EQ(slurp(save_path_), "{\"unlocked\":9}");
  EXPECT_NE(get(prefix).body.find("window.SOLVANE_SAVE = \"{\\\"unlocked\\\":9}\";"), std::string::npos);
}

TEST_F(Handler, TheBootstrapHandsBackEveryStoreAndWritesEachOnItsOwnMessage) {
  // Three records for a longer store table: the missing one counts as "{}", as the revision
  // expected for world shows further down. Only the third record carries a healing, so only rivers
  // may appear among the healed.
  auto const b = bootstrap({{"{}"}, {"[]"}, {"null", Healing::restored}}, "abc123");
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the script.
  EXPECT_EQ(b.rfind("<script nonce=\"abc123\">\n", 0), 0u);
  EXPECT_EQ(b.substr(b.size() - 10), "</script>\n");
  // These fragments are what the page and the handler both depend on: global names, the JSON
  // content type a store demands, the header names of a reply, and the event that reports a write.
  // Rewording the script means changing them here on purpose.
  for (char const* part : {
           "  window.SOLVANE_SAVE = \"{}\";\n  window.SOLVANE_RUNS = \"[]\";\n  window.SOLVANE_RIVERS = \"null\";\n",
           "if (typeof m[store] === 'string') write(store, m[store]);",
           "headers: {'Content-Type': 'application/json'},",
           "res.headers.get('X-Solvane-Cause')",
           "new CustomEvent('solvane:stored', {\n      detail: {store: store, ok: !cause, cause: cause || null, revision: revision || null}",
           "told(store, res.ok ? null : causeOf(res), res.headers.get('X-Solvane-Revision'));",
           "window.webkit = {messageHandlers: {solvane: {postMessage: function (m) {",
           "window.open(\"" SOLVANE_SITE "\", '_blank', 'noopener')",
           "window.SOLVANE_HEALED = {\"rivers\": \"restored\"};",
           "new EventSource('alive');",
       })
    EXPECT_NE(b.find(part), std::string::npos) << part;
  EXPECT_EQ(b.find("SOLVANE_LANG"), std::string::npos);
  // A record that looks like a placeholder is handed on as it is.
  EXPECT_NE(bootstrap({{"\"@SITE@ @NONCE@\""}}, "n").find("window.SOLVANE_SAVE = \"\\\"@SITE@ @NONCE@\\\"\";"),
            std::string::npos);
  // Each write names the revision of the record it replaces, as read for this page.
  EXPECT_NE(b.find("var revisions = {\"save\": \"" + revision_of("{}") + "\", \"runs\": \"" + revision_of("[]") +
                   "\", \"rivers\": \"" + revision_of("null") + "\", \"world\": \"" + revision_of("{}") + "\"};"),
            std::string::npos);
}

TEST_F(Handler, TheBootstrapHandsThePageTheLaunchersWholeStoreTableAndEachStoresRecordByItsGlobal) {
  auto const b = bootstrap({{"{\"unlocked\":2}"}, {"[]"}, {"{}"}, {"{\"address\":\"x\"}"}}, "n");
  std::string const mark = "window.SOLVANE_STORES = ";
  auto const at = b.find(mark);
  ASSERT_NE(at, std::string::npos);
  // The table is cut out up to the first semicolon followed by a line break and parsed as JSON.
  // The order of its rows has to be that of stores.
  auto const from = at + mark.size();
  auto const table = nlohmann::json::parse(b.substr(from, b.find(";\n", from) - from));
  ASSERT_TRUE(table.is_array());
  ASSERT_EQ(table.size(), std::size(stores));
  for (std::size_t i = 0; i < std::size(stores); ++i) {
    auto const& s = stores[i];
    EXPECT_EQ(table[i], (nlohmann::json{{"name", s.name}, {"file", s.file}, {"key", s.key}, {"limit", s.limit},
                                        {"global", s.global}}))
        << s.name;
    // The row's global is the one that carries that store's record.
    EXPECT_NE(b.find(std::string("window.") + s.global + " = " + json_literal(i == 0   ? "{\"unlocked\":2}"
                                                                          : i == 1 ? "[]"
                                                                          : i == 3 ? "{\"address\":\"x\"}"
                                                                                   : "{}") +
                     ";"),
              std::string::npos)
        << s.global;
  }
  // The write queue's stores are the table's, taken before any script of the page runs.
  EXPECT_NE(b.find("var stores = window.SOLVANE_STORES.map(function (s) { return s.name; });"), std::string::npos);
  // The queue reads the global at the moment its line runs, so the assignment has to come earlier
  // in the script.
  EXPECT_LT(b.find(mark), b.find("var stores = window.SOLVANE_STORES"));
}

TEST_F(Handler, AWriteBasedOnAnOlderRevisionGets409WithTheStoredOneAndTheFileStays) {
  for (auto const& store : stores) {
    auto const path = folder_ / store.file;
    // There is no file yet, so both windows hold the revision of "{}". The first post changes the
    // record and makes this same address stale for the second.
    auto const first = prefix + store.name + "?base=" + revision_of("{}");
    auto r = get(first, "POST", "{\"window\":\"B\"}");
    EXPECT_EQ(r.status, 204) << store.name;
    EXPECT_EQ(r.header("X-Solvane-Revision"), revision_of("{\"window\":\"B\"}"));
    // The other window read the same record and writes after it.
    r = get(first, "POST", "{\"window\":\"A\"}");
    EXPECT_EQ(r.status, 409) << store.name;
    EXPECT_EQ(r.header("X-Solvane-Revision"), revision_of("{\"window\":\"B\"}"));
    // The cause header belongs to writes that failed in the file system. A conflict gives the
    // stored revision instead, from which the page can reload.
    EXPECT_EQ(r.header("X-Solvane-Cause"), "");
    EXPECT_EQ(slurp(path), "{\"window\":\"B\"}");
    // A malformed base gives 400 and is not treated as absent. Ignoring it would turn a guarded
    // write into one that replaces whatever is stored. Capital digits, a short value, another
    // parameter name and a trailing extra are refused alike.
    for (auto const& odd : {"?base=", "?base=0123", "?base=0123456789ABCDEF", "?rev=0123456789abcdef", "?base=0123456789abcdef&x"})
      EXPECT_EQ(get(prefix + store.name + odd, "POST", "[]").status, 400) << odd;
    EXPECT_EQ(slurp(path), "{\"window\":\"B\"}");
    EXPECT_EQ(get(prefix + store.name, "POST", "[]").status, 204) << "a write based on none replaces what is there";
  }
}

TEST(CarriedGame, ThePageOpensTheSameMakersSiteAsTheBootstrap) {
  // Whichever module holds the maker's site (its `MAKER` record) names the bootstrap's.
  std::string holder;
  // These are the files the launcher itself carries, not the small set at the top. The site's
  // address is written in two places, and this test keeps them equal.
  for (auto const& f : carried_files()) {
    std::string_view const bytes(reinterpret_cast<char const*>(f.data), f.size);
    if (std::string_view(f.name).substr(0, 3) == "js/" && bytes.find("const MAKER = {") != std::string_view::npos) {
      holder = f.name;
      EXPECT_NE(bytes.find("site: '" SOLVANE_SITE "'"), std::string_view::npos)
          << "MAKER.site in " << f.name << " is another site than SOLVANE_SITE (" SOLVANE_SITE ")";
    }
  }
  // If the record moved or its declaration were reworded, the loop would compare nothing. This
  // makes that case fail too.
  EXPECT_NE(holder, "") << "no carried module holds the maker's record";
}

TEST_F(Handler, EachStoreKeepsAnyValidJsonByteForByteInItsOwnFile) {
  // The bodies are posted in turn to the same store, so from the second one on there is a record
  // to move to the backup. The last body is the record in the end and the one before it the
  // backup.
  for (auto const& [name, file] : {std::pair{"save", "save.json"}, {"runs", "runs.json"}, {"rivers", "rivers.json"}})
    for (std::string const body : {"null", "5", "[]", "{\"levels\":[1,2],\"v\":0.5}\n", "  \"\u2028\"  "}) {
      auto const r = get(prefix + name, "POST", body);
      EXPECT_EQ(r.status, 204) << name << " " << body;
      EXPECT_EQ(r.body, "");
      EXPECT_EQ(r.header("Cache-Control"), "no-store");
      EXPECT_EQ(slurp(folder_ / file), body);
    }
  EXPECT_EQ(slurp(save_path_ + ".bak"), "{\"levels\":[1,2],\"v\":0.5}\n") << "the record the last save replaced";
  std::vector<std::string> left;
  for (auto const& e : fs::directory_iterator(folder_)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // Two files for each of the three stores posted to. The world store was not written, and serving
  // or storing the others must not create its file.
  EXPECT_EQ(left, (std::vector<std::string>{"rivers.json", "rivers.json.bak", "runs.json", "runs.json.bak", "save.json",
                                            "save.json.bak"}))
      << "no temporary file is left";
  auto const page = get(prefix).body;
  // The file keeps U+2028 as raw bytes, while the page gets it as an escape: storing leaves the
  // text alone and only the bootstrap encodes it.
  EXPECT_NE(page.find("window.SOLVANE_RUNS = \"  \\\"\\u2028\\\"  \";"), std::string::npos);
  EXPECT_NE(page.find("window.SOLVANE_RIVERS = \"  \\\"\\u2028\\\"  \";"), std::string::npos);
}

TEST_F(Handler, EachStoreTakesBodiesUpToItsOwnLimitAndTheTableAnswersTheBodyLimit) {
  // The path is decoded and the query dropped before the lookup: r%75ns?x=1 becomes runs and gets
  // its 1 MiB. An address that names no store, or can't be decoded, gets save_limit.
  struct Case {
    std::string target;
    std::size_t limit;
    bool store;
  } const cases[] = {
      {prefix + "save", 64 * 1024, true},      {prefix + "runs", 1024 * 1024, true},
      {prefix + "rivers", 256 * 1024, true},   {prefix + "r%75ns?x=1", 1024 * 1024, true},
      {prefix + "runs/", save_limit, false},   {prefix + "Runs", save_limit, false},
      {prefix, save_limit, false},             {"/runs", save_limit, false},
      {prefix + "js/main.js", save_limit, false}, {prefix + "%zz", save_limit, false},
      {"", save_limit, false},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(body_limit(site_, c.target), c.limit) << c.target;
    EXPECT_EQ(is_store_endpoint(site_, c.target), c.store) << c.target;
  }
  for (auto const& store : stores) {
    // Two quotes and limit - 2 letters come to exactly the limit.
    auto const at_limit = "\"" + std::string(store.limit - 2, 'a') + "\"";
    EXPECT_EQ(get(prefix + store.name, "POST", at_limit).status, 204) << store.name;
    // The added space keeps the body valid JSON and makes it one byte too long, so the refusal can
    // be due only to the length. The file must still hold the previous body.
    EXPECT_EQ(get(prefix + store.name, "POST", at_limit + " ").status, 400) << store.name;
    EXPECT_EQ(slurp(folder_ / store.file), at_limit);
  }
}

TEST_F(Handler, SaveRefusesABodyThatIsNotOneValidJsonValueAndKeepsTheFile) {
  put(save_path_, "{\"kept\":true}");
  // The {} case is valid JSON, so only its body_ok flag can refuse it. The spaces and the 1 make
  // 65,538 bytes against a limit of 65,536. The explicit length of 5 keeps the zero byte and what
  // follows it in the string.
  struct Case {
    std::string body;
    bool body_ok;
  } const cases[] = {
      {"", true},    {"{", true},  {"{} x", true}, {"{}", false}, {std::string(65537, ' ') + "1", true},
      {"\xEF\xBB\xBF{}", true}, {std::string("{}\0 x", 5), true},
  };
  for (auto const& c : cases) {
    auto req = to_page("POST", prefix + "save");
    req.content_type = "application/json";
    req.body = c.body;
    req.body_ok = c.body_ok;
    auto const r = handle(site_, req);
    EXPECT_EQ(r.status, 400) << c.body.substr(0, 10);
    EXPECT_EQ(r.body, "bad request\n");
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
  }
  EXPECT_EQ(slurp(save_path_), "{\"kept\":true}");
  // A backup here would mean that the old record was already being replaced before the body had
  // been judged.
  EXPECT_FALSE(fs::exists(save_path_ + ".bak"));
}

// Posts the page's own fetch sends (status 204 for a store) and those of anyone else (403).
struct OwnPageCase {
  // An empty origin or fetch_site stands for a header the request didn't carry. The first case
  // shows that both may be absent as long as the type is JSON.
  std::string content_type, origin, fetch_site;
  int status;
};
// Shared by the store test and the window test, so both kinds of address are held to one policy.
// The type ignores case, outer spaces and parameters; the origin must be exactly scheme, host and
// port, so even a trailing slash is refused. When both headers are present both must agree: the
// right origin with cross-site is still 403.
std::vector<OwnPageCase> const own_page_cases = {
      // What the bootstrap's fetch sends, and what HTTP lets a type carry.
      {"application/json", "", "", 204},
      {"application/json", "http://" + host, "same-origin", 204},
      {"application/json; charset=utf-8", "http://" + host, "", 204},
      {"Application/JSON", "", "same-origin", 204},
      {" application/json ;charset=UTF-8", "", "", 204},
      // A form, a beacon, a plain fetch: the types a page may send anywhere without asking.
      {"", "", "", 403},
      {"text/plain;charset=UTF-8", "http://" + host, "same-origin", 403},
      {"application/x-www-form-urlencoded", "", "", 403},
      {"multipart/form-data; boundary=x", "", "", 403},
      {"application/jsonx", "", "", 403},
      {"application/json-seq", "", "", 403},
      {"xapplication/json", "", "", 403},
      // Another page: a file:// page, another port, another scheme or name, another site.
      {"application/json", "null", "", 403},
      {"application/json", "http://127.0.0.1:4322", "", 403},
      {"application/json", "https://" + host, "", 403},
      {"application/json", "http://localhost:4321", "", 403},
      {"application/json", "http://" + host + "/", "", 403},
      {"application/json", "", "cross-site", 403},
      {"application/json", "", "same-site", 403},
      {"application/json", "", "none", 403},
      {"application/json", "http://" + host, "cross-site", 403},
};

TEST_F(Handler, EveryStoreTakesOnlyThePagesOwnJsonPostsAndRefusesTheRestWith403) {
  auto const& cases = own_page_cases;
  for (auto const& store : stores) {
    auto const file = (folder_ / store.file).string();
    put(file, "{\"kept\":true}");
    for (auto const& c : cases) {
      auto req = to_page("POST", prefix + store.name);
      req.content_type = c.content_type;
      req.origin = c.origin;
      req.fetch_site = c.fetch_site;
      // The case's index makes the body unique, so a 204 is matched with the bytes of this very
      // request. The subtraction works because c is a reference into the vector and not a copy.
      req.body = "{\"n\":" + std::to_string(&c - cases.data()) + "}";
      auto const r = handle(site_, req);
      EXPECT_EQ(r.status, c.status) << store.name << ": " << c.content_type << " | " << c.origin << " | " << c.fetch_site;
      EXPECT_EQ(slurp(file), c.status == 204 ? req.body : "{\"kept\":true}") << store.name << ": " << c.content_type;
      if (c.status == 403) {
        EXPECT_EQ(r.body, "forbidden\n");
      }
      // Puts the known record back, so a later refusal is compared with it and not with an earlier
      // accepted body.
      put(file, "{\"kept\":true}");
    }
  }
}

TEST_F(Handler, EachAddressTakesItsOwnMethodsAndAnswersTheRestWith405AndAllow) {
  put(save_path_, "{\"kept\":true}");
  // Method names are case-sensitive, so "post" and "get" are refused where POST and GET are taken.
  // Addresses that name no file still answer 405 with GET, HEAD, so the method is judged before
  // the lookup.
  struct Case {
    std::string target, allow;
    std::vector<std::string> refused;
  } const cases[] = {
      {prefix + "save", "POST", {"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "PATCH", "post"}},
      {prefix + "runs", "POST", {"GET", "PUT"}},
      {prefix + "rivers", "POST", {"HEAD", "DELETE"}},
      {prefix + "alive", "GET", {"HEAD", "POST", "OPTIONS", "get"}},
      {prefix + "window", "POST", {"GET", "HEAD", "PUT", "OPTIONS"}},
      {prefix, "GET, HEAD", {"POST", "PUT", "DELETE", "OPTIONS", "TRACE", "PATCH", "CONNECT", "BREW"}},
      {prefix + "js/main.js", "GET, HEAD", {"POST", "DELETE", "OPTIONS"}},
      {prefix + "js/", "GET, HEAD", {"PUT"}},
      {prefix + "nothing.js", "GET, HEAD", {"DELETE"}},
      {"/", "GET, HEAD", {"OPTIONS"}},
  };
  for (auto const& c : cases) {
    for (auto const& method : c.refused) {
      auto const r = get(c.target, method, "{}");
      EXPECT_EQ(r.status, 405) << method << " " << c.target;
      EXPECT_EQ(r.header("Allow"), c.allow) << method << " " << c.target;
      // A held reply keeps its connection open as a stream. A refused HEAD or POST to alive must
      // not start one.
      EXPECT_FALSE(r.hold) << method << " " << c.target << ": answered at once, never held";
      EXPECT_EQ(r.body, "method not allowed\n");
    }
  }
  EXPECT_EQ(slurp(save_path_), "{\"kept\":true}");
  EXPECT_EQ(get(prefix, "HEAD").status, 200);
  EXPECT_EQ(get(prefix + "js/main.js", "HEAD").status, 200);
  EXPECT_TRUE(get(prefix + "alive").hold);
}

TEST_F(Handler, EveryAnswerForbidsSniffingFramingAndReferrersOnce) {
  // The cases reach different outcomes: page, file, redirect, not found, bad escape, wrong host,
  // wrong method, a post without a content type and the stream. Headers added on only one of these
  // paths would be missed by another.
  struct Case {
    std::string target, method, host;
  } const cases[] = {
      {prefix, "GET", host},           {prefix + "js/main.js", "GET", host}, {prefix + "index.html", "GET", host},
      {prefix + "nothing", "GET", host}, {prefix + "bad%zz", "GET", host},   {prefix, "GET", "localhost:4321"},
      {prefix, "DELETE", host},        {prefix + "save", "POST", host},       {prefix + "save", "PUT", host},
      {prefix + "alive", "GET", host},
  };
  for (auto const& c : cases) {
    Request req;
    req.method = c.method;
    req.target = c.target;
    req.host = c.host;
    req.body = "{}";
    auto const r = handle(site_, req);
    for (auto const& [name, value] : {std::pair<std::string, std::string>{"X-Content-Type-Options", "nosniff"},
                                      {"X-Frame-Options", "DENY"},
                                      {"Referrer-Policy", "no-referrer"}}) {
      EXPECT_EQ(r.header(name), value) << c.method << " " << c.target << " (" << r.status << ")";
      // header() gives back one value, so a header added twice would go unnoticed without this
      // count.
      EXPECT_EQ(std::count_if(r.headers.begin(), r.headers.end(), [&](auto const& h) { return h.first == name; }), 1)
          << name << " on " << c.method << " " << c.target;
    }
  }
  // This reply is built without a site or a request, so it has to bring the common headers by
  // itself.
  auto const bad = malformed();
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.header("X-Frame-Options"), "DENY");
  EXPECT_EQ(bad.header("Cache-Control"), "");
}

TEST_F(Handler, ABodyPastItsLimitGets400WhateverTheAddress) {
  for (auto const& target : {prefix, prefix + "js/main.js", prefix + "alive", prefix + "save"}) {
    auto req = to_page("GET", target);
    // Only the flag is set and the body is left empty. The alive address shows that the check
    // comes before a stream would be held.
    req.body_ok = false;
    auto const r = handle(site_, req);
    EXPECT_EQ(r.status, 400) << target;
    EXPECT_FALSE(r.hold);
  }
}

TEST_F(Handler, AFailedStoreAnswersWithItsReasonAndCauseAndLeavesThePreviousFileIntact) {
  put(save_path_, "{\"kept\":true}");
  // save.json in a folder that is a file: nothing can be made there.
  site_.data_folder = save_path_;
  // The attempt fails because a path component is not a folder, an error that the store tests
  // expect to be named "other" and not "readonly". The same file serves as the folder and as the
  // record to protect, so it must come through unchanged.
  auto const r = get(prefix + "save", "POST", "{\"new\":1}");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.header("X-Solvane-Cause"), "other");
  EXPECT_NE(r.body.find("save.json"), std::string::npos) << r.body;
  EXPECT_EQ(r.body.back(), '\n');
  EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(slurp(save_path_), "{\"kept\":true}");
}

TEST_F(Handler, TheAliveAddressHoldsAStreamThatOnlyTellsTheRetryDelay) {
  auto const r = get(prefix + "alive");
  EXPECT_TRUE(r.hold);
  EXPECT_EQ(r.header("Content-Type"), "text/event-stream");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  // In an event stream, retry gives the reconnect delay in milliseconds, here one second. The
  // blank line ends the block, and no event is delivered with it.
  EXPECT_EQ(r.body, "retry: 1000\n\n");
  EXPECT_FALSE(get(prefix + "alive/").hold);
  EXPECT_FALSE(get(prefix + "Alive").hold);
}

TEST_F(Handler, PathsAreCleanedAndCanonicalisedByRedirects) {
  // Canonical forms get relative locations, while cleaned paths get absolute ones, and the query
  // survives in both. In ../../etc/passwd the dots climb past the token, which gives merely
  // another address on this server. %5C stays encoded, since browsers may treat a bare backslash
  // as a slash.
  struct Case {
    std::string target, location;
  } const cases[] = {
      {prefix + "index.html", "./"},
      {prefix + "index.html?a=1", "./?a=1"},
      {prefix + "js/index.html", "./"},
      {"/" + token, prefix},
      {"/" + token + "?x=y", prefix + "?x=y"},
      {prefix + "css/../icon.png", prefix + "icon.png"},
      {prefix + "./js//main.js?v=2", prefix + "js/main.js?v=2"},
      {"//" + token + "/icon.png", prefix + "icon.png"},
      {prefix + "js/./", prefix + "js/"},
      {prefix + "../../etc/passwd", "/etc/passwd"},
      {prefix + "./%5Cevil.example", prefix + "%5Cevil.example"},
      {prefix + "css", "css/"},
      {prefix + "icon.png/", "../icon.png"},
  };
  for (auto const& c : cases) {
    auto const r = get(c.target);
    EXPECT_EQ(r.status, 301) << c.target;
    EXPECT_EQ(r.header("Location"), c.location) << c.target;
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
  }
}

TEST_F(Handler, WhatNamesNothingGets404WithTheCacheHeader) {
  // In the address that starts with %30, the escape decodes to the token's first digit, yet the
  // answer is 404: the token has to be written literally. File names are compared with their case,
  // so ICON.PNG is not icon.png.
  for (std::string const& target : {std::string("/"), "/" + std::string(32, 'f') + "/", "/" + std::string(32, 'f'),
                                   prefix + "nothing.js", prefix + "js/nothing.js", std::string("/favicon.ico"),
                                   std::string("/%30123456789abcdef0123456789abcdef/icon.png"), prefix + "ICON.PNG"}) {
    auto const r = get(target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, "404 page not found\n");
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
  }
  // An escape that can't be decoded is a bad request and not merely an unknown name.
  EXPECT_EQ(get(prefix + "bad%zzescape").status, 400);
}

TEST_F(Handler, FilesComeWithTheirTypesAndFoldersAsListings) {
  struct Case {
    std::string path, type, body;
  } const cases[] = {
      {"help.html", "text/html; charset=utf-8", "<p>help</p>"},
      {"css/style.css", "text/css; charset=utf-8", "body{}"},
      {"js/main.js", "text/javascript; charset=utf-8", "var a=1;"},
      {"icon.png", "image/png", "\x89PNG0123456789"},
      {"js/m%61in.js", "text/javascript; charset=utf-8", "var a=1;"},
      {"js/rules/levels.js", "text/javascript; charset=utf-8", "export const c = 3;"},
  };
  for (auto const& c : cases) {
    // handle fills in the body for HEAD as well, as the icon case shows, so leaving it off the
    // wire is not its task.
    auto const r = get(prefix + c.path, c.path == "icon.png" ? "HEAD" : "GET");
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.header("Content-Type"), c.type);
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    EXPECT_EQ(r.header("Last-Modified"), "");
    EXPECT_EQ(r.body, c.body);
  }
  auto const list = get(prefix + "js/");
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.header("Content-Type"), "text/html; charset=utf-8");
  // The two links have to follow each other directly, which fixes both the order of the names and
  // the line format.
  EXPECT_NE(list.body.find("<a href=\"main.js\">main.js</a>\n<a href=\"path.js\">path.js</a>"), std::string::npos);
}

TEST_F(Handler, ARangeRequestGetsThoseBytesOnly) {
  // Offsets 0 to 3 are the icon's first four bytes and 4 to 13 the digits, so 4-7 gives "0123". -3
  // means the last three bytes, 11 to 13. 12-99 is cut to the end. Several ranges at once get the
  // whole file with 200. A start at 14, one past the last byte, gives 416.
  struct Case {
    std::string range;
    int status;
    std::string body, content_range;
  } const cases[] = {
      {"bytes=4-7", 206, "0123", "bytes 4-7/14"},
      {"bytes=10-", 206, "6789", "bytes 10-13/14"},
      {"bytes=-3", 206, "789", "bytes 11-13/14"},
      {"bytes=12-99", 206, "89", "bytes 12-13/14"},
      {"bytes=0-0,5-6", 200, "\x89PNG0123456789", ""},
      {"bytes=14-", 416, "invalid range\n", "bytes */14"},
      {"bytes=5-2", 416, "invalid range\n", "bytes */14"},
      {"lines=1-2", 416, "invalid range\n", "bytes */14"},
  };
  for (auto const& c : cases) {
    auto req = to_page("GET", prefix + "icon.png");
    req.range = c.range;
    auto const r = handle(site_, req);
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.body, c.body) << c.range;
    EXPECT_EQ(r.header("Content-Range"), c.content_range) << c.range;
  }
}

TEST(AliveRecord, CountsOpenStreamsAndEndsOnlyAfterMoreThanEightQuietSeconds) {
  using namespace std::chrono;
  // idle is handed the time to judge by, so the test can look far ahead without sleeping.
  auto const start = Alive::Clock::now();
  Alive alive(start);
  // The allowance is 60 + 8 = 68 seconds from the start. At exactly 68 it isn't idle yet, and one
  // millisecond later it is, so the comparison is strict.
  EXPECT_FALSE(alive.idle(seconds(8), start + seconds(68))) << "a minute more for the browser to arrive";
  EXPECT_TRUE(alive.idle(seconds(8), start + seconds(68) + milliseconds(1)));
  {
    // A Stream counts itself in when made and out when destroyed, so the braces decide when it
    // closes.
    Alive::Stream one(alive);
    EXPECT_EQ(alive.open_streams(), 1);
    {
      Alive::Stream two(alive);
      EXPECT_EQ(alive.open_streams(), 2);
    }
    EXPECT_EQ(alive.open_streams(), 1);
    // However late the given time, one open stream prevents idleness; quiet time matters only when
    // the count is zero.
    EXPECT_FALSE(alive.idle(seconds(8), Alive::Clock::now() + hours(1))) << "a stream is still open";
  }
  // Taken just after the last stream closed, so the true moment is slightly earlier. The checks
  // use 7 and 9 seconds, because exactly 8 from here could fall on either side.
  auto const closed = Alive::Clock::now();
  EXPECT_EQ(alive.open_streams(), 0);
  // The extra minute is gone once a stream has been open: from then on, 8 seconds of quiet are
  // enough.
  EXPECT_FALSE(alive.idle(seconds(8), closed + seconds(7)));
  EXPECT_TRUE(alive.idle(seconds(8), closed + seconds(9)));
}

TEST(CommandLine, NoArgumentsRunsTheGameAndTheTwoQuestionsAnswerAndEnd) {
  auto const none = read_command_line({});
  EXPECT_TRUE(none.run);
  EXPECT_EQ(none.text, "");

  auto const version = read_command_line({"--version"});
  EXPECT_FALSE(version.run);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.text, "Solvane " SOLVANE_VERSION "\n");

  auto const help = read_command_line({"--help"});
  EXPECT_FALSE(help.run);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.text.rfind("Usage: solvane [--board URL | --version | --help]\n", 0), 0u) << help.text;
  // Folder names, the error file and the exit statuses are facts a user may look up here, so
  // changing one of them in the launcher means changing the help too.
  for (auto const* fact : {"SOLVANE_DIR", "save.json", "$XDG_CONFIG_HOME/Solvane", "~/.config/Solvane",
                           "%AppData%\\Solvane", "Solvane-error.txt", "  0  ", "  1  ", "  2  "})
    EXPECT_NE(help.text.find(fact), std::string::npos) << fact;
  // One screen of a terminal: 24 lines of 80 columns.
  std::istringstream lines(help.text);
  int count = 0;
  // Lines are measured in bytes, which equals columns only while the help text stays plain ASCII.
  for (std::string l; std::getline(lines, l); ++count) EXPECT_LE(l.size(), 80u) << l;
  EXPECT_LE(count, 24);
}

TEST(CommandLine, AnyOtherArgumentEndsWithStatusTwoAndTheUsageNamingIt) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  // When two known options are given the second is the unexpected one, but an unknown first
  // argument is named before a known one after it. An empty argument is an error as well and
  // appears as ''.
  for (auto const& c : std::vector<Case>{{{"--verbose"}, "--verbose"},
                                         {{"-h"}, "-h"},
                                         {{"--Version"}, "--Version"},
                                         {{"--help=1"}, "--help=1"},
                                         {{""}, ""},
                                         {{"--version", "--help"}, "--help"},
                                         {{"--help", "x"}, "x"},
                                         {{"game.json", "--version"}, "game.json"}}) {
    auto const line = read_command_line(c.args);
    EXPECT_FALSE(line.run) << c.named;
    EXPECT_EQ(line.status, 2) << c.named;
    EXPECT_EQ(line.text, "solvane: unexpected argument '" + c.named +
                             "'\nUsage: solvane [--board URL | --version | --help]\nTry 'solvane --help'.\n");
  }
}

TEST(CommandLine, BoardTakesOneCheckedAddressFromItsArgumentOrTheEnvironmentAndRefusesTheRestWithTheReason) {
  auto const given = read_command_line({"--board", "https://Board.example/x"}, "http://127.0.0.1:1");
  EXPECT_TRUE(given.run);
  // The result is normalised: the host is in small letters and a slash ends the path. The input
  // had neither.
  EXPECT_EQ(given.board, "https://board.example/x/") << "the argument wins over the environment";
  EXPECT_EQ(read_command_line({"--board=http://127.0.0.1:8640"}).board, "http://127.0.0.1:8640/");
  // The second parameter is the environment's value, passed in so that the test needn't change the
  // real environment. It goes through the same check as the argument.
  auto const env = read_command_line({}, "http://[::1]:8640");
  EXPECT_TRUE(env.run);
  EXPECT_EQ(env.board, "http://[::1]:8640/");
  EXPECT_EQ(read_command_line({}).board, "") << "no board unless one is given";
  struct Case {
    std::vector<std::string> args;
    std::string env, says;
  };
  // The message says where the value came from, --board or SOLVANE_BOARD. The last case is refused
  // because of what follows the address, and the argument named is the address.
  for (auto const& c : std::vector<Case>{
           {{"--board"}, "", "solvane: --board needs a board address\n"},
           {{"--board", "http://board.example"}, "",
            "solvane: --board 'http://board.example': http:// is only for a board on this machine or a private "
            "network; use https://\n"},
           {{}, "board.example",
            "solvane: SOLVANE_BOARD 'board.example': a board address starts with https:// (or http:// on this "
            "machine or a private network)\n"},
           {{"--board", "https://a.example", "--version"}, "", "solvane: unexpected argument 'https://a.example'\n"},
       }) {
    auto const line = read_command_line(c.args, c.env);
    EXPECT_FALSE(line.run) << c.says;
    EXPECT_EQ(line.status, 2);
    // Only the first line is compared, its line break included, since the usage text after it is
    // covered by the test above.
    EXPECT_EQ(line.text.substr(0, line.text.find('\n') + 1), c.says);
  }
}

TEST(BoardAddress, TheLauncherJudgesEveryAddressOfTheSharedTableAsThePageDoes) {
  std::ifstream in(SOLVANE_TEST_DIR "/../../test/rules/fixtures/board-addresses.txt");
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string verdict, url, base, origin, got_base, got_origin;
    // Fields are separated by white space. A line that says no can end after the address, in which
    // case base and origin stay empty and are not looked at.
    words >> verdict >> url >> base >> origin;
    // An empty result means that the address is acceptable; otherwise it is the reason. The base
    // and the origin come back through the last two parameters.
    auto const why = board_fault(url, got_base, got_origin);
    if (verdict == "yes") {
      EXPECT_EQ(why, "") << url;
      EXPECT_EQ(got_base, base) << url;
      EXPECT_EQ(got_origin, origin) << url;
    } else {
      EXPECT_NE(why, "") << url;
    }
    ++cases;
  }
  EXPECT_GT(cases, 30);
}

TEST_F(Handler, ThePagesPolicyNamesTheBoardsOriginAndNoOtherWhenThereIsOne) {
  // Asks for the page anew on each call, so it sees what world.json and site_.board hold at that
  // moment.
  auto const policy_of = [&] { return get(prefix).header("Content-Security-Policy"); };
  EXPECT_NE(policy_of().find("connect-src 'self'; "), std::string::npos) << "no board: the policy as it always was";
  // The player's choice, kept in the world store, is read at every page.
  put(folder_ / "world.json", "{\"address\":\"https://chosen.example/b/\"}");
  // Only scheme and host reach the policy; the path /b/ is dropped. The semicolon in the searched
  // text makes sure that nothing more is allowed in this directive.
  EXPECT_NE(policy_of().find("connect-src 'self' https://chosen.example; "), std::string::npos) << policy_of();
  // A stored address goes into a header, so one that doesn't pass as a board address adds nothing.
  // The second value would otherwise end the directive and add a rule of its own. Neither a number
  // nor an array can supply an address.
  for (auto const* odd : {"{\"address\":\"http://evil.example/\"}", "{\"address\":\"https://a.example; script-src *\"}",
                          "{\"address\":7}", "[]"}) {
    put(folder_ / "world.json", odd);
    EXPECT_NE(policy_of().find("connect-src 'self'; "), std::string::npos) << odd;
  }
  // The one given at start wins, and the page is told it.
  put(folder_ / "world.json", "{\"address\":\"https://chosen.example/\"}");
  site_.board = "http://127.0.0.1:8640/";
  auto const r = get(prefix);
  EXPECT_NE(r.header("Content-Security-Policy").find("connect-src 'self' http://127.0.0.1:8640; "), std::string::npos);
  EXPECT_NE(r.body.find("window.SOLVANE_BOARD_URL = \"http://127.0.0.1:8640/\";"), std::string::npos);
  // An empty board means none, and then the global is left out of the page altogether.
  site_.board.clear();
  EXPECT_EQ(get(prefix).body.find("SOLVANE_BOARD_URL"), std::string::npos);
}

TEST_F(Handler, TheWindowsForwardTakesOnlyThePagesOwnJsonPostsAsTheStoresDo) {
  // No window is open here: what passes the policy is answered with why it did not come forward.
  for (auto const& c : own_page_cases) {
    auto req = to_page("POST", prefix + "window");
    req.content_type = c.content_type;
    req.origin = c.origin;
    req.fetch_site = c.fetch_site;
    req.body = "{\"display\":\":0\"}";
    auto const r = handle(site_, req);
    // The table's 204 is the answer of a store. A request that passes the same policy here gets
    // 409 instead, because site_.window was not set.
    EXPECT_EQ(r.status, c.status == 204 ? 409 : 403)
        << c.content_type << " | " << c.origin << " | " << c.fetch_site;
  }
  // Without the token there is no such address to post to.
  for (auto const& target :
       {std::string("/window"), "/" + std::string(32, '0') + "/window", prefix + "window/", prefix + "Window"})
    EXPECT_EQ(get(target, "POST", "{\"display\":\":0\"}").status, 405) << target;
}

TEST_F(Handler, TheWindowsForwardSaysWhyTheWindowDidNotComeForward) {
  // Cases are built on the display this process really has, so the test works with or without one:
  // the text with "-elsewhere" added differs from it even when it is empty.
  auto const here = platform::window_place();
  // The text around the colons takes 14 bytes, so 1010 of them make a body of 1,024, which is
  // still read, and 1011 make 1,025, which is refused. The order of the checks shows too: a bad
  // body gives 400 whether or not there is a window, then comes the missing window, then the
  // display, then the browser.
  struct Case {
    std::string body;
    bool window;
    int status;
    std::string answer;
  } const cases[] = {
      {"", false, 400, "bad request\n"},
      {"[\":0\"]", false, 400, "bad request\n"},
      {"{}", false, 400, "bad request\n"},
      {"{\"display\":0}", false, 400, "bad request\n"},
      {"{\"display\":\":0\"", false, 400, "bad request\n"},
      {"{\"display\":\"" + std::string(1011, ':') + "\"}", false, 400, "bad request\n"},
      {std::string(30000, '[') + std::string(30000, ']'), false, 400, "bad request\n"},
      {"{\"display\":\"" + std::string(1010, ':') + "\"}", false, 409, "no window opened\n"},  // 1,024 bytes
      {"{\"display\":\":0\"}", false, 409, "no window opened\n"},
      {"{\"display\":\"" + here + "-elsewhere\"}", true, 409, "the window is on another display\n"},
      // Nothing started and no browser on the profile.
      {"{\"display\":\"" + here + "\"}", true, 409, "no browser of this launcher runs\n"},
  };
  // Its profile folder is one no browser was started on, so a request for the right display gets
  // as far as the last check and fails there.
  BrowserWindow const window((folder_ / "window").string());
  for (auto const& c : cases) {
    site_.window = c.window ? &window : nullptr;
    auto const r = get(prefix + "window", "POST", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.answer) << c.body;
  }
}

TEST(BrowserProfile, ItsOwnerIsTheLiveProcessOfThisHostThatItsMarkNamesAndThatRunsOnIt) {
  auto const profile = fs::temp_directory_path() / ("solvane-profile-" + std::to_string(::getpid()));
  fs::remove_all(profile);
  fs::create_directories(profile);
  // Zero-filled and passed one byte short, so the name is terminated even if gethostname has to
  // cut it.
  char name[256] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  std::string const host = name;
  // A browser's stand-in, on the profile as a browser the launcher starts is.
  long browser = 0;
  // The argument after sh only sits on the command line, where on_profile can find it. The colon
  // after sleep gives the shell another command to run, so it stays as the process with that
  // argument and doesn't turn into sleep.
  ASSERT_FALSE(platform::start_detached(
      "/bin/sh", {"-c", "sleep 30; :", "sh", "--user-data-dir=" + profile.string()}, &browser));
  ASSERT_GT(browser, 0);
  // The new process may not show its arguments at once, so this waits in steps of 10 ms for up to
  // about a second.
  for (int i = 0; i < 100 && !platform::on_profile(browser, profile.string()); ++i) ::usleep(10000);
  EXPECT_TRUE(platform::on_profile(browser, profile.string()));
  // One character more or less in the path must not match, or a profile whose name begins like
  // another's would be taken for it.
  EXPECT_FALSE(platform::on_profile(browser, profile.string() + "x"));
  EXPECT_FALSE(platform::on_profile(browser, profile.string().substr(0, profile.string().size() - 1)));
  EXPECT_FALSE(platform::on_profile(::getpid(), profile.string())) << "a live process on no profile";
  // A process that has ended, whose number nothing has taken again yet.
  pid_t const gone = ::fork();
  // The child leaves with _exit, so it doesn't run the test program's exit handlers. Waiting for
  // it removes its process entry, after which the number names nothing.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // An owner of 0 means that there is none. A mark is a host name, a dash and a process number,
  // and it must be right throughout: a longer host, no digits, a letter among them, a second dash
  // or a number too big for a long all give 0.
  struct Case {
    std::string mark;
    long owner;
  } const cases[] = {
      {host + "-" + std::to_string(browser), browser},
      // The number of a process that runs on no profile: one the system gave again.
      {host + "-" + std::to_string(::getpid()), 0},
      {"other-" + host + "-" + std::to_string(browser), 0},
      {host + "x-" + std::to_string(browser), 0},
      {host + "-" + std::to_string(gone), 0},
      {host + "-", 0},
      {host + "-12a", 0},
      {host + "--1", 0},
      {host + "-99999999999999999999", 0},
      {std::to_string(browser), 0},
  };
  auto const lock = profile / "SingletonLock";
  EXPECT_EQ(platform::profile_owner(profile.string()), 0) << "no mark";
  for (auto const& c : cases) {
    fs::remove(lock);
    // The mark is the link's target text and names no real file, so the link dangles and has to be
    // read and not followed.
    fs::create_symlink(c.mark, lock);
    EXPECT_EQ(platform::profile_owner(profile.string()), c.owner) << c.mark;
  }
  fs::remove(lock);
  // The text would be a valid mark if it were a link's target, so only the kind of file can make
  // the difference.
  put(lock, host + "-" + std::to_string(browser));
  EXPECT_EQ(platform::profile_owner(profile.string()), 0) << "a file, not the browser's link";
  ::kill(static_cast<pid_t>(browser), SIGKILL);
  // The kill takes effect a little later, so the process is given up to about a second to
  // disappear before the check.
  for (int i = 0; i < 100 && platform::on_profile(browser, profile.string()); ++i) ::usleep(10000);
  EXPECT_FALSE(platform::on_profile(browser, profile.string())) << "the browser ended";
  fs::remove_all(profile);
}

TEST(BringForward, TheWindowsPlaceIsTheXDisplayWhicheverOfItsScreensIsNamed) {
  // The environment belongs to the whole process. The old value is kept, and put back or unset at
  // the end, so that later tests see the display they started with.
  auto const kept = platform::env("DISPLAY");
  // The part after the last dot is a screen number and is dropped only when it is made of digits
  // and follows the colon. So :12.3 gives :12, the dots in host.example stay, and :0. and :0.x are
  // left as they are. Unset and empty both give an empty place.
  struct Case {
    char const* display;
    std::string place;
  } const cases[] = {
      {":0", ":0"},
      {":0.0", ":0"},
      {":12.3", ":12"},
      {"host:10.1", "host:10"},
      {"host.example:10", "host.example:10"},
      {"host.example:10.0", "host.example:10"},
      {":0.", ":0."},
      {":0.x", ":0.x"},
      {"", ""},
      {nullptr, ""},
  };
  for (auto const& c : cases) {
    if (c.display) ::setenv("DISPLAY", c.display, 1);
    else ::unsetenv("DISPLAY");
    EXPECT_EQ(platform::window_place(), c.place) << (c.display ? c.display : "unset");
  }
  if (kept) ::setenv("DISPLAY", kept->c_str(), 1);
  else ::unsetenv("DISPLAY");
}

TEST(BringForward, WithoutAnXDisplayToReachItSaysSoInsteadOfPretending) {
  auto const kept = platform::env("DISPLAY");
  // The two reasons differ: without a display variable nothing is tried, while with one the failed
  // connection is reported together with the display's name.
  struct Case {
    char const* display;
    std::string why;
  } const cases[] = {
      {nullptr, "no X display to bring a window forward on"},
      {":64999", "the X display :64999 does not answer"},
  };
  for (auto const& c : cases) {
    if (c.display) ::setenv("DISPLAY", c.display, 1);
    else ::unsetenv("DISPLAY");
    // The list holds the processes whose window is wanted. This process is a live one, so the
    // reason returned concerns the display and not a missing process.
    EXPECT_EQ(platform::bring_forward({::getpid()}), c.why) << (c.display ? c.display : "unset");
  }
  if (kept) ::setenv("DISPLAY", kept->c_str(), 1);
  else ::unsetenv("DISPLAY");
}
