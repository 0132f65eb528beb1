# What this release says about itself, defined once for the metainfo, the Debian package (its
# description, changelog and manual pages) and the Windows download. The version is project()'s.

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

# What the program does, for the desktop entry, the metainfo, the Debian package and the manual
# pages: English, as distributions and software centres expect, with German beside it. (The
# description in project() is the Windows version record's and stays as it is.)
set(SWFCONV_COMMENT_EN "Compresses or decompresses SWF files.")
set(SWFCONV_COMMENT_DE "Komprimiert bzw. dekomprimiert SWF-Dateien.")
# The same without the full stop, where a sentence's full stop does not belong: an AppStream
# summary, a manual page's name line.
string(REGEX REPLACE "\\.$" "" SWFCONV_SUMMARY_EN "${SWFCONV_COMMENT_EN}")
string(REGEX REPLACE "\\.$" "" SWFCONV_SUMMARY_DE "${SWFCONV_COMMENT_DE}")
# A Debian synopsis is a phrase after the package's name, not a sentence.
set(SWFCONV_SYNOPSIS "compress or decompress SWF files")

# Wrapped within 78 columns: the Debian description shows the lines as they stand, behind one
# space.
set(SWFCONV_DESCRIPTION_LONG_EN [=[swfconv converts a Flash movie file (SWF) between its two forms: the plain one
(signature FWS) and the one compressed with zlib (signature CWS). Once started,
it asks for a file, writes the other form beside it and names both files in a
message, in German like all of its own texts. The chosen file stays unchanged.]=])
set(SWFCONV_DESCRIPTION_LONG_DE [=[swfconv wandelt eine Flash-Datei (SWF) zwischen ihren beiden Formen um: der
einfachen (Signatur FWS) und der mit zlib komprimierten (Signatur CWS). Nach
dem Start wählt man eine Datei aus; swfconv schreibt die andere Form daneben
und nennt beide Dateien in einer Meldung. Die Eingabedatei bleibt unverändert.]=])
set(SWFCONV_DESCRIPTION_LIMITS_EN "It has no main window, no command line and no settings.")
set(SWFCONV_DESCRIPTION_LIMITS_DE "Es gibt kein Hauptfenster, keine Befehlszeile und keine Einstellungen.")

# The release's notes, one short item each, English then German: the Debian changelog takes the
# English ones and keeps its lines within 80 columns; the metainfo takes both.
set(SWFCONV_RELEASE_NOTES
  "First release, for Linux (Qt 6) and for Windows (32-bit)."
  "Erste Ausgabe, für Linux (Qt 6) und für Windows (32 Bit)."
  "Converts an SWF file between the forms FWS and CWS."
  "Wandelt eine SWF-Datei zwischen den Formen FWS und CWS um."
  "The output takes its name only once it is complete."
  "Die Ausgabe erscheint erst unter ihrem Namen, wenn sie vollständig ist."
)

set(xml_items "")
set(changelog_items "")
list(LENGTH SWFCONV_RELEASE_NOTES count)
math(EXPR unpaired "${count} % 2")
if(unpaired)
  message(FATAL_ERROR "A release note lacks its German or its English text")
endif()
math(EXPR last "${count} - 1")
foreach(english RANGE 0 ${last} 2)
  math(EXPR german "${english} + 1")
  list(GET SWFCONV_RELEASE_NOTES ${english} note)
  list(GET SWFCONV_RELEASE_NOTES ${german} note_de)
  string(LENGTH "  * ${note}" width)
  if(width GREATER 80)
    message(FATAL_ERROR "Release note too wide for the Debian changelog: ${note}")
  endif()
  list(APPEND xml_items "<li>${note}</li>" "<li xml:lang=\"de\">${note_de}</li>")
  list(APPEND changelog_items "  * ${note}")
endforeach()
list(JOIN xml_items "\n          " SWFCONV_RELEASE_NOTES_XML)
list(JOIN changelog_items "\n" SWFCONV_RELEASE_NOTES_CHANGELOG)

# The release date as the Debian changelog writes it (RFC 5322, "Fri, 18 Dec 2026 00:00:00 +0000").
execute_process(COMMAND date --utc --rfc-email --date "${SWFCONV_RELEASE_DATE}"
  OUTPUT_VARIABLE SWFCONV_RELEASE_DATE_RFC5322 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
