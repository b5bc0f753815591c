#!/usr/bin/env python3
"""Writes the target-touch level into game/ for velmo-data: game/level11.json
and its shared assets game/sharedassets11.assets.json, and adds the level's
script assets (path ids 400-409; the mixing room has 410-469) to
game/globalgamemanagers.assets.json and the script list. It replaces only its
own objects, so it runs before or after scripts/make-game-rooms alike:
`scripts/game_rooms/target_touch.py`.

A head on the left looks around under the finger; a prop of five parts on
the right sinks under it; the target in the middle beats at 120 beats a
minute once the head's introduction is over, and a touch held on it and
lifted on it wins: the prop closes, a paired burst plays and the level
leaves for the landing. Below the target, a row of six chimes is an
instrument shown once the target is out: a finger sliding along it sounds
each chime it crosses, and the four lamps of the beat machine under it glow
with the chimes and pulse with the beat. Above the target three blobs
drop onto a ledge; a second camera renders them into their mask, which a
quad shows over the wall as one joined shape.
"""
import importlib.machinery
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("make_game_rooms", os.path.join(HERE, "..", "make-game-rooms"))
_spec = importlib.util.spec_from_loader("make_game_rooms", _loader)
rooms = importlib.util.module_from_spec(_spec)
_loader.exec_module(rooms)
Scene, ref, vec, curve, read_file, write_file = rooms.Scene, rooms.ref, rooms.vec, rooms.curve, rooms.read_file, rooms.write_file
GGM, SHARED1, BUILTIN, EXTRA = rooms.GGM, rooms.SHARED1, rooms.BUILTIN, rooms.EXTRA
CUBE, SPHERE, DIFFUSE = rooms.CUBE, rooms.SPHERE, rooms.DIFFUSE

# The target-touch level's scripts, 400-409 (the mixing room's are 410-469).
SCRIPTS = ["ChallengeTarget", "CelebrationProp", "LookAroundHead", "PairedEffect", "TargetTouchLevelContent"]
# The instrument's room controller and its key values at 405 and 406.
SCRIPTS += ["InstrumentRoomController", "InstrumentKeyValue"]
# Three blobs on a ledge above the target, drawn through their mask: 407-409.
SCRIPTS += ["BlobCharacter", "BlobMaskRenderer", "BlobRoomParts"]
SCRIPT_ID = {name: 400 + i for i, name in enumerate(SCRIPTS)}
# The props' scripts (the instrument, the machine part) take ids of the
# mixing room's range, 445-449, and the mixing room registers them.
PROP_SCRIPT_ID = {name: 445 + i for i, name in enumerate(("TouchInstrument", "PropRegistry", "InstrumentLevelParts", "AnimatedListener",
                                                          "MachinePart"))}
FILE = "sharedassets11.assets"
PARTICLES = "VelmoEngine.ParticleSystemModule.dll"
BUILD_INDEX = 11
LANDING_INDEX = 6
# The clip names the code plays (Managed/Game/TargetTouch/TargetTouchNames.h).
HEAD_CLIPS = ("HeadIntro", "HeadIdle", "HeadRest")
# The mask's layer (Managed/Game/Props/BlobMask.cpp names it) and its index.
BLOB_LAYER_NAME, BLOB_LAYER = "Blob Mask", 20
PROP_CLIPS = ("PropAppear", "PropIdle", "PropClose")


def script(name):
    if name in SCRIPT_ID:
        return {"file": GGM, "pathID": SCRIPT_ID[name]}
    if name in PROP_SCRIPT_ID:
        return {"file": GGM, "pathID": PROP_SCRIPT_ID[name]}
    return rooms.script(name)


def behaviour(s, node, name, fields=None):
    return s.component(node, "MonoBehaviour", dict({"m_Enabled": 1, "m_Script": script(name)}, **(fields or {})))


