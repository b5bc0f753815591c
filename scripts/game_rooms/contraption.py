#!/usr/bin/env python3
"""Adds the contraption (activity 1) to the activity room, after
scripts/game_rooms/activity_room.py and activity_toys.py have written it
(scripts/make-game-rooms runs it so): objects of path ids 9600-9899 in
game/level10.json, its tones (same ids) in game/sharedassets10.assets.json,
named in the room sound library's contraption table, and its script asset
(path id 562) in game/globalgamemanagers.assets.json. It becomes the
carousel's next variant, with a third blend shape on the carousel's meshes,
a part of the showcase figure and a variant of the show.
It replaces only its own objects, so it may run again at any time:
`scripts/game_rooms/contraption.py`.

The machine stands behind the containers' area: a body on four legs, a
handle above it with a small dome head, and three segments hanging from
the handle inside the body. Pulled up, the handle draws the segments out
one by one; spun into line, their faces turn happy; pumped, the machine
rises on its legs, walks a circle round its place and pours its jet into
the containers.
"""
import importlib.machinery
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def _module(name, path):
    loader = importlib.machinery.SourceFileLoader(name, path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


rooms = _module("make_game_rooms", os.path.join(HERE, "..", "make-game-rooms"))
Scene, curve, vec, ref, quat_euler = rooms.Scene, rooms.curve, rooms.vec, rooms.ref, rooms.quat_euler
CUBE, SPHERE, CYLINDER, DIFFUSE, EXTRA, GGM = rooms.CUBE, rooms.SPHERE, rooms.CYLINDER, rooms.DIFFUSE, rooms.EXTRA, rooms.GGM

LEVEL = "level10"
SHARED = "sharedassets10.assets"
FIRST_OBJECT_ID, LAST_OBJECT_ID = 9600, 9899
FIRST_ID, LAST_ID = 562, 562
SCRIPT_ID = {"ContraptionActivity": 562}
CONTRAPTION = 1
# The machine's place (room layout: the camera looks along +z from (0, 3, -14)).
MACHINE_AT = (0.0, -1.3, 2.2)
# Where the three segments hang from the handle, and the handle's travel.
SEGMENT_Y = [-0.575, -1.325, -2.075]
HANDLE_TOP, BODY_Y = 4.4, 1.0


def script(name):
    return {"file": GGM, "pathID": SCRIPT_ID[name]}


def colour(r, g, b, a=1.0):
    return {"r": r, "g": g, "b": b, "a": a}


def vcurve2(x, y, scale_x=False, scale_y=False):
    return {"xCurve": x, "scaleX": scale_x, "yCurve": y, "scaleY": scale_y}


def looped(*keys):
    c = curve(*keys)
    c["m_PreInfinity"] = c["m_PostInfinity"] = 1
    return c


FLAT = curve((0, 0), (1, 0))
ONE = curve((0, 1), (1, 1))
ZERO2 = vcurve2(FLAT, FLAT)

# The machine's tones: (hz, seconds, amplitude), loops marked.
TONES = {"show": (659, 0.3, 0.5), "handleGrab": (523, 0.08, 0.4), "handleRelease": (440, 0.08, 0.4),
         "whirrLoop": (147, 1.0, 0.15, "loop"), "pumpStart": (784, 0.25, 0.5), "pumpGrab": (587, 0.08, 0.4),
         "pumpRelease": (494, 0.08, 0.4), "strokeBottom": (220, 0.1, 0.5), "strokeTop": (330, 0.1, 0.5),
         "strokeNote": (880, 0.2, 0.5), "pumpLoop": (110, 1.0, 0.2, "loop"), "turnA": (392, 0.15, 0.4), "turnB": (494, 0.15, 0.4),
         "jetStart": (1047, 0.25, 0.5), "jetLoop": (196, 1.0, 0.2, "loop"), "fillDone": (1319, 0.4, 0.5),
         "footStep": (98, 0.08, 0.5), "lockSound": (262, 0.2, 0.5), "segmentTick": (1760, 0.04, 0.3),
         "segmentDip": (349, 0.1, 0.4), "segmentEntry": (698, 0.15, 0.5), "faceHappy": (1175, 0.15, 0.5),
         "faceUnhappy": (277, 0.15, 0.4), "countdownStart": (740, 0.1, 0.4), "countdownBroken": (233, 0.2, 0.4),
         "countdownTone": (440, 1.0, 0.25, "loop"), "solved": (1568, 0.5, 0.6)}


def sounds():
    """The machine's tones and sound assets in the room's shared file; the
    room sound library's contraption table names them."""
    objs = [o for o in rooms.read_file(SHARED) if not FIRST_OBJECT_ID <= o["pathID"] <= LAST_OBJECT_ID]
    s = Scene(SHARED, FIRST_OBJECT_ID)
    effects = ref(34, rooms.SHARED1)
    table = {}
    for field, tone in TONES.items():
        hz, seconds, amp = tone[:3]
        clip = s.add("AudioClip", {"m_Name": "Machine " + field}, extra={"audio": {"sine": {"hz": hz, "seconds": seconds, "amplitude": amp},
                                                                                   "loadType": 0}})
        kind = "LoopSoundAsset" if len(tone) > 3 else "OneShotSoundAsset"
        table[field] = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": rooms.script(kind),
                                                   "m_Name": "Machine " + field, "clips": [ref(clip)], "volume": 0.6,
                                                   "outputGroup": effects}), SHARED)
    library = _activity().SCRIPT_ID["LevelSoundLibrary"]
    drum = None
    for o in objs:
        f = o.get("fields") or {}
        if o["class"] == "MonoBehaviour" and f.get("m_Script", {}).get("pathID") == library:
            f["contraption"] = table
        if o["class"] == "Mesh" and o.get("mesh", {}).get("name") in ("Carousel Drum", "Carousel Core"):
            add_machine_shape(o["mesh"])
            if o["mesh"]["name"] == "Carousel Drum":
                drum = ref(o["pathID"], SHARED)
    assert s.next_id - 1 <= LAST_OBJECT_ID
    rooms.write_file(SHARED, objs + s.objects)
    return {"drum mesh": drum}


