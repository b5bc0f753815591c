#!/usr/bin/env python3
"""Writes the route room (build index 9, "RouteRoom") into game/.

game/level9.json is the room and game/sharedassets9.assets.json its shared
assets (materials, tones, sound assets, cargo kinds, tag recipes, the
traveller's shaders). The room's script assets take path ids 356-370 of
game/globalgamemanagers.assets.json; this script replaces only those (and
its own two files), so it may run before or after the other rooms'
generators. scripts/make-game-rooms runs it last.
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

# The toy room's generator: the loader's table by build index and the crank
# back to the landing.
_loader = importlib.machinery.SourceFileLoader("toy_room", os.path.join(HERE, "toy_room.py"))
_spec = importlib.util.spec_from_loader("toy_room", _loader)
toy_room = importlib.util.module_from_spec(_spec)
_loader.exec_module(toy_room)

# The toy cars, their dispensers and track.
_loader = importlib.machinery.SourceFileLoader("route_cars", os.path.join(HERE, "route_cars.py"))
_spec = importlib.util.spec_from_loader("route_cars", _loader)
route_cars = importlib.util.module_from_spec(_spec)
_loader.exec_module(route_cars)

Scene, ref, vec, curve, quat_euler = rooms.Scene, rooms.ref, rooms.vec, rooms.curve, rooms.quat_euler
read_file, write_file, GGM, SHARED1, EXTRA, BUILTIN = rooms.read_file, rooms.write_file, rooms.GGM, rooms.SHARED1, rooms.EXTRA, rooms.BUILTIN
CUBE, SPHERE, CYLINDER, QUAD, DIFFUSE = rooms.CUBE, rooms.SPHERE, rooms.CYLINDER, rooms.QUAD, rooms.DIFFUSE
PARTICLES_ALPHA = 240
SHARED9 = "sharedassets9.assets"
PARTICLE_MODULE = "VelmoEngine.ParticleSystemModule.dll"

# The route room's script assets (356-370).
SCRIPTS = ["RouteRoomContent", "RoomAudioSet1", "RouteRoomMusicMix", "RoutePath", "RouteTraveller", "RouteEmitterGroup",
           "ToyDispenser", "CargoToy", "CargoKind", "PoseBurst", "PulseTarget", "AnimationSoundCue", "TagRecipeAsset",
           "CameraRig", "ParticleTint"]
FIRST_ID = 356
SCRIPT_ID = {name: FIRST_ID + i for i, name in enumerate(SCRIPTS)}
assert FIRST_ID + len(SCRIPTS) - 1 <= 370
# More of the room's scripts (590-599).
MORE_SCRIPT_ID = {"AnchorEmitter": 590}


def script(name):
    if name in MORE_SCRIPT_ID:
        return {"file": GGM, "pathID": MORE_SCRIPT_ID[name]}
    return {"file": GGM, "pathID": SCRIPT_ID[name]} if name in SCRIPT_ID else rooms.script(name)


class RouteScene(Scene):
    def behaviour(self, node, name, fields=None):
        return self.component(node, "MonoBehaviour", dict({"m_Enabled": 1, "m_Script": script(name)}, **(fields or {})))


def asset(s, name, cls, fields):
    return ref(s.add("MonoBehaviour", dict({"m_GameObject": None, "m_Enabled": 1, "m_Script": script(cls), "m_Name": name}, **fields)), SHARED9)


# ---- shared assets ----------------------------------------------------------

def soft_disc(size):
    """RGBA32 texels of a white disc whose alpha falls from 1 at its middle
    to 0 at its rim, smoothly."""
    texels = []
    for y in range(size):
        for x in range(size):
            d = min(1.0, math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2))
            a = (1 - d * d) ** 2
            texels.append("ffffff%02x" % int(round(a * 255)))
    return "".join(texels)


def shared_assets():
    s = RouteScene(SHARED9, 10)
    s.add("PreloadData", {"m_Assets": []}, 1)
    colours = {"Floor": (0.45, 0.5, 0.6), "Wall": (0.3, 0.34, 0.45), "Rail": (0.25, 0.25, 0.3), "Node": (0.95, 0.85, 0.3),
               "Slot": (0.6, 0.45, 0.3), "Cargo 8": (0.95, 0.25, 0.25), "Cargo 16": (0.95, 0.85, 0.2), "Cargo 32": (0.25, 0.45, 0.95),
               "Pulse": (1.0, 0.9, 0.6), "Marker": (0.9, 0.9, 0.95)}
    mats = {}
    for name, (r, g, b) in colours.items():
        mats[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": {"r": r, "g": g, "b": b, "a": 1}}]}}), SHARED9)
    body_shader = s.add("Shader", None, extra={"shader": "shaders/RouteTravellerBody.json"})
    shell_shader = s.add("Shader", None, extra={"shader": "shaders/RouteTravellerShell.json"})
    mats["Traveller Body"] = ref(s.add("Material", {"m_Name": "Traveller Body", "m_Shader": ref(body_shader), "m_SavedProperties": {
        "m_Floats": [{"first": "_ScrollSpeed", "second": 2.0}],
        "m_Colors": [{"first": "_Color", "second": {"r": 0.9, "g": 0.9, "b": 0.9, "a": 1}}]}}), SHARED9)
    mats["Traveller Shell"] = ref(s.add("Material", {"m_Name": "Traveller Shell", "m_Shader": ref(shell_shader), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 0.55, "g": 0.75, "b": 0.95, "a": 0.35}}]}}), SHARED9)
    # The sparks: warm soft discs. The particle shader multiplies its
    # texture's colour by the particle's and its tint "_Color", so the disc
    # is white with its alpha falling off (the built-in halo texture holds
    # alpha only, whose colour samples black); its texture is made last.
    sparks_id = s.add("Material", {"m_Name": "Sparks", "m_Shader": ref(PARTICLES_ALPHA, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 1, "g": 0.8, "b": 0.4, "a": 1}}]}})
    mats["Sparks"] = ref(sparks_id, SHARED9)
    tones = {"Grab 8": (880, 0.12, 0.4), "Grab 16": (660, 0.12, 0.4), "Grab 32": (440, 0.15, 0.4), "Grab Other": (520, 0.12, 0.4),
             "Throw 8": (1175, 0.2, 0.35), "Throw Large": (784, 0.25, 0.35), "Impact 8": (330, 0.08, 0.5), "Impact 16": (247, 0.1, 0.5),
             "Impact 32": (165, 0.12, 0.5), "Route Loop": (220, 2.0, 0.2), "Node 8": (1047, 0.15, 0.35), "Node 16": (988, 0.15, 0.35),
             "Node 32": (880, 0.15, 0.35), "Node Other": (784, 0.15, 0.35), "Node": (1319, 0.1, 0.3), "Leave": (698, 0.12, 0.3),
             "Signal": (1568, 0.4, 0.4)}
    clips = {name: s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": sec, "amplitude": amp}, "loadType": 0}})
             for name, (hz, sec, amp) in tones.items()}
    effects = ref(34, SHARED1)

    def sound(kind, name, volume=0.8):
        return asset(s, name, kind, {"clips": [ref(clips[name])], "volume": volume, "outputGroup": effects})

    one = "OneShotSoundAsset"
    audio = {"grabSound8": sound(one, "Grab 8"), "grabSound16": sound(one, "Grab 16"), "grabSound32": sound(one, "Grab 32"),
             "grabSoundOther": sound(one, "Grab Other"), "throwSound8": sound(one, "Throw 8"), "throwSoundLarge": sound(one, "Throw Large"),
             "impactSound8": sound(one, "Impact 8"), "impactSound16": sound(one, "Impact 16"), "impactSound32": sound(one, "Impact 32"),
             "routeLoopSound": sound("LoopSoundAsset", "Route Loop", 0.5), "nodeKindSound8": sound(one, "Node 8"),
             "nodeKindSound16": sound(one, "Node 16"), "nodeKindSound32": sound(one, "Node 32"), "nodeKindSoundOther": sound(one, "Node Other"),
             "nodeSound": sound(one, "Node"), "leaveSound": sound(one, "Leave")}
    signal = sound(one, "Signal")
    shared = asset(s, "Route Room Shared Sounds", "SharedSoundSet", {})
    # Red, yellow and blue cargo by size; the colour is the kind's look.
    kinds = {size: asset(s, "Cargo %d" % size, "CargoKind", {"size": size, "tag": tag, "look": mats["Cargo %d" % size]})
             for size, tag in ((8, 1), (16, 2), (32, 3))}
    # Red, yellow and blue in any order complete the first recipe.
    recipe = asset(s, "Three Colours", "TagRecipeAsset", {"tags": [1, 2, 3], "ordered": False})
    record = asset(s, "RouteRoom", "LevelRecord", {"buildIndex": 9, "kind": 1, "fadeColour": {"r": 0.05, "g": 0.05, "b": 0.1, "a": 1},
                                                  "transitionDuration": 0.5, "musicVolume": 0.4, "cutoffA": 0.6, "variant": 0})
    settings = asset(s, "Route Room Settings", "LevelSettings", {"musicTracks": []})
    # The cargo toys' looks, as meshes of this file (a script field refers
    # only to objects of the build).
    meshes = {key: ref(s.add("Mesh", None, extra={"mesh": {"primitive": name}}), SHARED9)
              for key, name in (("cube", "Cube.fbx"), ("sphere", "Sphere.fbx"), ("cylinder", "Cylinder.fbx"))}
    # The glow over the traveller: warm untextured sparks (made last, so that
    # the file's other objects keep their ids).
    mats["Glow"] = ref(s.add("Material", {"m_Name": "Glow", "m_Shader": ref(PARTICLES_ALPHA, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 1.0, "g": 0.9, "b": 0.5, "a": 0.8}}]}}), SHARED9)
    cars = route_cars.shared(s)
    disc = s.add("Texture2D", {"m_Name": "Spark Disc", "m_TextureSettings": {"m_WrapU": 1, "m_WrapV": 1}},
                 extra={"texture": {"blocks": soft_disc(16), "width": 16, "height": 16, "format": "RGBA32"}})
    for o in s.objects:
        if o["pathID"] == sparks_id:
            o["fields"]["m_SavedProperties"]["m_TexEnvs"] = [{"first": "_MainTex", "second": {
                "m_Texture": ref(disc), "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}}]
    s.write()
    return {"cars": cars, "materials": mats, "audio": audio, "signal": signal, "shared": shared, "kinds": kinds, "recipe": recipe, "record": record,
            "settings": settings, "meshes": meshes}


# ---- the room ---------------------------------------------------------------

def particles(s, node, material, rate, colour):
    # Seeded here, so that two plays of the room draw the same particles.
    system = s.component(node, "ParticleSystem", {"playOnAwake": False, "autoRandomSeed": False, "randomSeed": 1000 + node.go})
    s.component(node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [material]})
    return system


def route_room(a):
    s = RouteScene("level9")
    m = a["materials"]
    root = s.game_object("World Root")
    room = s.game_object("Room Content")
    floor = s.box("Room Floor", (0, -0.2, 1), (22, 0.4, 12), m["Floor"], collider=True)
    s.box("Room Wall", (0, 5, 6.5), (26, 14, 0.4), m["Wall"])

    # The route: four nodes along the back rail, of kinds 8, 16, 32 and 0.
    route = s.game_object("Route A", (0, 0, 0))
    points = []
    for i, (x, kind) in enumerate(((-6, 8), (-2, 16), (2, 32), (6, 0))):
        p = s.game_object("Node %d" % i, (x, 0.6, 2.5), parent=route)
        s.box("Node Lamp %d" % i, (0, -0.55, 0), (0.5, 0.1, 0.5), m["Node"], p, mesh=CYLINDER)
        points.append({"point": ref(p.transform), "kind": kind})
    s.box("Route Rail", (0, 0.02, 2.5), (13, 0.06, 0.3), m["Rail"], route)
    path = s.behaviour(route, "RoutePath", {"nodes": points, "seed": 7, "endMargin": 0.0})

    # The traveller: a kinematic box on the route with its shell, its body
    # (which fills upwards as cargo arrives), the sensor on its top and the
    # anchor inside.
    traveller = s.game_object("Route Traveller", (-6, 0.6, 2.5))
    s.component(traveller, "Rigidbody", {"m_Mass": 5.0, "m_IsKinematic": True, "m_UseGravity": False})
    # The collider is the traveller's opening: toys that miss it fall past.
    s.component(traveller, "BoxCollider", {"m_Enabled": True, "m_Size": vec(0.9, 1.2, 0.9), "m_Center": vec(0, 0.6, 0)})
    shell = s.box("Traveller Shell", (0, 0.6, 0), (2.2, 1.5, 1.8), m["Traveller Shell"], traveller, mesh=SPHERE)
    body = s.box("Traveller Body", (0, 0.3, 0), (1.6, 0.5, 1.2), m["Traveller Body"], traveller)
    start = s.game_object("Body Start", (0, 0.3, 0), parent=traveller)
    end = s.game_object("Body End", (0, 0.9, 0), parent=traveller)
    sensor = s.game_object("Traveller Sensor", (0, 1.25, 0), parent=traveller)
    anchor = s.game_object("Traveller Anchor", (0, 0.9, 0), parent=traveller)
    traveller_behaviour = s.behaviour(traveller, "RouteTraveller", {
        "path": ref(path), "startFraction": 0.0, "appearance": {"color": {"r": 0.9, "g": 0.9, "b": 0.9, "a": 1}},
        "endPoint": ref(end.transform), "startPoint": ref(start.transform), "anchor": ref(anchor.transform),
        "bodyRenderer": ref(body.renderer), "shellRenderer": ref(shell.renderer),
        "sensor": {"transform": ref(sensor.transform), "radius": 0.5}, "scrollsHeight": True,
        "arrivalCurve": curve((0, 0), (0.5, 1), (1.5, 0.4))})

    # The emitters: a trail behind the traveller (group 1), sparks over it
    # (groups 1 and 2) and a fountain at the route's end (group 2).
    emitters_node = s.game_object("Route Emitters", (0, 0, 0))
    trail = s.game_object("Trail Emitter", parent=emitters_node)
    sparks = s.game_object("Spark Emitter", parent=emitters_node)
    fountain = s.game_object("Fountain Emitter", (6, 0.5, 2.5), parent=emitters_node)
    fountain_point = s.game_object("Fountain Point", (6, 0.5, 2.5))
    emitter_fields = []
    for node, groups, extra in ((trail, 1, {"offset": vec(0, 0.3, -0.2), "tint": True, "tintFactor": 1.0}),
                                (sparks, 3, {"offset": vec(0, 1.4, 0), "scaleSpeed": True, "speedCurve": curve((0, 0.5), (1, 1.5))}),
                                (fountain, 2, {"follow": ref(fountain_point.transform)})):
        system = particles(s, node, m["Sparks"], 20, None)
        e = {"groups": groups, "particles": ref(system), "scaleSize": True, "sizeCurve": curve((0, 0.6), (1, 1.2)),
             "scaleRadius": True, "radiusCurve": curve((0, 1), (1, 2)), "rise": True, "heightCurve": curve((0, 0), (1, 0))}
        e.update(extra)
        emitter_fields.append(e)
    group = s.behaviour(emitters_node, "RouteEmitterGroup", {
        "emitterModule": {"emitters": emitter_fields}, "firstPreset": {"mask": 1}, "secondPreset": {"mask": 2},
        "materialSlots": [{"id": 1, "source": m["Sparks"]}]})
    # A glow over the traveller's opening, kept at its anchor by the list
    # updater after each of the traveller's steps.
    glow = s.game_object("Anchor Glow", (-6, 1.5, 2.5), quat_euler(-90, 0, 0), parent=emitters_node)
    glow_system = s.component(glow, "ParticleSystem", {
        "playOnAwake": True, "autoRandomSeed": False, "randomSeed": 1000 + glow.go, "looping": True, "lengthInSec": 1.0,
        "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 0, "scalar": 0.6, "minScalar": 0.6},
                          "startSpeed": {"minMaxState": 0, "scalar": 0.8, "minScalar": 0.8},
                          "startSize": {"minMaxState": 0, "scalar": 0.12, "minScalar": 0.12}, "maxNumParticles": 40},
        "ShapeModule": {"enabled": True, "type": 4, "angle": 15, "radius": {"value": 0.3, "mode": 0, "spread": 0,
                                                                            "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
        "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": 20, "minScalar": 0}}})
    s.component(glow, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Glow"]]})
    s.behaviour(glow, "AnchorEmitter", {"particles": ref(glow_system), "traveller": ref(traveller_behaviour), "offset": vec(0, 0.6, 0)})

    # The pulse chain: three lamps over the route, the last one the strongest.
    pulses = []
    for i, x in enumerate((-4, 0, 4)):
        lamp = s.box("Pulse Lamp %d" % i, (x, 4.5, 5.5), (0.8, 0.8, 0.3), m["Pulse"], mesh=SPHERE)
        pulses.append(ref(s.behaviour(lamp, "PulseTarget", {"swell": 0.4, "decay": 1.5})))
    big = s.box("Pulse Lamp Big", (0, 6.5, 5.5), (1.4, 1.4, 0.3), m["Pulse"], mesh=SPHERE)
    final_pulse = s.behaviour(big, "PulseTarget", {"swell": 0.5, "decay": 1.0})

    # The dispenser: three slots in front of the route, one per cargo size.
    dispenser_node = s.game_object("Toy Dispenser", (0, 0, 0))
    slots = []
    for i, (x, kind) in enumerate(((-3, 8), (0, 16), (3, 32))):
        stand = s.box("Slot Stand %d" % i, (x, 0.1, -1.0), (1.0, 0.2, 1.0), m["Slot"], mesh=CYLINDER)
        anchor_slot = s.game_object("Slot Anchor %d" % i, (x, 0.5, -1.0))
        slots.append({"anchors": [ref(anchor_slot.transform)], "holdPoints": [], "meshIndex": i, "launchFactor": 1.0,
                      "pinned": False, "kind": a["kinds"][kind]})
    template = s.game_object("Cargo Template", (0, -5, 0), active=False)
    s.component(template, "Rigidbody", {"m_Mass": 0.2, "m_Drag": 0.05, "m_AngularDrag": 0.1, "m_UseGravity": True})
    s.component(template, "BoxCollider", {"m_Enabled": True, "m_Size": vec(0.5, 0.5, 0.5)})
    look = s.box("Cargo Look", (0, 0, 0), (0.5, 0.5, 0.5), m["Cargo 16"], template)
    cargo_kinds = {}
    toy_fields = {"meshes": [a["meshes"]["cube"], a["meshes"]["sphere"], a["meshes"]["cylinder"]], "kind": a["kinds"][16],
                  "shadowMeshId": 0, "speedCurve": curve((0, 0.3), (5, 1.0), (10, 1.2))}
    cargo = s.behaviour(template, "CargoToy", toy_fields)
    vanish = s.game_object("Vanish Effect", (0, -5, 0))
    vanish_system = particles(s, vanish, m["Sparks"], 0, None)
    vanish_effect = s.behaviour(vanish, "PoseBurst", {"particles": ref(vanish_system)})
    dispenser = s.behaviour(dispenser_node, "ToyDispenser", {
        "slots": slots, "toyPrefab": ref(cargo), "poolSize": 6, "vanishEffect": ref(vanish_effect), "popIn": True,
        "popInCurve": curve((0, 0), (0.25, 1.15), (0.4, 1)), "popInGrabTime": 0.3, "refillDelay": 0.5})

    # The signal: a lamp that plays its blink with a chime when a recipe completes.
    signal = s.box("Signal Lamp", (-8, 3, 4), (0.9, 0.9, 0.9), m["Node"], mesh=SPHERE)
    cue = s.behaviour(signal, "AnimationSoundCue", {"sound": a["signal"]})
    first_marker = s.game_object("First Marker", (0, 0, 2.5), parent=room)

    cam = s.game_object("Main Camera", (0, 3.2, -11), quat_euler(8, 0, 0), tag=5)
    camera = s.component(cam, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": {"r": 0.18, "g": 0.2, "b": 0.28, "a": 1},
                                         "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1}, "near clip plane": 0.3,
                                         "far clip plane": 200, "field of view": 50, "m_Depth": -1, "m_CullingMask": {"m_Bits": 2147483647}})
    s.component(cam, "AudioListener", {"m_Enabled": 1})
    rig = s.behaviour(cam, "CameraRig", {"rigCamera": ref(camera)})
    sun = s.game_object("Sun", (0, 10, -10), quat_euler(35, -20, 0))
    s.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": {"r": 1, "g": 0.97, "b": 0.9, "a": 1}, "m_Intensity": 1.0})

    managers = s.game_object("Managers")
    touch = s.game_object("Touch Input", parent=managers)
    s.behaviour(touch, "TouchInputManager", {"camera": ref(camera), "forceTouchSource": False})
    sound = s.game_object("Sound Manager", parent=managers)
    s.behaviour(sound, "GameSoundManager", {"oneShotCount": 10, "loopCount": 5})
    shadows = s.game_object("Drop Shadows", parent=managers)
    s.behaviour(shadows, "DropShadowManager", {"prefab": ref(70, SHARED1), "useFloorHeight": True, "floorHeight": 0.01})
    loader = s.game_object("Level Loader", parent=managers)
    levels = toy_room.level_table(9, a["record"], "RouteRoom")
    s.behaviour(loader, "LevelLoader", {"levels": levels})
    fade = s.box("Fade Quad", (0, 0, 1), (1, 1, 1), ref(16, SHARED1), cam, mesh=QUAD)
    fader = s.behaviour(fade, "ScreenFader", {"showAtStart": True, "fadeColour": {"r": 0.05, "g": 0.05, "b": 0.1, "a": 1}})

    # The way out: a crank to the landing at the front right.
    entrance = toy_room.crank_back(s, "Landing Crank", (4.6, 0.4, -2.6), room, invert=True)
    crank_sounds = s.game_object("Crank Sounds", parent=room)
    s.behaviour(crank_sounds, "CrankSoundPlayer", {"volumeCurve": curve((0, 0.5), (1, 1))})

    music = s.game_object("Room Music", parent=room)
    mix = s.behaviour(music, "RouteRoomMusicMix")
    arrival = s.behaviour(room, "LevelArrival")
    content = s.behaviour(room, "RouteRoomContent", {
        "screenFader": ref(fader), "arrival": ref(arrival), "levelSettings": a["settings"], "playsLevelMusic": False,
        "viewRig": ref(rig), "floorMarker": ref(floor.transform), "markers": [ref(first_marker.transform)],
        "routeTraveller": ref(traveller_behaviour), "emitterGroup": ref(group), "travellerSlot": {"mover": ref(traveller_behaviour)},
        "pulseChain": {"targets": pulses, "finalTarget": ref(final_pulse)},
        "routeTable": {"records": [{"path": ref(path), "indexCurve": curve((0, 0), (1, 2))}], "textures": []},
        "palette": {"lists": [{"colors": [c(0.95, 0.3, 0.3), c(0.95, 0.8, 0.2), c(0.3, 0.5, 0.95), c(0.3, 0.85, 0.4)]},
                              {"colors": [c(0.6, 0.3, 0.9), c(0.3, 0.9, 0.9), c(0.95, 0.5, 0.2), c(0.9, 0.9, 0.9)]},
                              {"colors": [c(0.2, 0.9, 0.5), c(0.9, 0.3, 0.6), c(0.95, 0.95, 0.3), c(0.3, 0.3, 0.9)]}],
                    "defaultList": {"colors": [c(1, 1, 1), c(1, 1, 1), c(1, 1, 1), c(1, 1, 1)]},
                    "baseColor": c(0.8, 0.8, 0.8), "color": c(0.95, 0.9, 0.8)},
        "recipes": [a["recipe"]], "burstSelection": {"mask": 1}, "signalCue": ref(cue), "firstPath": ref(path),
        "entrances": [ref(entrance)]})
    s.behaviour(room, "RoomAudioSet1", dict({"shared": a["shared"]}, **a["audio"]))
    route_cars.place(s, a["cars"], floor, camera)
    s.behaviour(root, "WorldRoot", {"levelContent": ref(content), "mainCamera": ref(camera), "musicManagerPrefab": ref(60, SHARED1)})
    s.write()
    own = [o["pathID"] for o in read_file(SHARED9) if o["pathID"] != 1]
    objs = read_file(SHARED9)
    objs[0]["fields"]["m_Assets"] = [ref(pid) for pid in own] + [r for r in levels if r and r["file"] not in (SHARED9, toy_room.SHARED5)] + \
        toy_room.rail_level_records()
    write_file(SHARED9, objs)


def c(r, g, b, a=1):
    return {"r": r, "g": g, "b": b, "a": a}


def patch_globals():
    # The emitters' particle systems need the engine's particle module.
    rooms.register_scripts(356, 370, SCRIPT_ID, [PARTICLE_MODULE])
    rooms.register_scripts(590, 599, MORE_SCRIPT_ID)
    route_cars.register()

if __name__ == "__main__":
    assets = shared_assets()
    route_room(assets)
    patch_globals()
