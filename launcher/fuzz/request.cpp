// The request path from raw bytes: the server's own parser, the Request it
// makes, handle() and the answers written back (answer_bytes, server.h), over
// the carried game. Saves land in a folder of the fuzzer's own.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "server.h"

namespace {

Site const& site() {
  static GameTree const files(carried_files());
  static Alive alive;
  static std::string const folder = [] {
    namespace fs = std::filesystem;
    // A memory file system where there is one: every save is flushed.
    auto const base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    auto const dir = base / "solvane-fuzz-request";
    fs::create_directories(dir);
    return dir.string();
  }();
  static Site const s{"127.0.0.1:8080", "/00112233445566778899aabbccddeeff/",
                      std::string(files.find("index.html").bytes), folder + "/save.json", &alive, &files};
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  answer_bytes(site(), std::string_view(reinterpret_cast<char const*>(data), size));
  return 0;
}
