#!/usr/bin/env python3
"""Writes the game's shader variant collections into game/ for velmo-data: the
collections (game/resources.assets.json, path ids from 700 on) and the
graphics settings' preloaded list that names them (game/globalgamemanagers.json), so the
engine draws every variant the rooms draw once before the first scene, and
the software rasteriser has built their code before a room needs it.

The variants come from scripts/game_rooms/shader_variants.txt, which
scripts/record-shader-variants writes from headless plays of every room (a
line a variant: pass type, shader name, keywords, separated by tabs). Each
name stands for every shader object of that name the game's files or the
built-in resources hold: two rooms' copies of one shader are two objects
with programs of their own. Run by scripts/make-game-rooms after the rooms;
alone: `scripts/game_rooms/shader_variants.py`.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "game")
BUILTIN_ROOT = os.path.join(HERE, "..", "..", "builtin")
LIST = os.path.join(HERE, "shader_variants.txt")
COLLECTION_FILE = "resources.assets"
FIRST_ID = 700  # the collections, one a shader object
# The built-in resource files as the game's files name them.
BUILTIN_FILES = {"default-resources": "library/velmo default resources", "builtin-extra": "Resources/velmo_builtin_extra"}


def read_objects(path):
    with open(path) as f:
        return json.load(f)["objects"]


def write_file(name, objects):
    lines = ",\n".join("    " + json.dumps(o, separators=(", ", ": ")) for o in objects)
    with open(os.path.join(ROOT, name + ".json"), "w") as f:
        f.write('{\n  "file": "%s",\n  "objects": [\n%s\n  ]\n}\n' % (name, lines))


def shader_name(folder, shader_file):
    with open(os.path.join(folder, shader_file)) as f:
        return json.load(f)["name"]


def shader_objects():
    """Every shader object by name: a list of (file as referenced, path id)."""
    found = {}
    sources = [(os.path.join(ROOT, n), n[:-len(".assets.json")] + ".assets", ROOT)
               for n in sorted(os.listdir(ROOT)) if n.endswith(".assets.json")]
    sources += [(os.path.join(BUILTIN_ROOT, base + ".json"), file, BUILTIN_ROOT) for base, file in BUILTIN_FILES.items()]
    for path, file, folder in sources:
        for o in read_objects(path):
            if o.get("class") == "Shader" and "shader" in o:
                found.setdefault(shader_name(folder, o["shader"]), []).append((file, o["pathID"]))
    return found


def read_variants():
    variants = []
    with open(LIST) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            pass_type, name, keywords = line.split("\t")
            variants.append((name, int(pass_type), keywords))
    return variants


def collections(variants, shaders):
    """A collection per shader object: the engine keeps a collection's shaders in the order of their
    instance ids, which the files cannot know, so each holds one."""
    by_name = {}
    for name, pass_type, keywords in variants:
        by_name.setdefault(name, []).append({"keywords": keywords, "passType": pass_type})
    made = []
    for name in sorted(by_name):
        if name not in shaders:
            sys.exit("shader_variants: no shader named %r in game/ or builtin/" % name)
        for file, path_id in shaders[name]:
            made.append({"class": "ShaderVariantCollection", "pathID": FIRST_ID + len(made),
                         "fields": {"m_Name": name, "m_Shaders": [
                             {"first": {"file": file, "pathID": path_id}, "second": {"variants": by_name[name]}}]}})
    return made


def main():
    made = collections(read_variants(), shader_objects())
    objs = [o for o in read_objects(os.path.join(ROOT, COLLECTION_FILE + ".json")) if o["class"] != "ShaderVariantCollection"]
    write_file(COLLECTION_FILE, objs + made)
    objs = read_objects(os.path.join(ROOT, "globalgamemanagers.json"))
    for o in objs:
        if o["class"] == "GraphicsSettings":
            o.setdefault("fields", {})["m_PreloadedShaders"] = [{"file": COLLECTION_FILE, "pathID": c["pathID"]} for c in made]
    write_file("globalgamemanagers", objs)


if __name__ == "__main__":
    main()
