# What a Linux user installs, in the freedesktop places, and the Debian package CPack builds from it.
include(GNUInstallDirs)

set(swfconv_linux_resources "${PROJECT_SOURCE_DIR}/resources/linux")
# The desktop entry and the metainfo, with the version of project() and the texts of release.cmake.
configure_file("${swfconv_linux_resources}/swfconv.desktop.in" "${PROJECT_BINARY_DIR}/generated/swfconv.desktop" @ONLY)
configure_file("${swfconv_linux_resources}/io.github.swfconv.swfconv.metainfo.xml.in"
  "${PROJECT_BINARY_DIR}/generated/io.github.swfconv.swfconv.metainfo.xml" @ONLY)

install(TARGETS swfconv RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_BINARY_DIR}/generated/swfconv.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_BINARY_DIR}/generated/io.github.swfconv.swfconv.metainfo.xml"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size IN LISTS SWFCONV_ICON_SIZES)
  install(FILES "${PROJECT_SOURCE_DIR}/resources/icon/swfconv-${size}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
    RENAME swfconv.png)
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/resources/icon/swfconv.svg"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# The documentation Debian asks of every package: the copyright file with the notices of what the
# program links, the changelog and the manual page, English and German.
include("${PROJECT_SOURCE_DIR}/cmake/package_texts.cmake")
set(swfconv_linux_texts "${PROJECT_BINARY_DIR}/generated/package")
swfconv_package_text("${swfconv_linux_resources}/copyright.in" "${swfconv_linux_texts}/copyright" DEP5)
configure_file("${swfconv_linux_resources}/changelog.in" "${PROJECT_BINARY_DIR}/generated/templates/changelog" @ONLY)
swfconv_gzip("${PROJECT_BINARY_DIR}/generated/templates/changelog" "${swfconv_linux_texts}/changelog.gz")
set(swfconv_manual_pages "")
foreach(language en de)
  set(folder "${swfconv_linux_texts}/man/${language}")
  configure_file("${swfconv_linux_resources}/swfconv.${language}.1.in"
    "${PROJECT_BINARY_DIR}/generated/templates/swfconv.${language}.1" @ONLY)
  swfconv_gzip("${PROJECT_BINARY_DIR}/generated/templates/swfconv.${language}.1" "${folder}/swfconv.1.gz")
  list(APPEND swfconv_manual_pages "${folder}/swfconv.1.gz")
endforeach()
add_custom_target(swfconv_linux_texts ALL
  DEPENDS "${swfconv_linux_texts}/copyright" "${swfconv_linux_texts}/changelog.gz" ${swfconv_manual_pages})
install(FILES "${swfconv_linux_texts}/copyright" "${swfconv_linux_texts}/changelog.gz"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${swfconv_linux_texts}/man/en/swfconv.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${swfconv_linux_texts}/man/de/swfconv.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/de/man1")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME swfconv)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${SWFCONV_SYNOPSIS}")
set(CPACK_PACKAGE_DESCRIPTION "${SWFCONV_DESCRIPTION_LONG_EN}\n\n${SWFCONV_DESCRIPTION_LIMITS_EN}")
set(CPACK_PACKAGE_CONTACT "${SWFCONV_MAINTAINER}")
# What only the Debian package gets: its folders' permissions set as Debian wants them and the
# answers to lintian, which mean nothing outside a package.
configure_file("${PROJECT_SOURCE_DIR}/cmake/debian_stage.cmake.in"
  "${PROJECT_BINARY_DIR}/generated/debian_stage.cmake" @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_BINARY_DIR}/generated/debian_stage.cmake")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts in the file dialog (its buttons, labels and warnings) in the user's language;
# without them they are English, and the program works alike.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
include(CPack)
