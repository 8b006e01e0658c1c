#include "probe.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <istream>
#include <nlohmann/json.hpp>
#include <vector>

#include "window.h"

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

// The answer's status line and header lines (each without its line end), or nothing when
// none came within `wait`: a listener that takes the connection and never answers is no
// page either.
std::vector<std::string> ask(unsigned short port, std::string const& request,
                             std::chrono::milliseconds wait) {
  net::io_context io;
  tcp::socket socket(io);
  net::streambuf got;
  bool header = false;
  socket.async_connect({net::ip::make_address_v4("127.0.0.1"), port}, [&](error_code ec) {
    if (ec) return;
    net::async_write(socket, net::buffer(request), [&](error_code ec, std::size_t) {
      if (ec) return;
      net::async_read_until(socket, got, "\r\n\r\n", [&](error_code ec, std::size_t) { header = !ec; });
    });
  });
  io.run_for(wait);
  std::vector<std::string> lines;
  if (!header) return lines;
  std::istream in(&got);
  std::string line;
  while (std::getline(in, line) && line != "\r") lines.push_back(line.substr(0, line.size() - 1));
  return lines;
}

std::string head(std::string const& method, unsigned short port, std::string const& target) {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: close\r\n";
}

}  // namespace

bool answers_as_page(unsigned short port, std::string const& prefix) {
  // A loaded machine (or Wine) can take a second or two to answer even its own user.
  auto const lines = ask(port, head("HEAD", port, prefix + "alive") + "\r\n", std::chrono::seconds(2));
  if (lines.empty() || lines.front().rfind("HTTP/1.1 405", 0) != 0) return false;
  for (auto const& line : lines)
    if (line == "Allow: GET") return true;
  return false;
}

bool brought_forward(unsigned short port, std::string const& prefix, std::string const& display) {
  // A display's name that is no UTF-8 is sent as one that names no display.
  auto const body =
      nlohmann::json{{"display", display}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto const request = head("POST", port, prefix + forward_endpoint) + "Content-Type: application/json\r\n" +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // The launcher waits up to two seconds for another such request, then a second and a
  // half for a window manager to grant this one.
  auto const lines = ask(port, request, std::chrono::seconds(5));
  return !lines.empty() && lines.front().rfind("HTTP/1.1 204", 0) == 0;
}