def add_machine_shape(mesh):
    """The carousel's third blend shape, "machine": the drum squat and wide
    at the bottom, like the contraption's body."""
    if any(b["name"] == "machine" for b in mesh["blendShapes"]):
        return
    v = mesh["vertices"]
    deltas = []
    for i in range(0, len(v), 3):
        x, y, z = v[i:i + 3]
        wide = 0.3 if y < 0 else -0.2
        deltas += [x * wide, -y * 0.3, z * wide]
    mesh["blendShapes"].append({"name": "machine", "frames": [{"weight": 100, "vertices": deltas}]})


def _activity():
    return _module("activity_room", os.path.join(HERE, "activity_room.py"))


class MachineScene(Scene):
    def machine(self, node, fields):
        return self.component(node, "MonoBehaviour", dict({"m_Enabled": 1, "m_Script": script("ContraptionActivity")}, **fields))


def material(s, name, rgb):
    return ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA),
                                  "m_SavedProperties": {"m_Colors": [{"first": "_Color", "second": colour(*rgb)}]}}))


def burst(s, name, node, seed, tint, sparkle, rate, looping, on_wake, size=0.15, active=True, count=60):
    system = s.component(node, "ParticleSystem", {
        "autoRandomSeed": False, "randomSeed": seed, "playOnAwake": on_wake, "looping": looping, "lengthInSec": 0.6,
        "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 0, "scalar": 0.6, "minScalar": 0.6},
                          "startSpeed": {"minMaxState": 3, "scalar": 2.5, "minScalar": 1.0},
                          "startSize": {"minMaxState": 0, "scalar": size, "minScalar": size},
                          "startColor": {"minMaxState": 0, "maxColor": colour(*tint)}, "maxNumParticles": count},
        "ShapeModule": {"enabled": True, "type": 0, "radius": {"value": 0.2, "mode": 0, "spread": 0,
                                                               "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
        "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": rate, "minScalar": rate}}})
    s.component(node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [sparkle]})
    if not active:
        s.objects[[o["pathID"] for o in s.objects].index(node.go)]["fields"]["m_IsActive"] = False
    return system


