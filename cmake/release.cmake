# What this release says about itself, defined once for the metainfo, the Debian package (its
# description, changelog and manual pages) and the Windows download. The version and the summary
# are project()'s.

set(SWFCONV_RELEASE_DATE 2026-12-18)

# The copyright as LICENSE states it ("Copyright (c) 2026 the swfconv project"): the years and
# the holder, and the holder alone.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" copyright_line REGEX "^Copyright \\(c\\) [0-9]" LIMIT_COUNT 1)
if(NOT copyright_line MATCHES "^Copyright \\(c\\) ([0-9, -]+) (.+)$")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEARS HOLDER\"")
endif()
set(SWFCONV_COPYRIGHT "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
set(SWFCONV_COPYRIGHT_HOLDER "${CMAKE_MATCH_2}")
# The project has no mail host; "invalid" is the name reserved for a host that never exists.
set(SWFCONV_MAINTAINER "${SWFCONV_COPYRIGHT_HOLDER} <swfconv@invalid>")

# The summary where a sentence's full stop does not belong: a Debian synopsis, a manual page's name line.
string(REGEX REPLACE "\\.$" "" SWFCONV_SUMMARY "${PROJECT_DESCRIPTION}")

# What the program does. Wrapped within 78 columns: the Debian description shows the lines as
# they stand, behind one space.
set(SWFCONV_DESCRIPTION_LONG [=[swfconv wandelt eine Flash-Datei (SWF) zwischen ihren beiden Formen um: der
einfachen (Signatur FWS) und der mit zlib komprimierten (Signatur CWS). Nach
dem Start wählt man eine Datei aus; swfconv schreibt die andere Form daneben
und nennt beide Dateien in einer Meldung. Die Eingabedatei bleibt unverändert.]=])
set(SWFCONV_DESCRIPTION_LIMITS "Es gibt kein Hauptfenster, keine Befehlszeile und keine Einstellungen.")

# The release's notes, one short item each: the Debian changelog keeps its lines within 80 columns.
set(SWFCONV_RELEASE_NOTES
  "Erste Ausgabe, für Linux (Qt 6) und für Windows (32 Bit)."
  "Wandelt eine SWF-Datei zwischen den Formen FWS und CWS um."
  "Die Ausgabe erscheint erst unter ihrem Namen, wenn sie vollständig ist."
)

set(xml_items "")
set(changelog_items "")
foreach(note IN LISTS SWFCONV_RELEASE_NOTES)
  string(LENGTH "  * ${note}" width)
  if(width GREATER 80)
    message(FATAL_ERROR "Release note too wide for the Debian changelog: ${note}")
  endif()
  list(APPEND xml_items "<li>${note}</li>")
  list(APPEND changelog_items "  * ${note}")
endforeach()
list(JOIN xml_items "\n          " SWFCONV_RELEASE_NOTES_XML)
list(JOIN changelog_items "\n" SWFCONV_RELEASE_NOTES_CHANGELOG)

# The release date as the Debian changelog writes it (RFC 5322, "Fri, 18 Dec 2026 00:00:00 +0000").
execute_process(COMMAND date --utc --rfc-email --date "${SWFCONV_RELEASE_DATE}"
  OUTPUT_VARIABLE SWFCONV_RELEASE_DATE_RFC5322 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
