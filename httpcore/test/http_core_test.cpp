// The HTTP core's own promises, over real loopback sockets with a handler of the
// test's: what a request carries to the handler, the body limit answered unread,
// the accept filter, and stop() letting the answers under way go out.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "http_core.h"

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

// A server on a free loopback port, serving on a thread of its own until the test ends.
struct Server {
  // Declared before `served`, so it is destroyed after it: a future from std::async waits for its
  // task when destroyed, and the task uses this listener until serve() returns.
  http_core::Listener listener;
  std::future<std::error_code> served;

  explicit Server(http_core::Handler handler, http_core::Options options = {},
                  std::string const& address = "127.0.0.1:0") {
    EXPECT_FALSE(listener.open(address));
    // Handler and options are moved into the task because the constructor's parameters are gone
    // while it still runs. The task also keeps `this`, so a Server must stay where it was built.
    served = std::async(std::launch::async, [this, handler = std::move(handler), options = std::move(options)] {
      return listener.serve(handler, options);
    });
  }
  ~Server() {
    // The stop has to come before the wait, since serve() would otherwise go on accepting and the
    // wait would not end. A test that already took the result with get() leaves `served` invalid,
    // and waiting on such a future is undefined, hence the check.
    listener.stop();
    if (served.valid()) served.wait();
  }
  unsigned short port() const {
    auto const a = listener.address();
    return static_cast<unsigned short>(std::stoi(a.substr(a.rfind(':') + 1)));
  }
};

struct Client {
  net::io_context io;
  tcp::socket socket{io};
  boost::beast::flat_buffer buffer;
  explicit Client(unsigned short port) { socket.connect({net::ip::make_address_v4("127.0.0.1"), port}); }
  void write(std::string const& bytes) { net::write(socket, net::buffer(bytes)); }
  http::response<http::string_body> read() {
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return res;
  }
  // What the server does next: the bytes it sends until it closes (or the read fails).
  std::string rest() {
    std::string out;
    boost::system::error_code ec;
    // With no completion condition the read goes on until an error, and the server's close is one.
    // `ec` takes it instead of an exception, so whatever arrived before the close is still
    // returned.
    net::read(socket, net::dynamic_buffer(out), ec);
    return out;
  }
};

http_core::Reply text(std::string body) {
  http_core::Reply r;
  r.body = std::move(body);
  return r;
}

}  // namespace

