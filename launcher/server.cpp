#include "server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/version.hpp>
#include <chrono>
#include <thread>

// Before 1.81 a body that arrives in the same read as its header passes the body limit.
static_assert(BOOST_VERSION >= 108100, "Boost 1.81 or later is needed (libboost1.81-dev)");

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

struct Listener::Impl {
  net::io_context io;
  tcp::acceptor acceptor{io};
  std::string address;
};

namespace {

// Lets the peer read the answer before the socket goes: closing with unread
// input would reset the connection and lose the answer in flight.
void close_gently(tcp::socket& socket) {
  error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  char sink[4096];
  for (std::size_t drained = 0; !ec && drained < (1u << 20);)
    drained += socket.read_some(net::buffer(sink), ec);
  socket.close(ec);
}

void hold_stream(tcp::socket& socket, Site const& site, Reply const& reply) {
  http::response<http::empty_body> res{http::status::ok, 11};
  for (auto const& [k, v] : reply.headers) res.set(k, v);
  res.chunked(true);
  http::response_serializer<http::empty_body> sr{res};
  error_code ec;
  http::write_header(socket, sr, ec);
  if (!ec) net::write(socket, http::make_chunk(net::buffer(reply.body)), ec);
  if (ec) return;
  // The page has gone when its connection ends: a blocking read returns then.
  site.alive->hold([&] {
    char sink[512];
    error_code rc;
    while (!rc) socket.read_some(net::buffer(sink), rc);
  });
}

void serve_connection(tcp::socket& socket, Site const& site) {
  error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  boost::beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(save_limit);
    http::read(socket, buffer, parser, ec);
    if (ec == http::error::end_of_stream || !parser.is_header_done()) {
      if (ec && ec != http::error::end_of_stream && ec != net::error::eof &&
          ec != net::error::connection_reset) {
        // A request that can't be parsed gets the one plain answer.
        http::response<http::string_body> res{http::status::bad_request, 11};
        res.set(http::field::content_type, "text/plain; charset=utf-8");
        res.set("X-Content-Type-Options", "nosniff");
        res.set(http::field::connection, "close");
        res.body() = "bad request\n";
        res.prepare_payload();
        error_code wc;
        http::write(socket, res, wc);
      }
      close_gently(socket);
      return;
    }
    auto const& msg = parser.get();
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
    req.body_ok = !ec;
    if (req.body_ok) req.body = msg.body();

    Reply const reply = handle(site, req);
    if (reply.hold) {
      hold_stream(socket, site, reply);
      socket.close(ec);
      return;
    }
    bool const keep = req.body_ok && msg.keep_alive();
    http::response<http::string_body> res{static_cast<http::status>(reply.status), 11};
    for (auto const& [k, v] : reply.headers) res.set(k, v);
    res.keep_alive(keep);
    res.body() = reply.body;
    res.prepare_payload();
    if (msg.method() == http::verb::head) {
      http::response_serializer<http::string_body> sr{res};
      http::write_header(socket, sr, ec);
    } else {
      http::write(socket, res, ec);
    }
    if (ec) return;
    if (!keep) {
      close_gently(socket);
      return;
    }
  }
}

// A connection's thread: whatever goes wrong in it (memory running out) ends
// that connection only; an exception left to escape would end the process.
void session(tcp::socket socket, Site const& site) {
  try {
    serve_connection(socket, site);
  } catch (std::exception const&) {
  }
}

// Running short of descriptors or memory passes, and so does a connection that
// its peer reset before it was accepted (Windows reports that from accept
// itself). Only a broken listener ends serving.
bool transient(error_code const& ec) {
  return ec == net::error::connection_aborted || ec == net::error::connection_reset ||
         ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
         ec == net::error::no_memory || ec == net::error::try_again || ec == net::error::interrupted ||
         ec == boost::system::errc::too_many_files_open_in_system;
}

}  // namespace

Listener::Listener() : impl_(std::make_unique<Impl>()) {}
Listener::~Listener() = default;

std::error_code Listener::open() {
  error_code ec;
  tcp::endpoint const at{net::ip::make_address_v4("127.0.0.1"), 0};
  impl_->acceptor.open(at.protocol(), ec);
  if (!ec) impl_->acceptor.bind(at, ec);
  if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
  tcp::endpoint bound;
  if (!ec) bound = impl_->acceptor.local_endpoint(ec);
  if (!ec) impl_->address = "127.0.0.1:" + std::to_string(bound.port());
  return ec;
}

std::string Listener::address() const { return impl_->address; }

std::error_code Listener::serve(Site const& site) {
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    tcp::socket socket{impl_->io};
    error_code ec;
    impl_->acceptor.accept(socket, ec);
    if (ec) {
      if (!transient(ec)) return ec;
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(1000));
      continue;
    }
    pause = std::chrono::milliseconds(5);
    try {
      std::thread(session, std::move(socket), std::cref(site)).detach();
    } catch (std::exception const&) {
      // No thread to spare: this connection is dropped, the server goes on.
    }
  }
}
