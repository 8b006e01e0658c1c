// The page server over HTTP: the shared HTTP core (http_core.h) listening on
// loopback and answering with handle() (handler.h), under the launcher's rules for
// the core: a store's own body limit, its writes on a thread of their own, the
// launcher's plain 400 for bytes that are no request.
#pragma once
#include <string>
#include <string_view>
#include <system_error>

#include "handler.h"
#include "http_core.h"

class Listener {
 public:
  // Listens on 127.0.0.1 at a port the system picks, and learns which.
  std::error_code open();
  std::string address() const;  // "127.0.0.1:port", once open() succeeded
  // Serves until accepting fails for good; returns that error.
  std::error_code serve(Site const& site);

 private:
  http_core::Listener core_;
};

// The most connections held open at once (fewer once the process has run out
// of descriptors); one more sheds the oldest that is only waiting on its peer.
using http_core::max_connections;

// What the server sends back to a peer that sent `bytes` and then closed its
// side: the same parser, handle() and answers as a connection, with no socket.
std::string answer_bytes(Site const& site, std::string_view bytes);
