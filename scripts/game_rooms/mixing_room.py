#!/usr/bin/env python3
"""Writes the mixing room into game/ for velmo-data: game/level7.json and its
shared assets game/sharedassets7.assets.json, and adds the room's script
assets (path ids 410-469; the target-touch level has 400-409) to
game/globalgamemanagers.assets.json and the script list. It replaces only
its own objects, so it runs before or after the other generators alike:
`scripts/game_rooms/mixing_room.py` (scripts/make-game-rooms runs it).

The machine stands in the middle: a glass vessel under a row of bubbles, a
colour group of wall panels beside it. Five bottles, one per ingredient,
stand on the shelves either side; drag one and it flies over the vessel and
pours: the liquid rises in the bottle's colour, the ingredient's bubble
joins the row, the matching splash plays and the panels flash. The door on
the left leads back to the corridor; the vessel's recipe is kept in the save
and poured again when the child comes back.
"""
import colorsys
import importlib.machinery
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def _load(name, path):
    loader = importlib.machinery.SourceFileLoader(name, path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


rooms = _load("make_game_rooms", os.path.join(HERE, "..", "make-game-rooms"))
corridors = _load("corridors", os.path.join(HERE, "corridors.py"))
route_room = _load("route_room", os.path.join(HERE, "route_room.py"))
toy_room = _load("toy_room", os.path.join(HERE, "toy_room.py"))
target_touch = _load("target_touch", os.path.join(HERE, "target_touch.py"))
Scene, ref, vec, curve, read_file, write_file = rooms.Scene, rooms.ref, rooms.vec, rooms.curve, rooms.read_file, rooms.write_file
GGM, SHARED1, BUILTIN, EXTRA = rooms.GGM, rooms.SHARED1, rooms.BUILTIN, rooms.EXTRA
CUBE, SPHERE, CYLINDER, QUAD, DIFFUSE = rooms.CUBE, rooms.SPHERE, rooms.CYLINDER, rooms.QUAD, rooms.DIFFUSE

FIRST_ID, LAST_ID = 410, 469
SCRIPTS = ["MixRoomContent", "MixRoomSettings", "MixingVessel", "PouringBottle", "BottlePourControl", "BubbleQueue", "ColorGroupSet",
           "PaletteTextureGrid", "RoomSplashEffect", "DrainLever", "GasMachine", "VesselSounds"]
# Ids 410-421 above; the balloons' from 422.
SCRIPTS += ["Balloon", "BalloonItem", "BalloonPool", "BalloonPump", "BalloonHolder", "BalloonTouchRouter", "RoomShakeItem"]
# The splash marks' from 429.
SCRIPTS += ["SplatDecalPool", "ParticleSplashDecals"]
# The balloons' trails at 431.
SCRIPTS += ["TrailPoolSet"]
# The creature's from 432.
SCRIPTS += ["CreatureMaker", "MakerSettings", "MixCreature", "CreatureAnimationEvents", "CreatureSoundEvents", "RoomLight",
            "RoomMaterialColour", "SpotSet", "MeshBaker", "LookTargetSet", "LookTargetPicker"]
# The trigger sounds' at 443.
SCRIPTS += ["ParticleTriggerSource", "ParticleTriggerSoundPlayer"]
SCRIPT_ID = {name: FIRST_ID + i for i, name in enumerate(SCRIPTS)}
# The props the target-touch level plays, at the ids it gives them (445-449).
SCRIPT_ID.update(target_touch.PROP_SCRIPT_ID)
# The room guide at 450.
SCRIPT_ID["RoomGuide"] = 450
# The rooms' shared movable things and the snapshot that keeps them across
# visits, 451-455.
SCRIPT_ID.update({name: 451 + i for i, name in enumerate(("RoomToy", "RoomToyCatalogue", "MovableItem", "MovableItemRegistry",
                                                          "RoomSnapshotKeeper"))})
# The slide that lets the child move the jars along their shelf, 456.
SCRIPT_ID["MovableItemSlide"] = 456
# The effect registry that holds the burst of a balloon fed to the creature, 457.
SCRIPT_ID["ParticleEffectRegistry"] = 457
# The holder of the toy the child carries, 458, and the strip that keeps it
# in reach, 459.
SCRIPT_ID["ToyHolder"] = 458
SCRIPT_ID["ToyStrip"] = 459
OTHERS = {"EntranceDoor": corridors.SCRIPT_ID["EntranceDoor"], "LevelEntrance": rooms.SCRIPT_ID["LevelEntrance"],
          "CameraRig": route_room.SCRIPT_ID["CameraRig"], "SwipeCarousel": toy_room.SCRIPT_ID["SwipeCarousel"],
          "Corridors.TouchSpinner": corridors.SCRIPT_ID["Corridors.TouchSpinner"],
          "TouchBehaviour3D": route_room.route_cars.SCRIPT_ID["TouchBehaviour3D"]}
FILE = "sharedassets7.assets"
BUILD_INDEX = 7
CORRIDOR_INDEX = 5
SPRITES_DEFAULT = 10400
# The ingredient kinds (Managed/Game/MixingRoom/MixConstants.h), with the
# colour of each kind's liquid.
KINDS = [("Sun", 1, (1.0, 0.82, 0.15)), ("Leaf", 2, (0.3, 0.8, 0.25)), ("Water", 4, (0.2, 0.5, 0.95)),
         ("Berry", 8, (0.75, 0.15, 0.45)), ("Star", 16, (0.95, 0.95, 0.98))]
# The drips' and the splash marks' colour (the vessel's liquid material before
# it takes the poured colour).
DRIP_COLOUR = (0.85, 0.9, 0.95)
# Where the bottles stand (x on the shelves) and which pour point they use.
BOTTLE_X = {"Sun": -4.6, "Leaf": -3.4, "Water": -2.2, "Berry": 2.2, "Star": 3.4}
# The floor strip beside the machine that drips land on, on a layer of its
# own so that nothing else collides with it; marks lie in the plane z = 0.
SPLASH_LAYER = 14
# The ends of the high shelf's slide for the jars (x of a jar's middle, as laid
# out here).
JAR_SLIDE = (2.75, 4.85)
FLOOR_TOP = -1.4
# The ball the child can carry: where it lies on a visit's first entry, in
# front of the left shelf, its catalogue id, its layer (the drag service
# drags that layer only) and the strip of floor in front of the shelves and
# the machine it stays in, walled at its ends and front and back. Its ends
# lie inside the first view even at the front wall (the view's edge there
# is 4.24 from the middle), so wherever the ball rests the child sees it;
# the end walls reach above the top of the view (4.7 at the back wall, and
# a carried ball hangs 0.5 above the finger).
TOY_AT = (-2.7, FLOOR_TOP + 0.25, -1.5)
TOY_ID = 1
TOY_LAYER = 12
TOY_STRIP = {"x": (-3.95, 3.95), "z": (-2.6, -0.6)}
TOY_END_WALL_TOP = 5.5
# The floor and the end walls are thick: a finger beyond the view's edge or
# below the floor pulls a carried ball into them, and a ball whose middle
# went past a box's middle would be pushed out through its far side.
TOY_SOLID = 3.0
TOY_RADIUS = 0.25
# A ball whose middle leaves the strip by more than its radius over the
# front or back wall, or goes through the floor or an end wall, has left it
# (one pressed into them is pushed back out).
TOY_STRIP_Y = (FLOOR_TOP - TOY_SOLID, 9.0)


# Where the jars stand on the first visit of a run: the leaf and berry jars
# spread toward the shelf's ends (the room's snapshot preset).
JAR_PRESET = ((3.0, "Sun"), (3.6, "Leaf"), (4.8, "Berry"))


def jar_preset(s):
    kinds = dict((k[0], k[1]) for k in KINDS)
    rotation = {"x": 0, "y": 1, "z": 0, "w": 0} if s.turned else {"x": 0, "y": 0, "z": 0, "w": 1}

    def world(p):
        return (-p[0], p[1], -p[2]) if s.turned else p
    # Every recorded thing has an index: the toys first, then the jars.
    toys = [{"index": 0, "position": vec(*world(TOY_AT)), "rotation": rotation, "itemId": TOY_ID}]
    states = []
    for i, (x, colour) in enumerate(JAR_PRESET):
        states.append({"index": len(toys) + i, "position": vec(*world((x, 1.31, 1.0))), "rotation": rotation, "itemId": i + 1,
                       "kind": kinds[colour], "flagA": False, "flagB": False, "attached": []})
    return {"itemStates": states, "toyStates": toys}


def script(name):
    if name in SCRIPT_ID:
        return {"file": GGM, "pathID": SCRIPT_ID[name]}
    if name in OTHERS:
        return {"file": GGM, "pathID": OTHERS[name]}
    return rooms.script(name)


def behaviour(s, node, name, fields=None):
    return s.component(node, "MonoBehaviour", dict({"m_Enabled": 1, "m_Script": script(name)}, **(fields or {})))


def vec2(x, y):
    return {"x": x, "y": y}


def rgba(c, a=1.0):
    return {"r": c[0], "g": c[1], "b": c[2], "a": a}


def texture(s, name, size, pixel, height=None):
    """An RGBA32 texture whose texel (x, y) is pixel(x, y) -> (r, g, b, a) in
    0..1: size x size, or size wide and height high."""
    height = size if height is None else height
    blocks = "".join("%02x%02x%02x%02x" % tuple(int(round(max(0, min(1, v)) * 255)) for v in pixel(x, y))
                     for y in range(height) for x in range(size))
    return s.add("Texture2D", {"m_Name": name}, extra={"texture": {"blocks": blocks, "width": size, "height": height,
                                                                                         "format": "RGBA32"}})


# The recipe labels: a recipe is labelled by its newest ingredient. A
# label's index is its cell in the row of the label texture and, for the
# burst of a balloon fed to the creature, its cell of the room's palette
# (64 cells; cell i takes row i mod 16, hue 4 floor(i / 16) / 16): each
# kind's cell is the palette's nearest to its liquid.
LABEL_CELLS = {"Berry": 8, "Leaf": 20, "Sun": 25, "Water": 40, "Star": 15}
LABEL_COLUMNS, LABEL_SIZE = 64, 8


def label_texture(s):
    """One row of LABEL_COLUMNS cells of LABEL_SIZE texels: each kind's cell
    a disc of its liquid's colour in a white ring, the rest clear."""
    colour_at = {LABEL_CELLS[name]: c for name, _, c in KINDS}

    def pixel(x, y):
        c = colour_at.get(x // LABEL_SIZE)
        r = math.hypot(x % LABEL_SIZE - 3.5, y - 3.5)
        if c is None or r > 3.6:
            return (0, 0, 0, 0)
        return c + (1,) if r < 2.6 else (1, 1, 1, 1)
    return ref(texture(s, "Recipe Labels", LABEL_COLUMNS * LABEL_SIZE, pixel, LABEL_SIZE), FILE)


def disc_sprite(s, name, colour, ring=None):
    """A 16-texel disc, optionally with a ring of a second colour."""
    def pixel(x, y):
        d = math.hypot(x - 7.5, y - 7.5)
        if d > 7.5:
            return (0, 0, 0, 0)
        if ring and d > 5.5:
            return ring + (1,)
        return colour + (1,)
    tex = texture(s, name, 16, pixel)
    return ref(s.add("Sprite", {"m_Name": name, "m_RD": {"texture": ref(tex)}, "m_Rect": {"x": 0, "y": 0, "width": 16, "height": 16},
                                "m_Pivot": {"x": 0.5, "y": 0.5}, "m_PixelsToUnits": 24}), FILE)


# The guide's pointer: violet, a colour nothing else in the room has.
POINTER_COLOUR = (0.55, 0.3, 0.95)


def pointer_sprite(s):
    """A 16-texel arrow pointing down, violet with a white edge."""
    def inside(x, y, grow):
        # The head: rows 0-7 from the tip up; the shaft above it.
        if y <= 7:
            return abs(x - 7.5) <= y + grow
        return abs(x - 7.5) <= 2.5 + grow and y <= 14 + grow
    def pixel(x, y):
        if inside(x, y, 0):
            return POINTER_COLOUR + (1,)
        if inside(x, y, 1):
            return (1, 1, 1, 1)
        return (0, 0, 0, 0)
    # (Texture rows run bottom up: the tip is row 0.)
    tex = texture(s, "Guide Pointer", 16, pixel)
    return ref(s.add("Sprite", {"m_Name": "Guide Pointer", "m_RD": {"texture": ref(tex)}, "m_Rect": {"x": 0, "y": 0, "width": 16, "height": 16},
                                "m_Pivot": {"x": 0.5, "y": 0.5}, "m_PixelsToUnits": 40}), FILE)


def palette_texture(s):
    """16 x 16 colours: hue along x, lightness along y."""
    def pixel(x, y):
        r, g, b = colorsys.hls_to_rgb(x / 16.0, 0.25 + 0.5 * y / 15.0, 0.7)
        return (r, g, b, 1)
    return ref(texture(s, "Creature Palette", 16, pixel), FILE)


def splash_atlas(s):
    """Four see-through splash blobs in a 2 x 2 atlas of 16-texel cells: a
    round body with a few lobes, each cell's turned differently. The blobs
    are the drips' own colour: the pool draws every mark with one material,
    so a mark cannot follow the liquid poured, and a colour of its own would
    contradict every other pour."""
    def pixel(x, y):
        cell = (x // 16) + 2 * (y // 16)
        dx, dy = x % 16 - 7.5, y % 16 - 7.5
        angle = math.atan2(dy, dx) + cell * 0.8
        edge = 5.0 + 1.6 * math.cos(3 * angle + cell) + 0.8 * math.cos(5 * angle)
        if math.hypot(dx, dy) > edge:
            return (0, 0, 0, 0)
        return DRIP_COLOUR + (0.85,)
    return texture(s, "Splash Atlas", 32, pixel)


def corridor_record(name, index):
    """The corridor's record of the level: the corridor finds the door a
    child came back through by the record the loader held."""
    for o in read_file(corridors.SHARED5):
        f = o.get("fields", {})
        if o["class"] == "MonoBehaviour" and f.get("m_Name") == name and f.get("buildIndex") == index:
            return ref(o["pathID"], corridors.SHARED5)
    raise SystemExit("mixing_room.py: %s.json has no level record %s (run scripts/game_rooms/corridors.py first)" % (corridors.SHARED5, name))


def assets():
    s = Scene(FILE, 10)
    s.add("PreloadData", {"m_Assets": []}, 1)
    colours = {"Floor": (0.55, 0.45, 0.4), "Wall": (0.82, 0.78, 0.7), "Shelf": (0.5, 0.35, 0.25), "Machine": (0.35, 0.55, 0.6),
               "Glass": (0.78, 0.88, 0.92), "Liquid": DRIP_COLOUR, "Panel": (0.6, 0.6, 0.65), "Lamp": (0.9, 0.85, 0.6),
               "Door": (0.6, 0.35, 0.75), "Bubble": (0.9, 0.95, 1.0), "Connector": (0.7, 0.8, 0.9), "Overlay": (1.0, 1.0, 1.0),
               "Neck": (0.9, 0.9, 0.85), "Spark": (1.0, 1.0, 1.0)}
    colours.update({name: c for name, _, c in KINDS})
    colours.update({"Toy Ball": (0.9, 0.22, 0.2), "Toy Band": (0.98, 0.98, 0.95), "Toy Stripe": (0.2, 0.4, 0.9)})
    mats = {name: ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": rgba(c)}]}}), FILE) for name, c in colours.items()}
    icons = {name: disc_sprite(s, name + " Icon", c, ring=(1.0, 1.0, 1.0)) for name, _, c in KINDS}
    sprites = {"idle": disc_sprite(s, "Machine Idle", (0.3, 0.45, 0.5)), "busy": disc_sprite(s, "Machine Busy", (0.95, 0.7, 0.2)),
               "glow": disc_sprite(s, "Machine Glow", (1.0, 0.95, 0.7)), "hint": disc_sprite(s, "Lever Hint", (1.0, 1.0, 1.0)),
               "pointer": pointer_sprite(s)}
    palette = palette_texture(s)
    # The marks' quads face -z and this room's camera looks along -z: the
    # built-in alpha-blended particle shader draws both faces. Its tint is
    # "_Color": white keeps the atlas's drip colour, a little see-through.
    mats["Splash Marks"] = ref(s.add("Material", {"m_Name": "Splash Marks", "m_Shader": ref(route_room.PARTICLES_ALPHA, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 1.0, "g": 1.0, "b": 1.0, "a": 0.8}}],
        "m_TexEnvs": [{"first": "_MainTex", "second": {"m_Texture": ref(splash_atlas(s), FILE), "m_Scale": {"x": 1, "y": 1},
                                                          "m_Offset": {"x": 0, "y": 0}}}]}}), FILE)
    # The pour loop is PCM: it plays at a negative pitch (reversed).
    pour_clip = s.add("AudioClip", {"m_Name": "Pour"}, extra={"audio": {"sine": {"hz": 196, "seconds": 1.0, "amplitude": 0.3}, "loadType": 0}})
    pour = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LoopSoundAsset"), "m_Name": "Pour Loop",
                                       "clips": [ref(pour_clip)], "volume": 0.6, "outputGroup": ref(34, SHARED1)}), FILE)
    tones = {"leverGrabSound": ("Lever Grab", 330, 0.15), "leverReleaseSound": ("Lever Release", 262, 0.15),
             "flapOpenSound": ("Flap Open", 523, 0.12), "flapCloseSound": ("Flap Close", 392, 0.12),
             "leverGrabSoundB": ("Lever Grab B", 349, 0.15), "leverReleaseSoundB": ("Lever Release B", 294, 0.15),
             "leverGrabSoundC": ("Lever Grab C", 370, 0.15), "vesselHitSound": ("Vessel Hit", 659, 0.1),
             "vesselFilledSound": ("Vessel Filled", 784, 0.2)}
    sounds = {}
    for key, (name, hz, seconds) in tones.items():
        clip = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": seconds, "amplitude": 0.4}, "loadType": 0}})
        sounds[key] = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("OneShotSoundAsset"), "m_Name": name,
                                                  "clips": [ref(clip)], "volume": 0.7, "outputGroup": ref(34, SHARED1)}), FILE)
    # The pump's and the balloons' sounds: loops are long soft tones, the rest
    # short ones.
    balloon_tones = {"pumpHiss": ("Pump Hiss", 1760, 1.0, True), "pumpMotor": ("Pump Motor", 110, 1.0, True),
                     "balloonSqueak": ("Balloon Squeak", 1319, 0.12, False), "balloonLeak": ("Balloon Leak", 1568, 1.0, True),
                     "balloonJoin": ("Balloon Join", 587, 0.15, False), "balloonRailLoop": ("Balloon Rail", 220, 1.0, True),
                     "balloonArrive": ("Balloon Arrive", 698, 0.15, False), "balloonDragLoop": ("Balloon Drag", 247, 1.0, True),
                     "balloonThrow": ("Balloon Throw", 880, 0.2, False), "balloonFeed": ("Balloon Feed", 523, 0.25, False)}
    for key, (name, hz, seconds, loop) in balloon_tones.items():
        clip = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": seconds, "amplitude": 0.25 if loop else 0.4},
                                                                     "loadType": 0}})
        sounds[key] = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Name": name, "clips": [ref(clip)],
                                                  "m_Script": script("LoopSoundAsset" if loop else "OneShotSoundAsset"),
                                                  "volume": 0.5 if loop else 0.7, "outputGroup": ref(34, SHARED1)}), FILE)
    # The balloons' bodies draw their stretch, shine and label through a
    # shader of their own; the nozzle its gas colour, pressure, release and
    # label through another.
    balloon_shader = ref(s.add("Shader", None, extra={"shader": "shaders/Balloon.json"}), FILE)
    nozzle_shader = ref(s.add("Shader", None, extra={"shader": "shaders/PumpNozzle.json"}), FILE)
    for name, c, speed, shader in (("Balloon Body", (1, 1, 1), 0.5, balloon_shader), ("Pump Nozzle", (0.7, 0.7, 0.75), 1.0, nozzle_shader)):
        mats[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": shader, "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": rgba(c)}],
            "m_Floats": [{"first": "_LabelColumns", "second": LABEL_COLUMNS}, {"first": "_ScrollSpeed", "second": speed}]}}), FILE)
    labels = label_texture(s)
    creature_data = creature_assets(s, mats)
    sounds.update(creature_data["sounds"])
    settings = ref(s.add("MonoBehaviour", dict({"m_GameObject": None, "m_Enabled": 1, "m_Script": script("MixRoomSettings"),
                                                "m_Name": "Mixing Room Settings", "musicTracks": [ref(22, SHARED1), ref(23, SHARED1)],
                                                "pourLoop": pour}, **sounds)), FILE)
    # The pop of each gas bubble that reaches the top of the machine's pipe.
    pop_clip = s.add("AudioClip", {"m_Name": "Bubble Pop"}, extra={"audio": {"sine": {"hz": 1175, "seconds": 0.06, "amplitude": 0.3}, "loadType": 0}})
    bubble_pop = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("OneShotSoundAsset"), "m_Name": "Bubble Pop",
                                             "clips": [ref(pop_clip)], "volume": 0.4, "outputGroup": ref(34, SHARED1)}), FILE)
    jar_tones = [("Jar Low", 880), ("Jar Mid", 988), ("Jar High", 1047)]
    jar_sounds = []
    for name, hz in jar_tones:
        clip = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": 0.15, "amplitude": 0.4}, "loadType": 0}})
        jar_sounds.append(ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("OneShotSoundAsset"),
                                                      "m_Name": name, "clips": [ref(clip)], "volume": 0.6, "outputGroup": ref(34, SHARED1)}), FILE))

    def vkeys(*keys):
        return {"m_Curve": [{"time": t, "value": vec(*v), "inSlope": vec(0, 0, 0), "outSlope": vec(0, 0, 0)} for t, v in keys],
                "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}
    hop = ref(s.add("AnimationClip", {"m_Name": "Jar Hop", "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": 1, "m_PositionCurves": [
        {"curve": vkeys((0, (0, 0.25, 0)), (0.15, (0, 0.6, 0)), (0.3, (0, 0.25, 0))), "path": "Jar Body"}]}), FILE)
    s.write()
    levels = {"self": corridor_record("MixingRoom", BUILD_INDEX), "corridor": corridor_record("Corridor", CORRIDOR_INDEX)}
    return {"materials": mats, "icons": icons, "sprites": sprites, "palette": palette, "labels": labels, "settings": settings, "levels": levels,
            "jar sounds": jar_sounds, "jar hop": hop, "creature": creature_data, "bubble pop": bubble_pop}


def ingredient(flag, c):
    return {"flag": flag, "colour": {"mask": flag, "colour": rgba(c)}}


def splash_system(s, name, parent, colour, material):
    node = s.game_object(name, parent=parent)
    system = s.component(node, "ParticleSystem", {
        "autoRandomSeed": False, "randomSeed": 7, "looping": False, "playOnAwake": False, "lengthInSec": 0.25,
        "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 3, "scalar": 0.6, "minScalar": 0.3},
                          "startSpeed": {"minMaxState": 3, "scalar": 3.0, "minScalar": 1.5},
                          "startSize": {"minMaxState": 0, "scalar": 0.15, "minScalar": 0.15},
                          "gravityModifier": {"minMaxState": 0, "scalar": 0.6, "minScalar": 0.6},
                          "startColor": {"minMaxState": 0, "maxColor": rgba(colour)}, "maxNumParticles": 40},
        "ShapeModule": {"enabled": True, "type": 0, "radius": {"value": 0.3, "mode": 0, "spread": 0,
                                                              "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
        "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": 120, "minScalar": 120}}})
    s.component(node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [material], "m_RenderMode": 0})
    return system


