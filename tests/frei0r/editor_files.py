#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The editors' files of the frei0r bridges, read as the editors read them, for the tests.

  editor_files.py params FILE
      Parses FILE (a Kdenlive effect or generator description, Flowblade's filters.xml
      snippet, the MLT clip of the source, or Shotcut's ui.qml) and prints one line a bridge
      parameter it sets: NAME=DEFAULT. Exits 1, saying why, when FILE is not well-formed.
  editor_files.py qml-names FILE
      Prints each name Shotcut's ui.qml FILE reads (filter.get...), writes (filter.set, or its
      write helper) or
      keeps in its preset (Shotcut.Preset's parameters), one a line with what it does:
      read NAME, write NAME, preset NAME.
  editor_files.py kdenlive-project EFFECT GENERATOR OUT WIDTH HEIGHT FPS FRAMES
      Writes a Kdenlive project (MLT XML, as Kdenlive saves one): the generator's clip of FRAMES
      frames, then a white colour clip of FRAMES frames with the effect, every parameter at the
      description's default.
  editor_files.py shotcut-project CLIP OUT WIDTH HEIGHT FPS FRAMES
      Writes a Shotcut project: FRAMES frames of black, then the MLT clip CLIP opened as a clip
      (an xml producer) for FRAMES frames.
  editor_files.py shotcut-generator-project QML OUT WIDTH HEIGHT FPS FRAMES TRIM
      Writes a Shotcut project: FRAMES frames of black, then two white colour clips of FRAMES
      frames, each with the filter of Shotcut's ui.qml QML (its service from the meta.qml
      beside it) at the defaults the ui.qml sets; the second clip's start trimmed by TRIM
      frames, its filter's in point moved with it as Shotcut moves it.
