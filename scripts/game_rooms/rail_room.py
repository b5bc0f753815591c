#!/usr/bin/env python3
"""Writes the value-driven rail room into game/ for velmo-data: game/level13.json
(build index 13, "RailRoom") and its shared assets game/sharedassets13.assets.json,
adds the room's script assets (path ids 540-544) to game/globalgamemanagers.assets.json
and the script list, and puts the room's door on the landing (game/level6.json,
objects of path ids 9100 on, with the landing content's entrance list and
preload). It replaces only its own objects; it needs the corridor's landing
and the music machine room's generator beside it (scripts/make-game-rooms
runs it after both): `scripts/game_rooms/rail_room.py`.

A rail walk along a long hall. The room's shared value is the view's place
along the rail (0 at the door, 1 at the far end): as a finger drags the view
along, a row of lamps rises out of the floor one after another (a burst at
each), pillars and blocks sink away, the walls' stripes and the lamps
brighten from black, a grey veil clears, a gate and a curtain vanish at
their thresholds, and the ambience loops cross over while a third loop
sounds as long as the view moves.
"""
import importlib.machinery
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def _module(name, path):
    loader = importlib.machinery.SourceFileLoader(name, path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


music_room = _module("music_machine_room", os.path.join(HERE, "music_machine_room.py"))
rooms, corridors, target_touch = music_room.rooms, music_room.corridors, _module("target_touch", os.path.join(HERE, "target_touch.py"))
Scene, curve, vec, ref, quat_euler, colour = rooms.Scene, rooms.curve, rooms.vec, rooms.ref, rooms.quat_euler, music_room.colour
CUBE, SPHERE, CYLINDER, QUAD, DIFFUSE, EXTRA, GGM, SHARED1 = (rooms.CUBE, rooms.SPHERE, rooms.CYLINDER, rooms.QUAD, rooms.DIFFUSE,
                                                              rooms.EXTRA, rooms.GGM, rooms.SHARED1)

SHARED = "sharedassets13.assets"
LEVEL = "level13"
BUILD_INDEX = 13
LANDING_INDEX = 6
LEVEL_RECORD_ID = 2
FIRST_ID, LAST_ID = 540, 544
SCRIPTS = ["ValueDrivenLevelContent", "ValueMusicMix", "ValueRoomSounds", "RailPathParameter", "ValueRoomLink"]
SCRIPT_ID = {name: FIRST_ID + i for i, name in enumerate(SCRIPTS)}
assert max(SCRIPT_ID.values()) <= LAST_ID
OTHERS = dict(rooms.F1, **corridors.SCRIPT_ID)
OTHERS.update(LevelEntrance=rooms.SCRIPT_ID["LevelEntrance"], CurveRange=rooms.SCRIPT_ID["CurveRange"])
LANDING_FIRST_ID, LANDING_LAST_ID = 9100, 9199
# The landing's door to this room: at the walk's end, right of the
# target-touch door.
LANDING_DOOR_AT = (15.6, 1.7, 3.6)
# The walk: 30 units along +x, the view 8 units before the back wall.
WALK = [(0, 2, -8), (10, 2, -8), (20, 2, -8), (30, 2, -8)]
ITEMS = 6
PARTICLES = "VelmoEngine.ParticleSystemModule.dll"


def script(name):
    return {"file": GGM, "pathID": SCRIPT_ID[name] if name in SCRIPT_ID else OTHERS[name]}


class RoomScene(Scene):
    def behaviour(self, node, name, fields=None):
        return self.component(node, "MonoBehaviour", dict({"m_Enabled": 1, "m_Script": script(name)}, **(fields or {})))


def asset(s, kind, name, fields, path_id=None):
    return ref(s.add("MonoBehaviour", dict({"m_GameObject": None, "m_Enabled": 1, "m_Script": script(kind), "m_Name": name}, **fields),
                     path_id), SHARED)


def shared_assets():
    s = RoomScene(SHARED, 10)
    s.add("PreloadData", {"m_Assets": []}, 1)
    colours = {"Floor": (0.4, 0.42, 0.48), "Wall": (0.55, 0.58, 0.66), "Pillar": (0.75, 0.45, 0.35), "Block": (0.45, 0.6, 0.4),
               "Gate": (0.35, 0.3, 0.55), "Curtain": (0.7, 0.3, 0.4), "Door": (0.8, 0.45, 0.3), "Spark": (1.0, 0.9, 0.4)}
    mats = {name: ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(*rgb)}]}}), SHARED) for name, rgb in colours.items()}
    # The two materials the value brightens start black.
    for name in ("Glow A", "Glow B"):
        mats[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": colour(0, 0, 0)}]}}), SHARED)
    veil = ref(s.add("Shader", None, extra={"shader": "shaders/ValueFade.json"}), SHARED)
    mats["Veil"] = ref(s.add("Material", {"m_Name": "Veil", "m_Shader": veil, "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(0.85, 0.85, 0.9, 0.85)}], "m_Floats": [{"first": "_Fade", "second": 1.0}]}}),
                       SHARED)
    tones = {"Loop A": (196, 2.0, 0.4), "Loop B": (294, 2.0, 0.4), "Change": (587, 1.0, 0.4), "Ambient": (147, 2.0, 0.3),
             "Move": (98, 1.0, 0.2), "Start": (440, 0.2, 0.3)}
    clips = {name: ref(s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": sec, "amplitude": amp},
                                                                              "loadType": 0}}), SHARED)
             for name, (hz, sec, amp) in tones.items()}
    effects = ref(34, SHARED1)

    def sound(kind, name, volume):
        fields = {"clips": [clips[name]], "volume": volume, "outputGroup": effects}
        if kind == "LoopSoundAsset":
            fields.update(keepAliveTime=0.2, fadeInTime=0.2)
        return asset(s, kind, name, fields)

    bank = asset(s, "ValueRoomSounds", "Rail Room Sounds", {
        "ambientLoop": sound("LoopSoundAsset", "Ambient", 0.3), "startSound": sound("OneShotSoundAsset", "Start", 0.3),
        "moveLoop": sound("LoopSoundAsset", "Move", 0.3), "ambienceLoopA": sound("LoopSoundAsset", "Loop A", 0.8),
        "ambienceLoopB": sound("LoopSoundAsset", "Loop B", 0.8), "changeLoop": sound("LoopSoundAsset", "Change", 0.8)})
    record = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelRecord"), "m_Name": "RailRoom",
                                         "buildIndex": BUILD_INDEX, "kind": 2, "fadeColour": colour(0.05, 0.05, 0.1),
                                         "transitionDuration": 0.5, "musicVolume": 0.4, "cutoffA": 0.6}, LEVEL_RECORD_ID), SHARED)
    settings = asset(s, "LevelSettings", "Rail Room Settings", {"musicTracks": [ref(22, SHARED1), ref(23, SHARED1)], "soundBank": bank})
    parts = music_room.entrance_parts_assets(s, SHARED, (1.0, 0.8, 0.25))
    s.write()
    landing = music_room.landing_record()
    objs = rooms.read_file(SHARED)
    objs[0]["fields"]["m_Assets"] = [ref(o["pathID"]) for o in objs[1:]] + [landing]
    rooms.write_file(SHARED, objs)
    return {"materials": mats, "record": record, "settings": settings, "landing": landing, "parts": parts}


