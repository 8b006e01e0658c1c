#include "handler.h"

#include <cctype>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "args.h"
#include "files.h"
#include "platform.h"

namespace {

// ---------------------------------------------------------------- answers

Reply bad_request() { return error_reply(400, "bad request"); }

// ---------------------------------------------------------------- page and stores

Reply page(Site const& site) {
  std::vector<Handed> records;
  for (auto const& store : stores) {
    Handed record;
    // A record that is there but can't be read now (no descriptor to spare) is not
    // handed on as an empty one: the page's next store would replace it.
    if (!read_record(site.data_folder, store, record.text, &record.healing))
      return error_reply(503, std::string("read ") + store.file + ": try again");
    records.push_back(std::move(record));
  }
  unsigned char random[16];
  if (platform::secure_random(random, sizeof random)) return error_reply(500, "draw the page's nonce");
  auto const nonce = token_text(random);
  // The page may reach one board: the one given at start, else the one its player chose.
  std::string board_base, board_origin;
  auto const board = site.board.empty() ? chosen_board(records[store_named("world") - stores].text) : site.board;
  if (board.empty() || !board_fault(board, board_base, board_origin).empty()) board_origin.clear();
  Reply r;
  r.headers = {{"Content-Type", "text/html; charset=utf-8"},
               {"Content-Security-Policy", page_policy(nonce, board_origin)}};
  r.body = site.page;
  auto const at = r.body.find("</head>");
  if (at != std::string::npos) r.body.insert(at, bootstrap(records, nonce, site.board));
  return r;
}

// The store a decoded path names, or none.
Store const* store_at(Site const& site, std::string_view path) {
  std::string_view const prefix = site.prefix;
  if (path.substr(0, prefix.size()) != prefix) return nullptr;
  return store_named(path.substr(prefix.size()));
}

// The decoded path of a target as sent (query left out), or false.
bool target_path(std::string_view target, std::string& path) {
  auto const raw = target.substr(0, target.find('?'));
  return !raw.empty() && raw.front() == '/' && percent_decode(raw, path);
}

// The revision a write is based on: "base=<16 hex digits>" in the query; "" for a write
// based on none (an app shell's, a tool's), which replaces whatever is stored.
bool write_base(std::string_view target, std::string& base) {
  auto const mark = target.find('?');
  base.clear();
  if (mark == std::string_view::npos) return true;
  auto const query = target.substr(mark + 1);
  if (query.substr(0, 5) != "base=" || query.size() != 21) return false;
  for (char c : query.substr(5))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  base = std::string(query.substr(5));
  return true;
}

// A write of one store's record. The answer names the record's revision after it
// (X-Solvane-Revision): the new one, or with 409 the stored one that the write was not
// based on. A failure answers with the reason and, in X-Solvane-Cause, what the player
// is told: full (507), readonly or other (500).
Reply store(Site const& site, Request const& req, Store const& store) {
  std::string base;
  if (!req.body_ok || req.body.size() > store.limit || req.method != "POST" || !valid_json(req.body) ||
      !write_base(req.target, base))
    return bad_request();
  std::string what, revision;
  auto const ec = write_record(site.data_folder, store, req.body, what, base, &revision);
  Reply r;
  if (ec == stale_write()) {
    r = error_reply(409, what + ": " + ec.message());
  } else if (ec) {
    std::string const cause = cause_name(ec);
    r = error_reply(cause == "full" ? 507 : 500, what + ": " + ec.message());
    r.headers.emplace_back("X-Solvane-Cause", cause);
    return r;
  } else {
    r.status = 204;
  }
  r.headers.emplace_back("X-Solvane-Revision", revision);
  return r;
}

// A second start on the data folder, which would open a window over this one's: 204 once
// the window is in front, else 409 with why not, and the second start opens a window.
Reply forward(Site const& site, Request const& req) {
  // A display's name is short: nothing longer is read.
  if (!req.body_ok || req.method != "POST" || req.body.size() > 1024) return bad_request();
  auto const asked = nlohmann::json::parse(req.body, nullptr, false);
  if (!asked.is_object() || !asked.contains("display") || !asked["display"].is_string()) return bad_request();
  auto const why =
      site.window ? site.window->bring_forward(asked["display"].get<std::string>()) : "no window opened";
  if (!why.empty()) return error_reply(409, why);
  Reply r;
  r.status = 204;
  return r;
}

// Reached only by a process of this user that holds the token: the page's own posts.
bool is_forward(Site const& site, std::string_view path) { return path == site.prefix + forward_endpoint; }

Reply route(Site const& site, Request const& req) {
  auto const mark = req.target.find('?');
  std::string_view const target = req.target;
  auto const raw = target.substr(0, mark);
  auto const query = mark == std::string::npos ? std::string_view() : target.substr(mark + 1);
  std::string path;
  if (raw.empty() || raw.front() != '/' || !percent_decode(raw, path)) return bad_request();
  if (path == site.prefix) return page(site);
  if (auto const* s = store_at(site, path)) return store(site, req, *s);
  if (is_forward(site, path)) return forward(site, req);
  if (path == site.prefix + "alive") {
    Reply r;
    r.headers = {{"Content-Type", "text/event-stream"}};
    r.body = "retry: 1000\n\n";
    // Counted from the stream's first bytes out until the page goes.
    r.hold = [alive = site.alive] { return std::make_shared<Alive::Stream>(*alive); };
    return r;
  }
  return route_files(*site.files, site.prefix, req, path, raw, query);
}

// ---------------------------------------------------------------- what each address takes

// True when a Content-Type value names `type`, whatever parameters follow.
bool media_type_is(std::string_view value, std::string_view type) {
  value = value.substr(0, value.find(';'));
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.size() != type.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(value[i])) != type[i]) return false;
  return true;
}

