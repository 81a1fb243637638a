# The Windows programs, cross-compiled with mingw-w64 (see cmake/mingw-w64.cmake):
# zandrel.exe, the ordinary command line in a console, and zandrel.scr, the screen saver
# (no console; the command line Windows starts savers with, and its settings dialog). Both are
# the one main and the Win32 window, linked statically, each with the icon, the dialog, the
# version, the saver's description and the manifest as resources.
enable_language(RC)

# The same programs from every build of one commit: no link time in the PE header.
add_link_options(-Wl,--no-insert-timestamp)

add_subdirectory(src/win32)
# UTF-8 to UTF-16 at the system's calls, Windows's device names; the command line read by the
# shell's rules.
target_sources(zandrel_os PRIVATE src/os/win32/device_names.cpp src/os/win32/wide_text.cpp)
target_link_libraries(zandrel_os PUBLIC bcrypt shell32)

# The one main, compiled once for both programs.
add_library(zandrel_main OBJECT src/cli/main.cpp)
target_link_libraries(zandrel_main PUBLIC zandrel_cli)
target_compile_definitions(zandrel_main PRIVATE ZANDREL_VERSION="${PROJECT_VERSION}")

# The icon: ZANDREL_ICON names a .ico (made from the picture the Linux icons are drawn from by
# scripts/common.sh's Windows build); without one the programs have the system's default.
set(ZANDREL_ICON "" CACHE FILEPATH "the programs' icon (.ico)")
if(ZANDREL_ICON)
  set(ZANDREL_ICON_RESOURCE "ZANDREL_ICON ICON \"${ZANDREL_ICON}\"")
else()
  set(ZANDREL_ICON_RESOURCE "")
endif()

# The manifest both programs carry.
set(ZANDREL_MANIFEST ${PROJECT_BINARY_DIR}/zandrel.manifest)
configure_file(${PROJECT_SOURCE_DIR}/src/desktop/win32/zandrel.manifest.in ${ZANDREL_MANIFEST}
  @ONLY)

# TARGET FILE_NAME [NO_MANIFEST]: one of the programs; NO_MANIFEST leaves the manifest out
# (the tests' programs that show the wide calls alone, with the ANSI code page of old).
function(zandrel_windows_program target file_name)
  set(ZANDREL_FILE_NAME ${file_name})
  if("NO_MANIFEST" IN_LIST ARGN)
    set(ZANDREL_MANIFEST_RESOURCE "")
  else()
    set(ZANDREL_MANIFEST_RESOURCE
      "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${ZANDREL_MANIFEST}\"")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/src/desktop/win32/zandrel.rc.in
    ${PROJECT_BINARY_DIR}/${target}.rc @ONLY)
  add_executable(${target} ${PROJECT_BINARY_DIR}/${target}.rc)
  set_source_files_properties(${PROJECT_BINARY_DIR}/${target}.rc PROPERTIES
    OBJECT_DEPENDS ${ZANDREL_MANIFEST})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/desktop/win32)
  target_link_libraries(${target} PRIVATE zandrel_main zandrel_cli zandrel_win32_window)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()

zandrel_windows_program(zandrel zandrel.exe)
zandrel_windows_program(zandrel_scr zandrel.scr)
set_target_properties(zandrel_scr PROPERTIES OUTPUT_NAME zandrel SUFFIX .scr WIN32_EXECUTABLE ON)
target_link_libraries(zandrel_os PUBLIC zandrel_win32_window)

# The bench's floor: the least a Windows saver can cost under the same wine
# (bench/windows_cpu_bench.sh).
add_executable(zandrel_bench_floor bench/windows_floor.cpp)
target_link_libraries(zandrel_bench_floor PRIVATE gdi32 user32)
set_target_properties(zandrel_bench_floor PROPERTIES OUTPUT_NAME zandrel-bench-floor
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR} WIN32_EXECUTABLE ON)

# The tests under wine: registered here, run by ctest in this build folder; they compare with
# the native build named by ZANDREL_NATIVE_BUILD.
set(ZANDREL_NATIVE_BUILD "" CACHE PATH "a native build of zandrel, to compare with")
if(ZANDREL_NATIVE_BUILD)
  enable_testing()
  include(${PROJECT_SOURCE_DIR}/tests/wine/tests.cmake)
endif()
