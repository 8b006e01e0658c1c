#include "probe.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <istream>

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

bool answers_as_page(unsigned short port, std::string const& prefix) {
  net::io_context io;
  tcp::socket socket(io);
  auto const address = "127.0.0.1:" + std::to_string(port);
  auto const ask = "HEAD " + prefix + "alive HTTP/1.1\r\nHost: " + address + "\r\nConnection: close\r\n\r\n";
  net::streambuf got;
  bool header = false;
  socket.async_connect({net::ip::make_address_v4("127.0.0.1"), port}, [&](error_code ec) {
    if (ec) return;
    net::async_write(socket, net::buffer(ask), [&](error_code ec, std::size_t) {
      if (ec) return;
      net::async_read_until(socket, got, "\r\n\r\n", [&](error_code ec, std::size_t) { header = !ec; });
    });
  });
  // A listener that takes the connection and never answers is no page either.
  io.run_for(std::chrono::seconds(1));
  if (!header) return false;
  std::istream in(&got);
  std::string line;
  std::getline(in, line);
  if (line.rfind("HTTP/1.1 405", 0) != 0) return false;
  while (std::getline(in, line) && line != "\r")
    if (line == "Allow: GET\r") return true;
  return false;
}
