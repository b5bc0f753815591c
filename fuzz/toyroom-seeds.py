#!/usr/bin/env python3
"""Writes seeds of fuzz_toyroomforms from the rooms' built data: the stored
script fields of every behaviour and asset of the target's classes in the
toy room's and the route room's files, each as a whole-form input (byte 1
with bit 7 set) for the plain and the tree stream.

    fuzz/toyroom-seeds.py VELMO_DATA DATA_DIR OUT_DIR

VELMO_DATA is the data tool (build/test/Tools/velmo-data/velmo-data),
DATA_DIR the built game's Data folder (build/test/game/Data). The seeds go
to OUT_DIR as real-<class>-<n>-<stream>; fuzz/corpus/toyroomforms keeps them.
"""
import json
import os
import struct
import subprocess
import sys

# The target's classes, in its order (byte 0 of an input).
CLASSES = ["SlimeMonster", "Toy", "RocketToy", "ExplodingToy", "CreatureBox", "VacuumToy", "ToyRecycler", "SlimeManager",
           "ToyTuning", "WeightedTargetSets", "ToyLayoutPresetAsset", "RouteEmitterGroup", "TagRecipeAsset", "NumberedTagAsset"]
FILES = ["level8", "sharedassets8.assets", "level9", "sharedassets9.assets"]
MONO_BEHAVIOUR = 114
WHOLE_FORM = 0x80
STREAMS = {"plain": 0, "tree": 2}
# The largest input the target takes.
MAX_INPUT = 4096
# Forms kept of one class: those of different lengths (a toy on another
# joint, a slime of another kind), the first few.
PER_CLASS = 4


def dump(tool, path):
    out = subprocess.run([tool, "dump", path], check=True, capture_output=True).stdout
    return json.loads(out)


def script_names(tool, data):
    names = {}
    for o in dump(tool, os.path.join(data, "globalgamemanagers.assets"))["objects"]:
        f = o.get("fields", {})
        if "m_ClassName" in f:
            names[o["pathID"]] = f["m_ClassName"]
    return names


def header_size(raw):
    """The engine behaviour's own fields before the script's: the game
    object and script references (a 4-byte file id and an 8-byte path id
    each), the enabled byte (aligned to 4) and the name (length, bytes,
    aligned to 4)."""
    at = 12 + 4 + 12
    (length,) = struct.unpack_from("<i", raw, at)
    at += 4 + length
    return (at + 3) & ~3


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    tool, data, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    names = script_names(tool, data)
    written = 0
    counts = {}
    lengths = {}
    for name in FILES:
        path = os.path.join(data, name)
        d = dump(tool, path)
        gg = [i + 1 for i, e in enumerate(d["externals"]) if e["pathName"].endswith("globalgamemanagers.assets")]
        blob = open(path, "rb").read()
        for o in d["objects"]:
            if o["classID"] != MONO_BEHAVIOUR:
                continue
            script = o.get("fields", {}).get("m_Script", {})
            if script.get("fileID") not in gg:
                continue
            cls = names.get(script.get("pathID"))
            if cls not in CLASSES:
                continue
            raw = blob[o["byteStart"]:o["byteStart"] + o["byteSize"]]
            if o["fields"].get("m_Name", "") != raw[32:32 + struct.unpack_from("<i", raw, 28)[0]].decode("utf-8", "replace"):
                print("toyroom-seeds: %s %d: the name is not where it should be" % (name, o["pathID"]), file=sys.stderr)
                return 1
            fields = raw[header_size(raw):]
            if len(fields) + 3 > MAX_INPUT or len(fields) in lengths.setdefault(cls, set()) or len(lengths[cls]) >= PER_CLASS:
                continue
            lengths[cls].add(len(fields))
            n = counts.get(cls, 0)
            counts[cls] = n + 1
            for stream, mode in STREAMS.items():
                with open(os.path.join(out, "real-%s-%d-%s" % (cls, n, stream)), "wb") as f:
                    f.write(bytes([CLASSES.index(cls), WHOLE_FORM | mode, 0]) + fields)
                written += 1
    missing = [c for c in CLASSES if c not in counts]
    print("toyroom-seeds: %d seeds of %d forms%s" % (written, sum(counts.values()),
                                                     "; no form of " + ", ".join(missing) if missing else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
