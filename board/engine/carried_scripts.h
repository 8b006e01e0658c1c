// The scripts the engine evaluates, carried in the library at build time: the shipped rules
// from game/js in their load order, then the board's glue. Only the table; no evaluation.
#pragma once
#include <cstddef>
#include <vector>

struct CarriedScript {
  char const* name;            // the file's name, the source URL its errors name
  unsigned char const* text;   // UTF-8, followed by a NUL
  std::size_t size;            // bytes, without the NUL
};

std::vector<CarriedScript> const& carried_scripts();
