// The records the page keeps in the data folder (progress, runs, rivers, the world
// board's player and outbox): one
// table, and one way to read and write them. A write lands whole or not at all:
// its own temporary file, flushed, then the record it replaces kept as <file>.bak,
// then the new one renamed over the record and the folder synced; a write that
// fails leaves the record and its backup as they were. A file that is not JSON, or
// is a link or anything but a regular file, is moved aside (the link itself) as
// <file>.damaged-<UTC time>, never overwritten, never lost, and a sound backup takes
// its place. Nothing outside the data folder is ever renamed, replaced or made.
// Each record has a revision, a digest of its text: a write based on another
// revision than the stored one is refused, so an older window never undoes a newer.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

// The progress record's limit, the body limit of every request that is no other store's.
constexpr std::size_t save_limit = 64 * 1024;

// One row of the store table, which the bootstrap hands to the page whole (the page's
// own table, game/js/stores.js, is built from it and keeps the same rows for plain hosting).
struct Store {
  char const* name;    // its endpoint below the page prefix, and its key in page messages
  char const* file;    // in the data folder
  char const* key;     // the page's local-storage key on plain hosting, where no launcher is
  std::size_t limit;   // the largest record it takes, in bytes
  char const* global;  // the page global that hands the record back
};

// Every store, in the order the bootstrap hands them to the page.
extern Store const stores[4];
Store const* store_named(std::string_view name);

// Why a write failed, for the player: the answer's X-Solvane-Cause.
char const* cause_name(std::error_code const& ec);

// A record's revision: the digest of the text the page was handed ("{}" for none), 16
// hex digits (two 32-bit FNV-1a sums; the bootstrap computes the same in the page).
std::string revision_of(std::string_view text);
// The error of a write based on a revision that is no longer the stored one.
std::error_code const& stale_write();

// Writes `text` (valid JSON, within the limit) as the store's record in `folder`.
// With a `base`, only over the record of that revision (else stale_write()); in
// `revision`, the record's revision afterwards: the new one, or on a stale write the
// stored one. The error says what failed ("<what>: <reason>" in `what`).
std::error_code write_record(std::string const& folder, Store const& store, std::string_view text,
                             std::string& what, std::string_view base = {}, std::string* revision = nullptr);

// What reading a store found and did about it, for the page to tell the player: a
// damaged record restored from its backup, or set aside with no sound backup to
// take its place (the page starts that store afresh).
enum class Healing { none, restored, afresh };
char const* healing_name(Healing healing);

// The store's record as the page gets it: the stored JSON text, or "{}" when there is
// none; a damaged record (not JSON, past the limit, a link, no regular file) is set
// aside first, and its backup, when sound, takes its place. `healing` says what was
// found since the last page was told, here or at start. False when a file is there
// that can't be read now (it is left as it is).
bool read_record(std::string const& folder, Store const& store, std::string& text, Healing* healing = nullptr);
// Once the data folder is held, before the page is served: the temporary files of a
// launcher that died mid-write go, and damaged records are set aside or restored.
void tidy_records(std::string const& folder);

// Exactly the texts JSON.parse takes once the bootstrap has handed them to the page (a
// byte that is no UTF-8 becomes U+FFFD there): any number, any escape, no depth limit.
bool valid_json(std::string_view text);
// `text` as a JSON string literal that is safe inside a script element.
std::string json_literal(std::string_view text);
