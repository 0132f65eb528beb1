#!/usr/bin/python3
"""Checks the texts that a menu and a software centre show of swfconv, in each language as a user
of that language gets them: the desktop entry read through GLib's GDesktopAppInfo, as GNOME's and
most other menus read it, in a process started with that LANG; and the metainfo's summary and
paragraphs, English by default with the German ones beside them.

Usage: check_texts.py DESKTOP METAINFO
DESKTOP is the path of a desktop entry, or its desktop file ID (swfconv.desktop) to have GLib find
it in the system's data folders as a menu does.
"""
import json
import os
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

DESKTOP = METAINFO = None
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"

ENGLISH = {
    "name": "swfconv",
    "generic_name": "SWF Converter",
    "comment": "Compresses or decompresses SWF files.",
    "keywords": ["SWF", "Flash", "zlib", "compress", "decompress"],
}
GERMAN = {
    "name": "swfconv",
    "generic_name": "SWF-Konverter",
    "comment": "Komprimiert bzw. dekomprimiert SWF-Dateien.",
    "keywords": ["SWF", "Flash", "zlib", "komprimieren", "dekomprimieren"],
}

# LANG as the user's session sets it, and what the menu must show.
MENU_ROWS = [
    {"name": "C locale is English", "lang": "C", "texts": ENGLISH},
    {"name": "English", "lang": "en_GB.UTF-8", "texts": ENGLISH},
    {"name": "German", "lang": "de_DE.UTF-8", "texts": GERMAN},
    {"name": "Austrian German finds the German texts", "lang": "de_AT.UTF-8", "texts": GERMAN},
    {"name": "French has no texts of its own and gets English", "lang": "fr_FR.UTF-8", "texts": ENGLISH},
]

READER = """
import json, sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
entry = sys.argv[1]
info = Gio.DesktopAppInfo.new_from_filename(entry) if "/" in entry else Gio.DesktopAppInfo.new(entry)
if info is None:
    sys.exit(f"GLib finds no desktop entry {entry}")
print(json.dumps({"name": info.get_name(), "generic_name": info.get_generic_name(),
                  "comment": info.get_description(), "keywords": info.get_keywords()}))
"""


def menu_texts(lang):
    """What GDesktopAppInfo reads from the entry in a process whose only language setting is LANG."""
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES")}
    environment["LANG"] = lang
    result = subprocess.run([sys.executable, "-c", READER, DESKTOP], env=environment, capture_output=True,
                            text=True, check=False)
    if result.returncode != 0:
        raise AssertionError(f"reading the entry under LANG={lang} failed: {result.stderr.strip()}")
    return json.loads(result.stdout)


class MenuTest(unittest.TestCase):
    def test_menu_shows_the_texts_of_the_users_language(self):
        for row in MENU_ROWS:
            with self.subTest(row["name"]):
                self.assertEqual(menu_texts(row["lang"]), row["texts"])


# What the metainfo holds at each place: the start of its first English text, the untranslated
# default, and of its first German one.
METAINFO_ROWS = [
    {"name": "summary", "path": "summary", "english": "Compresses or decompresses SWF files",
     "german": "Komprimiert bzw. dekomprimiert SWF-Dateien"},
    {"name": "description", "path": "description/p", "english": "swfconv converts a Flash movie file (SWF)",
     "german": "swfconv wandelt eine Flash-Datei (SWF)"},
    {"name": "release notes", "path": "releases/release/description/ul/li", "english": "First release,",
     "german": "Erste Ausgabe,"},
]


class MetainfoTest(unittest.TestCase):
    def test_every_text_is_english_with_its_german_translation_beside_it(self):
        root = ElementTree.parse(METAINFO).getroot()
        for row in METAINFO_ROWS:
            with self.subTest(row["name"]):
                texts = {}
                for element in root.findall(row["path"]):
                    text = " ".join("".join(element.itertext()).split())
                    texts.setdefault(element.get(XML_LANG, ""), []).append(text)
                self.assertEqual(sorted(texts), ["", "de"], "the languages")
                self.assertEqual(len(texts["de"]), len(texts[""]), "a text without its translation")
                self.assertTrue(texts[""][0].startswith(row["english"]), texts[""][0])
                self.assertTrue(texts["de"][0].startswith(row["german"]), texts["de"][0])
                # A summary ends without a full stop; AppStream's validator says so only of the default.
                if row["path"] == "summary":
                    self.assertEqual([texts[""][0], texts["de"][0]], [row["english"], row["german"]])


if __name__ == "__main__":
    DESKTOP, METAINFO = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