def vkeys(*keys):
    return {"m_Curve": [{"time": t, "value": vec(*v), "inSlope": vec(0, 0, 0), "outSlope": vec(0, 0, 0)} for t, v in keys],
            "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}


def clip(s, name, wrap, curves):
    return ref(s.add("AnimationClip", {"m_Name": name, "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": wrap,
                                       "m_ScaleCurves": [{"curve": c, "path": path} for path, c in curves]}), FILE)


def assets():
    s = Scene(FILE, 10)
    s.add("PreloadData", {"m_Assets": []}, 1)
    colours = {"Floor": (0.45, 0.55, 0.7), "Wall": (0.3, 0.35, 0.5), "Head": (0.95, 0.75, 0.55), "Eye": (0.1, 0.1, 0.12),
               "Target": (0.95, 0.3, 0.35), "Prop": (0.4, 0.8, 0.5), "Part": (0.95, 0.85, 0.3), "Spark": (1.0, 0.9, 0.4)}
    mats = {name: ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": r, "g": g, "b": b, "a": 1}}]}}), FILE)
        for name, (r, g, b) in colours.items()}
    tones = {"Intro": (523, 0.6, 0.5), "Appear": (784, 0.3, 0.5)}
    # The chimes: a pentatonic run from C.
    tones.update({"Chime %d" % i: (hz, 1.2, 0.35) for i, hz in enumerate((523, 587, 659, 784, 880, 1047))})
    clips = {name: s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": sec, "amplitude": amp}, "loadType": 0}})
             for name, (hz, sec, amp) in tones.items()}
    effects = ref(34, SHARED1)

    def sound(name, volume):
        return ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("OneShotSoundAsset"), "m_Name": name,
                                           "clips": [ref(clips[name])], "volume": volume, "outputGroup": effects}), FILE)

    intro, appear = sound("Intro", 0.8), sound("Appear", 0.8)
    chimes = [ref(clips["Chime %d" % i], FILE) for i in range(6)]
    glow = s.add("Shader", None, extra={"shader": "shaders/BeatGlow.json"})
    lamp_colours = ((1.0, 0.45, 0.35), (1.0, 0.85, 0.3), (0.4, 0.9, 0.5), (0.4, 0.7, 1.0))
    lamps = [ref(s.add("Material", {"m_Name": "Beat Lamp %d" % i, "m_Shader": ref(glow, FILE), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": r, "g": g, "b": b, "a": 1}}]}}), FILE) for i, (r, g, b) in enumerate(lamp_colours)]
    bank = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("SoundBank"), "m_Name": "Target Touch Sounds",
                                       "startSound": intro}), FILE)
    settings = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelSettings"),
                                           "m_Name": "Target Touch Settings", "musicTracks": [ref(22, SHARED1), ref(23, SHARED1)],
                                           "soundBank": bank}), FILE)
    levels = {}
    for key, name, index in (("self", "TargetTouch", BUILD_INDEX), ("landing", "Landing", LANDING_INDEX)):
        levels[key] = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelRecord"), "m_Name": name,
                                                  "buildIndex": index, "kind": 1, "fadeColour": {"r": 0.05, "g": 0.05, "b": 0.1, "a": 1},
                                                  "transitionDuration": 1.0, "musicVolume": 0.4, "cutoffA": 0.6, "variant": 0,
                                                  # The landing places the player by the door this level was entered by.
                                                  **({"arrivalMode": 1} if key == "landing" else {})}), FILE)
    # 120 beats a minute; an event every two beats (a second, 48000 samples
    # of the 4 s music clips) puts the beat back in step.
    sequence = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("MusicEventTrack"), "m_Name": "Target Beat",
                                           "tempo": 120.0, "entries": [{"position": 48000 * i, "lane": 0, "fired": False} for i in range(4)]}), FILE)
    # The machine's beat: the level's own sequence as a track's clock.
    beat_track = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("Creature.MusicTrack"),
                                             "m_Name": "Target Beat Track", "beatClock": sequence, "volume": 1.0}), FILE)
    listener_clip = clip(s, "ListenerHop", 1, [("", vkeys((0, (0.35, 0.35, 0.35)), (0.15, (0.45, 0.3, 0.45)), (0.4, (0.35, 0.35, 0.35))))])
    head_clips = [clip(s, "HeadIntro", 1, [("Head Shape", vkeys((0, (0.2, 0.2, 0.2)), (0.8, (1.3, 1.3, 1.3)), (1.5, (1.2, 1.2, 1.2))))]),
                  clip(s, "HeadIdle", 2, [("Head Shape", vkeys((0, (1.2, 1.2, 1.2)), (1.0, (1.25, 1.15, 1.2)), (2.0, (1.2, 1.2, 1.2))))]),
                  clip(s, "HeadRest", 1, [("Head Shape", vkeys((0, (1.2, 1.2, 1.2)), (0.5, (1.2, 1.2, 1.2))))])]
    prop_body = [("Prop Body", vkeys((0, (0.1, 0.1, 0.1)), (0.5, (2.0, 1.2, 0.6))))]
    prop_clips = [clip(s, "PropAppear", 1, prop_body),
                  clip(s, "PropIdle", 2, [("Prop Body", vkeys((0, (2.0, 1.2, 0.6)), (0.5, (2.1, 1.15, 0.6)), (1.0, (2.0, 1.2, 0.6))))]),
                  clip(s, "PropClose", 1, [("Prop Body", vkeys((0, (2.0, 1.2, 0.6)), (0.6, (0.05, 0.05, 0.05))))])]
    blob_shader = s.add("Shader", None, extra={"shader": "shaders/BlobMask.json"})
    display_shader = s.add("Shader", None, extra={"shader": "shaders/BlobDisplay.json"})
    blob_material = ref(s.add("Material", {"m_Name": "Blob Mask", "m_Shader": ref(blob_shader, FILE)}), FILE)
    display_material = ref(s.add("Material", {"m_Name": "Blob Display", "m_Shader": ref(display_shader, FILE), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 0.85, "g": 0.35, "b": 0.8, "a": 1}},
                     {"first": "_RimColor", "second": {"r": 0.45, "g": 0.1, "b": 0.5, "a": 1}}]}}), FILE)
    # The rim's tier: every device outside an empty set, so every device.
    rim_devices = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("DeviceGenerationSet"),
                                              "m_Name": "Blob Rim Devices", "devicesLow": 0, "devicesHigh": 0}), FILE)
    s.write()
    return {"materials": mats, "appear": appear, "blob material": blob_material, "display material": display_material,
            "rim devices": rim_devices, "settings": settings, "levels": levels, "sequence": sequence,
            "head clips": head_clips, "prop clips": prop_clips, "chimes": chimes, "lamps": lamps, "beat track": beat_track,
            "listener clip": listener_clip}


