# The texts that ship beside the programs: made at build time from templates in resources/, with
# the licence texts of others quoted from the build machine's Debian packages.
find_program(HOST_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_program(SWFCONV_GZIP gzip REQUIRED)

set(swfconv_package_text_tool "${PROJECT_SOURCE_DIR}/cmake/package_text.py")

# swfconv_package_text(TEMPLATE OUTPUT [DEP5] [WINDOWS]) makes OUTPUT from TEMPLATE: CMake's
# @VARIABLES@ first, then the directives of cmake/package_text.py; DEP5 and WINDOWS are its
# --dep5 and --windows. OUTPUT is remade when a quoted package's copyright file changes.
function(swfconv_package_text template output)
  cmake_parse_arguments(PARSE_ARGV 2 text "DEP5;WINDOWS" "" "")
  get_filename_component(name "${output}" NAME)
  set(configured "${PROJECT_BINARY_DIR}/generated/templates/${name}")
  configure_file("${template}" "${configured}" @ONLY)

  file(STRINGS "${configured}" quoting REGEX "{{(license|text|version|copyright|file) ")
  set(quoted_files "")
  foreach(line IN LISTS quoting)
    string(REGEX MATCHALL "{{(license|text|version|copyright) [^ }]+" directives "${line}")
    foreach(directive IN LISTS directives)
      string(REGEX REPLACE "^{{[a-z]+ " "" package "${directive}")
      list(APPEND quoted_files "/usr/share/doc/${package}/copyright")
    endforeach()
    if(line MATCHES "{{file \"([^\"]+)\"")
      list(APPEND quoted_files "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES quoted_files)

  set(options "")
  if(text_DEP5)
    list(APPEND options --dep5)
  endif()
  if(text_WINDOWS)
    list(APPEND options --windows)
  endif()
  add_custom_command(OUTPUT "${output}"
    COMMAND "${HOST_PYTHON3}" "${swfconv_package_text_tool}" ${options} "${configured}" "${output}"
    DEPENDS "${configured}" "${swfconv_package_text_tool}" ${quoted_files}
    COMMENT "Writing ${name}"
    VERBATIM)
endfunction()

# swfconv_gzip(INPUT OUTPUT) compresses INPUT into OUTPUT (INPUT's name and ".gz") the way Debian
# wants its documentation: at the highest level, without the file's name and time.
function(swfconv_gzip input output)
  string(REGEX REPLACE "\\.gz$" "" uncompressed "${output}")
  if(uncompressed STREQUAL output)
    message(FATAL_ERROR "swfconv_gzip: ${output} does not end in .gz")
  endif()
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${input}" "${uncompressed}"
    COMMAND "${SWFCONV_GZIP}" -9 --no-name --force "${uncompressed}"
    DEPENDS "${input}"
    VERBATIM)
endfunction()
