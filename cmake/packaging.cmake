# What a Linux user installs, in the freedesktop places, and the Debian package CPack builds from it.
include(GNUInstallDirs)

set(swfconv_linux_resources "${PROJECT_SOURCE_DIR}/resources/linux")
configure_file("${swfconv_linux_resources}/io.github.swfconv.swfconv.metainfo.xml.in"
  "${PROJECT_BINARY_DIR}/generated/io.github.swfconv.swfconv.metainfo.xml" @ONLY)

install(TARGETS swfconv RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${swfconv_linux_resources}/swfconv.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_BINARY_DIR}/generated/io.github.swfconv.swfconv.metainfo.xml"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size IN LISTS swfconv_icon_sizes)
  install(FILES "${PROJECT_SOURCE_DIR}/resources/icon/swfconv-${size}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
    RENAME swfconv.png)
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/resources/icon/swfconv.svg"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME swfconv)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "swfconv developers <swfconv@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
include(CPack)
