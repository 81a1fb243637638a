# The Windows programs under wine on a virtual X display, against the native build in
# ZANDREL_NATIVE_BUILD. Side by side: each test has a wine prefix of its own, copied from the
# one made once in this folder.
include(${CMAKE_CURRENT_LIST_DIR}/../register.cmake)
foreach(name scripted window saver preview settings)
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

# The zip of ./scripts/package windows, when it was made in this folder.
zandrel_test(windows.package wine/package.sh TIMEOUT 300
  ARGS $<TARGET_FILE:zandrel> ${ZANDREL_NATIVE_BUILD} ${PROJECT_SOURCE_DIR}
    ${PROJECT_BINARY_DIR}/zandrel-${PROJECT_VERSION}-windows-x86_64.zip
  LABELS windows package)

zandrel_check_registered(wine/)
