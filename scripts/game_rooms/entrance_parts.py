"""The rooms' entrance parts: a round badge over a door that pops in as the
level starts, squashes under a finger and breathes while idle.

A room's generator calls part() with a door node it made; register() puts
the entrance parts' script assets (path ids 570-579) into the shared files,
and the badge material and tones every room may share into the first
room's shared file (path ids 9900-9908 there).
"""
import importlib.machinery
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("make_game_rooms", os.path.join(HERE, "..", "make-game-rooms"))
_spec = importlib.util.spec_from_loader("make_game_rooms", _loader)
rooms = importlib.util.module_from_spec(_spec)
_loader.exec_module(rooms)

ref, vec, curve = rooms.ref, rooms.vec, rooms.curve

SCRIPTS = ["PopScalePart", "EntrancePartTouch"]
FIRST_ID, LAST_ID = 570, 579
SCRIPT_ID = {name: FIRST_ID + i for i, name in enumerate(SCRIPTS)}
assert max(SCRIPT_ID.values()) <= LAST_ID
# The door boxes the rooms make: 2 wide, 3.4 high, 0.3 deep.
DOOR_SIZE = (2.0, 3.4, 0.3)
BADGE = 0.9
# The shared badge material and tones, in the shared file every room loads.
COMMON_FILE = rooms.SHARED1
COMMON_FIRST_ID, COMMON_LAST_ID = 9900, 9908
# A part's objects: its root, collider, badge, pop and touch (10 ids a part).
PART_IDS = 10


def script(name):
    return {"file": rooms.GGM, "pathID": SCRIPT_ID[name]}


def _looped(c):
    c["m_PreInfinity"] = c["m_PostInfinity"] = 2
    return c


def part(s, door, material=None, sounds=None, door_size=DOOR_SIZE, first_id=None, at=None):
    """A pop-scale part over the door's top, facing the room, with its touch
    driver; the part's own object is unscaled in the world. material: the
    badge's (none: the shared one, with the shared tones); sounds: the
    press, release, hide and show sound assets (none: silent). first_id: the
    part's own block of PART_IDS path ids in the scene's file (none: the
    scene's next ids). at: the part's place in the door's space (none: over
    its top)."""
    if material is None:
        material, sounds = common()["material"], sounds or common()["sounds"]
    saved = None
    if first_id is not None:
        saved, s.next_id = s.next_id, first_id
    sx, sy, sz = door_size
    place = at if at is not None else (0, (sy / 2 + 0.65) / sy, -1.2)
    root = s.game_object("Entrance Part", place, scale=(1 / sx, 1 / sy, 1 / sz), parent=door)
    collider = s.component(root, "SphereCollider", {"m_Enabled": True, "m_Radius": BADGE / 2})
    badge = s.box("Entrance Part Badge", (0, 0, 0), (BADGE, BADGE, 0.35), material, root, mesh=rooms.SPHERE)
    sounds = sounds or {}
    linear = curve((0, 0), (1, 1))
    fields = {"crossFadeTime": 0.2, "startsHidden": False, "partCollider": ref(collider),
              "pressSound": sounds.get("press"), "releaseSound": sounds.get("release"), "hideSound": sounds.get("hide"),
              "showSound": sounds.get("show"),
              "pressCurve": linear, "releaseCurve": linear,
              # The pop overshoots a little before it settles.
              "showCurve": curve((0, 0), (0.6, 1.15), (1, 1)), "hideCurve": linear, "hideFromPressedCurve": linear,
              "idleCurve": _looped(curve((0, 0), (1, 0.02), (2, 0))),
              "scaledTransform": ref(badge.transform), "pressDuration": 0.3, "releaseDuration": 0.2, "showDuration": 0.8,
              "hideDuration": 0.4, "pressedScale": 1.2}
    pop = s.component(root, "MonoBehaviour", dict({"m_Enabled": 1, "m_Script": script("PopScalePart")}, **fields))
    s.component(root, "MonoBehaviour", {"m_Enabled": 1, "m_Script": script("EntrancePartTouch"), "part": ref(pop)})
    if saved is not None:
        assert s.next_id <= first_id + PART_IDS, "entrance part: more than %d ids" % PART_IDS
        s.next_id = saved
    return pop


def register():
    rooms.register_scripts(FIRST_ID, LAST_ID, SCRIPT_ID)
    write_common()


def common():
    """References to the shared badge material and tones (write_common puts
    them in place)."""
    ids = range(COMMON_FIRST_ID, COMMON_FIRST_ID + 1 + 2 * 4)
    return {"material": ref(ids[0], COMMON_FILE),
            "sounds": {key: ref(ids[2 + 2 * i], COMMON_FILE) for i, key in enumerate(("press", "release", "hide", "show"))}}


def write_common():
    """The shared badge material and tones into the shared file, replacing
    only what sits in their own id range."""
    objs = [o for o in rooms.read_file(COMMON_FILE) if not COMMON_FIRST_ID <= o["pathID"] <= COMMON_LAST_ID]
    s = rooms.Scene(COMMON_FILE, COMMON_FIRST_ID)
    s.add("Material", {"m_Name": "Entrance Part", "m_Shader": ref(rooms.DIFFUSE, rooms.EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 1.0, "g": 0.8, "b": 0.25, "a": 1.0}}]}})
    made = sounds(s, COMMON_FILE)
    assert s.next_id - 1 <= COMMON_LAST_ID
    assert made == common()["sounds"], "the shared tones moved: %r" % made
    rooms.write_file(COMMON_FILE, objs + s.objects)


def sounds(s, shared_file):
    """The parts' four short tones, in a room's shared file. The show tone
    is the quietest: a room's arrival pops all its parts in on one frame, and
    the landing's seven in-phase copies must stay clear of the mix's
    ceiling."""
    out = {}
    for key, name, hz, seconds, amplitude in (("press", "Part Press", 659, 0.08, 0.3), ("release", "Part Release", 880, 0.06, 0.3),
                                              ("hide", "Part Hide", 330, 0.1, 0.3), ("show", "Part Show", 523, 0.12, 0.15)):
        clip = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": seconds, "amplitude": amplitude},
                                                                     "loadType": 0}})
        out[key] = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": rooms.script("OneShotSoundAsset"),
                                               "m_Name": name, "clips": [ref(clip)], "volume": 0.6,
                                               "outputGroup": ref(34, None if shared_file == rooms.SHARED1 else rooms.SHARED1)}),
                             shared_file)
    return out
