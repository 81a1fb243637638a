# The Windows programs under wine on a virtual X display, against the native build in
# ZANDREL_NATIVE_BUILD. One at a time: they share the wine prefix and its server.
foreach(name scripted window saver preview settings)
  add_test(NAME windows.${name}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/${name}.sh $<TARGET_FILE:zandrel> ${ZANDREL_NATIVE_BUILD}
      ${PROJECT_SOURCE_DIR})
  set_tests_properties(windows.${name} PROPERTIES LABELS windows TIMEOUT 300
    SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endforeach()

# The preview test's parent window, a program of another process as the settings' is.
add_executable(zandrel_test_parent ${CMAKE_CURRENT_LIST_DIR}/parent.cpp)
set_target_properties(zandrel_test_parent PROPERTIES OUTPUT_NAME zandrel-test-parent
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# The zip of ./scripts/package windows, when it was made in this folder.
add_test(NAME windows.package
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package.sh $<TARGET_FILE:zandrel> ${ZANDREL_NATIVE_BUILD}
    ${PROJECT_SOURCE_DIR}
    ${PROJECT_BINARY_DIR}/zandrel-${PROJECT_VERSION}-windows-x86_64.zip)
set_tests_properties(windows.package PROPERTIES LABELS "windows;package" TIMEOUT 300
  SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
