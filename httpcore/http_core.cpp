// The listener and its connections (http_core.h): accepting, the cap and the
// shedding, the time limits, reading headers and bodies, writing answers and held
// streams, the drain. What a request means is the handler's; this file never
// reads a route.
#include "http_core.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/version.hpp>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <list>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

// Before 1.81 a body that arrives in the same read as its header passes the body limit.
static_assert(BOOST_VERSION >= 108100, "Boost 1.81 or later is needed (libboost1.81-dev)");

namespace http_core {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

namespace {

// How long a peer may take: a request's header (from the connection's start),
// its body (from the header's end), the wait for a kept connection's next
// request, the reading of an answer, and the drain before a close.
constexpr auto header_time = 5s;
constexpr auto body_time = 5s;
constexpr auto idle_time = 10s;
constexpr auto write_time = 10s;
constexpr auto drain_time = 2s;
constexpr std::size_t drain_bytes = 1 << 20;
// Out of descriptors, the server keeps this many fewer connections than it had
// then, for the files its handler opens; never fewer than min_connections.
constexpr std::size_t files_reserve = 16;
constexpr std::size_t min_connections = 8;

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A request body kept as it arrives: string_body would reserve the length a
// header announces before a byte of the body came.
struct ArrivingBody {
  using value_type = std::string;
  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
    void init(boost::optional<std::uint64_t> const&, error_code& ec) { ec = {}; }
    template <class Buffers>
    std::size_t put(Buffers const& buffers, error_code& ec) {
      ec = {};
      std::size_t n = 0;
      for (auto const b : beast::buffers_range_ref(buffers)) {
        body_.append(static_cast<char const*>(b.data()), b.size());
        n += b.size();
      }
      return n;
    }
    void finish(error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

using Parser = http::request_parser<ArrivingBody>;

// A parser that reads any header; the body's limit is known once its target is.
void prepare(Parser& parser) { parser.body_limit(boost::none); }

// Sets the body limit for the header just read; a length past it fails at once.
error_code limit_body(Options const& options, Parser& parser) {
  auto const limit = options.body_limit(parser.get().target());
  auto const length = parser.content_length();
  if (length && *length > limit) return http::error::body_limit;
  parser.body_limit(limit);
  return {};
}

enum class Outcome { gone, malformed, request };

// What a read that ended with `ec` comes to: a peer that went away (closed,
// reset, too slow, shed) gets nothing; bytes that are no request get the plain
// 400; a header with a failed body is still a request, answered with its error.
Outcome outcome(Parser const& parser, error_code const& ec) {
  bool const parse_error = ec.category() == http::make_error_code(http::error::bad_method).category() &&
                           ec != http::error::end_of_stream && ec != http::error::partial_message;
  if (ec && !parse_error) return Outcome::gone;
  if (!parser.is_header_done()) return Outcome::malformed;
  return Outcome::request;
}

Request to_request(http::request<ArrivingBody>& msg, error_code const& ec, std::string peer) {
  Request req;
  req.method = std::string(msg.method_string());
  req.target = std::string(msg.target());
  auto const hosts = msg.equal_range(http::field::host);
  req.one_host = std::distance(hosts.first, hosts.second) == 1;
  req.host = std::string(msg[http::field::host]);
  req.range = std::string(msg[http::field::range]);
  req.origin = std::string(msg[http::field::origin]);
  req.fetch_site = std::string(msg["Sec-Fetch-Site"]);
  req.content_type = std::string(msg[http::field::content_type]);
  req.authorization = std::string(msg[http::field::authorization]);
  req.peer = std::move(peer);
  for (auto const& f : msg) req.fields.emplace_back(std::string(f.name_string()), std::string(f.value()));
  req.body_ok = !ec;
  req.too_large = ec == http::error::body_limit;
  if (req.body_ok) req.body = std::move(msg.body());
  return req;
}

http::response<http::string_body> to_response(Reply&& reply, bool keep) {
  http::response<http::string_body> res{static_cast<http::status>(reply.status), 11};
  for (auto const& [k, v] : reply.headers) res.set(k, v);
  res.keep_alive(keep);
  res.body() = std::move(reply.body);
  res.prepare_payload();
  return res;
}

// A held stream's header: chunked, the connection held until the peer goes.
http::response<http::empty_body> stream_header(Reply const& reply) {
  http::response<http::empty_body> res{static_cast<http::status>(reply.status), 11};
  for (auto const& [k, v] : reply.headers) res.set(k, v);
  res.chunked(true);
  return res;
}

// Running short of descriptors or memory passes, and so does a connection that
// its peer reset before it was accepted (Windows reports that from accept
// itself). Only a broken listener ends serving.
bool out_of_resources(error_code const& ec) {
  return ec == net::error::no_descriptors || ec == net::error::no_buffer_space || ec == net::error::no_memory ||
         ec == boost::system::errc::too_many_files_open_in_system;
}
bool passing(error_code const& ec) {
  return ec == net::error::connection_aborted || ec == net::error::connection_reset ||
         ec == net::error::try_again || ec == net::error::interrupted;
}

std::string address_text(tcp::endpoint const& at) {
  auto const host = at.address().to_string();
  return (at.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(at.port());
}

class Session;

struct Server {
  // The connections open, every one of them (for stop), and those only waiting
  // on their peer (reading a request, writing an answer, draining), oldest
  // first: those can be shed. First, so they outlast the sessions that io and
  // the slow threads still hold at the end.
  std::mutex mutex;
  std::size_t open = 0;
  std::list<std::weak_ptr<Session>> waiting;
  std::list<std::weak_ptr<Session>> sessions;
  // How many connections are kept: options.max_connections, or fewer once the
  // process ran out of descriptors, so the handler's files always find one.
  std::size_t cap = max_connections;
  std::atomic<bool> stopping{false};

  net::io_context io;
  tcp::acceptor acceptor{io};
  // A descriptor in hand for when the process has none left: given up, it lets
  // accept take the next connection in line and refuse it, so the line moves.
  tcp::socket spare{io};
  net::steady_timer pause{io};
  std::chrono::milliseconds backoff{5};
  std::string address;
  Options options;
  Handler handler;
  std::optional<net::thread_pool> slow;
  error_code failure;

  void accept();
  void admit(tcp::socket socket);
  std::shared_ptr<Session> oldest_waiting();  // under `mutex`
  void make_room();
  void shut();
  void run();
};

// One connection, carried on its own strand: requests read with time limits,
// answers from the handler, and held streams kept without a thread.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server& server, tcp::socket socket, std::string peer)
      : server_(server), stream_(std::move(socket)), peer_(std::move(peer)) {
    std::lock_guard<std::mutex> lock(server_.mutex);
    ++server_.open;
  }
  ~Session() {
    std::lock_guard<std::mutex> lock(server_.mutex);
    if (listed_) server_.waiting.erase(place_);
    if (known_) server_.sessions.erase(known_place_);
    --server_.open;
  }

  void start() {
    {
      std::lock_guard<std::mutex> lock(server_.mutex);
      known_place_ = server_.sessions.insert(server_.sessions.end(), weak_from_this());
      known_ = true;
    }
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_header(); });
  }

