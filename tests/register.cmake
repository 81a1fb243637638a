# Every test that is not a GoogleTest case is registered through zandrel_test(), in the native
# build (tests/CMakeLists.txt) and in the Windows one (tests/wine/tests.cmake):
#   zandrel_test(NAME SCRIPT [NEEDS_WINDOW] [NEEDS_WAYLAND] [SERIAL] [TIMEOUT SECONDS]
#                [ARGS ARG...] LABELS LABEL...)
# runs tests/SCRIPT, a .sh with bash or a .py with Python. ARGS defaults to the binary and the
# source folder for a shell script, to the source folder for Python. Exit 77 is a skip. The
# script learns which window modules the build has (ZANDREL_WINDOW_MODULE and
# ZANDREL_WAYLAND_MODULE, ON or OFF); in a build without the SDL module (NEEDS_WINDOW) or the
# Wayland one (NEEDS_WAYLAND) a test that needs it is a skip that says why.
#
# Tests run side by side: each starts its own X server, compositor, wine prefix, home and
# servers on ports the system picks (tests/lib.sh). SERIAL runs a test alone, for the few
# that time what a window shows, which a loaded machine would skew; say why beside each.
include_guard(GLOBAL)
set(ZANDREL_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})

set(ZANDREL_WINDOW_MODULE OFF)
set(ZANDREL_WAYLAND_MODULE OFF)
if(TARGET zandrel_window)
  set(ZANDREL_WINDOW_MODULE ON)
endif()
if(TARGET zandrel_wayland)
  set(ZANDREL_WAYLAND_MODULE ON)
endif()

function(zandrel_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "NEEDS_WINDOW;NEEDS_WAYLAND;SERIAL" "TIMEOUT"
    "ARGS;LABELS")
  if(NOT arg_LABELS)
    message(FATAL_ERROR "zandrel_test(${name}): give its LABELS")
  endif()
  set_property(GLOBAL APPEND PROPERTY ZANDREL_TEST_SCRIPTS ${script})
  if(script MATCHES "\\.py$")
    find_package(Python3 COMPONENTS Interpreter REQUIRED)
    set(runner ${Python3_EXECUTABLE})
    set(default_args ${PROJECT_SOURCE_DIR})
  elseif(script MATCHES "\\.sh$")
    set(runner bash)
    set(default_args $<TARGET_FILE:zandrel> ${PROJECT_SOURCE_DIR})
  else()
    message(FATAL_ERROR "zandrel_test(${name}): ${script} is neither .sh nor .py")
  endif()
  set(missing "")
  if(arg_NEEDS_WINDOW AND NOT ZANDREL_WINDOW_MODULE)
    set(missing "the window module (ZANDREL_WINDOW)")
  elseif(arg_NEEDS_WAYLAND AND NOT ZANDREL_WAYLAND_MODULE)
    set(missing "the Wayland module (ZANDREL_WAYLAND)")
  endif()
  if(missing)
    add_test(NAME ${name} COMMAND sh -c
      "echo '${name}: skipped, it needs ${missing}, which this build leaves out'; exit 77")
  else()
    if(NOT DEFINED arg_ARGS)
      set(arg_ARGS ${default_args})
    endif()
    add_test(NAME ${name} COMMAND ${runner} ${ZANDREL_TESTS_DIR}/${script} ${arg_ARGS})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}" SKIP_RETURN_CODE 77
    ENVIRONMENT "ZANDREL_WINDOW_MODULE=${ZANDREL_WINDOW_MODULE};ZANDREL_WAYLAND_MODULE=${ZANDREL_WAYLAND_MODULE}")
  if(arg_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# Fails the configuration when a script in FOLDER (under tests/, or all of tests/ when empty)
# is not registered: one left out would never run. lib.sh files are libraries; EXCEPT names
# folders, or scripts, that another build registers.
function(zandrel_check_registered folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCEPT")
  get_property(registered GLOBAL PROPERTY ZANDREL_TEST_SCRIPTS)
  file(GLOB_RECURSE scripts CONFIGURE_DEPENDS RELATIVE ${ZANDREL_TESTS_DIR}
    ${ZANDREL_TESTS_DIR}/${folder}*.sh ${ZANDREL_TESTS_DIR}/${folder}*_test.py)
  foreach(except ${arg_EXCEPT})
    list(FILTER scripts EXCLUDE REGEX "^${except}(/|$)")
  endforeach()
  foreach(script ${scripts})
    get_filename_component(file ${script} NAME)
    if(NOT file STREQUAL "lib.sh" AND NOT script IN_LIST registered)
      message(FATAL_ERROR "tests/${script} is no test: register it with zandrel_test()")
    endif()
  endforeach()
endfunction()