"""
import os
import re
import sys
import xml.dom.minidom
from xml.sax.saxutils import quoteattr, escape

NOT_PARAMETERS = {"mlt_service", "length", "eof"}


def kdenlive_params(root):
    return [(p.getAttribute("name"), p.getAttribute("default")) for p in root.getElementsByTagName("parameter")]


def params(path):
    if path.endswith(".qml"):
        text = open(path, encoding="utf-8").read()
        onload = text[text.index("if (filter.isNew)"):]
        onload = onload[:onload.index("}")]
        found = re.findall(r"filter\.set\('([a-z_0-9]+)',\s*('?[^)']*'?)\)", onload)
        return [(name, value.strip("'")) for name, value in found]
    doc = xml.dom.minidom.parse(path)
    root = doc.documentElement
    if root.tagName in ("effect", "generator"):
        return kdenlive_params(root)
    if root.tagName == "filter":
        return [(p.getAttribute("name"), "".join(n.data for n in p.childNodes if n.nodeType == n.TEXT_NODE))
                for p in root.getElementsByTagName("property")]
    if root.tagName == "mlt":
        producer = root.getElementsByTagName("producer")[0]
        found = [(p.getAttribute("name"), "".join(n.data for n in p.childNodes if n.nodeType == n.TEXT_NODE))
                 for p in producer.getElementsByTagName("property")]
        return [(name, value) for name, value in found if name not in NOT_PARAMETERS]
    raise ValueError(f"{path}: a <{root.tagName}> is none of the editors' files")


def qml_names(path):
    text = open(path, encoding="utf-8").read()
    uses = [("read", name) for name in re.findall(r"filter\.get[A-Za-z]*\('([a-z_0-9]+)'\)", text)]
    uses += [("write", name) for name in re.findall(r"(?:filter\.set|\bwrite)\('([a-z_0-9]+)'", text)]
    preset = re.search(r"Shotcut\.Preset\s*\{[^}]*parameters:\s*\[([^\]]*)\]", text)
    if not preset:
        raise ValueError(f"{path}: no Shotcut.Preset with parameters")
    uses += [("preset", name) for name in re.findall(r"'([a-z_0-9]+)'", preset.group(1))]
    return uses


def properties(pairs, indent="      "):
    return "".join(f"{indent}<property name={quoteattr(n)}>{escape(v)}</property>\n" for n, v in pairs)


def profile(width, height, fps):
    return (f'  <profile description="test" width="{width}" height="{height}" progressive="1" '
            f'sample_aspect_num="1" sample_aspect_den="1" display_aspect_num="{width}" '
            f'display_aspect_den="{height}" frame_rate_num="{fps}" frame_rate_den="1" colorspace="709"/>\n')


def kdenlive_project(effect, generator, out, width, height, fps, frames):
    generator_root = xml.dom.minidom.parse(generator).documentElement
    effect_root = xml.dom.minidom.parse(effect).documentElement
    last = int(frames) - 1
    text = ('<?xml version="1.0" encoding="utf-8"?>\n<mlt LC_NUMERIC="C" producer="main_bin" version="7.12.0">\n'
            + profile(width, height, fps)
            + f'  <producer id="producer0" in="0" out="{last}">\n'
            + properties([("length", str(frames)), ("eof", "pause"),
                          ("mlt_service", generator_root.getAttribute("tag")), ("kdenlive:id", "2")]
                         + kdenlive_params(generator_root))
            + '  </producer>\n'
            + f'  <producer id="producer1" in="0" out="{last}">\n'
            + properties([("length", str(frames)), ("eof", "pause"), ("resource", "0xffffffff"),
                          ("mlt_service", "color"), ("kdenlive:id", "3")])
            + '  </producer>\n'
            + '  <playlist id="playlist0">\n'
            + f'    <entry producer="producer0" in="0" out="{last}"/>\n'
            + f'    <entry producer="producer1" in="0" out="{last}">\n'
            + '      <filter id="filter0">\n'
            + properties([("mlt_service", effect_root.getAttribute("tag")),
                          ("kdenlive_id", effect_root.getAttribute("id"))] + kdenlive_params(effect_root),
                         indent="        ")
            + '      </filter>\n'
            + '    </entry>\n'
            + '  </playlist>\n'
            + '  <tractor id="tractor0" title="Kdenlive project">\n'
            + '    <track producer="playlist0"/>\n'
            + '  </tractor>\n'
            + '</mlt>\n')
    open(out, "w", encoding="utf-8").write(text)


def shotcut_project(clip, out, width, height, fps, frames):
    last = int(frames) - 1
    text = ('<?xml version="1.0" standalone="no"?>\n<mlt LC_NUMERIC="C" version="7.12.0" title="Shotcut project" producer="main_bin">\n'
            + profile(width, height, fps)
            + f'  <producer id="black" in="0" out="{last}">\n'
            + properties([("length", str(frames)), ("eof", "pause"), ("resource", "0x000000ff"), ("mlt_service", "color")])
            + '  </producer>\n'
            + f'  <producer id="producer0" in="0" out="{last}">\n'
            + properties([("resource", clip), ("mlt_service", "xml"), ("shotcut:caption", "qel_tunnel.mlt")])
            + '  </producer>\n'
            + '  <playlist id="playlist0">\n'
            + f'    <entry producer="black" in="0" out="{last}"/>\n'
            + f'    <entry producer="producer0" in="0" out="{last}"/>\n'
            + '  </playlist>\n'
            + '  <tractor id="tractor0" title="Shotcut project">\n'
            + '    <track producer="playlist0"/>\n'
            + '  </tractor>\n'
            + '</mlt>\n')
    open(out, "w", encoding="utf-8").write(text)


def shotcut_service(meta):
    found = re.search(r"mlt_service:\s*'([^']+)'", open(meta, encoding="utf-8").read())
    if not found:
        raise ValueError(f"{meta}: no mlt_service")
    return found.group(1)


def shotcut_generator_project(qml, out, width, height, fps, frames, trim):
    service = shotcut_service(os.path.join(os.path.dirname(qml), "meta.qml"))
    frames, trim = int(frames), int(trim)
    last = frames - 1

    def colour_clip(name, clip_in):
        # A clip of Open Other > Color, as long as the trim needs, its filter over the part used.
        clip_out = clip_in + last
        return (f'  <producer id="{name}" in="0" out="{clip_out}">\n'
                + properties([("length", str(clip_out + 1)), ("eof", "pause"), ("resource", "#ffffffff"),
                              ("aspect_ratio", "1"), ("mlt_service", "color"), ("mlt_image_format", "rgba"),
                              ("shotcut:caption", "#ffffffff")], indent="    ")
                + f'    <filter id="{name}_filter" in="{clip_in}" out="{clip_out}">\n'
                + properties([("mlt_service", service)] + params(qml))
                + '    </filter>\n'
                + '  </producer>\n')

    text = ('<?xml version="1.0" standalone="no"?>\n<mlt LC_NUMERIC="C" version="7.12.0" title="Shotcut project" producer="main_bin">\n'
            + profile(width, height, fps)
            + f'  <producer id="black" in="0" out="{last}">\n'
            + properties([("length", str(frames)), ("eof", "pause"), ("resource", "0x000000ff"), ("mlt_service", "color")])
            + '  </producer>\n'
            + colour_clip("colour0", 0)
            + colour_clip("colour1", trim)
            + '  <playlist id="playlist0">\n'
            + f'    <entry producer="black" in="0" out="{last}"/>\n'
            + f'    <entry producer="colour0" in="0" out="{last}"/>\n'
            + f'    <entry producer="colour1" in="{trim}" out="{trim + last}"/>\n'
            + '  </playlist>\n'
            + '  <tractor id="tractor0" title="Shotcut project">\n'
            + '    <track producer="playlist0"/>\n'
            + '  </tractor>\n'
            + '</mlt>\n')
    open(out, "w", encoding="utf-8").write(text)


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "params":
            for name, value in params(argv[2]):
                print(f"{name}={value}")
        elif len(argv) == 3 and argv[1] == "qml-names":
            for use, name in qml_names(argv[2]):
                print(f"{use} {name}")
        elif len(argv) == 9 and argv[1] == "kdenlive-project":
            kdenlive_project(*argv[2:])
        elif len(argv) == 8 and argv[1] == "shotcut-project":
            shotcut_project(*argv[2:])
        elif len(argv) == 9 and argv[1] == "shotcut-generator-project":
            shotcut_generator_project(*argv[2:])
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except Exception as failure:  # a file that is not what it should be: say which and why
        print(f"editor_files.py: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