def group(s, name, parent, positions, scale, material, mesh=CUBE):
    root = s.game_object(name, parent=parent)
    for i, p in enumerate(positions):
        s.box("%s %d" % (name, i), p, scale, material, root, mesh=mesh)
    return root


def rail_room(a):
    s = RoomScene(LEVEL)
    m = a["materials"]
    root = s.game_object("World Root")
    room = s.game_object("Rail Room Content")
    floor = s.box("Floor", (15, -0.2, -3), (44, 0.4, 14), m["Floor"], collider=True)
    s.objects[[o["pathID"] for o in s.objects].index(floor.go)]["fields"]["m_Layer"] = corridors.FLOOR_LAYER
    s.box("Back Wall", (15, 3, 4), (44, 7, 0.4), m["Wall"])
    s.box("Left Wall", (-7, 3, -3), (0.4, 7, 14), m["Wall"])
    s.box("Right Wall", (37, 3, -3), (0.4, 7, 14), m["Wall"])
    for i in range(8):
        s.box("Wall Stripe %d" % i, (-2 + 5 * i, 4.5, 3.7), (3.0, 0.4, 0.1), m["Glow A"])

    walk, walk_path, _ = corridors.rail(s, "Walk", WALK, [(0.0, 0), (1.0, 0)])
    rig, cam, camera, rail_camera = corridors.view(s, WALK[0], (0.3, 0.32, 0.4))
    keys = corridors.key_table(s, walk, walk_path)
    parameter = s.behaviour(rig, "RailPathParameter", {"railCamera": ref(rail_camera), "value": 0.0})

    # The three groups, in the order the value reaches them: lamps under the
    # floor rise 20 into view, pillars sink 20 away, blocks sink 10.
    lamps = group(s, "Rising Lamps", room, [(4 + 5 * i, -18, 1) for i in range(ITEMS)], (0.8, 0.8, 0.8), m["Glow B"], SPHERE)
    pillars = group(s, "Sinking Pillars", room, [(6 + 5 * i, 1.5, 3) for i in range(ITEMS)], (0.8, 3.0, 0.8), m["Pillar"], CYLINDER)
    blocks = group(s, "Sinking Blocks", room, [(2 + 5 * i, 0.5, -1) for i in range(ITEMS)], (1.0, 1.0, 1.0), m["Block"])
    gate = s.box("Gate", (14, 1.5, 0), (0.3, 3.0, 4.0), m["Gate"], room)
    curtain = s.box("Curtain", (20, 2.5, 3.5), (6.0, 5.0, 0.2), m["Curtain"], room)
    veil = s.box("Veil", (15, 3, 3.3), (44, 7, 1), m["Veil"], room, mesh=QUAD)
    anchor = s.game_object("Lamp Burst", (4, 2, 1), parent=room)
    burst = target_touch.burst(s, "Lamp Burst Sparks", (0, 0, 0), colour(1.0, 0.9, 0.4), m["Spark"])
    # The sparks go where the anchor goes: under it, at its place.
    sparks = next(o for o in s.objects if o["pathID"] == burst)["fields"]["m_GameObject"]["pathID"]
    sparks_transform = next(o for o in s.objects if o["class"] == "Transform" and o["fields"]["m_GameObject"]["pathID"] == sparks)
    sparks_transform["fields"].update({"m_Father": ref(anchor.transform), "m_LocalPosition": vec(0, 0, 0),
                                       "m_LocalRotation": rooms.IDENTITY})
    s.transform_fields(anchor.transform)["m_Children"].append(ref(sparks_transform["pathID"]))

    # The door back to the landing at the walk's start, walked into backwards.
    entrances = []
    landing_door = corridors.door(s, "Landing Door", (-2, 1.7, 3.6), m["Door"], a["landing"], 1, entrances, part=False)
    music_room.entrance_parts.part(s, landing_door, a["parts"]["material"], a["parts"]["sounds"])

    mix = s.game_object("Music Mix", parent=room)

    def curve_range(*keys):
        return ref(s.behaviour(mix, "CurveRange", {"path": ref(walk_path), "curve": curve(*keys), "start": 0.0, "end": 1.0}))

    record = {"entrance": entrances[0], "baseLevel": 0.2}
    music = {"trackVolumeRange": curve_range((0, 0.2), (1, 0.6)), "trackOffsetRange": curve_range((0, 0), (1, 0)),
             "cutoffRange": curve_range((0, 0.3), (1, 0.9)), "loopARange": curve_range((0, 0.8), (0.5, 0.2), (1, 0)),
             "loopBRange": curve_range((0, 0), (0.5, 0.3), (1, 0.8)), "changeRange": curve_range((0, 0.7), (1, 0.7)),
             "loopRange": curve_range((0, 0.5), (1, 1)), "musicEntries": [record], "loopEntries": [record]}
    s.behaviour(mix, "ValueMusicMix")
    s.behaviour(room, "ValueRoomLink")

    m_table = [ref(50, SHARED1), ref(51, SHARED1)] + [None] * (BUILD_INDEX - 1)
    m_table[LANDING_INDEX], m_table[BUILD_INDEX] = a["landing"], a["record"]
    fader = corridors.managers(s, camera, m_table, cam)
    arrival = s.behaviour(room, "LevelArrival")
    content = s.behaviour(room, "ValueDrivenLevelContent", dict({
        "screenFader": ref(fader), "arrival": ref(arrival), "levelSettings": a["settings"], "playsLevelMusic": True,
        "viewController": ref(rail_camera), "forwardDepth": True, "path": ref(walk_path), "keyTable": ref(keys), "entrances": entrances,
        "itemRangeStart": 0.05, "itemRangeEnd": 0.2, "itemRangeStep": 0.13, "offsetStart": 0.0, "offsetEnd": 0.0, "showThreshold": 0.1,
        "groupARoot": ref(pillars.transform), "groupBRoot": ref(lamps.transform), "groupCRoot": ref(blocks.transform),
        "hideAThreshold": 0.6, "objectA": ref(curtain.go), "hideBThreshold": 0.45, "objectB": ref(gate.go),
        "colourRangeStart": 0.05, "colourRangeEnd": 0.8, "materialA": m["Glow A"], "materialB": m["Glow B"],
        "colourA": colour(1.0, 0.8, 0.3), "colourB": colour(0.3, 0.9, 1.0), "fadeRenderer": ref(veil.renderer),
        "fadeRangeStart": 0.1, "fadeRangeEnd": 0.6, "burstAnchor": ref(anchor.transform), "burstParticles": [ref(burst)],
        "parameterSource": ref(parameter)}, **music))
    s.behaviour(root, "WorldRoot", {"levelContent": ref(content), "mainCamera": ref(camera), "musicManagerPrefab": ref(60, SHARED1),
                                    "dragController": ref(rail_camera)})
    s.write()


def patch_globals():
    rooms.register_scripts(FIRST_ID, LAST_ID, SCRIPT_ID, [PARTICLES])


if __name__ == "__main__":
    assets = shared_assets()
    rail_room(assets)
    music_room.landing_door(assets["record"], "RailRoom", LANDING_DOOR_AT, (0.3, 0.75, 0.7), LANDING_FIRST_ID, LANDING_LAST_ID,
                            assets["parts"])
    patch_globals()
