# The installed layout under any prefix, and the Debian package made from it by CPack:
#   bin/zandrel
#   lib/<multiarch>/zandrel/zandrel-{window,wayland}.so   (on Debian; lib/zandrel elsewhere)
#   share/man/man6/zandrel.6.gz                 (OPTIONS and keys from the tables --help prints)
#   share/applications/zandrel.desktop
#   share/icons/hicolor/{48x48,256x256}/apps/zandrel.png   (drawn by zandrel at build time)
#   share/doc/zandrel/{README.md,copyright,changelog.gz,docs/*.md}
# The screen-saver files go under CMAKE_INSTALL_LIBEXECDIR and CMAKE_INSTALL_DATADIR.

# On a multiarch Debian system the library directory is lib/<multiarch> under any prefix, as
# it is for /usr, not only there: so the tree installed anywhere is the one the package holds.
if(EXISTS /etc/debian_version AND CMAKE_LIBRARY_ARCHITECTURE AND NOT CMAKE_CROSSCOMPILING
   AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
    "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)

set(ZANDREL_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(ZANDREL_STAGE ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${ZANDREL_STAGE})

# Plain rwxr-xr-x folders whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The binary finds the module from its own real path, so the installed tree works under any
# prefix it is copied to, and through symlinks to the binary.
set(ZANDREL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/zandrel)
file(RELATIVE_PATH ZANDREL_MODULE_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_LIBDIR}/zandrel)
target_compile_definitions(zandrel_os PRIVATE
  ZANDREL_MODULE_FROM_BINDIR="${ZANDREL_MODULE_FROM_BINDIR}")

install(TARGETS zandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window modules install themselves beside each other there (src/x11/, src/wayland/).

# The release's version and date come from the top entry of the changelog; a version that
# disagrees with the project's stops the build here rather than in the package.
file(STRINGS ${ZANDREL_PACKAGING}/changelog ZANDREL_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT ZANDREL_CHANGELOG_TOP MATCHES "^zandrel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${ZANDREL_CHANGELOG_TOP}\", "
    "not with an entry for zandrel ${PROJECT_VERSION}")
endif()
file(STRINGS ${ZANDREL_PACKAGING}/changelog ZANDREL_CHANGELOG_SIGNED REGEX "^ -- ")
list(GET ZANDREL_CHANGELOG_SIGNED 0 ZANDREL_CHANGELOG_SIGNED)
if(NOT ZANDREL_CHANGELOG_SIGNED MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in \"${ZANDREL_CHANGELOG_SIGNED}\"")
endif()
set(ZANDREL_RELEASE_DATE "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")

# Gzipped the way Debian wants: best compression, no name or time stamp inside.
function(zandrel_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$1\" >\"$2.tmp\" && mv \"$2.tmp\" \"$2\"" sh ${source} ${output}
    DEPENDS ${source} VERBATIM)
endfunction()

# The documents and the desktop entry.
zandrel_gzip(${ZANDREL_PACKAGING}/changelog ${ZANDREL_STAGE}/changelog.gz)
add_custom_target(zandrel_changelog ALL DEPENDS ${ZANDREL_STAGE}/changelog.gz)
install(FILES ${ZANDREL_PACKAGING}/zandrel.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${ZANDREL_PACKAGING}/copyright
  ${ZANDREL_STAGE}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's links lead into docs/.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN gallery EXCLUDE)

# The manual page and the icons are made by programs of this build, run on the build
# machine: a cross build installs only what it compiles.
if(NOT CMAKE_CROSSCOMPILING)
  # The manual page: written by hand but for its OPTIONS, the pattern keys and the pace that
  # does not flash, which packaging/manual.cpp prints from the program's tables.
  set(ZANDREL_OPTIONS "@ZANDREL_OPTIONS@")
  set(ZANDREL_PATTERN_KEYS "@ZANDREL_PATTERN_KEYS@")
  set(ZANDREL_SAFE_SPEED "@ZANDREL_SAFE_SPEED@")
  configure_file(${ZANDREL_PACKAGING}/zandrel.6.in ${ZANDREL_STAGE}/zandrel.6.in @ONLY)
  zandrel_fill_in(${ZANDREL_STAGE}/zandrel.6.in ${ZANDREL_STAGE}/zandrel.6)
  zandrel_gzip(${ZANDREL_STAGE}/zandrel.6 ${ZANDREL_STAGE}/zandrel.6.gz)
  # The README's options table, written the same way; the test package.readme_options fails
  # while the checked-in one differs, and `cmake --build BUILD --target zandrel_readme` writes
  # it into the source tree.
  add_custom_command(OUTPUT ${ZANDREL_STAGE}/README.md
    COMMAND zandrel_manual --markdown ${PROJECT_SOURCE_DIR}/README.md ${ZANDREL_STAGE}/README.md
    DEPENDS zandrel_manual ${PROJECT_SOURCE_DIR}/README.md VERBATIM)
  add_custom_target(zandrel_readme
    COMMAND ${CMAKE_COMMAND} -E copy ${ZANDREL_STAGE}/README.md ${PROJECT_SOURCE_DIR}/README.md
    DEPENDS ${ZANDREL_STAGE}/README.md VERBATIM)

  # The icons: a scripted run draws the picture, a small program takes its middle square at
  # the 4:3 shape and scales it.
  add_executable(zandrel_icon packaging/icon.cpp)
  target_link_libraries(zandrel_icon PRIVATE PNG::PNG)
  add_custom_command(OUTPUT ${ZANDREL_STAGE}/icon.png
    COMMAND zandrel --headless --script ${ZANDREL_PACKAGING}/icon.script >/dev/null
    WORKING_DIRECTORY ${ZANDREL_STAGE}
    DEPENDS zandrel ${ZANDREL_PACKAGING}/icon.script)
  set(ZANDREL_ICONS)
  foreach(size 48 256)
    add_custom_command(OUTPUT ${ZANDREL_STAGE}/zandrel-${size}.png
      COMMAND zandrel_icon ${ZANDREL_STAGE}/icon.png ${size} ${ZANDREL_STAGE}/zandrel-${size}.png
      DEPENDS zandrel_icon ${ZANDREL_STAGE}/icon.png VERBATIM)
    list(APPEND ZANDREL_ICONS ${ZANDREL_STAGE}/zandrel-${size}.png)
    install(FILES ${ZANDREL_STAGE}/zandrel-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME zandrel.png)
  endforeach()

  add_custom_target(zandrel_manual_and_icons ALL DEPENDS
    ${ZANDREL_STAGE}/zandrel.6.gz ${ZANDREL_STAGE}/README.md ${ZANDREL_ICONS})

  install(FILES ${ZANDREL_STAGE}/zandrel.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()

# The Debian package: cpack -G DEB in a build configured by scripts/package, with the
# distribution's compiler and linker flags and prefix /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zandrel)
set(CPACK_PACKAGE_VENDOR "The Zandrel developers")
set(CPACK_PACKAGE_CONTACT "The Zandrel developers <zandrel@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "screen saver of flowing colour bands in 320x200 with 256 colours")
# The synopsis line comes from the summary; this is the extended description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Zandrel loads a 256-colour palette with four smooth ramps (red, blue, green
and yellow) and draws one of eight geometric patterns over and over: bars,
growing boxes, squares, concentric circles, circles crossed by ellipses,
frames and a letter logo drawn by a turtle. Every pattern paints in colours
that step through the palette, so bands of colour flow across the screen.
One key picks a pattern, another turns the yellow ramp purple, and a number
on the command line switches to a random pattern every that many seconds.
.
It shows the 320x200 picture in a window or full screen at the 4:3 shape of
an old monitor, paced as a period PC would have drawn it, and runs as a
saver under a screen-saver daemon. A drawing console and a scripted run
without a window make pictures for tests and bug reports.
.
To list it in XScreenSaver, each user runs once: zandrel --add-to-xscreensaver
For xsecurelock: XSECURELOCK_SAVER=saver_zandrel xsecurelock
.
Zandrel is free software under the MIT (Expat) licence.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | xsecurelock")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