def burst(s, name, position, colour, material, size=0.2, rate=150, speed=(2.0, 4.0), lifetime=(0.6, 1.0)):
    node = s.game_object(name, position)
    s.add("ParticleSystem", {"m_GameObject": ref(node.go), "autoRandomSeed": False, "randomSeed": 21, "looping": False, "playOnAwake": False,
                             "lengthInSec": 0.3,
                             "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 3, "scalar": lifetime[1], "minScalar": lifetime[0]},
                                               "startSpeed": {"minMaxState": 3, "scalar": speed[1], "minScalar": speed[0]},
                                               "startSize": {"minMaxState": 0, "scalar": size, "minScalar": size},
                                               "startColor": {"minMaxState": 0, "maxColor": colour}, "maxNumParticles": 60},
                             "ShapeModule": {"enabled": True, "type": 0, "radius": {"value": 0.3, "mode": 0, "spread": 0,
                                                                                       "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
                             "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": rate, "minScalar": rate}}})
    system = s.objects[-1]["pathID"]
    for o in s.objects:
        if o["pathID"] == node.go:
            o["fields"]["m_Component"].append({"component": ref(system)})
    s.component(node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [material], "m_RenderMode": 0})
    return system


# The chimes' row below the target, left to right, and the lamps under it.
CHIME_X = (-1.5, -0.9, -0.3, 0.3, 0.9, 1.5)
CHIME_Y, INSTRUMENT_Z = -0.55, -1.0
LAMP_X, LAMP_Y = (-0.9, -0.3, 0.3, 0.9), -1.05


