# What a Windows user downloads: swfconv-<version>-win32.zip with SwfConv.exe and, as Windows
# texts, the LIESMICH.txt, the licence and the notices of what the executable contains.
include("${PROJECT_SOURCE_DIR}/cmake/package_texts.cmake")

set(swfconv_download_texts "${PROJECT_BINARY_DIR}/generated/download")
swfconv_package_text("${PROJECT_SOURCE_DIR}/resources/windows/LIESMICH.txt.in"
  "${swfconv_download_texts}/LIESMICH.txt" WINDOWS)
swfconv_package_text("${PROJECT_SOURCE_DIR}/LICENSE" "${swfconv_download_texts}/LICENSE.txt" WINDOWS)
swfconv_package_text("${PROJECT_SOURCE_DIR}/resources/windows/THIRD-PARTY-NOTICES.txt.in"
  "${swfconv_download_texts}/THIRD-PARTY-NOTICES.txt" WINDOWS)
set(swfconv_download_files "${swfconv_download_texts}/LIESMICH.txt" "${swfconv_download_texts}/LICENSE.txt"
  "${swfconv_download_texts}/THIRD-PARTY-NOTICES.txt")
add_custom_target(swfconv_download_texts ALL DEPENDS ${swfconv_download_files})

install(TARGETS SwfConv RUNTIME DESTINATION .)
install(FILES ${swfconv_download_files} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME swfconv)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "swfconv-${PROJECT_VERSION}-win32")
# The files at the top of the zip: Explorer's "Extract all" puts them into a folder of the zip's
# name already.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
include(CPack)
