// The static file handler over a carried tree, as plain functions from a request
// to a reply: the launcher serves the game below its page prefix with it, the board
// (with --game) at its root. With the plain answers and the policy headers both give.
#pragma once
#include <string>
#include <string_view>

#include "game_tree.h"
#include "http_core.h"

using Request = http_core::Request;
using Reply = http_core::Reply;

// A plain-text answer: `text` and a line end.
Reply error_reply(int status, std::string const& text);
// What every answer carries: no type guessing, no framing, no referrer.
void add_policy(Reply& r);

// The decoded form of a path as sent; false for a broken escape.
bool percent_decode(std::string_view in, std::string& out);

// The subtree of `files` mounted at `prefix` ("/" or "/token/"): `path` is the
// request's decoded path, `raw` as sent, `query` what followed its '?'. Read with
// GET or HEAD only: the caller refuses other methods first.
Reply route_files(GameTree const& files, std::string_view prefix, Request const& req, std::string const& path,
                  std::string_view raw, std::string_view query);
