#!/usr/bin/env python3
"""Writes the corridor (game/level5.json) and the landing (game/level6.json)
with their shared assets (game/sharedassets5.assets.json, and the landing's
preload in game/sharedassets6.assets.json), and adds the rail levels' script
assets (path ids 371-399) to game/globalgamemanagers.assets.json and the
script list of game/globalgamemanagers.json. It replaces only its own objects,
so it and the other room generators may run in any order; make-game-rooms
runs it last. Run it after changing either room: `scripts/game_rooms/corridors.py`.
"""
import importlib.machinery
import importlib.util
import os

_here = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("make_game_rooms", os.path.join(_here, "..", "make-game-rooms"))
_spec = importlib.util.spec_from_loader("make_game_rooms", _loader)
rooms = importlib.util.module_from_spec(_spec)
_loader.exec_module(rooms)

Scene, curve, ref, vec, quat_euler = rooms.Scene, rooms.curve, rooms.ref, rooms.vec, rooms.quat_euler
CUBE, SPHERE, CYLINDER, QUAD, DIFFUSE, EXTRA, GGM, SHARED1 = (rooms.CUBE, rooms.SPHERE, rooms.CYLINDER, rooms.QUAD, rooms.DIFFUSE,
                                                              rooms.EXTRA, rooms.GGM, rooms.SHARED1)
SHARED5 = "sharedassets5.assets"

# The rail levels' script assets by class name (a dotted name carries its
# managed namespace), path ids 371 on.
SCRIPTS = [
    "LevelContentVariant", "RailCamera", "RailManager", "Rail", "RailAnchor", "RailJunction", "BezierPath", "PathKeyTable",
    "EntranceDoor", "Corridors.TouchSpinner", "TouchAnimationTrigger", "DoubleHopOnTouch", "SpinningLauncher", "TouchSlideMover",
    "ColliderTouchButton", "MaterialLevelDriver", "ConstantRotator", "RandomBob", "RotationFollower", "AngleDrivenRow",
    "PathRangeTrigger", "PathRowSpawner", "RailCameraCurveDriver", "TransitionMusicMix", "LevelDoorButton",
    "ArrivalContent", "PathRange", "DoorHandle", "RigSpawnPoint",
]
SCRIPT_ID = {name: 371 + i for i, name in enumerate(SCRIPTS)}
assert max(SCRIPT_ID.values()) <= 399
# The second range, path ids 490 on.
MORE_SCRIPTS = ["CuckooClock", "LevelSoundSet", "RailZoneMix", "TransitionScreen", "CameraArrivalContent", "ArrivalBanner"]
MORE_SCRIPT_ID = {name: 490 + i for i, name in enumerate(MORE_SCRIPTS)}
assert max(MORE_SCRIPT_ID.values()) <= 509
SCRIPT_ID.update(MORE_SCRIPT_ID)
_loader = importlib.machinery.SourceFileLoader("target_touch", os.path.join(_here, "target_touch.py"))
_spec = importlib.util.spec_from_loader("target_touch", _loader)
target_touch = importlib.util.module_from_spec(_spec)
_loader.exec_module(target_touch)
OTHERS = dict(rooms.F1, LevelEntrance=rooms.SCRIPT_ID["LevelEntrance"], CurveRange=rooms.SCRIPT_ID["CurveRange"],
              SharedParameter=rooms.SCRIPT_ID["SharedParameter"],
              ChallengeTarget=target_touch.SCRIPT_ID["ChallengeTarget"])

# Build indices of the building's scenes the doors lead to.
ARRIVAL_ROOM, CORRIDOR, LANDING, MIXING_ROOM, TOY_ROOM, ROUTE_ROOM, ACTIVITY_ROOM, TARGET_TOUCH = 4, 5, 6, 7, 8, 9, 10, 11
# The landing's doors to the rooms upstairs: level key, scene name, build
# index, door colour.
LANDING_ROOMS = (("toy", "ToyRoom", TOY_ROOM, (0.95, 0.55, 0.2)), ("route", "RouteRoom", ROUTE_ROOM, (0.35, 0.7, 0.35)),
                 ("activity", "ActivityRoom", ACTIVITY_ROOM, (0.85, 0.3, 0.45)))
FLOOR_LAYER = 8  # the rail camera's ground mask
# The corridor's walk height over its floor (the rail camera's ground
# clearance) and the view's eye height.
WALK_Y, EYE_HEIGHT = 0.3, 2.0
# The clock's tones: name -> (hz, seconds, amplitude). The cuckoo's call is
# the strike the tests count.
CLOCK_TONES = {"Tick": (1760, 0.04, 0.5), "Tock": (1320, 0.04, 0.5), "Chime": (659, 0.5, 0.4), "Cuckoo": (587, 0.3, 0.6),
               "Clock Shut": (196, 0.12, 0.5), "Peep": (1175, 0.12, 0.5)}
# The corridor's zone loops: name -> (hz, seconds, amplitude), in the order
# of their ranges along the walk.
ZONE_TONES = {"Zone Arrival": (247, 2.0, 0.15), "Zone Landing": (392, 2.0, 0.15)}
ZONE_RANGES = (((0, 1), (0.5, 1), (1, 0)), 0.0, 0.4), (((0, 0), (0.5, 1), (1, 1)), 0.55, 1.0)
# The clock's clip names (the clock's code plays them by these names).
CLOCK_DOOR_OPEN, CLOCK_DOOR_CLOSE, CLOCK_BIRD_EMERGE, CLOCK_BIRD_CALL = "DoorOpen", "DoorClose", "BirdEmerge", "BirdCall"


