# carry_game(TARGET): a static library TARGET holding every file under GAME_DIR as
# one generated source (embed_game.cmake), whose carried_files() game_tree.h reads.
# Every file under game/ is a dependency, and the glob is re-checked at build time
# so new files are seen.
set(GAME_DIR "${CMAKE_CURRENT_LIST_DIR}/../game" CACHE PATH "The folder the executable carries")
get_filename_component(GAME_DIR "${GAME_DIR}" ABSOLUTE)
set(carry_game_script "${CMAKE_CURRENT_LIST_DIR}/embed_game.cmake")

function(carry_game target)
  file(GLOB_RECURSE game_files CONFIGURE_DEPENDS "${GAME_DIR}/*")
  set(carried_cpp "${CMAKE_CURRENT_BINARY_DIR}/carried_game.cpp")
  add_custom_command(
    OUTPUT "${carried_cpp}"
    COMMAND "${CMAKE_COMMAND}" "-DGAME_DIR=${GAME_DIR}" "-DOUT=${carried_cpp}" -P "${carry_game_script}"
    DEPENDS ${game_files} "${carry_game_script}"
    COMMENT "Carrying game/ into the executable"
    VERBATIM)
  add_library(${target} STATIC "${carried_cpp}")
endfunction()
