// The page server's rules, called directly: no socket, no thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "handler.h"

namespace fs = std::filesystem;

namespace {

std::string const token = "0123456789abcdef0123456789abcdef";
std::string const prefix = "/" + token + "/";
std::string const host = "127.0.0.1:4321";

#define CARRIED(name, text) CarriedFile{name, reinterpret_cast<unsigned char const*>(text), sizeof(text) - 1}
std::vector<CarriedFile> const carried{
    CARRIED("index.html", "<html><head><title>t</title></head><body></body></html>"),
    CARRIED("icon.png", "\x89PNG0123456789"),
    CARRIED("css/style.css", "body{}"),
    CARRIED("js/main.js", "var a=1;"),
    CARRIED("js/path.js", "var b=2;"),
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
    site_.save_path = (folder_ / "save.json").string();
    site_.alive = &alive_;
    site_.files = &files_;
  }
  void TearDown() override { fs::remove_all(folder_); }

  Reply get(std::string const& target, std::string const& method = "GET", std::string const& body = "") {
    Request req;
    req.method = method;
    req.target = target;
    req.host = host;
    req.body = body;
    if (method == "POST") req.content_type = "application/json";  // as the bootstrap sends
    return handle(site_, req);
  }

  fs::path folder_;
  Alive alive_;
  GameTree files_{carried};
  Site site_;
};

}  // namespace

