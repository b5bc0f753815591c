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
import math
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
MORE_SCRIPTS = ["CuckooClock", "LevelSoundSet", "RailZoneMix", "TransitionScreen", "CameraArrivalContent", "ArrivalBanner",
                "LogConsole", "LogConsoleEntry", "PeekingCreatureManager", "PeekingCreature", "ColliderBoundsArea", "ActivationSwitch"]
MORE_SCRIPT_ID = {name: 490 + i for i, name in enumerate(MORE_SCRIPTS)}
assert max(MORE_SCRIPT_ID.values()) <= 509
SCRIPT_ID.update(MORE_SCRIPT_ID)
# The UI library's script assets the log console's canvas uses, path ids
# 620 on; the game bundle loads the library (and the text and canvas
# modules it stands on) before the game's own assembly.
UI_SCRIPTS = ["VelmoEngine.UI.Image", "VelmoEngine.UI.Text", "VelmoEngine.UI.Toggle", "VelmoEngine.UI.Outline",
              "VelmoEngine.UI.VerticalLayoutGroup"]
UI_SCRIPT_ID = {name: 620 + i for i, name in enumerate(UI_SCRIPTS)}
assert max(UI_SCRIPT_ID.values()) <= 629
SCRIPT_ID.update({name.rpartition(".")[2]: pid for name, pid in UI_SCRIPT_ID.items()})
UI_ASSEMBLIES = ("VelmoEngine.TextRenderingModule.dll", "VelmoEngine.UIModule.dll", "VelmoEngine.UI.dll")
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

    # The arrival room, corridor and landing arrive by the level of origin:
    # the badge of the door or crank the child came through stays hidden.
    def record(key, name, index, kind, arrival_mode=None):
        levels[key] = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelRecord"), "m_Name": name,
                                                  "buildIndex": index, "kind": kind, "fadeColour": {"r": 0.05, "g": 0.05, "b": 0.1, "a": 1},
                                                  "transitionDuration": 0.5, "musicVolume": 0.4, "cutoffA": 0.6,
                                                  **({"arrivalMode": arrival_mode} if arrival_mode is not None else {})}), SHARED5)

    # The arrival room is the level of kind 0: the corridor entered from it
    # plays its camera arrival.
    for key, name, index, kind in (("arrival", "ArrivalRoom", ARRIVAL_ROOM, 0), ("corridor", "Corridor", CORRIDOR, 2),
                                   ("landing", "Landing", LANDING, 2), ("mixing", "MixingRoom", MIXING_ROOM, 1),
                                   ("target", "TargetTouch", TARGET_TOUCH, 1)):
        record(key, name, index, kind, 1 if key in ("arrival", "corridor", "landing") else None)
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
    console = console_assets(s)
    toys = toy_assets(s, mats, sound, clips)
    s.write()
    return {"materials": mats, "sounds": sounds, "settings": settings, "levels": levels, "clock": clock, "camera": camera_clips,
            "zones": zones, "console": console, "toys": toys}


def qcurve(path, keys):
    """A rotation curve of the bone at the path from (time, (x, y, z) Euler
    degrees) keys, with flat keys."""
    zero = {"x": 0, "y": 0, "z": 0, "w": 0}
    return {"curve": {"m_Curve": [{"time": t, "value": quat_euler(*e), "inSlope": zero, "outSlope": zero} for t, e in keys],
                      "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}, "path": path}


def toy_assets(s, mats, sound, clips):
    """The materials, sounds and clips of the corridor's later toys, after
    everything else in the file so that earlier path ids stand."""
    for name, (r, g, b) in {"Lamp Shade": (0.95, 0.6, 0.3), "Cord": (0.15, 0.15, 0.15), "Crate": (0.7, 0.5, 0.3),
                            "Plant Pot": (0.75, 0.35, 0.25), "Leaf": (0.3, 0.65, 0.3), "Peeker": (0.55, 0.4, 0.85),
                            "Pupil": (0.05, 0.05, 0.08), "Eye White": (1.0, 1.0, 1.0), "Lamp Off": (0.35, 0.35, 0.3),
                            "Lamp On": (1.0, 0.9, 0.35), "Vane": (0.8, 0.25, 0.2), "Rug": (0.5, 0.25, 0.35)}.items():
        mats[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": {"r": r, "g": g, "b": b, "a": 1}}]}}), SHARED5)
    fade = s.add("Shader", None, extra={"shader": "shaders/ValueFade.json"})
    mats["Glow"] = ref(s.add("Material", {"m_Name": "Drawer Glow", "m_Shader": ref(fade), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 1.0, "g": 0.85, "b": 0.4, "a": 1}}], "m_Floats": [{"first": "_Fade", "second": 0}]}}),
                       SHARED5)
    mats["Puff"] = ref(s.add("Material", {"m_Name": "Puff", "m_Shader": ref(241, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 1, "g": 0.95, "b": 0.8, "a": 0.8}}]}}), SHARED5)
    for name, (hz, sec, amp) in {"Creak": (185, 0.35, 0.5), "Launch": (659, 0.12, 0.4), "Rattle": (440, 0.1, 0.4)}.items():
        clips[name] = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": sec, "amplitude": amp}, "loadType": 0}})
    sounds = {"creak": sound("OneShotSoundAsset", "Creak", 0.7), "launch": sound("OneShotSoundAsset", "Launch", 0.6),
              "rattle": sound("OneShotSoundAsset", "Rattle", 0.6)}
    # The lamp swings about its hook and comes to rest.
    swing = ref(s.add("AnimationClip", {"m_Name": "Lamp Swing", "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": 1,
                                         "m_RotationCurves": [qcurve("Lamp Pivot", [(0, (0, 0, 0)), (0.3, (0, 0, 18)), (0.8, (0, 0, -12)),
                                                                          (1.3, (0, 0, 6)), (1.8, (0, 0, 0))])]}), SHARED5)
    # The floating lamp's pulse each time it bobs.
    pulse = ref(s.add("AnimationClip", {"m_Name": "Lamp Pulse", "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": 1,
                                         "m_ScaleCurves": [rooms.vcurve("", [(0, (0.5, 0.5, 0.5)), (0.2, (0.62, 0.62, 0.62)),
                                                                             (0.5, (0.5, 0.5, 0.5))])]}), SHARED5)
    return {"sounds": sounds, "swing": swing, "pulse": pulse}


