#!/usr/bin/env python3
"""Adds the activity room's small toys and props to its description, after
scripts/game_rooms/activity_room.py has written the room (scripts/make-game-rooms
runs it so): objects of path ids 9200-9499 in game/level10.json, their tones
and sounds (same ids) in game/sharedassets10.assets.json, named in the room's
sound library, and their script assets (path ids 545-579) in
game/globalgamemanagers.assets.json. It replaces only its own objects, so it
may run again at any time: `scripts/game_rooms/activity_toys.py`.

Up on the left a ring of five spinners stands round its hub: a tap whirls
one and turns the ring on a step. Up on the right three lines run through
turning points; a tap on a point switches them all off or on again. Beside
the skip button a flap turns to its next angle on each tap. A sparkle flies
across the top of the back wall now and then, a flower bobs on its stretchy
stem, a frame-rate graph sits in the top left corner of the view, and one
clip drives the colours of five of these props through a set of gradients.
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
CUBE, SPHERE, CYLINDER, QUAD, DIFFUSE, EXTRA, GGM = rooms.CUBE, rooms.SPHERE, rooms.CYLINDER, rooms.QUAD, rooms.DIFFUSE, rooms.EXTRA, rooms.GGM

LEVEL = "level10"
SHARED = "sharedassets10.assets"
FIRST_OBJECT_ID, LAST_OBJECT_ID = 9200, 9599
# The props' objects after the toys' and the containers'.
FIRST_PROP_ID = 9500
FIRST_ID, LAST_ID = 545, 579
SCRIPTS = ["GradientMaterialColours", "TrailFlyer", "SpinnerRing", "SpinnerRingItem", "ToggleLineSet", "TapAngleCycler",
           "CameraViewportAnchor", "CameraDepthAnchor", "StretchBetween", "SineBob", "FrameRateGraph"]
# The stacking containers' scripts take the contraption's ids.
CONTRAPTION_SCRIPTS = ["StackingItem", "StackingItemArea", "ParticleColorCourier", "LookAtController", "TouchAnimationPlayer",
                       "FocusOnRootAnchor"]
SCRIPT_ID = {name: FIRST_ID + i for i, name in enumerate(SCRIPTS)}
SCRIPT_ID.update({name: 556 + i for i, name in enumerate(CONTRAPTION_SCRIPTS)})
assert max(SCRIPT_ID.values()) <= LAST_ID
LIBRARY_SCRIPT = "LevelSoundLibrary"

# Where the toys stand, in the room's layout (the camera looks along +z from
# (0, 3, -14)): the ring up on the left, the lines up on the right, the flap
# left of the skip button, the flower between the left host and the carousel.
RING_HUB = (-8.4, 5.8, 4.0)
RING_RADIUS = 1.7
LINES_AT = (8.2, 5.6, 4.5)
FLAP_AT = (5.6, 8.4, 2.0)
FLYER_AT = (0.0, 8.9, 5.4)
FLOWER_AT = (-5.5, -1.3, 4.5)
FLAP_ANGLES = [0.0, 60.0, -60.0]


def script(name):
    return {"file": GGM, "pathID": SCRIPT_ID[name]}


def colour(r, g, b, a=1.0):
    return {"r": r, "g": g, "b": b, "a": a}


def gradient(*keys):
    """A gradient through up to eight (time, (r, g, b)) keys, opaque."""
    out = {"m_NumColorKeys": len(keys), "m_NumAlphaKeys": 2, "atime0": 0, "atime1": 65535}
    for i, (t, c) in enumerate(keys):
        out["key%d" % i] = colour(*c)
        out["ctime%d" % i] = int(round(t * 65535))
    return out


class ToyScene(Scene):
    def toy(self, node, name, fields=None):
        return self.component(node, "MonoBehaviour", dict({"m_Enabled": 1, "m_Script": script(name)}, **(fields or {})))


def sounds():
    """The toys' tones and sounds, appended to the room's shared file; the
    room's sound library names them."""
    objs = [o for o in rooms.read_file(SHARED) if not FIRST_OBJECT_ID <= o["pathID"] <= LAST_OBJECT_ID]
    s = Scene(SHARED, FIRST_OBJECT_ID)
    tones = {"spinnerTap": ("Spinner Tap", 1661, 0.2, 0.5), "lineToggle": ("Line Toggle", 1865, 0.2, 0.5),
             "angleStepEven": ("Flap Even", 2093, 0.2, 0.5), "angleStepOdd": ("Flap Odd", 1760, 0.2, 0.5)}
    effects = ref(34, rooms.SHARED1)
    named = {}
    for field, (name, hz, seconds, amp) in tones.items():
        clip = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": seconds, "amplitude": amp}, "loadType": 0}})
        named[field] = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": rooms.script("OneShotSoundAsset"),
                                                    "m_Name": name, "clips": [ref(clip)], "volume": 0.6, "outputGroup": effects}), SHARED)
    library = _activity().SCRIPT_ID[LIBRARY_SCRIPT]
    for o in objs:
        if o["class"] == "MonoBehaviour" and (o.get("fields") or {}).get("m_Script", {}).get("pathID") == library:
            o["fields"].update(named)
    # The containers' sounds, and the materials their fill and the jet's
    # trail share (each renderer takes its own copy).
    item_tones = {"releaseSound": ("Items Release", 523, 0.3), "wakeSound": ("Item Wake", 659, 0.15), "grabSound": ("Item Grab", 784, 0.1),
                  "dropSound": ("Item Drop", 587, 0.12), "landSound": ("Item Land", 330, 0.15), "pourSound": ("Item Pour", 988, 0.12)}
    item_sounds = {}
    for field, (name, hz, seconds) in item_tones.items():
        clip = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": seconds, "amplitude": 0.5}, "loadType": 0}})
        item_sounds[field] = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": rooms.script("OneShotSoundAsset"),
                                                         "m_Name": name, "clips": [ref(clip)], "volume": 0.6, "outputGroup": effects}), SHARED)
    shared = {"item sounds": item_sounds,
              "bodies": [ref(s.add("Material", {"m_Name": "Container %d" % i, "m_Shader": ref(DIFFUSE, EXTRA),
                                                "m_SavedProperties": {"m_Colors": [{"first": "_Color", "second": colour(*c[4])}]}}), SHARED)
                         for i, c in enumerate(CONTAINERS)],
              "fill": ref(s.add("Material", {"m_Name": "Container Fill", "m_Shader": ref(DIFFUSE, EXTRA),
                                             "m_SavedProperties": {"m_Colors": [{"first": "_Color", "second": colour(0.9, 0.9, 0.9)}]}}), SHARED),
              "trail": ref(s.add("Material", {"m_Name": "Jet Trail", "m_Shader": None,
                                              "m_SavedProperties": {"m_Colors": [{"first": "_Color", "second": colour(1, 1, 1)}],
                                                                    "m_Floats": [{"first": "_FillHeight", "second": 0}]}}), SHARED)}
    shared["figure tap"] = named_tone(s, "Figure Tap", 1397, 0.2, effects)
    shared["clips"] = figure_clips(s)
    # The trail's shader fades it below the height the courier sets (added
    # last, so that no other asset's path id moves).
    trail = next(o for o in s.objects if o["pathID"] == shared["trail"]["pathID"])
    trail["fields"]["m_Shader"] = ref(s.add("Shader", None, extra={"shader": "shaders/JetTrail.json"}), SHARED)
    assert s.next_id - 1 <= LAST_OBJECT_ID
    rooms.write_file(SHARED, objs + s.objects)
    return shared