  // Hands the connection's strand the order to go, if it is still only waiting
  // (or, when the server stops, holding a stream).
  static void shed(std::shared_ptr<Session> s) {
    auto const ex = s->stream_.get_executor();
    net::post(ex, [s = std::move(s)] {
      if (s->sheddable_ || (s->held_ && s->server_.stopping)) s->stream_.close();
    });
  }

  // The lists' bookkeeping, kept by the server under its mutex.
  std::list<std::weak_ptr<Session>>::iterator place_;
  bool listed_ = false;

 private:
  void waiting(bool on) {
    sheddable_ = on;
    std::lock_guard<std::mutex> lock(server_.mutex);
    if (listed_) server_.waiting.erase(place_);
    listed_ = on;
    if (on) place_ = server_.waiting.insert(server_.waiting.end(), weak_from_this());
  }

  void read_header() {
    if (server_.stopping) return;
    waiting(true);
    parser_.emplace();
    prepare(*parser_);
    stream_.expires_after(header_time);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](error_code ec, std::size_t) { self->on_header(ec); });
  }

  // A kept connection waits longer for its next request to begin, holding no
  // more room than what it already sent.
  void await_next() {
    buffer_.shrink_to_fit();
    if (buffer_.size() > 0) return read_header();
    if (server_.stopping) return close_gently();
    waiting(true);
    stream_.expires_after(idle_time);
    stream_.async_read_some(buffer_.prepare(512), [self = shared_from_this()](error_code ec, std::size_t n) {
      self->buffer_.commit(n);
      if (!ec) self->read_header();
    });
  }

