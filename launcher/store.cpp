#include "store.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "platform.h"

Store const stores[4] = {
    {"save", "save.json", "solvane", save_limit, "SOLVANE_SAVE"},
    {"runs", "runs.json", "solvane-runs", 1024 * 1024, "SOLVANE_RUNS"},
    {"rivers", "rivers.json", "solvane-rivers", 256 * 1024, "SOLVANE_RIVERS"},
    // The world board's address, player (id and secret) and outbox: never in save.json,
    // so an exported or shared progress record carries no credential.
    {"world", "world.json", "solvane-world", 1024 * 1024, "SOLVANE_WORLD"},
};

Store const* store_named(std::string_view name) {
  for (auto const& s : stores)
    if (name == s.name) return &s;
  return nullptr;
}

char const* cause_name(std::error_code const& ec) {
  switch (platform::cause_of(ec)) {
    case platform::WriteCause::full: return "full";
    case platform::WriteCause::readonly: return "readonly";
    default: return "other";
  }
}

namespace {

// One write or set-aside of a store at a time, so that its file always ends up
// holding the record of the write that finished last.
std::mutex& lock_of(Store const& store) {
  static std::mutex locks[std::size(stores)];
  return locks[&store - stores];
}

std::string hex(unsigned char const* bytes, std::size_t n) {
  static char const digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// "<name>.tmp-" and 16 hex digits: a write's temporary file, unguessable, so
// nothing can be planted at its name before it is made.
constexpr std::string_view temp_mark = ".tmp-";
constexpr std::size_t temp_digits = 16;

bool is_temp_of(std::string_view entry, std::string_view name) {
  if (entry.substr(0, name.size()) != name) return false;
  auto const rest = entry.substr(name.size());
  if (rest == ".tmp") return true;  // the one fixed name of older launchers
  if (rest.size() != temp_mark.size() + temp_digits || rest.substr(0, temp_mark.size()) != temp_mark) return false;
  for (char c : rest.substr(temp_mark.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Now in UTC as 20261230T101500Z, from the civil calendar (no time-zone tables).
std::string utc_stamp() {
  using namespace std::chrono;
  auto const secs = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  long long const z = secs / 86400 + 719468, rem = secs % 86400;
  long long const era = z / 146097, doe = z - era * 146097;
  long long const yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long const doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  long long const day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  long long const year = yoe + era * 400 + (month <= 2);
  char out[32];
  std::snprintf(out, sizeof out, "%04lld%02lld%02lldT%02lld%02lld%02lldZ", year, month, day, rem / 3600,
                rem / 60 % 60, rem % 60);
  return out;
}

// Moves a record that is not JSON out of the way under a name that says so and
// when; a name already taken gets a count after it.
std::error_code set_aside(std::string const& folder, std::string const& name) {
  auto const from = platform::join(folder, name);
  auto const base = platform::join(folder, name + ".damaged-" + utc_stamp());
  std::error_code ec;
  for (int n = 1; n <= 100; ++n) {
    ec = platform::rename_new(from, n == 1 ? base : base + "-" + std::to_string(n));
    if (ec != std::errc::file_exists) return ec;
  }
  return ec;
}

// What is at a record's place.
enum class Found { record, none, damaged, unreadable };

Found current(std::string const& path, Store const& store, std::string& text) {
  auto const ec = platform::read_file(path, text, store.limit);
  if (!ec) return valid_json(text) ? Found::record : Found::damaged;
  // Too long for the store, a link, or not a file at all (a folder, a FIFO): not a record.
  if (ec == std::errc::file_too_large || ec == std::errc::invalid_argument || ec == std::errc::too_many_links)
    return Found::damaged;
  // Anything else may pass (no descriptor to spare): what is there is kept.
  return platform::file_exists(path) ? Found::unreadable : Found::none;
}

// A new name in `folder` for a file of the record `name`.
std::error_code temp_name(std::string const& folder, std::string const& name, std::string& path) {
  unsigned char random[temp_digits / 2];
  if (auto ec = platform::secure_random(random, sizeof random)) return ec;
  path = platform::join(folder, name + std::string(temp_mark) + hex(random, sizeof random));
  return {};
}

std::error_code failed(std::error_code ec, std::string& what, std::string const& step) {
  what = step;
  return ec;
}

// `text` whole and flushed in a new temporary file of the record `name`. A fresh name
// each time: a name that is taken (by anything: a link, a FIFO, a folder, another
// write) is passed over, never opened.
std::error_code make_temp(std::string const& folder, std::string const& name, std::string_view text,
                          std::string& temp, std::string& what) {
  std::error_code ec;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if ((ec = temp_name(folder, name, temp))) return failed(ec, what, "name a temporary file in " + folder);
    ec = platform::create_file(temp, text);
    if (ec != std::errc::file_exists) break;
  }
  if (ec) return failed(ec, what, "write " + temp);
  return {};
}

// Each store's healing that no page has been told of yet; under the store's lock.
Healing untold[std::size(stores)];

// The record as the page gets it, healed first; under the store's lock.
bool load(std::string const& folder, Store const& store, std::string& text) {
  auto const path = platform::join(folder, store.file);
  switch (current(path, store, text)) {
    case Found::record: return true;
    case Found::unreadable: return false;
    case Found::none: text = "{}"; return true;
    case Found::damaged: break;
  }
  std::string backup;
  auto const found = current(path + ".bak", store, backup);
  if (found == Found::unreadable) return false;  // nothing is moved before both are known
  // One that can't be set aside now is still never handed on; the next read or write tries again.
  text = "{}";
  if (set_aside(folder, store.file)) return true;
  auto& told = untold[&store - stores];
  if (found == Found::record) {
    // Put back in the record's place, so that it is there at the next start even if the
    // page writes nothing; with no room for that it is still handed on, and the page's
    // first write puts it back.
    std::string temp, what;
    if (!make_temp(folder, store.file, backup, temp, what) && platform::replace_file(temp, path))
      (void)platform::remove_file(temp);
    (void)platform::sync_folder(folder);
    text = backup;
    told = Healing::restored;
    return true;
  }
  // A damaged backup goes aside too: the record started afresh never rotates over it.
  if (found == Found::damaged) (void)set_aside(folder, store.file + std::string(".bak"));
  told = Healing::afresh;
  return true;
}

class StaleCategory : public std::error_category {
 public:
  char const* name() const noexcept override { return "store"; }
  std::string message(int) const override { return "based on an older revision of the record"; }
};

}  // namespace

std::string revision_of(std::string_view text) {
  std::string out;
  for (std::uint32_t h : {0x811c9dc5u, 0x050c5d1fu}) {
    for (unsigned char c : text) h = (h ^ c) * 0x01000193u;
    unsigned char const bytes[] = {static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
                                   static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h)};
    out += hex(bytes, 4);
  }
  return out;
}

std::error_code const& stale_write() {
  static StaleCategory const category;
  static std::error_code const ec{1, category};
  return ec;
}

char const* healing_name(Healing healing) {
  switch (healing) {
    case Healing::restored: return "restored";
    case Healing::afresh: return "afresh";
    default: return "";
  }
}

std::error_code write_record(std::string const& folder, Store const& store, std::string_view text,
                             std::string& what, std::string_view base, std::string* revision) {
  std::lock_guard<std::mutex> lock(lock_of(store));
  auto const path = platform::join(folder, store.file);
  std::string old;
  auto const found = current(path, store, old);
  if (!base.empty() && found != Found::damaged) {
    // A record that can't be read now can't be compared: the page tries again later.
    if (found == Found::unreadable)
      return failed(std::make_error_code(std::errc::resource_unavailable_try_again), what, "read " + path);
    auto const now = revision_of(found == Found::record ? std::string_view(old) : "{}");
    if (now != base) {
      if (revision) *revision = now;
      return failed(stale_write(), what, "write " + path);
    }
  }
  if (found == Found::damaged)
    if (auto ec = set_aside(folder, store.file)) return failed(ec, what, "set aside the damaged " + path);

  // The new record whole before anything else changes: a write that fails here (a
  // full disk) leaves the record and its backup as they were.
  std::string temp;
  if (auto ec = make_temp(folder, store.file, text, temp, what)) return ec;
  // The record about to be replaced becomes the .bak by a second name: nothing copied,
  // and no .bak is ever half written. Without hard links there is none.
  std::string spare;
  bool const keep = found == Found::record && !temp_name(folder, store.file, spare) && !platform::link_file(path, spare);
  if (auto ec = platform::replace_file(temp, path)) {
    (void)platform::remove_file(temp);
    if (keep) (void)platform::remove_file(spare);
    return failed(ec, what, "rename " + temp + " " + path);
  }
  if (keep && platform::replace_file(spare, path + ".bak")) (void)platform::remove_file(spare);
  if (revision) *revision = revision_of(text);
  if (auto ec = platform::sync_folder(folder)) return failed(ec, what, "sync " + folder);
  return {};
}

bool read_record(std::string const& folder, Store const& store, std::string& text, Healing* healing) {
  std::lock_guard<std::mutex> lock(lock_of(store));
  if (!load(folder, store, text)) return false;
  auto& told = untold[&store - stores];
  if (healing) *healing = told;
  told = Healing::none;
  return true;
}

void tidy_records(std::string const& folder) {
  std::vector<std::string> entries;
  (void)platform::list_folder(folder, entries);
  for (auto const& store : stores) {
    std::lock_guard<std::mutex> lock(lock_of(store));
    for (auto const& entry : entries)
      if (is_temp_of(entry, store.file)) (void)platform::remove_file(platform::join(folder, entry));
    std::string text;
    (void)load(folder, store, text);
  }
}

bool valid_json(std::string_view t) {
  std::size_t i = 0;
  auto const n = t.size();
  auto digit = [&] { return i < n && t[i] >= '0' && t[i] <= '9'; };
  auto digits = [&] {
    if (!digit()) return false;
    while (digit()) ++i;
    return true;
  };
  auto space = [&] {
    while (i < n && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  };
  auto string = [&] {  // at its opening quote
    for (++i; i < n; ++i) {
      auto const c = static_cast<unsigned char>(t[i]);
      if (c == '"') return ++i, true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (++i == n) return false;
      if (t[i] == 'u') {
        for (int k = 0; k < 4; ++k)
          if (++i == n || !std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
      } else if (std::string_view("\"\\/bfnrt").find(t[i]) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  };
  auto number = [&] {
    if (t[i] == '-') ++i;
    if (i < n && t[i] == '0') ++i;
    else if (!digits()) return false;
    if (i < n && t[i] == '.' && (++i, !digits())) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
      if (!digits()) return false;
    }
    return true;
  };
  auto word = [&](std::string_view w) { return t.substr(i, w.size()) == w && (i += w.size(), true); };
  // A key and its colon, at the key's quote.
  auto key = [&] {
    if (i == n || t[i] != '"' || !string()) return false;
    space();
    if (i == n || t[i] != ':') return false;
    ++i;
    return true;
  };
  // The open arrays and objects, innermost last: no recursion, so no depth runs out of stack.
  std::string open;
  for (;;) {
    space();
    if (i == n) return false;
    char const c = t[i];
    if (c == '[' || c == '{') {
      ++i;
      space();
      if (i < n && t[i] == (c == '[' ? ']' : '}')) {
        ++i;
      } else {
        open += c;
        if (c == '{' && !key()) return false;
        continue;
      }
    } else if (c == '"') {
      if (!string()) return false;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (!number()) return false;
    } else if (!word("true") && !word("false") && !word("null")) {
      return false;
    }
    // After a value: the containers it closes, then a comma before the next or the end.
    for (;;) {
      space();
      if (open.empty()) return i == n;
      if (i == n) return false;
      if (t[i] == (open.back() == '[' ? ']' : '}')) {
        ++i;
        open.pop_back();
        continue;
      }
      if (t[i] != ',') return false;
      ++i;
      if (open.back() == '{') {
        space();
        if (!key()) return false;
      }
      break;
    }
  }
}

namespace {

// The length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8_length(std::string_view s, unsigned& code) {
  auto const b0 = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  unsigned min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) n = 2, code = b0 & 0x1F, min = 0x80;
  else if (b0 >= 0xE0 && b0 <= 0xEF) n = 3, code = b0 & 0x0F, min = 0x800;
  else if (b0 >= 0xF0 && b0 <= 0xF4) n = 4, code = b0 & 0x07, min = 0x10000;
  else return 0;
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    auto const b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    code = code << 6 | (b & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string json_literal(std::string_view text) {
  static char const digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    auto const c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      unsigned code = 0;
      auto const n = utf8_length(text.substr(i), code);
      if (n == 0) out += "\\ufffd", i += 1;
      else if (code == 0x2028) out += "\\u2028", i += n;
      else if (code == 0x2029) out += "\\u2029", i += n;
      else out.append(text.substr(i, n)), i += n;
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += digits[c >> 4];
          out += digits[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}
