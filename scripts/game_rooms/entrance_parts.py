"""The rooms' entrance parts: a round badge over a door that pops in as the
level starts, squashes under a finger and breathes while idle.

A room's generator calls part() with a door node it made; register() puts
the entrance parts' script assets (path ids 570-579) into the shared files.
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


def script(name):
    return {"file": rooms.GGM, "pathID": SCRIPT_ID[name]}


def _looped(c):
    c["m_PreInfinity"] = c["m_PostInfinity"] = 2
    return c


def part(s, door, material, sounds=None, door_size=DOOR_SIZE):
    """A pop-scale part over the door's top, facing the room, with its touch
    driver; the part's own object is unscaled in the world. sounds: the
    press, release, hide and show sound assets (none: silent)."""
    sx, sy, sz = door_size
    root = s.game_object("Entrance Part", (0, (sy / 2 + 0.65) / sy, -1.2), scale=(1 / sx, 1 / sy, 1 / sz), parent=door)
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
    return pop


def register():
    rooms.register_scripts(FIRST_ID, LAST_ID, SCRIPT_ID)


def sounds(s, shared_file):
    """The parts' four short tones, in a room's shared file."""
    out = {}
    for key, name, hz, seconds in (("press", "Part Press", 659, 0.08), ("release", "Part Release", 880, 0.06),
                                   ("hide", "Part Hide", 330, 0.1), ("show", "Part Show", 523, 0.12)):
        clip = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": seconds, "amplitude": 0.3},
                                                                     "loadType": 0}})
        out[key] = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": rooms.script("OneShotSoundAsset"),
                                               "m_Name": name, "clips": [ref(clip)], "volume": 0.6,
                                               "outputGroup": ref(34, rooms.SHARED1)}), shared_file)
    return out