def instrument_and_machine(s, a, content_node, spark):
    """The chimes as the level's props, the instrument made of them and its
    room controller, which holds the beat machine's module; the level
    content's parts the instrument asks for. Returns the controller and the
    level parts' component."""
    m = a["materials"]
    body = s.box("Instrument Body", (0, CHIME_Y - 0.25, INSTRUMENT_Z + 0.3), (3.8, 0.12, 0.5), m["Floor"])
    left_end = s.box("Instrument Left End", (-1.95, CHIME_Y, INSTRUMENT_Z + 0.3), (0.1, 0.5, 0.5), m["Part"])
    right_end = s.box("Instrument Right End", (1.95, CHIME_Y, INSTRUMENT_Z + 0.3), (0.1, 0.5, 0.5), m["Part"])
    left = s.game_object("Instrument Left", (-0.9, CHIME_Y, INSTRUMENT_Z))
    right = s.game_object("Instrument Right", (0.9, CHIME_Y, INSTRUMENT_Z))
    chime_colours = ("Target", "Part", "Prop", "Spark", "Head", "Target")
    chimes = [s.box("Chime%d" % i, (x, CHIME_Y, INSTRUMENT_Z), (0.45, 0.3, 0.3), m[chime_colours[i]]) for i, x in enumerate(CHIME_X)]
    # Keys name their prop, or give its id (its place in the registry).
    keys = [{"propName": "Chime%d" % i, "propId": -1 if i % 2 == 0 else i, "clip": a["chimes"][i]} for i in range(6)]
    instrument = behaviour(s, s.game_object("Instrument"), "TouchInstrument", {
        "leftParent": ref(left.transform), "rightParent": ref(right.transform), "bodyRenderer": ref(body.renderer),
        "leftRenderer": ref(left_end.renderer), "rightRenderer": ref(right_end.renderer), "keys": keys, "leftCount": 3, "rightCount": 3,
        "mixerGroup": ref(34, SHARED1), "panCurve": curve((0, -0.6), (1, 0.6)), "pressCurve": curve((0, 0), (1, 12)),
        "pressTime": 0.15, "releaseTime": 0.2})

    # The level content's side: the props, the sounds' holder, the burst
    # and the little listener that hops at a note.
    sounds = s.game_object("Instrument Sounds", parent=content_node)
    # A small sparkle per struck chime (a tenth of a second apart on a slide).
    hit = burst(s, "Chime Burst", (0, CHIME_Y, INSTRUMENT_Z - 0.5), spark, m["Spark"], size=0.07, rate=50, speed=(0.8, 1.6), lifetime=(0.3, 0.5))
    listener_node = s.game_object("Listener", (2.45, CHIME_Y, INSTRUMENT_Z), scale=(0.35, 0.35, 0.35))
    s.component(listener_node, "MeshFilter", {"m_Mesh": ref(SPHERE, BUILTIN)})
    s.component(listener_node, "MeshRenderer", {"m_Enabled": 1, "m_Materials": [m["Eye"]]})
    hop = s.component(listener_node, "Animation", {"m_Enabled": True, "m_Animation": a["listener clip"], "m_Animations": [a["listener clip"]],
                                                   "m_PlayAutomatically": False})
    listener = behaviour(s, listener_node, "AnimatedListener", {"listenerAnimation": ref(hop)})
    behaviour(s, content_node, "PropRegistry", {"propNames": ["Chime%d" % i for i in range(6)], "props": [ref(c.transform) for c in chimes]})
    parts = behaviour(s, content_node, "InstrumentLevelParts", {"audioHolder": ref(sounds.go), "hitParticles": ref(hit), "listener": ref(listener)})

    # The beat machine: four lamps, off until the instrument is out (the
    # controller's flag is the machine's playing flag as well as its gate);
    # the first four chimes' volumes are its inputs, the last three's
    # presses its levers, the loudest sound its pace (half speed in silence).
    machine = s.game_object("Beat Machine", (0, LAMP_Y, INSTRUMENT_Z))
    lamps = [s.box("Beat Lamp %d" % i, (x, 0, 0), (0.22, 0.22, 0.22), a["lamps"][i], machine, mesh=SPHERE) for i, x in enumerate(LAMP_X)]
    for o in s.objects:
        if o["pathID"] in [l.go for l in lamps]:
            o["fields"]["m_IsActive"] = False
    behaviour(s, machine, "MachinePart", {"elements": [ref(l.go) for l in lamps]})

    def key_value(key, reading=0, offset=0.0, scale=1.0):
        return ref(behaviour(s, machine, "InstrumentKeyValue", {"instrument": ref(instrument), "keyIndex": key, "reading": reading,
                                                               "offset": offset, "scale": scale}))

    targets = [ref(behaviour(s, machine, "SharedParameter", {"value": 0.0})) for _ in range(2)]
    rise = curve((0, 0), (1, 1))
    module = {"beatSource": a["beat track"], "speedSource": key_value(-1, 0, 0.5, 0.5), "sourceMaterials": a["lamps"],
              "inputs": [key_value(k) for k in range(4)], "levers": [key_value(k, 1) for k in (3, 4, 5)],
              "progressRate": 0.8, "curveA1": rise, "curveA2": rise, "curveA34": rise, "curveB1": curve((0, 0.3), (1, 1)),
              "curveB2": curve((0, 0.3), (1, 1)), "curveB34": curve((0, 0.3), (1, 1)), "curveC1": curve((0, 0), (1, 0.6)),
              "curveC2": curve((0, 0), (1, 0.6)), "curveC34": curve((0, 0), (1, 0.6)), "mixCurve": rise, "secondTargetCurve": rise,
              "valueTargets": targets}
    controller = behaviour(s, machine, "InstrumentRoomController", {"instrument": ref(instrument), "beatModule": module,
                                                                    "lampRenderers": [ref(l.renderer) for l in lamps]})
    module["playingSource"] = ref(controller)
    return controller, parts


