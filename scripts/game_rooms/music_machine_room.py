#!/usr/bin/env python3
"""Writes the music machine room into game/ for velmo-data: game/level12.json
(build index 12, "MusicMachineRoom") and its shared assets
game/sharedassets12.assets.json, adds the room's script assets (path ids
470-483) to game/globalgamemanagers.assets.json and the script list, and puts
the room's door on the landing (game/level6.json, objects of path ids 9000
on, the landing content's entrance list, and the room's level record in
the landing's preload, game/sharedassets6.assets.json). It replaces only its own
objects, so it runs before or after the other generators, as long as the
corridor's has written the landing (scripts/make-game-rooms runs it after):
`scripts/game_rooms/music_machine_room.py`.

The machine stands in the middle and plays its two tracks in step once its
clips are loaded, with a filter sweep opening at the start. Five flying
notes come in from off screen to an arc above it, a row of wave notes rides
a wave along the floor and three notes bob at the sides. A tap on a resting
flying note sends it away (it comes back with the spawner's next settings);
a finger held on one sounds it at its note. The door on the left leads back
to the landing.
"""
import importlib.machinery
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def _module(name, path):
    loader = importlib.machinery.SourceFileLoader(name, path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


rooms = _module("make_game_rooms", os.path.join(HERE, "..", "make-game-rooms"))
corridors = _module("corridors", os.path.join(HERE, "corridors.py"))
entrance_parts = _module("entrance_parts", os.path.join(HERE, "entrance_parts.py"))
Scene, curve, vec, ref, quat_euler = rooms.Scene, rooms.curve, rooms.vec, rooms.ref, rooms.quat_euler
CUBE, SPHERE, CYLINDER, QUAD, DIFFUSE, EXTRA, GGM, SHARED1 = (rooms.CUBE, rooms.SPHERE, rooms.CYLINDER, rooms.QUAD, rooms.DIFFUSE,
                                                              rooms.EXTRA, rooms.GGM, rooms.SHARED1)

SHARED = "sharedassets12.assets"
LEVEL = "level12"
BUILD_INDEX = 12
LANDING_INDEX = 6
# The room's level record, at a path id of its own: the landing's door names
# it as {"file": "sharedassets12.assets", "pathID": 2}.
LEVEL_RECORD_ID = 2
FIRST_ID, LAST_ID = 470, 483
SCRIPTS = ["NoteSpawner", "FlyingNote", "WaveNote", "BobbingNote", "NoteTouchSource", "MusicRoomSounds", "MusicSequencer",
           "SequencerTrackSettings", "SequencerSong", "SequencerSelector", "SequencerPerformer", "SequencerResetGroup",
           "SequencerSongDisplay", "MusicMachineView"]
SCRIPT_ID = {name: FIRST_ID + i for i, name in enumerate(SCRIPTS)}
assert max(SCRIPT_ID.values()) <= LAST_ID
# The selector's touch driver, in a range of its own.
SELECTOR_SCRIPT_ID = {"SongSelectorTouch": 484}
OTHERS = dict(rooms.F1, LevelContentBehaviour=107, LevelEntrance=rooms.SCRIPT_ID["LevelEntrance"],
              EntranceDoor=corridors.SCRIPT_ID["EntranceDoor"], BezierPath=corridors.SCRIPT_ID["BezierPath"])
# The landing's objects of this room: path ids from here on in game/level6.json.
LANDING_FIRST_ID = 9000
LANDING_LAST_ID = 9099
# The landing's door to this room: at the walk's start, left of the corridor's.
LANDING_DOOR_AT = (-4.2, 1.7, 3.6)
# Flying notes: rest places (an arc above the machine) and where each comes
# from, off screen; laid out as the rest of the room (facing the camera).
FLYING_REST = [(-3.0, 3.4, 1.0), (-1.5, 4.0, 1.0), (0.0, 4.3, 1.0), (1.5, 4.0, 1.0), (3.0, 3.4, 1.0)]
FLYING_FROM = [(-10.0, 6.0, 1.0), (-7.0, 9.0, 1.0), (0.0, 10.0, 1.0), (7.0, 9.0, 1.0), (10.0, 6.0, 1.0)]
SEMITONES = [0, 2, 4, 5, 7, 9, 11, 12, 7]


def script(name):
    ids = dict(SCRIPT_ID, **SELECTOR_SCRIPT_ID)
    return {"file": GGM, "pathID": ids[name] if name in ids else OTHERS[name]}


def colour(r, g, b, a=1.0):
    return {"r": r, "g": g, "b": b, "a": a}


def world(p):
    """A layout point as world coordinates: top-level objects of a level are
    turned half round y, objects under an unturned parent are not."""
    return (-p[0], p[1], -p[2])


class RoomScene(Scene):
    def behaviour(self, node, name, fields=None):
        return self.component(node, "MonoBehaviour", dict({"m_Enabled": 1, "m_Script": script(name)}, **(fields or {})))

    def unturned(self, name, active=True):
        """A top-level object whose frame is the world's (its turn undone),
        for what mixes local and world places."""
        return self.game_object(name, rotation={"x": 0, "y": 1, "z": 0, "w": 0}, active=active)


def asset(s, name, fields, path_id=None):
    return ref(s.add("MonoBehaviour", dict({"m_GameObject": None, "m_Enabled": 1, "m_Script": script(name["script"]), "m_Name": name["name"]},
                                           **fields), path_id), SHARED)


def shared_assets():
    s = RoomScene(SHARED, 10)
    s.add("PreloadData", {"m_Assets": []}, 1)
    colours = {"Floor": (0.3, 0.28, 0.42), "Wall": (0.18, 0.2, 0.38), "Machine": (0.55, 0.35, 0.75), "Speaker": (0.15, 0.12, 0.2),
               "Lamp": (1.0, 0.75, 0.3), "Note": (1.0, 0.92, 0.25), "Door": (0.3, 0.55, 0.8), "Door Handle": (0.9, 0.85, 0.7)}
    mats = {name: ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(r, g, b)}]}}), SHARED) for name, (r, g, b) in colours.items()}
    tones = {"Bass A": (110, 2.0, 0.35), "Melody A": (330, 2.0, 0.2), "Bass B": (131, 2.0, 0.35), "Melody B": (392, 2.0, 0.2),
             "Note Low": (523, 1.0, 0.5), "Note High": (784, 1.0, 0.5)}
    clips = {name: ref(s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": sec, "amplitude": amp},
                                                                              "loadType": 0}}), SHARED)
             for name, (hz, sec, amp) in tones.items()}
    # The machine's mix: its tracks through three filters, the room's
    # sweep and level on the master.
    mixer = s.add("AudioMixer", {"m_Name": "Music Machine Mix"})
    groups = {name: s.new_id() for name in ("Master", "Tracks", "Echo")}
    snapshot = s.new_id()
    lowpass = [{"type": "lowpass", "name": n, "parameters": {"cutoff": 22000}} for n in ("cutoffA", "cutoffB", "cutoffC")]
    s.objects[-1]["mixer"] = {
        "groups": [{"name": "Master", "object": ref(groups["Master"]), "effects": [{"type": "lowpass", "name": "sweep",
                                                                                       "parameters": {"cutoff": 22000}}]},
                   {"name": "Tracks", "parent": "Master", "object": ref(groups["Tracks"]), "effects": lowpass},
                   {"name": "Echo", "parent": "Master", "object": ref(groups["Echo"])}],
        "snapshots": [{"name": "Snapshot", "object": ref(snapshot)}], "start": "Snapshot",
        "exposed": {"SeqLevel": "Master/volume", "SeqSweep": "Master/sweep/cutoff", "SeqValueA": "Tracks/volume",
                    "SeqCutoffA": "Tracks/cutoffA/cutoff", "SeqCutoffB": "Tracks/cutoffB/cutoff", "SeqValueB": "Echo/volume",
                    "SeqCutoffC": "Tracks/cutoffC/cutoff"}}
    for pid in groups.values():
        s.add("AudioMixerGroup", None, pid)
    s.add("AudioMixerSnapshot", None, snapshot)
    effects = ref(34, SHARED1)

    def loop(name, clip):
        return asset(s, {"script": "LoopSoundAsset", "name": name}, {"clips": [clips[clip]], "volume": 0.7, "outputGroup": effects,
                                                                     "keepAliveTime": 0.15, "fadeInTime": 0.05})

    sounds = asset(s, {"script": "MusicRoomSounds", "name": "Music Room Sounds"},
                   {"firstNoteSound": loop("Note Low", "Note Low"), "secondNoteSound": loop("Note High", "Note High")})
    tracks = {name: asset(s, {"script": "SequencerTrackSettings", "name": name + " Track"},
                          {"external": False, "mixerGroup": ref(groups["Tracks"], SHARED), "volume": 0.8, "pitch": 1.0})
              for name in ("Bass", "Melody")}
    songs = [asset(s, {"script": "SequencerSong", "name": "Song " + k},
                   {"entries": [{"settings": tracks["Bass"], "clip": clips["Bass " + k], "eventTrack": None},
                                {"settings": tracks["Melody"], "clip": clips["Melody " + k], "eventTrack": None}]}) for k in "AB"]
    record = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelRecord"),
                                         "m_Name": "MusicMachineRoom", "buildIndex": BUILD_INDEX, "kind": 1,
                                         "fadeColour": colour(0.05, 0.05, 0.1), "transitionDuration": 0.5, "musicVolume": 0.4,
                                         "cutoffA": 0.6, "variant": 0}, LEVEL_RECORD_ID), SHARED)
    settings = asset(s, {"script": "LevelSettings", "name": "Music Machine Room Settings"}, {"musicTracks": [], "soundBank": sounds})
    parts = entrance_parts_assets(s, SHARED, (1.0, 0.8, 0.25))
    s.write()
    # The scene preloads every asset of its shared file, and the landing's
    # record its door names.
    landing = landing_record()
    objs = rooms.read_file(SHARED)
    objs[0]["fields"]["m_Assets"] = [ref(o["pathID"]) for o in objs[1:]] + [landing]
    rooms.write_file(SHARED, objs)
    return {"materials": mats, "mixer": ref(mixer, SHARED), "tracks": tracks, "songs": songs, "record": record, "settings": settings,
            "landing": landing, "parts": parts}


