// The databases the board's tests run on: a new SQLite file in a temporary folder, or a new
// database on the PostgreSQL server named by SOLVANE_TEST_DB (the Makefile's PostgreSQL run
// starts one; test/lib/postgres.mjs). Each call gives a database of its own, so tests never
// see each other's rows. Never starts or stops a server.
#pragma once
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <algorithm>

#include <unistd.h>

#include "sql.h"

namespace test_db {

// The server's address, or "" when the run has no PostgreSQL.
inline std::string postgres_server() {
  char const* v = std::getenv("SOLVANE_TEST_DB");
  return v && *v ? v : "";
}

// A name no other test process picks, in this run or one before it that left files behind.
inline std::string unique_name(char const* prefix) {
  static std::atomic<int> counter{0};
  static unsigned const salt = std::random_device{}();
  return std::string(prefix) + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
         std::to_string(salt);
}

// The server's address with its database name replaced (postgresql://user@host:port/NAME?query).
inline std::string with_database(std::string const& server, std::string const& name) {
  auto const hosts = server.find("://") + 3;
  auto const slash = server.find('/', hosts);
  auto const query = server.find('?', hosts);
  auto const host_end = std::min(slash, query);
  std::string const rest = query == std::string::npos ? "" : server.substr(query);
  return server.substr(0, host_end) + "/" + name + rest;
}

// A new, empty database of the named dialect ("sqlite" or "postgresql"), for one test.
// A SQLite file's folder goes with it; a PostgreSQL database goes with the test server.
class Database {
 public:
  explicit Database(std::string const& dialect) {
    if (dialect == "postgresql") {
      auto const server = postgres_server();
      auto const name = unique_name("t");
      sql::open(server)->exec("CREATE DATABASE " + name);
      url_ = with_database(server, name);
    } else {
      dir_ = std::filesystem::temp_directory_path() / unique_name("solvane-board-test");
      std::filesystem::create_directories(dir_);
      url_ = "sqlite:" + (dir_ / "board.db").string();
    }
  }
  // The dialect this run tests on: PostgreSQL when a server is named, SQLite otherwise.
  Database() : Database(postgres_server().empty() ? "sqlite" : "postgresql") {}
  ~Database() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  Database(Database const&) = delete;
  Database& operator=(Database const&) = delete;

  std::string const& url() const { return url_; }

 private:
  std::string url_;
  std::filesystem::path dir_;
};

}  // namespace test_db