  void on_header(error_code ec) {
    if (!ec) ec = limit_body(server_.options, *parser_);
    if (ec || parser_->is_done()) return on_request(ec);
    stream_.expires_after(body_time);
    read_body(0);
  }

  // The body in reads that grow with what came: each asks for as much as has
  // arrived so far (from 1 KB to 64 KB), so a large body takes few reads and a
  // stalled one holds little.
  void read_body(std::size_t arrived) {
    buffer_.reserve(std::clamp<std::size_t>(arrived, 1024, 65536));
    http::async_read_some(stream_, buffer_, *parser_,
                          [self = shared_from_this(), arrived](error_code ec, std::size_t n) {
                            if (ec || self->parser_->is_done()) return self->on_request(ec);
                            self->read_body(arrived + n);
                          });
  }

  void on_request(error_code ec) {
    switch (outcome(*parser_, ec)) {
      case Outcome::gone: return;
      case Outcome::malformed: return send(server_.options.malformed(), false, false);
      case Outcome::request: break;
    }
    auto& msg = parser_->get();
    bool const head = msg.method() == http::verb::head;
    bool const keep = !ec && msg.keep_alive();
    auto req = to_request(msg, ec, peer_);
    parser_.reset();
    waiting(false);
    if (!server_.options.slow || !server_.options.slow(req)) return answer(server_.handler(req), keep, head);
    // The guard keeps io running (when stopping) until this answer is back on the strand.
    net::post(*server_.slow, [self = shared_from_this(), req = std::move(req), keep, head,
                              work = net::make_work_guard(server_.io)] {
      auto reply = self->server_.handler(req);
      auto const ex = self->stream_.get_executor();
      net::post(ex, [self, reply = std::move(reply), keep, head]() mutable {
        self->answer(std::move(reply), keep, head);
      });
    });
  }

  void answer(Reply&& reply, bool keep, bool head) {
    if (reply.hold) return open_stream(std::move(reply));
    send(std::move(reply), keep && !server_.stopping, head);
  }

  void send(Reply&& reply, bool keep, bool head) {
    waiting(true);
    res_.emplace(to_response(std::move(reply), keep));
    sr_.emplace(*res_);
    stream_.expires_after(write_time);
    auto done = [self = shared_from_this(), keep](error_code ec, std::size_t) {
      self->sr_.reset();
      self->res_.reset();
      if (ec) return;
      if (keep) self->await_next();
      else self->close_gently();
    };
    if (head) http::async_write_header(stream_, *sr_, std::move(done));
    else http::async_write(stream_, *sr_, std::move(done));
  }

  void open_stream(Reply&& reply) {
    stream_res_.emplace(stream_header(reply));
    stream_sr_.emplace(*stream_res_);
    first_chunk_ = std::move(reply.body);
    hold_ = std::move(reply.hold);
    stream_.expires_after(write_time);
    http::async_write_header(stream_, *stream_sr_, [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return;
      net::async_write(self->stream_, http::make_chunk(net::buffer(self->first_chunk_)),
                       [self](error_code ec, std::size_t) {
                         if (ec) return;
                         self->held_ = self->hold_();
                         self->hold_ = nullptr;
                         self->stream_.expires_never();
                         if (self->server_.stopping) return self->stream_.close();
                         self->watch_stream();
                       });
    });
  }

  // The stream ends with its connection; what the peer sends meanwhile is dropped.
  void watch_stream() {
    buffer_.consume(buffer_.size());
    stream_.async_read_some(buffer_.prepare(512), [self = shared_from_this()](error_code ec, std::size_t n) {
      if (ec) {
        self->held_.reset();
        return;
      }
      self->buffer_.commit(n);
      self->watch_stream();
    });
  }

  // Lets the peer read the answer before the socket goes: closing with unread
  // input would reset the connection and lose the answer in flight.
  void close_gently() {
    waiting(true);
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(drain_time);
    drain();
  }

  void drain() {
    buffer_.consume(buffer_.size());
    stream_.async_read_some(buffer_.prepare(1024), [self = shared_from_this()](error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ >= drain_bytes) return;
      self->buffer_.commit(n);
      self->drain();
    });
  }

  Server& server_;
  beast::tcp_stream stream_;
  std::string const peer_;
  beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  std::optional<http::response<http::string_body>> res_;
  std::optional<http::response_serializer<http::string_body>> sr_;
  std::optional<http::response<http::empty_body>> stream_res_;
  std::optional<http::response_serializer<http::empty_body>> stream_sr_;
  std::string first_chunk_;
  std::function<std::shared_ptr<void>()> hold_;
  std::shared_ptr<void> held_;  // only on the strand
  std::list<std::weak_ptr<Session>>::iterator known_place_;
  bool known_ = false;
  std::size_t drained_ = 0;
  bool sheddable_ = false;  // only on the strand
};

}  // namespace

