# The Windows programs under wine on a virtual X display, against the native build in
# ZANDREL_NATIVE_BUILD. Side by side: each test has a wine prefix of its own, copied from the
# one made once in this folder.
include(${CMAKE_CURRENT_LIST_DIR}/../register.cmake)
foreach(name scripted names window saver preview settings)
  zandrel_test(windows.${name} wine/${name}.sh TIMEOUT 300
    ARGS $<TARGET_FILE:zandrel> ${ZANDREL_NATIVE_BUILD} ${PROJECT_SOURCE_DIR}
    LABELS windows)
endforeach()

# The conformance table (tests/conform/keys.table) through zandrel.exe's window.
zandrel_test(windows.conform conform/wine.sh TIMEOUT 900
  ARGS $<TARGET_FILE:zandrel> ${ZANDREL_NATIVE_BUILD} ${PROJECT_SOURCE_DIR}
  LABELS windows conform)

# The preview test's parent window, a program of another process as the settings' is.
add_executable(zandrel_test_parent ${CMAKE_CURRENT_LIST_DIR}/parent.cpp)
set_target_properties(zandrel_test_parent PROPERTIES OUTPUT_NAME zandrel-test-parent
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# The programs without their manifest, in plain/: the names test runs them too, so that the
# wide calls are shown to hold the names without the manifest's UTF-8 code page behind them
# (which Windows before 10 1903 ignores, and which wine honours).
zandrel_windows_program(zandrel_test_plain zandrel.exe NO_MANIFEST)
zandrel_windows_program(zandrel_test_plain_scr zandrel.scr NO_MANIFEST)
set_target_properties(zandrel_test_plain zandrel_test_plain_scr PROPERTIES
  OUTPUT_NAME zandrel RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plain)
set_target_properties(zandrel_test_plain_scr PROPERTIES SUFFIX .scr WIN32_EXECUTABLE ON)

# The zip of ./scripts/package windows, when it was made in this folder.
zandrel_test(windows.package wine/package.sh TIMEOUT 300
  ARGS $<TARGET_FILE:zandrel> ${ZANDREL_NATIVE_BUILD} ${PROJECT_SOURCE_DIR}
    ${PROJECT_BINARY_DIR}/zandrel-${PROJECT_VERSION}-windows-x86_64.zip
  LABELS windows package)

# Two clean builds of the source make one zip; their folders in this one (the disk the wine
# prefixes are on, not a /tmp in memory).
zandrel_test(windows.reproducible wine/reproducible.sh TIMEOUT 1200
  ARGS ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
  LABELS windows package)

zandrel_check_registered(wine/)
