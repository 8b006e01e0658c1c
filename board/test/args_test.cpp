// The board's command line (args.h): the defaults, each option in both forms, and
// every kind of mistake answered with status 2 and a line that names it.
#include <gtest/gtest.h>

#include "args.h"

// The arguments after the options are the state folder and the number of cores, passed in rather
// than read from the machine, so the defaults can be checked anywhere. The folder may be a list
// separated by colons.
TEST(BoardArgs, NoArgumentsServeOnTheDefaultsWithTheDatabaseInTheStateFolder) {
  auto const line = read_command_line({}, "/var/lib/solvane-board", 6);
  EXPECT_TRUE(line.run);
  EXPECT_EQ(line.listen, "127.0.0.1:8640");
  EXPECT_EQ(line.options.db, "sqlite:/var/lib/solvane-board/solvane-board.db");
  EXPECT_EQ(line.options.workers, 6);
  EXPECT_FALSE(line.options.game);
  EXPECT_EQ(read_command_line({}, "", 6).options.db, "sqlite:solvane-board.db") << "the working folder without one";
  EXPECT_EQ(read_command_line({}, "/a:/b", 6).options.db, "sqlite:/a/solvane-board.db") << "the first of several";
  EXPECT_EQ(read_command_line({}, "", 0).options.workers, 1) << "a machine that names no cores still gets a worker";
}

// Both spellings must give the same result. --game is a switch and takes no value in either. The
// brackets around the IPv6 address keep its colons apart from the one before the port.
TEST(BoardArgs, EachOptionTakesItsValueAfterASpaceOrAnEqualsSign) {
  for (auto const& args : std::vector<std::vector<std::string>>{
           {"--listen", "[::1]:9000", "--db", "postgresql://board@db:5432/board", "--workers", "3", "--game"},
           {"--listen=[::1]:9000", "--db=postgresql://board@db:5432/board", "--workers=3", "--game"},
       }) {
    auto const line = read_command_line(args, "/state", 8);
    ASSERT_TRUE(line.run) << line.text;
    EXPECT_EQ(line.listen, "[::1]:9000");
    EXPECT_EQ(line.options.db, "postgresql://board@db:5432/board");
    EXPECT_EQ(line.options.workers, 3);
    EXPECT_TRUE(line.options.game);
  }
}

TEST(BoardArgs, HelpAndVersionAnswerOnStandardOutputAndEnd) {
  auto const help = read_command_line({"--help"}, "", 4);
  EXPECT_FALSE(help.run);
  EXPECT_EQ(help.status, 0);
  for (auto const* option : {"--listen", "--db", "--workers", "--game", "--version"})
    EXPECT_NE(help.text.find(option), std::string::npos) << option;
  auto const version = read_command_line({"--version"}, "", 4);
  EXPECT_EQ(version.status, 0);
  // The version is joined to its neighbours by the preprocessor, so SOLVANE_VERSION must be
  // defined as a quoted string.
  EXPECT_EQ(version.text, "solvane-board " SOLVANE_VERSION "\n");
}

// The rows sit at the edges: 65536 is one past the highest port and 1025 one past the most
// workers, while 0 is one below the fewest. --help is refused when anything follows it. An empty
// database address gets its own message in both spellings, unlike an option that ends the line
// without its value.
TEST(BoardArgs, AMistakeExitsTwoWithALineThatNamesIt) {
  struct Case {
    std::vector<std::string> args;
    // A part of the expected line, not the whole: the offending argument in quotes, or the message
    // for a missing value.
    char const* named;
  } const cases[] = {
      {{"--port", "80"}, "'--port'"},
      {{"serve"}, "'serve'"},
      {{"--help", "--version"}, "'--help'"},
      {{"--listen"}, "--listen needs a value"},
      {{"--listen", "8640"}, "'8640'"},
      {{"--listen", "127.0.0.1:"}, "'127.0.0.1:'"},
      {{"--listen", "127.0.0.1:65536"}, "'127.0.0.1:65536'"},
      {{"--listen", "127.0.0.1:80a"}, "'127.0.0.1:80a'"},
      {{"--db", ""}, "--db needs an address"},
      {{"--db="}, "--db needs an address"},
      {{"--workers", "0"}, "'0'"},
      {{"--workers", "1025"}, "'1025'"},
      {{"--workers", "-2"}, "'-2'"},
      {{"--workers", "two"}, "'two'"},
      {{"--game=yes"}, "'--game=yes'"},
  };
  for (auto const& c : cases) {
    auto const line = read_command_line(c.args, "", 4);
    EXPECT_FALSE(line.run) << c.named;
    EXPECT_EQ(line.status, 2) << c.named;
    EXPECT_NE(line.text.find(c.named), std::string::npos) << line.text;
    EXPECT_NE(line.text.find("Try 'solvane-board --help'."), std::string::npos);
  }
}
