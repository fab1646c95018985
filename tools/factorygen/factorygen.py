#!/usr/bin/env python3
"""Writes the factory sound library from its recipes:

    python3 tools/factorygen/factorygen.py

gives resources/factory-bank.xml, resources/factory-additions.xml, resources/catalog.json and the
Norrid expansion pack tests/data/Norrid.teskpack. The output depends only on the recipes, the
seed and the parameter ranges and table names read from the source tree, so running it again
reproduces the committed files byte for byte."""

import argparse
import json
import os
import random
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)

import classic  # noqa: E402
import describe  # noqa: E402
import modern  # noqa: E402
from names import LEARN_TOPICS, NamePool  # noqa: E402
from sound import Sound  # noqa: E402

SEED = 20260613
CRLF = "\r\n"

MAIN_TAGS = [("Bass", 90), ("Lead", 80), ("Pad", 102), ("Keys", 78), ("Pluck", 70), ("Glass", 78),
             ("FX", 40), ("Learn", 16)]
MAIN_SHAPE = dict(params=10127, p_range=(14, 25), routes=4275, r_range=(4, 12), name_length=17)
MAIN_MPE = {"Lead": 8, "Pad": 8, "Keys": 6, "Glass": 6}
# Main-bank sounds that the Library files under "Legacy" besides the basses.
MAIN_LEGACY = {"Lead": 22, "Pad": 28, "Keys": 20, "Pluck": 20, "Glass": 20, "FX": 12}
# Glass sounds catalogued as plucks; the rest are keys.
GLASS_AS_PLUCK = 18
LEARN_TYPES = ["Lead", "Lead", "Lead", "Lead", "Pad", "Pad", "Pad", "Pad", "Keys", "Keys", "Keys", "Keys",
               "Bass", "Bass", "Bass", "Bass"]

ADDITIONS = [("Bass", 40), ("808", 34), ("Lead", 19), ("Pad", 12), ("Keys", 12), ("Pluck", 12)]
ADDITIONS_SHAPE = dict(params=4872, p_range=(20, 68), routes=758, r_range=(4, 8), name_length=18)
ADDITIONS_ROOT = {"version": "2", "packId": "morvane.tesk.factory-additions", "packName": "Tesk 1.0",
                  "packVersion": "1.0.0", "author": "Morvane Audio"}
# Tables of the additions besides Slow Pour's two: one per table lead, two per table pad.
ADDITIONS_TABLE_LEADS = 6
ADDITIONS_TABLE_PADS = 4

NORRID = [("Bass", 29), ("808", 33), ("Lead", 22), ("Pad", 16), ("Keys", 33), ("Pluck", 3), ("FX", 7)]
NORRID_ROOT = {"version": "2", "packId": "morvane.tesk.norrid", "packName": "Norrid", "packVersion": "2.1.0",
               "author": "Morvane Audio"}

# Level trims per sound, in dB, measured through the processor (see README.md).
LEVELS = os.path.join(HERE, "levels.tsv")
LEVEL_PARAMS = ("osc1Level", "osc2Level", "osc3Level", "subLevel", "noiseLevel")
LOUDEST_DB, LOUD_TARGET_DB = -3.0, -6.0
QUIETEST_DB, QUIET_TARGET_DB = -24.0, -16.0
MIN_TRIM_DB, MAX_TRIM_DB = -24.0, 12.0

FEATURED_FACTORY = 36
FEATURED_PACK = 16


# ----------------------------------------------------------------------------------------------
# What the source tree says about parameters and tables

def read_parameters():
    text = open(os.path.join(ROOT, "tests", "support", "ParameterTable.h"), encoding="utf-8").read()
    row = re.compile(r'\{ "(\w+)", "[^"]*", ParameterKind::(\w+), (-?[\d.]+)f, (-?[\d.]+)f, (-?[\d.]+)f')
    return {m.group(1): (m.group(2), float(m.group(3)), float(m.group(4)), float(m.group(5)))
            for m in row.finditer(text)}


def read_table_names():
    text = open(os.path.join(ROOT, "engine", "oscillators", "WavetableRecipes.cpp"), encoding="utf-8").read()
    named = re.findall(r'(?:additive|phasePower|fm|vowel|randomPartials) \("([^"]+)"', text)
    named += re.findall(r'return \{ "([^"]+)", \d+,', text)
    words = re.search(r"kGeneratedWords\[\] = \{([^}]*)\}", text).group(1)
    words = re.findall(r'"(\w+)"', words)
    count = int(re.search(r"kGeneratedTables = (\d+)", text).group(1))
    generated = [f"{words[t % len(words)]} {t // len(words) + 1}" for t in range(count)]
    return named + generated


PARAMS = read_parameters()
TABLE_NAMES = read_table_names()