struct Listener::Impl : Server {};

std::shared_ptr<Session> Server::oldest_waiting() {
  // A session that is going away still has its entry; its destructor removes it.
  for (auto it = waiting.begin(); it != waiting.end(); ++it) {
    if (auto s = it->lock()) {
      waiting.erase(it);
      s->listed_ = false;
      return s;
    }
  }
  return nullptr;
}

void Server::admit(tcp::socket socket) {
  error_code ec;
  auto const remote_end = socket.remote_endpoint(ec);
  if (ec) return;  // gone already
  auto const local_end = socket.local_endpoint(ec);
  if (ec) return;
  // A listener on [::] sees IPv4 peers as ::ffff:a.b.c.d: named as the IPv4 address they are.
  auto const plain = [](net::ip::address const& a) -> net::ip::address {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
    return a;
  };
  auto const remote = plain(remote_end.address()), local = plain(local_end.address());
  Peer peer;
  peer.address = remote.to_string();
  peer.port = remote_end.port();
  peer.local_address = local.to_string();
  peer.local_port = local_end.port();
  peer.v4 = remote.is_v4() && local.is_v4();
  if (peer.v4) {
    peer.address_v4 = remote.to_v4().to_uint();
    peer.local_address_v4 = local.to_v4().to_uint();
  }
  if (options.admit && !options.admit(peer)) return;  // closed unread with the socket
  std::shared_ptr<Session> victim;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (open >= cap) {
      victim = oldest_waiting();
      if (!victim) return;  // every connection is being answered or holds a stream: refused
    }
  }
  if (victim) Session::shed(std::move(victim));
  socket.set_option(tcp::no_delay(true), ec);
  std::make_shared<Session>(*this, std::move(socket), std::move(peer.address))->start();
}

void Server::make_room() {
  std::vector<std::shared_ptr<Session>> victims;
  {
    std::lock_guard<std::mutex> lock(mutex);
    cap = std::max(std::min(cap, open > files_reserve ? open - files_reserve : 0), min_connections);
    while (open - victims.size() > cap) {
      auto victim = oldest_waiting();
      if (!victim) break;
      victims.push_back(std::move(victim));
    }
  }
  for (auto& victim : victims) Session::shed(std::move(victim));
  if (!victims.empty()) return;
  error_code ec;
  spare.close(ec);
  tcp::socket refused{io};
  acceptor.accept(refused, ec);
  refused.close(ec);
  spare.open(tcp::v4(), ec);
}

void Server::accept() {
  acceptor.async_accept(net::make_strand(io), [this](error_code ec, tcp::socket socket) {
    if (stopping) return;
    if (!ec) {
      backoff = 5ms;
      try {
        admit(std::move(socket));
      } catch (std::exception const&) {
        // No memory for this connection: it is dropped, the server goes on.
      }
      return accept();
    }
    if (passing(ec)) return accept();
    if (!out_of_resources(ec)) {
      failure = ec;
      io.stop();
      return;
    }
    if (ec != net::error::no_memory) make_room();
    pause.expires_after(backoff);
    backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
    pause.async_wait([this](error_code) {
      if (!stopping) accept();
    });
  });
}

// On the io threads: no more accepting, and every connection that is only
// waiting (or holds a stream) goes; the others close after their answer.
void Server::shut() {
  error_code ec;
  acceptor.close(ec);
  pause.cancel();
  spare.close(ec);
  std::vector<std::shared_ptr<Session>> all;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto const& weak : sessions)
      if (auto s = weak.lock()) all.push_back(std::move(s));
  }
  for (auto& s : all) Session::shed(std::move(s));
}

void Server::run() {
  for (;;) {
    try {
      io.run();
      return;
    } catch (std::exception const&) {
      // A connection's handler ran out of memory: that connection is gone
      // with its handler, the others go on.
    }
  }
}

Listener::Listener() : impl_(std::make_unique<Impl>()) {}
Listener::~Listener() = default;

