# Solvane.exe: the GUI subsystem, statically linked, with its resources: the
# icon group, the version block and the manifest.
enable_language(RC)

# Debian's header-only Boost and nlohmann serve the cross build too; a folder
# holding only links to them keeps the host's other headers away from mingw's.
set(host_headers "${CMAKE_CURRENT_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${host_headers}")
foreach(dir boost nlohmann)
  if(NOT EXISTS "${host_headers}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${host_headers}/${dir}" SYMBOLIC)
  endif()
endforeach()
# On the HTTP core, which every other target links, so all of them see the same.
target_include_directories(http_core SYSTEM PUBLIC "${host_headers}")
target_compile_definitions(http_core PUBLIC _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(http_core PUBLIC ws2_32 mswsock bcrypt)
# Who listens on a port, for a second start to let that launcher's window come forward.
target_link_libraries(solvane_core PUBLIC iphlpapi)

# Seven PNG images; the 256 one is the carried icon itself.
set(icon_images "")
foreach(size 16 24 32 48 64 128)
  list(APPEND icon_images "${CMAKE_CURRENT_SOURCE_DIR}/icon/icon-${size}.png")
endforeach()
list(APPEND icon_images "${GAME_DIR}/icon.png")
set(icon_args "")
foreach(image IN LISTS icon_images)
  list(APPEND icon_args -r "${image}")
endforeach()
set(SOLVANE_ICO "${CMAKE_CURRENT_BINARY_DIR}/solvane.ico")
set(SOLVANE_MANIFEST "${CMAKE_CURRENT_SOURCE_DIR}/solvane.manifest")
find_program(ICOTOOL icotool REQUIRED)
add_custom_command(OUTPUT "${SOLVANE_ICO}"
  COMMAND "${ICOTOOL}" -c -o "${SOLVANE_ICO}" ${icon_args}
  DEPENDS ${icon_images}
  COMMENT "Icon group" VERBATIM)
configure_file(solvane.rc.in "${CMAKE_CURRENT_BINARY_DIR}/solvane.rc" @ONLY)
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/solvane.rc" PROPERTIES
  OBJECT_DEPENDS "${SOLVANE_ICO};${SOLVANE_MANIFEST}")

add_executable(Solvane WIN32 main.cpp "${CMAKE_CURRENT_BINARY_DIR}/solvane.rc")
target_link_libraries(Solvane PRIVATE solvane_core solvane_game)
# No link time in the header, so two builds of one commit are the same bytes.
target_link_options(Solvane PRIVATE -static -s -Wl,--no-insert-timestamp)