TEST(HttpCore, ARequestCarriesItsHeadersItsPeerAndItsBodyToTheHandler) {
  // The handler runs on a server thread while the test reads `seen` on its own, so both take this
  // lock. Both variables are declared before the server, whose destructor waits for serving to
  // end, so the handler's references stay valid.
  std::mutex mutex;
  http_core::Request seen;
  Server server([&](http_core::Request const& req) {
    std::lock_guard<std::mutex> lock(mutex);
    seen = req;
    return text("ok");
  });
  Client client(server.port());
  client.write("POST /v1/claims?x=1 HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer s3cret\r\n"
               "X-Forwarded-For: 203.0.113.7\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
  EXPECT_EQ(client.read().body(), "ok");
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/v1/claims?x=1");
  EXPECT_EQ(seen.authorization, "Bearer s3cret");
  EXPECT_EQ(seen.peer, "127.0.0.1");
  EXPECT_EQ(seen.header("x-forwarded-for"), "203.0.113.7") << "a header is found without regard to case";
  EXPECT_EQ(seen.header("Missing"), "");
  EXPECT_EQ(seen.body, "{}");
  EXPECT_TRUE(seen.body_ok);
  EXPECT_FALSE(seen.too_large);
}

TEST(HttpCore, ABodyOverTheLimitReachesTheHandlerUnreadAndMarkedTooLarge) {
  http_core::Options options;
  // The cases below sit just past each limit: 11 against 10, and 1001 against 1000. The chunked
  // one announces no total; its chunk size `b` is hexadecimal for 11, so the limit is passed only
  // as the data arrives.
  options.body_limit = [](std::string_view target) { return target == "/small" ? 10 : 1000; };
  std::atomic<int> too_large{0};
  Server server(
      [&](http_core::Request const& req) {
        if (req.too_large) ++too_large;
        http_core::Reply r;
        r.status = req.too_large ? 413 : 200;
        return r;
      },
      options);
  struct Case {
    std::string head;
    int status;
  } const cases[] = {
      {"POST /small HTTP/1.1\r\nHost: h\r\nContent-Length: 11\r\n\r\n", 413},
      {"POST /large HTTP/1.1\r\nHost: h\r\nContent-Length: 1001\r\n\r\n", 413},
      {"POST /small HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nb\r\n01234567890\r\n0\r\n\r\n", 413},
  };
  for (auto const& c : cases) {
    Client client(server.port());
    // Only the header of an announced length: the answer comes without the body.
    client.write(c.head);
    auto const res = client.read();
    EXPECT_EQ(res.result_int(), c.status) << c.head;
    EXPECT_FALSE(res.keep_alive()) << "the unread body ends the connection";
  }
  EXPECT_EQ(too_large, 3);
  Client within(server.port());
  within.write("POST /small HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n0123456789");
  EXPECT_EQ(within.read().result_int(), 200);
}

TEST(HttpCore, APeerTheAcceptFilterRefusesIsClosedWithoutAnAnswer) {
  http_core::Options options;
  std::atomic<int> asked{0};
  options.admit = [&](http_core::Peer const& peer) {
    ++asked;
    EXPECT_EQ(peer.address, "127.0.0.1");
    EXPECT_EQ(peer.local_address, "127.0.0.1");
    EXPECT_NE(peer.port, 0);
    EXPECT_TRUE(peer.v4);
    EXPECT_EQ(peer.address_v4, 0x7f000001u);
    EXPECT_EQ(peer.local_address_v4, 0x7f000001u);
    return false;
  };
  std::atomic<int> handled{0};
  Server server(
      [&](http_core::Request const&) {
        ++handled;
        return text("never");
      },
      options);
  Client client(server.port());
  boost::system::error_code ec;
  // The server may have closed before this write, so its error goes to `ec`, where the throwing
  // form would end the test.
  net::write(client.socket, net::buffer(std::string("GET / HTTP/1.1\r\nHost: h\r\n\r\n")), ec);
  EXPECT_EQ(client.rest(), "");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(handled, 0);
}

TEST(HttpCore, StopLetsTheAnswerUnderWayGoOutClosesIdleConnectionsAndEndsServing) {
  std::promise<void> entered;
  std::atomic<bool> release{false};
  http_core::Options options;
  // The default picks POST requests only, and these are GETs. Without this the waiting handler
  // would occupy one of the threads that carry the connections.
  options.slow = [](http_core::Request const& r) { return r.target == "/slow"; };
  auto server = std::make_unique<Server>(
      [&](http_core::Request const& req) {
        if (req.target == "/slow") {
          entered.set_value();
          while (!release) std::this_thread::sleep_for(1ms);
        }
        return text(req.target);
      },
      options);
  auto const port = server->port();
  Client idle(port);
  idle.write("GET /first HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(idle.read().body(), "/first");
  Client busy(port);
  busy.write("GET /slow HTTP/1.1\r\nHost: h\r\n\r\n");
  // Without this wait stop() could come before the request was read, and its connection would
  // count as one merely waiting on its peer.
  entered.get_future().wait();

  server->listener.stop();
  EXPECT_EQ(idle.rest(), "") << "a kept connection waiting for its next request is closed";
  EXPECT_EQ(server->served.wait_for(200ms), std::future_status::timeout) << "serving waits for the answer under way";
  release = true;
  auto const res = busy.read();
  EXPECT_EQ(res.body(), "/slow");
  EXPECT_FALSE(res.keep_alive()) << "the last answer closes its connection";
  // A fatal check, because get() below would block for as long as serving went on. That get() also
  // empties `served`, so the Server's destructor does not wait on it again.
  ASSERT_EQ(server->served.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(server->served.get()) << "a stop is no failure";
  net::io_context io;
  tcp::socket late{io};
  boost::system::error_code ec;
  late.connect({net::ip::make_address_v4("127.0.0.1"), port}, ec);
  EXPECT_TRUE(ec) << "nothing listens once stopped";
}

TEST(HttpCore, AnIPv4PeerOfAListenerOnEveryIPv6AddressIsNamedByItsIPv4Address) {
  http_core::Listener probe;
  // Tries the address first, so a machine without IPv6 skips the test instead of failing in
  // Server's constructor. Port 0 gives the probe a port of its own, so it does not collide with
  // the server's.
  if (probe.open("[::]:0")) GTEST_SKIP() << "no IPv6 here";
  std::mutex mutex;
  std::string peer;
  Server server(
      [&](http_core::Request const& req) {
        std::lock_guard<std::mutex> lock(mutex);
        peer = req.peer;
        return text("ok");
      },
      {}, "[::]:0");
  Client client(server.port());
  client.write("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(client.read().body(), "ok");
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(peer, "127.0.0.1");
}

TEST(HttpCore, AHeldStreamKeepsWhatItsHoldReturnedUntilThePeerGoes) {
  auto const token = std::make_shared<int>(0);
  Server server([&](http_core::Request const&) {
    auto r = text("first\n");
    r.hold = [token] { return std::static_pointer_cast<void>(token); };
    return r;
  });
  {
    Client client(server.port());
    client.write("GET /stream HTTP/1.1\r\nHost: h\r\n\r\n");
    // Only the header is read, since the body of a held stream has no end while the connection
    // stays open, and reading a whole message would block.
    http::response_parser<http::empty_body> res;
    http::read_header(client.socket, client.buffer, res);
    EXPECT_TRUE(res.chunked());
    bool held = false;
    // The test's pointer counts one and the connection's makes two. Copies inside the reply's
    // `hold` count as well while they live, so the loop polls, up to 200 times 5 ms or one second,
    // for exactly 2.
    for (int i = 0; i < 200 && !held; ++i, std::this_thread::sleep_for(5ms)) held = token.use_count() == 2;
    EXPECT_TRUE(held) << "the connection holds what hold() returned";
  }
  bool let_go = false;
  for (int i = 0; i < 400 && !let_go; ++i, std::this_thread::sleep_for(5ms)) let_go = token.use_count() == 1;
  EXPECT_TRUE(let_go) << "the peer's close lets it go";
}

TEST(HttpCore, OpenTakesAnAddressWithItsPortAndRefusesOtherText) {
  // Each text breaks a rule: no port at all, an empty port, a name in place of an address, a
  // number above 65535, or a digit with a letter after it. "[::1]" has colons, but they all belong
  // to the address.
  for (auto const* bad : {"", "127.0.0.1", "127.0.0.1:", "localhost:80", "127.0.0.1:70000", "127.0.0.1:8x", "[::1]"}) {
    http_core::Listener listener;
    EXPECT_TRUE(listener.open(bad)) << bad;
  }
  http_core::Listener v4;
  ASSERT_FALSE(v4.open("127.0.0.1:0"));
  EXPECT_EQ(v4.address().substr(0, 10), "127.0.0.1:");
  http_core::Listener v6;
  if (!v6.open("[::1]:0")) {
    EXPECT_EQ(v6.address().substr(0, 6), "[::1]:");
  }
}

TEST(HttpCore, AnswerBytesAppliesTheSameLimitsWithoutASocket) {
  http_core::Options options;
  options.body_limit = [](std::string_view) { return 4; };
  auto const handler = [](http_core::Request const& req) {
    http_core::Reply r;
    r.status = req.too_large ? 413 : 200;
    r.body = req.body;
    return r;
  };
  auto const over = http_core::answer_bytes(options, handler, "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\n12345");
  EXPECT_EQ(over.substr(0, 12), "HTTP/1.1 413");
  auto const within = http_core::answer_bytes(options, handler, "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\n1234");
  EXPECT_EQ(within.substr(0, 12), "HTTP/1.1 200");
  EXPECT_NE(within.find("\r\n\r\n1234"), std::string::npos);
  // The handler gives only 200 or 413, so a 400 here must come from the `malformed` answer, which
  // these options leave at its default.
  auto const garbage = http_core::answer_bytes(options, handler, "\x01\x02 nonsense\r\n\r\n");
  EXPECT_EQ(garbage.substr(0, 12), "HTTP/1.1 400");
}
