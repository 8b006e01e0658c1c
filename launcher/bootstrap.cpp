#include "bootstrap.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "store.h"

#ifndef SOLVANE_SITE
#error "SOLVANE_SITE, the maker's web site, comes from the build (CMakeLists.txt)"
#endif

namespace {

// The script as the page gets it; each @NAME@ is filled per answer by fill().
// Its messages are those of app shells: {save: text} (and {runs: text},
// {rivers: text}, {world: text}) stores a record, {site: true} opens the maker's site,
// {fullscreen: true} toggles full screen; any other (haptic, remind, remindAsk,
// privacy) is an app shell's own and does nothing here. Each write names the
// revision of the record it replaces; one the launcher refuses as based on an older
// record (another window wrote since) is told to the page as the cause 'stale'.
constexpr char const script[] = R"js(<script nonce="@NONCE@">
(function () {
  'use strict';

  // The stored records, as the launcher read them for this answer (JSON texts).
@RECORDS@
  // What reading them healed, by store: 'restored' from the backup, or 'afresh'.
  window.SOLVANE_HEALED = @HEALED@;
@BOARD@
  // The launcher's store table (store.cpp), from which the page builds its own: each
  // store's name (its endpoint, and its key in a message), file, local-storage key of
  // plain hosting, limit in bytes, and the global above that hands its record over.
  window.SOLVANE_STORES = @STORES@;
  var stores = window.SOLVANE_STORES.map(function (s) { return s.name; });
  // The revision each write is based on: the record's as read, then the last write's.
  var revisions = @REVISIONS@;

  // A text's revision as the launcher computes it (store.cpp, revision_of): two
  // 32-bit FNV-1a sums of its UTF-8 bytes, in hex.
  function revisionOf(text) {
    var bytes = new TextEncoder().encode(text), out = '';
    [0x811c9dc5, 0x050c5d1f].forEach(function (h) {
      for (var i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193);
      out += ('0000000' + (h >>> 0).toString(16)).slice(-8);
    });
    return out;
  }

  // A failed write's cause as the launcher names it; no answer at all is 'other'.
  function causeOf(res) {
    if (res.status === 409) return 'stale';
    var cause = res.headers.get('X-Solvane-Cause');
    return cause === 'full' || cause === 'readonly' ? cause : 'other';
  }

  // How each write went, for the page's notice: cause is null when it was stored; the
  // revision is the record's as the launcher answered (the new one, or the stored one a
  // write was refused against), null with no answer.
  function told(store, cause, revision) {
    window.dispatchEvent(new CustomEvent('solvane:stored', {
      detail: {store: store, ok: !cause, cause: cause || null, revision: revision || null}
    }));
  }

  // One write in flight per store, so that they land in the order the page made
  // them; a newer text waiting behind it replaces one that has not left yet.
  var waiting = {}, sending = {};
  function send(store) {
    var text = waiting[store];
    delete waiting[store];
    sending[store] = true;
    // A write sent before this one is answered (the page going) is based on this one.
    var base = revisions[store];
    revisions[store] = revisionOf(text);
    fetch(store + '?base=' + base, {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: text,
      // A small write outlives the page; all such bodies in flight share 64 KiB.
      keepalive: text.length <= 8192
    }).then(function (res) {
      if (!res.ok) revisions[store] = base;
      told(store, res.ok ? null : causeOf(res), res.headers.get('X-Solvane-Revision'));
    }, function () {
      revisions[store] = base;
      told(store, 'other', null);
    }).then(function () {
      sending[store] = false;
      if (store in waiting) send(store);
    });
  }
  function write(store, text) {
    waiting[store] = text;
    if (!sending[store]) send(store);
  }
  // A page that goes sends what still waits at once.
  window.addEventListener('pagehide', function () {
    stores.forEach(function (store) {
      if (store in waiting) send(store);
    });
  });

  // The message handler, where app shells put theirs.
  window.webkit = {messageHandlers: {solvane: {postMessage: function (m) {
    if (!m) return;
    stores.forEach(function (store) {
      if (typeof m[store] === 'string') write(store, m[store]);
    });
    if (m.site) window.open(@SITE@, '_blank', 'noopener');
    if (m.fullscreen) {
      var d = document;
      (d.fullscreenElement ? d.exitFullscreen() : d.documentElement.requestFullscreen())
        .catch(function () {});
    }
  }}}};

  // Keeps the launcher running while the page lives: it ends 8 s after the last
  // stream closes.
  new EventSource('alive');
})();
</script>
)js";

// The template with each @NAME@ replaced, in one pass: a value is never scanned again.
std::string fill(std::string_view text, std::vector<std::pair<std::string_view, std::string>> const& values) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool done = false;
    if (text[i] == '@')
      for (auto const& [name, value] : values)
        if (text.substr(i, name.size()) == name) {
          out += value;
          i += name.size();
          done = true;
          break;
        }
    if (!done) out += text[i++];
  }
  return out;
}

}  // namespace

std::string bootstrap(std::vector<Handed> const& records, std::string_view nonce, std::string_view board) {
  static std::string const site = json_literal(SOLVANE_SITE);
  std::string lines, table = "[", revisions = "{", healed = "{";
  for (std::size_t i = 0; i < std::size(stores); ++i) {
    auto const& store = stores[i];
    auto const text = i < records.size() ? records[i].text : "{}";
    auto const name = json_literal(store.name);
    lines += std::string("  window.") + store.global + " = " + json_literal(text) + ";\n";
    table += std::string(i ? ",\n    " : "\n    ") + "{\"name\": " + name + ", \"file\": " + json_literal(store.file) +
             ", \"key\": " + json_literal(store.key) + ", \"limit\": " + std::to_string(store.limit) +
             ", \"global\": " + json_literal(store.global) + "}";
    revisions += (i ? ", " : "") + name + ": " + json_literal(revision_of(text));
    if (i < records.size() && records[i].healing != Healing::none)
      healed += (healed.size() > 1 ? ", " : "") + name + ": " + json_literal(healing_name(records[i].healing));
  }
  return fill(script, {{"@NONCE@", std::string(nonce)}, {"@RECORDS@", lines}, {"@STORES@", table + "\n  ]"},
                       {"@REVISIONS@", revisions + "}"}, {"@HEALED@", healed + "}"}, {"@SITE@", site},
                       {"@BOARD@", board.empty() ? std::string()
                                                 : "  // The world board given at start, which the settings can't change.\n"
                                                   "  window.SOLVANE_BOARD_URL = " + json_literal(board) + ";\n"}});
}

std::string page_policy(std::string_view nonce, std::string_view board_origin) {
  // The page's own files only; the bootstrap by this answer's nonce; pictures the
  // game draws itself (data: and blob: URLs); workers from the game's scripts; no framing;
  // and the world board, when there is one, for its API alone.
  return "default-src 'none'; script-src 'self' 'nonce-" + std::string(nonce) +
         "'; style-src 'self'; img-src 'self' data: blob:; connect-src 'self'" +
         (board_origin.empty() ? "" : " " + std::string(board_origin)) + "; worker-src 'self'; "
         "media-src 'self' blob:; font-src 'self'; manifest-src 'self'; base-uri 'none'; form-action 'none'; "
         "frame-ancestors 'none'";
}

std::string chosen_board(std::string_view world_record) {
  auto const j = nlohmann::json::parse(world_record, nullptr, false);
  if (!j.is_object()) return "";
  auto const at = j.find("address");
  return at != j.end() && at->is_string() ? at->get<std::string>() : "";
}