def pair(*keys):
    """A CurvePair of (time, x, y) keys."""
    return {"curveX": curve(*[(t, x) for t, x, _ in keys]), "curveY": curve(*[(t, y) for t, _, y in keys])}


def constant(v):
    """A particle value that is v throughout."""
    return {"minMaxState": 0, "scalar": v, "minScalar": v}


def falling(lifetime, size, count):
    """A particle system's main module for drops born still that fall under gravity."""
    return {"enabled": True, "startLifetime": constant(lifetime), "startSpeed": constant(0), "startSize": constant(size),
            "gravityModifier": constant(1.0), "maxNumParticles": count}


def splash_marks(s, m, machine):
    """Drips that fall from each pour beside the machine onto a floor strip,
    the splash marks they leave there (upright, facing the camera) and the
    splash the drops throw up. The marks' mesh is in world space: its object
    undoes the room's half turn."""
    floor = s.game_object("Splash Floor", (0, FLOOR_TOP - 0.05, 0), parent=machine, layer=SPLASH_LAYER)
    s.component(floor, "BoxCollider", {"m_Enabled": True, "m_Size": vec(3.6, 0.1, 1.2)})
    holder = s.game_object("Splash Marks", (0, 0, 0), {"x": 0, "y": 1, "z": 0, "w": 0}, parent=machine)
    pool = behaviour(s, holder, "SplatDecalPool", {
        "decalCount": 100, "spareCount": 10, "followLayers": 0, "appearDurationRange": vec2(0.2, 0.3),
        "appearCurve": pair((0, 0, 0), (0.7, 1.2, 1.2), (1, 1, 1)), "fadeDurationRange": vec2(0.3, 0.5),
        "fadeCurve": pair((0, 1, 1), (1, 0, 0)), "wobbleCurve": pair((0, 1, 1), (0.25, 1.2, 0.85), (0.75, 0.85, 1.2), (1, 1, 1)),
        "slideEnabled": False, "slideLayers": 0, "slideDurationRange": vec2(1, 1.2), "slideHeightRange": vec2(0.2, 0.5),
        "slideCurve": curve((0, 0), (1, 0)), "depthOffset": 0.2, "followDepthOffset": 0.2, "alignToNormal": False,
        "followRotation": False, "sizeRange": vec2(0.4, 0.45), "atlasColumns": 2, "atlasRows": 2, "material": m["Splash Marks"],
        "useWorkerThread": True})
    splash_node = s.game_object("Splash Drops", parent=machine)
    splash = s.component(splash_node, "ParticleSystem", {
        "autoRandomSeed": False, "randomSeed": 11, "looping": True, "playOnAwake": True, "lengthInSec": 1.0, "moveWithTransform": 1,
        "InitialModule": falling(0.4, 0.06, 100), "EmissionModule": {"enabled": True, "rateOverTime": constant(0)}})
    s.component(splash_node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Spark"]], "m_RenderMode": 0})
    drips = []
    for side, x, flags in (("Left", -1.5, 1 | 2 | 4), ("Right", 1.5, 8 | 16)):
        node = s.game_object("Drips " + side, (x, 1.6, 0), parent=machine)
        system = s.component(node, "ParticleSystem", {
            "autoRandomSeed": False, "randomSeed": 5, "looping": False, "playOnAwake": False, "lengthInSec": 0.5, "moveWithTransform": 1,
            "InitialModule": falling(2.0, 0.1, 20),
            "ShapeModule": {"enabled": True, "type": 0, "radius": {"value": 0.05, "mode": 0, "spread": 0,
                                                                  "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
            "EmissionModule": {"enabled": True, "rateOverTime": constant(8)},
            "CollisionModule": {"enabled": True, "type": 1, "collisionMode": 0, "collidesWith": {"m_Bits": 1 << SPLASH_LAYER},
                                "quality": 0, "collisionMessages": True, "radiusScale": 1.0, "m_Dampen": constant(1),
                                "m_Bounce": constant(0), "m_EnergyLossOnCollision": constant(1)}})
        s.component(node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Liquid"]], "m_RenderMode": 0})
        behaviour(s, node, "ParticleSplashDecals", {"sourceParticles": ref(system), "normalOffset": 0.0})
        drips.append({"system": ref(system), "flags": flags})
    return {"pool": pool, "splash": splash, "drips": drips}


def balloon_trails(s, m):
    """The room's trail registry: one pool of five trails that thrown
    balloons take in turn (the template stays inactive)."""
    node = s.game_object("Trails")
    template = s.game_object("Balloon Trail", parent=node, active=False)
    trail = s.component(template, "TrailRenderer", {
        "m_Enabled": 1, "m_CastShadows": 0, "m_ReceiveShadows": False, "m_Materials": [m["Spark"]], "m_Time": 0.35,
        "m_MinVertexDistance": 0.05, "m_Parameters": {"widthMultiplier": 0.12}})
    return behaviour(s, node, "TrailPoolSet", {"pools": [{"poolName": "balloon trails", "templateTrail": ref(trail), "cloneCount": 5}]})


def balloon_burst(s, m):
    """The room's effect registry: the burst a balloon makes where it lands
    at the creature, five copies of one template taken in turn (the
    template stays under an inactive parent). The copies share one
    material, which each landing tints with its balloon's label colour."""
    node = s.game_object("Effects")
    templates = s.game_object("Effect Templates", parent=node, active=False)
    template = s.game_object("Balloon Burst", parent=templates)
    system = s.component(template, "ParticleSystem", {
        "autoRandomSeed": False, "randomSeed": 29, "looping": False, "playOnAwake": False, "lengthInSec": 0.3,
        "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 3, "scalar": 0.7, "minScalar": 0.4},
                          "startSpeed": {"minMaxState": 3, "scalar": 3.5, "minScalar": 1.5},
                          "startSize": constant(0.14), "gravityModifier": constant(0.5),
                          "startColor": {"minMaxState": 0, "maxColor": rgba((1, 1, 1))}, "maxNumParticles": 40},
        "ShapeModule": {"enabled": True, "type": 0, "radius": {"value": 0.25, "mode": 0, "spread": 0,
                                                              "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
        "EmissionModule": {"enabled": True, "rateOverTime": constant(0), "m_BurstCount": 1,
                           "m_Bursts": [{"time": 0, "countCurve": {"minMaxState": 0, "scalar": 24, "minScalar": 24,
                                                                   "maxCurve": corridors.EMPTY_CURVE, "minCurve": corridors.EMPTY_CURVE},
                                         "cycleCount": 1, "repeatInterval": 0.01}]}})
    s.component(template, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Spark"]], "m_RenderMode": 0})
    return behaviour(s, node, "ParticleEffectRegistry", {"effectSets": [{"name": "balloon burst", "prefab": ref(system), "copyCount": 5}]})


def sprite_fields(sprite):
    return {"m_Enabled": 1, "m_Sprite": sprite, "m_Color": rgba((1, 1, 1)), "m_Materials": [ref(SPRITES_DEFAULT, BUILTIN)]}


def gas_bubbles(s, m, machine, pop):
    """Bubbles that rise up the gas pipe while the gas flows and pop as they
    reach its top: the pipe's top is a trigger volume (on the layer touches
    ignore) whose entries the bubbles' trigger source counts, and the sound
    player pops once for each."""
    top = s.game_object("Pipe Top", (0.5, 3.0, 0.7), parent=machine, layer=2)
    trigger = s.component(top, "BoxCollider", {"m_Enabled": True, "m_IsTrigger": True, "m_Size": vec(0.6, 0.2, 0.6)})
    # (Just in front of the pipe, which is opaque.)
    node = s.game_object("Gas Bubbles", (0.5, 1.5, 0.5), parent=machine)
    system = s.component(node, "ParticleSystem", {
        "autoRandomSeed": False, "randomSeed": 13, "looping": True, "playOnAwake": False, "lengthInSec": 1.0,
        "InitialModule": {"enabled": True, "startLifetime": constant(1.05), "startSpeed": constant(0), "startSize": constant(0.08),
                          "gravityModifier": constant(-0.3), "maxNumParticles": 20},
        "ShapeModule": {"enabled": True, "type": 0, "radius": {"value": 0.08, "mode": 0, "spread": 0,
                                                              "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
        "EmissionModule": {"enabled": True, "rateOverTime": constant(6)},
        "TriggerModule": {"enabled": True, "collisionShape0": ref(trigger), "inside": 0, "outside": 0, "enter": 2, "exit": 0,
                          "radiusScale": 1.0}})
    s.component(node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Spark"]], "m_RenderMode": 0})
    source = behaviour(s, node, "ParticleTriggerSource")
    behaviour(s, machine, "ParticleTriggerSoundPlayer", {"maxDistance": 7.0, "entries": [
        {"source": ref(source), "playPerParticle": True, "particleSound": pop, "playOnEvent": False, "eventSound": None}]})
    return system


def drain_levers(s, m, machine, vessel, pop):
    """The machine's two levers on its base (the left one behind a flap) and
    the gas machine they drain the vessel into."""
    pipe = s.box("Gas Pipe", (0.5, 2.3, 0.7), (0.25, 0.9, 0.25), m["Glass"], machine, mesh=CYLINDER)
    gas = behaviour(s, s.game_object("Gas Machine", parent=machine), "GasMachine", {"receiver": None, "gasRenderer": ref(pipe.renderer),
                                                                                 "bubbles": ref(gas_bubbles(s, m, machine, pop))})
    funnel = s.box("Funnel", (0, 1.35, 0), (0.7, 0.2, 0.7), m["Machine"], machine)
    out = {}
    for key, x, flap, mode, kind in (("first", -0.75, True, 1, 1), ("second", 0.75, False, 0, 0)):
        node = s.game_object("Lever %s" % key.title(), (x, -0.8, -0.45), parent=machine)
        handle = s.box("Handle", (0, 0, 0), (0.5, 0.35, 0.3), m["Shelf"], node)
        collider = s.component(handle, "BoxCollider", {"m_Enabled": True, "m_Size": vec(1.2, 1.4, 1.2)})
        hinge = None
        if flap:
            hinge = s.game_object("Flap Hinge", (0, 0.22, -0.2), parent=node)
            s.box("Flap", (0, -0.22, 0), (0.6, 0.45, 0.05), m["Glass"], hinge)
        joint_node = s.game_object("Lever Joint", (0, 0.6, 0.4), parent=node)
        s.component(joint_node, "Rigidbody", {"m_Mass": 1.0, "m_IsKinematic": True, "m_UseGravity": False})
        joint = s.component(joint_node, "SpringJoint", {"m_ConnectedBody": None, "m_AutoConfigureConnectedAnchor": True})
        out[key] = behaviour(s, node, "DrainLever", {
            "handle": ref(handle.transform), "tiltTarget": ref(funnel.transform), "flap": ref(hinge.transform) if hinge else None,
            "touchCollider": ref(collider), "machine": ref(gas), "vessel": ref(vessel), "joint": ref(joint), "attachVesselOnGrab": False,
            "drainMode": mode, "soundKind": kind, "splashColour": {"mask": 31, "colour": rgba((1, 1, 1))},
            "grabCurve": curve((0, 0), (0.15, 1)), "releaseCurve": curve((0, 1), (0.2, 0)), "tiltCurve": curve((0, 0), (0.3, 12)),
            "drainRateCurve": curve((0, 0.2), (0.5, 0.4)), "flapOpenCurve": curve((0, 0), (0.3, 1)), "flapCloseCurve": curve((0, 0), (0.3, 1)),
            "wiggleCurve": curve((0, 0), (0.25, 0.01), (0.5, 0))})
    return out


def bubble_row(s, a, machine, lever):
    m, sp = a["materials"], a["sprites"]
    row = s.game_object("Bubble Row", (0, 3.1, -0.3), parent=machine)
    templates = s.game_object("Bubble Templates", parent=machine, active=False)
    bubble = s.box("Bubble", (0, 0, 0), (0.46, 0.46, 0.46), m["Bubble"], templates, mesh=SPHERE)
    # In front of the sphere (the bubble's scale shrinks the offset too).
    icon = s.game_object("Icon", (0, 0, -0.6), parent=bubble)
    s.component(icon, "SpriteRenderer", sprite_fields(None))
    connector = s.box("Connector", (0, 0, 0), (0.1, 0.1, 0.1), m["Connector"], templates, mesh=SPHERE)
    overlay = s.box("Overlay", (0, 0, 0), (0.5, 0.5, 0.5), m["Overlay"], templates, mesh=QUAD)

    def sprite_renderer(name, position, sprite, parent=row):
        node = s.game_object(name, position, parent=parent)
        return ref(s.component(node, "SpriteRenderer", sprite_fields(sprite)))

    anchor = s.game_object("Row Anchor", (-1.08, 0, 0), parent=row)
    fields = {
        "bubblePrefab": ref(bubble.go), "connectorPrefab": ref(connector.go), "overlayPrefab": ref(overlay.go),
        "rowAnchor": ref(anchor.transform), "lever": ref(lever), "hintRenderer": sprite_renderer("Hint", (0, -0.8, -0.3), sp["hint"]),
        "incomingRenderer": sprite_renderer("Incoming", (0, -0.9, -0.4), None),
        "machineRenderer": sprite_renderer("Machine Light", (0, -1.0, -0.72), sp["idle"], machine),
        "glowRenderer": sprite_renderer("Machine Glow", (0, -1.0, -0.74), sp["glow"], machine),
        "busySprite": sp["busy"], "idleSprite": sp["idle"], "maxVisible": 5, "spacing": 0.54, "poolSize": 10,
        "iconEntries": [{"flagMask": flag, "icon": a["icons"][name]} for name, flag, _ in KINDS],
        "growOffsetCurve": curve((0, 0), (1, 0)), "growScaleCurve": curve((0, 0), (0.7, 1.15), (1, 1)),
        "flyOffsetCurve": curve((0, 0), (1, 3)), "shrinkScaleCurve": curve((0, 1), (1, 0)),
        "connectorGrowScaleCurve": curve((0, 0), (1, 1)), "connectorScaleCurve": curve((0, 1), (0.5, 1.4), (1, 1)),
        "growDuration": 0.5, "leaveDuration": 0.5, "connectorPopDuration": 0.25, "hintDuration": 2.0,
        "hintAlphaCurve": curve((0, 0), (0.5, 1), (1, 0)), "incomingDuration": 1.0, "incomingAlphaCurve": curve((0, 0), (0.3, 1), (1, 1)),
        "incomingOffsetCurve": curve((0, 0), (1, 0.9)), "glowAlphaCurve": curve((0, 0), (0.5, 1), (1, 0))}
    return behaviour(s, row, "BubbleQueue", fields)


def vcurve(*keys):
    """A Vector2Curve of (time, x, y) keys."""
    return {"xCurve": curve(*[(t, x) for t, x, _ in keys]), "scaleX": False, "yCurve": curve(*[(t, y) for t, _, y in keys]), "scaleY": False}


# The pump's nozzle, where balloons hang while they fill, and the rail they
# ride from there to the head of the line (which runs toward -x).
NOZZLE = (-1.9, 2.6, -0.4)
RAIL_STOPS = [(-1.9, 2.65, -0.4), (-1.2, 3.45, -0.45), (0.6, 3.55, -0.5)]
BALLOON_SPACING = 0.8
# Where the head of the line's balloon hangs (its knot).
HEAD_SLOT = (-0.6, 3.55)


def balloons(s, m, vessel):
    """The balloon pump left of the machine's column, the pool's line of five
    balloons along the top of the room (toward +x: the room is turned to face
    its camera), and the router of their touches."""
    templates = s.game_object("Balloon Templates", active=False)
    prefab = s.game_object("Balloon", parent=templates)
    body = s.box("Balloon Body", (0, 0.45, 0), (0.8, 0.9, 0.8), m["Balloon Body"], prefab, mesh=SPHERE)
    overlay = s.box("Balloon Shine", (0.16, 0.16, -0.38), (0.22, 0.22, 0.22), m["Overlay"], body, mesh=SPHERE)
    s.box("Balloon Knot", (0, 0, 0), (0.12, 0.12, 0.12), m["Balloon Body"], prefab, mesh=SPHERE)
    s.component(prefab, "SphereCollider", {"m_Enabled": True, "m_Radius": 0.45, "m_Center": vec(0, 0.45, 0)})
    s.component(prefab, "Rigidbody", {"m_Mass": 0.1, "m_Drag": 1.0, "m_AngularDrag": 0.5, "m_IsKinematic": False, "m_UseGravity": False})
    behaviour(s, prefab, "Balloon", {
        "capacity": 1.0, "initialFill": 0.0, "liquid": {"kind": 0, "colour": rgba((1, 1, 1), 0.2)},
        "bodyRenderer": ref(body.renderer), "overlayRenderer": ref(overlay.renderer), "anchorJoint": None,
        "sizeCurve": curve((0, 0.25), (1, 1)), "overlayWobble": vcurve((0, 0, 0), (0.1, 0.05, -0.05), (0.3, 0, 0)),
        "bodyWobble": vcurve((0, 0, 0), (0.1, 0.12, -0.1), (0.2, -0.06, 0.05), (0.4, 0, 0)), "labelMaterial": m["Balloon Body"]})
    behaviour(s, prefab, "BalloonItem", {"body": ref(body.transform)})
    string = s.game_object("Balloon String", parent=templates)
    s.box("String Line", (0, -0.3, 0), (0.03, 0.3, 0.03), m["Neck"], string, mesh=CYLINDER)
    behaviour(s, string, "SpringJiggle", {"drawDebug": False, "localOffset": vec(0, -1, 0), "upAxis": vec(0, 0, -1),
                                          "rotationOffset": vec(0, 0, 0), "offsetLength": 0.6, "stiffness": vec(0.2, 0.2, 0.2),
                                          "mass": 0.9, "damping": 0.75})

    rail_node = s.game_object("Balloon Rail")
    rail = s.behaviour(rail_node, "BezierPath", corridors.path_fields(corridors.straight_points(RAIL_STOPS)))
    line = s.game_object("Balloon Line")
    pool = behaviour(s, line, "BalloonPool", {
        "balloonPrefab": ref(prefab.go), "stringPrefab": ref(string.go), "maxBalloons": 5, "throwDuration": 0.8,
        "throwMinScreenHeight": 0.6, "returnCurve": curve((0, 0), (1, 1)), "returnDuration": 0.4, "rail": ref(rail),
        "travelCurve": curve((0, 0), (1, 1)), "travelDuration": 1.0, "spacing": BALLOON_SPACING,
        "slotShiftCurveIn": curve((0, 0), (1, 1)), "slotShiftCurveOut": curve((0, 0), (1, 1)), "slotShiftDuration": 0.5,
        "waveCurves": [curve((0, 0), (1, 1))], "waveIntervalCurve": curve((0, 4), (4, 8))})
    behaviour(s, line, "BalloonTouchRouter", {"pool": ref(pool), "touchPriority": 35})
    holder = behaviour(s, line, "BalloonHolder", {"pool": ref(pool)})

    pump_node = s.game_object("Balloon Pump", NOZZLE)
    s.box("Pump Body", (0, -0.55, 0.35), (0.6, 0.8, 0.6), m["Machine"], pump_node)
    nozzle = s.box("Pump Nozzle", (0, -0.1, 0), (0.22, 0.12, 0.22), m["Pump Nozzle"], pump_node, mesh=CYLINDER)
    joint_node = s.game_object("Nozzle Joint", (0, 0, 0), parent=pump_node)
    s.component(joint_node, "Rigidbody", {"m_Mass": 1.0, "m_IsKinematic": True, "m_UseGravity": False})
    joint = s.component(joint_node, "SpringJoint", {"m_ConnectedBody": None, "m_AutoConfigureConnectedAnchor": True})
    pump = behaviour(s, pump_node, "BalloonPump", {"nozzleJoint": ref(joint), "gasTank": ref(vessel), "balloonPool": ref(pool),
                                                   "nozzleRenderer": ref(nozzle.renderer), "hissCurve": curve((0, 0.3), (1, 1))})
    return {"pump": pump, "holder": holder, "line": line}


def room_toy(s, m):
    """A red ball with a white band and a blue stripe, lying on the floor in
    front of the left shelf: the child picks it up and carries it (the
    room's drag service), the creature watches it while it is carried, and
    the room keeps where it was left for the rest of the run. A strip of
    floor holds it, walled so that a flung ball stays in front of the
    shelves, the machine and the creature; one that leaves it all the same
    (over the low front or back wall) goes back to where it first lay."""
    ball = s.game_object("Toy Ball", TOY_AT, layer=TOY_LAYER)
    s.component(ball, "SphereCollider", {"m_Enabled": True, "m_Radius": TOY_RADIUS, "m_Center": vec(0, 0, 0)})
    # Continuous collision: a ball flung at a wall stops at it.
    s.component(ball, "Rigidbody", {"m_Mass": 0.2, "m_Drag": 0.4, "m_AngularDrag": 1.5, "m_IsKinematic": False, "m_UseGravity": True,
                                    "m_CollisionDetection": 1})
    s.box("Ball", (0, 0, 0), (0.5, 0.5, 0.5), m["Toy Ball"], ball, mesh=SPHERE)
    s.box("Band", (0, 0, 0), (0.51, 0.16, 0.51), m["Toy Band"], ball, mesh=SPHERE)
    s.box("Stripe", (0, 0, 0), (0.16, 0.51, 0.51), m["Toy Stripe"], ball, mesh=SPHERE)
    toy = behaviour(s, ball, "RoomToy", {"id": TOY_ID})
    (x0, x1), (z0, z1) = TOY_STRIP["x"], TOY_STRIP["z"]
    cx, cz, w, d = (x0 + x1) / 2, (z0 + z1) / 2, x1 - x0, z1 - z0
    # The front and back walls are low: nothing else comes down into the
    # strip (the pump's balloon hangs high above its back wall), and a ball
    # let go above them falls back into it. The end walls stand as high as
    # the view, so a ball flung sideways comes back into sight.
    wy, wh = FLOOR_TOP + 0.6, 1.2
    # The floor runs on under the end walls, so that a ball pressed into a
    # corner is pushed up by the one and inward by the other, and both reach
    # past the front and back walls, leaving no gap at the corners for a
    # ball pressed into an end.
    t, e = TOY_SOLID, d + 1.2
    ey, eh = (FLOOR_TOP + TOY_END_WALL_TOP) / 2, TOY_END_WALL_TOP - FLOOR_TOP
    floor = None
    for name, at, size in (("Toy Floor", (cx, FLOOR_TOP - t / 2, cz), (w + 2 * t, t, e)),
                           ("Toy Wall Front", (cx, wy, z0 - 0.1), (w, wh, 0.2)), ("Toy Wall Back", (cx, wy, z1 + 0.1), (w, wh, 0.2)),
                           ("Toy Wall Left", (x0 - t / 2, ey, cz), (t, eh, e)), ("Toy Wall Right", (x1 + t / 2, ey, cz), (t, eh, e))):
        wall = s.game_object(name, at, layer=TOY_LAYER)
        s.component(wall, "BoxCollider", {"m_Enabled": True, "m_Size": vec(*size)})
        floor = floor or wall
    return toy, floor


def toy_strip(s, floor, catalogue, keeper, holder):
    """The box of the strip the ball stays in (in world space: the room is
    turned), which puts a ball that leaves it back at its preset place."""
    (x0, x1), (z0, z1), (y0, y1) = TOY_STRIP["x"], TOY_STRIP["z"], TOY_STRIP_Y
    centre = ((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2)
    if s.turned:
        centre = (-centre[0], centre[1], -centre[2])
    behaviour(s, floor, "ToyStrip", {"catalogue": ref(catalogue), "holder": ref(holder), "keeper": ref(keeper),
                                     "centre": vec(*centre), "size": vec(x1 - x0 + 2 * TOY_SOLID, y1 - y0, z1 - z0 + 2 * TOY_RADIUS)})


def room_guide(s, sprites):
    """The hint for a child who has not thrown a balloon yet: an arrow in
    front of the balloon at the head of the line that mimes the pull down
    toward its knot, fading in at the top and out at the bottom, until the
    first throw."""
    # (Its balloon's body shows 0.4 further in than the slot.)
    start = (HEAD_SLOT[0] + 0.4, HEAD_SLOT[1] + 0.5, -1.2)
    node = s.game_object("Room Guide", start)
    renderer = s.component(node, "SpriteRenderer", sprite_fields(sprites["pointer"]))
    return behaviour(s, node, "RoomGuide", {
        "pointer": ref(node.transform), "pointerRenderer": ref(renderer), "gestureStart": vec(*start), "gestureOffset": vec(0, -0.45, 0),
        "gestureCurve": curve((0, 0), (0.15, 0), (0.75, 1), (1, 1)), "alphaCurve": curve((0, 0), (0.15, 1), (0.75, 1), (1, 0)),
        "gesturePeriod": 1.6, "visibleFade": 0.05})


def room_fan(s, m):
    """The fan on the wall above the creature's corner: the room's spin kicks
    it when a creature is made, and friction brings it to rest."""
    rotor = s.game_object("Room Fan", FAN_AT)
    s.box("Fan Hub", (0, 0, -0.05), (0.3, 0.3, 0.3), m["Shelf"], rotor, mesh=SPHERE)
    for angle in (0, 90):
        s.box("Fan Blade", (0, 0, 0), (1.3, 0.28, 0.06), m["Machine"], rotor, rooms.quat_euler(0, 0, angle))
    return behaviour(s, rotor, "Corridors.TouchSpinner", {
        "spinTransform": ref(rotor.transform), "kickRange": vec2(0, 0), "kickWhileSpinning": False, "spinScale": 1.0,
        "spinAxis": vec(0, 0, 1), "maxSpeed": 1000, "friction": 100, "applyRotation": True, "swayMode": False, "swayFrequency": 10,
        "loopSound": None, "loopWithoutFade": False, "kickSound": None, "kickReactions": []})


def level(a):
    s = Scene("level7")
    m = a["materials"]
    root = s.game_object("World Root")
    content_node = s.game_object("Room Content")
    # The floor runs on to just before the cameras: the corner's lower view
    # looks down past z -4 at its bottom edge.
    s.box("Floor", (0, -1.6, -0.5), (20, 0.4, 15), m["Floor"])
    s.box("Back Wall", (0, 3, 4), (24, 12, 0.4), m["Wall"])

    # The machine: the vessel under the bubble row, its splash and lights.
    machine = s.game_object("Machine", (0, 0, 0))
    s.box("Machine Base", (0, -1.0, 0.4), (2.6, 0.8, 1.4), m["Machine"], machine)
    s.box("Machine Column", (0, 1.6, 0.7), (0.5, 3.4, 0.5), m["Machine"], machine)
    vessel_node = s.game_object("Mixing Vessel", (0, 0.2, 0), parent=machine)
    s.component(vessel_node, "BoxCollider", {"m_Enabled": True, "m_Size": vec(1.8, 2.0, 1.0)})
    s.component(vessel_node, "Rigidbody", {"m_Mass": 1.0, "m_IsKinematic": True, "m_UseGravity": False})
    s.box("Vessel Glass", (0, 0, 0.3), (1.8, 2.0, 0.2), m["Glass"], vessel_node)
    level_node = s.game_object("Liquid Level", (0, -0.95, 0), parent=vessel_node)
    liquid = s.box("Liquid", (0, 0.95, 0), (1.6, 1.9, 0.5), m["Liquid"], level_node)
    s.box("Vessel Rim", (0, 1.05, 0), (1.9, 0.12, 0.9), m["Machine"], vessel_node)
    vessel = behaviour(s, vessel_node, "MixingVessel", {
        "capacity": 1.0, "initialFill": 0.0, "liquid": {"kind": 0, "colour": rgba((0.85, 0.9, 0.95))},
        "liquidRenderer": ref(liquid.renderer), "liquidLevel": ref(level_node.transform), "refillPerIngredient": 0.2, "refillSteps": 30,
        "ingredients": [ingredient(flag, c) for _, flag, c in KINDS],
        "labels": [{"flag": flag, "index": LABEL_CELLS[name], "texture": a["labels"]} for name, flag, _ in KINDS]})
    behaviour(s, vessel_node, "VesselSounds", {"pitchCurve": curve((0, 0.8), (1, 1.4)), "volumeCurve": curve((0, 0), (4, 1))})
    splash_node = s.game_object("Splash", (0, 1.2, -0.2), parent=machine)
    systems = [{"system": ref(splash_system(s, name + " Splash", splash_node, c, m["Spark"])), "flags": flag} for name, flag, c in KINDS]
    marks = splash_marks(s, m, machine)
    systems += marks["drips"]
    splash = behaviour(s, splash_node, "RoomSplashEffect", {"systems": systems})
    levers = drain_levers(s, m, machine, vessel, a["bubble pop"])
    # (The effects wake before the balloon pool, which looks its burst up
    # as it begins.)
    effects = balloon_burst(s, m)
    room_balloons = balloons(s, m, vessel)
    trails = balloon_trails(s, m)
    # The gas the levers drain fills the pump's balloon.
    for o in s.objects:
        if o.get("fields", {}).get("m_Script") == script("GasMachine"):
            o["fields"]["receiver"] = ref(room_balloons["pump"])
    queue = bubble_row(s, a, machine, levers["second"])

    # Colour groups: the wall panels flash with each pour (key 1), the lamps
    # when a creature is made (key 2).
    groups = []
    for key, name, xs, y, material in ((1, "Wall Panels", (-5.2, 5.2), 2.6, m["Panel"]), (2, "Lamps", (-1.6, 1.6), 4.3, m["Lamp"])):
        group = s.game_object(name, (0, 0, 3.7))
        parts = [s.box("ColorGroupPart", (x, y, 0), (1.4, 1.4, 0.1), material, group) for x in xs]
        groups.append({"groupKey": key, "groupObjectName": name, "renderers": [ref(p.renderer) for p in parts],
                       "flashCurve": curve((0, 0), (0.1, 1), (0.6, 0))})
    group_set = behaviour(s, s.game_object("Colour Groups"), "ColorGroupSet", {"groups": groups})
    fan = room_fan(s, m)
    guide = room_guide(s, a["sprites"])
    palette = behaviour(s, s.game_object("Palette"), "PaletteTextureGrid", {"texture": a["palette"], "coloursPerCell": 4, "columns": 16,
                                                                              "rows": 4, "defaultIndex": 5})

    # The bottles on their shelves, and the pour points over the vessel.
    for side, x in (("Left", -3.4), ("Right", 2.8)):
        s.box("%s Shelf" % side, (x, -0.95, 0), (3.4 if side == "Left" else 2.2, 0.15, 1.0), m["Shelf"])
    points, streams = {}, {}
    for side, x, tilt in (("Left", -1.15, -115), ("Right", 1.15, 115)):
        points[side] = s.game_object("Pour Point " + side, (x, 2.1, -0.2), rooms.quat_euler(0, 0, tilt))
        streams[side] = s.box("Stream " + side, (x * 0.45, 1.45, -0.2), (0.12, 0.55, 0.12), m["Liquid"], mesh=CYLINDER)
    for name, flag, c in KINDS:
        x = BOTTLE_X[name]
        side = "Left" if x < 0 else "Right"
        node = s.game_object("Bottle " + name, (x, -0.35, 0))
        s.box("Body", (0, 0, 0), (0.6, 0.45, 0.6), m[name], node, mesh=CYLINDER)
        s.box("Neck", (0, 0.6, 0), (0.25, 0.2, 0.25), m["Neck"], node, mesh=CYLINDER)
        collider = s.component(node, "BoxCollider", {"m_Enabled": True, "m_Size": vec(0.8, 1.5, 0.8), "m_Center": vec(0, 0.25, 0)})
        s.component(node, "Rigidbody", {"m_Mass": 0.3, "m_IsKinematic": True, "m_UseGravity": False})
        bottle = behaviour(s, node, "PouringBottle", {"bottle": ref(node.transform), "pourPoint": ref(points[side].transform),
                                                     "followCurve": curve((0, 0), (0.4, 1)), "returnCurve": curve((0, 0), (0.5, 1))})
        behaviour(s, node, "BottlePourControl", {"bottle": ref(bottle), "touchCollider": ref(collider), "ingredient": ingredient(flag, c),
                                                 "liquid": {"kind": flag, "colour": rgba(c)},
                                                 "stream": ref(streams[side].renderer), "pourRate": 0.4, "pourAmount": 0.2,
                                                 "dragThreshold": 0.03, "touchPriority": 40})

    # The intro: three jars on the high shelf hop one after another when the
    # child comes in.
    s.box("High Shelf", (3.8, 1.25, 1.0), (2.6, 0.12, 0.8), m["Shelf"])
    # A finger slides a jar along the shelf; the room keeps where each was
    # left for the rest of the run (its snapshot keeper on the content).
    items, shaken, movable = [], [], []
    for i, (x, colour) in enumerate(((3.0, "Sun"), (3.8, "Leaf"), (4.6, "Berry"))):
        jar = s.game_object("Jar %d" % i, (x, 1.31, 1.0))
        s.box("Jar Body", (0, 0.25, 0), (0.4, 0.25, 0.4), m[colour], jar, mesh=CYLINDER)
        jar_collider = s.component(jar, "BoxCollider", {"m_Enabled": True, "m_Size": vec(0.5, 0.6, 0.5), "m_Center": vec(0, 0.25, 0)})
        item = behaviour(s, jar, "MovableItem", {"id": i + 1, "kind": dict((k[0], k[1]) for k in KINDS)[colour], "flagA": False,
                                                 "flagB": False, "pinned": False, "representing": None, "contentHolder": None,
                                                 "attachments": []})
        # The slide's ends are world x: the room is laid out turned half
        # round, with x mirrored.
        ends = sorted(-x if s.turned else x for x in JAR_SLIDE)
        behaviour(s, jar, "MovableItemSlide", {"item": ref(item), "touchCollider": ref(jar_collider), "minX": ends[0],
                                               "maxX": ends[1], "touchPriority": 30})
        movable.append(ref(item))
        animation = s.component(jar, "Animation", {"m_Enabled": True, "m_Animation": a["jar hop"], "m_Animations": [a["jar hop"]],
                                                   "m_PlayAutomatically": False})
        items.append({"transform": ref(jar.transform), "animation": ref(animation), "clip": a["jar hop"], "sound": a["jar sounds"][i]})
        shaken.append(ref(behaviour(s, jar, "RoomShakeItem", {"maxAngle": 8.0, "frequency": 6.0, "duration": 0.5})))
    intro = {"items": items, "playCurve": curve((0, 0), (1.5, 1.01)), "delay": 1.0}

    # The door back to the corridor.
    door = s.box("Corridor Door", (-6.2, 0.4, 2.5), (1.6, 3.0, 0.3), m["Door"], collider=True)
    behaviour(s, door, "LevelEntrance", {"restMixValue": 0.0, "direction": 1})
    behaviour(s, door, "EntranceDoor", {"targetLevel": a["levels"]["corridor"]})
    rooms.room_generator("entrance_parts").part(s, door, door_size=(1.6, 3.0, 0.3), first_id=9900)

    # The managers come before the camera: its carousel hands its touch
    # handler to the touch manager when it is enabled.
    managers = s.game_object("Managers")
    touch = s.game_object("Touch Input", parent=managers)
    touch_manager = behaviour(s, touch, "TouchInputManager", {"camera": None, "forceTouchSource": False})
    sound = s.game_object("Sound Manager", parent=managers)
    behaviour(s, sound, "GameSoundManager", {"oneShotCount": 10, "loopCount": 5})
    loader = s.game_object("Level Loader", parent=managers)
    # The loader's table is indexed by build index.
    levels = [ref(50, SHARED1), ref(51, SHARED1), None, None, None, a["levels"]["corridor"], None, a["levels"]["self"]]
    behaviour(s, loader, "LevelLoader", {"levels": levels})
    shadows = s.game_object("Drop Shadows", parent=managers)
    s.behaviour(shadows, "DropShadowManager", {"prefab": ref(70, SHARED1), "useFloorHeight": True, "floorHeight": -1.39})
    # The room's drag service, its activity tracker: it notes the time of
    # every touch (the flap lever wiggles while liquid arrives in the vessel
    # and nobody has touched the room for a second). It drags the toy's
    # layer only: the bottles, levers and balloons take their own touches.
    activity = behaviour(s, s.game_object("Activity Tracker", parent=managers), "TouchBehaviour3D", {
        "dragLayers": {"m_Bits": 1 << TOY_LAYER}, "dragPointOffset": vec(0, 0.5, 0), "secondTrackerOffset": vec(0, 0, 0)})
    toy_holder = behaviour(s, s.game_object("Toy Holder", parent=managers), "ToyHolder", {"dragService": ref(activity)})
    cam = s.game_object("Main Camera", (0, 1.6, -9), rooms.quat_euler(4, 0, 0), tag=5)
    camera = s.component(cam, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": {"r": 0.3, "g": 0.3, "b": 0.35, "a": 1},
                                         "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1}, "near clip plane": 0.3,
                                         "far clip plane": 100, "field of view": 50, "m_Depth": -1, "m_CullingMask": {"m_Bits": 2147483647}})
    s.component(cam, "AudioListener", {"m_Enabled": 1})
    # Two views: the machine (0) and the creature's corner (1); a sideways
    # swipe turns from one to the other. The drag counts in full (a flat
    # curve of 1): one rising from 0 squared it, so a turn wanted a swipe
    # across 45 % of the screen, more than a child's on a wide screen.
    stations = [s.game_object("View %d" % i, at, rooms.quat_euler(4, 0, 0)) for i, at in enumerate(VIEW_CAMERAS)]
    rig = behaviour(s, cam, "SwipeCarousel", {"rigCamera": ref(camera), "stations": [
        {"focus": None, "anchor": ref(t.transform), "fieldOfView": 50} for t in stations], "startIndex": 0, "swapDirections": True,
        "dragThreshold": 0.2, "flickThreshold": 0.05, "moveDuration": 0.6, "moveCurve": curve((0, 0), (1, 1)),
        "dragCurve": curve((0, 1), (1, 1)), "fovCurve": curve((0, 0), (1, 0))})
    sun = s.game_object("Sun", (0, 10, -10), rooms.quat_euler(40, -25, 0))
    s.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": {"r": 1, "g": 0.97, "b": 0.9, "a": 1}, "m_Intensity": 1.0})

    for o in s.objects:
        if o["pathID"] == touch_manager:
            o["fields"]["camera"] = ref(camera)
    fade = s.box("Fade Quad", (0, 0, 1), (1, 1, 1), ref(16, SHARED1), cam, mesh=QUAD)
    fader = behaviour(s, fade, "ScreenFader", {"showAtStart": True, "fadeColour": {"r": 0.05, "g": 0.05, "b": 0.1, "a": 1}})

    content_parts = {}
    creature(s, a, m, content_parts, room_balloons["line"])
    arrival = behaviour(s, content_node, "LevelArrival")
    toy, toy_floor = room_toy(s, m)
    catalogue = behaviour(s, content_node, "RoomToyCatalogue", {"toys": [ref(toy)], "pooled": []})
    registry = behaviour(s, content_node, "MovableItemRegistry", {"items": movable, "contents": []})
    keeper = behaviour(s, content_node, "RoomSnapshotKeeper", {"catalogue": ref(catalogue), "registry": ref(registry),
                                                               "preset": jar_preset(s)})
    toy_strip(s, toy_floor, catalogue, keeper, toy_holder)
    content = behaviour(s, content_node, "MixRoomContent", {
        "viewController": ref(rig), "screenFader": ref(fader), "arrival": ref(arrival), "levelSettings": a["settings"],
        "playsLevelMusic": True, "mixingVessel": ref(vessel), "bubbleQueue": ref(queue), "splashEffect": ref(splash),
        "colorGroups": ref(group_set), "palette": ref(palette), "firstLever": ref(levers["first"]),
        "secondLever": ref(levers["second"]), "activityTracker": ref(activity), "roomGuide": ref(guide), "introSequence": intro,
        "shakeModule": {"items": shaken}, "spinModule": {"effects": [], "spinners": [ref(fan)]},
        "balloonHolder": ref(room_balloons["holder"]), "balloonPump": ref(room_balloons["pump"]),
        "decalPool": ref(marks["pool"]), "splashParticles": ref(marks["splash"]), "trailRegistry": ref(trails),
        "effectRegistry": ref(effects), **content_parts, "toyHolder": ref(toy_holder)})
    behaviour(s, root, "WorldRoot", {"levelContent": ref(content), "mainCamera": ref(camera), "musicManagerPrefab": ref(60, SHARED1)})
    s.write()


# ---- the creature ---------------------------------------------------------------------

# The creature's animator: parameters, states and tags of MixConstants.h.
ANIM_BOOLS = ["High", "Home", "AtExtraSpot", "Gazing", "Touched", "Performing", "Busy"]
ANIM_INTS = ["QueueCount", "TouchPattern", "Reaction", "ReactionVariant", "Gesture", "IntegerA", "IntegerB"]
ANIM_TRIGGERS = ["Touch", "IdleA", "IdleB", "ReactionStart", "ReactionEnd", "GestureTrigger", "Edge"]
# The sounds the creature's animation events play (MixRoomSettings), as tones.
CREATURE_TONES = {"bodyStep": 196, "bodyHop": 294, "bodyWiggle": 370, "bodyYawn": 165, "bodyBlink": 1175, "bodyGiggle": 880,
                  "bodyStretch": 220, "machineLever": 330, "machineClank": 147, "machineBubble": 659, "machinePop": 988,
                  "machineMunch": 175, "machineFizz": 1397, "mouthStep": 208, "mouthHop": 311, "mouthGulp": 131, "mouthMunch": 185,
                  "mouthBurp": 110, "mouthSniff": 1047, "voiceHum": 262, "voiceMunch": 196, "voiceGulp": 139, "voiceSigh": 233,
                  "cheerStep": 392, "cheerHop": 523, "cheerShout": 784, "cheerSpin": 698, "cheerExtra": 1319}
SKIN_CELLS = 16
SHAPE_SETS = (1, 2, 4)
ACCESSORIES = (("Horns", 1), ("Antenna", 2), ("Tail", 4), ("Bow", 8))
# Where the creature stands: by the machine (view 0) and in its corner (view
# 1); the two walks meet between them.
MACHINE_SPOT = (4.9, -1.4, 0.4)
CREATURE_SPOT = (7.6, -1.4, 0.4)
SPOT_MEET = 6.25
# The creature's view keeps the head of the balloon line in its top left
# corner: the child throws from there.
# The wall fan, in the creature view's upper right.
FAN_AT = (6.8, 3.6, 3.7)
VIEW_CAMERAS = ((0, 1.6, -9), (3.4, 1.4, -9))


def skin_cells_texture(s):
    """One row of 16 cells of 9 colours: cell i (row i from the bottom) a hue
    from light to dark."""
    def pixel(x, y):
        if x >= 9:
            return (0, 0, 0, 1)
        r, g, b = colorsys.hls_to_rgb(y / 16.0, 0.72 - 0.05 * x, 0.75)
        return (r, g, b, 1)
    return ref(texture(s, "Creature Skin Cells", 16, pixel), FILE)


def pattern_textures(s):
    """Entry 0 none and entry 1 random (marker textures), then three patterns:
    stripes, dots and checks, light on white."""
    shapes = [("Pattern None", lambda x, y: 1.0), ("Pattern Random", lambda x, y: 1.0),
              ("Pattern Stripes", lambda x, y: 0.6 if (y // 2) % 2 else 1.0),
              ("Pattern Dots", lambda x, y: 0.55 if math.hypot(x % 8 - 3.5, y % 8 - 3.5) < 2.2 else 1.0),
              ("Pattern Checks", lambda x, y: 0.65 if ((x // 4) + (y // 4)) % 2 else 1.0)]
    return [ref(texture(s, name, 16, lambda x, y, f=f: (f(x, y), f(x, y), f(x, y), 1)), FILE) for name, f in shapes]


def body_mesh():
    """The creature's skinned body: an egg 1.1 high on its base, its top on
    the head bone, with normals, tangents, one blend shape ("round": wider at
    the waist) and vertex colours whose red sizes the tufts (the crown)."""
    rings, segments, radius, height, neck = 8, 12, 0.55, 1.1, 0.6
    vertices, normals, tangents, colours, uvs, weights, round_ = [], [], [], [], [], [], []
    for r in range(rings + 1):
        v = r / rings
        theta = math.pi * (1 - v)
        y = height * 0.5 * (1 + math.cos(theta))
        ring = radius * math.sin(theta)
        for i in range(segments):
            a = 2 * math.pi * i / segments
            x, z = math.cos(a) * ring, math.sin(a) * ring
            vertices += [x, y, z]
            n = (x / radius, (y - height * 0.5) / (height * 0.5), z / radius)
            length = math.sqrt(sum(c * c for c in n)) or 1.0
            normals += [c / length for c in n]
            tangents += [-math.sin(a), 0.0, math.cos(a), 1.0]
            crown = max(0.0, min(1.0, (y - 0.8) / 0.25))
            colours += [crown, 1.0, 1.0, 1.0]
            uvs += [i / segments, v]
            head = max(0.0, min(1.0, (y - neck + 0.1) / 0.2))
            weights.append({"weights": [1 - head, head], "bones": [0, 1]} if 0 < head < 1 else
                           {"weights": [1.0], "bones": [1 if head >= 1 else 0]})
            waist = math.sin(theta) * 0.3
            round_ += [x * waist, 0.0, z * waist]
    indices = []
    for r in range(rings):
        for i in range(segments):
            a, b = r * segments + i, r * segments + (i + 1) % segments
            c, d = a + segments, b + segments
            indices += [a, b, c, b, d, c]
    identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
    head_pose = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -neck, 0, 1]
    return {"name": "Creature Body", "vertices": vertices, "normals": normals, "tangents": tangents, "colors": colours, "uv0": uvs,
            "subMeshes": [{"topology": "triangles", "indices": indices}], "bindPoses": [identity, head_pose], "boneWeights": weights,
            "blendShapes": [{"name": "round", "frames": [{"weight": 100, "vertices": round_}]}], "readable": True}


def tuft_meshes():
    """The tufts the baker puts on the crown: a spike (a cone) and a bead (an
    octahedron), with normals and tangents."""
    def mesh(name, points, indices):
        normals, tangents = [], []
        for i in range(0, len(points), 3):
            x, y, z = points[i:i + 3]
            length = math.sqrt(x * x + y * y + z * z) or 1.0
            normals += [x / length, y / length, z / length]
            tangents += [1.0, 0.0, 0.0, 1.0]
        return {"name": name, "vertices": points, "normals": normals, "tangents": tangents,
                "uv0": [0.5, 0.5] * (len(points) // 3), "subMeshes": [{"topology": "triangles", "indices": indices}], "readable": True}
    cone, cone_indices = [0.0, 0.16, 0.0], []
    for i in range(8):
        a = 2 * math.pi * i / 8
        cone += [math.cos(a) * 0.05, 0.0, math.sin(a) * 0.05]
        cone_indices += [0, 1 + (i + 1) % 8, 1 + i]
    bead = [0, 0.1, 0, 0.06, 0.05, 0, 0, 0.05, 0.06, -0.06, 0.05, 0, 0, 0.05, -0.06, 0, 0, 0]
    bead_indices = [0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 5, 1, 2, 5, 2, 3, 5, 3, 4, 5, 4, 1]
    return [mesh("Creature Spike", cone, cone_indices), mesh("Creature Bead", bead, bead_indices)]


def creature_controller():
    """The creature's states: idle (and its wiggle), a look round, eating a
    balloon (its end makes the creature), the change, a giggle, a cheer and a
    gesture; two mood layers with nothing of their own to play."""
    params = [{"name": n, "type": "bool"} for n in ANIM_BOOLS] + [{"name": n, "type": "int"} for n in ANIM_INTS]
    params += [{"name": n, "type": "trigger"} for n in ANIM_TRIGGERS]

    def go(dest, trigger):
        return {"destination": dest, "duration": 0.1, "conditions": [{"mode": "if", "parameter": trigger}]}

    back = {"destination": "Idle", "duration": 0.1, "hasExitTime": True, "exitTime": 0.95, "conditions": []}
    eat = {"destination": "Eat", "duration": 0.1, "conditions": [{"mode": "greater", "parameter": "QueueCount", "threshold": 0}]}
    states = [
        {"name": "Idle", "tag": "Calm", "motion": {"clip": 0}, "loop": True, "transitions": [
            eat,
            go("Idle Look", "IdleB"), go("Wiggle", "IdleA"), go("Wiggle", "Edge"), go("Giggle", "Touch"), go("Gesture", "GestureTrigger"),
            go("Cheer", "ReactionStart")]},
        {"name": "Idle Look", "motion": {"clip": 1}, "loop": False, "transitions": [back]},
        {"name": "Wiggle", "tag": "Calm", "motion": {"clip": 2}, "loop": False, "transitions": [back]},
        {"name": "Eat", "motion": {"clip": 3}, "loop": False,
         "transitions": [{"destination": "Make", "duration": 0.05, "hasExitTime": True, "exitTime": 0.98, "conditions": []}]},
        {"name": "Make", "motion": {"clip": 4}, "loop": False, "transitions": [back]},
        {"name": "Giggle", "motion": {"clip": 5}, "loop": False, "transitions": [back]},
        {"name": "Gesture", "tag": "Gesture", "motion": {"clip": 6}, "loop": False, "transitions": [back]},
        # A thrown balloon's cheer plays until the balloon arrives (the end
        # trigger comes with the start when the creature was free, and would
        # cut it in its first frame).
        {"name": "Cheer", "motion": {"clip": 7}, "loop": False, "transitions": [eat, back]},
    ]
    mood = [{"name": "Mood Rest", "transitions": []}]
    return {"parameters": params,
            "layers": [{"name": "Base Layer", "stateMachine": 0}, {"name": "Happy", "stateMachine": 1, "defaultWeight": 0},
                       {"name": "Grumpy", "stateMachine": 2, "defaultWeight": 0}],
            "stateMachines": [{"name": "Base", "defaultState": "Idle", "states": states},
                              {"name": "Happy", "defaultState": "Mood Rest", "states": mood},
                              {"name": "Grumpy", "defaultState": "Mood Rest", "states": mood}]}


def text_event(time, receiver, text=""):
    return {"time": time, "functionName": receiver, "data": text, "objectReferenceParameter": None, "floatParameter": 0.0,
            "intParameter": 0, "messageOptions": 0}


def creature_assets(s, mats):
    """The creature's textures, materials, meshes, clips and controller, its
    sounds and the maker's settings."""
    cells = skin_cells_texture(s)
    patterns = pattern_textures(s)
    skin_shader = s.add("Shader", None, extra={"shader": "shaders/CreatureSkin.json"})
    for name, c in (("Creature Skin", (1, 1, 1)), ("Creature Skin Soft", (1.0, 0.92, 0.95))):
        mats[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": ref(skin_shader), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": rgba(c)}], "m_Floats": [{"first": "_ScrollSpeed", "second": 0.5}],
            "m_TexEnvs": [{"first": "_PatternTex", "second": {"m_Texture": patterns[0], "m_Scale": {"x": 1, "y": 1},
                                                              "m_Offset": {"x": 0, "y": 0}}},
                          {"first": "_SkinTex", "second": {"m_Texture": cells, "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}}]}}), FILE)
    for name, c in (("Creature Eye", (0.97, 0.97, 0.97)), ("Creature Pupil", (0.1, 0.1, 0.15)), ("Creature Horn", (0.95, 0.85, 0.55)),
                    ("Room Light", (1.0, 0.95, 0.8)), ("Machine Glow", (0.4, 0.6, 0.65))):
        mats[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": rgba(c)}]}}), FILE)
    meshes = {"body": ref(s.add("Mesh", None, extra={"mesh": body_mesh()}), FILE),
              "tufts": [ref(s.add("Mesh", None, extra={"mesh": m}), FILE) for m in tuft_meshes()]}
    clip_specs = [("Creature Idle", 2.0, True, [text_event(1.0, "ForwardEventA", "blink")]),
                  ("Creature Look", 1.5, False, [text_event(0.5, "ForwardEventA", "yawn")]),
                  ("Creature Wiggle", 0.8, False, [text_event(0.2, "ForwardEventA", "wiggle")]),
                  ("Creature Eat", 1.2, False, [text_event(0.3, "ForwardEventD", "munch"), text_event(0.6, "ForwardEventC", "bubble"),
                                                text_event(1.0, "MakeCreature")]),
                  ("Creature Make", 1.0, False, [text_event(0.2, "ForwardEventF", "cheer"), text_event(0.5, "ForwardEventB", "clank")]),
                  ("Creature Giggle", 0.8, False, [text_event(0.1, "ForwardEventA", "giggle")]),
                  ("Creature Gesture", 0.8, False, [text_event(0.1, "ForwardEventE", "hum")]),
                  ("Creature Cheer", 1.0, False, [text_event(0.2, "ForwardEventF", "hop")])]
    clips = [ref(s.add("AnimationClip", {"m_Name": name, "m_Legacy": False, "m_SampleRate": 30, "m_WrapMode": 0, "m_Events": events},
                       extra={"muscleClip": {"start": 0, "stop": length, "sampleRate": 30, "loopTime": loop, "curves": []}}), FILE)
             for name, length, loop, events in clip_specs]
    controller = ref(s.add("AnimatorController", {"m_Name": "Creature", "m_AnimationClips": clips},
                           extra={"controller": creature_controller()}), FILE)
    # The head's sway, rewritten every frame before the gaze turns it.
    sway = ref(s.add("AnimationClip", {"m_Name": "Creature Head Sway", "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": 2,
                                       "m_EulerCurves": [{"curve": {"m_Curve": [
                                           {"time": t, "value": vec(0, yaw, roll), "inSlope": vec(0, 0, 0), "outSlope": vec(0, 0, 0)}
                                           for t, yaw, roll in ((0, -5, 2), (1.5, 5, -2), (3, -5, 2))],
                                           "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}, "path": ""}]}), FILE)
    sounds = {}
    for key, hz in CREATURE_TONES.items():
        name = "Creature " + key
        clip = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": 0.12, "amplitude": 0.3}, "loadType": 0}})
        sounds[key + "Sound"] = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("OneShotSoundAsset"),
                                                            "m_Name": name, "clips": [ref(clip)], "volume": 0.5,
                                                            "outputGroup": ref(34, SHARED1)}), FILE)
    settings = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("MakerSettings"),
                                           "m_Name": "Creature Maker Settings", **maker_settings(mats, patterns)}), FILE)
    return {"controller": controller, "sway": sway, "meshes": meshes, "patterns": patterns, "cells": cells, "sounds": sounds,
            "maker settings": settings}


def source(kind=0, i=0, f=0.0, lo=0.0, hi=0.0):
    return {"kind": kind, "intValue": i, "floatValue": f, "curve": curve((0, 0), (1, 0)), "minimum": lo, "maximum": hi}


def look(skin_index=None, material=None, pattern=None, shape_sets=0, accessories=0, offsets=(), intensity=None, tufts=None,
         variant=None, reaction=-1, mood=-1):
    """A partial creature look: only the given parts are set."""
    return {"skin": {"set": skin_index is not None, "skinIndex": skin_index or source(), "weight": 0.0, "skinMaterial": material,
                     "pattern": pattern, "shapeSetMask": shape_sets, "accessoryMask": accessories},
            "pose": {"set": bool(offsets), "intensity": intensity, "weight": 0.0,
                     "offsets": [{"boneName": n, "position": vec(*p), "eulerAngles": vec(*e), "scale": vec(*sc),
                                  "positionFollowsInverse": False} for n, p, e, sc in offsets]},
            "spare": [], "shape": {"set": tufts is not None, "weight": 0.0, "blendWeight": tufts or source(),
                                   "variantIndex": variant or source()},
            "reaction": {"reactionKey": reaction, "moodKey": mood}}


def maker_settings(mats, patterns):
    """One trait per ingredient kind, a plain default, and two base rules:
    five stars, and water then berry."""
    traits = [
        {"mask": 1, "look": look(skin_index=source(0, 2), accessories=1, offsets=[("Head", (0, 0.05, 0), (0, 0, 0), (1.15, 1.15, 1.15))],
                                 reaction=0, mood=0)},
        {"mask": 2, "look": look(skin_index=source(0, 5), shape_sets=2, accessories=2, tufts=source(1, f=1.0), variant=source(0, 0))},
        {"mask": 4, "look": look(skin_index=source(0, 9), shape_sets=4, offsets=[("Root Bone", (0, 0, 0), (0, 0, 0), (1.12, 0.9, 1.12))],
                                 tufts=source(1, f=0.8), variant=source(0, 1))},
        {"mask": 8, "look": look(skin_index=source(0, 13), pattern=patterns[2], accessories=4, material=mats["Creature Skin Soft"],
                                 mood=1)},
        {"mask": 16, "look": look(skin_index=source(3, lo=0, hi=15), pattern=patterns[1], accessories=8, tufts=source(3, lo=0.4, hi=1.2),
                                  variant=source(3, lo=0, hi=1))},
    ]
    rules = [{"look": look(skin_index=source(0, 0), pattern=patterns[3], accessories=9, shape_sets=2, tufts=source(1, f=1.2),
                           variant=source(0, 1), offsets=[("Head", (0, 0.1, 0), (0, 0, 0), (1.25, 1.25, 1.25))]),
              "flags": [16, 16, 16, 16, 16], "ordered": False},
             {"look": look(skin_index=source(0, 11), pattern=patterns[4], accessories=6, shape_sets=4), "flags": [4, 8], "ordered": True}]
    return {"traits": traits, "defaultEntry": {"mask": 0, "look": look()}, "baseRules": rules}


def creature(s, a, m, content_parts, line):
    """The creature by the machine (it walks to its corner when the view
    turns to it), its maker, the spots it walks between, the room light and
    the glowing strip that take the made creature's colour, and what the
    balloons are thrown at."""
    c = a["creature"]
    root = s.game_object("Creature", MACHINE_SPOT)
    rig = s.game_object("Creature Rig", parent=root)
    bone = s.game_object("Root Bone", parent=rig)
    head = s.game_object("Head", (0, 0.6, 0), parent=bone)
    sway = s.component(head, "Animation", {"m_Enabled": True, "m_Animation": c["sway"], "m_Animations": [c["sway"]],
                                           "m_PlayAutomatically": True, "m_WrapMode": 2})
    body = s.game_object("Body", parent=rig)
    skinned = s.component(body, "SkinnedMeshRenderer", {"m_Enabled": 1, "m_Materials": [m["Creature Skin"]], "m_Mesh": c["meshes"]["body"],
                                                        "m_Bones": [ref(bone.transform), ref(head.transform)], "m_RootBone": ref(bone.transform),
                                                        "m_BlendShapeWeights": [0], "m_UpdateWhenOffscreen": True})
    for side in (-1, 1):
        eye = s.box("Eye", (0.17 * side, 0.22, 0.4), (0.2, 0.22, 0.12), m["Creature Eye"], head, mesh=SPHERE)
        s.box("Pupil", (0, 0, 0.45), (0.45, 0.45, 0.4), m["Creature Pupil"], eye, mesh=SPHERE)
    ears = s.game_object("Ears", (0, 0.35, 0), parent=head, scale=(0, 0, 0))
    for side in (-1, 1):
        s.box("Ear", (0.3 * side, 0, 0), (0.14, 0.22, 0.1), m["Creature Horn"], ears, mesh=SPHERE)
    accessories = []
    shapes = {"Horns": [((-0.15, 0.45, 0.1), (0.08, 0.22, 0.08)), ((0.15, 0.45, 0.1), (0.08, 0.22, 0.08))],
              "Antenna": [((0, 0.6, 0), (0.04, 0.3, 0.04))], "Tail": [((0, 0.25, -0.55), (0.12, 0.12, 0.3))],
              "Bow": [((0, 0.48, 0.25), (0.3, 0.12, 0.1))]}
    for name, flag in ACCESSORIES:
        part = s.game_object(name, parent=head if name != "Tail" else bone, scale=(0, 0, 0))
        for position, size in shapes[name]:
            s.box(name + " Part", position if name != "Tail" else position, size, m["Creature Horn"], part,
                  mesh=CYLINDER if name in ("Horns", "Antenna") else SPHERE)
        accessories.append({"id": flag, "part": ref(part.transform)})
    animator = s.component(rig, "Animator", {"m_Enabled": True, "m_Controller": c["controller"], "m_CullingMode": 0})
    behaviour(s, rig, "CreatureAnimationEvents")
    behaviour(s, root, "CreatureSoundEvents")
    baker = behaviour(s, body, "MeshBaker", {"variants": c["meshes"]["tufts"], "target": ref(body.go), "weight": 1.0, "randomScale": 0.2,
                                             "scale": 1.0, "variantIndex": 0, "blendShapeIndex": -1, "exclusions": []})
    probe = s.game_object("Height Probe", (0, 0.5, 0), parent=root)
    parts = {"shapeSets": [{"id": 1, "blendShapeIndex": -1, "rootPart": None, "parts": []},
                           {"id": 2, "blendShapeIndex": 0, "rootPart": None, "parts": []},
                           {"id": 4, "blendShapeIndex": 0, "rootPart": ref(ears.transform), "parts": [{"transform": ref(ears.transform)}]}],
             "accessories": accessories}
    mix_creature = behaviour(s, root, "MixCreature", {
        "anchors": {"extraAnchor": ref(head.transform)},
        "skin": {"materialGroups": [{"key": 1, "materials": [m["Creature Eye"], m["Creature Pupil"]]},
                                    {"key": 3, "materials": [m["Creature Skin"]]}],
                 "shadowMaterial": None, "parts": parts, "skinGrid": {"texture": c["cells"]}},
        "pose": {"pulseCurve": curve((0, 0), (0.35, 1)), "pulseScale": {"xCurve": curve((0, 1), (0.5, 1.12), (1, 1)),
                                                                          "yCurve": curve((0, 1), (0.5, 0.86), (1, 1))}},
        "animation": {"heightProbe": ref(probe.transform),
                      "reactions": [{"key": 0, "source": source(3, lo=1, hi=3)}, {"key": 1, "source": source(0, 4)}],
                      "moods": [{"key": 0, "source": source(3, lo=0, hi=4)}, {"key": 1, "source": source(3, lo=5, hi=9)}],
                      "gestures": [{"source": source(0, 1)}, {"source": source(0, 2)}], "depthToggles": []},
        "shape": {}, "walk": {"enabled": True},
        "gaze": {"speed": 5.0, "head": ref(head.transform), "joints": [
            {"joint": ref(head.transform), "yawCurve": curve((-1, -40), (1, 40)), "pitchCurve": curve((-1, -25), (1, 25)),
             "disabled": False, "axisMode": 0}],
            "pourerHold": 0.5, "machineHoldAfterPour": 5.0, "ingredientDelay": 0.5, "machineHold": 5.0},
        "touch": {}})
    maker_node = s.game_object("Creature Maker")
    patterns = [{"texture": t} for t in c["patterns"]]
    maker = behaviour(s, maker_node, "CreatureMaker", {"settings": c["maker settings"], "patterns": {"entries": patterns}})

    # The spots: by the machine (kind 2, for view 0) and the corner (kind 1,
    # view 1); leaving one walks toward the other's arrival point.
    def spot(name, at, kind, offset):
        node = s.game_object(name, at)
        return {"transform": ref(node.transform), "anchorKind": 0, "kind": kind, "screenCheck": False,
                "enterCurve": curve((0, 0), (0.6, 1)), "exitCurve": curve((0, 1), (0.6, 0)), "offset": vec(*offset),
                "scale": vec(1, 1, 1), "weight": 1.0}
    spots = behaviour(s, s.game_object("Creature Spots"), "SpotSet", {"groups": [
        {"key": 1, "spots": [spot("Machine Spot", MACHINE_SPOT, 2, (MACHINE_SPOT[0] - SPOT_MEET, 0, 0))]},
        {"key": 2, "spots": [spot("Corner Spot", CREATURE_SPOT, 1, (CREATURE_SPOT[0] - SPOT_MEET, 0, 0))]}]})

    # A balloon thrown in the creature's view flies to its face.
    targets = s.game_object("Creature Look Targets", parent=root)
    mouth = s.game_object("Creature Mouth", (0, 0.7, 0.3), parent=root)
    look_set = behaviour(s, targets, "LookTargetSet", {"targets": {"defaultTarget": ref(mouth.transform),
                                                                   "firstCandidate": ref(head.transform),
                                                                   "secondCandidate": ref(mouth.transform)}})
    # The pool finds the picker on its own object.
    behaviour(s, line, "LookTargetPicker", {"maxDistance": 2.0, "defaultTarget": None})

    light_node = s.box("Room Light", (0, 4.6, 3.6), (9.0, 0.25, 0.1), m["Room Light"])
    behaviour(s, light_node, "RoomLight", {"lightRenderer": ref(light_node.renderer), "minDuration": 0.4, "maxDuration": 0.7})
    s.box("Machine Glow Strip", (0, 3.4, 0.42), (0.56, 0.2, 0.1), m["Machine Glow"])
    glow = behaviour(s, s.game_object("Room Colours"), "RoomMaterialColour", {"entries": [{"colourKey": 2, "material": m["Machine Glow"]}]})
    # The creature's shadow lies 0.01 over the floor's top (as the room's
    # other shadows do): a disc centred on the top itself has its rim cross
    # the floor, which shows through it as a dotted line.
    floor = s.game_object("Creature Floor", (0, FLOOR_TOP + 0.01, 0))
    content_parts.update({"creatureMaker": ref(maker), "creature": ref(mix_creature), "floor": ref(floor.transform),
                          "spotSet": ref(spots), "preferUncheckedSpots": False, "materialColour": ref(glow),
                          "lookTargets": ref(look_set)})


def patch_globals():
    rooms.register_scripts(FIRST_ID, LAST_ID, SCRIPT_ID)
    # The room loads its shared file and the corridor's two level records
    # before anything wakes.
    objs = read_file(FILE)
    records = [corridor_record("MixingRoom", BUILD_INDEX), corridor_record("Corridor", CORRIDOR_INDEX)]
    objs[0]["fields"]["m_Assets"] = [ref(o["pathID"], FILE) for o in objs if o["pathID"] != 1] + records
    write_file(FILE, objs)


if __name__ == "__main__":
    level(assets())
    patch_globals()
