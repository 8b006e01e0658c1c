# Writes OUT, a C++ source holding the scripts in SCRIPTS (absolute paths joined by ",",
# in the order they are evaluated) as byte arrays, with the table carried_scripts() returns.
# The same carrying as the launcher's embed_game.cmake, for a list of files in order.
string(REPLACE "," ";" scripts "${SCRIPTS}")
set(arrays "")
set(table "")
set(i 0)
foreach(file IN LISTS scripts)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR size "${n} / 2")
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(APPEND arrays "unsigned char const s${i}[] = {${bytes}0};\n")
  string(APPEND table "      {\"${name}\", s${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${OUT}.new" "// Generated from game/js and board/engine at build time; do not edit.
#include \"carried_scripts.h\"
namespace {
${arrays}}  // namespace
std::vector<CarriedScript> const& carried_scripts() {
  static std::vector<CarriedScript> const scripts{
${table}  };
  return scripts;
}
")
file(RENAME "${OUT}.new" "${OUT}")