TEST(Token, IsThirtyTwoLowercaseHexDigitsInByteOrderHighNibbleFirst) {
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

TEST(ValidJson, AcceptsExactlyOneValueWithWhiteSpaceAround) {
  for (char const* ok : {"null", "5", "[]", "{}", " \n{\"a\":[1,2,{}]}\t", "\"text\"", "-0.5e3"})
    EXPECT_TRUE(valid_json(ok)) << ok;
  for (char const* bad : {"", " ", "{", "{} {}", "1 2", "{'a':1}", "[1,]", "nul", "\"\xff\"", "// x\n{}", "\xEF\xBB\xBF{}"})
    EXPECT_FALSE(valid_json(bad)) << bad;
  for (auto const& bad : {std::string("{}\0", 3), std::string("{}\0{\"x", 6), std::string("5\0", 2)})
    EXPECT_FALSE(valid_json(bad)) << "a NUL byte after the value";
}

TEST_F(Handler, ReadSaveGivesTheStoredTextOrAnEmptyRecord) {
  EXPECT_EQ(read_save(site_.save_path), "\"{}\"") << "no file yet";
  put(site_.save_path, "{");
  EXPECT_EQ(read_save(site_.save_path), "\"{}\"") << "not valid JSON";
  put(site_.save_path, "{\"n\":\"</script>\"}\n");
  EXPECT_EQ(read_save(site_.save_path), "\"{\\\"n\\\":\\\"\\u003c/script\\u003e\\\"}\\n\"");
  put(site_.save_path, "null");
  EXPECT_EQ(read_save(site_.save_path), "\"null\"");
}

TEST_F(Handler, AnyOtherHostIsForbiddenBeforeAnythingElseAndWithoutCacheHeader) {
  for (std::string const wrong : {"localhost:4321", "127.0.0.1", "127.0.0.1:4321 ", "127.0.0.1:04321",
                                  "LOCALHOST:4321", "[::1]:4321", ""}) {
    Request req;
    req.method = "POST";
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
  EXPECT_FALSE(fs::exists(site_.save_path));
  Request twice;
  twice.method = "GET";
  twice.target = prefix;
  twice.host = host;
  twice.one_host = false;
  EXPECT_EQ(handle(site_, twice).status, 403);
}

TEST_F(Handler, ThePageCarriesTheBootstrapJustBeforeTheEndOfItsHead) {
  put(site_.save_path, "{\"lang\":\"en\",\"x\":\"<b>\"}");
  for (auto const& target : {prefix, prefix + "?from=menu"}) {
    auto const r = get(target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    auto const script = bootstrap("\"{\\\"lang\\\":\\\"en\\\",\\\"x\\\":\\\"\\u003cb\\u003e\\\"}\"");
    EXPECT_EQ(r.body, "<html><head><title>t</title>" + script + "<body></body></html>");
  }
  site_.page = "<html>no head end</html>";
  EXPECT_EQ(get(prefix).body, site_.page);
}

TEST_F(Handler, TheBootstrapSavesOpensTheSiteWithoutOpenerAndHoldsTheAliveStream) {
  auto const b = bootstrap("\"{}\"");
  EXPECT_EQ(b.rfind("<script>window.SOLVANE_SAVE=\"{}\";", 0), 0u);
  EXPECT_EQ(b.substr(b.size() - 16), "</script></head>");
  EXPECT_NE(b.find("fetch(\"save\",{method:\"POST\",headers:{\"Content-Type\":\"application/json\"},body:m.save,keepalive:true})"), std::string::npos);
  EXPECT_NE(b.find("window.open(\"" SOLVANE_SITE "\",\"_blank\",\"noopener\")"), std::string::npos);
  EXPECT_NE(b.find("new EventSource(\"alive\")"), std::string::npos);
  EXPECT_EQ(b.find("SOLVANE_LANG"), std::string::npos);
}

TEST(CarriedGame, ThePageOpensTheSameMakersSiteAsTheBootstrap) {
  GameTree const game(carried_files());
  ASSERT_EQ(game.find("index.html").kind, GameTree::Kind::file);
  auto const main = game.find("js/main.js");
  if (main.kind != GameTree::Kind::file) GTEST_SKIP() << "no js/main.js carried yet";
  EXPECT_NE(main.bytes.find("site: '" SOLVANE_SITE "'"), std::string_view::npos)
      << "MAKER.site in js/main.js is another site than SOLVANE_SITE (" SOLVANE_SITE ")";
}

TEST_F(Handler, SaveStoresAnyValidJsonByteForByte) {
  for (std::string const body : {"null", "5", "[]", "{\"levels\":[1,2],\"v\":0.5}\n", "  \"\u2028\"  "}) {
    auto const r = get(prefix + "save", "POST", body);
    EXPECT_EQ(r.status, 204) << body;
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    EXPECT_EQ(slurp(site_.save_path), body);
    EXPECT_FALSE(fs::exists(site_.save_path + ".tmp"));
  }
}

TEST_F(Handler, SaveRefusesABodyThatIsNotOneValidJsonValueAndKeepsTheFile) {
  put(site_.save_path, "{\"kept\":true}");
  struct Case {
    std::string body;
    bool body_ok;
  } const cases[] = {
      {"", true},    {"{", true},  {"{} x", true}, {"{}", false}, {std::string(65537, ' ') + "1", true},
      {"\xEF\xBB\xBF{}", true}, {std::string("{}\0 x", 5), true},
  };
  for (auto const& c : cases) {
    Request req;
    req.method = "POST";
    req.target = prefix + "save";
    req.host = host;
    req.content_type = "application/json";
    req.body = c.body;
    req.body_ok = c.body_ok;
    auto const r = handle(site_, req);
    EXPECT_EQ(r.status, 400) << c.body.substr(0, 10);
    EXPECT_EQ(r.body, "bad request\n");
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
  }
  EXPECT_EQ(slurp(site_.save_path), "{\"kept\":true}");
}

TEST_F(Handler, SaveTakesOnlyThePagesOwnJsonPostsAndRefusesTheRestWith403) {
  put(site_.save_path, "{\"kept\":true}");
  struct Case {
    std::string content_type, origin, fetch_site;
    int status;
  } const cases[] = {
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
  for (auto const& c : cases) {
    Request req;
    req.method = "POST";
    req.target = prefix + "save";
    req.host = host;
    req.content_type = c.content_type;
    req.origin = c.origin;
    req.fetch_site = c.fetch_site;
    req.body = "{\"n\":" + std::to_string(&c - cases) + "}";
    auto const r = handle(site_, req);
    EXPECT_EQ(r.status, c.status) << c.content_type << " | " << c.origin << " | " << c.fetch_site;
    EXPECT_EQ(slurp(site_.save_path), c.status == 204 ? req.body : "{\"kept\":true}") << c.content_type;
    if (c.status == 403) {
      EXPECT_EQ(r.body, "forbidden\n");
    }
    put(site_.save_path, "{\"kept\":true}");
  }
}

TEST_F(Handler, EachAddressTakesItsOwnMethodsAndAnswersTheRestWith405AndAllow) {
  put(site_.save_path, "{\"kept\":true}");
  struct Case {
    std::string target, allow;
    std::vector<std::string> refused;
  } const cases[] = {
      {prefix + "save", "POST", {"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "PATCH", "post"}},
      {prefix + "alive", "GET", {"HEAD", "POST", "OPTIONS", "get"}},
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
      EXPECT_FALSE(r.hold) << method << " " << c.target << ": answered at once, never held";
      EXPECT_EQ(r.body, "method not allowed\n");
    }
  }
  EXPECT_EQ(slurp(site_.save_path), "{\"kept\":true}");
  EXPECT_EQ(get(prefix, "HEAD").status, 200);
  EXPECT_EQ(get(prefix + "js/main.js", "HEAD").status, 200);
  EXPECT_TRUE(get(prefix + "alive").hold);
}

TEST_F(Handler, EveryAnswerForbidsSniffingFramingAndReferrersOnce) {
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
      EXPECT_EQ(std::count_if(r.headers.begin(), r.headers.end(), [&](auto const& h) { return h.first == name; }), 1)
          << name << " on " << c.method << " " << c.target;
    }
  }
  auto const bad = malformed();
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.header("X-Frame-Options"), "DENY");
  EXPECT_EQ(bad.header("Cache-Control"), "");
}

TEST_F(Handler, ABodyPastItsLimitGets400WhateverTheAddress) {
  for (auto const& target : {prefix, prefix + "js/main.js", prefix + "alive", prefix + "save"}) {
    Request req;
    req.method = "GET";
    req.target = target;
    req.host = host;
    req.body_ok = false;
    auto const r = handle(site_, req);
    EXPECT_EQ(r.status, 400) << target;
    EXPECT_FALSE(r.hold);
  }
}

TEST_F(Handler, AFailedSaveAnswers500AndLeavesThePreviousFileIntact) {
  put(site_.save_path, "{\"kept\":true}");
  fs::create_directory(site_.save_path + ".tmp");  // the temporary file can't be written
  auto const r = get(prefix + "save", "POST", "{\"new\":1}");
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("save.json.tmp"), std::string::npos) << r.body;
  EXPECT_EQ(r.body.back(), '\n');
  EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(slurp(site_.save_path), "{\"kept\":true}");
}

TEST_F(Handler, TheAliveAddressHoldsAStreamThatOnlyTellsTheRetryDelay) {
  auto const r = get(prefix + "alive");
  EXPECT_TRUE(r.hold);
  EXPECT_EQ(r.header("Content-Type"), "text/event-stream");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  EXPECT_EQ(r.body, "retry: 1000\n\n");
  EXPECT_FALSE(get(prefix + "alive/").hold);
  EXPECT_FALSE(get(prefix + "Alive").hold);
}

TEST_F(Handler, PathsAreCleanedAndCanonicalisedByRedirects) {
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
  };
  for (auto const& c : cases) {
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
  EXPECT_NE(list.body.find("<a href=\"main.js\">main.js</a>\n<a href=\"path.js\">path.js</a>"), std::string::npos);
}

TEST_F(Handler, ARangeRequestGetsThoseBytesOnly) {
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
    Request req;
    req.method = "GET";
    req.target = prefix + "icon.png";
    req.host = host;
    req.range = c.range;
    auto const r = handle(site_, req);
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.body, c.body) << c.range;
    EXPECT_EQ(r.header("Content-Range"), c.content_range) << c.range;
  }
}

TEST(AliveRecord, CountsOpenStreamsAndEndsOnlyAfterMoreThanEightQuietSeconds) {
  using namespace std::chrono;
  auto const start = Alive::Clock::now();
  Alive alive(start);
  EXPECT_FALSE(alive.idle(seconds(8), start + seconds(68))) << "a minute more for the browser to arrive";
  EXPECT_TRUE(alive.idle(seconds(8), start + seconds(68) + milliseconds(1)));
  {
    Alive::Stream one(alive);
    EXPECT_EQ(alive.open_streams(), 1);
    {
      Alive::Stream two(alive);
      EXPECT_EQ(alive.open_streams(), 2);
    }
    EXPECT_EQ(alive.open_streams(), 1);
    EXPECT_FALSE(alive.idle(seconds(8), Alive::Clock::now() + hours(1))) << "a stream is still open";
  }
  auto const closed = Alive::Clock::now();
  EXPECT_EQ(alive.open_streams(), 0);
  EXPECT_FALSE(alive.idle(seconds(8), closed + seconds(7)));
  EXPECT_TRUE(alive.idle(seconds(8), closed + seconds(9)));
}