def script(name):
    return {"file": GGM, "pathID": SCRIPT_ID[name] if name in SCRIPT_ID else OTHERS[name]}


class RailScene(Scene):
    def behaviour(self, node, name, fields=None):
        return self.component(node, "MonoBehaviour", dict({"m_Enabled": 1, "m_Script": script(name)}, **(fields or {})))


def shared5():
    s = RailScene(SHARED5, 10)
    s.add("PreloadData", {"m_Assets": []}, 1)
    colours = {"Floor": (0.55, 0.42, 0.32), "Wall": (0.85, 0.8, 0.68), "Ramp": (0.5, 0.38, 0.3), "Door": (0.3, 0.55, 0.8),
               "Door Back": (0.8, 0.45, 0.3), "Door Mix": (0.6, 0.35, 0.75), "Door Target": (0.9, 0.75, 0.2),
               "Handle": (0.2, 0.2, 0.22), "Globe": (0.25, 0.6, 0.9), "Slat": (0.9, 0.9, 0.85), "Teapot": (0.95, 0.5, 0.6),
               "Machine": (0.4, 0.75, 0.45), "Ball": (0.95, 0.85, 0.25), "Drawer": (0.6, 0.45, 0.25), "Bell": (0.95, 0.8, 0.3),
               "Fan": (0.7, 0.7, 0.75), "Lamp": (1.0, 0.95, 0.6), "Post": (0.35, 0.3, 0.28), "Landing Floor": (0.45, 0.5, 0.58),
               "Landing Wall": (0.75, 0.82, 0.88)}
    mats = {}
    for name, (r, g, b) in colours.items():
        mats[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": {"r": r, "g": g, "b": b, "a": 1}}]}}), SHARED5)
    tones = {"Kick": (330, 0.2, 0.5), "Hum": (110, 1.0, 0.25), "Hop": (523, 0.15, 0.5), "Whoosh": (262, 0.3, 0.4),
             "Finish": (784, 0.2, 0.5), "Ambience": (147, 2.0, 0.12), "Footstep": (98, 0.1, 0.6), "Squeak": (880, 0.1, 0.4)}
    clips = {name: s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": sec, "amplitude": amp}, "loadType": 0}})
             for name, (hz, sec, amp) in tones.items()}
    effects = ref(34, SHARED1)

    def sound(kind, name, volume):
        return ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script(kind), "m_Name": name,
                                           "clips": [ref(clips[name])], "volume": volume, "outputGroup": effects}), SHARED5)

    sounds = {"kick": sound("OneShotSoundAsset", "Kick", 0.7), "hum": sound("LoopSoundAsset", "Hum", 0.6),
              "hop": sound("OneShotSoundAsset", "Hop", 0.7), "whoosh": sound("OneShotSoundAsset", "Whoosh", 0.6),
              "finish": sound("OneShotSoundAsset", "Finish", 0.7), "ambience": sound("LoopSoundAsset", "Ambience", 0.5),
              "step": sound("OneShotSoundAsset", "Footstep", 0.5), "squeak": sound("OneShotSoundAsset", "Squeak", 0.5)}
    bank = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("SoundBank"), "m_Name": "Rail Level Sounds",
                                       "ambientLoop": sounds["ambience"]}), SHARED5)
    settings = {}
    for key, name in (("corridor", "Corridor Settings"), ("landing", "Landing Settings")):
        settings[key] = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelSettings"), "m_Name": name,
                                                    "musicTracks": [ref(22, SHARED1), ref(23, SHARED1)], "soundBank": bank}), SHARED5)
    levels = {}

    def record(key, name, index, kind):
        levels[key] = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelRecord"), "m_Name": name,
                                                  "buildIndex": index, "kind": kind, "fadeColour": {"r": 0.05, "g": 0.05, "b": 0.1, "a": 1},
                                                  "transitionDuration": 0.5, "musicVolume": 0.4, "cutoffA": 0.6}), SHARED5)

    for key, name, index, kind in (("arrival", "ArrivalRoom", ARRIVAL_ROOM, 1), ("corridor", "Corridor", CORRIDOR, 2),
                                   ("landing", "Landing", LANDING, 2), ("mixing", "MixingRoom", MIXING_ROOM, 1),
                                   ("target", "TargetTouch", TARGET_TOUCH, 1)):
        record(key, name, index, kind)
    # The rooms upstairs come after, so the records and materials above keep
    # their path ids.
    for key, name, index, (r, g, b) in LANDING_ROOMS:
        record(key, name, index, 1)
        mats["Door " + name] = ref(s.add("Material", {"m_Name": "Door " + name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": {"r": r, "g": g, "b": b, "a": 1}}]}}), SHARED5)
    clock = clock_assets(s, mats, sound, clips, settings["corridor"])
    settings["corridor"] = clock["settings"]
    # The rail camera's sounds in the corridor: a whoosh as the view gathers
    # speed, a footstep every few units walked.
    for o in s.objects:
        if (o.get("fields") or {}).get("m_Name") == "Corridor Sounds":
            o["fields"].update({"moveSound": sounds["whoosh"], "stepSound": sounds["step"]})
    # The camera's arrival clips (on the camera itself, held at the rest
    # pose they end in).
    camera_clips = {key: ref(s.add("AnimationClip", {"m_Name": name, "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": 8,
                                                      "m_PositionCurves": [rooms.vcurve("", [(0, start), (length, (0, 0, 0))])]}), SHARED5)
                    for key, name, start, length in (("first", "Camera Arrival First", (0, 1.6, -5), 3.0),
                                                     ("later", "Camera Arrival Later", (0, 0.6, -2), 1.5))}
    # The corridor's two zone loops: one heard by the arrival door, one by
    # the landing door.
    for name, (hz, sec, amp) in ZONE_TONES.items():
        clips[name] = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": sec, "amplitude": amp}, "loadType": 0}})
    zones = [sound("LoopSoundAsset", name, 0.4) for name in ZONE_TONES]
    s.write()
    return {"materials": mats, "sounds": sounds, "settings": settings, "levels": levels, "clock": clock, "camera": camera_clips,
            "zones": zones}


def clock_assets(s, mats, sound, clips, corridor_settings):
    """The cuckoo clock's materials, sounds (the corridor's level sound set)
    and legacy clips, after everything else in the file so that earlier path
    ids stand."""
    for name, (r, g, b) in {"Clock Wood": (0.45, 0.28, 0.16), "Clock Face": (0.95, 0.93, 0.85), "Clock Hand": (0.1, 0.1, 0.12),
                            "Clock Brass": (0.85, 0.68, 0.25), "Bird": (0.3, 0.75, 0.95)}.items():
        mats[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": {"r": r, "g": g, "b": b, "a": 1}}]}}), SHARED5)
    for name, (hz, sec, amp) in CLOCK_TONES.items():
        clips[name] = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": sec, "amplitude": amp}, "loadType": 0}})
    sounds = {key: sound("OneShotSoundAsset", name, 0.8) for key, name in (("clockTick", "Tick"), ("clockTock", "Tock"),
              ("clockChimeStart", "Chime"), ("clockStrike", "Cuckoo"), ("clockClose", "Clock Shut"))}
    sounds["peep"] = sound("OneShotSoundAsset", "Peep", 0.7)
    sound_set = ref(s.add("MonoBehaviour", dict({"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelSoundSet"),
                                                 "m_Name": "Corridor Sounds"}, **{k: v for k, v in sounds.items() if k.startswith("clock")})),
                    SHARED5)
    # A reference to a script object later in the file is not resolved when
    # the file loads, so the corridor's settings go after the sound set they
    # name: the first ones are dropped (their path id stays unused, so that
    # the ids after it stand).
    first = next(o for o in s.objects if o["pathID"] == corridor_settings["pathID"])
    s.objects.remove(first)
    settings = ref(s.add("MonoBehaviour", dict(first["fields"], levelSoundSet=sound_set)), SHARED5)

    def clip(name, curves):
        # Held at the last key: the door stays open and the bird out until
        # the next clip moves them.
        return ref(s.add("AnimationClip", {"m_Name": name, "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": 8,
                                           "m_PositionCurves": curves}), SHARED5)

    door_shut, door_open, bird_in, bird_out = (0, 0, -0.02), (0.42, 0, -0.02), (0, 0, 0.12), (0, 0, -0.35)
    vcurve = rooms.vcurve
    return {
        "settings": settings,
        "sounds": sounds,
        "door": [clip(CLOCK_DOOR_OPEN, [vcurve("Clock Door", [(0, door_shut), (0.3, door_open)]),
                                        vcurve("Bird Perch", [(0, (0, 0, 0)), (0.3, (0, 0, 0))])]),
                 clip(CLOCK_DOOR_CLOSE, [vcurve("Bird Perch", [(0, (0, 0, 0)), (0.2, (0, 0, 0.47))]),
                                         vcurve("Clock Door", [(0, door_open), (0.2, door_open), (0.45, door_shut)])])],
        "bird": [clip(CLOCK_BIRD_EMERGE, [vcurve("Bird", [(0, bird_in), (0.4, bird_out)])]),
                 clip(CLOCK_BIRD_CALL, [vcurve("Bird", [(0, bird_out), (0.2, (0, 0.08, -0.42)), (0.4, bird_out)])])],
        # The bird's wobble when touched (the touch trigger's fallback clip name).
        "touch": [ref(s.add("AnimationClip", {"m_Name": "Touch", "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": 1,
                                              "m_ScaleCurves": [vcurve("Bird Body", [(0, (0.24, 0.24, 0.24)), (0.15, (0.32, 0.2, 0.32)),
                                                                                     (0.4, (0.24, 0.24, 0.24))])]}), SHARED5)],
    }


def path_fields(points, loop=False):
    binding = {"useTransform": False, "target": None, "isBound": False, "worldPosition": vec(0, 0, 0), "localPosition": vec(0, 0, 0),
               "previousWorldPosition": vec(0, 0, 0)}
    return {"points": [vec(*p) for p in points], "modes": [1] * ((len(points) - 1) // 3 + 1), "loop": loop,
            "bindings": [dict(binding) for _ in points]}


def straight_points(stops):
    """Control points of curves through the stops, each a straight third."""
    out = [stops[0]]
    for a, b in zip(stops, stops[1:]):
        out += [tuple(a[i] + (b[i] - a[i]) / 3 for i in range(3)), tuple(a[i] + (b[i] - a[i]) * 2 / 3 for i in range(3)), b]
    return out


def rail(s, name, stops, anchors):
    node = s.game_object(name)
    path_node = s.game_object(name + " Path", parent=node)
    path = s.behaviour(path_node, "BezierPath", path_fields(straight_points(stops)))
    for i, (t, yaw) in enumerate(anchors):
        a = s.game_object("%s Anchor %d" % (name, i), rotation=quat_euler(0, yaw, 0), parent=node)
        s.behaviour(a, "RailAnchor", {"parameter": t})
    r = s.behaviour(node, "Rail", {"speedAxis": 1, "speed": 1.0, "junctionTolerance": 0.05})
    return node, path, r


def level_table(a):
    """The loader's records by build index (the loader finds the current
    level by the scene's index, which must not pass the table's end)."""
    table = [ref(50, SHARED1), ref(51, SHARED1)] + [None] * 10
    for key, index in (("arrival", ARRIVAL_ROOM), ("corridor", CORRIDOR), ("landing", LANDING), ("mixing", MIXING_ROOM),
                       ("toy", TOY_ROOM), ("route", ROUTE_ROOM), ("activity", ACTIVITY_ROOM), ("target", TARGET_TOUCH)):
        table[index] = a["levels"][key]
    return table


def managers(s, camera, levels, fader_parent):
    m = s.game_object("Managers")
    s.behaviour(s.game_object("Touch Input", parent=m), "TouchInputManager", {"camera": ref(camera), "forceTouchSource": False})
    s.behaviour(s.game_object("Sound Manager", parent=m), "GameSoundManager", {"oneShotCount": 10, "loopCount": 5})
    s.behaviour(s.game_object("Level Loader", parent=m), "LevelLoader", {"levels": levels})
    s.behaviour(s.game_object("Rails", parent=m), "RailManager")
    fade = s.box("Fade Quad", (0, 0, 1), (1, 1, 1), ref(16, SHARED1), fader_parent, mesh=QUAD)
    return s.behaviour(fade, "ScreenFader", {"showAtStart": True, "fadeColour": {"r": 0.05, "g": 0.05, "b": 0.1, "a": 1}})


def view(s, start, background, eye_height=0.0):
    """The rig with the rail camera and the game camera under it. A rig that
    follows the ground (its walk at ground clearance) carries the camera at
    eye height on an eye object between them."""
    rig = s.game_object("Camera Rig", start)
    eye = s.game_object("Eye", (0, eye_height, 0), parent=rig) if eye_height else rig
    cam = s.game_object("Main Camera", parent=eye, tag=5)
    camera = s.component(cam, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": dict(zip("rgba", background + (1,))),
                                         "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1}, "near clip plane": 0.3,
                                         "far clip plane": 200, "field of view": 55, "m_Depth": -1, "m_CullingMask": {"m_Bits": 2147483647}})
    s.component(cam, "AudioListener", {"m_Enabled": 1})
    rail_camera = s.behaviour(rig, "RailCamera", {"rig": ref(rig.transform), "sensitivity": 2.5, "followRate": 10.0, "flingDecay": 4.0,
                                                  "speedCurve": curve((0, 0.2), (1, 1)), "groundMask": {"m_Bits": 1 << FLOOR_LAYER},
                                                  "arrivalCurve": curve((0, 0), (1, 1)), "arrivalDuration": 1.0,
                                                  **({"groundProbe": 1.0} if eye_height else {})})
    sun = s.game_object("Sun", (0, 10, -10), quat_euler(35, -20, 0))
    s.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": {"r": 1, "g": 0.97, "b": 0.9, "a": 1}, "m_Intensity": 1.0})
    return rig, cam, camera, rail_camera


def door(s, name, position, material, target, mode, entrances, parent=None):
    d = s.box(name, position, (2.0, 3.4, 0.3), material, parent, collider=True)
    entrances.append(ref(s.behaviour(d, "LevelEntrance", {"restMixValue": 0.0, "direction": mode})))
    d.door = s.behaviour(d, "EntranceDoor", {"targetLevel": target})
    return d


def key_table(s, rail_node, path):
    """The walk's facing: into the room (world -z) all along."""
    key = {"direction": vec(0, 0, -1), "offset": vec(0, 0, 0), "baseDirection": vec(0, 0, -1), "target": None, "axis": 0, "mode": 0}
    return s.behaviour(rail_node, "PathKeyTable", {"path": ref(path), "keys": [dict(key, time=0.0), dict(key, time=1.0)]})


def content_and_root(s, a, root, room, view_parts, settings, path, keys, entrances):
    """The managers, the arrival content and the game root, whose drag
    receiver is the rail camera."""
    cam, camera, rail_camera = view_parts
    arrival = s.behaviour(room, "LevelArrival")
    # The fader sits before the camera of the rig.
    fader = managers(s, camera, level_table(a), cam)
    content = s.behaviour(room, "ArrivalContent", {"screenFader": ref(fader), "arrival": ref(arrival), "levelSettings": settings,
                                                   "viewController": ref(rail_camera), "forwardDepth": True, "path": ref(path),
                                                   "keyTable": ref(keys), "entrances": entrances})
    s.behaviour(root, "WorldRoot", {"levelContent": ref(content), "mainCamera": ref(camera), "musicManagerPrefab": ref(60, SHARED1),
                                    "dragController": ref(rail_camera)})
    return content


def corridor(a):
    s = RailScene("level5")
    m = a["materials"]
    snd = a["sounds"]
    root = s.game_object("World Root")
    room = s.game_object("Room Content")
    # The corridor runs along +x, the view looking into it (+z); the walk is
    # 8 units before the back wall at eye height 2.
    floor = s.box("Floor", (14, -0.2, -3), (44, 0.4, 14), m["Floor"], collider=True)
    s.objects[[o["pathID"] for o in s.objects].index(floor.go)]["fields"]["m_Layer"] = FLOOR_LAYER
    s.box("Back Wall", (14, 3, 4), (44, 7, 0.4), m["Wall"])
    s.box("Left Wall", (-8, 3, -3), (0.4, 7, 14), m["Wall"])
    s.box("Right Wall", (36, 3, -3), (0.4, 7, 14), m["Wall"])
    ramp = s.box("Ramp", (22, 0.1, -6), (6, 0.4, 3), m["Ramp"], rotation=quat_euler(0, 0, 4), collider=True)
    s.objects[[o["pathID"] for o in s.objects].index(ramp.go)]["fields"]["m_Layer"] = FLOOR_LAYER

    # The walk runs at ground clearance (0.3, where the rail camera's ground
    # probe keeps the view over the floor), the eye 1.7 above it; the probe
    # also counts the footsteps.
    walk, walk_path, walk_rail = rail(s, "Walk", [(0, WALK_Y, -8), (8, WALK_Y, -8.5), (16, WALK_Y, -8), (24, WALK_Y, -7.5),
                                                  (30, WALK_Y, -8)], [(0.0, -4), (0.5, 0), (1.0, 4)])
    rig, cam, camera, rail_camera = view(s, (0, WALK_Y, -8), (0.45, 0.4, 0.38), EYE_HEIGHT - WALK_Y)

    # Doors along the back wall: back to the arrival room (mode 1), to the
    # landing (mode 2) and to the mixing room (mode 3).
    entrances = []
    door(s, "Arrival Door", (-2, 1.7, 3.6), m["Door Back"], a["levels"]["arrival"], 1, entrances)
    landing_door = door(s, "Landing Door", (28, 1.7, 3.6), m["Door"], a["levels"]["landing"], 2, entrances)
    # The handle: pulled down (or tapped) it opens the door.
    handle = s.box("Landing Door Handle", (0.35, 0, -0.8), (0.08, 0.08, 1.0), m["Handle"], landing_door, collider=True)
    s.behaviour(handle, "DoorHandle", {"hitColliders": [ref(handle.collider)], "settleTime": 0.3, "responseCurve": curve((0, 0), (1, 1)),
                                       "dragEnabled": True, "valueRange": {"x": 0, "y": 1}, "invertDrag": True,
                                       "door": ref(landing_door.door)})
    door(s, "Mixing Door", (12, 1.7, 3.6), m["Door Mix"], a["levels"]["mixing"], 3, entrances)
    keys = key_table(s, walk, walk_path)
    # The button to the target-touch level, beside the landing door.
    button = s.box("Target Button", (30.5, 1.6, 3.5), (0.6, 0.6, 0.2), m["Door Target"], collider=True)
    target = s.behaviour(button, "ChallengeTarget", {"targetRenderer": ref(button.renderer), "targetCollider": ref(button.collider),
                                                     "appearDuration": 0.3, "pressedScale": 0.85, "beatPulse": 0.08, "hitDistance": 100})
    s.behaviour(button, "LevelDoorButton", {"hitCamera": ref(camera), "touchTarget": ref(target), "targetLevel": a["levels"]["target"]})

    # Toys along the walk.
    globe = s.box("Globe", (3, 1.6, -2), (1.4, 1.4, 1.4), m["Globe"], mesh=SPHERE, collider=True)
    s.box("Globe Stand", (3, 0.4, -2), (0.3, 1.0, 0.3), m["Post"], mesh=CYLINDER)
    s.box("Globe Band", (0, 0, 0), (1.1, 0.08, 0.08), m["Slat"], globe)
    spinner = s.behaviour(globe, "Corridors.TouchSpinner", {
        "kickRange": {"x": 200, "y": 300}, "spinScale": 1.0, "spinAxis": vec(0, 1, 0), "maxSpeed": 1000, "friction": 100,
        "applyRotation": True, "swayFrequency": 10, "loopSound": snd["hum"], "kickSound": snd["kick"], "kickReactions": []})
    slats = [s.box("Slat %d" % i, (2 + i * 0.5, 2.9, -2), (0.1, 0.5, 0.1), m["Slat"]) for i in range(3)]
    s.behaviour(globe, "AngleDrivenRow", {"reference": ref(globe.transform), "divisor": 3.0,
                                          "items": [ref(x.transform) for x in slats],
                                          "offsetRanges": [{"x": 0, "y": 30}, {"x": 0, "y": 30}, {"x": 0, "y": 30}]})

    teapot = s.box("Teapot", (7, 0.6, -2), (1.0, 0.8, 0.8), m["Teapot"], mesh=SPHERE, collider=True)
    lid = s.box("Teapot Lid", (0, 0.55, 0), (0.5, 0.2, 0.5), m["Teapot"], teapot, mesh=SPHERE)
    hop = curve((0, 0), (0.5, 1), (1, 0))
    s.behaviour(teapot, "DoubleHopOnTouch", {"touchSound": snd["hop"], "body": ref(teapot.transform), "bodyCurve": hop, "bodyHeight": 0.3,
                                             "bodyDuration": 0.3, "part": ref(lid.transform), "partCurve": hop, "partHeight": 0.4,
                                             "partDuration": 0.5})

    drawer_box = s.box("Chest", (16, 0.6, -1), (2.0, 1.2, 1.2), m["Drawer"])
    drawer = s.box("Drawer", (16, 0.7, -1.7), (1.6, 0.4, 0.3), m["Slat"], collider=True)
    s.behaviour(drawer, "TouchSlideMover", {"hitColliders": [ref(drawer.collider)], "settleTime": 0.3, "responseCurve": curve((0, 0), (1, 1)),
                                            "dragEnabled": True, "valueRange": {"x": 0, "y": 1}, "slideTarget": ref(drawer.transform),
                                            "slideDistance": 0.8, "slideDirection": vec(0, 0, -1), "valueRangeOverride": {"x": 0, "y": 1}})

    bell = s.box("Bell", (20, 2.4, -2), (0.7, 0.7, 0.7), m["Bell"], mesh=SPHERE, collider=True)
    s.behaviour(bell, "ColliderTouchButton", {"buttonCollider": ref(bell.collider), "acceptAnyTouch": False, "releaseCountsInside": True,
                                              "trackDrag": True, "touchCamera": ref(camera), "handlerPriority": 8})

    # Low posts along the walk, set by a row spawner from the first.
    posts = s.game_object("Posts")
    post_path_node = s.game_object("Post Path", parent=posts)
    post_path = s.behaviour(post_path_node, "BezierPath", path_fields(straight_points([(-4, 0, -3), (32, 0, -3)])))
    post_range = s.behaviour(post_path_node, "PathRange", {"path": ref(post_path), "start": 0.0, "end": 1.0, "maxDistance": 1.0,
                                                           "limitDistance": False})
    post = s.box("Post", (-4, 0.3, -3), (0.25, 0.6, 0.25), m["Post"])
    s.behaviour(posts, "PathRowSpawner", {"path": ref(post_path), "spawnRange": ref(post_range), "prefab": ref(post.go), "spacing": 3.0,
                                          "worldOffset": vec(0, 0.3, 0), "localOffset": vec(0, 0, 0), "orientation": 0})

    fan = s.box("Fan", (25, 4.5, 3.5), (2.0, 0.1, 0.4), m["Fan"])
    s.behaviour(fan, "ConstantRotator", {"eulerSpeed": vec(0, 0, 120)})
    clock = cuckoo_clock(s, a, (9.5, 4.6, 3.7))
    # The zone mix: the ambience, and the clock heard along the stretch of the
    # walk in front of it (loudest at 0.32, silent before 0.1 and past 0.55).
    mix = s.game_object("Zone Mix", parent=room)
    clock_range = s.behaviour(mix, "CurveRange", {"path": ref(walk_path), "curve": curve((0, 0), (0.5, 1), (1, 0)), "start": 0.1,
                                                  "end": 0.55})
    # Its zone loops' ranges and the parameter it reads the rail position
    # through come before the zone mix and the content that name them: a
    # reference to a script object later in the file reads null on load.
    zone_ranges = [ref(s.behaviour(mix, "CurveRange", {"path": ref(walk_path), "curve": curve(*keys), "start": start, "end": end}))
                   for keys, start, end in ZONE_RANGES]
    rail_parameter = s.behaviour(mix, "SharedParameter", {"value": 0.0})
    s.behaviour(mix, "RailZoneMix", {"clockRange": ref(clock_range), "clock": ref(clock), "railParameter": ref(rail_parameter)})

    content = content_and_root(s, a, root, room, (cam, camera, rail_camera), a["settings"]["corridor"], walk_path, keys, entrances)
    for o in s.objects:
        if o["pathID"] == content:
            o["fields"].update({"zoneLoops": [{"loopSound": sound, "level": 0.1} for sound in a["zones"]], "zoneLoopRanges": zone_ranges})
    camera_arrival(s, a, room, cam, content)
    s.write()
    return {"spinner": spinner}


def camera_arrival(s, a, room, cam, content):
    """The corridor's content as the camera arrival content: from a level of
    kind 0 the camera glides in to the walk's start (from further back and
    higher on the first arrival) under a banner; after the other objects, so
    that their path ids stand."""
    anchor = s.game_object("Arrival Anchor", (0.5, 2, -8))
    banner = s.box("Arrival Banner", (0, 1.05, 3), (2.2, 0.22, 0.05), a["materials"]["Door Target"], parent=cam)
    for o in s.objects:
        if o["pathID"] == banner.go:
            o["fields"]["m_IsActive"] = False
    presenter = s.behaviour(s.game_object("Arrival Presenter", parent=room), "ArrivalBanner", {"banner": ref(banner.go)})
    for o in s.objects:
        if o["pathID"] == content:
            o["fields"].update({"m_Script": script("CameraArrivalContent"), "arrivalAnchor": ref(anchor.transform),
                                "arrivalPresenter": ref(presenter), "loaderFadeDuration": 2.0,
                                "laterArrivalClip": a["camera"]["later"], "firstArrivalClip": a["camera"]["first"]})


def cuckoo_clock(s, a, position):
    """The clock on the back wall, facing the walk (-z), off screen from the
    walk's start: a body under a roof, a face with two hands, a pendulum,
    two gears, and the door above the face with the bird behind it."""
    m, c = a["materials"], a["clock"]
    clock = s.game_object("Cuckoo Clock", position, scale=(1.6, 1.6, 1.6))
    s.box("Clock Body", (0, 0, 0), (1.4, 1.8, 0.3), m["Clock Wood"], clock)
    s.box("Clock Roof", (0, 1.0, -0.05), (1.8, 0.15, 0.45), m["Clock Wood"], clock)
    s.box("Clock Face", (0, -0.1, -0.16), (1.0, 0.02, 1.0), m["Clock Face"], clock, mesh=CYLINDER,
          rotation=quat_euler(90, 0, 0))
    # The hands turn about the dial's z, which faces the wall, so that a
    # growing angle runs clockwise for the viewer.
    dial = s.game_object("Clock Dial", (0, -0.1, -0.19), quat_euler(0, 180, 0), parent=clock)
    hands = {}
    for name, length, width in (("Hour Hand", 0.28, 0.06), ("Minute Hand", 0.42, 0.04)):
        pivot = s.game_object(name, (0, 0, 0.01 if name == "Hour Hand" else 0.0), parent=dial)
        s.box(name + " Blade", (0, length / 2, 0), (width, length, 0.015), m["Clock Hand"], pivot)
        hands[name] = pivot
    pendulum = s.game_object("Pendulum", (0, -0.9, -0.1), parent=clock)
    s.box("Pendulum Rod", (0, -0.45, 0), (0.04, 0.9, 0.03), m["Clock Brass"], pendulum)
    s.box("Pendulum Bob", (0, -0.95, 0), (0.22, 0.03, 0.22), m["Clock Brass"], pendulum, mesh=CYLINDER, rotation=quat_euler(90, 0, 0))
    gears = []
    for i, x in enumerate((-0.55, 0.55)):
        gear = s.game_object("Gear %d" % i, (x, -0.75, -0.17), parent=clock)
        for spoke in range(2):
            s.box("Gear %d Spoke %d" % (i, spoke), (0, 0, 0), (0.28, 0.05, 0.02), m["Clock Brass"], gear, rotation=quat_euler(0, 0, 90 * spoke))
        gears.append(gear)
    rig = s.game_object("Clock Door Rig", (0, 0.6, -0.16), parent=clock)
    s.box("Clock Door", (0, 0, -0.02), (0.36, 0.36, 0.03), m["Clock Wood"], rig)
    perch = s.game_object("Bird Perch", parent=rig)
    door_animation = s.component(rig, "Animation", {"m_Enabled": True, "m_Animation": c["door"][0], "m_Animations": c["door"],
                                                    "m_PlayAutomatically": False})
    bird = s.game_object("Bird", (0, 0, 0.12), parent=perch)
    s.box("Bird Body", (0, 0, 0), (0.24, 0.24, 0.24), m["Bird"], bird, mesh=SPHERE)
    s.box("Bird Beak", (0, 0, -0.14), (0.06, 0.06, 0.1), m["Clock Brass"], bird)
    bird_collider = s.component(bird, "BoxCollider", {"m_Enabled": False, "m_Size": vec(0.4, 0.4, 0.4)})
    bird_animation = s.component(perch, "Animation", {"m_Enabled": True, "m_Animation": c["bird"][0], "m_Animations": c["bird"],
                                                      "m_PlayAutomatically": False})
    bird_touch = s.component(bird, "Animation", {"m_Enabled": True, "m_Animation": c["touch"][0], "m_Animations": c["touch"],
                                                 "m_PlayAutomatically": False})
    trigger = s.behaviour(bird, "TouchAnimationTrigger", {"touchCollider": ref(bird_collider), "touchAnimation": ref(bird_touch),
                                                          "touchPriority": 6, "triggerMode": 1, "touchSound": c["sounds"]["peep"],
                                                          "soundIgnoresCooldown": True})
    return s.behaviour(clock, "CuckooClock", {"pendulum": ref(pendulum.transform), "swingAngle": 12.0, "swingFrequency": 4.0,
                                       "swingCurve": curve((-1, -1), (1, 1)), "birdTarget": ref(trigger),
                                       "hourHands": [ref(hands["Hour Hand"].transform)], "minuteHands": [ref(hands["Minute Hand"].transform)],
                                       "spinners": [{"part": ref(gears[0].transform), "speed": 90.0},
                                                    {"part": ref(gears[1].transform), "speed": -45.0}],
                                       "doorAnimation": ref(door_animation), "birdAnimation": ref(bird_animation), "tickSide": True})


def landing(a):
    s = RailScene("level6")
    m = a["materials"]
    root = s.game_object("World Root")
    room = s.game_object("Room Content")
    floor = s.box("Floor", (6, -0.2, -3), (24, 0.4, 14), m["Landing Floor"], collider=True)
    s.objects[[o["pathID"] for o in s.objects].index(floor.go)]["fields"]["m_Layer"] = FLOOR_LAYER
    s.box("Back Wall", (6, 3, 4), (24, 7, 0.4), m["Landing Wall"])
    s.box("Stairs", (16, 0.5, 1), (3, 1.0, 3), m["Ramp"])
    landing_walk, landing_path, _ = rail(s, "Landing Walk", [(0, 2, -8), (6, 2, -7), (12, 2, -8)], [(0.0, -5), (1.0, 5)])
    rig, cam, camera, rail_camera = view(s, (0, 2, -8), (0.4, 0.45, 0.5))
    entrances = []
    # Along the back wall: the corridor's door at the walk's start (walked
    # into backwards), the rooms upstairs between (either way) and target
    # touch at its end (forwards).
    door(s, "Corridor Door", (-1, 1.7, 3.6), m["Door Back"], a["levels"]["corridor"], 1, entrances)
    for i, (key, name, _, _) in enumerate(LANDING_ROOMS):
        door(s, name + " Door", (2.6 + 3.6 * i, 1.7, 3.6), m["Door " + name], a["levels"][key], 3, entrances)
    door(s, "Target Door", (13.4, 1.7, 3.6), m["Door Target"], a["levels"]["target"], 2, entrances)
    keys = key_table(s, landing_walk, landing_path)
    # The level's music through a fade to another level: the tracks fade out
    # and the first cutoff closes as the fade covers the screen; otherwise
    # the ambience loop plays on.
    mix = s.game_object("Music Mix", parent=room)
    s.behaviour(mix, "TransitionMusicMix", {"volumeCurve": curve((0, 1), (1, 0)), "mixerLevelCurve": curve((0, 0), (1, 1)),
                                            "cutoffCurve": curve((0, 1), (1, 0.2)), "option": True})
    # The rig starts at the walk's start (the view's rest before any arrival).
    spawn = s.game_object("Rig Spawn", (0, 2, -8), parent=room)
    s.behaviour(spawn, "RigSpawnPoint", {"spawnTarget": ref(spawn.transform)})
    content_and_root(s, a, root, room, (cam, camera, rail_camera), a["settings"]["landing"], landing_path, keys, entrances)
    s.write()
    # The landing preloads the rail levels' shared assets before anything wakes.
    shared = [o["pathID"] for o in rooms.read_file(SHARED5) if o["pathID"] != 1]
    rooms.write_file("sharedassets6.assets", [{"class": "PreloadData", "pathID": 1, "fields": {
        "m_Assets": [ref(pid, SHARED5) for pid in shared]}}])


# The transition screen's objects in the resources (path ids 60-79) and
# their resource paths; the screens draw by kind: 0 stripes, 1 dots.
RESOURCES = "resources.assets"
TRANSITION_SCREENS = (("Stripes", 0), ("Dots", 1))
SCREEN_LAYER = 31


def transition_screen():
    s = RailScene(RESOURCES, 60)
    shader = s.add("Shader", None, extra={"shader": "shaders/TransitionScreen.json"})
    root = s.game_object("Transition Screen", layer=SCREEN_LAYER)
    anchor = s.game_object("Screen Anchor", parent=root, layer=SCREEN_LAYER, active=False)
    eye = s.game_object("Screen Camera", (0, 0, -1), parent=anchor, layer=SCREEN_LAYER)
    s.component(eye, "Camera", {"m_Enabled": 1, "m_ClearFlags": 4, "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1},
                                "near clip plane": 0.1, "far clip plane": 10, "field of view": 60, "m_Depth": 50,
                                "m_CullingMask": {"m_Bits": 1 << SCREEN_LAYER}})
    records = [{"kind": kind, "path": "TransitionScreens/" + name} for name, kind in TRANSITION_SCREENS]
    s.behaviour(root, "TransitionScreen", {"anchor": ref(anchor.transform), "fadeCurve": curve((0, 0), (1, 1)), "fadeDuration": 0.2,
                                           "showDelay": 0.5, "records": records})
    paths = {"transitionscreen": root.go}
    for name, kind in TRANSITION_SCREENS:
        material = s.add("Material", {"m_Name": "Transition " + name, "m_Shader": ref(shader), "m_SavedProperties": {
            "m_Floats": [{"first": "_Fade", "second": 0}, {"first": "_Pattern", "second": kind}, {"first": "_StyleValue", "second": 1}],
            "m_Colors": [{"first": "_StyleColor", "second": {"r": 0, "g": 0, "b": 0, "a": 1}}]}})
        screen = s.box("Screen " + name, (0, 0, 0), (1, 1, 1), ref(material), mesh=QUAD)
        for o in s.objects:
            if o["pathID"] == screen.go:
                o["fields"]["m_Layer"] = SCREEN_LAYER
        paths["transitionscreens/" + name.lower()] = screen.go
    assert s.next_id <= 80
    # The loader's overlay before the transition screen (path ids 6, 10-17)
    # goes with its resource path.
    kept = [o for o in rooms.read_file(RESOURCES) if not (60 <= o["pathID"] < 80 or o["pathID"] == 6 or 10 <= o["pathID"] <= 17)]
    rooms.write_file(RESOURCES, kept + s.objects)
    objs = rooms.read_file("globalgamemanagers")
    for o in objs:
        if o["class"] == "ResourceManager":
            container = [e for e in o["fields"]["m_Container"] if e["first"] not in paths and e["first"] != "loadingoverlay"]
            # The container is kept sorted by path.
            container += [{"first": k, "second": ref(pid, RESOURCES)} for k, pid in paths.items()]
            o["fields"]["m_Container"] = sorted(container, key=lambda e: e["first"])
    rooms.write_file("globalgamemanagers", objs)
    # The overlay's script asset (no class stands behind it now).
    gone = [o["pathID"] for o in rooms.read_file(rooms.GGM) if o["class"] == "MonoScript" and o["fields"]["m_ClassName"] == "LoadingOverlay"]
    if gone:
        drop = lambda refs: [r for r in refs if "file" in r and r["file"] != rooms.GGM or r["pathID"] not in gone]
        ggm = [o for o in rooms.read_file(rooms.GGM) if o["pathID"] not in gone]
        ggm[0]["fields"]["m_Assets"] = drop(ggm[0]["fields"]["m_Assets"])
        rooms.write_file(rooms.GGM, ggm)
        objs = rooms.read_file("globalgamemanagers")
        for o in objs:
            if o["class"] == "MonoManager":
                o["fields"]["m_Scripts"] = drop(o["fields"]["m_Scripts"])
        rooms.write_file("globalgamemanagers", objs)


def patch_globals():
    rooms.register_scripts(371, 399, {k: v for k, v in SCRIPT_ID.items() if v <= 399})
    rooms.register_scripts(490, 509, MORE_SCRIPT_ID)

def main():
    assets = shared5()
    corridor(assets)
    landing(assets)
    transition_screen()
    patch_globals()


if __name__ == "__main__":
    main()