def named_tone(s, name, hz, seconds, effects):
    clip = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": seconds, "amplitude": 0.5}, "loadType": 0}})
    return ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": rooms.script("OneShotSoundAsset"),
                                       "m_Name": name, "clips": [ref(clip)], "volume": 0.6, "outputGroup": effects}), SHARED)


def figure_clips(s):
    """The small figure's clips: a hop, two sways back to rest, and a wave
    of its arm on a layer of its own."""
    def clip(name, path, keys):
        return ref(s.add("AnimationClip", {"m_Name": name, "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": 1,
                                           "m_PositionCurves": [rooms.vcurve(path, keys)]}), SHARED)
    body = "Small Figure Body"
    return {"reaction": clip("Figure Hop", body, [(0, (0, 0.5, 0)), (0.25, (0, 1.1, 0)), (0.5, (0, 0.5, 0))]),
            "first return": clip("Figure Sway", body, [(0, (0, 0.5, 0)), (0.3, (0.15, 0.5, 0)), (0.6, (0, 0.5, 0))]),
            "second return": clip("Figure Settle", body, [(0, (0, 0.5, 0)), (0.2, (0, 0.45, 0)), (0.4, (0, 0.5, 0))]),
            "layer": clip("Figure Wave", "Small Figure Arm", [(0, (0.15, 0, 0)), (0.2, (0.15, 0.3, 0)), (0.4, (0.15, 0, 0))])}


