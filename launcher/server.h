// The HTTP/1.1 side of the page server: a loopback listener whose connections
// are carried by a small pool of threads and answered by handle() (handler.h).
// Each connection has time limits for its request and a bounded share of
// memory; a flood of them sheds the oldest so the page always gets in.
// Beast stays inside server.cpp.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "handler.h"

class Listener {
 public:
  Listener();
  ~Listener();
  Listener(Listener const&) = delete;
  Listener& operator=(Listener const&) = delete;

  // Listens on 127.0.0.1 at a port the system picks, and learns which.
  std::error_code open();
  std::string address() const;  // "127.0.0.1:port", once open() succeeded
  // Serves until accepting fails for good; returns that error.
  std::error_code serve(Site const& site);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The most connections held open at once (fewer once the process has run out
// of descriptors); one more sheds the oldest that is only waiting on its peer.
constexpr std::size_t max_connections = 128;

// What the server sends back to a peer that sent `bytes` and then closed its
// side: the same parser, handle() and answers as a connection, with no socket.
std::string answer_bytes(Site const& site, std::string_view bytes);
