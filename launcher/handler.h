// The page server's rules as plain functions from a request to a reply, with no
// socket: the root handler, the page with its bootstrap, the stores and files, a second
// start's request to bring the window forward.
// server.cpp carries requests and replies over HTTP.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "alive.h"
#include "bootstrap.h"
#include "files.h"  // Request and Reply, the HTTP core's
#include "game_tree.h"
#include "store.h"
#include "window.h"

// What the root handler holds, fixed before the server starts.
struct Site {
  std::string address;    // "127.0.0.1:port", the only Host answered
  std::string prefix;     // "/" + token + "/"
  std::string page;       // index.html as carried
  std::string data_folder;  // where the stores keep their files (store.h)
  Alive* alive = nullptr;
  GameTree const* files = nullptr;
  std::string board;      // the world board given at start (--board, SOLVANE_BOARD), or ""
  BrowserWindow const* window = nullptr;  // the window opened at start, or none
};

// The largest body the server reads for a request to `target` (still encoded, as sent):
// a store's own limit for its endpoint, save_limit for anything else.
std::size_t body_limit(Site const& site, std::string_view target);
// Whether `target` (still encoded, as sent) names a store's endpoint: "<prefix>save",
// "<prefix>runs", "<prefix>rivers" (the store table in store.cpp).
bool is_store_endpoint(Site const& site, std::string_view target);

Reply handle(Site const& site, Request const& req);
// The answer to bytes that are no HTTP request, sent just before the server closes.
Reply malformed();

std::string token_text(unsigned char const (&bytes)[16]);