def value_text(pid, value):
    kind, lo, hi, _ = PARAMS[pid]
    value = min(max(value, lo), hi)
    if kind in ("integer", "choice", "boolean"):
        return str(int(round(value)))
    text = f"{value:.6g}"
    assert "e" not in text, (pid, value)
    return text


# ----------------------------------------------------------------------------------------------
# Building the sounds

def read_levels():
    trims = {}
    if os.path.exists(LEVELS):
        for line in open(LEVELS, encoding="utf-8").read().splitlines():
            if line and not line.startswith("#"):
                name, trim = line.split("\t")
                trims[name] = float(trim)
    return trims


TRIMS = read_levels()


def trim_level(s):
    """Scales every source level of a sound by its measured trim, so sounds sit near one loudness."""
    gain = 10.0 ** (TRIMS.get(s.name, 0.0) / 20.0)
    if gain == 1.0:
        return
    for pid in LEVEL_PARAMS:
        if pid in s.core:
            s.core[pid] = round(min(1.0, s.core[pid] * gain), 3)

def balance(sounds, total, count_range, base, available, what):
    """Chooses how many optional entries each sound writes so the bank holds exactly `total`."""
    lo, hi = count_range
    counts = []
    for s in sounds:
        need = max(0, lo - base(s))
        assert need <= available(s), f"{s.name}: too few {what}"
        counts.append(need)
    remaining = total - sum(base(s) + c for s, c in zip(sounds, counts))
    assert remaining >= 0, f"{what}: recipes already give {total - remaining} of {total}"
    order = list(range(len(sounds)))
    rng = random.Random(f"{SEED}-{what}")
    while remaining > 0:
        rng.shuffle(order)
        moved = False
        for i in order:
            s = sounds[i]
            if remaining and counts[i] < available(s) and base(s) + counts[i] < hi:
                counts[i] += 1
                remaining -= 1
                moved = True
        assert moved, f"{what}: recipes cannot reach {total}"
    return counts


def drop_defaults(s):
    """A value equal to its default says nothing once the preset is applied over the defaults."""
    for pid in [p for p, v in s.core.items() if value_text(p, v) == value_text(p, PARAMS[p][3])]:
        del s.core[pid]


def finish(sounds, shape, pool, sources):
    for s in sounds:
        trim_level(s)
        if s.tag != "Learn":
            drop_defaults(s)
    p_counts = balance(sounds, shape["params"], shape["p_range"], lambda s: len(s.core),
                       lambda s: len(s.extra), "params")
    r_counts = balance(sounds, shape["routes"], shape["r_range"], lambda s: len(s.routes),
                       lambda s: len(s.extra_routes), "routes")
    uses = {}
    for s in sounds:
        for pid in s.core:
            uses[pid] = uses.get(pid, 0) + 1
    for s, pc, rc in zip(sounds, p_counts, r_counts):
        # The least used extras first, so that every parameter of the pool appears in the bank.
        ranked = sorted(range(len(s.extra)), key=lambda i: (uses.get(s.extra[i][0], 0), i))[:pc]
        s.params = dict(s.core)
        for i in sorted(ranked):
            pid, value = s.extra[i]
            s.params[pid] = value
            uses[pid] = uses.get(pid, 0) + 1
        s.final_routes = s.chosen_routes(rc)
        assert set(s.params) <= set(pool), (s.name, set(s.params) - set(pool))
        assert all(r[0] in sources for r in s.final_routes), s.name
        assert len(s.macros) == 4 and len(set(s.macros)) == 4, s.name
        assert len(s.name) <= shape["name_length"], s.name
        assert shape["p_range"][0] <= len(s.params) <= shape["p_range"][1], (s.name, len(s.params))
        assert shape["r_range"][0] <= len(s.final_routes) <= shape["r_range"][1], s.name
    used = set().union(*(s.params for s in sounds))
    assert used == set(pool), sorted(set(pool) - used)


def build_main(rng, names):
    tables = classic.TablePicker(rng)
    sounds = []
    for tag, count in MAIN_TAGS:
        group = []
        for i in range(count):
            if tag == "Learn":
                s = Sound(names.reserve(LEARN_TOPICS[i]), tag, LEARN_TYPES[i])
                classic.learn(s, rng, tables, s.name)
            else:
                ctype = tag if tag != "Glass" else "Keys"
                s = Sound(names.draw(tag, MAIN_SHAPE["name_length"]), tag, ctype)
                classic.RECIPES[tag](s, rng, tables)
            group.append(s)
        if tag in MAIN_MPE:
            for s in rng.sample(group, MAIN_MPE[tag]):
                classic.add_mpe(s, rng)
        if tag == "Glass":
            for s in rng.sample(group, GLASS_AS_PLUCK):
                s.ctype = "Pluck"
        if tag != "Learn":
            group.sort(key=lambda s: s.name)
        sounds += group
    finish(sounds, MAIN_SHAPE, classic.POOL, classic.SOURCES)
    return sounds


