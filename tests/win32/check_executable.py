#!/usr/bin/python3
"""Checks the make-up of SwfConv.exe: a 32-bit GUI program that needs only DLLs every Windows has,
with its German version record, its icon and its manifest, hardened as mingw-w64 can harden it.

Usage: check_executable.py SwfConv.exe swfconv.manifest SwfConv.map
(SwfConv.map: the linker's map of that executable, which names the addresses its symbols got.)
"""
import re
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

EXE_PATH = MANIFEST_PATH = MAP_PATH = None

SYSTEM_DLLS = {"kernel32.dll", "ntdll.dll", "user32.dll", "gdi32.dll", "comdlg32.dll", "comctl32.dll",
               "msvcrt.dll", "advapi32.dll", "shell32.dll", "ole32.dll"}

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def resources(pe, type_id):
    """The data of every resource of one type, over all names and languages, with the language."""
    found = []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != type_id:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                found.append((pe.get_data(entry.OffsetToData, entry.Size), language.id))
    return found


def link_map():
    """From the linker's map: the address of every symbol, and the code ranges (start, end) of the
    build's own object files, which it names by relative paths (the system's are absolute)."""
    with open(MAP_PATH, encoding="utf-8", errors="replace") as source:
        text = source.read()
    symbols = {name: int(address, 16)
               for address, name in re.findall(r"^ {16}(0x[0-9a-f]+) {16}(\S+)$", text, re.MULTILINE)}
    own_code = [(int(address, 16), int(address, 16) + int(size, 16))
                for address, size, origin in re.findall(
                    r"^ \.text\S*\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+) (\S+)$", text, re.MULTILINE)
                if not origin.startswith("/") and int(size, 16) > 0]
    return symbols, own_code


def call_sites(pe, targets):
    """The addresses of the direct calls (E8 rel32) in the executable's code that go to one of
    targets."""
    sites = []
    for section in pe.sections:
        if not section.Characteristics & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_CNT_CODE"]:
            continue
        data = section.get_data()
        start = pe.OPTIONAL_HEADER.ImageBase + section.VirtualAddress
        for offset in range(len(data) - 4):
            if data[offset] == 0xE8:
                distance = int.from_bytes(data[offset + 1:offset + 5], "little", signed=True)
                if start + offset + 5 + distance in targets:
                    sites.append(start + offset)
    return sites


class ExecutableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE_PATH)

    def test_is_a_32_bit_i386_gui_program(self):
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE)
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

    def test_is_large_address_aware(self):
        # A 32-bit program gets the 4 GiB of address space 64-bit Windows offers only with this flag.
        flag = pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_LARGE_ADDRESS_AWARE"]
        self.assertTrue(self.pe.FILE_HEADER.Characteristics & flag, "not large-address-aware")

    def test_has_address_space_layout_randomisation_and_data_execution_prevention(self):
        characteristics = self.pe.OPTIONAL_HEADER.DllCharacteristics
        for flag in ("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "IMAGE_DLLCHARACTERISTICS_NX_COMPAT"):
            self.assertTrue(characteristics & pefile.DLL_CHARACTERISTICS[flag], flag + " not set")
        # Windows moves the image only when it carries its base relocations.
        self.assertFalse(self.pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"])
        relocations = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        self.assertGreater(relocations.Size, 0, "no base relocations")

    def test_own_functions_check_their_stack_and_their_buffers(self):
        symbols, own_code = link_map()
        self.assertTrue(own_code, "the map names no code of the build's own")
        checks = {
            # -fstack-protector-strong: a function whose stack frame holds an array fails here when
            # the guard behind it was overwritten.
            "stack protector": {"__stack_chk_fail"},
            # _FORTIFY_SOURCE: a copy into a buffer of known size goes through a checked function.
            "fortified functions": {name for name in symbols
                                    if name == "__chk_fail" or re.fullmatch(r"__\w+_chk", name)},
        }
        for check, names in checks.items():
            with self.subTest(check):
                targets = {symbols[name] for name in names if name in symbols}
                self.assertTrue(targets, f"not linked in: {', '.join(sorted(names)) or 'any checked function'}")
                own_sites = [site for site in call_sites(self.pe, targets)
                             if any(start <= site < end for start, end in own_code)]
                self.assertTrue(own_sites, f"none of the program's own functions calls {', '.join(sorted(names))}")

    def test_manifest_declares_long_path_awareness(self):
        root = ElementTree.fromstring(resources(self.pe, RT_MANIFEST)[0][0])
        declared = [element.text for element in root.iter(WINDOWS_SETTINGS_2016 + "longPathAware")]
        self.assertEqual(declared, ["true"])

    def test_imports_only_system_dlls(self):
        imported = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(imported, SYSTEM_DLLS, "imports beyond the system's DLLs")
        # The dialogs need these; their absence would mean the shell was not linked in.
        self.assertLessEqual({"comdlg32.dll", "user32.dll", "kernel32.dll"}, imported)

    def test_version_record_is_german_with_its_entries(self):
        version = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((version.FileVersionMS, version.FileVersionLS), (0x00010000, 0x00000000))
        self.assertEqual((version.ProductVersionMS, version.ProductVersionLS), (0x00010000, 0x00000000))
        tables = [table for info in self.pe.FileInfo[0] if info.Key == b"StringFileInfo" for table in info.StringTable]
        self.assertEqual([table.LangID for table in tables], [b"040704E4"])
        strings = {key.decode(): value.decode("utf-8") for key, value in tables[0].entries.items()}
        # Programs read it: exactly as it stands, spelling included.
        self.assertEqual(strings["FileDescription"], "Komprimiert bzw dekomprmiert SWF-Dateien.")
        self.assertEqual(strings["LegalTrademarks"], "Keine")
        self.assertEqual(strings["FileVersion"], "1.0.0.0")
        self.assertEqual(strings["ProductVersion"], "1.0.0.0")
        self.assertEqual(strings["OriginalFilename"], "SwfConv.exe")
        self.assertEqual(strings["LegalCopyright"], "Copyright \u00a9 swfconv-Projekt", "not read as cp1252")
        for key in ("CompanyName", "ProductName", "InternalName", "Webseite", "Projektleiter"):
            self.assertTrue(strings.get(key), key + " is missing or empty")
        translations = [var.entry for info in self.pe.FileInfo[0] if info.Key == b"VarFileInfo" for var in info.Var]
        self.assertEqual(translations, [{b"Translation": "0x0407 0x04e4"}])
        self.assertEqual([language for _, language in resources(self.pe, RT_VERSION)], [0x0407])

    def test_every_resource_is_german(self):
        languages = {}
        for kind in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for name in kind.directory.entries:
                for language in name.directory.entries:
                    languages.setdefault(language.id, set()).add(kind.id)
        self.assertEqual(set(languages), {0x0407}, {hex(language): sorted(kinds) for language, kinds in languages.items()})
        self.assertLessEqual({RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST}, languages[0x0407])

    def test_icon_group_holds_every_size_of_the_artwork(self):
        groups = resources(self.pe, RT_GROUP_ICON)
        self.assertEqual(len(groups), 1)
        data = groups[0][0]
        reserved, kind, count = (int.from_bytes(data[i:i + 2], "little") for i in (0, 2, 4))
        self.assertEqual((reserved, kind), (0, 1))
        # GRPICONDIRENTRY: width, height (0 means 256), colours, reserved, planes, bits, size, id.
        sizes = sorted(data[6 + 14 * i] or 256 for i in range(count))
        self.assertEqual(sizes, [16, 24, 32, 48, 64, 128, 256])
        self.assertEqual(len(resources(self.pe, RT_ICON)), count)

    def test_manifest_is_the_projects_own(self):
        manifests = resources(self.pe, RT_MANIFEST)
        self.assertEqual(len(manifests), 1)
        with open(MANIFEST_PATH, "rb") as source:
            self.assertEqual(manifests[0][0], source.read())
        root = ElementTree.fromstring(manifests[0][0])
        common_controls = [identity.attrib for identity in root.iter(ASM_V1 + "assemblyIdentity")
                           if identity.attrib.get("name") == "Microsoft.Windows.Common-Controls"]
        self.assertEqual([(attributes["version"], attributes["processorArchitecture"]) for attributes in common_controls],
                         [("6.0.0.0", "x86")])
        levels = [element.attrib for element in root.iter(ASM_V3 + "requestedExecutionLevel")]
        self.assertEqual(levels, [{"level": "asInvoker", "uiAccess": "false"}])
        dpi = [element.text for element in root.iter() if element.tag.endswith("}dpiAware")]
        self.assertEqual(dpi, ["true/pm"])
        supported = {element.attrib["Id"] for element in root.iter(COMPATIBILITY + "supportedOS")}
        self.assertIn("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", supported, "Windows 10 and 11 not named")
        self.assertEqual(len(supported), 5)


if __name__ == "__main__":
    EXE_PATH, MANIFEST_PATH, MAP_PATH = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