def entrance_parts_assets(s, shared_file, rgb):
    """The entrance parts' badge material and sounds in a room's shared file."""
    material = ref(s.add("Material", {"m_Name": "Entrance Part", "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(*rgb)}]}}), shared_file)
    return {"material": material, "sounds": entrance_parts.sounds(s, shared_file)}


def landing_record():
    for o in rooms.read_file(corridors.SHARED5):
        fields = o.get("fields") or {}
        if fields.get("m_Name") == "Landing" and fields.get("m_Script", {}).get("pathID") == rooms.F1["LevelRecord"]:
            return ref(o["pathID"], corridors.SHARED5)
    raise SystemExit("music_machine_room: no Landing level record in %s; run scripts/game_rooms/corridors.py first" % corridors.SHARED5)


def note_visual(s, name, position, material, parent, scale=0.55):
    """A note's head (its visual, touchable) and stem (its second visual)."""
    head = s.box(name, position, (scale, scale * 0.8, scale * 0.6), material, parent, mesh=SPHERE, collider=True)
    stem = s.box(name + " Stem", (0.4, 0.9, 0), (0.12, 1.6, 0.12), material, head)
    return head, stem


def machine(s, a, room):
    m = a["materials"]
    body = s.box("Music Machine", (0, 0.6, 2.5), (4.4, 2.2, 1.6), m["Machine"], collider=True)
    for i, x in enumerate((-1.3, 1.3)):
        s.box("Speaker %d" % i, (x / 4.4, 0.05, -0.52), (0.18, 0.45, 0.1), m["Speaker"], body, mesh=CYLINDER,
              rotation=quat_euler(90, 0, 0))
    s.box("Machine Lamp", (0, 0.62, 0), (0.12, 0.12, 0.3), m["Lamp"], body, mesh=SPHERE)
    selector = s.behaviour(body, "SequencerSelector", {"engaged": False, "value": 0.0, "step": 1, "done": False,
                                                       "settings": a["tracks"]["Melody"]})
    s.behaviour(body, "SongSelectorTouch", {"selector": ref(selector), "machineCollider": ref(body.collider), "rampTime": 0.25})
    performer = s.behaviour(body, "SequencerPerformer", {"animation": None, "modeAnimations": [], "mode": 0})
    reset = s.behaviour(body, "SequencerResetGroup", {"members": [], "sweep": True})
    display = s.behaviour(body, "SequencerSongDisplay", {"committed": False})
    sequencer = s.behaviour(body, "MusicSequencer", {
        "tracks": [{"settings": a["tracks"]["Bass"]}, {"settings": a["tracks"]["Melody"]}],
        "controller": {"currentSong": 0, "songs": a["songs"], "mixer": a["mixer"], "startLevel": 0.0,
                       "sweepCurve": curve((0, 300), (1, 22000)), "selector": ref(selector), "previewTrack": None,
                       "switchSound": None, "releaseDuration": 1.0, "keepTime": True}})
    view = s.behaviour(room, "MusicMachineView", {"performer": ref(performer), "resetGroup": ref(reset), "songDisplay": ref(display)})
    return sequencer, view


def notes(s, a, room, sequencer):
    m = a["materials"]
    # The notes' parent and the template sit unturned at the origin: a
    # flying note lerps its local place towards its world spawn point.
    holder = s.unturned("Notes")
    templates = s.unturned("Note Templates")
    template = s.game_object("Flying Note", parent=templates, active=False)
    head, stem = note_visual(s, "Flying Note Head", (0, 0, 0), m["Note"], template)
    flying = s.behaviour(template, "FlyingNote", {"visual": ref(head.renderer), "secondVisual": ref(stem.renderer),
                                                  "spawnPoint": vec(0, 0, 0), "spawnCount": -1})
    s.behaviour(head, "NoteTouchSource", {"note": ref(flying), "touchCollider": ref(head.collider), "touchPriority": 8,
                                          "dragHandOverDistance": 0.05, "claimTouches": True})

    # The wave row along the floor, and the second path above the machine.
    wave_node = s.game_object("Wave Path", (0, 0, 0), parent=room)
    wave_path = s.behaviour(wave_node, "BezierPath", corridors.path_fields(corridors.straight_points([(-4.5, -0.6, 0), (4.5, -0.6, 0)])))
    arc_node = s.game_object("Bob Path", (0, 0, 0), parent=room)
    arc_path = s.behaviour(arc_node, "BezierPath", corridors.path_fields(corridors.straight_points([(-5.5, 1.5, 1), (5.5, 1.5, 1)])))
    spawner_node = s.game_object("Note Spawner", parent=room)
    entries = [{"parent": ref(holder.transform), "localPosition": vec(*world(rest)), "spawnPoint": vec(*world(start)), "startIndex": i % 3}
               for i, (rest, start) in enumerate(zip(FLYING_REST, FLYING_FROM))]
    spawner = s.behaviour(spawner_node, "NoteSpawner", {
        "arrivePathCurves": [curve((0, 0), (1, 1)), curve((0, 0), (0.7, 1.08), (1, 1)), curve((0, 0), (0.5, 0.3), (1, 1))],
        "leavePathCurves": [curve((0, 0), (1, 1)), curve((0, 0), (0.4, -0.1), (1, 1))],
        "scaleCurves": [curve((0, 0.2), (0.8, 1.2), (1, 1)), curve((0, 0.3), (1, 1))],
        "spinCurves": [curve((0, 1), (1, 0)), curve((0, -1), (1, 0)), curve((0, 0.5), (1, 0))],
        "fifthCurves": [curve((0, 0), (1, 1))],
        "bobCurves": [curve((0, 0), (0.5, 0.25), (1, 0)), curve((0, 0), (0.25, 0.15), (0.75, -0.15), (1, 0))],
        "semitones": SEMITONES, "noteTypes": [{"kind": 1}, {"kind": 2}, {"kind": 1}, {"kind": 3}],
        "arriveTimeRange": {"x": 1.0, "y": 1.6}, "departTimeRange": {"x": 0.6, "y": 0.9}, "thirdRange": {"x": 0, "y": 1},
        "wavePath": ref(wave_path), "secondPath": ref(arc_path), "pathMode": False,
        "shared": {"noteMaterial": m["Note"], "waveCurve": curve((0, 0), (0.25, 1), (0.5, 0), (0.75, -1), (1, 0)), "waveSpeed": 0.5},
        "noteTemplate": ref(template.go), "entries": entries, "sequencer": ref(sequencer)})

    row = s.game_object("Wave Notes", parent=room)
    for i in range(7):
        node = s.game_object("Wave Note %d" % i, parent=row)
        h, st = note_visual(s, "Wave Note %d Head" % i, (-4.5 + 1.5 * i, -0.6, 0), m["Note"], node, scale=0.4)
        note = s.behaviour(node, "WaveNote", {"visual": ref(h.renderer), "secondVisual": ref(st.renderer), "pathParameter": i / 6.0,
                                              "depthOffset": 0.0})
        s.behaviour(h, "NoteTouchSource", {"note": ref(note), "touchCollider": ref(h.collider), "touchPriority": 8,
                                           "dragHandOverDistance": 0.05, "claimTouches": True})
    for i, (x, y, phase) in enumerate(((-4.8, 2.2, 0.0), (4.8, 2.2, 0.5), (-4.6, 5.0, 1.25))):
        node = s.game_object("Bobbing Note %d" % i, parent=room)
        h, st = note_visual(s, "Bobbing Note %d Head" % i, (x, y, 0.5), m["Note"], node, scale=0.5)
        note = s.behaviour(node, "BobbingNote", {"visual": ref(h.renderer), "secondVisual": ref(st.renderer), "startPhase": phase,
                                                 "pathParameter": i / 2.0})
        s.behaviour(h, "NoteTouchSource", {"note": ref(note), "touchCollider": ref(h.collider), "touchPriority": 8,
                                           "dragHandOverDistance": 0.05, "claimTouches": True})
    return spawner


def music_machine_room(a):
    s = RoomScene(LEVEL)
    m = a["materials"]
    root = s.game_object("World Root")
    room = s.game_object("Music Machine Room Content")
    s.box("Floor", (0, -1.5, 3), (24, 0.4, 12), m["Floor"])
    s.box("Back Wall", (0, 5, 6), (24, 14, 0.4), m["Wall"])
    cam = s.game_object("Main Camera", (0, 2, -10), tag=5)
    camera = s.component(cam, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": colour(0.12, 0.12, 0.22),
                                         "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1}, "near clip plane": 0.3,
                                         "far clip plane": 200, "field of view": 50, "m_Depth": -1, "m_CullingMask": {"m_Bits": 2147483647}})
    s.component(cam, "AudioListener", {"m_Enabled": 1})
    sun = s.game_object("Sun", (0, 10, -10), quat_euler(35, -20, 0))
    s.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": colour(1, 0.97, 0.9), "m_Intensity": 1.0})

    sequencer, view = machine(s, a, room)
    spawner = notes(s, a, room, sequencer)
    for o in s.objects:
        if o["pathID"] == view:
            o["fields"]["noteSpawner"] = ref(spawner)

    managers = s.game_object("Managers")
    s.behaviour(s.game_object("Touch Input", parent=managers), "TouchInputManager", {"camera": ref(camera), "forceTouchSource": False})
    s.behaviour(s.game_object("Sound Manager", parent=managers), "GameSoundManager", {"oneShotCount": 10, "loopCount": 8})
    levels = [ref(50, SHARED1), ref(51, SHARED1)] + [None] * (BUILD_INDEX - 1)
    levels[LANDING_INDEX], levels[BUILD_INDEX] = a["landing"], a["record"]
    s.behaviour(s.game_object("Level Loader", parent=managers), "LevelLoader", {"levels": levels})
    fade = s.box("Fade Quad", (0, 0, 1), (1, 1, 1), ref(16, SHARED1), cam, mesh=QUAD)
    fader = s.behaviour(fade, "ScreenFader", {"showAtStart": True, "fadeColour": colour(0.05, 0.05, 0.1)})

    # The door back to the landing, on the left by the back wall.
    door = s.box("Landing Door", (-8.0, 1.2, 5.0), (2.0, 3.4, 0.3), m["Door"], room, collider=True)
    s.box("Landing Door Handle", (0.35, 0, -0.8), (0.08, 0.08, 1.0), m["Door Handle"], door)
    s.behaviour(door, "LevelEntrance", {"restMixValue": 0.0, "direction": 1})
    s.behaviour(door, "EntranceDoor", {"targetLevel": a["landing"]})
    entrance_parts.part(s, door, a["parts"]["material"], a["parts"]["sounds"])

    arrival = s.behaviour(room, "LevelArrival")
    content = s.behaviour(room, "LevelContentBehaviour", {"screenFader": ref(fader), "arrival": ref(arrival),
                                                          "levelSettings": a["settings"], "playsLevelMusic": False})
    s.behaviour(root, "WorldRoot", {"levelContent": ref(content), "mainCamera": ref(camera), "musicManagerPrefab": ref(60, SHARED1),
                                    "musicMachineView": ref(view)})
    s.write()


def landing_door(record, room_name, position, door_colour, first_id, last_id, parts=None):
    """A landing door to a room upstairs (path ids first_id to last_id in the
    landing's file, a room's own), listed among the landing content's
    entrances, its room's record in the landing's preload; with parts (the
    room's entrance part assets, from its shared file) it carries an
    entrance part."""
    objs = [o for o in rooms.read_file("level6") if not first_id <= o["pathID"] <= last_id]
    s = RoomScene("level6", first_id)
    material = s.add("Material", {"m_Name": "Door " + room_name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": colour(*door_colour)}]}})
    door = s.box(room_name + " Door", position, (2.0, 3.4, 0.3), ref(material), None, collider=True)
    entrance = s.behaviour(door, "LevelEntrance", {"restMixValue": 0.0, "direction": 3})
    s.behaviour(door, "EntranceDoor", {"targetLevel": record})
    if parts:
        entrance_parts.part(s, door, parts["material"], parts["sounds"])
    assert s.next_id - 1 <= last_id
    assert not {o["pathID"] for o in s.objects} & {o["pathID"] for o in objs}
    for o in objs:
        fields = o.get("fields") or {}
        if o["class"] == "MonoBehaviour" and fields.get("m_Script", {}).get("pathID") == corridors.SCRIPT_ID["ArrivalContent"]:
            kept = [e for e in fields.get("entrances", []) if e.get("file") or not first_id <= e["pathID"] <= last_id]
            fields["entrances"] = kept + [ref(entrance)]
    rooms.write_file("level6", objs + s.objects)
    # The landing loads the record its door names before anything wakes.
    preload = rooms.read_file("sharedassets6.assets")
    assets = preload[0]["fields"]["m_Assets"]
    for needed in [record] + ([parts["material"]] + list(parts["sounds"].values()) if parts else []):
        if needed not in assets:
            assets.append(needed)
    rooms.write_file("sharedassets6.assets", preload)


def patch_globals():
    rooms.register_scripts(FIRST_ID, LAST_ID, SCRIPT_ID)
    entrance_parts.register()
    rooms.register_scripts(484, 489, SELECTOR_SCRIPT_ID)


if __name__ == "__main__":
    assets = shared_assets()
    music_machine_room(assets)
    landing_door(assets["record"], "MusicMachineRoom", LANDING_DOOR_AT, (0.6, 0.35, 0.85), LANDING_FIRST_ID, LANDING_LAST_ID,
                 assets["parts"])
    patch_globals()