def _activity():
    return _module("activity_room", os.path.join(HERE, "activity_room.py"))


def material(s, name, rgb, extra_colours=()):
    cols = [{"first": "_Color", "second": colour(*rgb)}] + [{"first": k, "second": colour(*v)} for k, v in extra_colours]
    return ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {"m_Colors": cols}}))


def sparkles(s, name, node, seed, tint, sparkle, rate, size):
    system = s.component(node, "ParticleSystem", {
        "autoRandomSeed": False, "randomSeed": seed, "playOnAwake": False, "looping": False, "lengthInSec": 0.5,
        "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 0, "scalar": 0.6, "minScalar": 0.6},
                          "startSpeed": {"minMaxState": 3, "scalar": 2.5, "minScalar": 1.0},
                          "startSize": {"minMaxState": 0, "scalar": size, "minScalar": size},
                          "startColor": {"minMaxState": 0, "maxColor": colour(*tint)}, "maxNumParticles": 60},
        "ShapeModule": {"enabled": True, "type": 0, "radius": {"value": 0.2, "mode": 0, "spread": 0,
                                                               "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
        "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": rate, "minScalar": rate}}})
    s.component(node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [sparkle]})
    return system


def spinner_ring(s, m, sparkle):
    ring = s.game_object("Spinner Ring", RING_HUB)
    hub = s.box("Spinner Hub", (0, 0, 0), (0.4, 0.9, 0.4), m["hub"], ring, mesh=CYLINDER)
    facer = s.box("Spinner Hub Face", (0, 1.1, 0), (0.5, 0.5, 0.5), m["hub"], ring, mesh=SPHERE)
    turner = s.box("Spinner Step Turner", (0, -0.9, 0), (1.2, 0.12, 0.25), m["spinner b"], ring)
    items = []
    for i in range(5):
        a = 2 * math.pi * i / 5
        node = s.game_object("Spinner %d" % i, (RING_RADIUS * math.sin(a), 0.2, -RING_RADIUS * math.cos(a)), parent=ring)
        s.component(node, "BoxCollider", {"m_Enabled": True, "m_Size": vec(1.1, 1.5, 1.1)})
        pivot = s.game_object("Spinner %d Pivot" % i, parent=node)
        part_a = s.box("Spinner %d Blade A" % i, (0, 0.35, 0), (1.3, 0.2, 0.35), m["spinner a"], pivot)
        part_b = s.box("Spinner %d Blade B" % i, (0, -0.25, 0), (0.9, 0.2, 0.35), m["spinner b"], pivot)
        burst = sparkles(s, "Spinner %d Puff" % i, s.game_object("Spinner %d Puff" % i, parent=node), 70 + i, (1, 0.9, 0.5), sparkle, 0, 0.8)
        items.append(ref(s.toy(node, "SpinnerRingItem", {
            "pivot": ref(pivot.transform), "targetYaw": 72.0 * i, "burst": ref(burst), "baseSpinA": 10.0, "spinA": 10.0,
            "spinnerA": ref(part_a.transform), "baseSpinB": 15.0, "spinB": 15.0, "spinnerB": ref(part_b.transform),
            "bobAmplitude": 0.12, "bobFrequency": 2.0 + 0.3 * i, "stepAngle": 45.0,
            "popCurve": curve((0, 1), (0.15, 1.35), (0.5, 0.9), (1.0, 1.0))})))
    s.toy(ring, "SpinnerRing", {"hub": ref(hub.transform), "turnCurve": curve((0, 0), (1, 1)), "items": items,
                                "hubFacer": ref(facer.transform), "stepTurner": ref(turner.transform)})
    return ring


