// The records the page keeps in the data folder (progress, runs, rivers): one
// table, and one way to read and write them. A write lands whole or not at all:
// its own temporary file, flushed, renamed over the record, the folder synced.
// The record it replaces is kept as <file>.bak; a file that is not JSON is moved
// aside as <file>.damaged-<UTC time>, never overwritten, never lost.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

// The progress record's limit, the body limit of every request that is no other store's.
constexpr std::size_t save_limit = 64 * 1024;

struct Store {
  char const* name;    // its endpoint below the page prefix, and its key in page messages
  char const* file;    // in the data folder
  std::size_t limit;   // the largest record it takes
  char const* global;  // the page global that hands the record back
};

// Every store, in the order the bootstrap hands them to the page.
extern Store const stores[3];
Store const* store_named(std::string_view name);

// Why a write failed, for the player: the answer's X-Solvane-Cause.
char const* cause_name(std::error_code const& ec);

// Writes `text` (valid JSON, within the limit) as the store's record in `folder`.
// The error says what failed ("<what>: <reason>" in `what`).
std::error_code write_record(std::string const& folder, Store const& store, std::string_view text,
                             std::string& what);
// The store's record as the page gets it: the stored JSON text, or "{}" when there is
// none; a file that is not JSON, is past the limit or is no file at all is set aside
// first. False when a file is there that can't be read now (it is left as it is).
bool read_record(std::string const& folder, Store const& store, std::string& text);
// Once the data folder is held, before the page is served: the temporary files of a
// launcher that died mid-write go, and damaged records are set aside.
void tidy_records(std::string const& folder);

bool valid_json(std::string_view text);
// `text` as a JSON string literal that is safe inside a script element.
std::string json_literal(std::string_view text);