def segment(s, m, handle, i):
    """One segment: a drum hanging from the handle, its body and a face of
    two eyes with two lids each, on the side that faces the room."""
    drum = s.game_object("Machine Segment %d" % i, (0, SEGMENT_Y[i], 0), parent=handle)
    body = s.box("Machine Segment %d Body" % i, (0, 0, 0), (1.3, 0.32, 1.3), m["segments"][i], drum, mesh=CYLINDER)
    probe = s.game_object("Machine Segment %d Probe" % i, (0, -0.3, 0), parent=drum)
    face = s.box("Machine Segment %d Face" % i, (0, 0, -0.62), (0.9, 0.5, 0.12), m["face"], drum)
    features = []
    for side in (-1, 1):
        eye = s.box("Machine Segment %d Eye %d" % (i, side), (0.22 * side, 0.05, -0.5), (0.22, 0.5, 1.2), m["eye"], face, mesh=SPHERE)
        lid_a = s.box("Machine Segment %d Lid A %d" % (i, side), (0, 0.35, -0.1), (1.1, 0.35, 1.1), m["segments"][i], eye)
        lid_b = s.box("Machine Segment %d Lid B %d" % (i, side), (0, -0.35, -0.1), (1.1, 0.35, 1.1), m["segments"][i], eye)
        features.append({"featureTransform": ref(eye.transform), "secondLid": ref(lid_b.transform), "firstLid": ref(lid_a.transform)})
    return {"drum": ref(drum.transform), "index": i,
            "face": {"faceTransform": ref(face.transform), "features": features, "lidAmplitudeA": 5.0, "lidAmplitudeB": 40.0,
                     "blinkRate": 1.0},
            "body": {"bodyTransform": ref(body.transform), "probeTransform": ref(probe.transform)}}


def stack_settings(segments):
    squash = vcurve2(curve((0, 0), (1, 0.15)), curve((0, 0), (1, -0.12)))
    return {"spinDriveCurve": ONE, "angleShapeCurve": looped((0, 0), (360, 360)),
            "bobCurve": curve((0, 0), (1, 0.04), (2, 0)), "sinkCurve": curve((0, 0), (0.2, 1)), "riseCurve": curve((0, 0), (0.2, 1)),
            "overPressScaleCurve": curve((0, 1), (1, 1.15)), "overPressLiftCurve": curve((0, 0), (1, 0.1)),
            "releaseCurve": vcurve2(curve((0, 0), (0.3, 0.1), (1, 0)), curve((0, 0), (0.3, 0.1), (1, 0))),
            "speedSquash": squash, "grabSquash": vcurve2(curve((0, 0), (0.2, 0.08)), curve((0, 0), (0.2, -0.06))),
            "releaseSquash": vcurve2(curve((0, 1), (0.4, 0)), curve((0, 1), (0.4, 0))),
            "wobbleCurve": vcurve2(curve((0, 0), (0.25, 0.06), (0.5, 0), (0.75, -0.06), (1, 0)),
                                   curve((0, 0), (0.25, -0.05), (0.5, 0), (0.75, 0.05), (1, 0))),
            "levelSquash": ZERO2,
            "happyFeature": vcurve2(curve((0, 0.3), (0.2, -0.1), (0.4, 0)), curve((0, -0.3), (0.2, 0.1), (0.4, 0))),
            "unhappyFeature": vcurve2(curve((0, 1), (0.3, 1)), curve((0, 0.7), (0.3, 0.8))),
            "launchLidCurve": curve((0, 6), (0.5, 1)), "collapseLidCurve": curve((0, 1), (0.3, 6)),
            "idleLidCurve": curve((0, 10), (2, 14), (4, 10)), "unhappyLidCurve": curve((0, 0), (0.3, 0.4)),
            "happyLidCurve": curve((0, 1), (0.3, 0)), "blinkCurve": curve((-1, 1), (0, 1), (0.08, 6), (0.16, 1)),
            "segments": segments}


def handle_settings(target_point):
    pos = curve((0, 0), (1, 1))
    squash = vcurve2(curve((0, 0.2), (0.3, 0)), curve((0, -0.2), (0.3, 0)))
    return {"segmentMoveTime": 0.1, "defaultTargetCurve": curve((0, 0), (1.2, 1.2)), "targetPoint": ref(target_point.transform),
            "entryCurve1": curve((0, 0), (0.2, 1.1), (0.35, 1)), "entrySquash1": squash,
            "entryCurve2": curve((0, 0), (0.25, 1)), "entrySquash2": squash,
            "moveCurve": curve((0, 0), (1, 0.3)), "moveSquash": vcurve2(curve((0, 0), (1, 0.1)), curve((0, 0), (1, -0.1))),
            "exitCurve1": pos, "exitSquash1": ZERO2, "exitCurve2": pos, "exitSquash2": ZERO2}