def toggle_lines(s, m, sparkle):
    node = s.game_object("Toggle Lines", LINES_AT)
    puff = s.game_object("Line Tap Puff", parent=node)
    puff_system = sparkles(s, "Line Tap Puff", puff, 80, (0.6, 1, 0.9), sparkle, 40, 0.3)
    lines = []
    for i in range(3):
        points, places = [], []
        for k in range(4):
            at = (-1.8 + 1.2 * k, 1.4 - 1.2 * i + (0.35 if k % 2 else -0.35), 0)
            points.append(ref(s.box("Line %d Point %d" % (i, k), at, (0.28, 0.28, 0.28), m["point"], node).transform))
            places.append(vec(-(LINES_AT[0] + at[0]), LINES_AT[1] + at[1], -(LINES_AT[2] + at[2])))
        if i < 2:
            lines.append({"lineObject": None, "line": None, "points": points})
            continue
        # The last line comes with its carrier, and its chain has a gap the
        # set-up and the points' turning leave out: the gap's place is given.
        carrier = s.game_object("Line 2", parent=node)
        line = s.component(carrier, "LineRenderer", {"m_Enabled": 1, "m_CastShadows": 0, "m_ReceiveShadows": False, "m_Materials": [m["line"]],
                                                     "m_Positions": places + [places[-1]], "m_UseWorldSpace": True,
                                                     "m_Parameters": {"widthMultiplier": 0.12}})
        lines.append({"lineObject": ref(carrier.go), "line": ref(line), "points": points + [None]})
    return ref(s.toy(node, "ToggleLineSet", {"tapParticles": ref(puff_system), "lines": lines, "lineMaterial": m["line"],
                                             "lineWidth": 0.12, "linesOn": True}))


def flap(s, m):
    node = s.game_object("Angle Flap", FLAP_AT)
    collider = s.component(node, "BoxCollider", {"m_Enabled": True, "m_Size": vec(1.4, 1.4, 0.6)})
    hinge = s.game_object("Angle Flap Hinge", parent=node)
    s.box("Angle Flap Leaf", (0, -0.45, 0), (1.2, 0.9, 0.12), m["flap"], hinge)
    s.box("Angle Flap Pin", (0, 0, 0), (0.2, 1.4, 0.2), m["hub"], node, rotation=quat_euler(0, 0, 90), mesh=CYLINDER)
    return s.toy(node, "TapAngleCycler", {"hitCollider": ref(collider), "turnedTransform": ref(hinge.transform),
                                          "rotateCurve": curve((0, 0), (0.35, 1.1), (0.6, 0.97), (1.0, 1.0)), "angles": FLAP_ANGLES,
                                          "angleIndex": 0})


def trail_flyer(s, m, facing):
    rig = s.game_object("Trail Flyer", FLYER_AT)
    flyer = s.box("Trail Flyer Spark", (0, 0, 0), (1, 1, 1), m["spark"], rig, mesh=SPHERE)
    trail = s.component(flyer, "TrailRenderer", {"m_Enabled": 1, "m_CastShadows": 0, "m_ReceiveShadows": False, "m_Materials": [m["spark"]],
                                                 "m_Time": 0.5, "m_MinVertexDistance": 0.05,
                                                 "m_Parameters": {"widthMultiplier": 0.25, "colorGradient": gradient(
                                                     (0, (1, 1, 0.7)), (1, (1, 0.6, 0.3)))}})
    s.toy(rig, "TrailFlyer", {"flyer": ref(flyer.transform), "trailRenderer": ref(trail), "flightTimeMin": 1.2, "flightTimeMax": 1.8,
                              "pauseMin": 1.0, "pauseMax": 2.5, "heightMin": 0.2, "heightMax": 0.7, "widthMin": 8.0, "widthMax": 12.0,
                              "trailWidth": 0.3, "sizeCurve": curve((0, 0), (0.2, 0.35), (0.8, 0.35), (1, 0)),
                              "facingReference": ref(facing.transform), "yawOffsetMin": -8.0, "yawOffsetMax": 8.0})
    return rig


