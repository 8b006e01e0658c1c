// The rules that only show over a real connection: the body limit, the alive
// streams and concurrent saves, against the real server on a loopback port.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "server.h"

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

namespace {

// The prefix starts and ends with a slash, so a target is made by plain joining: prefix + "save"
// gives the save endpoint.
std::string const prefix = "/00112233445566778899aabbccddeeff/";
// 13 is the length of the text without its closing zero: 6 for the opening tag and 7 for the
// closing one. The pointer is to a string literal, which lives as long as the program.
std::vector<CarriedFile> const carried{
    {"index.html", reinterpret_cast<unsigned char const*>("<head></head>"), 13},
};

// Reads in binary so that stored bytes compare one to one with what was sent. A missing file gives
// an empty string, not an error.
std::string slurp(fs::path const& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One real server for the whole program, on a thread that runs until the end.
class Http : public ::testing::Test {
 protected:
  // The order matters: the port is known only once open() has succeeded, the Site needs that
  // address, and the serving thread needs the finished Site.
  static void SetUpTestSuite() {
    folder_ = new fs::path(fs::temp_directory_path() / ("solvane-http-" + std::to_string(::getpid())));
    // A process id can come round again, so a folder left by an earlier run is emptied first; its
    // old records would otherwise show up as this run's.
    fs::remove_all(*folder_);
    fs::create_directories(*folder_);
    listener_ = new Listener;
    ASSERT_FALSE(listener_->open());
    site_ = new Site{listener_->address(), prefix, "<head></head>", folder_->string(), new Alive,
                     new GameTree(carried), ""};
    // serve() returns only when accepting fails for good, so there is no moment to join this
    // thread; it is detached and ends with the process.
    std::thread([] { listener_->serve(*site_); }).detach();
  }
  static void TearDownTestSuite() { fs::remove_all(*folder_); }

  // A connection to the server; its requests carry the right Host unless told.
  struct Client {
    // Declared before the socket that is built on it, and so destroyed after it.
    net::io_context io;
    tcp::socket socket{io};
    // Kept between requests: a read may take in bytes beyond the answer it was for, and they must
    // be there for the next read on this connection.
    boost::beast::flat_buffer buffer;
    Client() {
      auto const port = static_cast<unsigned short>(std::stoi(site_->address.substr(10)));
      socket.connect({net::ip::make_address_v4("127.0.0.1"), port});
    }
    // One request and its whole answer on the kept connection. A failed write or read throws
    // boost::system::system_error, which the tests that expect a dropped connection catch.
    http::response<http::string_body> send(http::verb method, std::string const& target, std::string body = "",
                                           std::string const& host = site_->address) {
      http::request<http::string_body> req{method, target, 11};
      req.set(http::field::host, host);
      req.body() = std::move(body);
      if (method == http::verb::post) {
        req.set(http::field::content_type, "application/json");
        // Sets Content-Length from the body, so it has to come after the body is in place.
        req.prepare_payload();
      }
      http::write(socket, req);
      http::response_parser<http::string_body> res;
      res.skip(method == http::verb::head);  // the answer to HEAD has a length but no body
      http::read(socket, buffer, res);
      return res.release();
    }
    // Opens an alive stream on this connection: the answer's header, the stream left open.
    http::response<http::string_body> open_stream() {
      http::request<http::empty_body> req{http::verb::get, prefix + "alive", 11};
      req.set(http::field::host, site_->address);
      http::write(socket, req);
      http::response_parser<http::string_body> res;
      // Reads the header alone: a full read would wait for the end of a body that goes on as long
      // as the stream is open.
      http::read_header(socket, buffer, res);
      return res.release();
    }
    // True once the server has closed its side.
    bool closed() {
      // Blocks until a byte or the end arrives. It reads the socket directly and does not look at
      // bytes already taken into the buffer; a reset gives false here, unlike in closed_within().
      char c;
      boost::system::error_code ec;
      socket.read_some(net::buffer(&c, 1), ec);
      return ec == net::error::eof;
    }
    // How long until the server closes this connection, waiting at most `limit`;
    // nothing when it stays open (or sends anything).
    std::optional<std::chrono::milliseconds> closed_within(std::chrono::milliseconds limit) {
      auto const start = std::chrono::steady_clock::now();
      // Empty until the read completes, which tells "nothing happened in time" from a read that
      // ended with or without an error.
      std::optional<boost::system::error_code> got;
      char c;
      socket.async_read_some(net::buffer(&c, 1), [&](boost::system::error_code ec, std::size_t) { got = ec; });
      // A context that has run out of work stays stopped, and run_for() would then return at once
      // without waiting for the read.
      io.restart();
      io.run_for(limit);
      if (!got) {
        // The pending read refers to the locals above, so it is cancelled and its handler run to
        // completion before this function returns.
        socket.cancel();
        io.restart();
        io.run();
        return std::nullopt;
      }
      // A reset counts as closed too: a server that closes while received bytes are still unread
      // can end the connection that way instead of with a plain end of stream.
      if (*got != net::error::eof && *got != net::error::connection_reset) return std::nullopt;
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
    void write(std::string const& bytes) { net::write(socket, net::buffer(bytes)); }
  };

  // Polls for what the server does on its own threads a little later: 500 tries 10 ms apart, so
  // about five seconds, then one last try whose result stands.
  static bool eventually(std::function<bool()> const& test) {
    for (int i = 0; i < 500; ++i) {
      if (test()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return test();
  }

  static std::string save_path() { return (*folder_ / "save.json").string(); }

  // Plain pointers, with the listener and the site left undeleted: the detached server thread goes
  // on using them until the process exits.
  static fs::path* folder_;
  static Listener* listener_;
  static Site* site_;
};

fs::path* Http::folder_;
Listener* Http::listener_;
Site* Http::site_;

}  // namespace

TEST_F(Http, AWrongHostIsForbiddenWithoutCacheHeaderOverTheWire) {
  Client c;
  auto const port = site_->address.substr(10);
  auto const r = c.send(http::verb::get, prefix, "", "localhost:" + port);
  EXPECT_EQ(r.result_int(), 403);
  EXPECT_EQ(r.body(), "forbidden\n");
  EXPECT_EQ(r.count(http::field::cache_control), 0u);
  EXPECT_EQ(c.send(http::verb::get, prefix).result_int(), 200) << "the connection stays usable";
}

TEST_F(Http, ARequestThatCannotBeParsedGetsThePlainErrorAnswerAndIsClosed) {
  Client c;
  // The Host line has no colon, so it is no header field and the parser gives up before there is a
  // request to handle.
  std::string const garbage = "GET " + prefix + " HTTP/1.1\r\nHost " + site_->address + "\r\n\r\n";
  net::write(c.socket, net::buffer(garbage));
  http::response<http::string_body> res;
  http::read(c.socket, c.buffer, res);
  EXPECT_EQ(res.result_int(), 400);
  EXPECT_EQ(res.body(), "bad request\n");
  EXPECT_EQ(res[http::field::content_type], "text/plain; charset=utf-8");
  EXPECT_EQ(res["X-Content-Type-Options"], "nosniff");
  EXPECT_EQ(res["X-Frame-Options"], "DENY");
  EXPECT_EQ(res["Referrer-Policy"], "no-referrer");
  EXPECT_TRUE(c.closed());
}

TEST_F(Http, ASaveOfExactlyTheLimitIsStoredAndOneByteMoreIsRefusedAndClosed) {
  // 65534 letters and two quotes make 65536 bytes, exactly save_limit, and a lone JSON string is a
  // valid record.
  std::string const at_limit = "\"" + std::string(65534, 'a') + "\"";
  ASSERT_EQ(at_limit.size(), 65536u);
  {
    Client c;
    EXPECT_EQ(c.send(http::verb::post, prefix + "save", at_limit).result_int(), 204);
    EXPECT_EQ(slurp(save_path()), at_limit);
  }
  for (bool chunked : {false, true}) {
    Client c;
    http::request<http::string_body> req{http::verb::post, prefix + "save", 11};
    req.set(http::field::host, site_->address);
    req.set(http::field::content_type, "application/json");
    // A trailing space keeps the text valid JSON, so the length alone can be the reason for
    // refusing it.
    req.body() = at_limit + " ";
    // A chunked body announces no total, so the excess shows only as the bytes come in; with a
    // length it is known from the header.
    if (chunked) req.chunked(true);
    else req.prepare_payload();
    http::write(c.socket, req);
    http::response<http::string_body> res;
    http::read(c.socket, c.buffer, res);
    EXPECT_EQ(res.result_int(), 400) << (chunked ? "chunked" : "with a length");
    EXPECT_EQ(res.body(), "bad request\n");
    EXPECT_TRUE(c.closed());
    EXPECT_EQ(slurp(save_path()), at_limit);
  }
}

TEST_F(Http, TwoAliveStreamsCountTwoAndClosingOneLeavesOne) {
  auto open_stream = [](Client& c) {
    auto const res = c.open_stream();
    EXPECT_EQ(res.result_int(), 200);
    EXPECT_EQ(res[http::field::content_type], "text/event-stream");
    EXPECT_EQ(res[http::field::cache_control], "no-store");
  };
  // Counted from here, not from zero, as the server is shared with the other tests.
  auto const before = site_->alive->open_streams();
  auto a = std::make_unique<Client>();
  Client b;
  open_stream(*a);
  open_stream(b);
  EXPECT_TRUE(eventually([&] { return site_->alive->open_streams() == before + 2; }));
  a.reset();
  EXPECT_TRUE(eventually([&] { return site_->alive->open_streams() == before + 1; }));
  // Gives a wrong second decrement time to show: closing one stream must not take the other with
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(site_->alive->open_streams(), before + 1);
}

TEST_F(Http, ManyParallelSavesLeaveOneWholeRecord) {
  std::vector<std::string> records;
  // Each record has its own length (20000 to 22231 bytes) and pad letter, so a file mixed from two
  // writes would match none of them.
  for (int i = 0; i < 24; ++i)
    records.push_back("{\"n\":" + std::to_string(i) + ",\"pad\":\"" + std::string(20000 + i * 97, 'a' + i % 26) + "\"}");
  std::vector<std::thread> threads;
  std::atomic<int> stored{0};
  for (auto const& r : records)
    threads.emplace_back([&] {
      Client c;
      if (c.send(http::verb::post, prefix + "save", r).result_int() == 204) ++stored;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(stored, 24);
  auto const kept = slurp(save_path());
  EXPECT_NE(std::find(records.begin(), records.end(), kept), records.end()) << kept.substr(0, 40);
  // Each write's temporary file has been renamed over the record or removed by the time it is
  // answered.
  for (auto const& e : fs::directory_iterator(*folder_))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  // Writes of one store take turns under its lock and each links the record it replaces as the
  // .bak, so after 24 of them the backup is one of these records too.
  EXPECT_NE(std::find(records.begin(), records.end(), slurp(save_path() + ".bak")), records.end());
  Client c;
  EXPECT_EQ(c.send(http::verb::post, prefix + "save", records[3]).result_int(), 204);
  auto const page = c.send(http::verb::get, prefix).body();
  // The page carries the record as a string literal, with its quotes escaped, so the expected text
  // goes through json_literal() as well.
  EXPECT_NE(page.find("window.SOLVANE_SAVE = " + json_literal(records[3]) + ";"), std::string::npos);
}

TEST_F(Http, AnotherUserOfTheMachineGetsNoAnswerEvenWithTheAddressAndToken) {
  if (::geteuid() != 0) GTEST_SKIP() << "a process of another user needs root to start";
  fs::remove(save_path());
  // A child that turns into another user (nobody) before it connects, posts a save and
  // reports on a pipe what it read back.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // The child gets a copy of the calling thread only, so the server it connects to is the
  // parent's. It leaves by _exit(), which skips the parent's exit handlers and the test runner.
  pid_t const child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_ends[0]);
    // The group goes first: once the user is no longer root, the process may not change its group.
    // Exit status 2 then fails the check on the child's status.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::string got = "connected";
    try {
      Client c;
      got = std::to_string(c.send(http::verb::post, prefix + "save", "{\"theirs\":1}").result_int());
    } catch (std::exception const& e) {
      got = "refused";
    }
    (void)!::write(pipe_ends[1], got.data(), got.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  char buf[64];
  // Returns 0 if the child ends without writing, because the parent has closed its own write end;
  // the text is then empty and fails the comparison below.
  auto const n = ::read(pipe_ends[0], buf, sizeof buf);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "refused");
  EXPECT_FALSE(fs::exists(save_path()));
  // This user's own connection goes on being served.
  Client c;
  EXPECT_EQ(c.send(http::verb::post, prefix + "save", "{\"mine\":1}").result_int(), 204);
}

TEST_F(Http, AnyOtherMethodIsAnswered405AtOnceAndTheConnectionGoesOn) {
  Client c;
  // HEAD on the alive target is what answers_as_page() sends, and it relies on exactly this 405
  // with "Allow: GET".
  for (auto const& [method, target, allow] :
       {std::tuple{http::verb::options, prefix, "GET, HEAD"}, {http::verb::trace, prefix, "GET, HEAD"},
        {http::verb::delete_, prefix + "icon.png", "GET, HEAD"}, {http::verb::head, prefix + "alive", "GET"},
        {http::verb::get, prefix + "save", "POST"}}) {
    auto const r = c.send(method, target);
    EXPECT_EQ(r.result_int(), 405) << target;
    EXPECT_EQ(r[http::field::allow], allow) << target;
  }
  EXPECT_EQ(c.send(http::verb::get, prefix).result_int(), 200) << "the same connection, not held by HEAD alive";
  EXPECT_EQ(site_->alive->open_streams(), 0);
}

TEST_F(Http, AFormPostCannotSaveOverTheWire) {
  Client c;
  // Puts a known record in place, so that the last check can tell a refused write from one that
  // went through.
  EXPECT_EQ(c.send(http::verb::post, prefix + "save", "{\"mine\":1}").result_int(), 204);
  http::request<http::string_body> req{http::verb::post, prefix + "save", 11};
  req.set(http::field::host, site_->address);
  // A plain HTML form can send this content type without any script, and "null" is the origin a
  // browser gives for a page with no origin of its own.
  req.set(http::field::content_type, "text/plain;charset=UTF-8");
  req.set(http::field::origin, "null");
  req.body() = "{\"theirs\":1}";
  req.prepare_payload();
  http::write(c.socket, req);
  http::response<http::string_body> res;
  http::read(c.socket, c.buffer, res);
  EXPECT_EQ(res.result_int(), 403);
  EXPECT_EQ(slurp(save_path()), "{\"mine\":1}");
}

// Peers too slow for their request are closed: half a header, a body that
// stops, a kept connection with no next request.
TEST_F(Http, SlowHeadersBodiesAndIdleConnectionsAreClosedAtTheirTimeLimits) {
  Client header, body, idle, quick;
  // Ends after one header line without the blank line that would finish the header, so the server
  // goes on waiting for more.
  header.write("GET " + prefix + " HTTP/1.1\r\nHost: " + site_->address + "\r\n");
  // Promises 65536 bytes, which is within the limit, and sends 30000, so it is time and not size
  // that ends this connection.
  body.write("POST " + prefix + "save HTTP/1.1\r\nHost: " + site_->address +
             "\r\nContent-Type: application/json\r\nContent-Length: 65536\r\n\r\n" + std::string(30000, ' '));
  EXPECT_EQ(idle.send(http::verb::get, prefix).result_int(), 200);
  std::optional<std::chrono::milliseconds> at[3];
  // closed_within() blocks, so each connection waits on a thread of its own and the three times
  // run side by side.
  std::thread waiting[] = {
      std::thread([&] { at[0] = header.closed_within(std::chrono::seconds(9)); }),
      std::thread([&] { at[1] = body.closed_within(std::chrono::seconds(9)); }),
      std::thread([&] { at[2] = idle.closed_within(std::chrono::seconds(14)); }),
  };
  // Meanwhile the server answers anyone else at once.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(quick.send(http::verb::get, prefix).result_int(), 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // Joined before the times are read: the threads write into the array above.
  for (auto& t : waiting) t.join();
  char const* what[] = {"half a header", "a stopped body", "an idle kept connection"};
  // Lower bounds, so closing too early fails as well: half a header and a stopped body must last 4
  // to 9 seconds, an idle connection 9 to 14.
  std::chrono::milliseconds const from[] = {std::chrono::seconds(4), std::chrono::seconds(4), std::chrono::seconds(9)};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(at[i]) << what[i] << " was never closed";
    EXPECT_GE(*at[i], from[i]) << what[i];
  }
}

// More connections than the server keeps: the oldest that only wait are shed,
// the page's stream is kept, and the page and a save are answered.
TEST_F(Http, AFloodOfIdleAndSlowConnectionsShedsTheOldestAndThePageStillGetsIn) {
  Client stream;
  stream.open_stream();
  ASSERT_TRUE(eventually([&] { return site_->alive->open_streams() == 1; }));
  std::vector<std::unique_ptr<Client>> flood;
  std::string const slow = "POST " + prefix + "save HTTP/1.1\r\nHost: " + site_->address +
                           "\r\nContent-Type: application/json\r\nContent-Length: 65536\r\n\r\n" + std::string(20000, ' ');
  // Three times what the server holds. Even ones send nothing, odd ones stop in the middle of a
  // body, so both kinds of waiting are among those shed.
  for (std::size_t i = 0; i < 3 * max_connections; ++i) {
    flood.push_back(std::make_unique<Client>());
    if (i % 2) flood.back()->write(slow);
  }
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int i = 0; i < 8; ++i)
    clients.emplace_back([&, i] {
      try {
        Client c;
        auto const record = "{\"flood\":" + std::to_string(i) + "}";
        if (c.send(http::verb::get, prefix).result_int() == 200 &&
            c.send(http::verb::post, prefix + "save", record).result_int() == 204)
          ++answered;
      } catch (boost::system::system_error const& e) {
        // Caught inside the thread, since an exception that leaves a thread's function ends the
        // whole program.
        ADD_FAILURE() << "refused: " << e.what();
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered, 8);
  // Which of the eight saves lands last is open, so only the start they share is compared.
  EXPECT_EQ(slurp(save_path()).rfind("{\"flood\":", 0), 0u);
  EXPECT_TRUE(flood.front()->closed_within(std::chrono::seconds(2))) << "the oldest was not shed";
  EXPECT_EQ(site_->alive->open_streams(), 1) << "the page's stream was shed";
  EXPECT_FALSE(stream.closed_within(std::chrono::milliseconds(100)));
}

// Everything at once, for the ThreadSanitizer build above all: saves on kept
// connections, alive streams opening and closing, and a flood shedding among
// them. A saver whose connection was shed sends again on a new one.
TEST_F(Http, SavesStreamsAndAFloodAtOnceLeaveOneWholeRecordAndNoStreamCounted) {
  std::vector<std::string> records;
  for (int i = 0; i < 40; ++i) records.push_back("{\"at-once\":" + std::to_string(i) + "}");
  std::atomic<int> stored{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      auto c = std::make_unique<Client>();
      // The four savers share the records without overlap: saver 1 sends 1, 5, 9 and so on to 37,
      // ten each.
      for (int i = t; i < 40; i += 4) {
        for (int attempt = 0; attempt < 5; ++attempt) {
          try {
            if (c->send(http::verb::post, prefix + "save", records[i]).result_int() == 204) ++stored;
            // Any answer ends the attempts; only a broken connection leads to another. A save
            // whose answer was lost may be stored twice, but it is counted once.
            break;
          } catch (boost::system::system_error const&) {
            c = std::make_unique<Client>();
          }
        }
      }
    });
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 5; ++i) {
        // Destroyed at the end of each round, which closes the stream just opened.
        Client c;
        c.open_stream();
      }
    });
  threads.emplace_back([] {
    std::vector<std::unique_ptr<Client>> flood;
    for (std::size_t i = 0; i < 2 * max_connections; ++i) {
      flood.push_back(std::make_unique<Client>());
      if (i % 3 == 0) flood.back()->write("GET " + prefix + " HTTP/1.1\r\n");
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(stored, 40);
  auto const kept = slurp(save_path());
  EXPECT_NE(std::find(records.begin(), records.end(), kept), records.end()) << kept.substr(0, 40);
  // The server notices closed connections on its own threads, so the count may reach zero a little
  // after the clients are gone.
  EXPECT_TRUE(eventually([] { return site_->alive->open_streams() == 0; }));
}