def blobs(s, a, content_node, camera):
    """Three blobs that drop onto a ledge above the target, the quads their
    mask is drawn on and shown through, and the mask renderer."""
    m = a["materials"]
    # In the floor's colour: in the wall's its front face would read as wall.
    s.box("Blob Ledge", (0, 2.75, 0), (3.6, 0.3, 0.4), m["Floor"])
    # The 2D bodies sit unturned in the world's own xy plane (world x is the
    # layout's -x).
    s.turned = False
    ledge = s.game_object("Blob Ledge Collider", (0, 2.75, 0), scale=(3.6, 0.3, 1))
    s.component(ledge, "BoxCollider2D", {"m_Size": {"x": 1, "y": 1}})
    roster = []
    bob = curve((0, 0), (0.6, 0.08), (1.2, 0))
    for i, (x, state, start) in enumerate(((1.2, 0, 4.2), (0, 2, 4.6), (-1.2, 3, 5.0))):
        node = s.game_object("Blob %d" % i, (x, start, 0))
        body = s.component(node, "Rigidbody2D", {"m_BodyType": 0, "m_Simulated": True, "m_Mass": 1.0, "m_GravityScale": 1,
                                                 "m_AngularDrag": 0.05, "m_Constraints": 4})
        s.component(node, "CircleCollider2D", {"m_Radius": 0.3})
        core = s.game_object("Blob %d Core" % i, (0, 0.04, 0), parent=node)
        roster.append(ref(behaviour(s, node, "BlobCharacter", {
            "body": ref(body), "state": state, "corePart": {"transform": ref(core.transform), "direction": vec(0, 1, 0), "curve": bob,
                                                            "time": 0.4 * i},
            "shape": {"growth": {"x": 0.5 * (i % 2), "y": 0}, "size": 0.5, "squash": {"x": 1.1, "y": 0.9}}})))
    s.turned = True
    mask_quad = s.box("Blob Mask Quad", (0, 1.0, 0), (16, 10, 1), a["blob material"], mesh=rooms.QUAD)
    for o in s.objects:
        if o["pathID"] == mask_quad.go:
            o["fields"]["m_Layer"] = BLOB_LAYER
        if o["pathID"] == mask_quad.renderer:
            o["fields"]["m_Enabled"] = 0
    display = s.box("Blob Display Quad", (0, 1.0, 0), (16, 10, 1), a["display material"], mesh=rooms.QUAD)
    middle = next(o for o in s.objects if o["class"] == "Transform" and o["fields"]["m_GameObject"]["pathID"] ==
                  next(g["pathID"] for g in s.objects if g["class"] == "GameObject" and g["fields"]["m_Name"] == "Blob 1 Core"))
    target = next(g["pathID"] for g in s.objects if g["class"] == "GameObject" and g["fields"]["m_Name"] == "Target")
    target_transform = next(o for o in s.objects if o["class"] == "Transform" and o["fields"]["m_GameObject"]["pathID"] == target)
    behaviour(s, content_node, "BlobRoomParts", {"roster": roster, "focusPrimary": {"flag": True, "focus": ref(middle["pathID"])},
                                                 "focusSecondary": {"flag": False, "focus": ref(target_transform["pathID"])},
                                                 "displayRenderer": ref(display.renderer), "blobRenderer": ref(mask_quad.renderer),
                                                 "mainCamera": ref(camera)})
    behaviour(s, s.game_object("Blob Mask"), "BlobMaskRenderer", {
        "blobMaterialSource": a["blob material"], "displayMaterialSource": a["display material"],
        "tierKeywords": [{"keyword": "BLOB_RIM", "filter": a["rim devices"]}]})