def console_assets(s):
    """The log console's font and its three type icons (grey, amber, red
    squares), after everything else in the file so that earlier path ids
    stand."""
    font = ref(s.add("Font", {"m_Name": "Console Font"}, extra={"font": {"file": "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                                                       "size": 14}}), SHARED5)
    # The font's atlas texture and material take the path ids after it.
    s.new_id()
    s.new_id()
    icons = {}
    for key, (r, g, b) in (("logIcon", (0.75, 0.75, 0.75)), ("warningIcon", (0.95, 0.7, 0.2)), ("errorIcon", (0.9, 0.2, 0.2))):
        blocks = "%02x%02x%02xff" % tuple(int(round(v * 255)) for v in (r, g, b)) * 64
        tex = s.add("Texture2D", {"m_Name": key}, extra={"texture": {"blocks": blocks, "width": 8, "height": 8, "format": "RGBA32"}})
        icons[key] = ref(s.add("Sprite", {"m_Name": key, "m_RD": {"texture": ref(tex)}, "m_Rect": {"x": 0, "y": 0, "width": 8, "height": 8},
                                          "m_Pivot": {"x": 0.5, "y": 0.5}, "m_PixelsToUnits": 8}), SHARED5)
    return {"font": font, "icons": icons}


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


def rail(s, name, stops, anchors, speed_axis=1, speed=1.0, catch=0.05):
    node = s.game_object(name)
    path_node = s.game_object(name + " Path", parent=node)
    path = s.behaviour(path_node, "BezierPath", path_fields(straight_points(stops)))
    for i, (t, yaw) in enumerate(anchors):
        a = s.game_object("%s Anchor %d" % (name, i), rotation=quat_euler(0, yaw, 0), parent=node)
        s.behaviour(a, "RailAnchor", {"parameter": t})
    r = s.behaviour(node, "Rail", {"speedAxis": speed_axis, "speed": speed, "junctionTolerance": catch})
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


def door(s, name, position, material, target, mode, entrances, parent=None, part=True):
    d = s.box(name, position, (2.0, 3.4, 0.3), material, parent, collider=True)
    entrances.append(ref(s.behaviour(d, "LevelEntrance", {"restMixValue": 0.0, "direction": mode})))
    d.door = s.behaviour(d, "EntranceDoor", {"targetLevel": target})
    if part:
        rooms.room_generator("entrance_parts").part(s, d, first_id=9900 + 10 * (len(entrances) - 1))
    return d


# The cuckoo clock's place on the back wall, and the walk's parameter in
# front of it, where its key table's key aims at it.
CLOCK_AT, CLOCK_KEY_TIME = (9.5, 4.6, 3.7), 0.3


def aim_key_at_clock(s, keys, path):
    """The walk's key aimed at the clock (mode 1), its directions as a refresh
    of the table leaves them: the unit direction from the path point at its
    time to the clock."""
    points = [(p["x"], p["y"], p["z"]) for p in next(o for o in s.objects if o["pathID"] == path)["fields"]["points"]]
    curves = (len(points) - 1) // 3
    i = min(int(CLOCK_KEY_TIME * curves), curves - 1)
    u = CLOCK_KEY_TIME * curves - i
    p0, p1, p2, p3 = points[3 * i:3 * i + 4]
    at = [(1 - u) ** 3 * p0[k] + 3 * (1 - u) ** 2 * u * p1[k] + 3 * (1 - u) * u * u * p2[k] + u ** 3 * p3[k] for k in range(3)]
    # The walk and the clock are both top-level objects of the room, turned
    # half round y alike: the direction turns with them.
    d = [CLOCK_AT[k] - at[k] for k in range(3)]
    length = sum(v * v for v in d) ** 0.5
    aim = vec(round(-d[0] / length, 6), round(d[1] / length, 6), round(-d[2] / length, 6))
    clock = next(o for o in s.objects if o["class"] == "GameObject" and o["fields"]["m_Name"] == "Cuckoo Clock")
    clock_transform = clock["fields"]["m_Component"][0]["component"]
    table = next(o for o in s.objects if o["pathID"] == keys)
    table["fields"]["keys"].insert(1, {"time": CLOCK_KEY_TIME, "direction": aim, "offset": vec(0, 0, 0), "baseDirection": aim,
                                       "target": clock_transform, "axis": 0, "mode": 1})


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
    # The drawer slides out toward the walk, and a finger pulls it out by
    # dragging down the screen (toward the viewer). The slide moves the
    # drawer's local position, world space for a top-level object, and the
    # room's half turn about y leaves the direction as written: out of the
    # chest is -z as laid out here, +z once turned.
    out = 1 if s.turned else -1
    s.behaviour(drawer, "TouchSlideMover", {"hitColliders": [ref(drawer.collider)], "settleTime": 0.3, "responseCurve": curve((0, 0), (1, 1)),
                                            "dragEnabled": True, "valueRange": {"x": 0, "y": 1}, "slideTarget": ref(drawer.transform),
                                            "slideDistance": 0.8, "slideDirection": vec(0, 0, out), "valueRangeOverride": {"x": 0, "y": 1},
                                            "invertDragOverride": True})

    bell = s.box("Bell", (20, 2.4, -2), (0.7, 0.7, 0.7), m["Bell"], mesh=SPHERE, collider=True)
    s.behaviour(bell, "ColliderTouchButton", {"buttonCollider": ref(bell.collider), "acceptAnyTouch": False, "releaseCountsInside": True,
                                              "trackDrag": True, "touchCamera": ref(camera), "handlerPriority": 8})

    # Low posts along the walk, set by a row spawner from the first. The
    # range ends short of the path's end: the nearest-point search never
    # answers the end itself, so a row to 1 would pile copies there to the
    # spawner's cap of 10000.
    posts = s.game_object("Posts")
    post_path_node = s.game_object("Post Path", parent=posts)
    post_path = s.behaviour(post_path_node, "BezierPath", path_fields(straight_points([(-4, 0, -3), (32, 0, -3)])))
    post_range = s.behaviour(post_path_node, "PathRange", {"path": ref(post_path), "start": 0.0, "end": 0.97, "maxDistance": 1.0,
                                                           "limitDistance": False})
    post = s.box("Post", (-4, 0.3, -3), (0.25, 0.6, 0.25), m["Post"])
    s.behaviour(posts, "PathRowSpawner", {"path": ref(post_path), "spawnRange": ref(post_range), "prefab": ref(post.go), "spacing": 3.0,
                                          "worldOffset": vec(0, 0.3, 0), "localOffset": vec(0, 0, 0), "orientation": 0})

    fan = s.box("Fan", (25, 4.5, 3.5), (2.0, 0.1, 0.4), m["Fan"])
    s.behaviour(fan, "ConstantRotator", {"eulerSpeed": vec(0, 0, 120)})
    clock = cuckoo_clock(s, a, CLOCK_AT)
    aim_key_at_clock(s, keys, walk_path)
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
    log_console(s, a)
    corridor_toys(s, a, room, camera, rail_camera, drawer, walk_path)
    alcove(s, a, walk_rail)
    s.write()
    return {"spinner": spinner}


EMPTY_CURVE = {"m_Curve": [], "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}


def puff(s, a, name, parent, seed):
    """A short burst of dust, seeded so that runs repeat; played by its toy."""
    node = s.game_object(name, parent=parent)
    system = s.component(node, "ParticleSystem", {
        "autoRandomSeed": False, "randomSeed": seed, "playOnAwake": False, "looping": False, "lengthInSec": 0.5,
        "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 0, "scalar": 0.7, "minScalar": 0.7},
                          "startSpeed": {"minMaxState": 3, "scalar": 1.5, "minScalar": 0.5},
                          "startSize": {"minMaxState": 0, "scalar": 0.25, "minScalar": 0.25},
                          "startColor": {"minMaxState": 0, "maxColor": {"r": 1, "g": 1, "b": 1, "a": 1}}, "maxNumParticles": 40},
        "ShapeModule": {"enabled": True, "type": 0, "radius": {"value": 0.3, "mode": 0, "spread": 0,
                                                               "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
        "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": 0, "minScalar": 0}, "m_BurstCount": 1,
                           "m_Bursts": [{"time": 0, "countCurve": {"minMaxState": 0, "scalar": 20, "minScalar": 20, "maxCurve": EMPTY_CURVE,
                                                        "minCurve": EMPTY_CURVE}, "cycleCount": 1,
                                         "repeatInterval": 0.01}]}})
    s.component(node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [a["materials"]["Puff"]]})
    return system


def corridor_toys(s, a, room, camera, rail_camera, drawer, walk_path):
    """The corridor's later toys and scenery, after the other objects so that
    their path ids stand: the hanging lamp, the toy machine, the drawer's
    glow, the floating lamp, the clock's vane, the peeking creatures behind a
    crate and a plant, the rug's area and the curve driver of the walk."""
    m, toys = a["materials"], a["toys"]
    # The hanging lamp above the teapot: a tap swings it with a creak and a
    # puff of dust.
    # The clip turns the pivot under the hook (the hook itself stands turned
    # with the room).
    hook = s.game_object("Hanging Lamp", (5.5, 5.2, -1))
    pivot = s.game_object("Lamp Pivot", parent=hook)
    s.box("Lamp Cord", (0, -0.7, 0), (0.04, 1.4, 0.04), m["Cord"], pivot)
    shade = s.box("Lamp Shade", (0, -1.6, 0), (0.9, 0.5, 0.9), m["Lamp Shade"], pivot, mesh=SPHERE, collider=True)
    swing = s.component(hook, "Animation", {"m_Enabled": True, "m_Animation": toys["swing"], "m_Animations": [toys["swing"]],
                                            "m_PlayAutomatically": False})
    dust = puff(s, a, "Lamp Dust", shade, 11)
    s.behaviour(shade, "TouchAnimationTrigger", {"touchCollider": ref(shade.collider), "touchAnimation": ref(swing), "touchPriority": 6,
                                                 "triggerMode": 1, "mainClip": {"clip": toys["swing"], "queueMode": 2, "playMode": 0,
                                                                                "playOnStart": False},
                                                 "particles": ref(dust), "particlesIgnoreCooldown": True, "soundWithAnimation": True,
                                                 "touchSound": toys["sounds"]["creak"]})

    # The toy machine: a tap bounces it and throws a ball along one of two
    # arcs into its basket, four balls in turn, with a burst at each landing;
    # its lamp shows unlit until the switch is told otherwise.
    machine = s.box("Toy Machine", (23, 0.6, -1.5), (1.2, 1.2, 1.2), m["Machine"], collider=True)
    drum = s.box("Machine Drum", (0, 0.65, 0), (0.6, 0.2, 0.6), m["Slat"], machine, mesh=CYLINDER)
    # The drum is the part that bounces, so a finger on it counts: the
    # machine's collider reaches up over it (to its top, 0.75 up).
    next(o for o in s.objects if o["pathID"] == machine.collider)["fields"].update(
        {"m_Center": vec(0, 0.125, 0), "m_Size": vec(1, 1.25, 1)})
    s.box("Machine Basket", (25.2, 0.2, -1.5), (0.9, 0.4, 0.9), m["Crate"])
    ball = s.box("Machine Ball", (0, 0, 0), (0.25, 0.25, 0.25), m["Ball"], mesh=SPHERE)
    for o in s.objects:
        if o["pathID"] == ball.go:
            o["fields"]["m_IsActive"] = False
    arcs = []
    for name, peak in (("Machine Arc A", 2.4), ("Machine Arc B", 1.6)):
        node = s.game_object(name)
        arcs.append(s.behaviour(node, "BezierPath", path_fields([(23, 1.3, -1.5), (23.5, 1.3 + peak, -1.5), (24.8, 1.0 + peak, -1.5),
                                                                 (25.2, 0.5, -1.5)])))
    burst = puff(s, a, "Machine Burst", s.game_object("Machine Burst Point", (25.2, 0.5, -1.5)), 12)
    lamp_off = s.box("Machine Lamp Off", (0, 0.9, 0.65), (0.2, 0.2, 0.2), m["Lamp Off"], machine, mesh=SPHERE)
    lamp_on = s.box("Machine Lamp On", (0, 0.9, 0.65), (0.22, 0.22, 0.22), m["Lamp On"], machine, mesh=SPHERE)
    s.behaviour(machine, "ActivationSwitch", {"firstTarget": ref(lamp_off.transform), "secondTarget": ref(lamp_on.transform),
                                              "firstActive": True})
    # Each ball lights the lamp while it crosses the arcs' middle stretch: the
    # ball carries the trigger and names itself its one target, so every copy
    # the launcher makes watches itself (a copy's references into its own
    # hierarchy follow it). Arc B runs within the default metre of arc A.
    lit = [(lamp_on.go, True), (lamp_off.go, False)]
    unlit = [(lamp_on.go, False), (lamp_off.go, True)]
    s.behaviour(ball, "PathRangeTrigger", {"path": ref(arcs[0]), "start": 0.3, "end": 0.8, "maxDistance": 1.0, "limitDistance": True,
                                           "targets": [ref(ball.transform)], "onEnter": set_active_event(lit),
                                           "onStay": set_active_event(lit), "onExit": set_active_event(unlit)})
    bounce = curve((0, 0), (0.5, 1), (1, 0))
    s.behaviour(machine, "SpinningLauncher", {
        "touchCollider": ref(machine.collider), "touchPriority": 6, "touchSound": toys["sounds"]["rattle"],
        "finishSound": a["sounds"]["finish"], "entries": [{"prefab": ref(ball.go), "count": 4, "launchSound": toys["sounds"]["launch"]}],
        "launchInterval": 0.2, "pathA": ref(arcs[0]), "pathB": ref(arcs[1]), "finishParticles": ref(burst), "body": ref(drum.transform),
        "bounceDuration": 0.3, "bounceCooldown": 0.1, "bounceCurve": bounce, "bounceHeight": 0.15, "tiltCurve": bounce, "tiltAngle": 8.0,
        "spinBoostMin": 300.0, "spinBoostMax": 400.0, "spinDeceleration": 500.0, "maxSpinSpeed": 1000.0})

    # The drawer glows as it comes out: a quad just before its front, the
    # face toward the walk.
    glow = s.box("Drawer Glow", (0, 0, -0.52), (0.9, 0.8, 1), m["Glow"], drawer, mesh=QUAD)
    slide = next(c["component"]["pathID"] for o in s.objects if o["pathID"] == drawer.go for c in o["fields"]["m_Component"]
                 if next(x for x in s.objects if x["pathID"] == c["component"]["pathID"])["class"] == "MonoBehaviour")
    s.behaviour(glow, "MaterialLevelDriver", {"levelSource": ref(slide), "propertyName": "_Fade", "multiplier": 1.0})

    # A lamp floating over the globe, bobbing now and then.
    floater = s.box("Floating Lamp", (1.2, 3.6, 0), (0.5, 0.5, 0.5), m["Lamp On"], mesh=SPHERE)
    s.component(floater, "Animation", {"m_Enabled": True, "m_Animation": toys["pulse"], "m_Animations": [toys["pulse"]],
                                       "m_PlayAutomatically": False})
    s.behaviour(floater, "RandomBob", {"minInterval": 2.0, "maxInterval": 4.0, "amplitude": 0.25, "angularSpeed": 3.0, "phase": 0.0})

    # A weather vane beside the clock, swinging with its pendulum.
    pendulum = next(o for o in s.objects if o["class"] == "GameObject" and o["fields"]["m_Name"] == "Pendulum")
    vane = s.box("Clock Vane", (11.6, 5.6, 3.6), (0.08, 0.9, 0.08), m["Vane"])
    s.behaviour(vane, "RotationFollower", {"followTarget": pendulum["fields"]["m_Component"][0]["component"]})

    # Two peeking creatures, one behind a crate and one behind a plant.
    s.box("Crate", (18.6, 0.5, 0.5), (1.4, 1.0, 1.0), m["Crate"])
    s.box("Plant Pot", (13.8, 0.35, 0.5), (0.7, 0.7, 0.7), m["Plant Pot"], mesh=CYLINDER)
    s.box("Plant Leaves", (13.8, 1.2, 0.5), (1.1, 1.1, 1.1), m["Leaf"], mesh=SPHERE)
    rise, fall = curve((0, 0), (1, 1)), curve((0, 0), (1, 1))
    flat, full = curve((0, 0), (1, 0)), curve((0, 1), (1, 1))
    peekers = s.game_object("Peekers", parent=room)
    s.behaviour(peekers, "PeekingCreatureManager", {
        "cameraController": ref(rail_camera), "movingSpeedThreshold": 0.2, "emergeCurvesA": [rise], "retreatCurvesA": [fall],
        "partShakeCurves": [flat], "emergeCurvesB": [rise], "retreatCurvesB": [fall], "partWobbleCurves": [flat],
        "partOpenCurve": full, "partCloseCurve": full, "visibleTimeRange": {"x": 2.0, "y": 3.0}, "hiddenTimeRange": {"x": 1.0, "y": 2.0},
        "lookRetargetRange": {"x": 0.4, "y": 1.5}, "touchPriority": 8, "touchRadius": 0.2})
    for name, (x, y, z) in (("Crate Peeker", (18.6, 1.3, 0.9)), ("Plant Peeker", (13.8, 1.5, 0.9))):
        body = s.game_object(name, (x, y, z))
        s.box(name + " Body", (0, 0, 0), (0.7, 0.7, 0.7), m["Peeker"], body, mesh=SPHERE)
        parts, pupils = [], []
        for side in (-1, 1):
            ear = s.box("%s Ear %d" % (name, side), (0.22 * side, 0.38, 0), (0.15, 0.3, 0.1), m["Peeker"], body)
            parts.append({"transform": ref(ear.transform), "axis": vec(0, 1, 0), "scales": True, "shakes": True, "wobbles": True, "openDuration": 0.2,
                          "closeDuration": 0.2})
            s.box("%s Eye %d" % (name, side), (0.14 * side, 0.08, -0.3), (0.18, 0.18, 0.06), m["Eye White"], body, mesh=SPHERE)
            pupil = s.box("%s Pupil %d" % (name, side), (0.14 * side, 0.08, -0.34), (0.08, 0.08, 0.04), m["Pupil"], body, mesh=SPHERE)
            pupils.append({"transform": ref(pupil.transform), "followSpeed": 5.0, "towardCreature": 0.97, "maxOffset": 0.04})
        s.behaviour(body, "PeekingCreature", {"kind": 0, "body": ref(body.transform), "emergeDuration": 0.4, "retreatDuration": 0.3,
                                              "hiddenOffset": vec(0, -0.9, 0), "volume": 0.5, "parts": parts, "pupils": pupils,
                                              "mirrorPupils": False})

    # The rug by the start: a flat area of two boxes.
    rug = s.box("Rug", (1.5, 0.01, -5), (3, 0.02, 2), m["Rug"])
    s.component(rug, "BoxCollider2D", {"m_Size": {"x": 1, "y": 1}})
    s.component(rug, "BoxCollider2D", {"m_Size": {"x": 0.5, "y": 1}, "m_Offset": {"x": 0.6, "y": 0}})
    colliders = [c["component"] for o in s.objects if o["pathID"] == rug.go for c in o["fields"]["m_Component"]
                 if next(x for x in s.objects if x["pathID"] == c["component"]["pathID"])["class"] == "BoxCollider2D"]
    s.behaviour(rug, "ColliderBoundsArea", {"colliders": colliders})

    # The walk's curve driver: the ground probe on along the whole walk (the
    # ramp followed, footsteps counted), the speed as the walk has it.
    driver = s.game_object("Walk Driver", parent=room)
    ground = s.behaviour(driver, "CurveRange", {"path": ref(walk_path), "curve": curve((0, 1), (1, 1)), "start": 0.0, "end": 1.0})
    speed = s.behaviour(driver, "CurveRange", {"path": ref(walk_path), "curve": curve((0, 1), (1, 1)), "start": 0.0, "end": 1.0})
    s.behaviour(driver, "RailCameraCurveDriver", {"railCamera": ref(rail_camera), "groundProbeRange": ref(ground), "speedRange": ref(speed)})


def set_active_event(switches):
    """A path range event whose listeners show or hide game objects: (game object, shown) pairs."""
    return {"m_EventTypeName": "PathRangeEvent, VelmoGame",
            "m_PersistentGroup": {"m_Entries": [{"m_TargetObject": ref(go), "m_Method": "SetActive", "m_ListenerMode": 6,
                                                 "m_ListenerArguments": {"m_BoolArg": shown}, "m_ListenerState": 2}
                                                for go, shown in switches]}}


# The alcove by the walk's end: a raised nook in the right corner, reached
# by a flight of steps that leaves from just before the walk's last point
# (nearer the viewer). Its rail is walked by vertical drags, whose offset
# follows the view's up: the rail climbs steeply (40 degrees, through the
# steps' nosings at ground clearance), so that the offset carries the view
# up along it rather than across it; the rail camera's ground probe sets
# the view on each step. A drag down climbs in and a drag up comes back;
# from the top step the view turns to look back over the corridor.
ALCOVE_RISE, ALCOVE_STEPS, ALCOVE_SLOPE = 1.6, 4, 40.0
ALCOVE_START = (30.03, WALK_Y, -8.08)
ALCOVE_HEADING = (0.78, 0.625)  # the flight's way across the floor (x, z), toward the corner
ALCOVE_CLEAR = 0.1  # floor between the rail's start and the first step, so that the walk's end stays on the floor
# The junction's ends lie 0.1 apart: a crossing takes the same drag
# whatever their distance (its progress grows by the drag over half the
# distance between them), and the rail carries the view on from there.
# The junction holds a drag away from it while the rider is within its
# catch (each frame starts a crossing that falls back at once), so only the
# rail's own travel moves the rider out: the alcove's speed carries it past
# its catch of 0.02 units within a frame or two of a flick.
ALCOVE_SPEED, ALCOVE_CATCH = 8.0, 0.02


def alcove_stops():
    """The rail's three stops, from the junction up at the flight's slope to
    the top step's edge."""
    length = ALCOVE_CLEAR + ALCOVE_RISE / math.tan(math.radians(ALCOVE_SLOPE))
    rise = length * math.tan(math.radians(ALCOVE_SLOPE))
    hx, hz = ALCOVE_HEADING
    x0, y0, z0 = ALCOVE_START
    return [(x0 + hx * length * f, y0 + rise * f, z0 + hz * length * f) for f in (0.0, 0.5, 1.0)]


def alcove(s, a, walk_rail):
    """The alcove's steps, platform and rail, and the junction that joins the
    rail to the walk's end, after the other objects so that their path ids
    stand. The alcove's end comes first in the junction, so that its
    crossing axis is the alcove's (vertical drags): a walking drag along the
    walk's end goes by it."""
    m = a["materials"]
    hx, hz = ALCOVE_HEADING
    yaw = -math.degrees(math.atan2(hz, hx))
    tread = ALCOVE_RISE / math.tan(math.radians(ALCOVE_SLOPE)) / ALCOVE_STEPS
    riser = ALCOVE_RISE / ALCOVE_STEPS
    x0, _, z0 = ALCOVE_START
    floors = []
    for k in range(ALCOVE_STEPS):
        along = ALCOVE_CLEAR + tread * (k + 0.5)
        top = riser * (k + 1)
        floors.append(s.box("Alcove Step %d" % k, (x0 + hx * along, top / 2, z0 + hz * along), (tread, top, 1.6), m["Ramp"],
                            rotation=quat_euler(0, yaw, 0), collider=True))
    # The nook's floor, level with the top step, reaching into the corner.
    floors.append(s.box("Alcove Platform", (33.6, ALCOVE_RISE / 2, -6.0), (4.4, ALCOVE_RISE, 4.4), m["Ramp"], collider=True))
    for box in floors:
        s.objects[[o["pathID"] for o in s.objects].index(box.go)]["fields"]["m_Layer"] = FLOOR_LAYER
    _, _, alcove_rail = rail(s, "Alcove", alcove_stops(), [(0.0, 4), (1.0, -45)], speed_axis=0, speed=ALCOVE_SPEED, catch=ALCOVE_CATCH)
    node = s.game_object("Alcove Junction")
    s.behaviour(node, "RailJunction", {"ends": [{"rail": ref(alcove_rail), "parameter": 0.0}, {"rail": ref(walk_rail), "parameter": 0.999}],
                                       "direction": {"x": 1, "y": 0}})


def rect(s, name, parent=None, anchors=((0, 0), (1, 1)), pivot=(0.5, 0.5), position=(0, 0), size=(0, 0), active=True):
    """A UI object: a game object whose transform is a rect transform (not
    turned as the room's top-level objects are: a canvas lays out its own)."""
    go, tr = s.new_id(), s.new_id()
    s.add("GameObject", {"m_Name": name, "m_IsActive": active, "m_Layer": 5, "m_Component": [{"component": ref(tr)}]}, go)
    fields = {"m_GameObject": ref(go), "m_LocalPosition": vec(0, 0, 0), "m_LocalRotation": rooms.IDENTITY, "m_LocalScale": vec(1, 1, 1),
              "m_Children": [], "m_AnchorMin": dict(zip("xy", anchors[0])), "m_AnchorMax": dict(zip("xy", anchors[1])),
              "m_Pivot": dict(zip("xy", pivot)), "m_AnchoredPosition": dict(zip("xy", position)), "m_SizeDelta": dict(zip("xy", size))}
    if parent is not None:
        fields["m_Father"] = ref(parent.transform)
        s.transform_fields(parent.transform)["m_Children"].append(ref(tr))
    s.add("RectTransform", fields, tr)
    return rooms.Node(s, go, tr)


def graphic(s, node, kind, colour, **fields):
    s.component(node, "CanvasRenderer", {})
    return s.behaviour(node, kind, dict({"m_Color": dict(zip("rgba", colour))}, **fields))


def log_console(s, a):
    """The hidden log console: an overlay canvas whose panel (the entry list,
    the selected entry's stack trace and the error toggle) opens by itself at
    the first error; entries are copies of a template kept inactive."""
    font, icons = a["console"]["font"], a["console"]["icons"]

    def text(node, size, colour, alignment=0):
        return graphic(s, node, "Text", colour, m_Text="", m_FontData={
            "m_Font": font, "m_FontSize": size, "m_FontStyle": 0, "m_BestFit": False, "m_MinSize": 10, "m_MaxSize": 40,
            "m_Alignment": alignment, "m_AlignByGeometry": False, "m_RichText": False, "m_HorizontalOverflow": 0, "m_VerticalOverflow": 1,
            "m_LineSpacing": 1.0})

    root = rect(s, "Log Console")
    s.component(root, "Canvas", {"m_Enabled": 1, "m_RenderMode": 0, "m_SortingOrder": 100})
    panel = rect(s, "Console Panel", root, active=False)
    graphic(s, panel, "Image", (0.05, 0.05, 0.08, 0.85))
    entries = rect(s, "Console Entries", panel, anchors=((0, 1), (1, 1)), pivot=(0.5, 1), size=(-20, 0))
    s.behaviour(entries, "VerticalLayoutGroup", {"m_Padding": {"m_Left": 4, "m_Right": 4, "m_Top": 4, "m_Bottom": 4}, "m_ChildAlignment": 0,
                                                 "m_Spacing": 2, "m_ChildForceExpandWidth": True, "m_ChildForceExpandHeight": False,
                                                 "m_ChildControlWidth": True, "m_ChildControlHeight": False})
    details = rect(s, "Console Details", panel, anchors=((0, 0), (1, 0.3)), size=(-20, -10))
    details_text = text(details, 12, (0.9, 0.9, 0.8, 1))
    toggle = rect(s, "Console Error Toggle", panel, anchors=((1, 1), (1, 1)), pivot=(1, 1), position=(-6, -6), size=(24, 24))
    toggle_back = graphic(s, toggle, "Image", (0.3, 0.3, 0.3, 1))
    mark = rect(s, "Console Error Mark", toggle, size=(-6, -6))
    mark_image = graphic(s, mark, "Image", (0.9, 0.2, 0.2, 1))
    error_toggle = s.behaviour(toggle, "Toggle", {"m_IsOn": False, "graphic": ref(mark_image), "m_TargetGraphic": ref(toggle_back),
                                                  "toggleTransition": 0})
    templates = rect(s, "Console Templates", root, active=False)
    entry = rect(s, "Console Entry", templates, anchors=((0, 1), (1, 1)), pivot=(0.5, 1), size=(0, 20))
    background = graphic(s, entry, "Image", (0.15, 0.15, 0.2, 1))
    s.behaviour(entry, "Outline", {"m_EffectColor": {"r": 1, "g": 1, "b": 1, "a": 0}, "m_EffectDistance": {"x": 1, "y": -1},
                                   "m_UseGraphicAlpha": True})
    icon = rect(s, "Entry Icon", entry, anchors=((0, 0.5), (0, 0.5)), position=(10, 0), size=(12, 12))
    icon_image = graphic(s, icon, "Image", (1, 1, 1, 1))
    message = rect(s, "Entry Message", entry, size=(-28, 0), position=(10, 0))
    message_text = text(message, 12, (1, 1, 1, 1), alignment=3)
    s.behaviour(entry, "LogConsoleEntry", {"errorColour": {"r": 0.55, "g": 0.12, "b": 0.12, "a": 1}, "colourTarget": ref(background),
                                           "iconImage": ref(icon_image), "messageText": ref(message_text)})
    s.behaviour(root, "LogConsole", dict({"container": ref(entries.transform), "entryPrefab": ref(entry.go), "detailsText": ref(details_text),
                                          "errorToggle": ref(error_toggle), "consolePanel": ref(panel.go)}, **icons))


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
    # Side walls at the floor's ends, as the corridor has: from either end
    # of the walk the view would otherwise look past the room into nothing.
    s.box("Left Wall", (-6, 3, -3), (0.4, 7, 14), m["Landing Wall"])
    s.box("Right Wall", (18, 3, -3), (0.4, 7, 14), m["Landing Wall"])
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
    rooms.register_scripts(620, 629, UI_SCRIPT_ID, UI_ASSEMBLIES, assembly="VelmoEngine.UI.dll")

def main():
    assets = shared5()
    corridor(assets)
    landing(assets)
    transition_screen()
    patch_globals()


if __name__ == "__main__":
    main()
