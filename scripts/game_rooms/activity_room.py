#!/usr/bin/env python3
"""Writes the activity room's description into game/ for velmo-data.

game/level10.json (the room, build index 10, "ActivityRoom") and its shared
assets game/sharedassets10.assets.json, built from primitive and procedural
meshes with flat colours and generated tones: the variant carousel in the
middle, the two hosts at the sides, the creature trio with the activity's
tray in front, the six-step activity's characters on the stage, the layered
music, the skip button and the progress bar. The room's script assets (path ids
300-340 and 580-589) are added to game/globalgamemanagers.assets.json and the
script list of game/globalgamemanagers.json; only those ids are replaced, so
the other rooms' generators may run before or after this one. Run by
scripts/make-game-rooms, or alone: `scripts/game_rooms/activity_room.py`.
"""
import importlib.machinery
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("make_game_rooms", os.path.join(HERE, "..", "make-game-rooms"))
_spec = importlib.util.spec_from_loader("make_game_rooms", _loader)
rooms = importlib.util.module_from_spec(_spec)
_loader.exec_module(rooms)
Scene, curve, vec, ref, quat_euler = rooms.Scene, rooms.curve, rooms.vec, rooms.ref, rooms.quat_euler
CUBE, SPHERE, CYLINDER, QUAD, BUILTIN, EXTRA = rooms.CUBE, rooms.SPHERE, rooms.CYLINDER, rooms.QUAD, rooms.BUILTIN, rooms.EXTRA
DIFFUSE, GGM, SHARED1 = rooms.DIFFUSE, rooms.GGM, rooms.SHARED1

SHARED = "sharedassets10.assets"
LEVEL = "level10"
BUILD_INDEX = 10
# The room's level record, at a path id of its own: the doors that lead here
# name it as {"file": "sharedassets10.assets", "pathID": 2}.
LEVEL_RECORD_ID = 2
FIRST_ID, LAST_ID = 300, 340
# The room's script assets, by class name.
SCRIPTS = ["ActivityRoomContent", "ProgressIndicator", "VariantCarousel", "SixStepActivity", "RoomCharacter",
           "LayeredMusicBehaviour", "MusicLayer", "MusicStepList", "LevelSoundLibrary", "CreatureTrio", "TrioCreature",
           "ConsumableItem", "ItemTray", "HostCharacter", "HostPair", "FlagSaveAccess", "RevealShapeDisplay",
           "DropShadowManager", "HostThrowEventRelay", "InflatingCharacter", "ShowController", "ShowVariant", "ColourFader",
           "ZoomBurstItem", "PositionFedZoomItem", "ShowcaseFigure", "RoomAnimationEvents", "ToyActivity", "ToyPlayArea",
           "PoppingToy", "OrbitSpace", "OrbitBodySpinner", "ToyDepthCurves", "DraggableToy", "FloatingToy", "BeatCue",
           "ToyCharacterSounds", "HandHeldConsumableItem", "HandHeldItemTray", "ItemTriggerNotifier", "BouncingCharacter"]
SCRIPT_ID = {name: FIRST_ID + i for i, name in enumerate(SCRIPTS) if name not in rooms.F1}
assert max(SCRIPT_ID.values()) <= LAST_ID
rooms.SCRIPT_ID.update(SCRIPT_ID)
# The room's further script assets.
MORE_FIRST_ID, MORE_LAST_ID = 580, 589
MORE_SCRIPT_ID = {"RhythmEchoSinger": 580, "RelayChain": 581, "RelayLink": 582, "BlockPuzzleBoard": 583}
rooms.SCRIPT_ID.update(MORE_SCRIPT_ID)
# The door back to the landing is the corridors' entrance door.
_loader = importlib.machinery.SourceFileLoader("corridors", os.path.join(HERE, "corridors.py"))
_spec = importlib.util.spec_from_loader("corridors", _loader)
corridors = importlib.util.module_from_spec(_spec)
_loader.exec_module(corridors)
rooms.SCRIPT_ID["EntranceDoor"] = corridors.SCRIPT_ID["EntranceDoor"]
rooms.SCRIPT_ID["BezierPath"] = corridors.SCRIPT_ID["BezierPath"]
# The camera rig the room's characters shake is the route room's script.
_loader = importlib.machinery.SourceFileLoader("route_room", os.path.join(HERE, "route_room.py"))
_spec = importlib.util.spec_from_loader("route_room", _loader)
route_room = importlib.util.module_from_spec(_spec)
_loader.exec_module(route_room)
rooms.SCRIPT_ID["CameraRig"] = route_room.SCRIPT_ID["CameraRig"]
script = rooms.script

# The carousel's variants, in the order the machine offers them (the
# contraption, added by contraption.py, is variant 1).
CONTRAPTION = 1
SIX_STEP = 2
TOY = 3
# The hosts' display items, in shelf order.
UNLOCK_ITEMS = ((CONTRAPTION, "Contraption"), (SIX_STEP, "SixStep"), (TOY, "Toy"))
# Each item glows in its activity's colour once unlocked: the contraption's
# blue, the six-step activity's pink, the toy character's orange.
UNLOCK_COLOURS = {"Contraption": (0.3, 0.75, 1.0), "SixStep": (0.95, 0.45, 0.75), "Toy": (1.0, 0.6, 0.15)}
# Layer masks of the music: the master (bit 1) plays throughout; each step
# of the six-step activity wants its own mix of the other layers (2, 4, 8).
DEFAULT_MASK = 1
SIX_STEP_MASKS = [3, 7, 5, 13, 9, 15]


def colour(r, g, b, a=1.0):
    return {"r": r, "g": g, "b": b, "a": a}


def gradient(c0, c1):
    return {"key0": colour(*c0), "key1": colour(*c1), "ctime0": 0, "ctime1": 65535, "atime0": 0, "atime1": 65535,
            "m_NumColorKeys": 2, "m_NumAlphaKeys": 2}


def v3(x, y, z):
    return {"xCurve": x, "scaleX": False, "yCurve": y, "scaleY": False, "zCurve": z}


def v2(x, y):
    return {"xCurve": x, "scaleX": False, "yCurve": y, "scaleY": False}


def vcurve2(x, y):
    return {"xCurve": x, "scaleX": False, "yCurve": y, "scaleY": False}


def drum_indices(ring_count, segments):
    """The triangles of a closed drum: ring_count rings of segments vertices
    each, bottom first, then the bottom's and the top's centre."""
    indices = []
    for r in range(ring_count - 1):
        for i in range(segments):
            a, b = r * segments + i, r * segments + (i + 1) % segments
            c, d = a + segments, b + segments
            indices += [a, c, b, b, c, d]
    for cap in (0, 1):
        centre = ring_count * segments + cap
        ring = 0 if cap == 0 else (ring_count - 1) * segments
        for i in range(segments):
            a, b = ring + i, ring + (i + 1) % segments
            indices += [centre, a, b] if cap == 0 else [centre, b, a]
    return indices


def drum_mesh(name, radius, height, segments=24):
    """A closed drum round y with two blend shapes: "six" widens its waist,
    "toy" stretches it up and narrows the top. Its normals point out from
    the axis (the caps' centres up and down): a mesh without them is lit by
    whatever normal the draw before it left, dark after some draws."""
    vertices, normals, six, toy = [], [], [], []
    rings = (-height / 2, 0.0, height / 2)
    for y in rings:
        for i in range(segments):
            a = 2 * math.pi * i / segments
            x, z = math.cos(a) * radius, math.sin(a) * radius
            vertices += [x, y, z]
            normals += [math.cos(a), 0.0, math.sin(a)]
            waist = 0.45 if y == 0.0 else 0.1
            six += [x * waist, 0.0, z * waist]
            toy += [x * (-0.35 if y > 0 else 0.0), y * 0.6, z * (-0.35 if y > 0 else 0.0)]
    for y, up in ((rings[0], -1.0), (rings[-1], 1.0)):
        vertices += [0.0, y, 0.0]
        normals += [0.0, up, 0.0]
        six += [0.0, 0.0, 0.0]
        toy += [0.0, y * 0.6, 0.0]
    indices = drum_indices(len(rings), segments)
    return {"name": name, "vertices": vertices, "normals": normals, "subMeshes": [{"topology": "triangles", "indices": indices}],
            "blendShapes": [{"name": "six", "frames": [{"weight": 100, "vertices": six}]},
                            {"name": "toy", "frames": [{"weight": 100, "vertices": toy}]}],
            "readable": True}


def reveal_mesh(name, segments=24):
    """A round pot about y (unit high and wide) with the reveal display's six
    shapes: 1 "tower" (tall and narrow), 2 "disc" (flat and wide), 3 "cone"
    (its top drawn in to a point), 4 "hourglass" (a narrow waist), 5 "bulb"
    (wide above, narrow below), 6 "finish" (a star of spikes round it)."""
    rings = (-0.5, -0.3, -0.1, 0.1, 0.3, 0.5)
    # Per shape: the radial scale change of a vertex (by its height and its
    # place round the ring) and the stretch of its height.
    radial = (lambda y, i: -0.3, lambda y, i: 0.5, lambda y, i: -(y + 0.5) * 0.9, lambda y, i: -0.7 * (1 - abs(2 * y)),
              lambda y, i: (y + 0.5) * 0.8 - 0.4, lambda y, i: 0.6 if i % 2 == 0 else -0.3)
    lift = (0.8, -0.6, 0.0, 0.0, 0.0, 0.0)
    vertices, normals, shapes = [], [], [[] for _ in range(6)]
    for y in rings:
        radius = 0.5 if abs(y) < 0.4 else 0.4
        for i in range(segments):
            a = 2 * math.pi * i / segments
            x, z = math.cos(a) * radius, math.sin(a) * radius
            vertices += [x, y, z]
            normals += [math.cos(a), 0.0, math.sin(a)]
            for k in range(6):
                f = radial[k](y, i)
                shapes[k] += [x * f, y * lift[k], z * f]
    for y, up in ((rings[0], -1.0), (rings[-1], 1.0)):
        vertices += [0.0, y, 0.0]
        normals += [0.0, up, 0.0]
        for k in range(6):
            shapes[k] += [0.0, y * lift[k], 0.0]
    indices = drum_indices(len(rings), segments)
    names = ("tower", "disc", "cone", "hourglass", "bulb", "finish")
    return {"name": name, "vertices": vertices, "normals": normals, "subMeshes": [{"topology": "triangles", "indices": indices}],
            "blendShapes": [{"name": n, "frames": [{"weight": 100, "vertices": v}]} for n, v in zip(names, shapes)],
            "readable": True}


def tone_library(s):
    tones = {"Click": (1320, 0.06, 0.5), "Spin Loop": (180, 1.0, 0.25), "Grab": (660, 0.1, 0.4), "Release": (495, 0.1, 0.4),
             "Variant Loop": (262, 2.0, 0.2), "Confirm A": (784, 0.25, 0.5), "Confirm B": (1047, 0.25, 0.5),
             "Creature Approach": (392, 0.2, 0.4), "Creature Near": (440, 0.2, 0.4), "Creature Leave": (330, 0.2, 0.4),
             "Creature Press": (587, 0.1, 0.4), "Creature Release": (523, 0.1, 0.4), "Reward": (1175, 0.3, 0.5),
             "Reward Loop": (880, 1.0, 0.2), "Reveal Appear": (698, 0.2, 0.4), "Reveal Show": (932, 0.2, 0.4),
             "Reveal Hide": (466, 0.2, 0.4), "Fetch Throw": (554, 0.15, 0.5), "Fetch Return": (415, 0.15, 0.5),
             "Fetch Loop": (311, 1.0, 0.2), "Inflate A": (370, 0.12, 0.4), "Inflate B": (740, 0.12, 0.3),
             "Inflate Stretch": (220, 1.0, 0.2), "Inflate Idle": (165, 1.0, 0.2), "Inflate Finish": (988, 0.3, 0.5),
             "Music Master": (131, 4.0, 0.25), "Music Layer 1": (196, 4.0, 0.2), "Music Layer 2": (247, 4.0, 0.2),
             "Music Layer 3": (294, 4.0, 0.2), "Celebration": (1568, 0.4, 0.5), "Show Event": (622, 0.15, 0.4),
             "Toy Show": (659, 0.3, 0.5), "Orbit Loop": (277, 1.0, 0.2), "Orbit Release": (349, 0.12, 0.4),
             "Toy Grab": (831, 0.08, 0.4), "Toy Release": (624, 0.08, 0.4), "Lid Open": (523, 0.3, 0.6),
             "Lid Miss": (185, 0.1, 0.4), "Lid Grab": (440, 0.08, 0.4), "Lid Release": (392, 0.08, 0.4), "Lid Pull": (247, 1.0, 0.3),
             "Float Grab": (988, 0.08, 0.4), "Float Release": (740, 0.08, 0.4), "Float Response": (1109, 0.2, 0.4),
             "Float Loop": (370, 1.0, 0.2), "Default Launch": (415, 0.15, 0.5), "Slot Launch": (523, 0.15, 0.5),
             "Head Gulp": (208, 0.2, 0.5), "Head Body Touch": (349, 0.08, 0.4), "Head Touch": (698, 0.08, 0.4),
             "Head Touch Final": (784, 0.08, 0.4), "Head Release": (587, 0.08, 0.4), "Head Release Final": (659, 0.08, 0.4),
             "Head Stage 2": (440, 0.3, 0.5), "Head Stage 3": (494, 0.3, 0.5), "Head Stage 4": (554, 0.3, 0.5),
             "Head Stage 5": (659, 0.4, 0.6), "Head Fill Start": (330, 0.1, 0.4), "Head Fill Drop": (262, 0.1, 0.4),
             "Head Stretch": (156, 1.0, 0.3), "Head Stretch Release": (311, 0.12, 0.4), "Head Open": (233, 1.0, 0.2),
             "Head Chew": (277, 1.0, 0.2),
             "Feed Start": (880, 0.12, 0.4), "Feed Stop": (587, 0.12, 0.4), "Feed Loop": (196, 1.0, 0.2),
             "Lift Approach": (466, 0.1, 0.4), "Lift Away": (370, 0.1, 0.4), "Lift Take": (698, 0.12, 0.5),
             "Lift Hold": (554, 0.15, 0.4), "Lift Stash": (175, 0.3, 0.5), "Arrival Enter": (415, 0.12, 0.4),
             "Arrival Item": (831, 0.15, 0.5), "Arrival Trigger": (988, 0.12, 0.4), "Timed Launch": (622, 0.12, 0.5),
             "Timed Launch Echo": (1245, 0.12, 0.3),
             "Bouncer Charge": (620, 1.0, 0.3), "Bouncer Jump": (740, 0.15, 0.5), "Bouncer Wind": (880, 1.0, 0.15),
             "Bouncer Pull": (1000, 1.0, 0.2), "Bouncer Bounce": (1109, 0.12, 0.4), "Bouncer Land": (415, 0.15, 0.5),
             "Bouncer Tap": (1480, 0.08, 0.4),
             "Singer Rest": (147, 1.0, 0.15), "Singer Wait": (233, 1.0, 0.15), "Singer Sing": (392, 1.0, 0.12),
             "Singer Startle": (1245, 0.12, 0.5), "Singer Wake": (523, 0.2, 0.5), "Singer Start": (659, 0.2, 0.5),
             "Singer Your Turn": (880, 0.25, 0.5), "Singer Right": (1047, 0.4, 0.6), "Singer Wrong": (208, 0.4, 0.6),
             "Singer Beat": (784, 0.12, 0.6), "Singer Pad": (587, 0.1, 0.6), "Singer Body": (330, 0.15, 0.5),
             "Relay First Catch": (880, 0.12, 0.5), "Relay Launch Tone": (659, 0.15, 0.5), "Relay Catch": (784, 0.12, 0.5),
             "Relay Launch": (330, 0.15, 0.5), "Relay Beep": (1319, 0.08, 0.5), "Relay Beep Alt": (1568, 0.08, 0.5),
             "Relay Pass": (587, 0.12, 0.5), "Relay Pop": (523, 0.12, 0.5), "Relay First Pass": (440, 0.3, 0.5),
             "Relay Travel": (698, 0.12, 0.4), "Relay Finale": (262, 1.0, 0.15),
             "Puzzle Push": (523, 0.08, 0.5), "Puzzle Complete": (784, 0.3, 0.5), "Puzzle Countdown": (392, 1.0, 0.15),
             "Puzzle Cancel": (196, 0.25, 0.5), "Puzzle Drop A": (659, 0.2, 0.5), "Puzzle Drop B": (988, 0.3, 0.4)}
    clips = {name: s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": seconds, "amplitude": amp},
                                                                        "loadType": 0}})
             for name, (hz, seconds, amp) in tones.items()}
    effects = ref(34, SHARED1)

    def sound(kind, name, volume):
        return ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script(kind), "m_Name": name,
                                           "clips": [ref(clips[name])], "volume": volume, "outputGroup": effects}), SHARED)

    one, loop = "OneShotSoundAsset", "LoopSoundAsset"
    library = s.add("MonoBehaviour", {
        "m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelSoundLibrary"), "m_Name": "Activity Room Sounds",
        "carouselClick": sound(one, "Click", 0.7), "carouselSpinLoop": sound(loop, "Spin Loop", 0.6),
        "carouselGrab": sound(one, "Grab", 0.6), "carouselRelease": sound(one, "Release", 0.6),
        "carouselVariantLoop": sound(loop, "Variant Loop", 0.4), "carouselConfirmA": sound(one, "Confirm A", 0.8),
        "carouselConfirmB": sound(one, "Confirm B", 0.8), "creatureApproach": sound(one, "Creature Approach", 0.6),
        "creatureNear": sound(one, "Creature Near", 0.6), "creatureLeave": sound(one, "Creature Leave", 0.6),
        "creaturePress": sound(one, "Creature Press", 0.6), "creatureRelease": sound(one, "Creature Release", 0.6),
        "rewardSound": sound(one, "Reward", 0.8), "rewardLoop": sound(loop, "Reward Loop", 0.4),
        "fetchThrow": sound(one, "Fetch Throw", 0.6), "fetchReturn": sound(one, "Fetch Return", 0.6),
        "fetchLoop": sound(loop, "Fetch Loop", 0.4), "inflaterStepA": sound(one, "Inflate A", 0.6),
        "inflaterStepB": sound(one, "Inflate B", 0.5), "inflaterStretchLoop": sound(loop, "Inflate Stretch", 0.4),
        "inflaterIdleLoop": sound(loop, "Inflate Idle", 0.3), "inflaterFinish": sound(one, "Inflate Finish", 0.7),
        "celebrationSound": sound(one, "Celebration", 0.7), "eventSound": sound(one, "Show Event", 0.6),
        "toyShow": sound(one, "Toy Show", 0.6), "orbitLoop": sound(loop, "Orbit Loop", 0.3), "orbitRelease": sound(one, "Orbit Release", 0.5),
        "lidOpen": sound(one, "Lid Open", 0.7), "lidMiss": sound(one, "Lid Miss", 0.5), "lidGrab": sound(one, "Lid Grab", 0.5),
        "lidRelease": sound(one, "Lid Release", 0.5), "lidPullLoop": sound(loop, "Lid Pull", 0.4),
        "floatGrab": sound(one, "Float Grab", 0.5), "floatRelease": sound(one, "Float Release", 0.5),
        "floatResponse": sound(one, "Float Response", 0.5), "floatFollowerLoop": sound(loop, "Float Loop", 0.3),
        "defaultLaunch": sound(one, "Default Launch", 0.6), "slotLaunch": sound(one, "Slot Launch", 0.6),
        "headGulp": sound(one, "Head Gulp", 0.6), "headBodyTouch": sound(one, "Head Body Touch", 0.5),
        "headTouch": sound(one, "Head Touch", 0.5), "headTouchFinal": sound(one, "Head Touch Final", 0.5),
        "headRelease": sound(one, "Head Release", 0.5), "headReleaseFinal": sound(one, "Head Release Final", 0.5),
        "headStage3": sound(one, "Head Stage 3", 0.6), "headStage4": sound(one, "Head Stage 4", 0.6),
        "headStage5": sound(one, "Head Stage 5", 0.7), "headFillStart": sound(one, "Head Fill Start", 0.5),
        "headFillDrop": sound(one, "Head Fill Drop", 0.5), "headStretchLoop": sound(loop, "Head Stretch", 0.4),
        "headStretchRelease": sound(one, "Head Stretch Release", 0.5), "feedStart": sound(one, "Feed Start", 0.5),
        "feedStop": sound(one, "Feed Stop", 0.5), "feedLoop": sound(loop, "Feed Loop", 0.3),
        "liftApproach": sound(one, "Lift Approach", 0.5), "liftAway": sound(one, "Lift Away", 0.5),
        "liftTake": sound(one, "Lift Take", 0.6), "liftHold": sound(one, "Lift Hold", 0.5), "liftStash": sound(one, "Lift Stash", 0.6),
        "arrivalEnter": sound(one, "Arrival Enter", 0.5), "arrivalItem": sound(one, "Arrival Item", 0.6),
        "arrivalTrigger": sound(one, "Arrival Trigger", 0.5), "timedLaunch": sound(one, "Timed Launch", 0.6),
        "timedLaunchEcho": sound(one, "Timed Launch Echo", 0.4),
        "singerRestLoop": sound(loop, "Singer Rest", 0.3), "singerWaitLoop": sound(loop, "Singer Wait", 0.3),
        "singerSingLoop": sound(loop, "Singer Sing", 0.3), "singerStartle": sound(one, "Singer Startle", 0.6),
        "singerWake": sound(one, "Singer Wake", 0.6), "singerStartSinging": sound(one, "Singer Start", 0.6),
        "singerYourTurn": sound(one, "Singer Your Turn", 0.6), "singerRight": sound(one, "Singer Right", 0.7),
        "singerWrong": sound(one, "Singer Wrong", 0.7), "singerBeat": sound(one, "Singer Beat", 0.8),
        "singerPad": sound(one, "Singer Pad", 0.7), "singerBody": sound(one, "Singer Body", 0.6),
        "relayFirstCatch": sound(one, "Relay First Catch", 0.6), "relayLaunchTone": sound(one, "Relay Launch Tone", 0.6),
        "relayCatch": sound(one, "Relay Catch", 0.6), "relayLaunch": sound(one, "Relay Launch", 0.5),
        "relayBeep": sound(one, "Relay Beep", 0.6), "relayBeepAlt": sound(one, "Relay Beep Alt", 0.6),
        "relayPassTone": sound(one, "Relay Pass", 0.6), "relayPopTone": sound(one, "Relay Pop", 0.6),
        "relayFirstPass": sound(one, "Relay First Pass", 0.6), "relayTravel": sound(one, "Relay Travel", 0.5),
        "relayFinaleLoop": sound(loop, "Relay Finale", 0.3),
        "puzzlePush": sound(one, "Puzzle Push", 0.6), "puzzleComplete": sound(one, "Puzzle Complete", 0.6),
        "puzzleCountdown": sound(loop, "Puzzle Countdown", 0.3), "puzzleCancel": sound(one, "Puzzle Cancel", 0.6),
        "puzzleDropA": sound(one, "Puzzle Drop A", 0.6), "puzzleDropB": sound(one, "Puzzle Drop B", 0.5)})
    reveal = {"appearSound": sound(one, "Reveal Appear", 0.6), "showSound": sound(one, "Reveal Show", 0.6),
              "hideSound": sound(one, "Reveal Hide", 0.6)}
    toys = {"grab": sound(one, "Toy Grab", 0.5), "release": sound(one, "Toy Release", 0.5),
            "character": ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("ToyCharacterSounds"),
                                                     "m_Name": "Toy Character Sounds", "stageSound": sound(one, "Head Stage 2", 0.6),
                                                     "openLoop": sound(loop, "Head Open", 0.3), "chewLoop": sound(loop, "Head Chew", 0.3)}),
                             SHARED)}
    bouncer = {"chargeLoopSound": sound(loop, "Bouncer Charge", 0.4), "jumpSound": sound(one, "Bouncer Jump", 0.6),
               "windLoopSound": sound(loop, "Bouncer Wind", 0.3), "pullLoopSound": sound(loop, "Bouncer Pull", 0.3),
               "bounceSound": sound(one, "Bouncer Bounce", 0.5), "landSound": sound(one, "Bouncer Land", 0.6),
               "tapSound": sound(one, "Bouncer Tap", 0.5)}
    return clips, ref(library, SHARED), reveal, toys, bouncer


