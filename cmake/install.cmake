# Installation and the Debian package.
#
#   make install [PREFIX=/usr/local] [DESTDIR=...]   cmake --install
#   make package                                     cpack -G DEB
#
# Layout under the prefix:
#   bin/ombrixal, bin/ombrixal-capture   launchers (shell scripts) that find
#                                        the programs and the content relative
#                                        to themselves, so a tree installed
#                                        under DESTDIR runs where it lies
#   bin/mdf                              the archive tool (needs no content)
#   libexec/ombrixal/                    the demo and the capture programs
#   share/ombrixal/                      gltexture.mdf, globject.mdf, TARVO.XM
#   share/applications, share/metainfo, share/icons/hicolor, share/man,
#   share/doc/ombrixal                   desktop entry, AppStream metainfo,
#                                        icons, manual pages, copyright
include(GNUInstallDirs)

set(OMBRIXAL_INSTALL_PROGRAMS ${CMAKE_INSTALL_LIBEXECDIR}/ombrixal CACHE STRING "Folder of the programs behind the launchers, under the prefix")
set(OMBRIXAL_INSTALL_CONTENT ${CMAKE_INSTALL_DATADIR}/ombrixal CACHE STRING "Content folder, under the prefix")
set(OMBRIXAL_APP_ID org.ombrixal.Ombrixal)  # desktop entry and AppStream id

# Every command answers --version.
foreach(program ombrixal ombrixal-capture mdf)
  target_compile_definitions(${program} PRIVATE OMBRIXAL_VERSION="${PROJECT_VERSION}")
endforeach()

# Launchers: paths from bin/ to the programs and the content.
file(RELATIVE_PATH OMBRIXAL_REL_PROGRAMS /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${OMBRIXAL_INSTALL_PROGRAMS})
file(RELATIVE_PATH OMBRIXAL_REL_CONTENT /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${OMBRIXAL_INSTALL_CONTENT})
set(DIST ${CMAKE_SOURCE_DIR}/dist)
set(DIST_OUT ${CMAKE_BINARY_DIR}/dist)
configure_file(${DIST}/ombrixal.sh.in ${DIST_OUT}/ombrixal @ONLY)
configure_file(${DIST}/ombrixal-capture.sh.in ${DIST_OUT}/ombrixal-capture @ONLY)
configure_file(${DIST}/${OMBRIXAL_APP_ID}.metainfo.xml.in ${DIST_OUT}/${OMBRIXAL_APP_ID}.metainfo.xml @ONLY)

# Manual pages and the changelog, gzipped without a time stamp.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(DIST_GZIPPED)
foreach(page ombrixal.6 ombrixal-capture.1 mdf.1 changelog)
  if(page STREQUAL "changelog")
    set(source ${DIST}/changelog)
  else()
    configure_file(${DIST}/man/${page} ${DIST_OUT}/${page} @ONLY)
    set(source ${DIST_OUT}/${page})
  endif()
  add_custom_command(
    OUTPUT ${DIST_OUT}/${page}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${DIST_OUT}/${page}.gz
    DEPENDS ${source}
    COMMENT "Compressing ${page}")
  list(APPEND DIST_GZIPPED ${DIST_OUT}/${page}.gz)
endforeach()
add_custom_target(ombrixal_dist_files ALL DEPENDS ${DIST_GZIPPED})

install(TARGETS ombrixal ombrixal-capture DESTINATION ${OMBRIXAL_INSTALL_PROGRAMS})
install(TARGETS mdf DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${DIST_OUT}/ombrixal ${DIST_OUT}/ombrixal-capture DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${OMBRIXAL_CONTENT_DIR}/gltexture.mdf ${OMBRIXAL_CONTENT_DIR}/globject.mdf
              ${OMBRIXAL_CONTENT_DIR}/TARVO.XM
        DESTINATION ${OMBRIXAL_INSTALL_CONTENT})
install(FILES ${DIST}/${OMBRIXAL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DIST_OUT}/${OMBRIXAL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${OMBRIXAL_ICON_SIZES})
  install(FILES ${OMBRIXAL_CONTENT_DIR}/icons/ombrixal-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ombrixal.png)
endforeach()
install(FILES ${DIST_OUT}/ombrixal.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${DIST_OUT}/ombrixal-capture.1.gz ${DIST_OUT}/mdf.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${DIST}/copyright ${DIST_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: dependencies from dpkg-shlibdeps, ffmpeg suggested for
# the capture's video.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ombrixal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Ombrixal developers")
set(CPACK_PACKAGE_CONTACT "Ombrixal maintainers <maintainers@users.noreply.c-seed-c6c2f978.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time 3D demo of five animated scenes to a looping soundtrack")
# The long description, below the summary line; CPack indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A real-time OpenGL demo in the classic fixed-function style: a planet in a
star field, a flight over a landscape with a hopping creature, a tunnel with
a tumbling telephone, a jointed hero stepping out and a showdown in a
lamp-lit arena, played to a looping XM module. It plays fullscreen or in a
window and needs no graphics card.

Also contains ombrixal-capture, which renders the demo frame by frame into
pictures, video and sound, and mdf, the tool for its resource archives.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
# A title bar and close box for ombrixal --window on Wayland desktops that
# leave decorations to the program (GNOME): SDL draws them through libdecor.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libdecor-0-plugin-1-cairo)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