Reply not_allowed(char const* allow) {
  auto r = error_reply(405, "method not allowed");
  r.headers.emplace_back("Allow", allow);
  return r;
}

// The method policy, before any route runs: a store and the window's forward take only
// JSON posts of the page's own origin or of no page (a form, a beacon or another origin's
// page can't send those), the alive stream only GET, and everything else is read with GET
// or HEAD.
std::optional<Reply> refused(Site const& site, Request const& req) {
  std::string path;
  if (!target_path(req.target, path)) return std::nullopt;  // route answers 400
  // Every store's endpoint (store_at) is guarded alike.
  if (store_at(site, path) || is_forward(site, path)) {
    if (req.method != "POST") return not_allowed("POST");
    bool const own_page = (req.origin.empty() || req.origin == "http://" + site.address) &&
                          (req.fetch_site.empty() || req.fetch_site == "same-origin");
    if (!own_page || !media_type_is(req.content_type, "application/json")) return error_reply(403, "forbidden");
    return std::nullopt;
  }
  if (path == site.prefix + "alive") {
    if (req.method != "GET") return not_allowed("GET");
    return std::nullopt;
  }
  if (req.method != "GET" && req.method != "HEAD") return not_allowed("GET, HEAD");
  return std::nullopt;
}

}  // namespace

std::size_t body_limit(Site const& site, std::string_view target) {
  std::string path;
  auto const* s = target_path(target, path) ? store_at(site, path) : nullptr;
  return s ? s->limit : save_limit;
}

bool is_store_endpoint(Site const& site, std::string_view target) {
  std::string path;
  return target_path(target, path) && store_at(site, path);
}

Reply handle(Site const& site, Request const& req) {
  Reply r;
  // Before anything else: a page on another site may reach this port, but it
  // can't make its browser send this exact Host (DNS rebinding).
  if (!req.one_host || req.host != site.address) {
    r = error_reply(403, "forbidden");
  } else {
    if (!req.body_ok) r = bad_request();
    else if (auto no = refused(site, req)) r = std::move(*no);
    else r = route(site, req);
    r.headers.insert(r.headers.begin(), {"Cache-Control", "no-store"});
  }
  add_policy(r);
  return r;
}

Reply malformed() {
  auto r = bad_request();
  add_policy(r);
  return r;
}

std::string token_text(unsigned char const (&bytes)[16]) {
  static char const digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