std::error_code Listener::open(std::string const& address) {
  auto const colon = address.rfind(':');
  if (colon == std::string::npos) return std::make_error_code(std::errc::invalid_argument);
  auto host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  auto const port_text = address.substr(colon + 1);
  if (port_text.empty() || port_text.size() > 5 ||
      !std::all_of(port_text.begin(), port_text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      std::stoul(port_text) > 65535)
    return std::make_error_code(std::errc::invalid_argument);
  error_code ec;
  auto const ip = net::ip::make_address(host, ec);
  if (ec) return std::make_error_code(std::errc::invalid_argument);
  tcp::endpoint const at{ip, static_cast<unsigned short>(std::stoul(port_text))};
  auto& acceptor = impl_->acceptor;
  acceptor.open(at.protocol(), ec);
#if !defined(_WIN32)
  // A fixed port is taken again at once after a restart; on Windows the same
  // option would let another program take a port in use, and no fixed port is asked there.
  if (!ec && at.port() != 0) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  if (!ec) acceptor.bind(at, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (!ec) acceptor.non_blocking(true, ec);  // make_room's accept never waits
  tcp::endpoint bound;
  if (!ec) bound = acceptor.local_endpoint(ec);
  if (!ec) impl_->address = address_text(bound);
  return ec;
}

std::string Listener::address() const { return impl_->address; }

std::error_code Listener::serve(Handler handler, Options options) {
  impl_->handler = std::move(handler);
  impl_->options = std::move(options);
  impl_->cap = impl_->options.max_connections;
  impl_->slow.emplace(std::max(1, impl_->options.slow_threads));
  error_code ec;
  impl_->spare.open(tcp::v4(), ec);  // without it descriptors only run out a little sooner
  impl_->accept();
  if (impl_->stopping) net::post(impl_->io, [this] { impl_->shut(); });
  std::vector<std::thread> threads;
  try {
    for (int i = 1; i < impl_->options.io_threads; ++i) threads.emplace_back([this] { impl_->run(); });
  } catch (std::system_error const&) {
    // Fewer threads than planned still serve.
  }
  impl_->run();
  for (auto& t : threads) t.join();
  impl_->slow->join();
  return impl_->failure;
}

void Listener::stop() {
  if (impl_->stopping.exchange(true)) return;
  net::post(impl_->io, [this] { impl_->shut(); });
}

// ---------------------------------------------------------------- requests and replies

std::string Request::header(std::string_view name) const {
  for (auto const& [k, v] : fields)
    if (same_name(k, name)) return v;
  return {};
}

std::string Reply::header(std::string_view name) const {
  for (auto const& [k, v] : headers)
    if (k == name) return v;
  return {};
}

Reply Options::default_malformed() {
  Reply r;
  r.status = 400;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  r.body = "bad request\n";
  return r;
}

// ---------------------------------------------------------------- without a socket

namespace {

// Hands the parser what `in` holds, up to the header's or the message's end;
// running out of bytes before that is the peer's close.
void feed(Parser& parser, std::string_view& in, bool header_only, error_code& ec) {
  while (!(header_only ? parser.is_header_done() : parser.is_done())) {
    auto const n = parser.put(net::buffer(in.data(), in.size()), ec);
    in.remove_prefix(n);
    // A body's part takes what there is without asking for more: no progress
    // is the end of the bytes as well.
    if (ec == http::error::need_more || (!ec && n == 0)) {
      ec = {};
      if (n > 0) continue;
      ec = parser.got_some() ? http::error::partial_message : http::error::end_of_stream;
    }
    if (ec) return;
  }
}

}  // namespace

std::string answer_bytes(Options const& options, Handler const& handler, std::string_view in) {
  std::ostringstream out;
  for (;;) {
    Parser parser;
    prepare(parser);
    error_code ec;
    feed(parser, in, true, ec);
    if (!ec) ec = limit_body(options, parser);
    if (!ec) feed(parser, in, false, ec);
    auto const what = outcome(parser, ec);
    if (what == Outcome::gone) break;
    if (what == Outcome::malformed) {
      out << to_response(options.malformed(), false);
      break;
    }
    auto& msg = parser.get();
    bool const head = msg.method() == http::verb::head;
    bool const keep = !ec && msg.keep_alive();
    auto reply = handler(to_request(msg, ec, ""));
    if (reply.hold) {
      out << stream_header(reply).base() << beast::buffers_to_string(http::make_chunk(net::buffer(reply.body)));
      break;
    }
    auto const res = to_response(std::move(reply), keep);
    if (head) out << res.base();
    else out << res;
    if (!keep) break;
  }
  return out.str();
}

}  // namespace http_core
