// The board's HTTP API, version 1 (see api.h): routes, bodies read as JSON the way the rules'
// JSON.parse reads them (with a depth limit), the players' credentials, CORS, and answers
// built from the store. Every error is {"error": "..."} with a 4xx for bad input; a 503 only
// when the database or the workers cannot take the request now. Never touches a socket.
#include "api.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "claims.h"
#include "metrics.h"
#include "sql.h"
#include "store.h"

using json = nlohmann::json;

namespace {

// ---------------------------------------------------------------------------------------
// JSON read as JSON.parse reads it

struct TooDeep {};

// The text with every invalid UTF-8 sequence replaced by U+FFFD, as a UTF-8 decoder hands
// it to a script.
std::string repaired(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    if (auto const n = store::utf8_at(s.substr(i), c)) out.append(s.substr(i, n)), i += n;
    else out += "\xEF\xBF\xBD", i += 1;
  }
  return out;
}

int hex_digit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

bool hex4(std::string_view s, std::size_t at, unsigned& v) {
  if (at + 4 > s.size()) return false;
  v = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    int const d = hex_digit(s[k]);
    if (d < 0) return false;
    v = v << 4 | static_cast<unsigned>(d);
  }
  return true;
}

// Whether `t` is one number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool json_number(std::string_view t) {
  std::size_t i = 0;
  auto const digits = [&] {
    auto const from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') ++i;
  else if (!digits()) return false;
  if (i < t.size() && t[i] == '.' && (++i, !digits())) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// What nlohmann refuses and JSON.parse takes, made into what both take alike: a lone
// surrogate escape (a script's string may hold one) becomes U+FFFD, a number too large
// for a double (a script reads Infinity) becomes 0. Only for reading; nothing stores it.
std::string script_compatible(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool in_string = false;
  for (std::size_t i = 0; i < s.size();) {
    char const c = s[i];
    if (in_string) {
      if (c == '"') in_string = false;
      if (c == '\\' && i + 1 < s.size()) {
        unsigned u = 0, low = 0;
        if (s[i + 1] == 'u' && hex4(s, i + 2, u) && u >= 0xD800 && u <= 0xDFFF) {
          bool const pair = u < 0xDC00 && s.substr(i + 6, 2) == "\\u" && hex4(s, i + 8, low) &&
                            low >= 0xDC00 && low <= 0xDFFF;
          if (pair) out.append(s.substr(i, 12)), i += 12;
          else out += "\\ufffd", i += 6;
          continue;
        }
        out.append(s.substr(i, 2));
        i += 2;
        continue;
      }
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t j = i + 1;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.' || s[j] == 'e' ||
                              s[j] == 'E' || s[j] == '+' || s[j] == '-'))
        ++j;
      std::string const token(s.substr(i, j - i));
      if (json_number(token) && std::isinf(std::strtod(token.c_str(), nullptr))) out += '0';
      else out += token;
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// The body as JSON, or nullopt with `fault` saying why not.
// A body nests no deeper than `depth_max` (the rules' claim depth, as the verifier reads a claim).
std::optional<json> read_json(std::string_view text, int depth_max, std::string& fault) {
  // A script reads neither a byte-order mark before the value nor a NUL byte anywhere in it;
  // nlohmann skips the first and stops at the second.
  if (text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos) {
    fault = "not JSON";
    return std::nullopt;
  }
  auto const compatible = script_compatible(repaired(text));
  try {
    // The depth a container starts at counts the containers around it.
    auto j = json::parse(compatible, [depth_max](int depth, json::parse_event_t event, json&) {
      bool const opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
      if (opens && depth >= depth_max) throw TooDeep{};
      return true;
    });
    return j;
  } catch (TooDeep const&) {
    fault = "nested deeper than " + std::to_string(depth_max);
  } catch (json::exception const&) {
    fault = "not JSON";
  }
  return std::nullopt;
}

std::string dumped(json const& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// ---------------------------------------------------------------------------------------
// Requests and replies

// An answer whose body ends its line already.
http_core::Reply reply_line(int status, std::string line) {
  http_core::Reply r;
  r.status = status;
  r.headers.reserve(4);
  r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  r.headers.emplace_back("Cache-Control", "no-store");
  r.body = std::move(line);
  return r;
}

http_core::Reply reply_text(int status, std::string body) {
  body += '\n';
  return reply_line(status, std::move(body));
}

http_core::Reply reply(int status, json const& body) { return reply_text(status, dumped(body)); }

http_core::Reply error(int status, std::string const& message) { return reply(status, {{"error", message}}); }

http_core::Reply later(int status, std::string const& message, std::int64_t seconds) {
  auto r = error(status, message);
  r.headers.emplace_back("Retry-After", std::to_string(seconds));
  return r;
}

std::string decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

struct Target {
  std::vector<std::string> parts;  // the path's segments, decoded
  std::vector<std::pair<std::string, std::string>> query;

  std::optional<std::string> param(std::string const& name) const {
    for (auto const& [k, v] : query)
      if (k == name) return v;
    return std::nullopt;
  }
};

Target target_of(std::string const& raw) {
  Target t;
  auto const q = raw.find('?');
  std::string_view const path = std::string_view(raw).substr(0, q);
  for (std::size_t i = 0; i < path.size();) {
    auto j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) t.parts.push_back(decoded(path.substr(i, j - i)));
    i = j + 1;
  }
  if (q != std::string::npos) {
    std::string_view rest = std::string_view(raw).substr(q + 1);
    while (!rest.empty()) {
      auto amp = rest.find('&');
      auto const pair = rest.substr(0, amp);
      auto const eq = pair.find('=');
      t.query.emplace_back(decoded(pair.substr(0, eq)), eq == std::string_view::npos ? "" : decoded(pair.substr(eq + 1)));
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
  }
  return t;
}

// A whole number lo..hi written in plain digits, or nullopt.
std::optional<std::int64_t> whole(std::string const& s, std::int64_t lo, std::int64_t hi) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  auto const v = std::stoll(s);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

bool real_date(std::string const& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  auto const y = whole(s.substr(0, 4), 1970, 9999), m = whole(s.substr(5, 2), 1, 12), d = whole(s.substr(8, 2), 1, 31);
  if (!y || !m || !d) return false;
  bool const leap = *y % 4 == 0 && (*y % 100 != 0 || *y % 400 == 0);
  int const days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return *d <= days[*m - 1];
}

// What a script's \s matches, which the rules' river decoder drops from a code.
bool script_space(char32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string without_spaces(std::string const& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    auto const got = store::utf8_at(std::string_view(s).substr(i), c);
    auto const n = got ? got : 1;  // a byte of no UTF-8 is kept, for the decoder to refuse
    if (!got || !script_space(c)) out.append(s, i, n);
    i += n;
  }
  return out;
}

// An id the board made: 32 hex digits. Anything else names nothing, and never reaches a statement.
bool an_id(std::string const& s) {
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Text shaped as a river code (the decoder's own judgement comes later, where it matters), so
// that nothing else reaches a statement.
bool code_shaped(std::string const& s) {
  return s.size() > 5 && s.size() <= 4096 && s.compare(0, 3, "SVR") == 0 &&
         s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
}

// Boards' answers kept at once (each up to 100 rows, about 18 KB).
constexpr std::size_t rendered_max = 256;

char const* const credential_help = "send Authorization: Bearer <secret> with the secret POST /v1/players gave";

}  // namespace

// ---------------------------------------------------------------------------------------

struct Board::Impl {
  BoardOptions options;
  store::Limits limits;
  std::mutex pool_mutex;
  std::vector<std::unique_ptr<store::Store>> pool;  // connections not in use
  std::unique_ptr<Claims> claims;

  // Boards' answers as rendered, by board and limit, each with the board's version read
  // before and after its rows: one is served only while the database still has that
  // version, so a change made by any instance is seen by the next read everywhere.
  struct Rendered {
    std::int64_t version = 0;
    std::string text;
  };
  std::mutex rendered_mutex;
  std::unordered_map<std::string, Rendered> rendered;

  // One connection for one request, back in the pool afterwards unless it failed for good.
  struct Pooled {
    Impl& impl;
    std::unique_ptr<store::Store> db;
    bool broken = false;
    Pooled(Impl& i, std::unique_ptr<store::Store> d) : impl(i), db(std::move(d)) {}
    Pooled(Pooled&&) = default;
    store::Store* operator->() { return db.get(); }
    ~Pooled() {
      if (broken || !db) return;
      std::lock_guard<std::mutex> lock(impl.pool_mutex);
      impl.pool.push_back(std::move(db));
    }
  };
  Pooled connection() {
    {
      std::lock_guard<std::mutex> lock(pool_mutex);
      if (!pool.empty()) {
        auto db = std::move(pool.back());
        pool.pop_back();
        return Pooled(*this, std::move(db));
      }
    }
    return Pooled(*this, std::make_unique<store::Store>(sql::open(options.db)));
  }

  http_core::Reply route(http_core::Request const& req, std::string& route_name);
  std::optional<store::Player> player(http_core::Request const& req, Pooled& db);

  http_core::Reply add_player(http_core::Request const& req, Pooled& db);
  http_core::Reply add_claim(http_core::Request const& req, store::Player const& who, Pooled& db);
  http_core::Reply board(std::string const& name, Target const& t, Pooled& db);
  http_core::Reply publish(http_core::Request const& req, store::Player const& who, Pooled& db);
};

namespace {

json claim_json(store::Claim const& c, bool whole_claim) {
  json j{{"id", c.id}, {"status", c.status == "malformed" ? "refused" : c.status}};
  if (c.status == "malformed") j["reason"] = "not a claim: " + c.reason;
  else if (c.status == "refused") j["reason"] = c.reason;
  if (c.status == "accepted") {
    j["score"] = c.score;
    j["won"] = c.won;
    j["boards"] = json::parse(c.boards, nullptr, false);
  }
  if (whole_claim) {
    j["player"] = c.player_name;
    j["at"] = store::time_of(c.arrived);
  }
  return j;
}

// The claim's answer with the stored claim in it as its text: the rules' own form once
// confirmed (without what a client added), else the text as it was sent, which JSON.parse
// takes whatever nlohmann would make of it.
std::string with_claim(json const& j, store::Claim const& c) {
  auto text = dumped(j);
  text.pop_back();
  return text + ",\"claim\":" + (c.form.empty() ? c.body : c.form) + "}";
}

json river_json(store::River const& r) {
  return {{"code", r.code}, {"name", r.name}, {"author", r.author.empty() ? json(nullptr) : json(r.author)},
          {"plays", r.plays}, {"votes", r.votes}, {"at", store::time_of(r.at)}};
}

}  // namespace

std::optional<store::Player> Board::Impl::player(http_core::Request const& req, Pooled& db) {
  auto const& a = req.authorization;
  if (a.size() < 7 || (a.compare(0, 7, "Bearer ") != 0 && a.compare(0, 7, "bearer ") != 0)) return std::nullopt;
  auto secret = a.substr(7);
  while (!secret.empty() && secret.back() == ' ') secret.pop_back();
  if (secret.empty()) return std::nullopt;
  return db->player_by_secret(secret);
}

http_core::Reply Board::Impl::add_player(http_core::Request const& req, Pooled& db) {
  std::string fault;
  auto const body = read_json(req.body, claims->rules().claim_depth, fault);
  if (!body) return error(400, "input: " + fault);
  if (!body->is_object()) return error(400, "input: not a JSON object");
  auto const name = body->find("name");
  if (name == body->end()) return error(400, "name: missing");
  if (!name->is_string()) return error(400, "name: not text");
  store::Name n;
  if (auto const bad = store::name_fault(name->get<std::string>(), n); !bad.empty()) return error(400, bad);
  // Behind the reverse proxy every peer is the proxy: it names the player's address.
  auto address = req.peer;
  auto const real = req.header("X-Real-IP");
  bool const an_address = !real.empty() && real.size() <= 45 &&
                          real.find_first_not_of("0123456789abcdefABCDEF.:") == std::string::npos;
  if ((address == "127.0.0.1" || address == "::1") && an_address) address = real;
  store::Player p;
  std::string secret;
  store::Limited limited;
  switch (db->add_player(n, address, limits, p, secret, limited)) {
    case store::Store::Made::taken_name: return error(409, "name: already taken");
    case store::Store::Made::limited:
      return later(429, "too many new players from this address; try again later", limited.retry_after);
    case store::Store::Made::made: break;
  }
  return reply(201, {{"id", p.id}, {"secret", secret}, {"name", p.name}});
}

http_core::Reply Board::Impl::add_claim(http_core::Request const& req, store::Player const& who, Pooled& db) {
  std::string fault;
  auto const body = read_json(req.body, claims->rules().claim_depth, fault);
  if (!body) return error(400, "input: " + fault);
  if (!body->is_object()) return error(400, "input: not a JSON object");
  // A gentle river flows slower than the rivers every board ranks: its games are the player's
  // own, and are refused before they are stored.
  if (auto const m = body->find("mode"); m != body->end() && *m == "gentle")
    return error(422, "mode: a gentle river's game goes on no board");
  if (!claims->reserve()) return later(503, "too many claims are waiting to be confirmed; try again shortly", 5);
  auto how = store::Store::Added::fresh;
  store::Limited limited;
  std::optional<store::Claim> c;
  try {
    c = db->add_claim(who.id, repaired(req.body), store::sha256_hex(dumped(*body)), limits, how, limited);
  } catch (...) {
    claims->release();
    throw;
  }
  if (how != store::Store::Added::fresh) claims->release();
  if (how == store::Store::Added::gone) return error(401, "no player has that secret any more");
  if (how == store::Store::Added::limited)
    return later(429, "too many claims in a minute; try again later", limited.retry_after);
  if (how == store::Store::Added::fresh && claims->submit(c->id, options.wait_ms)) c = db->claim(c->id);
  if (!c) return error(404, "the claim was removed with its player");
  if (c->status == "malformed") return error(400, c->reason);
  return reply(c->status == "pending" ? 202 : 200, claim_json(*c, false));
}

http_core::Reply Board::Impl::board(std::string const& name, Target const& t, Pooled& db) {
  std::int64_t limit = 100;
  if (auto const l = t.param("limit")) {
    auto const v = whole(*l, 1, 100);
    if (!v) return error(400, "limit: not a whole number 1..100");
    limit = *v;
  }
  auto const around = t.param("around");
  auto const rendering = [&](std::vector<store::Row> const& found) {
    json rows = json::array();
    for (auto const& r : found)
      rows.push_back({{"rank", r.rank}, {"player", r.player}, {"name", r.name}, {"score", r.score}, {"won", r.won},
                      {"claim", r.claim}, {"at", store::time_of(r.at)}});
    return dumped({{"board", name}, {"rows", rows}, {"total", db->board_total(name)}});
  };
  if (around) {
    auto got = an_id(*around) ? db->board_around(name, *around, limit) : std::nullopt;
    if (!got) return error(404, "that player has no row on this board");
    return reply_text(200, rendering(*got));
  }
  auto const key = name + "?" + std::to_string(limit);
  auto const version = db->board_version(name);
  {
    std::lock_guard<std::mutex> lock(rendered_mutex);
    if (auto const it = rendered.find(key); it != rendered.end() && it->second.version == version)
      return reply_line(200, it->second.text);
  }
  auto text = rendering(db->board_rows(name, limit)) + "\n";
  // A change committed while the rows were read may or may not be in them: kept only when none was.
  if (db->board_version(name) == version) {
    std::lock_guard<std::mutex> lock(rendered_mutex);
    // Boards are unbounded in number (a date or a river each): the copies are too, once too many.
    if (rendered.size() >= rendered_max && !rendered.count(key)) rendered.clear();
    rendered[key] = {version, text};
  }
  return reply_line(200, std::move(text));
}

http_core::Reply Board::Impl::publish(http_core::Request const& req, store::Player const& who, Pooled& db) {
  std::string fault;
  auto const body = read_json(req.body, claims->rules().claim_depth, fault);
  if (!body) return error(400, "input: " + fault);
  if (!body->is_object()) return error(400, "input: not a JSON object");
  auto const code = body->find("code"), name = body->find("name");
  if (code == body->end()) return error(400, "code: missing");
  if (!code->is_string()) return error(400, "code: not a river code");
  if (name == body->end()) return error(400, "name: missing");
  if (!name->is_string()) return error(400, "name: not text");
  std::string shown;
  if (auto const bad = store::river_name_fault(name->get<std::string>(), shown); !bad.empty()) return error(400, bad);
  auto const text = without_spaces(code->get<std::string>());
  // The rules' own decoder judges the code, as it does a claim's river: a game of no steps on it.
  Verdict v;
  json const probe{{"river", text}, {"seed", 0}, {"log", json::array()}, {"last", 0}};
  if (!claims->on_engine([&](Engine& e) { v = e.check(dumped(probe)); }, options.wait_ms))
    return later(503, "no engine is free to read the code; try again shortly", 5);
  if (v.kind == Verdict::Kind::malformed) {
    auto m = v.message;
    if (m.rfind("river: ", 0) == 0) m = "code: " + m.substr(7);
    return error(400, m);
  }
  if (v.kind != Verdict::Kind::game) return error(400, "code: " + v.message);
  store::River r;
  bool const fresh = db->publish(text, shown, who.id, r);
  return reply(fresh ? 201 : 200, river_json(r));
}

http_core::Reply Board::Impl::route(http_core::Request const& req, std::string& route_name) {
  auto const t = target_of(req.target);
  auto const& p = t.parts;
  auto const& m = req.method;
  auto const allow = [&](char const* methods) {
    auto r = error(405, "method not allowed here");
    r.headers.emplace_back("Allow", methods);
    return r;
  };

  if (p.size() == 1 && p[0] == "metrics") {
    route_name = "/metrics";
    if (m != "GET") return allow("GET");
    http_core::Reply r;
    r.headers.emplace_back("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
    r.body = metrics::text();
    return r;
  }
  if (p.empty() || p[0] != "v1") {
    route_name = "other";
    return error(404, "no such route");
  }
  if (m == "OPTIONS") {
    route_name = "preflight";
    http_core::Reply r;
    r.status = 204;
    r.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
    r.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
    r.headers.emplace_back("Access-Control-Max-Age", "86400");
    return r;
  }
  if (req.too_large) {
    route_name = "too_large";
    return error(413, "input: longer than 1 MiB");
  }
  if (!req.body_ok) {
    route_name = "bad_body";
    return error(400, "input: the body could not be read");
  }

  auto db = connection();
  auto const signed_in = [&]() -> std::optional<store::Player> { return player(req, db); };
  auto const unknown = [] {
    auto r = error(401, std::string("no player has that secret: ") + credential_help);
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return r;
  };
  try {
    if (p.size() == 2 && p[1] == "health") {
      route_name = "/v1/health";
      if (m != "GET") return allow("GET");
      db->version();
      return reply(200, {{"status", "ok"}});
    }
    if (p.size() == 2 && p[1] == "players") {
      route_name = "/v1/players";
      if (m != "POST") return allow("POST");
      return add_player(req, db);
    }
    if (p.size() == 3 && p[1] == "players" && p[2] == "me") {
      route_name = "/v1/players/me";
      if (m != "GET" && m != "DELETE") return allow("GET, DELETE");
      auto const who = signed_in();
      if (!who) return unknown();
      if (m == "DELETE") {
        db->remove_player(who->id);
        http_core::Reply r;
        r.status = 204;
        return r;
      }
      return reply(200, {{"id", who->id}, {"name", who->name}, {"at", store::time_of(who->at)},
                         {"claims", db->claims_of(who->id)}});
    }
    if (p.size() == 2 && p[1] == "claims") {
      route_name = "/v1/claims";
      if (m != "POST") return allow("POST");
      auto const who = signed_in();
      if (!who) return unknown();
      return add_claim(req, *who, db);
    }
    if (p.size() == 3 && p[1] == "claims") {
      route_name = "/v1/claims/{id}";
      if (m != "GET") return allow("GET");
      auto const c = an_id(p[2]) ? db->claim(p[2]) : std::nullopt;
      if (!c) return error(404, "no such claim");
      return reply_text(200, with_claim(claim_json(*c, true), *c));
    }
    if (p.size() >= 3 && p[1] == "boards") {
      bool const known = (p.size() == 3 && p[2] == "endless") ||
                         (p.size() == 4 && p[2] == "daily" && real_date(p[3])) ||
                         (p.size() == 4 && p[2] == "level" && whole(p[3], 0, claims->rules().levels - 1)) ||
                         (p.size() == 4 && p[2] == "river" && code_shaped(p[3]));
      if (!known) {
        route_name = "/v1/boards/unknown";
        return error(404, "no such board");
      }
      route_name = "/v1/boards/" + p[2];
      if (m != "GET") return allow("GET");
      auto name = p[2];
      if (p.size() == 4) name += "/" + (p[2] == "level" ? std::to_string(*whole(p[3], 0, claims->rules().levels - 1)) : p[3]);
      return board(name, t, db);
    }
    if (p.size() == 2 && p[1] == "rivers") {
      route_name = "/v1/rivers";
      if (m == "GET") {
        auto const sort = t.param("sort").value_or("new");
        if (sort != "new" && sort != "top") return error(400, "sort: new or top");
        std::int64_t limit = 100;
        if (auto const l = t.param("limit")) {
          auto const v = whole(*l, 1, 100);
          if (!v) return error(400, "limit: not a whole number 1..100");
          limit = *v;
        }
        json list = json::array();
        for (auto const& r : db->rivers(sort == "top", limit)) list.push_back(river_json(r));
        return reply(200, {{"rivers", list}});
      }
      if (m != "POST") return allow("GET, POST");
      auto const who = signed_in();
      if (!who) return unknown();
      return publish(req, *who, db);
    }
    if (p.size() == 4 && p[1] == "rivers" && p[3] == "vote") {
      route_name = "/v1/rivers/{code}/vote";
      if (m != "POST") return allow("POST");
      auto const who = signed_in();
      if (!who) return unknown();
      auto const code = without_spaces(p[2]);
      if (!code_shaped(code) || !db->vote(code, who->id)) return error(404, "no such river");
      return reply(200, river_json(*db->river(code)));
    }
    route_name = "/v1/unknown";
    return error(404, "no such route");
  } catch (sql::Error const& e) {
    db.broken = !e.retry;
    std::fprintf(stderr, "{\"error\":\"the database failed\",\"what\":%s}\n", dumped(e.what()).c_str());
    return later(503, "the board's database is unavailable; try again shortly", 5);
  }
}

// ---------------------------------------------------------------------------------------

Board::Board(BoardOptions const& options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  impl_->limits = {options.claims_per_minute, options.players_per_hour};
  store::Store(sql::open(options.db)).migrate();
  Claims::Options c;
  c.workers = options.workers;
  c.queue_max = options.queue_max;
  c.lease_seconds = options.lease_seconds;
  c.connect = [db = options.db] { return sql::open(db); };
  impl_->claims = std::make_unique<Claims>(std::move(c));
}

Board::~Board() { stop(); }

void Board::stop() {
  if (impl_->claims) impl_->claims->stop();
}

http_core::Reply Board::handle(http_core::Request const& req) {
  std::string route_name = "other";
  http_core::Reply r;
  try {
    r = impl_->route(req, route_name);
  } catch (sql::Error const& e) {
    // The database could not be reached for a connection at all.
    std::fprintf(stderr, "{\"error\":\"the database failed\",\"what\":%s}\n", dumped(e.what()).c_str());
    r = later(503, "the board's database is unavailable; try again shortly", 5);
  }
  if (req.target.rfind("/v1", 0) == 0) {
    // No cookie is ever read, so a page of any origin can act for a player only with the secret.
    r.headers.emplace_back("Access-Control-Allow-Origin", "*");
    r.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After");
  }
  metrics::add("board_requests_total", "route=\"" + route_name + "\",status=\"" + std::to_string(r.status) + "\"");
  return r;
}