def level(a):
    s = Scene("level11")
    m = a["materials"]
    root = s.game_object("World Root")
    content_node = s.game_object("Level Content")
    s.box("Floor", (0, -1.5, 2), (20, 0.4, 10), m["Floor"])
    s.box("Wall", (0, 3, 4), (24, 12, 0.4), m["Wall"])

    # The head: its turning part is the sphere; the clips scale it.
    head_node = s.game_object("Head", (-3.2, 1.2, 0))
    head_shape = s.box("Head Shape", (0, 0, 0), (1.2, 1.2, 1.2), m["Head"], head_node, mesh=SPHERE)
    for side, x in (("Left", -0.22), ("Right", 0.22)):
        s.box(side + " Eye", (x, 0.12, -0.45), (0.15, 0.15, 0.15), m["Eye"], head_shape, mesh=SPHERE)
    s.component(head_node, "Animation", {"m_Enabled": True, "m_Animation": a["head clips"][0], "m_Animations": a["head clips"],
                                         "m_PlayAutomatically": False})
    head = behaviour(s, head_node, "LookAroundHead", {"returnDuration": 1.5, "headTransform": ref(head_shape.transform),
                                                     "lookCurve": curve((0, 0), (1, 1)), "maxYaw": 10, "maxPitch": 5})

    # The target at the screen's centre: hidden and untouchable until it appears.
    target_node = s.game_object("Target", (0, 1.0, 0), scale=(1.4, 1.4, 1.4))
    s.component(target_node, "MeshFilter", {"m_Mesh": ref(SPHERE, BUILTIN)})
    target_renderer = s.component(target_node, "MeshRenderer", {"m_Enabled": 0, "m_Materials": [m["Target"]]})
    target_collider = s.component(target_node, "SphereCollider", {"m_Enabled": False, "m_Radius": 0.5})
    target = behaviour(s, target_node, "ChallengeTarget", {"targetRenderer": ref(target_renderer), "targetCollider": ref(target_collider),
                                                          "appearSound": a["appear"], "appearDuration": 0.3, "pressedScale": 0.85,
                                                          "beatPulse": 0.08, "hitDistance": 100})

    # The prop: a body the clips scale and five parts that sink under a finger.
    prop_node = s.game_object("Prop", (3.2, 0.4, 0))
    s.component(prop_node, "BoxCollider", {"m_Enabled": True, "m_Size": vec(2.4, 1.8, 1.0)})
    s.box("Prop Body", (0, 0, 0), (2.0, 1.2, 0.6), m["Prop"], prop_node)
    parts = [s.box("Part %d" % i, (-0.8 + 0.4 * i, 0.75, 0), (0.3, 0.3, 0.3), m["Part"], prop_node, mesh=SPHERE) for i in range(5)]
    s.component(prop_node, "Animation", {"m_Enabled": True, "m_Animation": a["prop clips"][0], "m_Animations": a["prop clips"],
                                         "m_PlayAutomatically": False})
    prop = behaviour(s, prop_node, "CelebrationProp", {"anchor": ref(prop_node.transform), "parts": [ref(p.transform) for p in parts],
                                                      "touchPriority": 8, "pushRadius": 0.1, "pushDepth": 0.3,
                                                      "pushCurve": curve((0, 1), (1, 0)), "partOffset": {"x": -0.25, "y": 1}})

    spark = {"r": 1.0, "g": 0.9, "b": 0.4, "a": 1}
    first = burst(s, "Celebration Left", (-1.2, 1.0, -0.5), spark, m["Spark"])
    second = burst(s, "Celebration Right", (1.2, 1.0, -0.5), {"r": 0.4, "g": 0.9, "b": 1.0, "a": 1}, m["Spark"])
    effect_node = s.game_object("Celebration", parent=content_node)
    effect = behaviour(s, effect_node, "PairedEffect", {"firstPart": ref(first), "secondPart": ref(second)})
    exit_point = s.game_object("Exit Point", (0, 0, -2))
    instrument, parts = instrument_and_machine(s, a, content_node, spark)

    cam = s.game_object("Main Camera", (0, 1.0, -8), tag=5)
    camera = s.component(cam, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": {"r": 0.2, "g": 0.22, "b": 0.3, "a": 1},
                                         "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1}, "near clip plane": 0.3,
                                         "far clip plane": 100, "field of view": 50, "m_Depth": -1,
                                         "m_CullingMask": {"m_Bits": 2147483647 & ~(1 << BLOB_LAYER)}})
    s.component(cam, "AudioListener", {"m_Enabled": 1})
    sun = s.game_object("Sun", (0, 10, -10), rooms.quat_euler(35, -20, 0))
    s.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": {"r": 1, "g": 0.97, "b": 0.9, "a": 1}, "m_Intensity": 1.0})

    managers = s.game_object("Managers")
    touch = s.game_object("Touch Input", parent=managers)
    behaviour(s, touch, "TouchInputManager", {"camera": ref(camera), "forceTouchSource": False})
    sound = s.game_object("Sound Manager", parent=managers)
    behaviour(s, sound, "GameSoundManager", {"oneShotCount": 10, "loopCount": 5})
    loader = s.game_object("Level Loader", parent=managers)
    # The loader finds the current level by the scene's index, which must
    # not pass the table's end: a play that starts in this level (its own
    # bundle) otherwise has no level record and its music stays silent.
    table = [ref(50, SHARED1), ref(51, SHARED1), a["levels"]["self"], a["levels"]["landing"]]
    table += [None] * (BUILD_INDEX + 1 - len(table))
    behaviour(s, loader, "LevelLoader", {"levels": table})
    fade = s.box("Fade Quad", (0, 0, 1), (1, 1, 1), ref(16, SHARED1), cam, mesh=rooms.QUAD)
    fader = behaviour(s, fade, "ScreenFader", {"showAtStart": True, "fadeColour": {"r": 0.05, "g": 0.05, "b": 0.1, "a": 1}})

    blobs(s, a, content_node, camera)
    arrival = behaviour(s, content_node, "LevelArrival")
    content = behaviour(s, content_node, "TargetTouchLevelContent", {
        "viewController": ref(instrument), "screenFader": ref(fader), "arrival": ref(arrival), "levelSettings": a["settings"], "playsLevelMusic": True,
        "target": ref(target), "celebrationProp": ref(prop), "head": ref(head), "exitLevel": a["levels"]["landing"],
        "celebrationEffect": ref(effect), "exitPoint": ref(exit_point.transform), "musicSequence": a["sequence"],
        "introSoundDelay": 0.333, "arrivalFadeDuration": 1.0, "exitFadeDuration": 1.0})
    behaviour(s, root, "WorldRoot", {"levelContent": ref(content), "mainCamera": ref(camera), "musicManagerPrefab": ref(60, SHARED1)})
    s.write()


def patch_globals():
    # The rooms' effects hold particle systems: the scripts see their module.
    rooms.register_scripts(400, 409, SCRIPT_ID, [PARTICLES])
    # The level loads what its shared file holds before anything wakes.
    shared = [o["pathID"] for o in read_file(FILE) if o["pathID"] != 1]
    objs = read_file(FILE)
    objs[0]["fields"]["m_Assets"] = [ref(pid, FILE) for pid in shared]
    write_file(FILE, objs)
    # The blob mask's layer.
    ggm = read_file("globalgamemanagers")
    for o in ggm:
        if o["class"] == "TagManager":
            builtin = ["Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""]
            layers = o.setdefault("fields", {}).setdefault("layers", builtin + [""] * 24)
            layers[BLOB_LAYER] = BLOB_LAYER_NAME
    write_file("globalgamemanagers", ggm)


if __name__ == "__main__":
    level(assets())
    patch_globals()
