# The compile options every native program of the project is built with (the
# launcher, the board): C++17, warnings, reproducible objects, Debian's hardening,
# and the two instrumented builds (SOLVANE_FUZZ, SOLVANE_SANITIZE). Included first.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()

add_compile_options(-Wall -Wextra)
# Reproducible objects: no build path in them (file names in asserts, debug info).
get_filename_component(repo_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
add_compile_options("-ffile-prefix-map=${repo_root}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
if(NOT WIN32)
  # Debian's hardening defaults, which lintian looks for in the package.
  add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro,-z,now)
endif()

# A build of its own for the libFuzzer targets (make fuzz; clang): everything is
# instrumented and sanitized, and the fuzz targets take the place of the tests.
# Or every target built with one sanitizer (make test-tsan: thread), tests included.
option(SOLVANE_FUZZ "Build the libFuzzer targets in fuzz/ instead of the tests (needs clang)" OFF)
set(SOLVANE_SANITIZE "" CACHE STRING "A sanitizer to build every target with, such as thread")
# Line tables are all a sanitizer's report needs (a file and line for every frame, inlined
# ones too); full debug info of the Beast templates took a tenth of these builds' time. GCC
# has no such level, so it keeps -g.
set(sanitizer_debug $<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g>)
if(SOLVANE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined ${sanitizer_debug})
  add_link_options(-fsanitize=address,undefined)
elseif(SOLVANE_SANITIZE)
  add_compile_options(-fsanitize=${SOLVANE_SANITIZE} ${sanitizer_debug})
  add_link_options(-fsanitize=${SOLVANE_SANITIZE})
endif()

# solvane_test_program(TARGET): a test program's own code (the cases, not the code they test,
# which its libraries build as shipped) at -O1, which compiles in about two thirds of -O3's
# time; the cases wait on sockets, processes and the engine, never on their own loops.
function(solvane_test_program target)
  target_compile_options(${target} PRIVATE -O1)
endfunction()