def flower(s, m):
    base = s.game_object("Flower", FLOWER_AT)
    stretch = s.game_object("Flower Stem Part", parent=base)
    s.box("Flower Stem", (0, 0.5, 0), (0.12, 0.5, 0.12), m["stem"], stretch, mesh=CYLINDER)
    stretch_fields = s.transform_fields(stretch.transform)
    stretch_fields["m_LocalScale"] = vec(1, 2.6, 1)
    bob = s.game_object("Flower Bob", (FLOWER_AT[0], FLOWER_AT[1] + 2.6, FLOWER_AT[2]))
    s.toy(bob, "SineBob", {"amplitude": 0.35, "frequency": math.pi})
    head = s.box("Flower Head", (FLOWER_AT[0], FLOWER_AT[1] + 2.6, FLOWER_AT[2]), (0.7, 0.7, 0.7), m["flower"], mesh=SPHERE)
    s.toy(base, "StretchBetween", {"endPoint": ref(head.transform), "reference": ref(bob.transform), "stretchPart": ref(stretch.transform)})
    return head


def frame_graph(s, m, camera):
    # The prop's world z is its viewport depth: seven units in front of the
    # camera (at world z 14), in the top left corner.
    node = s.box("Frame Rate Graph", (0, 0, -7.0), (1.6, 0.6, 1), m["graph"], mesh=QUAD)
    # The rooms' cameras look along world -z: one unit right on screen is
    # one unit towards world -x.
    s.toy(node, "CameraViewportAnchor", {"offsetX": -1.2, "offsetY": -0.6, "viewCamera": camera, "snapToPixels": True,
                                         "anchorX": 0, "anchorY": 2, "refreshInEditor": True})
    s.toy(node, "FrameRateGraph", {"sampleCount": 99, "frameInterval": 5})
    return node


def colour_driver(s, m):
    node = s.game_object("Toy Colours")
    sets = []
    for shift in (0.0, 0.5):
        def g(c0, c1, c2):
            keys = [(0.0, c0), (0.5, c1), (1.0, c2)]
            return gradient(*[(t, c) for t, c in keys]) if not shift else gradient(*[(t, c) for t, c in reversed([(1 - t, c) for t, c in keys])])
        sets.append({"gradient0": g((1, 0.4, 0.4), (0.4, 1, 0.4), (0.4, 0.4, 1)), "gradient1": g((0.4, 0.9, 1), (1, 0.9, 0.4), (0.9, 0.4, 1)),
                     "gradient2": g((0.95, 0.75, 0.3), (0.5, 0.85, 0.5), (0.95, 0.75, 0.3)),
                     "gradient3": g((1, 0.5, 0.7), (1, 0.85, 0.3), (0.6, 0.5, 1))})
    behaviour = s.toy(node, "GradientMaterialColours", {"materialA": m["line"], "materialB": m["flap"], "materialC": m["flower"],
                                                        "materialD": m["stem"], "materialE": m["hub"], "setIndex": 0, "gradientTime": 0.0,
                                                        "gradientSets": sets})
    clip = ref(s.add("AnimationClip", {"m_Name": "Toy Colours", "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": 2,
                                       "m_FloatCurves": [{"curve": curve((0, 0), (4, 1), (8, 0)), "attribute": "gradientTime", "path": "",
                                                          "classID": 114, "script": script("GradientMaterialColours")}]}))
    s.component(node, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_WrapMode": 2,
                                    "m_PlayAutomatically": True})
    return behaviour


# The containers' area stands in front of the stage (layout: the camera
# looks along +z from (0, 3, -14)); the launcher over the stage throws them
# out towards the camera. Five containers of three sizes, each a body, a
# fill inside it (its pivot) and a box collider fitted to the body; a full
# fill rises over the body's rim, so a filled container shows its colour.
ITEM_CENTRE = (0.0, -1.3, -1.0)
ITEM_LAUNCHER = (0.0, 0.6, 0.5)
ITEM_LAYER = 14
# No two are the same size: thrown out, they land on one point, and the
# finger's cast must find the same one first in every run.
CONTAINERS = [  # (radius, height, capacity, pitch, colour)
    (0.55, 0.9, 3, 0, (0.95, 0.45, 0.4)), (0.45, 0.8, 3, 2, (0.45, 0.75, 0.95)), (0.44, 0.78, 2, 4, (0.95, 0.85, 0.35)),
    (0.35, 0.7, 2, 5, (0.55, 0.9, 0.5)), (0.34, 0.68, 1, 7, (0.8, 0.55, 0.95))]