def leg(s, m, column, x, z, n, floor_y):
    pivot = s.game_object("Machine Leg %d" % n, (x, 0.6, z), parent=column)
    tip = s.game_object("Machine Foot %d" % n, (0, -0.6 + floor_y, 0), parent=pivot)
    s.box("Machine Leg %d Shin" % n, (0, (-0.6 + floor_y) / 2, 0), (0.18, 0.6 - floor_y, 0.18), m["leg"], pivot)
    s.box("Machine Foot %d Pad" % n, (0, 0.05, 0), (0.4, 0.1, 0.4), m["leg"], tip)
    marker = s.game_object("Machine Foot Marker %d" % n, (MACHINE_AT[0] + x, MACHINE_AT[1], MACHINE_AT[2] + z))
    return {"legPivot": ref(pivot.transform), "footMarker": ref(marker.transform)}


def machine(ctx):
    objs = [o for o in rooms.read_file(LEVEL) if not FIRST_OBJECT_ID <= o["pathID"] <= LAST_OBJECT_ID]
    s = MachineScene(LEVEL, FIRST_OBJECT_ID)
    by_name = {o["fields"]["m_Name"]: o for o in objs if o["class"] == "GameObject"}
    sparkle = next(ref(o["pathID"], SHARED) for o in rooms.read_file(SHARED) if o["class"] == "Material" and o["fields"]["m_Name"] == "Sparkle")
    m = {"body": material(s, "Machine Body", (0.45, 0.6, 0.85)), "handle": material(s, "Machine Handle", (0.95, 0.7, 0.25)),
         "head": material(s, "Machine Head", (0.95, 0.8, 0.6)), "leg": material(s, "Machine Leg", (0.35, 0.4, 0.55)),
         "face": material(s, "Machine Face", (0.98, 0.95, 0.85)), "eye": material(s, "Machine Eye", (0.1, 0.1, 0.15)),
         "swivel": material(s, "Machine Swivel", (0.85, 0.4, 0.5)),
         "segments": [material(s, "Machine Segment %d" % i, c) for i, c in enumerate(((0.95, 0.5, 0.4), (0.5, 0.85, 0.5), (0.55, 0.6, 0.95)))]}

    # Active at load like the room's other activities: the carousel hides it
    # at the root's deferred start, which is when an activity lists the
    # modules its touches go to (an activity woken later never would).
    root = s.game_object("Contraption", MACHINE_AT)
    column = s.game_object("Machine Column", (0, 0, 0), parent=root)
    body = s.box("Machine Body", (0, BODY_Y, 0), (1.6, 1.2, 1.6), m["body"], column)
    handle = s.game_object("Machine Handle", (0, HANDLE_TOP, 0), parent=column)
    s.box("Machine Handle Bar", (0, 0.1, 0), (2.0, 0.25, 0.35), m["handle"], handle)
    s.box("Machine Handle Post", (0, -0.2, 0), (0.2, 0.5, 0.2), m["handle"], handle)
    target_point = s.game_object("Machine Press Point", (0, 0.1, 0), parent=handle)
    segments = [segment(s, m, handle, i) for i in range(3)]

    # The dome head: it sits in front of its anchor on the handle.
    anchor = s.game_object("Machine Head Anchor", (0, 0.6, 1.1), parent=handle)
    head = s.game_object("Machine Head", (MACHINE_AT[0], MACHINE_AT[1] + HANDLE_TOP + 0.8, MACHINE_AT[2]))
    face_object = s.game_object("Machine Head Face", (0, 0, 0), parent=head, scale=(0.35, 0.3, 0.35))
    face = s.component(face_object, "SkinnedMeshRenderer", {"m_Enabled": 1, "m_Materials": [m["head"]], "m_Mesh": ctx["drum mesh"],
                                                             "m_BlendShapeWeights": [0, 0, 0]})
    for side in (-1, 1):
        s.box("Machine Head Eye %d" % side, (0.15 * side, 0.05, -0.32), (0.12, 0.16, 0.08), m["eye"], head, mesh=SPHERE)
    look = s.game_object("Machine Look Target", (0, 0, -6), parent=root)

    # The swivel on its lifter at the top of the body, the jet's nozzle on it.
    lifter = s.game_object("Machine Lifter", (0, BODY_Y + 0.6, 0.55), parent=column)
    swivel = s.game_object("Machine Swivel", (0, 0.15, 0), parent=lifter)
    s.box("Machine Swivel Cap", (0, 0, 0), (0.5, 0.3, 0.5), m["swivel"], swivel, mesh=SPHERE)
    jet_mount = s.game_object("Machine Jet Mount", (0, 0.05, 0.2), parent=swivel)
    s.box("Machine Jet Spout", (0, 0, 0.25), (0.16, 0.16, 0.5), m["swivel"], jet_mount)
    nozzle = s.game_object("Machine Jet Nozzle", (0, 0, 0.5), quat_euler(-15, 0, 0), parent=jet_mount)
    sinker = s.game_object("Machine Sinker", (0, BODY_Y + 0.5, 0), parent=column)
    pump_mount = s.game_object("Machine Pump Mount", (MACHINE_AT[0], MACHINE_AT[1] + BODY_Y + 0.8, MACHINE_AT[2] - 0.55))
    pump_source = s.game_object("Machine Pump Nozzle", (0, 0.2, 0), parent=pump_mount)
    aim = s.game_object("Machine Aim Marker", (MACHINE_AT[0], MACHINE_AT[1] + 0.02, MACHINE_AT[2] - 4))

    legs = [leg(s, m, column, x, z, n, -0.3) for n, (x, z) in enumerate(((-0.6, -0.6), (0.6, -0.6), (0.6, 0.6), (-0.6, 0.6)))]

    # The effects: the pump's puffs of steam, its emitter, the segments'
    # celebration and the happy faces' sparkle.
    store = s.game_object("Machine Effects", (0, 0, 0))
    pump_node = s.game_object("Machine Pump Steam", (0, 0, 0), parent=store)
    pump = burst(s, "Machine Pump Steam", pump_node, 101, (0.9, 0.95, 1), sparkle, 20, True, False)
    top = s.game_object("Machine Top Puff", (0, 0, 0), parent=store)
    burst(s, "Machine Top Puff", top, 102, (1, 1, 1), sparkle, 60, False, True, active=False)
    bottom = s.game_object("Machine Bottom Puff", (0, 0, 0), parent=store)
    burst(s, "Machine Bottom Puff", bottom, 103, (1, 1, 1), sparkle, 60, False, True, active=False)
    celebration_node = s.game_object("Machine Celebration", (MACHINE_AT[0], MACHINE_AT[1] + 3, MACHINE_AT[2] - 1))
    celebration = burst(s, "Machine Celebration", celebration_node, 104, (1, 0.9, 0.3), sparkle, 40, True, True, active=False)
    sparkle_node = s.game_object("Machine Face Sparkle", (0, 0, 0), parent=store)
    face_sparkle = burst(s, "Machine Face Sparkle", sparkle_node, 105, (1, 1, 0.6), sparkle, 0, False, False, size=0.2)

    # The carousel comes down onto the machine's top, shrinking to its size,
    # and fades into it as the machine pops up under it.
    delivery = s.game_object("Machine Delivery", (MACHINE_AT[0], MACHINE_AT[1] + 2, MACHINE_AT[2]), scale=(0.6, 0.6, 0.6))
    six = next(o for o in objs if o["class"] == "MonoBehaviour" and o["fields"].get("m_Script", {}).get("pathID") == _activity().SCRIPT_ID["SixStepActivity"])
    flat = curve((0, 0), (1, 0))
    activity = s.machine(root, {
        "activityId": CONTRAPTION, "deliveryPoint": ref(delivery.transform), "departurePoint": ref(delivery.transform),
        "lookTarget": ref(look.transform), "shadowSize": vec(2.4, 2.4, 2.4), "highlightRenderers": [], "revealMode": 0, "revealValue": 3,
        "progressCurve": curve((0, 0), (1, 1)), "progressStyle": 1, "musicSteps": six["fields"]["musicSteps"],
        "handle": ref(handle.transform), "body": ref(body.transform), "column": ref(column.transform),
        "head": {"head": ref(head.transform), "anchor": ref(anchor.transform), "lookTarget": ref(look.transform),
                 "pullCurve": curve((0, 0), (1, 1)), "overPullCurve": curve((0, 0), (1, 0.5)), "pushCurve": curve((0, 0), (1, 1)),
                 "dropBounceCurve": curve((0, 1), (0.2, -0.2), (0.4, 0.1), (0.6, 0)), "settleCurve": curve((0, 1), (0.3, 0)),
                 "spinRateCurve": curve((0, 1), (1, 0)), "spinLiftCurve": curve((0, 1), (1, 0)), "spinTimeScaleCurve": curve((0, 1), (4, 2)),
                 "returnCurve": curve((0, 0), (0.6, 1)), "wobbleCurve": curve((0, 0), (0.3, 1), (0.6, 0)),
                 "nodCurve": curve((0, 0), (0.15, -0.5), (0.3, 0)), "scaleCurve": curve((0, 1), (1, 1.15)), "growTime": 0.2,
                 "twirlHeightCurve": curve((0, 0), (0.5, 0.4), (1, 0)), "twirlAngleCurve": curve((0, 0), (1, 1)), "twirlDuration": 0.4,
                 "reanchorAfterTwirl": True, "faceRenderer": ref(face),
                 "expressions": [{"kind": 1, "blendShapeIndex": -1}, {"kind": 2, "blendShapeIndex": 0}, {"kind": 3, "blendShapeIndex": 1}],
                 "expressionCurve": curve((0, 0), (0.3, 1), (1.5, 1), (2, 0.6)), "overPressCurve": curve((0, 0), (1, 0.2))},
        "stack": stack_settings([]),
        "walkColumn": {"legs": legs, "raiseCurve": curve((0, 0), (1, 20)), "legStretchCurve": curve((0, 1), (1, 1.4)),
                       "columnLiftCurve": curve((0, 0), (1, 0.5)), "stepLiftCurve": curve((0, 0), (0.5, 0.3), (1, 0)),
                       "stepPathCurve": curve((0, 0), (1, 1)), "stepSpeedCurve": curve((0, 0.3), (3, 0.15)),
                       "stepIntervalCurve": curve((0, 0.5), (3, 0.15)), "bobCurve": curve((0, 0), (0.25, 0.1), (0.5, 0)),
                       "beatTime": 0.25, "rollCurve": curve((0, -4), (0.25, 4), (0.5, -4)), "clockRateCurve": curve((0, 1), (3, 0.5))},
        "swivel": {"jetMount": {"mountTransform": ref(jet_mount.transform), "source": ref(nozzle.transform)},
                   "pumpMount": {"mountTransform": ref(pump_mount.transform), "source": ref(pump_source.transform)},
                   "lifter": ref(lifter.transform), "swivel": ref(swivel.transform), "sinker": ref(sinker.transform),
                   "aimMarker": ref(aim.transform), "liftCurve": curve((0, 0), (1, 0.6)), "tiltCurve": curve((0, 0), (1, 15)),
                   "stretchCurve": curve((0, 1), (1, 1.3)), "lookBlendCurve": curve((0, 0), (0.5, 1)),
                   "aimBlendCurve": curve((0, 0), (1, 1)), "spinRateCurve": ONE, "yawCurve": flat, "raiseCurve": curve((0, 0), (1, 0.8)),
                   "raiseTiltCurve": flat, "pumpClockRateCurve": ONE, "pumpBobCurve": flat, "pumpLiftCurve": flat,
                   "fillCurve": flat, "emissionCurve": curve((0, 0), (1, 1)), "yawOffset": 0.0},
        "handleStep": handle_settings(target_point),
        "alignmentStep": {"dragGain": 10.0, "coupling": [0.5, 0.3, 0.0], "solveDuration": 1.5},
        "pumpStep": {"strokeTarget": 0.5, "handleCurve": curve((0, 0), (1.2, 1.2)), "handleStiffness": 200.0, "handleDamping": 20.0,
                     "handleRestTarget": 2.7, "segmentScaleCurve": vcurve2(curve((0, 0.1), (1, -0.1)), curve((0, -0.3), (1, 0.1))),
                     "alignFillSquash": vcurve2(ONE, ONE), "alignWobble": ZERO2, "alignThreshold": curve((0, 0.3), (1, 0.6)),
                     "swivelPumpLiftCurve": curve((0, 0), (1, 0.3)), "swivelFillCurve": curve((0, 0), (1, 1)),
                     "swivelPumpClockCurve": curve((0, 1), (1, 3)), "swivelPumpBobCurve": looped((0, 0), (0.25, 0.08), (0.5, 0)),
                     "swivelEmissionCurve": curve((0, 0), (1, 1))},
        "fillStep": {"releaseTime": 0.2, "retuneTime": 0.6, "turnTime": 1.0, "lookTime": 1.4, "walkTime": 2.0, "jetTime": 2.6,
                     "yawDelay": 3.0, "swivelYawCurve": looped((0, 0), (3, 60), (6, 0), (9, -60), (12, 0)),
                     "swivelSpinRateCurve": ONE, "restWobbleCurve": looped((0, 0), (1, 0.2), (2, 0)),
                     "walkCurve": curve((0, 0), (1, 0.5), (8, 0.5)), "handleCurve": curve((0, 0), (1.2, 1.2)),
                     "handleStiffness": 200.0, "handleDamping": 20.0, "handleRestTarget": 0.5, "startAngle": 90.0,
                     "alignHighlightSquash": vcurve2(ONE, ONE)},
        "finaleStep": {"raiseCurve": curve((0, 0), (1, 0.8)), "raiseTiltCurve": curve((0, 0), (1, 10))},
        "closingStep": {"variantId": CONTRAPTION, "showArgument": 0, "duration": 4.0}})
    # The segment modules are listed in the stack; their settings in place.
    fields = s.objects[[o["pathID"] for o in s.objects].index(activity)]["fields"]
    fields["stack"]["segments"] = segments
    effects = {"innerParticles": None, "particles": ref(pump), "topPuff": ref(top.go), "bottomPuff": ref(bottom.go),
               "celebration": ref(celebration), "sparkle": ref(face_sparkle)}
    patch_room(objs, activity, effects)
    show_parts(s, objs)
    # The stage it stands on: the carousel pops an activity up by scaling
    # its parent, as it does the room's other activities on theirs.
    stage = s.game_object("Contraption Stage", MACHINE_AT)
    place_under(s, root, stage)
    assert s.next_id - 1 <= LAST_OBJECT_ID, s.next_id
    assert not {o["pathID"] for o in s.objects} & {o["pathID"] for o in objs}
    rooms.write_file(LEVEL, objs + s.objects)


