// The HTTP/1.1 core shared by the launcher and the board: a listener whose
// connections are carried by a small pool of threads and answered by a handler
// function from a Request to a Reply. It owns the accept loop, the connection cap
// and the shedding of idle peers, the time limits, the body limit, the parsing of
// headers and the drain before a close; it never knows a route, a file or a store.
// Beast stays inside http_core.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace http_core {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The most connections a server holds open at once, unless told otherwise.
constexpr std::size_t max_connections = 128;

struct Request {
  std::string method;
  std::string target;    // as sent: path and query, still encoded
  std::string host;      // the Host header as sent
  bool one_host = true;  // false when the request carried several Host headers
  std::string range;          // the Range header, if any
  std::string origin;         // the Origin header, if any
  std::string fetch_site;     // the Sec-Fetch-Site header, if any
  std::string content_type;   // the Content-Type header, if any
  std::string authorization;  // the Authorization header, if any
  std::string peer;           // the peer's address without its port ("127.0.0.1", "::1"); empty without a socket
  Fields fields;              // every header as sent, in order
  std::string body;
  bool body_ok = true;  // false when reading the body failed or passed the limit
  bool too_large = false;  // the body passed the limit (announced or arriving); body_ok is false then

  // The first header of that name (without regard to case), or "".
  std::string header(std::string_view name) const;
};

struct Reply {
  int status = 200;
  Fields headers;
  std::string body;
  // A held stream: when set, the answer goes out chunked with `body` as its first
  // chunk and the connection stays open, without a thread, until the peer goes.
  // `hold` is called once those first bytes are out; what it returns is kept for as
  // long as the connection is held.
  std::function<std::shared_ptr<void>()> hold;

  // The first header of that name (as written), or "".
  std::string header(std::string_view name) const;
};

using Handler = std::function<Reply(Request const&)>;

// Both ends of a connection just accepted, before a byte of it is read: as text,
// and for IPv4 as numbers in host order too (what a system's socket tables hold).
struct Peer {
  std::string address;  // the peer's, without port
  unsigned short port = 0;
  std::string local_address;
  unsigned short local_port = 0;
  bool v4 = false;  // both ends are IPv4: the numbers below are set
  std::uint32_t address_v4 = 0;
  std::uint32_t local_address_v4 = 0;
};

// What a server is, fixed when it starts serving. Every function may be called on any
// of its threads at once.
struct Options {
  // The most connections held open at once (fewer once the process has run out
  // of descriptors); one more sheds the oldest that is only waiting on its peer.
  std::size_t max_connections = http_core::max_connections;
  // Threads that carry the connections and answer the quick requests.
  int io_threads = 2;
  // Threads that answer the requests `slow` picks, so a flushed write or a
  // database never holds a connection's thread.
  int slow_threads = 1;
  std::function<bool(Request const&)> slow = [](Request const& r) { return r.method == "POST"; };
  // The largest body read for a request to `target` (still encoded, as sent); a
  // larger one is never read: the request reaches the handler with too_large set.
  std::function<std::size_t(std::string_view target)> body_limit = [](std::string_view) {
    return std::size_t{1} << 20;
  };
  // Whether a connection just accepted is served; a refused one is closed unread.
  std::function<bool(Peer const&)> admit = [](Peer const&) { return true; };
  // The answer to bytes that are no HTTP request, sent just before the close.
  std::function<Reply()> malformed = default_malformed;

  static Reply default_malformed();
};

class Listener {
 public:
  Listener();
  ~Listener();
  Listener(Listener const&) = delete;
  Listener& operator=(Listener const&) = delete;

  // Listens on `address` ("127.0.0.1:0" picks a free port; an IPv6 address is
  // written in brackets, "[::1]:8640"), and learns which port it got.
  std::error_code open(std::string const& address = "127.0.0.1:0");
  std::string address() const;  // "host:port" as bound, once open() succeeded
  // Serves until accepting fails for good (returns that error) or stop() was
  // called and every answer in flight went out (returns no error).
  std::error_code serve(Handler handler, Options options = {});
  // From any thread: accepts no more, closes the connections only waiting on
  // their peer, lets the answers under way go out (closing after them).
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What the server sends back to a peer that sent `bytes` and then closed its side:
// the same parser, limits, handler and answers as a connection, with no socket.
std::string answer_bytes(Options const& options, Handler const& handler, std::string_view bytes);

}  // namespace http_core