def drops(s, name, node, shared, sparkle):
    system = s.component(node, "ParticleSystem", {
        "autoRandomSeed": False, "randomSeed": 91, "playOnAwake": False, "looping": True, "lengthInSec": 1.0,
        "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 0, "scalar": 0.8, "minScalar": 0.8},
                          "startSpeed": {"minMaxState": 0, "scalar": 1.0, "minScalar": 1.0},
                          "startSize": {"minMaxState": 0, "scalar": 0.15, "minScalar": 0.15},
                          "gravityModifier": {"minMaxState": 0, "scalar": 1.0, "minScalar": 1.0},
                          "startColor": {"minMaxState": 0, "maxColor": colour(1, 1, 1)}, "maxNumParticles": 40},
        "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": 0, "minScalar": 0}}})
    s.component(node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [sparkle]})
    return system


def stacking_items(s, shared, sparkle):
    centre = s.game_object("Stacking Item Area", ITEM_CENTRE)
    launcher = s.game_object("Item Launcher", ITEM_LAUNCHER)
    pour = s.game_object("Item Pour Drops", ITEM_CENTRE)
    pour_drops = drops(s, "Item Pour Drops", pour, shared, sparkle)
    flat, one = curve((0, 0), (90, 0)), curve((0, 1), (90, 1))
    entries, items, colliders = [], [], []
    for i, (radius, height, capacity, pitch, _) in enumerate(CONTAINERS):
        # Parked in a row along the back of the area until thrown out.
        root = s.game_object("Stacking Item %d" % i, (-2.4 + 1.2 * i, ITEM_CENTRE[1], ITEM_CENTRE[2] + 1.5), layer=ITEM_LAYER)
        collider = s.component(root, "BoxCollider", {"m_Enabled": True, "m_Center": vec(0, height / 2, 0), "m_Size": vec(2 * radius, height, 2 * radius)})
        body = s.box("Stacking Item %d Body" % i, (0, height / 2, 0), (2 * radius, height / 2, 2 * radius), shared["bodies"][i], root, mesh=CYLINDER)
        fill = s.box("Stacking Item %d Fill" % i, (0, height * 0.45, 0), (1.7 * radius, height * 0.42, 1.7 * radius), shared["fill"], root,
                     mesh=CYLINDER)
        item = s.toy(root, "StackingItem", {
            "hitCollider": ref(collider),
            "fill": {"pivot": ref(fill.transform), "capacity": capacity, "widthByTilt": one, "liftByTilt": flat,
                     "scaleByFullness": curve((0, 0.05), (1, 1.2))},
            "parts": {"parts": [ref(body.go), ref(fill.go)]},
            "consume": _activity().consume_module(body, fill, Collidable(collider), 1),
            "liftCurve": curve((0, ITEM_CENTRE[1]), (0.25, ITEM_CENTRE[1] + 0.9)),
            "fallCurve": curve((0, 1), (0.12, 0), (0.2, 0.08), (0.3, 0)),
            "launchSpinCurve": curve((0, 0), (0.6, 360)), "launchHeightCurve": curve((0, 1), (0.3, 2.5), (0.6, 0)),
            "launchMoveCurve": curve((0, 1), (0.6, 0)), "launchScaleCurve": curve((0, 1), (0.3, 0), (0.6, 0)),
            "hoverTiltCurve": curve((0, 0), (0.2, 12), (0.4, 0)), "hoverHeightCurve": curve((0, 0), (0.2, 0.25), (0.4, 0))})
        entries.append({"item": ref(item), "capacity": capacity, "pivotHeight": height * 0.6, "widthScale": 1.0, "pitchSemitones": pitch})
        items.append(ref(item))
        colliders.append(ref(collider))
    area = s.toy(centre, "StackingItemArea", {"entries": entries, "itemLayer": ITEM_LAYER, "enabled": False})
    # The contraption's jet: its drops fill the container they fall into.
    jet = s.game_object("Contraption Jet", (0.0, 2.0, -1.0), quat_euler(90, 0, 0))
    trigger = {"enabled": True, "inside": 0, "outside": 0, "enter": 2, "exit": 0, "radiusScale": 1.0}
    trigger.update({"collisionShape%d" % k: c for k, c in enumerate(colliders)})
    system = s.component(jet, "ParticleSystem", {
        "autoRandomSeed": False, "randomSeed": 92, "playOnAwake": False, "looping": True, "lengthInSec": 1.0,
        "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 0, "scalar": 1.5, "minScalar": 1.5},
                          "startSpeed": {"minMaxState": 0, "scalar": 5.5, "minScalar": 5.5},
                          "startSize": {"minMaxState": 0, "scalar": 0.2, "minScalar": 0.2},
                          "gravityModifier": {"minMaxState": 0, "scalar": 1.0, "minScalar": 1.0},
                          "startColor": {"minMaxState": 0, "maxColor": colour(0.3, 0.8, 1)},
                          "maxNumParticles": 80},
        "ShapeModule": {"enabled": True, "type": 4, "angle": 4, "radius": {"value": 0.05, "mode": 0, "spread": 0,
                                                                         "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
        "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": 12, "minScalar": 12}},
        # Each drop draws a short streak in the trail material, in its colour.
        "TrailModule": {"enabled": True, "ratio": 1.0, "lifetime": {"minMaxState": 0, "scalar": 0.15, "minScalar": 0.15},
                        "minVertexDistance": 0.05, "worldSpace": True, "dieWithParticles": True, "inheritParticleColor": True,
                        "widthOverTrail": {"minMaxState": 0, "scalar": 0.12, "minScalar": 0.12}},
        "TriggerModule": trigger})
    s.component(jet, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [sparkle, shared["trail"]]})
    s.toy(jet, "ParticleColorCourier", {"particleSystem": ref(system), "containers": items})
    return {"stackingArea": ref(area), "stackingParts": {"areaCentre": ref(centre.transform), "launcher": ref(launcher.transform), "obstacles": [],
                                                          "sounds": shared["item sounds"], "pourPrefab": ref(pour_drops),
                                                          "pourDrops": ref(pour_drops)}}