def shared_assets():
    s = Scene(SHARED, 10)
    s.add("PreloadData", {"m_Assets": []}, 1)
    colours = {"Floor": (0.55, 0.5, 0.62), "Wall": (0.4, 0.36, 0.5), "Stage": (0.7, 0.6, 0.45), "Skip": (0.95, 0.85, 0.2),
               "Bar": (0.3, 0.85, 0.45), "Bar Back": (0.2, 0.2, 0.25), "Host": (0.35, 0.55, 0.9), "Host Head": (0.95, 0.8, 0.65),
               "Ball": (0.95, 0.3, 0.3), "Unlock": (0.9, 0.9, 0.95), "Creature 1": (0.9, 0.45, 0.35),
               "Creature 2": (0.45, 0.8, 0.4), "Creature 3": (0.5, 0.5, 0.95), "Glow": (1.0, 0.95, 0.6),
               "Item": (0.95, 0.65, 0.2), "Singer": (0.9, 0.4, 0.7), "Bouncer": (0.3, 0.8, 0.8), "Inflater": (0.95, 0.6, 0.6),
               "Relay": (0.6, 0.9, 0.3), "Singer Shell": (0.6, 0.35, 0.85), "Singer Pad": (0.95, 0.9, 0.8),
               "Singer Pad Stripe": (0.4, 0.2, 0.5), "Puzzle": (0.7, 0.5, 0.3), "Idle": (0.8, 0.8, 0.8), "Reward": (1.0, 0.9, 0.3),
               "Door": (0.3, 0.55, 0.8), "Door Handle": (0.9, 0.85, 0.7), "Toy Body": (0.95, 0.55, 0.15),
               "Toy Top": (0.98, 0.75, 0.3), "Toy Rim": (0.6, 0.3, 0.1), "Toy Ball A": (0.2, 0.85, 0.9),
               "Toy Ball B": (0.95, 0.35, 0.85), "Toy Ball C": (1.0, 0.85, 0.2), "Toy Band": (1.0, 1.0, 1.0), "Toy Balloon": (0.55, 0.85, 0.3)}
    mats = {}
    for name, (r, g, b) in colours.items():
        mats[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": colour(r, g, b)}]}}), SHARED)
    # The machine's materials carry its colour, the variants' property and
    # the completed glow.
    for name, (r, g, b) in (("Drum", (0.85, 0.3, 0.45)), ("Core", (0.3, 0.75, 0.9))):
        mats[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": colour(r, g, b)}],
            "m_Floats": [{"first": "_Glow", "second": 0.0}, {"first": "_VariantSix", "second": 0.0},
                         {"first": "_VariantToy", "second": 0.0}]}}), SHARED)
    mats["Inflater"] = ref(s.add("Material", {"m_Name": "Inflater Skin", "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(0.95, 0.6, 0.6)}],
        "m_Floats": [{"first": "_InflateHeight", "second": 0.0}, {"first": "_InflateStep", "second": 0.0}]}}), SHARED)
    mats["Singer Face"] = ref(s.add("Material", {"m_Name": "Singer Face", "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(1.0, 0.85, 0.9)}, {"first": "_FaceColourB", "second": colour(1, 1, 1)},
                     {"first": "_FaceShapeA", "second": colour(0, 0, 0, 0)}, {"first": "_FaceShapeB", "second": colour(0, 0, 0, 0)},
                     {"first": "_FaceShapeC", "second": colour(0, 0, 0, 0)}]}}), SHARED)
    mats["Singer Shell"] = ref(s.add("Material", {"m_Name": "Singer Shell", "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(0.6, 0.35, 0.85)}], "m_Floats": [{"first": "_OpenAngle", "second": 0.0}]}}), SHARED)
    # The bouncer's body dulls toward grey as its energy runs out (its
    # shader is added last, below).
    mats["Bouncer Skin"] = ref(s.add("Material", {"m_Name": "Bouncer Skin", "m_Shader": None, "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(0.3, 0.8, 0.8)}, {"first": "_TiredColor", "second": colour(0.5, 0.45, 0.5)}],
        "m_Floats": [{"first": "_Tired", "second": 0.0}]}}), SHARED)
    # The reveal display shows its shape from the bottom up to its height.
    reveal_shader = ref(s.add("Shader", None, extra={"shader": "shaders/RevealColor.json"}), SHARED)
    mats["Reveal"] = ref(s.add("Material", {"m_Name": "Reveal", "m_Shader": reveal_shader, "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(1.0, 0.95, 0.6)}], "m_Floats": [{"first": "_RevealHeight", "second": 1.0}]}}),
                         SHARED)
    mats["Sparkle"] = ref(s.add("Material", {"m_Name": "Sparkle", "m_Shader": ref(241, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(1, 0.9, 0.5, 0.8)}]}}), SHARED)
    meshes = {"drum": ref(s.add("Mesh", None, extra={"mesh": drum_mesh("Carousel Drum", 1.6, 2.0)}), SHARED),
              "core": ref(s.add("Mesh", None, extra={"mesh": drum_mesh("Carousel Core", 0.9, 2.6)}), SHARED)}
    clips, library, reveal_sounds, toy_sounds, bouncer_sounds = tone_library(s)
    depth = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("ToyDepthCurves"), "m_Name": "Toy Depth",
                                        "depthByX": curve((0, 0), (7, 1.5)), "depthByY": curve((0, 1), (10, 1))}), SHARED)
    show = show_assets(s, mats)
    head = head_assets(s, mats)
    # The machine fades in and out through our transparent shader (queue 3000).
    fade_shader = ref(s.add("Shader", None, extra={"shader": "shaders/TransparentColor.json"}), SHARED)

    def layer(name, mask):
        return ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("MusicLayer"), "m_Name": name,
                                           "layerMask": mask, "clip": ref(clips[name])}), SHARED)

    master = layer("Music Master", 1)
    music = {"master": master, "layers": [master] + [layer("Music Layer %d" % (i + 1), 2 << i) for i in range(3)],
             "six": ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("MusicStepList"),
                                                "m_Name": "Six Step Music", "steps": [{"mask": m} for m in SIX_STEP_MASKS]}), SHARED)}
    record = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelRecord"), "m_Name": "ActivityRoom",
                                         "buildIndex": BUILD_INDEX, "kind": 1, "fadeColour": colour(0.05, 0.05, 0.1),
                                         "transitionDuration": 0.5, "musicVolume": 0.4, "cutoffA": 0.6, "variant": 0}, LEVEL_RECORD_ID),
                 SHARED)
    settings = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelSettings"),
                                           "m_Name": "Activity Room Settings", "musicTracks": [], "soundBank": library}), SHARED)
    # The present clip lights the hosts' lamps and tosses on its event.
    present = ref(s.add("AnimationClip", {"m_Name": "Host Present", "m_Legacy": False, "m_SampleRate": 30, "m_WrapMode": 0,
                                          "m_Events": [event(0.3, "OnThrowEvent")]},
                        extra={"muscleClip": {"start": 0, "stop": 1.2, "sampleRate": 30, "loopTime": False, "curves": [
                            {"path": "Present Lamp", "type": "MeshRenderer", "attribute": "material._Color.r",
                             "keys": [[0, 0.6], [0.3, 1.0], [1.2, 0.6]]}]}}), SHARED)
    host_controller = ref(s.add("AnimatorController", {"m_Name": "Host", "m_AnimationClips": [present]},
                                extra={"controller": host_controller_blob()}), SHARED)
    # The shaders of the characters' own properties.
    for material, shader in (("Bouncer Skin", "TiredSkin"), ("Inflater", "InflaterSkin"), ("Singer Shell", "SingerShell"),
                             ("Singer Face", "SingerFace")):
        fields = next(o for o in s.objects if o["pathID"] == mats[material]["pathID"])["fields"]
        fields["m_Shader"] = ref(s.add("Shader", None, extra={"shader": "shaders/%s.json" % shader}), SHARED)
    # The relay's balls: each slot's copy bands its colour with the slot's
    # two others, the bands rolling round it as the chain scrolls them.
    mats["Relay Pad"] = ref(s.add("Material", {"m_Name": "Relay Pad", "m_Shader": ref(s.add("Shader", None, extra={"shader": "shaders/RelayPad.json"}), SHARED),
                                               "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(0.6, 0.9, 0.3)}, {"first": "_RelayColorB", "second": colour(1, 1, 1)},
                     {"first": "_RelayColorC", "second": colour(0.6, 0.9, 0.3)}],
        "m_Floats": [{"first": "_RelayFloatA", "second": 0.15}, {"first": "_RelayFloatB", "second": 3.0}, {"first": "_RelayScroll", "second": 0.0}]}}),
                            SHARED)
    # Full, the inflater is a deeper red.
    inflater_fields = next(o for o in s.objects if o["pathID"] == mats["Inflater"]["pathID"])["fields"]
    inflater_fields["m_SavedProperties"]["m_Colors"].append({"first": "_FullColor", "second": colour(0.95, 0.3, 0.35)})
    # The toy character's head: its body ripens as it rises through the
    # stages and bands roll up it as it chews, its bobbles warm with the
    # gulps, and its neck glows on the side facing the toy it watches.
    for material, shader, colours in (
            ("Toy Head Body", "HeadBody", [("_RipeColor", colour(0.95, 0.55, 0.2)), ("_HeightRange", colour(0.2, 1.7, 0, 0))]),
            ("Toy Head Wobble", "HeadWobble", [("_GulpColor", colour(1.0, 0.4, 0.2))]),
            ("Toy Neck", "HeadNeck", [("_GlowColor", colour(1.0, 0.95, 0.7))])):
        fields = next(o for o in s.objects if o["pathID"] == head[material]["pathID"])["fields"]
        fields["m_Shader"] = ref(s.add("Shader", None, extra={"shader": "shaders/%s.json" % shader}), SHARED)
        fields["m_SavedProperties"]["m_Colors"] = sorted(fields["m_SavedProperties"]["m_Colors"] + [{"first": k, "second": v} for k, v in colours],
                                                         key=lambda p: p["first"])
    # The creatures' bodies and glow shells follow the colours the trio
    # sets; the figure's copy turns to its morph colour; the puzzle's blocks
    # light up on the board's cells. (Added last, so that no other asset's
    # path id moves.)
    for cid in (1, 2, 3):
        fields = next(o for o in s.objects if o["pathID"] == mats["Creature %d" % cid]["pathID"])["fields"]
        fields["m_Shader"] = ref(s.add("Shader", None, extra={"shader": "shaders/TrioBody.json"}), SHARED)
        fields["m_SavedProperties"]["m_Colors"].insert(0, {"first": "_BodyColor", "second": colour(0.6, 0.6, 0.6)})
    mats["Creature Glow"] = ref(s.add("Material", {"m_Name": "Creature Glow", "m_Shader": ref(s.add("Shader", None, extra={
        "shader": "shaders/TrioGlow.json"}), SHARED), "m_SavedProperties": {"m_Colors": [
            {"first": "_BodyColor", "second": colour(0.6, 0.6, 0.6)}, {"first": "_Color", "second": colour(0.7, 0.65, 0.4)},
            {"first": "_HighlightColor", "second": colour(0.6, 0.6, 0.6)}]}}), SHARED)
    copy_fields = next(o for o in s.objects if o["pathID"] == show["Figure Copy"]["pathID"])["fields"]
    copy_fields["m_Shader"] = ref(s.add("Shader", None, extra={"shader": "shaders/FigureMorph.json"}), SHARED)
    copy_fields["m_SavedProperties"]["m_Colors"].append({"first": "_MorphColor", "second": colour(1.0, 0.85, 0.2)})
    mats["Puzzle Board"] = ref(s.add("Material", {"m_Name": "Puzzle Board", "m_Shader": ref(s.add("Shader", None, extra={
        "shader": "shaders/BoardCells.json"}), SHARED), "m_SavedProperties": {"m_Colors": [
            {"first": "_CellColor", "second": colour(1.0, 0.9, 0.3)}, {"first": "_Color", "second": colour(0.7, 0.5, 0.3)}]}}), SHARED)
    meshes["block"] = ref(s.add("Mesh", None, extra={"mesh": block_mesh("Puzzle Block", 0.42, -PUZZLE_FLOOR, -PUZZLE_FLOOR + 1.2)}), SHARED)
    # The reveal display's figure and its colour (added last as well).
    meshes["reveal"] = ref(s.add("Mesh", None, extra={"mesh": reveal_mesh("Reveal Figure")}), SHARED)
    mats["Reveal Figure"] = ref(s.add("Material", {"m_Name": "Reveal Figure", "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(0.95, 0.5, 0.25)}]}}), SHARED)
    # The hosts' one material draws the body and lights each display item
    # by its own property; the meshes mark which is which (added last too).
    host_fields = next(o for o in s.objects if o["pathID"] == mats["Host"]["pathID"])["fields"]
    host_fields["m_Shader"] = ref(s.add("Shader", None, extra={"shader": "shaders/HostUnlock.json"}), SHARED)
    host_fields["m_SavedProperties"]["m_Floats"] = [{"first": "_Cycle", "second": 0.0}] + [
        {"first": "_Unlock" + name, "second": 0.0} for _, name in UNLOCK_ITEMS]
    meshes["host body"] = ref(s.add("Mesh", None, extra={"mesh": host_body_mesh("Host Body")}), SHARED)
    for slot, (_, name) in enumerate(UNLOCK_ITEMS):
        meshes["unlock " + name] = ref(s.add("Mesh", None, extra={"mesh": unlock_item_mesh("Host Unlock " + name, slot + 1,
                                                                                             UNLOCK_COLOURS[name])}), SHARED)
    s.write()
    # The scene preloads every asset of its shared file, and the landing's
    # record its door names.
    landing = landing_record()
    objs = rooms.read_file(SHARED)
    objs[0]["fields"]["m_Assets"] = [ref(o["pathID"]) for o in objs[1:]] + [landing]
    rooms.write_file(SHARED, objs)
    return {"reveal sounds": reveal_sounds, "materials": mats, "meshes": meshes, "fade shader": fade_shader, "music": music, "record": record,
            "landing": landing, "settings": settings, "show": show,
            "host controller": host_controller, "toy depth": depth, "toy sounds": toy_sounds, "head": head,
            "bouncer sounds": bouncer_sounds}


def block_mesh(name, width, bottom, top):
    """A box of the width standing from bottom to top above its pivot, a
    face of four vertices per side (flat normals)."""
    h = width / 2
    vertices, normals, indices = [], [], []
    for axis in range(3):
        for sign in (-1, 1):
            n = [0, 0, 0]
            n[axis] = sign
            u, v = [a for a in range(3) if a != axis]
            base = len(vertices) // 3
            for du, dv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis], p[u], p[v] = sign * h, du * h, dv * h
                p[1] = top if p[1] > 0 else bottom
                vertices += p
                normals += n
            # Each face winds clockwise seen from outside (the cross product
            # of its edges points along its normal).
            quad = [0, 2, 1, 0, 3, 2] if (sign > 0) == (axis == 1) else [0, 1, 2, 0, 2, 3]
            indices += [base + i for i in quad]
    return {"name": name, "vertices": vertices, "normals": normals, "subMeshes": [{"topology": "triangles", "indices": indices}],
            "readable": True}


def host_body_mesh(name):
    """The host's unit body cube (block_mesh's), marked as the body of the
    host's shared material: white vertex colour, alpha 0."""
    mesh = block_mesh(name, 1.0, -0.5, 0.5)
    mesh["colors"] = [1.0, 1.0, 1.0, 0.0] * (len(mesh["vertices"]) // 3)
    return mesh


def unlock_item_mesh(name, slot, rgb, segments=16, rings=8):
    """A sphere of unit diameter for a host's display item: its vertex colour
    is the item's colour, its alpha the item's place in the host's material
    (1/3, 2/3, 1 for the items read from _UnlockContraption, _UnlockSixStep
    and _UnlockToy)."""
    vertices, normals = [], []
    for r in range(rings + 1):
        theta = math.pi * r / rings
        for i in range(segments):
            phi = 2 * math.pi * i / segments
            n = [math.sin(theta) * math.cos(phi), math.cos(theta), math.sin(theta) * math.sin(phi)]
            normals += n
            vertices += [0.5 * c for c in n]
    indices = []
    for r in range(rings):
        for i in range(segments):
            a, b = r * segments + i, r * segments + (i + 1) % segments
            c, d = a + segments, b + segments
            for tri in ((a, c, b), (b, c, d)):
                # Wind each triangle so that the cross product of its edges
                # points outward, as block_mesh does (the poles' slivers of
                # no area are dropped).
                p = [vertices[3 * k:3 * k + 3] for k in tri]
                e1 = [p[1][j] - p[0][j] for j in range(3)]
                e2 = [p[2][j] - p[0][j] for j in range(3)]
                cross = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
                out = sum(cross[j] * (p[0][j] + p[1][j] + p[2][j]) for j in range(3))
                if abs(out) < 1e-9:
                    continue
                indices += list(tri) if out > 0 else [tri[0], tri[2], tri[1]]
    colours = [rgb[0], rgb[1], rgb[2], slot / 3.0] * (len(vertices) // 3)
    return {"name": name, "vertices": vertices, "normals": normals, "colors": colours,
            "subMeshes": [{"topology": "triangles", "indices": indices}], "readable": True}


def vkeys(*keys):
    return {"m_Curve": [{"time": t, "value": vec(*v), "inSlope": vec(0, 0, 0), "outSlope": vec(0, 0, 0)} for t, v in keys],
            "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}


def event(time, name, number=0):
    return {"time": time, "functionName": name, "data": "", "objectReferenceParameter": None, "floatParameter": 0.0,
            "intParameter": number, "messageOptions": 0}


HEAD_STAGES = 5


def jaw_height(stage):
    """Each stage's lower jaw hangs a little lower than the last."""
    return -0.2 - 0.02 * stage


def head_assets(s, mats):
    """The toy character's head: its body, wobble and neck materials (each
    with the value the head drives), the jaws' blend-shape drum and each
    stage's clips (the eye pops in as it grows, blinks while idle, squints
    when touched; the lower jaw drops while the mouth is open)."""
    # A material keeps its properties sorted by name.
    out = {}
    for name, (r, g, b), floats, colours in (("Toy Head Body", (0.55, 0.8, 0.35), [("_HeadChew", 0.0), ("_HeadHeight", 0.0)], []),
                                             ("Toy Head Wobble", (0.95, 0.9, 0.35), [("_HeadGulp", 0.0)], []),
                                             ("Toy Neck", (0.45, 0.7, 0.3), [], [("_HeadTarget", colour(0, 0, 0, 0))])):
        out[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": colour(r, g, b)}] + [{"first": k, "second": v} for k, v in colours],
            "m_Floats": [{"first": k, "second": v} for k, v in floats]}}), SHARED)
    for n in range(1, HEAD_STAGES + 1):
        k = 0.1 * n
        out["Stage %d" % n] = ref(s.add("Material", {"m_Name": "Toy Head Stage %d" % n, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": colour(0.45 + k, 0.85 - k * 0.5, 0.3 + k * 0.6)}]}}), SHARED)
    out["jaw"] = ref(s.add("Mesh", None, extra={"mesh": drum_mesh("Toy Jaw", 0.3, 0.12, segments=12)}), SHARED)

    def clip(name, seconds, wrap, scales=(), positions=()):
        return ref(s.add("AnimationClip", {"m_Name": name, "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": wrap,
                                           "m_PositionCurves": [{"curve": c, "path": path} for path, c in positions],
                                           "m_ScaleCurves": [{"curve": c, "path": path} for path, c in scales], "m_Events": []}), SHARED)

    once, loop = 1, 2
    out["clips"] = []
    for n in range(1, HEAD_STAGES + 1):
        piece = "Toy Head/Head Stage %d" % n
        eye, jaw = piece + "/Head Stage %d Eye" % n, piece + "/Head Stage %d Jaw Bottom" % n
        e = 0.15
        jaw_at = (0, jaw_height(n), 0.25)
        out["clips"].append({
            "growClip": clip("Head Grow %d" % n, 0.5, once, scales=[(eye, vkeys((0, (0, 0, 0)), (0.3, (e * 1.4,) * 3), (0.5, (e,) * 3)))]),
            "idleClip": clip("Head Idle %d" % n, 2.0, loop, scales=[(eye, vkeys((0, (e,) * 3), (1.8, (e,) * 3), (1.9, (e, e * 0.2, e)),
                                                                               (2.0, (e,) * 3)))]),
            "touchClip": clip("Head Touch %d" % n, 0.3, once, scales=[(eye, vkeys((0, (e,) * 3), (0.15, (e * 1.2, e * 0.4, e)), (0.3, (e,) * 3)))]),
            "openClip": clip("Head Open %d" % n, 0.3, loop, positions=[(jaw, vkeys((0, jaw_at), (0.15, (0, jaw_height(n) - 0.13, 0.25)), (0.3, jaw_at)))])})
    return out


def show_assets(s, mats):
    """The show's materials (the figure, its copy, the faders' tint) and its
    legacy clips: the figure's reveal (it grows in and morphs to the
    current variant) and presentation (its machine part sinks to the
    machine's place while the creatures light up and are let go), and the
    burst item's pulse."""
    tint_shader = ref(s.add("Shader", None, extra={"shader": "shaders/TransparentColor.json"}), SHARED)
    out = {"tint": ref(s.add("Material", {"m_Name": "Show Tint", "m_Shader": tint_shader, "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(1, 1, 1, 0)}]}}), SHARED)}
    for name, (r, g, b), floats in (("Figure", (0.85, 0.3, 0.45), [("_VariantSix", 0.0)]), ("Figure Copy", (0.9, 0.7, 0.8), [("_Morph", 0.0)])):
        out[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": colour(r, g, b)}],
            "m_Floats": [{"first": k, "second": v} for k, v in floats]}}), SHARED)

    def clip(name, seconds, positions=(), scales=(), events=()):
        return ref(s.add("AnimationClip", {"m_Name": name, "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": 1,
                                           "m_PositionCurves": [{"curve": c, "path": path} for path, c in positions],
                                           "m_ScaleCurves": [{"curve": c, "path": path} for path, c in scales],
                                           "m_Events": list(events)}), SHARED)

    home = (0, 3, 0)
    out["reveal"] = clip("FigureReveal", 1.0, positions=[("Part Six", vkeys((0, home), (1.0, home)))],
                         scales=[("Figure Body Mount", vkeys((0, (0, 0, 0)), (0.6, (1.15, 1.15, 1.15)), (1.0, (1, 1, 1))))],
                         events=[event(0.1, "PlayEventSound"), event(0.5, "MorphFigure")])
    out["present"] = clip("FigurePresent", 1.5, positions=[("Part Six", vkeys((0, (0, 4.2, 0)), (1.2, home), (1.5, home)))],
                          scales=[("Figure Body Mount", vkeys((0, (1, 1, 1)), (1.5, (1, 1, 1))))],
                          events=[event(0.2, "HighlightAll"), event(0.9, "ReleaseCreature", 0), event(1.0, "ReleaseCreature", 1),
                                  event(1.1, "ReleaseCreature", 2)])
    out["pulse"] = clip("Burst Pulse", 0.6, scales=[("Burst Body", vkeys((0, (0.2, 0.2, 0.2)), (0.3, (1.2, 1.2, 1.2)), (0.6, (1, 1, 1))))])
    out["glow"] = clip("Glow Pulse", 0.6, scales=[("Glow Body", vkeys((0, (0.2, 0.2, 0.2)), (0.3, (0.9, 0.9, 0.9)), (0.6, (0.7, 0.7, 0.7))))])
    return out


def show(s, a, room, camera_node):
    """The show: the showcase figure at the machine's place with its parts
    (the machine's mount for the six-step activity, a part for the toy
    character, one bound to each creature) and its copy, the animation
    event receiver, the stage, flash and item faders, the six-step
    activity's variant with its two zoom items, the backdrop and the tray
    display."""
    m, sh = a["materials"], a["show"]
    holder = s.game_object("Showcase Figure", parent=room)
    rig = s.game_object("Figure Rig", parent=holder)
    animation = s.component(rig, "Animation", {"m_Enabled": True, "m_Animation": sh["present"], "m_Animations": [sh["reveal"], sh["present"]],
                                               "m_WrapMode": 0, "m_PlayAutomatically": False})
    s.behaviour(rig, "RoomAnimationEvents")
    mount = s.game_object("Figure Body Mount", (0, 3, 0), parent=rig)
    body = s.game_object("Figure Body", parent=mount)
    figure = s.component(body, "SkinnedMeshRenderer", {"m_Enabled": 1, "m_Materials": [sh["Figure"]], "m_Mesh": a["meshes"]["drum"],
                                                       "m_BlendShapeWeights": [0, 0]})
    six = s.game_object("Part Six", (0, 3, 0), parent=rig)
    s.box("Part Six Gem", (0, 1.4, 0), (0.3, 0.3, 0.3), m["Unlock"], six, mesh=SPHERE)
    toy = s.game_object("Part Toy", (0, 4.6, 0), parent=rig)
    s.box("Part Toy Gem", (0, 0, 0), (0.3, 0.3, 0.3), m["Unlock"], toy, mesh=SPHERE)
    parts = [{"partObject": ref(six.transform), "activityId": SIX_STEP, "creatureId": 0},
             {"partObject": ref(toy.transform), "activityId": 3, "creatureId": 0}]
    for cid, x in ((1, -3.0), (2, 0.0), (3, 3.0)):
        part = s.game_object("Part Creature %d" % cid, (x, 0.3, -2.5), parent=rig)
        parts.append({"partObject": ref(part.transform), "activityId": 0, "creatureId": cid})
    copy_root = s.game_object("Figure Copy", (-3, 0.3, -2.5), parent=holder, active=False)
    copy_pose = s.game_object("Figure Copy Pose", parent=copy_root)
    copy = s.component(copy_pose, "SkinnedMeshRenderer", {"m_Enabled": 1, "m_Materials": [sh["Figure Copy"]], "m_Mesh": a["meshes"]["core"],
                                                          "m_BlendShapeWeights": [0, 0]})
    poses = s.game_object("Copy Poses", parent=holder)
    six_pose = s.game_object("Copy Pose Six", (0, 1.2, 0), scale=(0.4, 0.4, 0.4), parent=poses)
    figure_behaviour = s.behaviour(holder, "ShowcaseFigure", {
        "copyRoot": ref(copy_root.transform), "figureRenderer": ref(figure), "copyRenderer": ref(copy),
        "glowColour": colour(1.0, 0.95, 0.6, 0.5), "glowFadeDuration": 10.0, "parts": parts, "animation": ref(animation),
        "copyPoses": [{"pose": ref(six_pose.transform), "activityId": SIX_STEP}], "propertyCurve": curve((0, 0), (1, 1))})

    # The faders: the stage tint over the stage, the flash over the whole
    # view, the items' colour over the machine's place.
    def fader(name, position, scale, parent=None):
        quad = s.box(name, position, scale, sh["tint"], parent, mesh=QUAD)
        return s.behaviour(quad, "ColourFader", {"curve": curve((0, 0), (1, 1))})

    stage = fader("Stage Tint", (0, 1.5, 1.0), (22, 9, 1))
    flash = fader("Show Flash", (0, 0, 2.0), (4, 3, 1), camera_node)
    items = fader("Item Glow", (0, 3, -1.0), (4, 4, 1))
    zoom = s.game_object("Zoom Reference", (0, 3, -14))
    zoom_camera = ref(s.component(zoom, "Camera", {"m_Enabled": 0, "field of view": 38, "near clip plane": 0.3, "far clip plane": 200,
                                                   "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1}}))

    def zoom_item(name, kind, position, clip_ref, body_name, seed, tint):
        node = s.game_object(name, position, parent=room)
        item_body = s.box(body_name, (0, 0, 0), (1, 1, 1), m["Glow"] if kind == "ZoomBurstItem" else m["Reward"], node, mesh=SPHERE)
        particles(s, a, name + " Sparkles", seed, tint, node, looping=False, rate=60)
        s.component(node, "Animation", {"m_Enabled": True, "m_Animation": clip_ref, "m_Animations": [clip_ref], "m_WrapMode": 0,
                                        "m_PlayAutomatically": False})
        return s.behaviour(node, kind, {"colourRenderer": ref(item_body.renderer), "zoomCamera": zoom_camera})

    burst = zoom_item("Show Burst", "ZoomBurstItem", (-2.5, 5.0, 1.0), sh["pulse"], "Burst Body", 45, (1, 0.8, 0.4))
    glow = zoom_item("Show Glow", "PositionFedZoomItem", (2.5, 5.0, 1.0), sh["glow"], "Glow Body", 46, (0.6, 0.9, 1))
    controller_object = s.game_object("Show Controller", parent=room)
    variant = s.behaviour(controller_object, "ShowVariant", {"variantId": SIX_STEP, "colour": colour(0.95, 0.5, 0.75, 0.45),
                                                              "fadeDuration": 2.0, "items": [ref(burst), ref(glow)]})
    toy_variant = s.behaviour(controller_object, "ShowVariant", {"variantId": TOY, "colour": colour(1.0, 0.65, 0.2, 0.45),
                                                                  "fadeDuration": 2.0, "items": [ref(burst), ref(glow)]})
    delays = [0.0, 0.0, 0.2, 0.0, 0.3, 0.2, 0.3, 0.2]
    controller = s.behaviour(controller_object, "ShowController", {
        "variants": [ref(variant), ref(toy_variant)], "stageFader": ref(stage), "flashFader": ref(flash), "itemFader": ref(items),
        "revealTime": 0.5, "releaseTime": 1.4, "stateTimings": [{"delay": d} for d in delays]})
    backdrop = s.box("Show Backdrop", (0, 5, 5.7), (12, 6, 0.1), m["Bar Back"])
    tray_display = s.box("Tray Display", (0, -1.28, -4.5), (6.5, 0.05, 1.6), m["Stage"])
    s.objects[[o["pathID"] for o in s.objects].index(tray_display.go)]["fields"]["m_IsActive"] = False
    return {"showcaseFigure": ref(figure_behaviour), "showController": ref(controller), "showBackdrop": ref(backdrop.transform),
            "trayDisplay": ref(tray_display.transform)}


def landing_record():
    """The landing's own level record (the corridors' shared file): the door
    names the record the landing's doors are reached by, so a child coming
    back from the landing is known to come from there."""
    for o in rooms.read_file(corridors.SHARED5):
        fields = o.get("fields") or {}
        if fields.get("m_Name") == "Landing" and fields.get("m_Script", {}).get("pathID") == rooms.F1["LevelRecord"]:
            return ref(o["pathID"], corridors.SHARED5)
    raise SystemExit("activity_room: no Landing level record in %s; run scripts/game_rooms/corridors.py first" % corridors.SHARED5)


def host_controller_blob():
    """The hosts' states: idle, turning toward a partner, posing, busy with a
    tap or a presentation, listening; the parameter names are the hosts'."""
    triggers = ["Present", "FetchCaught", "IdleVariant", "Tap", "Success", "Item", "Side", "Reaction"]
    params = [{"name": t, "type": "trigger"} for t in triggers]
    params += [{"name": n, "type": "int"} for n in ("PresentKind", "IdleVariantIndex", "ItemIndex")]
    params += [{"name": n, "type": "bool"} for n in ("SideLeft", "Pose")]

    def go(dest, trigger, duration=0.1):
        return {"destination": dest, "duration": duration, "conditions": [{"mode": "if", "parameter": trigger}]}

    back = {"destination": "Idle", "duration": 0.1, "hasExitTime": True, "exitTime": 0.9, "conditions": []}
    states = [
        {"name": "Idle", "tag": "Idle", "transitions": [go("Busy", "Tap"), go("Present", "Present"), go("Turn", "Side"),
                                                         go("Busy", "Success"), go("Busy", "Reaction"), go("Busy", "Item"),
                                                         {"destination": "Pose", "duration": 0.1,
                                                          "conditions": [{"mode": "if", "parameter": "Pose"}]}]},
        {"name": "Busy", "tag": "Busy", "transitions": [back]},
        {"name": "Turn", "tag": "Turn", "transitions": [back]},
        {"name": "Present", "tag": "Busy", "motion": {"clip": 0}, "transitions": [go("Listen", "FetchCaught")]},
        {"name": "Listen", "tag": "Listen", "transitions": [back]},
        # A pose holds between the hosts' other acts: they leave it for a
        # tap, a presentation or a reaction and come back to it through idle.
        {"name": "Pose", "tag": "Pose", "transitions": [go("Busy", "Tap"), go("Present", "Present"), go("Busy", "Success"),
                                                         go("Busy", "Reaction"), go("Busy", "Item"),
                                                         {"destination": "Idle", "duration": 0.1,
                                                          "conditions": [{"mode": "ifNot", "parameter": "Pose"}]}]},
    ]
    return {"parameters": params, "layers": [{"name": "Base Layer", "stateMachine": 0}],
            "stateMachines": [{"name": "Base", "defaultState": "Idle", "states": states}]}


def activity_room(a):
    s = Scene(LEVEL)
    m = a["materials"]

    root = s.game_object("World Root")
    room = s.game_object("Activity Room Content")
    s.box("Floor", (0, -1.5, 3), (24, 0.4, 12), m["Floor"])
    floor_ref = s.game_object("Floor Reference", (0, -1.3, 0))
    s.box("Back Wall", (0, 5, 6), (24, 14, 0.4), m["Wall"])

    cam = s.game_object("Main Camera", (0, 3, -14), tag=5)
    camera = s.component(cam, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": colour(0.25, 0.22, 0.32),
                                         "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1}, "near clip plane": 0.3,
                                         "far clip plane": 200, "field of view": 50, "m_Depth": -1, "m_CullingMask": {"m_Bits": 2147483647}})
    s.component(cam, "AudioListener", {"m_Enabled": 1})
    sun = s.game_object("Sun", (0, 10, -10), quat_euler(35, -20, 0))
    s.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": colour(1, 0.97, 0.9), "m_Intensity": 1.0})

    # The skip button (top right) and the progress bar (top middle).
    skip = s.box("Skip Button", (7.2, 8.2, 0), (1.0, 1.0, 0.3), m["Skip"], collider=True)
    progress = s.game_object("Progress Indicator", (0, 8.6, 0))
    s.box("Progress Back", (0, 0, 0.05), (6.2, 0.4, 0.1), m["Bar Back"], progress)
    bar_pivot = s.game_object("Progress Bar", (-3, 0, 0), parent=progress)
    s.box("Progress Fill", (0.5, 0, 0), (1, 0.3, 0.1), m["Bar"], bar_pivot)
    bar_pivot_scale = s.transform_fields(bar_pivot.transform)
    bar_pivot_scale["m_LocalScale"] = vec(6, 1, 1)
    progress_behaviour = s.behaviour(progress, "ProgressIndicator", {"bar": ref(bar_pivot.transform), "style": 0, "value": 0.0})

    # The layered music.
    music_object = s.game_object("Layered Music", parent=room)
    music = s.behaviour(music_object, "LayeredMusicBehaviour", {
        "layers": a["music"]["layers"], "master": a["music"]["master"], "defaultMask": DEFAULT_MASK, "layerVolume": 0.4,
        "fadeInTime": 1.0, "fadeOutTime": 1.0, "transitionCurve": curve((0, 1), (1, 0))})
    flags_object = s.game_object("Activity Flags", parent=room)
    flags = s.behaviour(flags_object, "FlagSaveAccess")

    # The six-step activity on the stage: five characters in a row, its idle
    # object in the middle.
    stage = s.game_object("Six Step Stage", (0, 0, 2))
    activity_object = s.game_object("Six Step Activity", parent=stage)
    idle = s.box("Six Step Idle", (0, 0.5, 0), (1.2, 1.2, 1.2), m["Idle"], activity_object, mesh=SPHERE)
    delivery = s.game_object("Six Step Delivery", (0, 3, 0), parent=stage)
    departure = s.game_object("Six Step Departure", (0, 3, 0), parent=stage)
    look = s.game_object("Six Step Look Target", (0, 1.5, -2), parent=stage)
    characters = []
    for i, name in enumerate(("Singer", "Inflater", "Relay", "Puzzle", "Bouncer")):
        if name == "Singer":
            characters.append(singer(s, a, activity_object, (-4 + 2 * i, 0.6, 0), stage_at=(0, 0, 2)))
            continue
        if name == "Inflater":
            characters.append(inflater(s, a, activity_object, (-4 + 2 * i, 0.6, 0)))
            continue
        if name == "Bouncer":
            characters.append(bouncer(s, a, activity_object))
            continue
        if name == "Relay":
            characters.append(relay(s, a, activity_object))
            continue
        characters.append(puzzle(s, a, activity_object, (-4 + 2 * i, 0, 0)))
    # Steps 1 to 5 attach as step1, step5, step2, step3, step4: the singer,
    # the bouncer, the inflater, the relay and the puzzle run in that order.
    six = s.behaviour(activity_object, "SixStepActivity", {
        "activityId": SIX_STEP, "deliveryPoint": ref(delivery.transform), "departurePoint": ref(departure.transform),
        "lookTarget": ref(look.transform), "shadowSize": vec(2, 2, 2), "highlightRenderers": [], "revealMode": 0, "revealValue": 1,
        "progressCurve": curve((0, 0), (1, 1)), "progressStyle": 1, "musicSteps": a["music"]["six"],
        "step1": {"character": ref(characters[0])}, "step2": {"character": ref(characters[1])},
        "step3": {"character": ref(characters[2])}, "step4": {"character": ref(characters[3])},
        "step5": {"character": ref(characters[4])}, "step6": {"variantId": SIX_STEP, "showArgument": 0, "duration": 4.0},
        "idleObject": ref(idle.transform)})

    # The carousel: a drum and its core, each a skinned mesh with a blend
    # shape per variant.
    machine = s.game_object("Variant Carousel", (0, 3, 0))
    body = s.game_object("Carousel Body", parent=machine)
    drum = s.component(body, "SkinnedMeshRenderer", {"m_Enabled": 1, "m_Materials": [m["Drum"]], "m_Mesh": a["meshes"]["drum"],
                                                     "m_BlendShapeWeights": [0, 0]})
    touch = s.component(body, "BoxCollider", {"m_Enabled": True, "m_Size": vec(3.4, 2.4, 3.4)})
    core_object = s.game_object("Carousel Core", parent=body)
    core = s.component(core_object, "SkinnedMeshRenderer", {"m_Enabled": 1, "m_Materials": [m["Core"]], "m_Mesh": a["meshes"]["core"],
                                                            "m_BlendShapeWeights": [0, 0]})
    flat = curve((0, 0), (0.5, 0))
    carousel = s.behaviour(machine, "VariantCarousel", {
        "touchCollider": ref(touch), "skinnedMeshA": ref(drum), "skinnedMeshB": ref(core), "body": ref(body.transform),
        "blendInCurve": curve((0, 0), (0.3, 1)), "blendOutCurve": curve((0, 1), (0.3, 0)),
        "squashCurve": curve((0, 0), (0.15, 0.15), (0.3, 0)), "bobCurve": curve((0, 0), (1, 0.15), (2, 0)),
        "wobbleCurves": {"xCurve": curve((0, 0), (1, 3), (2, 0)), "scaleX": False, "yCurve": flat, "scaleY": False,
                         "zCurve": curve((0, 0), (1.5, -3), (3, 0))},
        "bumpCurve": curve((0, 0), (0.1, 0.2), (0.3, 0)), "fadeShader": a["fade shader"],
        "fadeInCurve": curve((0, 0), (0.4, 1)), "fadeOutCurve": curve((0, 1), (0.4, 0)),
        "pulseCurve": curve((0, 0), (0.2, 1), (0.4, 0)), "glowFadeCurve": curve((0, 0), (0.5, 1)),
        "glowOnCurve": curve((0, 0), (0.5, 1)), "glowOffCurve": curve((0, 1), (0.5, 0)),
        "launchSquash": vcurve2(curve((0, 1), (0.2, 1.2), (0.6, 1)), curve((0, 1), (0.2, 0.8), (0.6, 1))),
        # Added to the stage's own scale: it grows from nothing, overshoots
        # and settles at its size, which the launch's end sets again.
        "deliveryPop": vcurve2(curve((0, -1), (0.3, 0.1), (0.5, 0)), curve((0, -1), (0.3, 0.1), (0.5, 0))),
        "launchPositionCurve": curve((0, 0), (1.2, 1)), "launchRotationCurve": curve((0, 0), (1.2, 1)),
        "returnSquash": vcurve2(curve((0, 1), (0.3, 0.9), (0.8, 1)), curve((0, 1), (0.3, 1.1), (0.8, 1))),
        "returnPositionCurve": curve((0, 0), (1.5, 1)), "returnRotationCurve": curve((0, 0), (1.5, 1)),
        # The toy character's variant is added once the character stands.
        "variants": [{"blendShapeIndex": 0, "propertyName": "_VariantSix", "propertyValue": 1.0,
                      "colorA": colour(0.85, 0.3, 0.45), "colorB": colour(0.3, 0.75, 0.9), "scale": 1.0, "activity": ref(six)}],
        # A swipe across the machine's width (about 17 units at its depth)
        # turns it some 400 degrees: a click every 100. One turn of the
        # machine is one round of the variants.
        "dragSensitivity": 2500.0, "spinFactor": 1.0 / 360.0, "grabImpulse": 20.0})

    # The managers.
    managers = s.game_object("Managers")
    touch_input = s.game_object("Touch Input", parent=managers)
    s.behaviour(touch_input, "TouchInputManager", {"camera": ref(camera), "forceTouchSource": False})
    sound = s.game_object("Sound Manager", parent=managers)
    s.behaviour(sound, "GameSoundManager", {"oneShotCount": 10, "loopCount": 5})
    shadows = s.game_object("Drop Shadows", parent=managers)
    s.behaviour(shadows, "DropShadowManager", {"prefab": ref(70, SHARED1), "useFloorHeight": True, "floorHeight": -1.29})
    loader = s.game_object("Level Loader", parent=managers)
    # The loader knows the level it starts in only when its table reaches
    # that build index: the records stand at their own indices.
    levels = [ref(50, SHARED1), ref(51, SHARED1)] + [None] * (BUILD_INDEX - 1)
    levels[6], levels[BUILD_INDEX] = a["landing"], a["record"]
    s.behaviour(loader, "LevelLoader", {"levels": levels})
    fade = s.box("Fade Quad", (0, 0, 1), (1, 1, 1), ref(16, SHARED1), cam, mesh=QUAD)
    fader = s.behaviour(fade, "ScreenFader", {"showAtStart": True, "fadeColour": colour(0.05, 0.05, 0.1)})

    effects = effect_set(s, a, room)
    # The reveal display on the back wall: what an activity reveals rises in
    # it between its two height marks.
    screen = s.box("Reveal Display", (0, 5.6, 5.6), (3.2, 2.0, 0.2), m["Reveal"])
    star = s.box("Reveal Star", (0, 0, -0.8), (0.3, 0.4, 1), m["Reward"], screen, mesh=SPHERE)
    high = s.game_object("Reveal High Mark", (0, 0.5, 0), parent=screen)
    low = s.game_object("Reveal Low Mark", (0, -0.5, 0), parent=screen)
    reveal = s.behaviour(screen, "RevealShapeDisplay", dict({
        "bodyTransform": ref(screen.transform), "renderer": ref(screen.renderer), "extraObject": ref(star.transform),
        "fadeInCurve": curve((0, 0), (0.5, 1)), "fadeOutCurve": curve((0, 1), (0.5, 0)), "hideCurve": curve((0, 1), (0.4, 0)),
        "showCurve": curve((0, 0), (0.4, 1)), "appearDelay": 0.3, "heightReference": ref(high.transform),
        "lowReference": ref(low.transform), "colorSource": m["Glow"]}, **a["reveal sounds"]))
    hosts, host_colliders = host_pair(s, a, room)
    trio, tray = creature_trio(s, a, room)
    toys = toy_character(s, a, room, effects, host_colliders)
    # The machine's second variant: taller, its top narrowed, in the toy
    # character's oranges.
    fields_of(s, carousel)["variants"].append({
        "blendShapeIndex": 1, "propertyName": "_VariantToy", "propertyValue": 1.0, "colorA": colour(0.95, 0.55, 0.15),
        "colorB": colour(0.98, 0.75, 0.3), "scale": 1.1, "activity": toys["handRig"]})

    # The door back to the landing, on the left by the back wall: a tap on it
    # leaves; a child coming from the landing arrives through it.
    door = s.box("Landing Door", (-10.5, 1.2, 5.0), (2.0, 3.4, 0.3), m["Door"], room, collider=True)
    s.box("Landing Door Handle", (0.35, 0, -0.8), (0.08, 0.08, 1.0), m["Door Handle"], door)
    entrance = s.behaviour(door, "LevelEntrance", {"restMixValue": 0.0, "direction": 1})
    s.behaviour(door, "EntranceDoor", {"targetLevel": a["landing"]})
    rooms.room_generator("entrance_parts").part(s, door, first_id=9900)

    show_parts = show(s, a, room, cam)
    arrival = s.behaviour(room, "LevelArrival")
    content = s.behaviour(room, "ActivityRoomContent", dict(show_parts, **{
        "screenFader": ref(fader), "arrival": ref(arrival), "levelSettings": a["settings"], "playsLevelMusic": False,
        "floorReference": ref(floor_ref.transform), "carousel": ref(carousel), "flagAccess": ref(flags), "music": ref(music),
        "skipButton": ref(skip.collider), "touchCamera": ref(camera), "progressIndicator": ref(progress_behaviour),
        "hostPair": ref(hosts), "effectSet": effects, "revealDisplay": ref(reveal), "creatureTrio": ref(trio), "activityTray": ref(tray),
        "entrances": [ref(entrance)], "landingTray": ref(landing_tray(s, a))}, **toys))
    s.behaviour(root, "WorldRoot", {"levelContent": ref(content), "mainCamera": ref(camera), "musicManagerPrefab": ref(60, SHARED1)})
    # The rig the characters shake when they land, fill or finish (added
    # last, so that no other object's path id moves).
    s.behaviour(cam, "CameraRig", {"rigCamera": ref(camera)})
    puzzle_cells(s, a)
    # The figure on the reveal display, right of its star: each activity
    # shows its own shape on it when the show reveals it, and the finish
    # shape as its last step starts (added last, as the rig).
    shape = s.game_object("Reveal Figure", (0.3, 0, -0.8), scale=(0.25, 0.4, 1.0), parent=screen)
    s.component(shape, "SkinnedMeshRenderer", {"m_Enabled": 1, "m_Materials": [m["Reveal Figure"]], "m_Mesh": a["meshes"]["reveal"],
                                               "m_BlendShapeWeights": [0, 0, 0, 0, 0, 0]})
    s.write()


def puzzle_cells(s, a):
    """The puzzle's blocks draw themselves in the board's material (the
    board hands its copy to each block's own renderer), which lights the
    block standing on the board's cell, the one a push moves: each block
    takes its pillar's mesh components (the block mesh stands where the
    pillar stood) and the pillar goes; the cell's object stands at the
    centre marker. Added after everything else, so that no other path id
    moves."""
    parts, m = s.puzzle_parts, a["materials"]
    for block, pillar in zip(parts["blocks"], parts["pillars"]):
        pillar_go = next(o for o in s.objects if o["pathID"] == pillar.go)
        moved = [c["component"] for c in pillar_go["fields"]["m_Component"] if c["component"]["pathID"] != pillar.transform]
        for component in moved:
            fields = fields_of(s, component["pathID"])
            fields["m_GameObject"] = ref(block.go)
            if "m_Mesh" in fields:
                fields["m_Mesh"] = a["meshes"]["block"]
        fields_of(s, block.go)["m_Component"] += [{"component": c} for c in moved]
        children = fields_of(s, block.transform)["m_Children"]
        children[:] = [c for c in children if c["pathID"] != pillar.transform]
        s.objects = [o for o in s.objects if o["pathID"] not in (pillar.go, pillar.transform)]
    s.game_object("Puzzle Cell 1", parts["marker"], parent=parts["parent"])
    board = next(o for o in s.objects if o["class"] == "MonoBehaviour" and o["fields"].get("m_Script") == script("BlockPuzzleBoard"))
    board["fields"]["boardMaterial"] = m["Puzzle Board"]
    board["fields"]["cellMarkers"] = [{"key": "Puzzle Cell 1", "parameters": vec(0.3, 0.15, 1.0), "radius": 0.3, "height": 0.2,
                                       "falloff": 0.3}]


def fields_of(s, path_id):
    """The fields of an object already added, to be completed later."""
    return next(o["fields"] for o in s.objects if o["pathID"] == path_id)


def particles(s, a, name, seed, tint, parent=None, active=True, looping=True, rate=30, on_wake=False, trigger=None):
    """A small burst or stream of sparkles, seeded so that runs repeat;
    played by the room, or on wake when the room only shows its object."""
    node = s.game_object(name, parent=parent, active=active)
    system = s.component(node, "ParticleSystem", {
        "autoRandomSeed": False, "randomSeed": seed, "playOnAwake": on_wake, "looping": looping, "lengthInSec": 1.0,
        "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 0, "scalar": 0.8, "minScalar": 0.8},
                          "startSpeed": {"minMaxState": 3, "scalar": 2.0, "minScalar": 1.0},
                          "startSize": {"minMaxState": 0, "scalar": 0.2, "minScalar": 0.2},
                          "startColor": {"minMaxState": 0, "maxColor": colour(*tint)}, "maxNumParticles": 100},
        "ShapeModule": {"enabled": True, "type": 0, "radius": {"value": 0.3, "mode": 0, "spread": 0,
                                                               "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
        "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": rate, "minScalar": rate}},
        # Entries into the collider are listed for the system's script.
        **({"TriggerModule": {"enabled": True, "collisionShape0": ref(trigger), "inside": 0, "outside": 0, "enter": 2, "exit": 0,
                              "radiusScale": 1.0}} if trigger else {})})
    s.component(node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [a["materials"]["Sparkle"]]})
    if trigger:
        s.behaviour(node, "ItemTriggerNotifier", {"particles": ref(system)})
    return system


# The room's reward store holds five; the singer's bonus starts its flights
# at the fourth, so its three rewards fly twice.
SINGER_REWARDS = 5


def loop_curve(*keys):
    """A curve that repeats past its last key."""
    return dict(curve(*keys), m_PostInfinity=1, m_PreInfinity=1)


def singer(s, a, parent, position, stage_at):
    """The rhythm-echo singer: a pink body with a purple shell cap that
    opens as it rests, a face disc that takes each state's colour, and a
    drum pad that rises beside it when the child's turn comes. It sings
    three rhythms; its three rewards fly up to the wall's ledge."""
    m = a["materials"]
    holder = s.game_object("Singer", position, parent=parent)
    body = s.box("Singer Body", (0, 0, 0), (1.2, 1.4, 1.2), m["Singer"], holder, mesh=SPHERE)
    anchor = s.game_object("Singer Face Anchor", (0, 0.3, -0.5), parent=body)
    shell = s.game_object("Singer Shell", (0, 0.6, 0), parent=holder)
    shell_shape = s.box("Singer Shell Shape", (0, 0, 0), (1, 1, 1), m["Singer Shell"], shell, mesh=SPHERE)
    s.box("Singer Crest", (0, 0.45, 0.2), (0.15, 0.3, 0.5), m["Singer Pad Stripe"], shell_shape)
    face = s.box("Singer Face", (0, 0.42, -0.6), (0.55, 0.04, 0.55), m["Singer Face"], holder, rotation=quat_euler(90, 0, 0),
                 mesh=CYLINDER)
    pad = s.game_object("Singer Pad", (0.75, -0.3, -1.0), quat_euler(90, 0, 0), parent=holder)
    pad_shape = s.box("Singer Pad Head", (0, 0, 0), (0.9, 0.1, 0.9), m["Singer Pad"], pad, mesh=CYLINDER)
    s.box("Singer Pad Stripe", (0, -0.6, 0), (0.15, 0.5, 0.9), m["Singer Pad Stripe"], pad_shape)
    effect_point = s.game_object("Singer Pad Effect Point", (0, -0.3, 0), parent=pad)

    # Each look draws two eyes, a mouth that smiles (curve above zero) or
    # frowns, and a rim, in a dark purple on the look's colour.
    def look(i, c, scale=1.0, speed=1.0, smile=0.1):
        return {"id": i, "scale": scale, "spare": 0.0, "phaseSpeed": 1.0, "blendSpeed": speed, "colourA": colour(*c),
                "colourB": colour(0.3, 0.12, 0.35), "vectorA": {"x": 0.32, "y": 0.14, "z": 0.25, "w": 0},
                "vectorB": {"x": 0.42, "y": smile, "z": -0.35 - smile * 0.5, "w": 0.07}, "vectorC": {"x": 0.08, "y": 0, "z": 0, "w": 0}}
    looks = [look(1, (1.0, 0.85, 0.9)), look(2, (1.0, 0.95, 0.4)), look(3, (0.5, 0.8, 1.0)), look(4, (0.45, 0.95, 0.5), 1.1),
             look(5, (0.75, 0.65, 0.9)), look(6, (1, 1, 1)), look(7, (1.0, 0.85, 0.2), 1.15), look(8, (1, 1, 1))]
    # Each rhythm's notes run from one colour to another.
    rhythms = [([0.0, 0.5, 1.0], ((1, 0.4, 0.6), (1, 0.9, 0.3))),
               ([0.0, 0.4, 0.8, 1.0], ((0.4, 0.8, 1), (0.6, 1, 0.5))),
               ([0.0, 0.3, 0.6, 1.2], ((0.9, 0.5, 1), (1, 0.6, 0.3)))]
    # The rewards rise from the singer's face and land along the back
    # wall's top, left of the reveal display.
    start = (stage_at[0] + position[0], stage_at[1] + position[1] + 0.4, stage_at[2] + position[2] - 0.6)
    items = []
    for i in range(3):
        end = (-8.0 + 1.4 * i, 6.8, 5.0)
        node = s.game_object("Singer Reward Path %d" % (i + 1))
        points = [start, (start[0], start[1] + 3.5, start[2]), (end[0], end[1] + 1.5, end[2] - 1.0), end]
        path = s.behaviour(node, "BezierPath", corridors.path_fields(points))
        items.append({"path": ref(path), "rewardId": i + 1, "rotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "scale": vec(1, 1, 1),
                      "item": None})
    pop = curve((0, 0), (0.15, 1.25), (0.35, 1))
    return s.behaviour(holder, "RhythmEchoSinger", {
        "shadowTarget": ref(body.transform), "shadowWidth": 1.4, "shadowScale": vec(1, 1, 1), "pinShadowOnComplete": True,
        "body": ref(body.transform),
        "bodyModule": {"body": ref(shell.transform), "bodyRenderer": ref(shell_shape.renderer),
                       "materialAngleCurve": curve((0, 0), (1, 90)), "turnCurve": curve((0, 0), (1, 0)),
                       "heightCurve": curve((0, 0.35), (1, 0.8)), "turnSpeedCurve": curve((0, 0), (1, 90)),
                       "bounceCurve": loop_curve((0, 1), (0.4, 1.12), (0.8, 1)), "squashCurve": curve((0, 1), (0.1, 0.4), (0.4, 1)),
                       "settleCurve": curve((0, 1), (0.15, 0.7), (0.4, 1))},
        "faceModule": {"faceRenderer": ref(face.renderer), "anchor": ref(anchor.transform), "wakeScaleCurve": pop,
                       "rewardPopCurve": curve((0, 1), (0.15, 1.4), (0.5, 1)), "restScaleCurve": curve((0, 0.7), (1, 1)),
                       "echoBlendCurve": curve((0, 0), (0.05, 1), (0.3, 0)), "noteDipCurve": curve((0, 0), (0.06, 0.04), (0.2, 0)),
                       "noteBlendCurve": curve((0, 0), (0.05, 1), (0.3, 0)), "statePulseCurve": curve((0, 0), (0.1, 0.08), (0.3, 0)),
                       "looks": looks, "echoLook": look(0, (0.4, 1, 1)), "noteLook": look(0, (1, 1, 1), 1.2),
                       "happyLook": look(6, (0.7, 1, 0.3), 1.2, 2.0, 0.3), "sadLook": look(6, (0.35, 0.4, 0.7), 0.85, 2.0, -0.3)},
        "pad": {"padRenderer": ref(pad_shape.renderer), "padTransform": ref(pad.transform), "effectPoint": ref(effect_point.transform),
                "pressCurve": curve((0, 0), (0.08, 30), (0.15, 25)), "releaseCurve": curve((0, 1), (0.25, 0)),
                "raiseCurve": curve((0, 1), (0.4, 0)), "lowerCurve": curve((0, 0), (0.4, 2.4))},
        "excludedRenderers": [],
        "pulseCurve": v2(curve((0, 1), (0.15, 1.15), (0.4, 1)), curve((0, 1), (0.15, 0.9), (0.4, 1))),
        "restDuration": 1.0, "singDelay": 0.6, "turnDelay": 0.6, "judgeDelay": 0.6, "judgeTime": 0.4, "nextRoundDelay": 1.0,
        "rounds": [{"noteColours": gradient(c0, c1), "beatTimes": times} for times, (c0, c1) in rhythms],
        "noteSizeCurve": curve((0, 0.35), (1, 0.55)), "noteLifetimeCurve": curve((0, 1.0), (1, 1.4)),
        "tapSquashCurve": v2(curve((0, 0), (0.08, 0.12), (0.3, 0)), curve((0, 0), (0.08, -0.15), (0.3, 0))),
        "restSquashCurve": v2(curve((0, 0), (1, 0.05)), curve((0, 0), (1, -0.08))),
        "judgeSquashCurve": v2(curve((0, 0), (0.3, 0.06), (0.6, 0)), curve((0, 0), (0.3, -0.06), (0.6, 0))),
        "breathCurve": v2(loop_curve((0, 0), (1, 0.04), (2, 0)), loop_curve((0, 0), (1, -0.04), (2, 0))),
        "failSquashCurve": v2(curve((0, 0), (0.2, 0.2), (0.6, 0)), curve((0, 0), (0.2, -0.3), (0.6, 0))),
        "rewardSquashCurve": v2(curve((0, 0), (0.2, -0.1), (0.5, 0)), curve((0, 0), (0.2, 0.25), (0.5, 0))),
        "rewardItemSquashCurve": v2(curve((0, 0), (0.3, 0.15), (0.6, 0)), curve((0, 0), (0.3, -0.15), (0.6, 0))),
        "rewardItemScaleCurve": curve((0, 0), (0.3, 1.2), (0.6, 1)), "rewardItems": items,
        "rewardPathCurve": curve((0, 0), (1.2, 1)), "bonusRewards": True})


def inflater(s, a, parent, position):
    """The inflating character: a ball pumped up in five taps to twice its
    size, tinted by its height and step."""
    holder = s.game_object("Inflater", position, parent=parent)
    body = s.box("Inflater Body", (0, 0, 0), (1.0, 1.0, 1.0), a["materials"]["Inflater"], holder, mesh=SPHERE)
    reward = s.game_object("Inflater Reward Point", (0, 1.8, 0), parent=holder)
    return s.behaviour(holder, "InflatingCharacter", {
        "shadowTarget": ref(body.transform), "shadowWidth": 1.4, "shadowScale": vec(1, 1, 1), "pinShadowOnComplete": True,
        "body": ref(body.transform), "rewardPoint": ref(reward.transform), "bodyRenderer": ref(body.renderer),
        "pitchByStep": curve((0, 0), (1, 7)), "idleSoundFactor": curve((0, 0), (1, 5)), "stepCount": 5, "finishDelay": 1.0,
        "sizeByStep": curve((0, 1), (1, 2)), "growCurve": v2(curve((0, 0), (0.25, 1.1), (0.4, 1)), curve((0, 0), (0.2, 1.15), (0.4, 1))),
        "tintByHeight": curve((0, 0), (1, 1)), "tintByStep": curve((0, 0), (1, 1)),
        "wobbleCurve": v2(curve((0, 1), (0.5, 0.97), (1, 1)), curve((0, 1), (0.5, 1.02), (1, 1))), "speedByStep": curve((0, 2), (1, 1)),
        "fullSquash": v2(curve((0, 0), (0.2, 0.05), (0.4, 0)), curve((0, 0), (0.2, -0.05), (0.4, 0))),
        "finishSquash": v2(curve((0, 1), (0.2, 1.15), (0.4, 1)), curve((0, 1), (0.2, 0.85), (0.4, 1)))})


# A rider is handed on from the first pad past those waiting for their next
# one, but never beyond the fourth: a row of four lets the child reach every
# pad.
RELAY_PADS = 4
RELAY_SHELF = 1.9
RELAY_COLOURS = [(0.35, 0.85, 0.3), (1.0, 0.85, 0.2), (1.0, 0.55, 0.15), (0.95, 0.35, 0.6), (0.35, 0.6, 1.0)]


def relay_trail(s, a, parent):
    """The trail a relay pad's ball draws while it flies: a template the
    pads copy, kept off."""
    node = s.game_object("Relay Trail", parent=parent, active=False)
    return s.component(node, "TrailRenderer", {
        "m_Enabled": 1, "m_CastShadows": 0, "m_ReceiveShadows": False, "m_Materials": [a["materials"]["Sparkle"]], "m_Time": 0.3,
        "m_MinVertexDistance": 0.05, "m_Parameters": {"widthMultiplier": 0.25}})


def relay(s, a, parent):
    """The relay chain: two rows of four pads on the floor, each a coloured
    ball on a white stand. The front row plays: its first stand is up; a
    finger on a pad catches its ball, and let go the ball hops toward the
    next pad, whose stand pops up to be caught in turn. Once the last ball
    has flown the balls travel down the row and the last one rolls to the
    front and settles. The back row stands by."""
    m = a["materials"]
    holder = s.game_object("Relay Holder", parent=parent)
    chain_object = s.game_object("Relay Chain", parent=holder)
    # The rows stand on a shelf above the other characters, in front of the
    # dark display; the last pad settles at the shelf's front.
    s.box("Relay Shelf", (0, RELAY_SHELF - 0.1, -0.5), (8.6, 0.2, 4.4), m["Stage"], chain_object)
    end = s.game_object("Relay End Point", (0, RELAY_SHELF + 1.3, 1.5), parent=holder)
    drop = s.game_object("Relay Drop Reference", (0, RELAY_SHELF, 1.5), parent=holder)
    groups, front = [], []
    # The stage faces the camera from its far side: +z is toward the child.
    for g, z in enumerate((0.5, -1.5)):
        row = s.game_object("Relay Row %d" % (g + 1), (0, RELAY_SHELF, z), parent=chain_object)
        for i in range(RELAY_PADS):
            pad = s.game_object("Relay Pad %d.%d" % (g + 1, i + 1), (-3 + 2 * i, 0, 0), parent=row)
            part = s.game_object("Relay Stand %d.%d" % (g + 1, i + 1), (0, 0, 0), parent=pad)
            if i > 0:
                s.transform_fields(part.transform)["m_LocalScale"] = vec(0, 0, 0)
            s.box("Relay Stand Shape %d.%d" % (g + 1, i + 1), (0, 0.05, 0), (1.5, 0.2, 1.5), m["Singer Pad"], part, mesh=CYLINDER)
            body = s.box("Relay Ball %d.%d" % (g + 1, i + 1), (0, 0.55, 0), (0.8, 0.8, 0.8), m["Relay Pad"], pad, mesh=SPHERE)
            anchor = s.game_object("Relay Anchor %d.%d" % (g + 1, i + 1), (0, 1.3, 0), parent=pad)
            marker = s.game_object("Relay Marker %d.%d" % (g + 1, i + 1), (0, 1.6, 0), parent=pad)
            link = s.behaviour(pad, "RelayLink", {
                "root": ref(pad.transform), "anchor": ref(anchor.transform), "marker": ref(marker.transform), "body": ref(body.transform),
                "part": ref(part.transform), "shadowTarget": ref(body.transform), "tiltPartsA": [], "tiltPartsB": []})
            if g == 0:
                front.append(ref(link))
        groups.append({"root": ref(row.transform)})
    sq = lambda *keys: vcurve2(curve(*keys), curve(*[(t, -v) for t, v in keys]))
    return s.behaviour(chain_object, "RelayChain", {
        "shadowTarget": None, "shadowWidth": 1.2, "shadowScale": vec(1, 1, 1), "pinShadowOnComplete": False,
        "links": front, "endPoint": ref(end.transform), "dropReference": ref(drop.transform), "groups": groups,
        "baseMaterial": m["Relay Pad"],
        "materialSlots": [{"texture": None, "colourA": colour(*c), "colourB": colour(1, 1, 1), "colourC": colour(*c),
                           "floatA": 0.15, "floatB": 3.0} for c in RELAY_COLOURS],
        "entranceScale": vcurve2(curve((0, 0), (0.3, 1.1), (0.5, 1)), curve((0, 0), (0.3, 1.1), (0.5, 1))),
        "launchSquash": sq((0, 0), (0.1, 0.2), (0.3, 0)), "holdTime": 0.3, "passTime": 0.8, "lastPassTime": 0.6,
        # Over the launch: up to the next pad's anchor and held there while
        # that pad plays, back down once it is done; over a travel, the
        # way from home to the next pad's place.
        "hopCurve": curve((0, 0), (0.5, 1), (1.0, 1), (1.5, 0)),
        "landSquash": sq((0, 0), (0.1, 0.25), (0.3, 0)), "bounceCurve": curve((0, 0), (0.2, 0.5), (0.4, 0)),
        "popInScale": vcurve2(curve((0, 0), (0.4, 1.15), (0.6, 1)), curve((0, 0), (0.4, 1.15), (0.6, 1))),
        "popOutScale": vcurve2(curve((0, 1), (0.3, 0)), curve((0, 1), (0.3, 0))),
        "travelDelayCurve": curve((0, 0), (0.2, 0)), "travelSoundTime": 0.3,
        "beepSquash": sq((0, 0), (0.1, 0.2), (0.25, 0)),
        "travelScale": vcurve2(curve((0, 1), (1, 1)), curve((0, 1), (1, 1))),
        "finaleScale": vcurve2(loop_curve((0, 0), (0.25, 0.15), (0.5, 0)), loop_curve((0, 0), (0.25, -0.1), (0.5, 0))),
        "finaleScaleTime": curve((0, 0), (10, 10)), "finaleScaleAmount": curve((0, 1), (10, 1)),
        "wobbleOffset": {"xCurve": curve((0, 0), (1, 0)), "scaleX": False, "yCurve": loop_curve((0, 0), (0.25, 0.1), (0.5, 0)),
                         "scaleY": False, "zCurve": curve((0, 0), (1, 0)), "scaleZ": False},
        "wobbleScale": vcurve2(loop_curve((0, 0), (0.25, 0.1), (0.5, 0)), loop_curve((0, 0), (0.25, -0.05), (0.5, 0))),
        "wobbleTime": curve((0, 0), (10, 10)), "wobbleAmount": curve((0, 1), (10, 1)),
        "travelProgress": curve((0, 0), (0.8, 1)), "arrivalCurve": curve((0, 0), (1, 1)), "settleCurve": curve((0, 1), (0.5, 0))})


# The block tower: blocks on a ring round the board's pivot, one slot
# (PUZZLE_CHORD) apart, so that the block at the centre marker has the next
# one half a push along the ring. Each push from the tower's right (seen by
# the child) slides the marker's block out toward the front left; the
# board then turns one slot, bringing the next block to the marker.
PUZZLE_BLOCKS = 5
PUZZLE_RADIUS = 1.5
PUZZLE_CHORD = 0.5
PUZZLE_SLOT_DEGREES = math.degrees(2 * math.asin(PUZZLE_CHORD / 2 / PUZZLE_RADIUS))
# The marker's slot: front right of the pivot, where the ring runs along
# the push (toward the camera and left).
PUZZLE_MARKER_DEGREES = 135.0
PUZZLE_FLOOR = -1.3


def puzzle_slot(k):
    phi = math.radians(PUZZLE_MARKER_DEGREES + k * PUZZLE_SLOT_DEGREES)
    return (PUZZLE_RADIUS * math.sin(phi), PUZZLE_RADIUS * math.cos(phi))


def puzzle(s, a, parent, position):
    """The block puzzle: a tower of pillars on a ring, a cap on its pivot
    and a disc marking the block that a push moves. The blocks' pivots stand
    on the room's floor height (every push starts there); their pillars
    stand on the stage."""
    m = a["materials"]
    board_object = s.game_object("Puzzle Board", position, parent=parent)
    mx, mz = puzzle_slot(0)
    marker = s.box("Puzzle Centre Marker", (position[0] + mx, 0.02, position[2] + mz), (0.5, 0.02, 0.5), m["Reward"], parent,
                   mesh=CYLINDER)
    s.objects[[o["pathID"] for o in s.objects].index(marker.go)]["fields"]["m_IsActive"] = False
    reward = s.game_object("Puzzle Reward Point", (position[0], 2.6, position[2]), parent=parent)
    tower = s.game_object("Puzzle Tower", (0, 0, 0), parent=board_object)
    blocks, block_nodes, pillars = [], [], []
    for k in range(PUZZLE_BLOCKS):
        x, z = puzzle_slot(k)
        block = s.game_object("Puzzle Block %d" % (k + 1), (x, PUZZLE_FLOOR, z), parent=tower)
        pillars.append(s.box("Puzzle Pillar %d" % (k + 1), (0, -PUZZLE_FLOOR + 0.6, 0), (0.42, 1.2, 0.42), m["Puzzle Board"], block))
        blocks.append(ref(block.transform))
        block_nodes.append(block)
    cap = s.box("Puzzle Cap", (0, 1.5, 0), (0.7, 0.7, 0.7), m["Puzzle"], board_object, mesh=SPHERE)
    s.puzzle_parts = {"parent": parent, "marker": (position[0] + mx, 0.02, position[2] + mz), "blocks": block_nodes, "pillars": pillars}
    turn = PUZZLE_SLOT_DEGREES
    return s.behaviour(board_object, "BlockPuzzleBoard", {
        "shadowTarget": None, "shadowWidth": 1.4, "shadowScale": vec(1, 1, 1), "pinShadowOnComplete": False,
        "boardTransform": ref(marker.transform), "rewardPoint": ref(reward.transform), "jiggleEntries": [ref(cap.transform)],
        "pieceEntries": blocks, "boardMaterial": m["Puzzle"], "cellMarkers": [],
        "dropper": {"motionCurve": curve((0, 0), (1.2, 1)), "heightCurve": curve((0, 0), (0.5, 1.5), (1, 0)),
                    "turnCurve": curve((0, 0), (1.2, 360))},
        # A push that moves a block turns the board one slot on (the shake's
        # end value is the turn); one that moves nothing wiggles it.
        "successCurve": curve((0, 0), (0.25, turn * 1.15), (0.45, turn)), "failCurve": curve((0, 0), (0.1, 4), (0.2, -4), (0.3, 0)),
        "pieceScaleCurve": curve((0, 0), (0.25, 0.06), (0.5, 0)), "completeDelay": 2.0})


def bouncer(s, a, parent):
    """The bouncing character: feet, body and head on pivots of unit scale
    (their scales squash), a cloud dropped in as it appears, dust and
    sparks for its landings and a trail for its big jumps. It stands in the
    stage's middle, its ground 0.47 above the stage."""
    m = a["materials"]
    holder = s.game_object("Bouncer", (0, 0.47, 0), parent=parent)
    parts = {}
    for name, y, size, mesh, material in (("Feet", -0.3, (0.9, 0.3, 0.9), CYLINDER, m["Bouncer"]),
                                          ("Body", 0.25, (1.0, 1.0, 1.0), SPHERE, m["Bouncer Skin"]),
                                          ("Head", 0.95, (0.6, 0.6, 0.6), SPHERE, m["Bouncer"])):
        pivot = s.game_object("Bouncer " + name, (0, y, 0), parent=holder)
        parts[name] = (pivot, s.box("Bouncer " + name + " Shape", (0, 0, 0), size, material, pivot, mesh=mesh))
    spark_points = []
    for i, (x, threshold) in enumerate(((-0.45, 0.0), (0.45, 0.5))):
        point = s.game_object("Bouncer Spark Point %d" % (i + 1), (x, -0.4, 0), quat_euler(0, 90 if x > 0 else -90, 0), parent=holder)
        spark_points.append({"transform": ref(point.transform), "threshold": threshold})
    dust = particles(s, a, "Bouncer Dust", 57, (0.85, 0.8, 0.7), holder, looping=False, rate=0)
    sparks = particles(s, a, "Bouncer Sparks", 58, (1, 0.9, 0.4), holder, looping=False, rate=0)
    trail_object = s.game_object("Bouncer Trail", parent=parent)
    trail = s.component(trail_object, "TrailRenderer", {
        "m_Enabled": 0, "m_CastShadows": 0, "m_ReceiveShadows": False, "m_Materials": [m["Sparkle"]], "m_Time": 0.4,
        "m_MinVertexDistance": 0.05, "m_Parameters": {"widthMultiplier": 0.3}})
    drop = s.box("Bouncer Cloud", (0, 6, 0), (1.4, 0.3, 1.4), m["Idle"], parent, mesh=SPHERE)
    s.objects[[o["pathID"] for o in s.objects].index(drop.go)]["fields"]["m_IsActive"] = False
    body_pivot, body_shape = parts["Body"]
    return s.behaviour(holder, "BouncingCharacter", dict({
        "shadowTarget": ref(body_pivot.transform), "shadowWidth": 1.2, "shadowScale": vec(1, 1, 1), "pinShadowOnComplete": False,
        "maxEnergy": 200.0, "drainFirstLanding": True, "drainBySpeed": curve((0, 40), (30, 80)),
        "feet": ref(parts["Feet"][0].transform), "body": ref(body_pivot.transform), "head": ref(parts["Head"][0].transform),
        "chargeSquash": v3(curve((0, 1), (1, 1.3)), curve((0, 1), (1, 0.6)), curve((0, 1), (1, 1.3))),
        "chargeCurve": curve((0, 0), (1, 1)), "chargeBounces": curve((0, 0), (1, 2)), "launchSpeed": curve((0, 0.25), (1, 0.45)),
        "releaseBlend": curve((0, 0), (0.15, 1)), "bounceSquashTime": curve((0, 0.3), (3, 0.9)), "bounceBlend": curve((0, 0), (0.2, 1)),
        "bounceSpeedFactor": curve((0, 1), (3, 1)), "fallGravity": curve((0, 2), (1, 5)), "pullWhileFalling": curve((0, 1.5), (30, 1.5)),
        "pullWhileRising": curve((0, 0.5), (30, 0.5)), "gravityByBounce": curve((0, 0.6), (5, 0.8)),
        "chargeLoopPitch": curve((0, 0.8), (1, 1.6)), "chargeLoopVolume": curve((0, 0.3), (1, 0.8)),
        "pullLoopPitch": curve((0, 1), (5, 1.5)), "landVolume": curve((0, 0.3), (20, 1)), "jumpPitchByCount": curve((0, 0.5), (5, 1)),
        "tapPitchByCount": curve((0, 0.5), (5, 1)), "shakeRadius": curve((0, 0), (20, 0.15)), "shakeDuration": curve((0, 0.1), (20, 0.4)),
        "tiredRenderer": ref(body_shape.renderer), "tiredColour": curve((0, 0), (1, 1)), "dustParticles": ref(dust),
        "sparkParticles": ref(sparks), "sparkPoints": spark_points, "trail": ref(trail), "dropObject": ref(drop.transform),
        "dropHeight": curve((0, 6), (0.6, -0.2)), "dropScale": v3(curve((0, 0.6), (0.6, 1)), curve((0, 0.6), (0.6, 1)), curve((0, 0.6), (0.6, 1))),
        "autoBounceLevel": 0}, **a["bouncer sounds"]))


def effect_set(s, a, room):
    """The room's effects: the creatures' sparkles and the hosts' unlock
    burst (cloned by their users), the six-step activity's reward, burst
    and variant effects, and the toy character's trail, mouth stream and
    feed puffs."""
    store = s.game_object("Effects", parent=room)
    reward = s.box("Reward Star", (0, 0, 0), (0.5, 0.5, 0.5), a["materials"]["Reward"], store, mesh=SPHERE)
    s.objects[[o["pathID"] for o in s.objects].index(reward.go)]["fields"]["m_IsActive"] = False
    # The singer's notes (played while the singer shows, emitted one by
    # one) and the room's rewards, hidden until handed out.
    notes = particles(s, a, "Singer Notes", 59, (1, 1, 1), store, active=False, rate=0, on_wake=True)
    rewards = []
    for i in range(SINGER_REWARDS):
        star = s.box("Singer Reward %d" % (i + 1), (0, 0, 0), (0.45, 0.45, 0.45), a["materials"]["Reward"], store, mesh=SPHERE)
        s.objects[[o["pathID"] for o in s.objects].index(star.go)]["fields"]["m_IsActive"] = False
        rewards.append({"id": i + 1, "item": ref(star.go)})
    return {"noteParticles": ref(notes), "rewardStore": {"entries": rewards},
            "creatureParticlesPrefab": ref(particles(s, a, "Creature Sparkles", 41, (1, 0.9, 0.4), store)),
            "unlockBurstPrefab": ref(particles(s, a, "Unlock Burst", 42, (1, 1, 1), store, looping=False)),
            "activity2Effects": {"burstEffect": ref(particles(s, a, "Six Step Burst", 43, (0.4, 0.9, 1), store, active=False,
                                                              looping=False, rate=80)),
                                 "variantEffect": ref(particles(s, a, "Six Step Variant", 44, (0.9, 0.4, 0.7), store, active=False,
                                                                looping=False, rate=60))},
            "activity1Effects": {"rewardObject": ref(reward.go),
                                 "relayBurst": ref(particles(s, a, "Relay Burst", 61, (1, 1, 1), store, active=False, looping=False,
                                                            rate=60)),
                                 "relayTrailPrefab": ref(relay_trail(s, a, store))},
            "activity3Effects": {"trailPrefab": ref(particles(s, a, "Toy Trail", 47, (1, 1, 0.7), store, active=False, rate=40)),
                                 "mouthStream": ref(particles(s, a, "Toy Mouth Stream", 55, (0.7, 1, 0.5), store, active=False, rate=40)),
                                 "puffPrefab": ref(particles(s, a, "Toy Feed Puffs", 56, (1, 0.8, 0.9), store, active=False, rate=25))}}


def consume_module(visual, fill, item, effect_kind):
    """An item's consume sequence: it flies to the creature, settles, is
    tapped away and shrinks."""
    zero, shrink, wobble = curve((0, 0), (1, 0)), curve((0, 1), (1, 0)), curve((0, 1), (0.2, 1.2), (0.4, 1))
    return {"visual": ref(visual.transform), "fillMarker": ref(fill.transform), "hitCollider": ref(item.collider),
            "autoStartDelay": 0.2, "effectKind": effect_kind,
            "approachPath": v2(curve((0, 0), (0.5, 1)), curve((0, 0), (0.25, 0.5), (0.5, 1))),
            "approachRotationCurve": curve((0, 0), (0.5, 1)),
            "settleOffsetCurve": v3(zero, curve((0, 0), (0.15, 0.1), (0.3, 0)), zero), "settleRotationCurve": v3(zero, zero, zero),
            "consumeOffsetCurve": v3(zero, curve((0, 0), (1, -0.3)), zero), "consumeRotationCurve": v3(zero, zero, zero),
            "consumeScaleCurve": v3(shrink, shrink, shrink), "consumeScaleFactorCurve": curve((0, 1), (1, 1)),
            "tapCurve": curve((0, 0), (0.2, 1)), "finishWobble": v2(wobble, wobble),
            "burstHeight": 0.5, "progressDelay": 0.2, "burstPeriod": 0.3}


def landing_tray(s, a):
    """The toy character's landing tray along the creatures' front: three
    hand-held items (ids 1-3, the head's anchors) that ride on the grown
    head, each with a highlight ring its last stage shows; thrown, each
    flies home to the front of its creature (entry i is creature i + 1's),
    within the reach of its scan."""
    m = a["materials"]
    tray_object = s.game_object("Landing Tray", (0.0, -1.0, -3.0))
    entries = []
    flat = curve((0, 0), (1, 0))
    for i, x in enumerate((-3.0, 0.0, 3.0)):
        item = s.box("Held Item %d" % (i + 1), (x, 0, 0), (0.45, 0.45, 0.45), m["Item"], tray_object, mesh=SPHERE, collider=True)
        s.objects[[o["pathID"] for o in s.objects].index(item.go)]["fields"]["m_Layer"] = 12 + i % 2
        visual = s.game_object("Held Item %d Visual" % (i + 1), parent=item)
        fill = s.game_object("Held Item %d Fill" % (i + 1), parent=item)
        ring = s.box("Held Item %d Highlight" % (i + 1), (0, 0, 0), (1.5, 0.2, 1.5), m["Glow"], item, mesh=CYLINDER)
        s.objects[[o["pathID"] for o in s.objects].index(ring.go)]["fields"]["m_IsActive"] = False
        held = s.behaviour(item, "HandHeldConsumableItem", {
            "kind": i + 1, "itemId": i + 1, "sizeFactor": 1.0, "consumeModule": consume_module(visual, fill, item, 3),
            "highlight": ref(ring.transform), "throwHorizontalCurve": curve((0, 1), (0.5, 0)),
            "throwVerticalCurve": curve((0, 1), (0.2, 1.8), (0.5, 0)), "throwRotationCurve": curve((0, 0), (0.5, 1)),
            "throwSpinCurve": curve((0, 0), (0.5, 360)), "landingNotifyTime": 0.305,
            "grabWobble": v2(curve((0, 0), (0.1, 0.1), (0.3, 0)), curve((0, 0), (0.1, 0.1), (0.3, 0))),
            "releaseCurve": curve((0, 1), (0.4, 0)), "squashCurve": v3(curve((0, 0), (1, 0.1)), curve((0, 0), (1, -0.1)), curve((0, 0), (1, 0.1))),
            "stretchCurve": v3(flat, flat, flat), "anchorOffsetCurve": curve((0, 0), (1, 0.2)), "anchorTiltCurve": curve((0, 0), (1, 20))})
        entries.append({"item": ref(held), "id": i + 1})
    return s.behaviour(tray_object, "HandHeldItemTray", {"entries": entries, "manageVisibility": False})


def host_pair(s, a, room):
    """Two hosts of cubes at the room's sides, the second mirrored; each has
    its Animator, a head that looks at the activity, a ball prop in its hold
    point, an unlock display item for each activity, its body's material
    cycling and a tap collider."""
    m = a["materials"]
    hosts, colliders = [], []
    props = s.game_object("Host Props", parent=room)
    ball = s.box("Host Ball", (0, 0, 0), (0.4, 0.4, 0.4), m["Ball"], props, mesh=SPHERE)
    s.objects[[o["pathID"] for o in s.objects].index(ball.go)]["fields"]["m_IsActive"] = False
    for host_id, x, sign in ((1, -6.5, 1), (2, 6.5, -1)):
        host = s.game_object("Host %d" % host_id, (x, -0.3, 0))
        collider = s.component(host, "BoxCollider", {"m_Enabled": True, "m_Center": vec(0, 1.2, 0), "m_Size": vec(1.6, 2.8, 1.2)})
        animator = s.component(host, "Animator", {"m_Enabled": True, "m_Controller": a["host controller"]})
        body = s.box("Host %d Body" % host_id, (0, 0.9, 0), (1.4, 1.8, 1.0), m["Host"], host, mesh=a["meshes"]["host body"])
        neck = s.game_object("Host %d Head" % host_id, (0, 2.1, 0), parent=host)
        s.box("Host %d Face" % host_id, (0, 0.4, 0), (1.0, 0.9, 0.9), m["Host Head"], neck)
        s.box("Present Lamp", (0, 3.0, -0.2), (0.25, 0.25, 0.25), m["Host Head"], host, mesh=SPHERE)
        hold = s.game_object("Host %d Hold Point" % host_id, (0.9, 1.2, -0.3), parent=host)
        # The hand tosses up and inward; the ball waits in the air beside
        # the host, over the stage.
        hand = s.game_object("Host %d Hand" % host_id, (0.9 * sign, 1.2, -0.3), quat_euler(-45, 90 * sign, 0), parent=host)
        catch = s.game_object("Host %d Catch Point" % host_id, (2.2 * sign, 3.0, -0.8), parent=host)
        shelf = s.game_object("Host %d Unlock Shelf" % host_id, (0, 3.4, 0), parent=host)
        # One item per activity the carousel delivers, in a row along the
        # shelf, each lighting its own property of the host's material: the
        # items draw with the body's material copy, which the material
        # cycle hands all of them.
        display_items, item_renderers = [], []
        for slot, (activity, name) in enumerate(UNLOCK_ITEMS):
            anchor = s.box("Host %d Unlock %s" % (host_id, name), ((slot - 1) * 0.6 * sign, 0, 0), (0.4, 0.4, 0.4), m["Host"], shelf,
                           mesh=a["meshes"]["unlock " + name])
            item_renderers.append(ref(anchor.renderer))
            display_items.append({"id": activity, "propertyName": "_Unlock" + name, "reactionIndex": 0, "anchor": ref(anchor.transform),
                                  "anchorParent": ref(shelf.transform), "burstRadius": 0.4})
        # Toys dropped by a host circle its waist.
        orbit = s.game_object("Host %d Orbit" % host_id, (0, 1.0, 0), parent=host)
        hosts.append(s.behaviour(host, "HostCharacter", {
            "mirrorSign": sign, "hostId": host_id, "holdPoint": ref(hold.transform),
            "headLook": {"head": ref(neck.transform), "turnLimit": 30.0, "turnRate": 4.0, "followRate": 2.0,
                         "nodCurve": curve((0, 0), (0.3, 8), (0.6, 0))},
            "fetch": {"items": [{"launchPoint": ref(hand.transform), "catchPoint": ref(catch.transform), "launchSpeed": 0.6}],
                      "propPrefab": ref(ball.go), "throwCurve": curve((0, 0), (0.8, 1)), "returnCurve": curve((0, 0), (0.8, 1)),
                      "scaleCurve": curve((0, 1), (0.8, 1), (1, 0.3)), "pan": -0.5 * sign},
            "orbitAnchor": {"anchor": ref(orbit.transform), "radius": 1.5},
            "tap": {}, "materialCycle": {"renderers": [ref(body.renderer)] + item_renderers}, "animatorModule": {"animator": ref(animator)},
            "unlockDisplay": {"firstCurve": curve((0, 0), (0.5, 1.2), (1, 1)), "repeatCurve": curve((0, 1), (0.3, 1.3), (0.6, 1)),
                              "startDelay": 0.5,
                              "items": display_items}}))
        colliders.append(ref(collider))
        s.behaviour(host, "HostThrowEventRelay", {"host": ref(hosts[-1])})
    pair = s.game_object("Host Pair", parent=room)
    return s.behaviour(pair, "HostPair", {"firstHost": ref(hosts[0]), "secondHost": ref(hosts[1])}), colliders


def creature_trio(s, a, room):
    """Three creatures (ids 1-3; the third eats by tap) in front of the
    stage, and the activity's tray of three consumable items on layers 12
    and 13, each with its collider and consume sequence."""
    m = a["materials"]
    creatures = []
    for cid, x in ((1, -3.0), (2, 0.0), (3, 3.0)):
        body = s.box("Creature %d" % cid, (x, -0.6, -2.5), (1.4, 1.1, 1.0), m["Creature %d" % cid], mesh=SPHERE, collider=True)
        glow = s.box("Creature %d Glow" % cid, (0, 0, 0.2), (1.2, 1.2, 1.2), m["Creature Glow"], body, mesh=SPHERE)
        anchor = s.game_object("Creature %d Figure Anchor" % cid, (0, 0.9, 0), parent=body)
        mouth = s.game_object("Creature %d Mouth" % cid, (0, 0.3, -0.5), parent=body)
        creatures.append(s.behaviour(body, "TrioCreature", {
            "figureAnchor": ref(anchor.transform), "glowRenderer": ref(glow.renderer), "bodyRendererA": ref(body.renderer),
            "bodyRendererB": ref(glow.renderer), "hitCollider": ref(body.collider), "creatureId": cid,
            "consumeTargets": [{"target": ref(mouth.transform), "kind": cid}], "semitones": 2 * cid}))

    def transition(c0, c1, seconds):
        return {"gradient": gradient(c0, c1), "curveA": curve((0, 0), (seconds, 1)), "curveB": curve((0, 0), (seconds, 1)),
                "duration": seconds}

    idle, lit = (0.6, 0.6, 0.6), (1.0, 0.95, 0.6)
    bump = curve((0, 1), (0.15, 1.15), (0.3, 1))
    trio_object = s.game_object("Creature Trio", parent=room)
    trio = s.behaviour(trio_object, "CreatureTrio", {
        "itemLayers": {"m_Bits": (1 << 12) | (1 << 13)}, "creature1": ref(creatures[0]), "creature2": ref(creatures[1]),
        "creature3": ref(creatures[2]),
        "nearScaleCurve": {"xCurve": bump, "scaleX": False, "yCurve": bump, "scaleY": False, "zCurve": bump},
        "touchScaleCurve": {"xCurve": bump, "scaleX": False, "yCurve": bump, "scaleY": False, "zCurve": bump},
        "highlight": {"gradient": gradient(idle, lit), "curve": curve((0, 0), (0.5, 1), (1, 0)), "duration": 1.0},
        "idleColour": colour(*idle), "flashTransition": transition(lit, idle, 0.3), "activateTransition": transition(idle, lit, 0.4),
        "arriveTransition": transition(lit, lit, 0.3), "nearTransition": transition(idle, lit, 0.3),
        "departTransition": transition(lit, idle, 0.3), "deactivateTransition": transition(lit, idle, 0.4)})

    tray_object = s.game_object("Activity Tray", (0, -1.0, -4.5))
    entries = []
    for i, x in enumerate((-2.0, 0.0, 2.0)):
        item = s.box("Tray Item %d" % (i + 1), (x, 0, 0), (0.6, 0.6, 0.6), m["Item"], tray_object, mesh=SPHERE, collider=True)
        s.objects[[o["pathID"] for o in s.objects].index(item.go)]["fields"]["m_Layer"] = 12 + i % 2
        visual = s.game_object("Tray Item %d Visual" % (i + 1), parent=item)
        fill = s.game_object("Tray Item %d Fill" % (i + 1), parent=item)
        consumable = s.behaviour(item, "ConsumableItem", {
            "kind": i + 1, "itemId": i + 1, "sizeFactor": 1.0, "consumeModule": consume_module(visual, fill, item, SIX_STEP)})
        entries.append({"item": ref(consumable), "id": i + 1})
    tray = s.behaviour(tray_object, "ItemTray", {"entries": entries, "manageVisibility": True})
    return trio, tray


def toy_character(s, a, room, effects, host_colliders):
    """The toy character at the back right of the stage: a drum with an
    opening on top (rim, inner piece, cap), its named points, and the
    play area whose two popping toys rise out of the opening one after the
    other and then circle the character (or a host they are dropped by); a
    block on the floor is the area's extra toy. The orbit space keeps the
    toys apart, out of the hosts and above the floor."""
    m, sounds = a["materials"], a["toy sounds"]
    # The stage pops up round the character as the machine delivers it; the
    # machine comes and goes above the opening.
    stage = s.game_object("Toy Stage", (4.5, -1.3, 4.0))
    character = s.game_object("Toy Character", parent=stage)
    delivery = s.game_object("Toy Delivery", (0, 4.3, 0), parent=stage)
    departure = s.game_object("Toy Departure", (0, 4.3, 0), parent=stage)
    body = s.component(character, "CapsuleCollider", {"m_Enabled": True, "m_Center": vec(0, 1.0, 0), "m_Radius": 0.9, "m_Height": 2.0,
                                                      "m_Direction": 1})
    base = s.box("Toy Base", (0, 0.6, 0), (1.8, 0.6, 1.8), m["Toy Body"], character, mesh=CYLINDER)
    top = s.box("Toy Top", (0, 1.5, 0), (1.5, 0.3, 1.5), m["Toy Top"], character, mesh=CYLINDER)
    rim = s.box("Toy Rim", (0, 1.85, 0), (1.3, 0.08, 1.3), m["Toy Rim"], character, mesh=CYLINDER)
    # The lift step scales the inner piece about one: a pivot of unit scale
    # holds its disc.
    rim_inner = s.game_object("Toy Rim Inner", (0, 1.8, 0), parent=character)
    s.box("Toy Rim Inner Disc", (0, 0, 0), (0.9, 0.06, 0.9), m["Toy Top"], rim_inner, mesh=CYLINDER)
    cap = s.box("Toy Cap", (0, 2.0, 0), (1.1, 0.3, 1.1), m["Toy Rim"], character, mesh=SPHERE)
    cap_rest = s.game_object("Toy Cap Rest", (0, 2.0, 0), parent=character)
    # Off the orbit's axis, so that a toy thrown up out of it settles onto
    # its orbit instead of hanging over the centre.
    spawn = s.game_object("Toy Spawn Point", (0.35, 1.6, -0.3), parent=character)
    neck = s.game_object("Toy Neck Base", (0, 1.8, 0), parent=character)
    launch = s.game_object("Toy Launch Point", (0, 2.0, -0.8), quat_euler(-50, 180, 0), parent=character)
    orbit = s.game_object("Toy Orbit", (0, 1.2, 0), parent=character)
    look = s.game_object("Toy Look Target", (0, 1.5, 0), parent=character)
    # Three launch slots round the rim, pointing up and out toward the
    # camera; each bumps its knob and sounds its note.
    slots = []
    for i, (x, semitones) in enumerate(((-0.5, 0), (0.0, 4), (0.5, 7))):
        point = s.game_object("Toy Launch Slot %d" % (i + 1), (x, 1.9, -0.5), quat_euler(-50, 180, 0), parent=character)
        knob = s.box("Toy Launch Knob %d" % (i + 1), (x, 1.9, -0.55), (0.15, 0.15, 0.15), m["Toy Band"], character, mesh=SPHERE)
        slots.append({"launchPoint": ref(point.transform), "bumpTarget": ref(knob.transform), "semitones": semitones})
    cue_object = s.game_object("Toy Beat", parent=room)
    cue = s.behaviour(cue_object, "BeatCue", {"interval": 0.5})
    activity = s.behaviour(character, "ToyActivity", {
        "activityId": TOY, "deliveryPoint": ref(delivery.transform), "departurePoint": ref(departure.transform),
        "lookTarget": ref(look.transform), "shadowSize": vec(2, 2, 2), "highlightRenderers": [], "revealMode": 0, "revealValue": 5,
        "progressCurve": curve((0, 0), (1, 1)), "progressStyle": 1,
        "points": {"firstPoints": {"spawnPoint": ref(spawn.transform), "neckBase": ref(neck.transform), "rim": ref(rim.transform),
                                   "rimInner": ref(rim_inner.transform), "launchPoint": ref(launch.transform)},
                   "secondPoints": {"cap": ref(cap.transform), "capRest": ref(cap_rest.transform)},
                   "thirdPoints": {"point": ref(top.transform)}, "fourthPoints": {"basePiece": ref(base.transform)}},
        "head": growing_head(s, a, character),
        "orbitAnchor": {"anchor": ref(orbit.transform), "radius": 1.4}, "soundSet": sounds["character"],
        "lidStep": {
            "grabSquashCurve": v2(curve((0, 0), (0.15, 0.1), (0.3, 0.05)), curve((0, 0), (0.15, -0.1), (0.3, -0.05))),
            "releaseSquashCurve": v2(curve((0, 1), (0.4, 0)), curve((0, 1), (0.4, 0))),
            "missTapCurve": v2(curve((0, 0), (0.1, 0.15), (0.3, -0.05), (0.5, 0)), curve((0, 0), (0.1, -0.15), (0.3, 0.05), (0.5, 0))),
            "pullResponseCurve": v2(curve((0, 0), (1, -0.2)), curve((0, 0), (1, 0.4))), "pullCurve": curve((0, 0), (1.5, 1)),
            "jitterTimeCurve": curve((0, 1), (1, 1)), "jitterAmountCurve": curve((0, 0), (1, 0.05)),
            "openScaleCurve": v2(curve((0, 0), (0.15, 0.25), (0.35, -0.1), (0.6, 0)), curve((0, 0), (0.15, -0.25), (0.35, 0.1), (0.6, 0))),
            "openBaseCurve": v2(curve((0, 0), (0.15, 0.15), (0.35, -0.05), (0.6, 0)), curve((0, 0), (0.15, -0.15), (0.35, 0.05), (0.6, 0)))},
        "liftStep": lift_step(),
        "itemArrivalStep": {}, "timedLaunchStep": {"duration": 1.0},
        "feedStep": {"feedRateCurve": curve((0, 0.5), (90, 0.35), (180, 0.2)), "chewCurve": curve((0, 1.0), (180, 0.5)),
                     "streamCurve": curve((0, 0), (1, 1)), "puffCurve": curve((0, 1), (6, 3))},
        "trioStep": {},
        "tilt": {"slots": slots, "cueSource": ref(cue),
                 "squashCurve": v2(curve((0, 0), (0.1, 0.1), (0.3, 0)), curve((0, 0), (0.1, -0.1), (0.3, 0))),
                 "bumpCurve": v2(curve((0, 0), (0.1, 0.4), (0.3, 0)), curve((0, 0), (0.1, 0.4), (0.3, 0))),
                 "leanCurve": v2(curve((0, 0), (0.2, 8), (0.6, 0)), curve((0, 0), (0.3, -3), (0.6, 0))),
                 "settleCurve": curve((0, 1), (0.5, 0)), "settleSpeed": 1.0},
        "showStep": {"variantId": TOY, "showArgument": 0, "duration": 4.0}})

    toys = []
    # Balls A and B feed the head; C, the last out, is the one the character
    # keeps when it is lifted in (the others it spits out again).
    for name, x, keep in (("Toy Ball A", -0.4, False), ("Toy Ball B", 0.4, False), ("Toy Ball C", 0.0, True)):
        node = s.game_object(name, (4.5 + x, -0.7, 4.0), parent=room)
        sphere = s.component(node, "SphereCollider", {"m_Enabled": True, "m_Radius": 0.35})
        s.box(name + " Body", (0, 0, 0), (0.7, 0.7, 0.7), m[name], node, mesh=SPHERE)
        part_a = s.box(name + " Band", (0, 0, 0), (0.78, 0.12, 0.78), m["Toy Band"], node, mesh=CYLINDER)
        part_b = s.box(name + " Knob", (0, 0.38, 0), (0.18, 0.18, 0.18), m["Toy Band"], node, mesh=SPHERE)
        toy = s.behaviour(node, "PoppingToy", {
            "shadowSize": vec(0.8, 0.3, 0.8), "hitCollider": ref(sphere), "keepWhenLifted": keep,
            "motion": {"radius": 0.4, "target": ref(character.transform), "dragSpring": 100.0, "dragDamping": 10.0,
                       "loopVolumeCurve": curve((0, 0), (2, 0), (8, 0.6)), "loopPitchCurve": curve((0, 0.8), (12, 1.4)),
                       "releaseSoundCurve": curve((0, 0), (1, 0.3), (10, 1))},
            "grabSound": sounds["grab"], "releaseSound": sounds["release"]})
        s.behaviour(node, "OrbitBodySpinner", {"partA": ref(part_a.transform), "partB": ref(part_b.transform),
                                               "wobbleCurveA": curve((0, 0), (1, 30), (2, 0)), "wobbleCurveB": curve((0, 0), (1, -30), (2, 0)),
                                               "bobCurve": curve((0, 0), (1, 1), (2, 0))})
        toys.append(toy)
    extra = floating_toy(s, a, room)
    area_object = s.game_object("Toy Play Area", parent=room)
    feedback = particles(s, a, "Toy Touch Feedback", 48, (1, 1, 1), area_object, looping=False, rate=40)
    core = particles(s, a, "Toy Pop Core", 49, (1, 0.9, 0.5), area_object, looping=False, rate=0)
    spray = particles(s, a, "Toy Pop Spray", 50, (1, 0.6, 0.9), area_object, looping=False, rate=0)
    pop = curve((0, 1), (0.6, 1.35), (1, 0))
    area = s.behaviour(area_object, "ToyPlayArea", {
        "entries": [{"toy": ref(t), "queued": True} for t in toys], "extraToy": ref(extra), "spareToy": ref(toys[2]),
        "popToyA": ref(toys[0]), "popToyB": ref(toys[1]), "depthCurves": a["toy depth"], "touchFeedbackParticles": ref(feedback),
        "burstCoreParticles": ref(core), "burstSprayParticles": ref(spray),
        "emergeScaleCurve": v2(curve((0, 0), (0.4, 1.15), (0.6, 1)), curve((0, 0), (0.3, 1.2), (0.6, 1))),
        "emergeHeightCurve": curve((0, 0), (0.6, 1.4)), "popScaleCurve": v3(pop, pop, pop), "popDuration": 0.4, "areaHalfWidth": 7.0})
    centre = s.game_object("Toy Play Area Centre", (3.0, -1.0, 2.0))
    follower = s.game_object("Balloon Follower", (4.5, 0.5, 4.0), scale=(0.8, 0.8, 0.8), parent=room, active=False)
    # The sparkles that reach the character's collider tell the item
    # arrival that the balloon has come to the head.
    particles(s, a, "Balloon Sparkles", 51, (0.8, 1, 0.6), follower, rate=30, trigger=body)
    puff = particles(s, a, "Toy Launch Puff", 52, (1, 1, 1), room, looping=False, rate=0)
    stage_puff = s.game_object("Toy Stage Puff", parent=room, active=False)
    particles(s, a, "Toy Stage Puff Burst", 53, (0.7, 1, 0.5), stage_puff, looping=False, rate=60, on_wake=True)
    final_puff = s.game_object("Toy Final Puff", parent=room, active=False)
    particles(s, a, "Toy Final Puff Burst", 54, (1, 0.9, 0.4), final_puff, looping=False, rate=90, on_wake=True)
    space_object = s.game_object("Orbit Space", (0, -1.3, 0))
    space = s.behaviour(space_object, "OrbitSpace", {
        "bodies": [ref(t) for t in toys], "dragDepthByX": curve((0, 0), (7, 1.0)), "dragDepthByY": curve((0, 1), (10, 1)),
        "settleCurve": curve((0, 0.5), (2, 2)), "bounceCurve": curve((0, 0), (0.15, 0.4), (0.3, 0)),
        "flickStrengthCurve": curve((0, 0), (1, 1), (3, 2)), "flickSpeedCurve": curve((0, 4), (1.5, 0)),
        "tapSpeedCurve": curve((0, 5), (1, 1.2)), "slowDownCurve": curve((0, 1), (12, 6))})
    return {"handRig": ref(activity), "playArea": ref(area), "orbitSpace": ref(space), "orbitReference": ref(body),
            "orbitObstacles": host_colliders, "playAreaCenter": ref(centre.transform), "floatFollower": ref(follower.transform),
            "launchPuff": ref(puff), "stagePuff": ref(stage_puff.go), "finalStagePuff": ref(final_puff.go)}


def lift_step():
    """The lift step's curves: the rim swells as a held toy nears, the toy
    is lifted into the opening in 0.8 s, bobs there, and is spat out in
    0.6 s or sinks away in 0.8 s."""
    return {
        "approachSquashCurve": v2(curve((0, 0), (0.3, 0.15), (0.6, 0.1)), curve((0, 0), (0.3, 0.03), (0.6, 0.02))),
        "awaySquashCurve": v2(curve((0, 1), (0.4, 0)), curve((0, 1), (0.4, 0))),
        "liftBulgeCurve": curve((0, 0), (0.2, 0.3), (0.8, 0.1)), "releaseBulgeCurve": curve((0, 1), (0.5, 0)),
        "proximityCurve": curve((0, 1), (1, 0)),
        "liftSquashCurve": v2(curve((0, 0), (0.3, -0.2), (0.8, -0.3)), curve((0, 0), (0.3, 0.2), (0.8, 0.1))),
        "liftCurve": curve((0, 0), (0.3, 0.7), (0.6, 1.05), (0.8, 1)), "bobCurve": curve((0, 0), (0.5, 0.15), (1, 0), (1.5, 0.15), (2, 0)),
        "releaseScaleCurve": v2(curve((0, 1), (0.4, 0)), curve((0, 1), (0.4, 0))), "releaseHeightCurve": curve((0, 0), (0.3, 1.2), (0.6, 1.8)),
        "stashCurve": curve((0, 0), (0.2, 0.2), (0.8, -1.5)),
        "hoverSquashCurve": v2(curve((0, 0), (0.5, 0.1), (1, 0.05)), curve((0, 0), (0.5, 0.02), (1, 0))),
        "hoverPushCurve": v2(curve((0, 0), (0.5, 0.08), (1, 0.04)), curve((0, 0), (0.5, -0.08), (1, -0.04))),
        "releasePushCurve": curve((0, 1), (1, 0)), "gulpPushCurve": curve((0, 1), (0.3, 1.5), (1, 0.5), (1.5, 0))}


def growing_head(s, a, character):
    """The head that grows out of the character's opening: five stage
    pieces under the head (the first shown, the others at scale 0 until
    they grow in), each a ball with an eye and two jaws whose poses and
    blend shapes the next stage morphs from; the body under it with the
    neck's four links; a wobble group of three bobbles (and an empty one);
    three anchors for the hand-held items."""
    m, h = a["materials"], a["head"]
    growth = s.game_object("Toy Growth", parent=character)
    all_clips = [c for stage in h["clips"] for c in stage.values()]
    animation = s.component(growth, "Animation", {"m_Enabled": True, "m_Animation": h["clips"][0]["idleClip"], "m_Animations": all_clips,
                                                  "m_WrapMode": 0, "m_PlayAutomatically": False})
    head = s.game_object("Toy Head", (0, 2.4, 0), parent=growth)
    stages = []
    for n in range(1, HEAD_STAGES + 1):
        size = 0.6 + 0.12 * n
        piece = s.game_object("Head Stage %d" % n, scale=(1, 1, 1) if n == 1 else (0, 0, 0), parent=head)
        s.box("Head Stage %d Ball" % n, (0, 0, 0), (size, size, size), h["Stage %d" % n], piece, mesh=SPHERE)
        s.box("Head Stage %d Eye" % n, (0, 0.12, 0.3 * size + 0.05), (0.15, 0.15, 0.15), m["Toy Band"], piece, mesh=SPHERE)
        jaws = []
        for name, y, weights in (("Top", -0.05, [12 * n, 0]), ("Bottom", jaw_height(n), [0, 12 * n])):
            jaw = s.game_object("Head Stage %d Jaw %s" % (n, name), (0, y, 0.25), scale=(0.8 + 0.05 * n,) * 3, parent=piece)
            s.component(jaw, "SkinnedMeshRenderer", {"m_Enabled": 1, "m_Materials": [m["Toy Rim"]], "m_Mesh": h["jaw"],
                                                     "m_BlendShapeWeights": weights})
            jaws.append(jaw)
        stage = dict(h["clips"][n - 1])
        stage.update({"part": ref(piece.transform), "poseRootA": ref(jaws[0].transform), "poseRootB": ref(jaws[1].transform),
                      "mouthHalfSize": {"x": 0.35 + 0.06 * n, "y": 0.3 + 0.05 * n}, "mouthHeight": 0.0, "minScale": 0.0})
        stages.append(stage)
    wobble = s.game_object("Head Wobble", (0, 0.45, 0), parent=head)
    for i, x in enumerate((-0.2, 0.0, 0.2)):
        s.box("Head Wobble Bobble %d" % (i + 1), (x, 0.1, 0), (0.15, 0.15, 0.15), m["Toy Top"], wobble, mesh=SPHERE)
    empty = s.game_object("Head Wobble Empty", (0, 0.4, 0), parent=head)
    anchors = []
    for i, (x, y) in enumerate(((-0.55, 0.0), (0.0, -0.45), (0.55, 0.0))):
        anchor = s.game_object("Head Hand Anchor %d" % (i + 1), (x, y, 0.35), parent=head)
        anchors.append({"anchor": ref(anchor.transform), "id": i + 1})
    body = s.game_object("Toy Head Body", (0, 2.0, 0), parent=growth)
    shape = s.box("Toy Head Body Shape", (0, -1.2, 0), (0.55, 1.2, 0.55), h["Toy Head Body"], body, mesh=CYLINDER)
    neck = s.game_object("Toy Neck", parent=body)
    for i in range(4):
        s.box("Toy Neck Link %d" % (i + 1), (0, 0.3 - 0.25 * i, 0), (0.4, 0.2, 0.4), h["Toy Neck"], neck, mesh=SPHERE)
    squash = lambda *k: v2(curve(*k), curve(*[(t, -v) for t, v in k]))
    return {
        "headTransform": ref(head.transform), "bodyTransform": ref(body.transform), "bodyRenderer": ref(shape.renderer),
        "neckChain": {"root": ref(neck.transform), "blendCurve": curve((0, 1), (1, 1)), "followCurve": curve((0, 20), (1, 4)),
                      "stageWidthCurve": curve((-0.34, 0), (1.34, 0.3))},
        "animation": ref(animation), "stages": stages,
        "stageGrowCurve": v2(curve((0, 0), (0.4, 1.15), (0.6, 1)), curve((0, 0), (0.4, 1.2), (0.6, 1))),
        "stageShrinkCurve": v2(curve((0, 1), (0.6, 0)), curve((0, 1), (0.6, 0))), "stageBlendCurve": curve((0, 0), (1, 1)),
        "handAnchors": anchors, "wobbleCurve": curve((-10, 1), (0, 1), (0.2, 1.4), (0.5, 0.85), (0.8, 1)),
        "gulpValueCurve": curve((0, 0), (1, 1)), "wobbleGroups": [{"root": ref(wobble.transform), "phase": 0.0},
                                                                 {"root": ref(empty.transform), "phase": 0.1}],
        "wobbleMaterial": h["Toy Head Wobble"], "chainMaterial": h["Toy Neck"], "chainRendererGroups": [{"root": ref(neck.transform)}],
        "openSquashCurve": squash((0, 0), (0.25, 0.06), (0.5, 0)), "chewSwayCurve": curve((0, 0), (1, 0.2), (2, 0)),
        "chewOffsetCurve": v2(curve((0, 0), (1, 0.05)), curve((0, 0), (1, -0.05))),
        "bodyHeightCurve": curve((0, -1.0), (0.6, 0)), "bodyWidthCurve": curve((0, 0), (0.6, 0)),
        "startSquashCurve": squash((0, 0), (0.2, 0.2), (0.5, 0)), "bobCurveA": curve((0, 0), (0.5, 0.3), (1, 0)), "bobCurveB": curve((0, 0)),
        "swayCurve": curve((0, 0), (2, 0.05), (4, 0)), "stageHeightCurve": curve((-0.34, 0.7), (1.34, 2.21)),
        "fillHeightCurve": curve((0, 0), (1, 1)), "riseCurve": curve((0, 0), (1, 1)),
        "mouthCycleCurve": squash((0, 0), (0.25, 0.1), (0.5, 0)), "stretchCurve": curve((0, 0), (3, 2.5)),
        "stretchLiftCurve": curve((-3, -1.5), (0, 0), (3, 1.5)), "distanceSquashCurve": v2(curve((0, 0), (3, -0.1)), curve((0, 0), (3, 0.2))),
        "touchPulseCurve": squash((0, 0), (0.1, 0.15), (0.3, 0)),
        "stretchWobbleCurve": curve((0, 0), (0.25, 0.2), (0.5, 0), (0.75, -0.2), (1, 0))}


def floating_toy(s, a, room):
    """The balloon: the play area's extra toy, launched out of the character
    by its launcher; it floats, glows and rises when shaken. Two bobbles
    trail it."""
    m, sounds = a["materials"], a["toy sounds"]
    node = s.game_object("Toy Balloon", (4.5, 0.5, 4.0), parent=room)
    sphere = s.component(node, "SphereCollider", {"m_Enabled": True, "m_Radius": 0.45})
    body = s.box("Toy Balloon Body", (0, 0, 0), (0.9, 1.0, 0.9), m["Toy Balloon"], node, mesh=SPHERE)
    anchor = s.game_object("Toy Balloon Anchor", (0, -0.7, 0), parent=node)
    parts = []
    for i, x in enumerate((-0.35, 0.35)):
        bobble = s.box("Toy Balloon Bobble %d" % (i + 1), (x, -0.6, 0), (0.2, 0.2, 0.2), m["Toy Band"], node, mesh=SPHERE)
        parts.append({"part": ref(bobble.transform), "reference": ref(node.transform), "followRate": 20.0, "maxLag": 0.1})
    glow = {"key0": colour(0.55, 0.85, 0.3), "key1": colour(1.0, 1.0, 0.5), "ctime0": 0, "ctime1": 65535, "atime0": 0, "atime1": 65535,
            "m_NumColorKeys": 2, "m_NumAlphaKeys": 2}
    wobble = curve((0, 0), (1, 0.1), (2, 0), (3, -0.1), (4, 0))
    return s.behaviour(node, "FloatingToy", {
        "shadowSize": vec(0.9, 0.3, 0.9), "hitCollider": ref(sphere), "anchor": ref(anchor.transform), "wobbleTarget": ref(body.transform),
        "parts": parts, "popInCurve": v2(curve((0, 0), (0.3, 1.2), (0.5, 1)), curve((0, 0), (0.3, 1.2), (0.5, 1))),
        "pathCurve": curve((0, 0), (1, 1)), "idleSquashCurve": v2(curve((0, 0), (1, 0.04), (2, 0)), curve((0, 0), (1, -0.04), (2, 0))),
        "partSwayCurve": curve((0, 1), (1, 1.1), (2, 1)), "wobbleCurve": v3(wobble, curve((0, 0), (2, 0.1), (4, 0)), wobble),
        "dragGain": 100.0, "dragDamping": 20.0, "maxSpeed": 20.0, "liftTargetSpeed": 2.0, "liftAcceleration": 3.0, "releaseDamping": 2.5,
        "colorByExcitement": glow, "responseCurve": curve((0, 0), (0.3, 0), (1, 1)), "liftCurve": curve((0, 0), (1, 1))})


def patch_globals():
    """Adds the room's script assets (and only those) to the shared files."""
    rooms.register_scripts(FIRST_ID, LAST_ID, dict(sorted(SCRIPT_ID.items(), key=lambda kv: kv[1])))
    rooms.register_scripts(MORE_FIRST_ID, MORE_LAST_ID, MORE_SCRIPT_ID)

if __name__ == "__main__":
    activity_room(shared_assets())
    patch_globals()