def build_modern(rng, names, plan, family, table_plan, pool, sources, shape):
    sounds = []
    for ctype, count in plan:
        for i in range(count):
            tag = "Bass" if ctype == "808" and family is None else ctype
            s = Sound(names.draw(family or ctype, shape["name_length"]), tag, ctype)
            tables = table_plan(ctype, i)
            if ctype == "FX":
                classic.fx(s, rng, classic.TablePicker(rng))
            else:
                modern.RECIPES[ctype](s, rng, tables)
            sounds.append(s)
    return sounds


def build_additions(rng, names):
    pour = Sound(names.reserve("Slow Pour"), "Pad", "Pad")
    modern.slow_pour(pour, rng)
    spare = [t for t in TABLE_NAMES if t not in ("Init Saw",)]
    chosen = rng.sample(spare, ADDITIONS_TABLE_LEADS + 2 * ADDITIONS_TABLE_PADS)

    def tables(ctype, i):
        if ctype == "Lead" and i < ADDITIONS_TABLE_LEADS:
            return [chosen.pop()]
        if ctype == "Pad" and i < ADDITIONS_TABLE_PADS:
            return [chosen.pop(), chosen.pop()]
        return None

    plan = [(t, n - 1 if t == "Pad" else n) for t, n in ADDITIONS]
    sounds = [pour] + build_modern(rng, names, plan, None, tables, modern.POOL, modern.SOURCES,
                                   ADDITIONS_SHAPE)
    finish(sounds, ADDITIONS_SHAPE, modern.POOL, modern.SOURCES)
    return sounds


def build_norrid(rng, names):
    def tables(ctype, i):
        if ctype in ("Lead", "Pad"):
            return rng.sample(TABLE_NAMES, 2)
        return None

    shape = dict(name_length=18)
    sounds = build_modern(rng, names, NORRID, "Norrid", tables, None, None, shape)
    for s in sounds:
        trim_level(s)
        s.params = dict(s.core)
        s.params.update(s.extra)
        s.final_routes = s.routes + s.extra_routes
        assert all(pid in PARAMS for pid in s.params), s.name
    return sounds


# ----------------------------------------------------------------------------------------------
# Writing

def attr(text):
    return (str(text).replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")
            .replace(">", "&gt;"))


def preset_xml(s, provenance, curve):
    head = [f'presetName="{attr(s.name)}"', f'presetTag="{attr(s.tag)}"']
    head += [f'macroName{i + 1}="{attr(m)}"' for i, m in enumerate(s.macros)]
    if s.mpe:
        head.append('mpe="1"')
    if provenance:
        head += [f'engine="{attr(s.engine)}"', f'recipe="{attr(s.recipe)}"']
    lines = ["  <TESKPRESET " + " ".join(head) + ">"]
    for pid, value in s.params.items():
        assert pid in PARAMS, pid
        lines.append(f'    <P id="{pid}" v="{value_text(pid, value)}"/>')
    for slot, (src, dst, depth, bipolar) in enumerate(s.final_routes):
        extra = ' curve="0.0"' if curve else ""
        lines.append(f'    <R slot="{slot}" src="{src}" dst="{dst}" depth="{depth:g}"{extra} '
                     f'bipolar="{1 if bipolar else 0}"/>')
    for slot, table in sorted(s.tables.items()):
        assert table in TABLE_NAMES, table
        lines.append(f'    <T slot="{slot}" table="{attr(table)}"/>')
    lines.append("  </TESKPRESET>")
    return lines