FIGURE_AT = (4.5, -1.3, -3.0)
FOCUS_ANCHOR_AT = (8.0, 1.0, -2.0)


def props(shared, camera_transform, objs):
    """The small figure that reacts to a tap, and the prop that follows the
    room's focus anchor."""
    s = ToyScene(LEVEL, FIRST_PROP_ID)
    m = {"figure": material(s, "Small Figure", (0.5, 0.75, 0.95)), "prop": material(s, "Focus Prop", (0.95, 0.6, 0.8))}
    clips = shared["clips"]
    node = s.game_object("Small Figure", FIGURE_AT)
    collider = s.component(node, "BoxCollider", {"m_Enabled": True, "m_Center": vec(0, 0.8, 0), "m_Size": vec(1.0, 1.6, 0.8)})
    body = s.box("Small Figure Body", (0, 0.5, 0), (0.6, 0.8, 0.5), m["figure"], node)
    head = s.box("Small Figure Head", (0, 0.8, 0), (0.8, 0.6, 0.9), m["figure"], body, mesh=SPHERE)
    arm = s.box("Small Figure Arm", (0.15, 0, 0), (0.3, 0.12, 0.12), m["figure"], body)
    animation = s.component(node, "Animation", {"m_Enabled": True, "m_Animation": clips["reaction"], "m_WrapMode": 0,
                                                "m_Animations": [clips["reaction"], clips["first return"], clips["second return"]],
                                                "m_PlayAutomatically": False})
    layer_animation = s.component(body, "Animation", {"m_Enabled": True, "m_Animation": clips["layer"], "m_Animations": [clips["layer"]],
                                                      "m_WrapMode": 0, "m_PlayAutomatically": False})
    look = s.toy(node, "LookAtController", {"head": ref(head.transform), "target": camera_transform, "weight": 1.0})
    s.toy(node, "TouchAnimationPlayer", {"touchCollider": ref(collider), "touchAnimation": ref(animation), "touchPriority": 8,
                                         "dragHandOverDistance": 0.05, "claimTouches": True, "reactionClip": clips["reaction"],
                                         "firstReturnClip": clips["first return"], "secondReturnClip": clips["second return"],
                                         "fadeTime": 0.1, "layerClip": clips["layer"], "mixingTransform": ref(arm.transform), "layer": 1,
                                         "touchSound": shared["figure tap"], "layerAnimation": ref(layer_animation),
                                         "lookAtComponent": ref(look)})
    anchor = s.game_object("Focus Anchor", FOCUS_ANCHOR_AT)
    prop = s.box("Focus Prop", FOCUS_ANCHOR_AT, (0.5, 0.5, 0.5), m["prop"], mesh=SPHERE)
    s.toy(prop, "FocusOnRootAnchor", {"focus": {}, "focusOffset": vec(3.85, -0.7, -1.6)})
    assert s.next_id - 1 <= LAST_OBJECT_ID, s.next_id
    return s.objects, {"focusAnchor": ref(anchor.transform)}


