// The request path from raw bytes: the server's own parser, the Request it
// makes, handle() and the answers written back (answer_bytes, server.h), over
// the carried game. Saves land in a folder of the fuzzer's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "server.h"

namespace {

namespace fs = std::filesystem;

// The stores' folder: on a memory file system where there is one (every save is
// flushed), made at the first input and gone when the run ends.
std::string const& data_folder() {
  static std::string const& folder = *[] {
    auto const base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    auto* dir = new std::string((base / ("solvane-fuzz-request-" + std::to_string(std::random_device()()))).string());
    fs::create_directories(*dir);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(data_folder(), ec);
    });
    return dir;
  }();
  return folder;
}

Site const& site() {
  static GameTree const files(carried_files());
  static Alive alive;
  static Site const s{"127.0.0.1:8080", "/00112233445566778899aabbccddeeff/",
                      std::string(files.find("index.html").bytes), data_folder(), &alive, &files};
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  answer_bytes(site(), std::string_view(reinterpret_cast<char const*>(data), size));
  return 0;
}
