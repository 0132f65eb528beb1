# The hardening every program of the build gets under SWFCONV_HARDEN, in every configuration but
# Debug (fortified functions need the optimiser).
# Linux: Debian's hardening flags, as dpkg-buildflags gives them with hardening=+all: the flags
# that set adds to hardening=-all, so that optimisation and debug information stay the build
# type's.
# Windows (mingw-w64): the stack protector and fortified functions, both from GCC's libssp, which
# the static link puts into the executable; ASLR and DEP, which the linker sets by default, named
# so that they stay set.
if(NOT SWFCONV_HARDEN)
  return()
endif()
if(SWFCONV_SANITIZE OR SWFCONV_BUILD_FUZZ)
  # The sanitizers check every access themselves, and fortify's wrappers would hide the calls
  # from their interceptors.
  message(STATUS "Hardening flags left out: this build uses the sanitizers")
  return()
endif()

if(WIN32)
  set(swfconv_hardening_compile -fstack-protector-strong -D_FORTIFY_SOURCE=2)
  set(swfconv_hardening_link -fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat)
else()
  find_program(SWFCONV_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT SWFCONV_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "The hardening flags come from dpkg-buildflags (Debian's dpkg-dev), which is "
      "missing; install it or configure with -DSWFCONV_HARDEN=OFF")
  endif()

  # The flags dpkg-buildflags gives for ${kind} (CFLAGS, CXXFLAGS, CPPFLAGS, LDFLAGS) with every
  # hardening feature on that it gives without any, into ${out}.
  function(swfconv_hardening_flags kind out)
    foreach(features +all -all)
      execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env "DEB_BUILD_MAINT_OPTIONS=hardening=${features}"
                "${SWFCONV_DPKG_BUILDFLAGS}" --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags_${features} UNIX_COMMAND "${flags}")
    endforeach()
    set(added ${flags_+all})
    if(flags_-all)
      list(REMOVE_ITEM added ${flags_-all})
    endif()
    set(${out} ${added} PARENT_SCOPE)
  endfunction()

  swfconv_hardening_flags(CPPFLAGS cpp_flags)
  swfconv_hardening_flags(CFLAGS c_flags)
  swfconv_hardening_flags(CXXFLAGS cxx_flags)
  swfconv_hardening_flags(LDFLAGS swfconv_hardening_link)
  set(swfconv_hardening_compile ${cpp_flags} "$<$<COMPILE_LANGUAGE:C>:${c_flags}>"
    "$<$<COMPILE_LANGUAGE:CXX>:${cxx_flags}>")
endif()

message(STATUS "Hardening flags: ${swfconv_hardening_compile}; linking: ${swfconv_hardening_link}")
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${swfconv_hardening_compile}>")
add_link_options("$<$<NOT:$<CONFIG:Debug>>:${swfconv_hardening_link}>")
