#!/usr/bin/python3
"""Crafts small TrueType fonts and collections for the font-scan tests.

Usage: craft_fonts.py SPEC.json. The spec is {"files": [{"path": ..., "faces": [face, ...],
"size": optional total size (the file is extended sparsely)}]}; one face makes a .ttf-style file,
several make a collection. A face may set: name, family16, records ([platform, encoding, language,
name id, text or {"hex": bytes}] replacing the defaults), upem, os2 (false drops the table),
os2_bytes (truncates the table), weight, fs_selection, win_ascent, win_descent, hhea_ascent,
hhea_descent, post (false drops the table), italic_angle, stem (the width of the one glyph "A",
a filled box, in font units; at most 450).
"""
import json
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._n_a_m_e import NameRecord
from fontTools.ttLib.ttCollection import TTCollection


def glyphs(stem):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((50 + stem, 700))
    pen.lineTo((50 + stem, 0))
    pen.closePath()
    return {".notdef": TTGlyphPen(None).glyph(), "A": pen.glyph()}


def name_table(face):
    records = face.get("records")
    if records is None:
        records = [[3, 1, 0x409, 1, face.get("name", "Crafted")]]
        if "family16" in face:
            records.append([3, 1, 0x409, 16, face["family16"]])
    table = newTable("name")
    table.names = []
    for platform, encoding, language, name_id, text in records:
        rec = NameRecord()
        rec.platformID, rec.platEncID, rec.langID, rec.nameID = platform, encoding, language, name_id
        if isinstance(text, dict):
            rec.string = bytes.fromhex(text["hex"])
        elif platform == 1:
            rec.string = text.encode("mac_roman")
        else:
            rec.string = text.encode("utf-16-be")
        table.names.append(rec)
    return table


def build_face(face):
    upem = face.get("upem", 1000)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    fb.setupGlyf(glyphs(face.get("stem", 400)))
    fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (500, 50)})
    fb.setupHorizontalHeader(ascent=face.get("hhea_ascent", 800), descent=face.get("hhea_descent", -200))
    fb.setupNameTable({"familyName": "Crafted", "styleName": "Regular"})
    fb.setupOS2(usWeightClass=face.get("weight", 400), fsSelection=face.get("fs_selection", 0),
                usWinAscent=face.get("win_ascent", 800), usWinDescent=face.get("win_descent", 200))
    fb.setupPost(italicAngle=face.get("italic_angle", 0))
    font = fb.font
    font["head"].unitsPerEm = upem
    font["name"] = name_table(face)
    if not face.get("os2", True):
        del font["OS/2"]
    if not face.get("post", True):
        del font["post"]
    return font


def truncate_os2(path, length):
    """Cuts the OS/2 table of a single-face file down to length bytes (raw, after saving)."""
    data = bytearray(open(path, "rb").read())
    num_tables = int.from_bytes(data[4:6], "big")
    for i in range(num_tables):
        entry = 12 + 16 * i
        if data[entry:entry + 4] == b"OS/2":
            data[entry + 12:entry + 16] = length.to_bytes(4, "big")
    open(path, "wb").write(bytes(data))


def main():
    spec = json.load(open(sys.argv[1]))
    for item in spec["files"]:
        path = item["path"]
        os.makedirs(os.path.dirname(path), exist_ok=True)
        faces = [build_face(face) for face in item["faces"]]
        if len(faces) == 1:
            faces[0].save(path)
            if "os2_bytes" in item["faces"][0]:
                truncate_os2(path, item["faces"][0]["os2_bytes"])
        else:
            collection = TTCollection()
            collection.fonts = faces
            collection.save(path)
        if "size" in item:
            os.truncate(path, item["size"])


if __name__ == "__main__":
    main()
