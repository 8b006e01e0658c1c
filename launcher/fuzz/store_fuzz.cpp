// libFuzzer target for the stores: the first byte picks a store and a path, the
// rest is either a body as a page sends it (valid_json, the whole write into a
// scratch data folder, read back) or a file as found on disk (read at start, set
// aside when damaged, handed to the page as a string literal).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform.h"
#include "store.h"

namespace {

void check(bool ok, char const* what) {
  if (ok) return;
  std::fprintf(stderr, "store fuzz: %s\n", what);
  std::abort();
}

void empty_scratch();

// The scratch data folder, made at the first input and gone when the run ends.
std::string const& scratch() {
  // Never destroyed: the clean-up at exit still reads it.
  static std::string const& folder = *[] {
    char name[] = "/tmp/solvane-fuzz-XXXXXX";
    check(::mkdtemp(name) != nullptr, "make a scratch folder");
    std::atexit([] {
      empty_scratch();
      ::rmdir(scratch().c_str());
    });
    return new std::string(name);
  }();
  return folder;
}

// Every file of the scratch folder goes, so each input starts from an empty one.
void empty_scratch() {
  std::vector<std::string> names;
  if (platform::list_folder(scratch(), names)) return;
  for (auto const& n : names) (void)platform::remove_file(platform::join(scratch(), n));
}

// What the page receives must be one JSON string, valid UTF-8, with nothing that
// could end the script element or the line.
void check_literal(std::string_view text) {
  auto const literal = json_literal(text);
  for (char c : {'<', '>', '&', '\n', '\r'}) check(literal.find(c) == std::string::npos, "a raw character in the literal");
  check(literal.find("\xE2\x80\xA8") == std::string::npos && literal.find("\xE2\x80\xA9") == std::string::npos,
        "a raw line separator in the literal");
  auto const value = nlohmann::json::parse(literal, nullptr, false);
  check(value.is_string(), "the literal is no JSON string");
  // A byte that is no UTF-8 reaches the page as U+FFFD; any other record byte for byte.
  if (valid_json(text) && nlohmann::json::accept(text))
    check(value.get<std::string>() == text, "a record changed on its way to the page");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
  if (size == 0) return 0;
  Store const& store = stores[(data[0] >> 1) % std::size(stores)];
  std::string_view const rest(reinterpret_cast<char const*>(data + 1), size - 1);
  empty_scratch();
  std::string text;
  if (data[0] & 1) {
    // A file as found at start.
    std::ofstream(platform::join(scratch(), store.file), std::ios::binary).write(rest.data(), rest.size());
    check(read_record(scratch(), store, text), "a plain file could not be read");
    bool const record = rest.size() <= store.limit && valid_json(rest);
    check(text == (record ? rest : std::string_view("{}")), "read_record handed on something else");
    std::vector<std::string> names;
    check(!platform::list_folder(scratch(), names) && names.size() == 1, "one file after reading");
    check(record == (names[0] == store.file), "a record was set aside, or a damaged file kept");
  } else if (rest.size() <= store.limit && valid_json(rest)) {
    // A body as the page sends it: stored byte for byte, and read back so.
    std::string what;
    check(!write_record(scratch(), store, rest, what), "a valid record was not stored");
    check(!write_record(scratch(), store, rest, what), "a valid record was not stored over itself");
    check(read_record(scratch(), store, text) && text == rest, "the stored record reads back otherwise");
  }
  check_literal(rest);
  return 0;
}