def toys(shared):
    objs = [o for o in rooms.read_file(LEVEL) if not FIRST_OBJECT_ID <= o["pathID"] <= LAST_OBJECT_ID]
    s = ToyScene(LEVEL, FIRST_OBJECT_ID)
    by_name = {}
    for o in objs:
        if o["class"] == "GameObject":
            by_name[o["fields"]["m_Name"]] = o
    camera_go = by_name["Main Camera"]
    camera = next(c["component"] for c in camera_go["fields"]["m_Component"]
                  if next(x for x in objs if x["pathID"] == c["component"]["pathID"])["class"] == "Camera")
    camera_transform = camera_go["fields"]["m_Component"][0]["component"]
    sparkle = next(ref(o["pathID"], SHARED) for o in rooms.read_file(SHARED) if o["class"] == "Material" and o["fields"]["m_Name"] == "Sparkle")
    m = {"hub": material(s, "Spinner Hub", (0.55, 0.5, 0.75)), "spinner a": material(s, "Spinner Blade A", (0.95, 0.55, 0.35)),
         "spinner b": material(s, "Spinner Blade B", (0.35, 0.7, 0.95)), "point": material(s, "Line Point", (0.4, 0.85, 0.7)),
         "line": material(s, "Toy Line", (0.3, 0.95, 0.8), [("_ColorB", (1, 1, 1)), ("_ColorC", (1, 1, 1))]),
         "flap": material(s, "Angle Flap", (0.95, 0.75, 0.3)), "spark": material(s, "Trail Spark", (1, 0.95, 0.6)),
         "stem": material(s, "Flower Stem", (0.35, 0.7, 0.3), [("_ColorD", (1, 1, 1))]), "flower": material(s, "Flower Head", (1, 0.5, 0.7)),
         "graph": material(s, "Frame Rate Graph", (0.15, 0.2, 0.25))}
    spinner_ring(s, m, sparkle)
    toggle_lines(s, m, sparkle)
    flap(s, m)
    trail_flyer(s, m, Node(camera_transform))
    flower(s, m)
    frame_graph(s, m, camera)
    colour_driver(s, m)
    content = stacking_items(s, shared, sparkle)
    assert s.next_id <= FIRST_PROP_ID, s.next_id
    prop_objects, prop_fields = props(shared, camera_transform, objs)
    content.update(prop_fields)
    content_script = _activity().SCRIPT_ID["ActivityRoomContent"]
    for o in objs:
        if o["class"] == "MonoBehaviour" and (o.get("fields") or {}).get("m_Script", {}).get("pathID") == content_script:
            o["fields"].update(content)
    assert s.next_id - 1 <= LAST_OBJECT_ID, s.next_id
    assert not {o["pathID"] for o in s.objects + prop_objects} & {o["pathID"] for o in objs}
    rooms.write_file(LEVEL, objs + s.objects + prop_objects)


class Collidable:
    """A collider, for the consume sequence's settings."""

    def __init__(self, collider):
        self.collider = collider


class Node:
    """An existing object's transform, for references."""

    def __init__(self, transform_ref):
        self.transform = transform_ref["pathID"]


def patch_globals():
    rooms.register_scripts(FIRST_ID, LAST_ID, SCRIPT_ID)


if __name__ == "__main__":
    toys(sounds())
    patch_globals()