def write_bank(path, root_attrs, comments, sounds, provenance, curve):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>']
    lines += [f"<!-- {c} -->" for c in comments]
    lines.append("<TESKBANK " + " ".join(f'{k}="{attr(v)}"' for k, v in root_attrs.items()) + ">")
    for s in sounds:
        lines += preset_xml(s, provenance, curve)
    lines.append("</TESKBANK>")
    write_text(path, CRLF.join(lines) + CRLF)


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def catalogue(main, additions, norrid, rng):
    for s in main + additions + norrid:
        s.tags = describe.character(s.params, s)
        s.desc = describe.describe(s.params, s)
        assert 1 <= len(s.tags) <= 4 and len(s.desc) <= describe.MAX_DESC, s.name

    for s in main:
        s.group = "factory"
    for s in additions:
        s.group = "factory"
    for s in norrid:
        s.group = "norrid"
    for s in main:
        if s.tag == "Bass":
            s.group = "legacy"
    for tag, count in MAIN_LEGACY.items():
        for s in [s for s in main if s.tag == tag][-count:]:
            s.group = "legacy"

    by_type = {}
    for s in additions[1:]:
        by_type.setdefault(s.ctype, []).append(s)
    factory_featured = [additions[0]]
    while len(factory_featured) < FEATURED_FACTORY:
        for ctype in ("Bass", "808", "Lead", "Pad", "Keys", "Pluck"):
            if by_type[ctype] and len(factory_featured) < FEATURED_FACTORY:
                factory_featured.append(by_type[ctype].pop(0))
    pack_featured = rng.sample(norrid, FEATURED_PACK)
    featured = [factory_featured[0]]
    rest_factory, rest_pack = factory_featured[1:], list(pack_featured)
    while rest_factory or rest_pack:
        featured += rest_factory[:2]
        rest_factory = rest_factory[2:]
        featured += rest_pack[:1]
        rest_pack = rest_pack[1:]

    order = {id(s): i for i, s in enumerate(featured)}
    base = {"factory": 100, "norrid": 200, "legacy": 400}
    everyone = main + additions + norrid
    strength = {id(s): order.get(id(s), base[s.group] + (0 if s in additions else 100) * (s.group == "factory")
                                 + rng.random() * 50) for s in everyone}
    for ctype in describe.NOUNS:
        members = sorted((s for s in everyone if s.ctype == ctype), key=lambda s: strength[id(s)])
        for rank, s in enumerate(members, 1):
            s.rank = rank

    def entry(s, pack):
        return {"pack": pack, "name": s.name, "type": s.ctype, "tags": s.tags, "group": s.group,
                "rank": s.rank, "desc": s.desc}

    pack_id = NORRID_ROOT["packId"]
    doc = {
        "format": 1,
        "note": "How the Library presents the factory sounds and the Norrid expansion: type, character "
                "tags, group, rank within the type and a one-line description. Written by tools/factorygen.",
        "types": list(describe.NOUNS),
        "tags": describe.TAGS,
        "groups": [{"id": "factory", "name": "Factory", "order": 0},
                   {"id": "norrid", "name": "Norrid", "order": 1, "pack": pack_id},
                   {"id": "legacy", "name": "Legacy", "order": 9}],
        "packs": {pack_id: {"name": NORRID_ROOT["packName"], "latest": NORRID_ROOT["packVersion"]}},
        "init": {"pack": "", "name": "Slow Pour"},
        "featured": [{"pack": pack_id if s in norrid else "", "name": s.name} for s in featured],
        "presets": [entry(s, "") for s in main + additions] + [entry(s, pack_id) for s in norrid],
    }
    text = json.dumps(doc, indent=2, ensure_ascii=False)
    return text.replace("\n", CRLF) + CRLF


def calibrate(measured_path):
    """Folds the peaks the render test measured (name, peak dB, tail dB per line) into the trims."""
    trims = dict(TRIMS)
    for line in open(measured_path, encoding="utf-8").read().splitlines():
        name, peak = line.split("\t")[:2]
        peak = float(peak)
        change = 0.0
        if peak > LOUDEST_DB:
            change = LOUD_TARGET_DB - peak
        elif peak < QUIETEST_DB:
            change = QUIET_TARGET_DB - peak
        # A boost past full source level does nothing, so it must not pile up.
        trims[name] = round(min(max(trims.get(name, 0.0) + change, MIN_TRIM_DB), MAX_TRIM_DB), 2)
    lines = ["# Level trim in dB per sound, from the render test's measured peaks; see README.md."]
    lines += [f"{name}\t{trim:g}" for name, trim in sorted(trims.items()) if trim != 0.0]
    with open(LEVELS, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    TRIMS.clear()
    TRIMS.update(trims)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--calibrate", metavar="PEAKS", help="fold measured peaks into levels.tsv first")
    args = parser.parse_args()
    if args.calibrate:
        calibrate(args.calibrate)

    rng = random.Random(SEED)
    names = NamePool(random.Random(SEED + 1))
    main_bank = build_main(random.Random(SEED + 2), names)
    additions = build_additions(random.Random(SEED + 3), names)
    norrid = build_norrid(random.Random(SEED + 4), names)

    write_bank(os.path.join(ROOT, "resources", "factory-bank.xml"), {"version": "1"}, [], main_bank,
               provenance=False, curve=False)
    write_bank(os.path.join(ROOT, "resources", "factory-additions.xml"), ADDITIONS_ROOT,
               ["Tesk 1.0 factory additions: the analog basses and 808s, and the sounds a new instance starts on.",
                "Written by tools/factorygen/factorygen.py from its recipes; edit those and run it again."],
               additions, provenance=True, curve=True)
    write_bank(os.path.join(ROOT, "tests", "data", "Norrid.teskpack"), NORRID_ROOT,
               ["Norrid: an expansion of cold, heavy low end and frosted keys."], norrid,
               provenance=False, curve=False)
    write_text(os.path.join(ROOT, "resources", "catalog.json"), catalogue(main_bank, additions, norrid, rng))


if __name__ == "__main__":
    main()