def place_under(s, node, parent):
    """Moves a top-level object of this scene under another one laid out at
    its place (both were turned alike), keeping where it stands."""
    fields = s.transform_fields(node.transform)
    fields.update({"m_LocalPosition": vec(0, 0, 0), "m_LocalRotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "m_Father": ref(parent.transform)})
    s.transform_fields(parent.transform)["m_Children"].append(ref(node.transform))


def patch_room(objs, activity, effects):
    """The carousel's new variant and its third blend shape, the jet and
    effects in the room effect set's contraption record, and the containers'
    layer among the creature trio's item layers."""
    by_id = {o["pathID"]: o for o in objs}
    jet_go = next(o for o in objs if o["class"] == "GameObject" and o["fields"]["m_Name"] == "Contraption Jet")
    jet = next(c["component"] for c in jet_go["fields"]["m_Component"] if by_id[c["component"]["pathID"]]["class"] == "ParticleSystem")
    effects["innerParticles"] = jet
    carousel_script = _activity().SCRIPT_ID["VariantCarousel"]
    content_script = _activity().SCRIPT_ID["ActivityRoomContent"]
    trio_script = _activity().SCRIPT_ID["CreatureTrio"]
    item_layer = _module("activity_toys", os.path.join(HERE, "activity_toys.py")).ITEM_LAYER
    carousel_meshes = set()
    for o in objs:
        f = o.get("fields") or {}
        if o["class"] == "MonoBehaviour" and f.get("m_Script", {}).get("pathID") == carousel_script:
            carousel_meshes |= {f["skinnedMeshA"]["pathID"], f["skinnedMeshB"]["pathID"]}
            # The third variant, after the six-step activity and the toy
            # character.
            f["variants"] = [v for v in f["variants"] if v.get("propertyName") != "_VariantMachine"]
            f["variants"].append({"blendShapeIndex": 2, "propertyName": "_VariantMachine", "propertyValue": 1.0,
                                  "colorA": colour(0.45, 0.6, 0.85), "colorB": colour(0.95, 0.7, 0.25), "scale": 1.0,
                                  "activity": ref(activity)})
        if o["class"] == "MonoBehaviour" and f.get("m_Script", {}).get("pathID") == content_script:
            f["effectSet"]["activity1Effects"].update(effects)
        # In the finale the creatures take the filled containers set on them.
        if o["class"] == "MonoBehaviour" and f.get("m_Script", {}).get("pathID") == trio_script:
            f["itemLayers"]["m_Bits"] |= 1 << item_layer
    # Only the carousel's drum and core gain the machine's blend shape; other
    # skinned renderers (the toy character's head) keep their own weights.
    for pid in carousel_meshes:
        weights = by_id[pid]["fields"]["m_BlendShapeWeights"]
        if len(weights) == 2:
            weights.append(0)


def adopt(s, objs, node, parent_name, position, scale=(1, 1, 1)):
    """Hangs a new object of this scene under an object of the room's own,
    at a local place (game_object turns top-level objects, so the place is
    set again here)."""
    by_id = {o["pathID"]: o for o in objs}
    parent_go = next(o for o in objs if o["class"] == "GameObject" and o["fields"]["m_Name"] == parent_name)
    parent_tr = parent_go["fields"]["m_Component"][0]["component"]["pathID"]
    fields = s.transform_fields(node.transform)
    fields.update({"m_LocalPosition": vec(*position), "m_LocalRotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "m_LocalScale": vec(*scale),
                   "m_Father": ref(parent_tr)})
    children = by_id[parent_tr]["fields"]["m_Children"]
    children[:] = [c for c in children if not FIRST_OBJECT_ID <= c["pathID"] <= LAST_OBJECT_ID] + [ref(node.transform)]


def show_parts(s, objs):
    """The machine's part of the showcase figure (a gem on the figure's rig,
    tinted by the carousel in the machine's colour), its pose for the
    figure's copy, and the show's variant for the machine's closing show."""
    a = _activity()
    unlock = next(ref(o["pathID"], SHARED) for o in rooms.read_file(SHARED) if o["class"] == "Material" and o["fields"]["m_Name"] == "Unlock")
    part = s.game_object("Part Machine")
    adopt(s, objs, part, "Figure Rig", (0.9, 4.2, 0))
    s.box("Part Machine Gem", (0, 0, 0), (0.3, 0.3, 0.3), unlock, part, mesh=SPHERE)
    pose = s.game_object("Copy Pose Machine")
    adopt(s, objs, pose, "Copy Poses", (0, 1.2, 0), (0.4, 0.4, 0.4))
    figure_script, controller_script = a.SCRIPT_ID["ShowcaseFigure"], a.SCRIPT_ID["ShowController"]
    behaviours = [o for o in objs if o["class"] == "MonoBehaviour"]
    figure = next(o for o in behaviours if o["fields"]["m_Script"]["pathID"] == figure_script)["fields"]
    figure["parts"] = [p for p in figure["parts"] if p["activityId"] != CONTRAPTION]
    figure["parts"].append({"partObject": ref(part.transform), "activityId": CONTRAPTION, "creatureId": 0})
    figure["copyPoses"] = [p for p in figure["copyPoses"] if p["activityId"] != CONTRAPTION]
    figure["copyPoses"].append({"pose": ref(pose.transform), "activityId": CONTRAPTION})
    controller = next(o for o in behaviours if o["fields"]["m_Script"]["pathID"] == controller_script)
    holder = next(o for o in objs if o["pathID"] == controller["fields"]["m_GameObject"]["pathID"])
    first = next(o for o in behaviours if o["pathID"] == controller["fields"]["variants"][0]["pathID"])
    variant = s.add("MonoBehaviour", {"m_GameObject": ref(holder["pathID"]), "m_Enabled": 1,
                                      "m_Script": {"file": GGM, "pathID": a.SCRIPT_ID["ShowVariant"]}, "variantId": CONTRAPTION,
                                      "colour": colour(0.45, 0.6, 0.85, 0.45), "fadeDuration": 2.0, "items": first["fields"]["items"]})
    holder["fields"]["m_Component"] = [c for c in holder["fields"]["m_Component"] if not FIRST_OBJECT_ID <= c["component"]["pathID"] <= LAST_OBJECT_ID]
    holder["fields"]["m_Component"].append({"component": ref(variant)})
    variants = controller["fields"]["variants"]
    controller["fields"]["variants"] = [v for v in variants if not FIRST_OBJECT_ID <= v["pathID"] <= LAST_OBJECT_ID] + [ref(variant)]


def patch_globals():
    rooms.register_scripts(FIRST_ID, LAST_ID, SCRIPT_ID)


if __name__ == "__main__":
    machine(sounds())
    patch_globals()
