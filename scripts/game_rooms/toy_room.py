#!/usr/bin/env python3
"""Writes the toy room's description: game/level8.json and its shared assets
game/sharedassets8.assets.json, and adds the room's script assets (path ids
341-355, 510-518 and 520-539) to game/globalgamemanagers.assets.json and the script
list of game/globalgamemanagers.json. It replaces only its own objects, so it runs
after scripts/make-game-rooms (which calls it last) or alone.

The room is a 2D physics room two screens wide, seen by a camera at z 16
looking down -z (the framework's touch depth is the camera's z minus the
point's), so the screen's right is the world's -x: positions below are laid
out in screen terms and mirrored by `at`.
"""
import importlib.machinery
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
rooms = importlib.machinery.SourceFileLoader("make_game_rooms", os.path.join(HERE, "..", "make-game-rooms")).load_module()
curve, ref, vec, read_file, write_file = rooms.curve, rooms.ref, rooms.vec, rooms.read_file, rooms.write_file
CUBE, SPHERE, CYLINDER, QUAD, BUILTIN, EXTRA, DIFFUSE, GGM = (rooms.CUBE, rooms.SPHERE, rooms.CYLINDER, rooms.QUAD, rooms.BUILTIN,
                                                            rooms.EXTRA, rooms.DIFFUSE, rooms.GGM)
SHARED1, SHARED2, SHARED5, SHARED8 = "sharedassets1.assets", "sharedassets2.assets", "sharedassets5.assets", "sharedassets8.assets"
BUILD_INDEX = 8
LANDING = 6

SCRIPTS = ["ToyRoomContent", "ToyRoomAudioSet", "ToyRoomMusicMix", "ToyRoomRegistrant", "IndexIndicator", "LevelLinkBehaviour",
           "AirZoneBoard", "TouchBehaviour2D", "SwipeCarousel", "QualityTierSettings", "Toy", "ToyTuning", "DragHandler2D", "TetheredToy",
           "RocketToy"]
SCRIPT_ID = {name: 341 + i for i, name in enumerate(SCRIPTS)}
assert max(SCRIPT_ID.values()) <= 355
# The slimes' scripts take the room's second range.
SLIME_SCRIPTS = ["SlimeMonster", "SlimeManager", "TentacleFactory", "Tentacle", "ImpactEffectPool", "SlimeRenderer", "ToyRecycler",
                 "ExplodingToy", "CreatureBox"]
SLIME_SCRIPT_ID = {name: 510 + i for i, name in enumerate(SLIME_SCRIPTS)}
assert max(SLIME_SCRIPT_ID.values()) <= 518
# The box's scripts take the third.
BOX_SCRIPTS = ["FoundSoundTrigger", "PositionLinks", "VacuumToy", "ToyLayoutPresetAsset", "VacuumPuppetAnimator"]
BOX_SCRIPT_ID = {name: 520 + i for i, name in enumerate(BOX_SCRIPTS)}
assert max(BOX_SCRIPT_ID.values()) <= 539
TOY_LAYER = 12  # the drag service's layer
PARTICLES_ALPHA = 240  # the built-in alpha-blended particle shader
# Lighter spheres of the shared file for the room's small round parts (the
# built-in sphere's 24 x 16 stays on the slimes' skins and the creature
# box, which are larger and deform): 16 x 12 for a toy or lobe some 30-60
# pixels across and for the flattened eyes and brow, whose light would show
# coarser facets; 12 x 8 for pupils, spots, tips and tufts under 20.
TOY_SPHERE, SMALL_SPHERE = {"file": SHARED8, "pathID": 400}, {"file": SHARED8, "pathID": 401}
HALF_TURN = {"x": 0, "y": 1, "z": 0, "w": 0}


def script(name):
    if name in SCRIPT_ID:
        return {"file": GGM, "pathID": SCRIPT_ID[name]}
    if name in SLIME_SCRIPT_ID:
        return {"file": GGM, "pathID": SLIME_SCRIPT_ID[name]}
    if name in BOX_SCRIPT_ID:
        return {"file": GGM, "pathID": BOX_SCRIPT_ID[name]}
    return rooms.script(name)


class Scene(rooms.Scene):
    """The rooms' scene writer, naming this room's scripts as well."""

    def behaviour(self, node, name, fields=None):
        return self.component(node, "MonoBehaviour", dict({"m_Enabled": 1, "m_Script": script(name)}, **(fields or {})))


def at(x, y, z=0.0):
    """World position of a point laid out in screen terms (x to the right)."""
    return (-x, y, z)


def shared_by_name(file, name):
    for o in read_file(file):
        if o.get("fields", {}).get("m_Name") == name:
            return ref(o["pathID"], file)
    raise KeyError(name)


def shared_assets():
    s = Scene(SHARED8, 10)
    s.add("PreloadData", {"m_Assets": []}, 1)
    colours = {"Floor": (0.55, 0.45, 0.35), "Wall": (0.85, 0.8, 0.65), "Shelf": (0.6, 0.4, 0.25), "Mechanism": (0.35, 0.55, 0.75),
               "Lamp Lit": (1.0, 0.9, 0.3), "Lamp Dark": (0.2, 0.2, 0.25), "Indicator": (0.3, 0.3, 0.35), "Air Zone": (0.75, 0.9, 1.0),
               "Red Toy": (0.9, 0.2, 0.2), "Blue Toy": (0.2, 0.4, 0.95), "Yellow Toy": (0.95, 0.85, 0.15), "Green Toy": (0.2, 0.8, 0.3),
               "Purple Toy": (0.6, 0.3, 0.8), "Orange Toy": (0.95, 0.55, 0.1), "Rocket": (0.85, 0.85, 0.9), "Rocket Nose": (0.9, 0.15, 0.15),
               "Slime Eye": (0.97, 0.97, 0.95), "Slime Pupil": (0.08, 0.08, 0.12),
               "Tentacle": (0.35, 0.85, 0.75), "Impact Mark": (0.4, 0.35, 0.3), "Recycler": (0.3, 0.6, 0.45),
               "Recycler Lid": (0.85, 0.75, 0.2), "Star Toy": (0.95, 0.4, 0.6), "Bomb Toy": (0.25, 0.25, 0.3),
               "Box Face": (0.4, 0.25, 0.55), "Box Lobe": (0.7, 0.5, 0.85), "Vacuum A": (0.95, 0.45, 0.2),
               "Vacuum B": (0.3, 0.5, 0.95), "Vacuum Nozzle": (0.25, 0.25, 0.3)}
    mats = {}
    for name, (r, g, b) in colours.items():
        mats[name] = ref(s.add("Material", {"m_Name": name, "m_Shader": ref(DIFFUSE, EXTRA), "m_SavedProperties": {
            "m_Colors": [{"first": "_Color", "second": {"r": r, "g": g, "b": b, "a": 1}}]}}), SHARED8)
    # The bomb's bang sounds with the clacks of the toys it flings and the
    # slimes' hard landings (half a dozen start in its first frames, each
    # slime's at full volume) for a second and a half: their tones leave
    # that sum under the mixer's limiter, which would otherwise duck the
    # whole mix for as long. The slimes' voices start together as the room
    # wakes, and their tone keeps that sum under the limiter too.
    tones = {"Found": (1047, 0.4, 0.5), "Mechanism Hum": (98, 2.0, 0.2), "Toy Grab": (659, 0.12, 0.4), "Toy Release": (523, 0.12, 0.4),
             "Toy Impact": (196, 0.1, 0.25), "Whoosh": (330, 0.3, 0.3), "Rocket Ignite": (247, 0.3, 0.6), "Rocket Loop": (123, 1.0, 0.3),
             "Rocket Settle": (440, 0.2, 0.5), "Slime Touch": (392, 0.15, 0.5), "Slime Untouch": (330, 0.15, 0.4),
             "Slime Voice": (262, 0.35, 0.25), "Slime Hold": (587, 0.1, 0.4), "Slime Unhold": (494, 0.1, 0.4),
             "Slime Impact Soft": (147, 0.1, 0.08), "Slime Impact Medium": (131, 0.12, 0.1), "Slime Impact Hard": (110, 0.15, 0.1),
             "Slime Stretch": (220, 1.0, 0.3), "Slime Morph": (523, 0.25, 0.5), "Dispense": (784, 0.3, 0.5),
             "Machine Touch": (698, 0.1, 0.4), "Lid Creak": (165, 1.0, 0.3), "Lid Close": (880, 0.12, 0.5), "Puff": (622, 0.2, 0.4),
             "Explosion": (82, 0.5, 0.5), "Suck Loop": (175, 1.0, 0.3), "Suck Start": (349, 0.2, 0.5), "Suck Stop": (262, 0.2, 0.4),
             "Pick Up 0": (784, 0.2, 0.5), "Pick Up 1": (880, 0.2, 0.5), "Pick Up 2": (988, 0.2, 0.5), "Blow Loop": (156, 1.0, 0.3),
             "Blow Start": (311, 0.2, 0.5), "Blow Stop": (233, 0.2, 0.4), "Eject 0": (698, 0.15, 0.5), "Eject 1": (740, 0.15, 0.5),
             "Eject 2": (831, 0.15, 0.5), "Box Touch": (415, 0.12, 0.4), "Box Release": (370, 0.12, 0.35),
             "Box Hold Touch": (277, 0.15, 0.4), "Box Hold Release": (185, 0.15, 0.35), "Slime Suction": (208, 1.0, 0.25)}
    clips = {name: s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": sec, "amplitude": amp}, "loadType": 0}})
             for name, (hz, sec, amp) in tones.items()}
    effects = ref(34, SHARED1)

    def sound(kind, name, volume, **fields):
        return ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script(kind), "m_Name": name,
                                           "clips": [ref(clips[name])], "volume": volume, "outputGroup": effects, **fields}), SHARED8)

    # The slime's skin: its colour comes from the slime (the face paints it).
    skin_shader = s.add("Shader", None, extra={"shader": "shaders/SlimeSkin.json"})
    mats["Slime Skin"] = ref(s.add("Material", {"m_Name": "Slime Skin", "m_Shader": ref(skin_shader), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 1, "g": 1, "b": 1, "a": 1}}]}}), SHARED8)
    # The creature box's skin glows where it is poked.
    box_shader = s.add("Shader", None, extra={"shader": "shaders/CreatureBox.json"})
    mats["Creature Box"] = ref(s.add("Material", {"m_Name": "Creature Box", "m_Shader": ref(box_shader), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 0.55, "g": 0.35, "b": 0.7, "a": 1}},
                     {"first": "_GlowColor", "second": {"r": 1.0, "g": 0.85, "b": 0.4, "a": 1}}]}}), SHARED8)
    # The particle shader's tint is "_Color".
    mats["Box Spark"] = ref(s.add("Material", {"m_Name": "Box Spark", "m_Shader": ref(PARTICLES_ALPHA, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 1.0, "g": 1.0, "b": 1.0, "a": 0.9}}]}}), SHARED8)
    mats["Flame"] = ref(s.add("Material", {"m_Name": "Flame", "m_Shader": ref(PARTICLES_ALPHA, EXTRA), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 1.0, "g": 0.6, "b": 0.15, "a": 0.8}}]}}), SHARED8)
    # The vacuums' hoses: bulges, air flow and the nozzle in the hose's
    # shader; one skinned tube each, laid out where it hangs.
    hose_shader = s.add("Shader", None, extra={"shader": "shaders/VacuumHose.json"})
    mats["Vacuum Hose"] = ref(s.add("Material", {"m_Name": "Vacuum Hose", "m_Shader": ref(hose_shader), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 0.3, "g": 0.75, "b": 0.85, "a": 1}}]}}), SHARED8)
    hose_meshes = [ref(s.add("Mesh", None, extra={"mesh": hose_mesh(v)}), SHARED8) for v in VACUUMS]
    # What a vacuum swaps onto a caught body without a suction of its own:
    # the toys' lit surfaces are drawn toward the nozzle, pale.
    dissolve_shader = s.add("Shader", None, extra={"shader": "shaders/VacuumDissolve.json"})
    mats["Vacuum Dissolve"] = ref(s.add("Material", {"m_Name": "Vacuum Dissolve", "m_Shader": ref(dissolve_shader), "m_SavedProperties": {
        "m_Colors": [{"first": "_Color", "second": {"r": 0.8, "g": 0.85, "b": 0.95, "a": 1}}]}}), SHARED8)
    sounds = {"foundSound": sound("OneShotSoundAsset", "Found", 0.8), "loopSound": sound("LoopSoundAsset", "Mechanism Hum", 0.5),
              "rocketIgniteSound": sound("OneShotSoundAsset", "Rocket Ignite", 0.7), "rocketLoopSound": sound("LoopSoundAsset", "Rocket Loop", 0.5),
              "rocketSettleSound": sound("OneShotSoundAsset", "Rocket Settle", 0.6),
              "whooshSound": sound("OneShotSoundAsset", "Whoosh", 0.6),
              "dispenseSound": sound("OneShotSoundAsset", "Dispense", 0.7),
              "machineTouchSound": sound("OneShotSoundAsset", "Machine Touch", 0.6),
              "lidCreakLoop": sound("LoopSoundAsset", "Lid Creak", 0.5), "lidCloseSound": sound("OneShotSoundAsset", "Lid Close", 0.6),
              "puffSound": sound("OneShotSoundAsset", "Puff", 0.6),
              # The blast's own impacts and whooshes would take its pooled
              # source within a frame: the bang keeps it until it ends.
              "explosionSound": sound("OneShotSoundAsset", "Explosion", 0.8, protectUntilFinished=1),
              "slimeTouchSound": sound("OneShotSoundAsset", "Slime Touch", 0.7),
              "slimeUntouchSound": sound("OneShotSoundAsset", "Slime Untouch", 0.6),
              "holdSound": sound("OneShotSoundAsset", "Slime Hold", 0.6), "unholdSound": sound("OneShotSoundAsset", "Slime Unhold", 0.5),
              "impactSoundSoft": sound("OneShotSoundAsset", "Slime Impact Soft", 0.5),
              "impactSoundMedium": sound("OneShotSoundAsset", "Slime Impact Medium", 0.6),
              "impactSoundHard": sound("OneShotSoundAsset", "Slime Impact Hard", 0.7),
              "stretchLoopSound": sound("LoopSoundAsset", "Slime Stretch", 0.5),
              "morphSound": sound("OneShotSoundAsset", "Slime Morph", 0.6),
              "suckLoop": sound("LoopSoundAsset", "Suck Loop", 0.5), "suckStart": sound("OneShotSoundAsset", "Suck Start", 0.6),
              "suckStop": sound("OneShotSoundAsset", "Suck Stop", 0.5),
              "pickUpSounds": [sound("OneShotSoundAsset", "Pick Up %d" % i, 0.7) for i in range(3)],
              "blowLoop": sound("LoopSoundAsset", "Blow Loop", 0.5), "blowStart": sound("OneShotSoundAsset", "Blow Start", 0.6),
              "blowStop": sound("OneShotSoundAsset", "Blow Stop", 0.5),
              "ejectSounds": [sound("OneShotSoundAsset", "Eject %d" % i, 0.7) for i in range(3)],
              # The creature box under a finger: on its skin, and on its lobes.
              "touchSound": sound("OneShotSoundAsset", "Box Touch", 0.6),
              "releaseSound": sound("OneShotSoundAsset", "Box Release", 0.5),
              "holdTouchSound": sound("OneShotSoundAsset", "Box Hold Touch", 0.6),
              "holdReleaseSound": sound("OneShotSoundAsset", "Box Hold Release", 0.5),
              # A slime held in a vacuum's pull.
              "suctionLoopSound": sound("LoopSoundAsset", "Slime Suction", 0.4),
              # Each slime of kind 1 sings a semitone above the last.
              "kindEntries": [{"kind": 1, "sound": sound("OneShotSoundAsset", "Slime Voice", 0.7)}],
              "keyedEntries": [{"key": 0, "impactSound": sound("OneShotSoundAsset", "Toy Impact", 0.7),
                                "grabSound": sound("OneShotSoundAsset", "Toy Grab", 0.6),
                                "releaseSound": sound("OneShotSoundAsset", "Toy Release", 0.6)}]}
    record = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelRecord"), "m_Name": "ToyRoom",
                                         "buildIndex": BUILD_INDEX, "kind": 1, "fadeColour": {"r": 0.05, "g": 0.05, "b": 0.1, "a": 1},
                                         "transitionDuration": 0.5, "musicVolume": 0.4, "cutoffA": 0.6, "variant": 0}), SHARED8)
    settings = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("LevelSettings"),
                                           "m_Name": "Toy Room Settings", "musicTracks": []}), SHARED8)
    music_set = ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("MusicEventTrack"),
                                            "m_Name": "Toy Room Music Set", "tempo": 120, "entries": []}), SHARED8)

    def device_set(name, low, high):
        return ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": script("DeviceGenerationSet"), "m_Name": name,
                                           "devicesLow": low, "devicesHigh": high}), SHARED8)

    # Every device but the generations up to the iPhone 6s (indices 0-7)
    # gets the full physics step; an unknown device (a desktop) is full.
    devices = {"all": device_set("All Devices", -1, -1), "strong": device_set("Toy Room Full Step Devices", -256, -1)}
    s.add("Mesh", None, TOY_SPHERE["pathID"], {"mesh": {"primitive": "Sphere.fbx", "name": "Toy Sphere", "segments": 16, "rings": 12}})
    s.add("Mesh", None, SMALL_SPHERE["pathID"], {"mesh": {"primitive": "Sphere.fbx", "name": "Small Toy Sphere", "segments": 12, "rings": 8}})
    model = slime_model(s, mats)
    box_animator = box_controller(s)
    # The scene preloads its own assets and those of the rooms' shared file
    # it reaches (the shared sound set, the other rooms' level records).
    own = [o["pathID"] for o in s.objects if o["pathID"] != 1]
    others = [o["pathID"] for o in read_file(SHARED2) if o["pathID"] != 1]
    levels = level_table(BUILD_INDEX, record, "ToyRoom")
    s.objects[0]["fields"]["m_Assets"] = [ref(p) for p in own] + [ref(p, SHARED2) for p in others] + rail_level_records()
    s.write()
    return {"levels": levels, "materials": mats, "sounds": sounds, "record": record, "settings": settings, "music set": music_set, "devices": devices,
            "slime model": model, "box controller": box_animator, "hose meshes": hose_meshes}


# The box's animator parameters (the animator module's names) and its
# reactions: each a clip of the skin's colour (r, g, b keyed at even steps)
# and its length. The series' clip sounds the found sound on its event.
BOX_PURPLE = (0.55, 0.35, 0.7)
BOX_REACTIONS = {
    "Box Rest": (2.0, [BOX_PURPLE, BOX_PURPLE]),
    "Box Tap A": (0.6, [BOX_PURPLE, (0.95, 0.45, 0.75), BOX_PURPLE]),
    "Box Tap B": (0.6, [BOX_PURPLE, (0.35, 0.7, 0.9), BOX_PURPLE]),
    "Box Tap Series": (1.6, [BOX_PURPLE, (0.95, 0.4, 0.4), (0.95, 0.85, 0.3), (0.4, 0.85, 0.45), (0.35, 0.6, 0.95), BOX_PURPLE]),
    "Box Idle": (1.2, [BOX_PURPLE, (0.42, 0.26, 0.58), BOX_PURPLE]),
    "Box Held": (1.0, [(0.62, 0.42, 0.78), (0.62, 0.42, 0.78)]),
}
BOX_TRIGGERS = ["Idle", "Tap", "TapReaction", "TapSeries", "TapSeriesStart"]
BOX_BOOLS = ["Handle1Held", "Handle2Held", "Handle3Held", "Released", "MultiReleased"]


def box_controller(s):
    """The creature box's animator controller: it rests; a tap flashes one
    of two colours by its variant, the series runs through the rainbow, the
    idle dims it, and while a handle is held it brightens. A reaction's
    trigger stays pending (the module counts taps but does not react) until
    the reaction ends and takes it. While a handle is held and for half a
    second after (Released off) the module clears the tap triggers, that of
    a running reaction too: the reaction then gives way at once, or it would
    wait for a trigger that never comes, lag one tap behind from then on and
    leave the series' trigger pending for good (no bell, no more flashes)."""
    clips = []
    for name, (seconds, colours) in BOX_REACTIONS.items():
        step = seconds / (len(colours) - 1)
        events = [{"time": 0.3, "functionName": "Trigger", "data": "", "objectReferenceParameter": None, "floatParameter": 0.0,
                   "intParameter": 0, "messageOptions": 0}] if name == "Box Tap Series" else []
        curves = [{"path": "", "type": "MeshRenderer", "attribute": "material._Color." + channel,
                   "keys": [[round(i * step, 4), c[k]] for i, c in enumerate(colours)]} for k, channel in enumerate("rgb")]
        clips.append(ref(s.add("AnimationClip", {"m_Name": name, "m_Legacy": False, "m_SampleRate": 30, "m_WrapMode": 0, "m_Events": events},
                               extra={"muscleClip": {"start": 0, "stop": seconds, "sampleRate": 30, "loopTime": name in ("Box Rest", "Box Held"),
                                                     "curves": curves}}), SHARED8))
    # The pose's breath loops on a layer of its own at full weight, so the
    # reactions above change only the colour.
    clips.append(ref(s.add("AnimationClip", {"m_Name": "Box Pose Breath", "m_Legacy": False, "m_SampleRate": 30, "m_WrapMode": 0, "m_Events": []},
                           extra={"muscleClip": {"start": 0, "stop": BOX_BREATH_SECONDS, "sampleRate": 30, "loopTime": True,
                                                 "curves": box_breath_curves()}}), SHARED8))
    params = [{"name": n, "type": "trigger"} for n in BOX_TRIGGERS] + [{"name": n, "type": "bool"} for n in BOX_BOOLS]
    params += [{"name": "TapVariant", "type": "int"}]

    def tap(dest, variant):
        return {"destination": dest, "duration": 0.05, "conditions": [{"mode": "if", "parameter": "Tap"},
                                                                      {"mode": "equals", "parameter": "TapVariant", "threshold": variant}]}

    def held(name):
        return {"destination": "Held", "duration": 0.1, "conditions": [{"mode": "if", "parameter": name}]}

    def back(trigger):
        return {"destination": "Rest", "duration": 0.1, "hasExitTime": True, "exitTime": 0.95,
                "conditions": [{"mode": "if", "parameter": trigger}] if trigger else []}

    cut_short = {"destination": "Rest", "duration": 0.1, "conditions": [{"mode": "ifNot", "parameter": "Released"}]}
    states = [
        {"name": "Rest", "motion": {"clip": 0}, "loop": True, "transitions": [
            {"destination": "Tap Series", "duration": 0.05, "conditions": [{"mode": "if", "parameter": "TapSeriesStart"}]},
            tap("Tap A", 0), tap("Tap B", 1), held("Handle1Held"), held("Handle2Held"), held("Handle3Held"),
            {"destination": "Idle", "duration": 0.1, "conditions": [{"mode": "if", "parameter": "Idle"}]}]},
        {"name": "Tap A", "motion": {"clip": 1}, "loop": False, "transitions": [back("TapReaction"), cut_short]},
        {"name": "Tap B", "motion": {"clip": 2}, "loop": False, "transitions": [back("TapReaction"), cut_short]},
        {"name": "Tap Series", "motion": {"clip": 3}, "loop": False, "transitions": [back("TapSeries")]},
        {"name": "Idle", "motion": {"clip": 4}, "loop": False, "transitions": [back(None)]},
        {"name": "Held", "motion": {"clip": 5}, "loop": True, "transitions": [
            {"destination": "Rest", "duration": 0.2, "conditions": [{"mode": "if", "parameter": "Released"}]}]},
    ]
    pose = [{"name": "Breath", "motion": {"clip": len(clips) - 1}, "loop": True, "transitions": []}]
    controller = {"parameters": params, "layers": [{"name": "Base Layer", "stateMachine": 0},
                                                   {"name": "Pose", "stateMachine": 1, "defaultWeight": 1}],
                  "stateMachines": [{"name": "Base", "defaultState": "Rest", "states": states},
                                    {"name": "Pose", "defaultState": "Breath", "states": pose}]}
    return ref(s.add("AnimatorController", {"m_Name": "Creature Box", "m_AnimationClips": clips}, extra={"controller": controller}), SHARED8)


# The slime model's clip names (the model module's own defaults) and how
# each moves the face: (wrap, seconds, face offsets, face scales, mouth
# scales), keyed at even steps over the clip. Loops repeat; the others hold
# their last key (the idle routine waits for a fidget's end).
LOOP, HOLD = 2, 8
SQUASH, STRETCH, WIDE = (1.12, 0.88, 1), (0.9, 1.12, 1), (1.15, 1.0, 1)
SLIME_CLIPS = {
    "Idle": (LOOP, 2.0, [(0, 0), (0, 0.02), (0, 0)], None, None),
    "Idle Sticky": (LOOP, 1.6, [(0, 0), (0.01, 0.02), (0, 0)], None, None),
    "Idle Heavy": (LOOP, 2.4, [(0, 0), (0, -0.02), (0, 0)], [(1, 1, 1), SQUASH, (1, 1, 1)], None),
    "Idle Light": (LOOP, 1.2, [(0, 0), (0, 0.04), (0, 0)], None, None),
    "Idle Float": (LOOP, 3.0, [(0, 0), (0.02, 0.03), (0, 0)], None, None),
    "Idle Special": (LOOP, 2.0, [(0, 0), (0, 0.03), (0, 0)], [(1, 1, 1), WIDE, (1, 1, 1)], None),
    "Rest": (LOOP, 3.0, [(0, -0.05), (0, -0.06), (0, -0.05)], [SQUASH, SQUASH, SQUASH], [(1, 0.3, 1)] * 3),
    "Rest Heavy": (LOOP, 3.6, [(0, -0.07), (0, -0.08), (0, -0.07)], [SQUASH, SQUASH, SQUASH], [(1, 0.3, 1)] * 3),
    "Fidget Look": (HOLD, 0.8, [(0, 0), (0.06, 0.01), (0.06, 0.01), (0, 0)], None, None),
    "Greet Hop": (HOLD, 0.6, [(0, 0), (0, 0.1), (0, 0)], [(1, 1, 1), STRETCH, (1, 1, 1)], [(1, 1, 1), (1.3, 2.5, 1), (1, 1, 1)]),
    "Greet Wave": (HOLD, 0.6, [(0, 0), (-0.05, 0.03), (0.05, 0.03), (0, 0)], None, [(1, 1, 1), (1.4, 2.0, 1), (1.4, 2.0, 1), (1, 1, 1)]),
    "React": (HOLD, 0.5, [(0, 0), (0, -0.03), (0, 0)], [(1, 1, 1), SQUASH, (1, 1, 1)], [(1, 1, 1), (1.2, 2.5, 1), (1, 1, 1)]),
    "Stretch": (LOOP, 0.4, [(0, 0.05), (0, 0.08), (0, 0.05)], [STRETCH, (0.85, 1.2, 1), STRETCH], [(0.6, 3.0, 1)] * 3),
    "Suck": (LOOP, 0.5, [(0, 0.02), (0, 0.04), (0, 0.02)], [STRETCH, STRETCH, STRETCH], [(0.7, 2.5, 1)] * 3),
    "Tug Start": (HOLD, 0.3, [(0, 0), (0.05, 0)], [(1, 1, 1), WIDE], [(1, 1, 1), (1.3, 0.6, 1)]),
    "Squeeze": (HOLD, 0.6, [(0, 0), (0.03, -0.02), (0, 0)], [(1, 1, 1), SQUASH, (1, 1, 1)], None),
    "Bounce": (HOLD, 0.7, [(0, 0), (0, 0.08), (0, 0), (0, 0.04), (0, 0)], None, None),
    "Wobble": (HOLD, 0.8, [(0, 0), (-0.04, 0), (0.04, 0), (0, 0)], None, None),
    "Flop": (HOLD, 0.9, [(0, 0), (0, -0.06), (0, 0)], [(1, 1, 1), SQUASH, (1, 1, 1)], None),
    "Hover End": (HOLD, 0.5, [(0, 0.03), (0, 0)], None, None),
    "Spin": (LOOP, 0.4, [(-0.05, 0), (0.05, 0), (-0.05, 0)], None, [(1.5, 1.5, 1)] * 3),
    "Dizzy": (HOLD, 0.8, [(0.03, 0), (-0.03, 0), (0.02, 0), (0, 0)], None, [(1.2, 1.2, 1), (1, 1, 1)]),
    "Covered": (LOOP, 1.0, [(0, -0.06), (0, -0.07), (0, -0.06)], [SQUASH, SQUASH, SQUASH], [(1, 0.4, 1)] * 3),
    "Dance": (LOOP, 1.0, [(-0.04, 0), (0, 0.03), (0.04, 0), (0, 0.03), (-0.04, 0)], None, None),
}
FACE_REST, MOUTH_REST, MOUTH_SCALE = (0, 0, 0), (0, -0.1, 0.6), (0.14, 0.05, 0.04)
EYE_NAMES = ["Eye L", "Eye L Pupil", "Eye M", "Eye M Pupil", "Eye R", "Eye R Pupil"]


def slime_model(s, mats):
    """The slime's animated character (a prefab of the shared file): its face,
    with two eyes and their pupils side by side (the gaze moves a pupil over
    its eye) and a mouth, moved by the model's legacy animation clips."""
    own = lambda material: ref(material["pathID"])

    def keys(seconds, values, rest):
        values = values or [rest, rest]
        step = seconds / (len(values) - 1)
        return [(i * step, v) for i, v in enumerate(values)]

    clips = []
    for name, (wrap, seconds, offsets, scales, mouth) in SLIME_CLIPS.items():
        face = [(x, y, 0) for x, y in offsets]
        clips.append(ref(s.add("AnimationClip", {
            "m_Name": name, "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": wrap,
            "m_PositionCurves": [rooms.vcurve("Face", keys(seconds, face, FACE_REST))],
            "m_ScaleCurves": [rooms.vcurve("Face", keys(seconds, scales, (1, 1, 1))),
                              rooms.vcurve("Face/Mouth", keys(seconds, [tuple(a * b for a, b in zip(m, MOUTH_SCALE)) for m in mouth]
                                                                 if mouth else None, MOUTH_SCALE))]})))
    # Laid out at the slime's size; the mount it hangs under is a tenth of it.
    model = s.game_object("Slime Model", scale=(10, 10, 10))
    face = s.game_object("Face", parent=model)
    for i, x in ((0, -0.22), (4, 0.22)):
        s.box(EYE_NAMES[i], (x, 0.15, 0.56), (0.26, 0.3, 0.12), own(mats["Slime Eye"]), face, mesh=TOY_SPHERE)
        s.box(EYE_NAMES[i + 1], (x, 0.12, 0.61), (0.12, 0.13, 0.06), own(mats["Slime Pupil"]), face, mesh=SMALL_SPHERE)
    s.box("Mouth", MOUTH_REST, MOUTH_SCALE, own(mats["Slime Pupil"]), face, mesh=SMALL_SPHERE)
    s.component(model, "Animation", {"m_Enabled": True, "m_Animation": clips[0], "m_Animations": clips, "m_PlayAutomatically": False})
    return ref(model.go, SHARED8)


def level_table(own_index, record, name):
    """The loader's records by build index (the loader finds the current
    level by the scene's index): the rooms up to the landing, and at the
    room's own index the record the landing's door names it by (the room's
    own record when the landing has none). The scene must refer to that
    record: the current level's record has to outlive the sweep of unused
    assets after the load, or the way back to the landing loses it."""
    table = [ref(50, SHARED1), ref(51, SHARED1), shared_by_name(SHARED2, "ElevatorLower"), shared_by_name(SHARED2, "CreatureRoom"),
             shared_by_name(SHARED2, "ArrivalRoom"), shared_by_name(SHARED5, "Corridor"), shared_by_name(SHARED5, "Landing")]
    landing_named = [r for r in rail_level_records() if record_name(r) == name]
    return table + [None] * (own_index - len(table)) + [landing_named[0] if landing_named else record]


def record_name(r):
    return next(o["fields"].get("m_Name") for o in read_file(r["file"]) if o["pathID"] == r["pathID"])


def rail_level_records():
    """The rail levels' records (the landing's doors name the rooms by records
    of their own): a room preloads them, so the record it was entered under
    outlives the landing's shared file and the way back finds its door."""
    script_id = rooms.script("LevelRecord")["pathID"]
    return [ref(o["pathID"], SHARED5) for o in read_file(SHARED5)
            if o["class"] == "MonoBehaviour" and o["fields"].get("m_Script", {}).get("pathID") == script_id]


def crank_back(s, name, position, parent, invert=False):
    """The crank to the landing, dragged open toward the room's middle and
    tapped; its entrance is the way the player comes in from the landing."""
    back = rooms.travel_crank(s, name, position, {"Crank": ref(34, SHARED2)}, shared_by_name(SHARED5, "Landing"), parent, invert)
    entrance = s.game_object(name + " Entrance", parent=parent)
    rooms.room_generator("entrance_parts").part(s, entrance, door_size=(1, 1, 1), first_id=9900,
                                                at=(position[0], position[1] + 2.1, position[2] - 0.4))
    return s.behaviour(entrance, "LevelEntrance", {"restMixValue": 0.0, "direction": 1, "door": ref(back)})


def vcurve(x_keys, y_keys):
    """A pair of curves read as (x, y), unscaled."""
    return {"xCurve": curve(*x_keys), "scaleX": False, "yCurve": curve(*y_keys), "scaleY": False}


def body(s, node, kinematic=False, mass=1.0, continuous=False):
    """A 2D body. A loose toy or slime is continuous: the bomb's blast
    throws the lightest at well over a wall's thickness per step, and a
    discrete body would pass through the wall or the floor."""
    fields = {"m_BodyType": 1 if kinematic else 0, "m_Simulated": True, "m_Mass": mass, "m_GravityScale": 1, "m_AngularDrag": 0.05}
    if continuous:
        fields["m_CollisionDetection"] = 1
    return s.component(node, "Rigidbody2D", fields)


def toy_room(a):
    s = Scene("level8")
    s.turned = False  # a 2D room: laid out in the xy plane, mirrored by `at`
    m = a["materials"]
    root = s.game_object("World Root")
    room = s.game_object("Room Content")

    # The room: floor, walls and a shelf of 2D colliders across two screens.
    def static_box(name, x, y, w, h, material, depth=2.0):
        n = s.box(name, at(x, y, 0), (w, h, depth), material)
        n.collider = s.component(n, "BoxCollider2D", {"m_Size": {"x": 1, "y": 1}})
        return n

    # Deep enough that the camera's view ends on the floor's front, not
    # under it.
    static_box("Floor", 8, -3, 40, 6, m["Floor"], 6)
    static_box("Left Wall", -10, 6, 1, 14, m["Wall"])
    static_box("Right Wall", 26, 6, 1, 14, m["Wall"])
    static_box("Ceiling", 8, 13.5, 40, 1, m["Wall"])
    static_box("Toy Shelf", -6, 5, 4, 0.4, m["Shelf"])
    s.box("Back Wall", at(8, 6, -2), (40, 14, 0.2), m["Wall"])

    # The room's mechanism: a shelf with three stops on the second screen.
    mechanism = s.game_object("Mechanism", at(20, 0, 0))
    stops = [s.game_object("Stop %d" % i, (0, y, 0), parent=mechanism) for i, y in enumerate((1.5, 4.5, 7.5))]
    shelf = s.box("Mechanism Shelf", (0, 4.5, 0), (4, 0.4, 2), m["Mechanism"], mechanism)
    shelf.collider = s.component(shelf, "BoxCollider2D", {"m_Size": {"x": 1, "y": 1}})
    body(s, shelf, kinematic=True)
    link = s.behaviour(mechanism, "LevelLinkBehaviour", {"movingPart": ref(shelf.transform), "stops": [ref(t.transform) for t in stops],
                                                         "referenceIndex": 0, "startIndex": 1, "travelTime": 1.2,
                                                         "travelCurve": curve((0, 0), (1, 1))})
    # Its indicator: three lamps on a bobbing body beside the shelf.
    indicator = s.game_object("Index Indicator", at(23.5, 7.5, -0.5))
    indicator_body = s.game_object("Indicator Body", parent=indicator)
    s.box("Indicator Panel", (0, 0, 0), (1, 3, 0.4), m["Indicator"], indicator_body)
    lamp_row = s.game_object("Lamps", (0, 0, 0.3), parent=indicator_body)
    # Lamp i stands for stop i: the lowest lamp for the lowest stop.
    for i in range(3):
        s.box("Lamp %d" % i, (0, i - 1, 0), (0.6, 0.6, 0.6), m["Lamp Dark"], lamp_row, mesh=TOY_SPHERE)
    s.behaviour(indicator, "IndexIndicator", {"lampRow": ref(lamp_row.transform), "indexSource": ref(link),
                                              "indicatorBody": ref(indicator_body.transform), "litMaterial": m["Lamp Lit"],
                                              "darkMaterial": m["Lamp Dark"], "bobCurve": curve((0, 0), (0.25, 0.15), (0.5, 0))})

    # Two air zones (the blowing vacuum drives them): an updraft on each screen.
    effectors = []
    for i, x in enumerate((-1.5, 12.5)):
        zone = s.game_object("Air Zone %d" % i, at(x, 6, 0))
        s.component(zone, "BoxCollider2D", {"m_IsTrigger": True, "m_UsedByEffector": True, "m_Size": {"x": 2, "y": 12}})
        effectors.append(s.component(zone, "AreaEffector2D", {"m_Enabled": True, "m_UseColliderMask": True,
                                                              "m_ColliderMask": {"m_Bits": 1 << TOY_LAYER}, "m_ForceAngle": 90,
                                                              "m_ForceMagnitude": 0, "m_ForceVariation": 0, "m_Drag": 0, "m_AngularDrag": 0}))
    board = s.behaviour(room, "AirZoneBoard")

    # The way out: a crank to the landing at the left of the first screen,
    # behind the toys.
    entrance = crank_back(s, "Landing Crank", at(-8.2, 0.4, -1.2), room)
    crank_sounds = s.game_object("Crank Sounds", parent=room)
    s.behaviour(crank_sounds, "CrankSoundPlayer", {"volumeCurve": curve((0, 0.5), (1, 1))})

    # The toys: blocks and balls on layer 12, dropped onto the floor and
    # the shelf as the room opens. The drag pulls each through its target
    # joint (off until a finger takes it); its shape is the visual that
    # squashes and bounces.
    toys = s.game_object("Toys")
    # Every joint kind a slime holds by; the blue ball, beside the slime,
    # hangs on a spring.
    joints = {"Red Block": 3, "Blue Ball": 2, "Yellow Block": 5, "Green Ball": 6, "Purple Block": 4, "Orange Block": 3}
    for kind, (name, x, y, material, round_toy, size) in enumerate((
            ("Red Block", -7, 7, "Red Toy", False, 1.0), ("Blue Ball", -3, 3, "Blue Toy", True, 1.2), ("Yellow Block", 0, 5, "Yellow Toy", False, 1.4),
            ("Green Ball", 3, 2, "Green Toy", True, 0.9), ("Purple Block", 6, 4, "Purple Toy", False, 1.1), ("Orange Block", 16, 3, "Orange Toy", False, 1.3)), 1):
        toy(s, m, name, at(x, y, 0), size, material, toys, kind, round_toy=round_toy, extra={"jointKind": joints[name]})
    # A flat toy: a paper card standing on the floor, drawn by a quad.
    card = s.game_object("Paper Card", at(8.5, 0.45, 0), parent=toys, layer=TOY_LAYER)
    card_face = s.box("Paper Card Shape", (0, 0, 0), (1.2, 0.9, 1), m["Yellow Toy"], card, rotation=HALF_TURN, mesh=QUAD)
    s.component(card, "BoxCollider2D", {"m_Size": {"x": 1.2, "y": 0.9}})
    body(s, card, mass=0.3, continuous=True)
    s.component(card, "TargetJoint2D", {"m_Enabled": 0, "m_AutoConfigureTarget": False, "m_MaxForce": 600, "m_DampingRatio": 1, "m_Frequency": 5})
    s.behaviour(card, "Toy", {"visual": ref(card_face.transform), "jointKind": 2, "analyticsKind": 7, "soundKind": 0, "wobbleAmount": 1,
                              "tiltWhenHeld": True})

    # A tethered toy: a star ball on a relative joint to a post under the
    # ceiling; dragged, it goes slack, let go, it springs back.
    post = s.box("Tether Post", at(1.5, 10.5, 0), (0.3, 4, 0.3), m["Shelf"])
    post.collider = s.component(post, "BoxCollider2D", {"m_Size": {"x": 1, "y": 1}})
    post_body = s.component(post, "Rigidbody2D", {"m_BodyType": 2, "m_Simulated": True})
    tethered = s.game_object("Tethered Ball", at(1.5, 7.8, 0), parent=toys, layer=TOY_LAYER)
    tethered_shape = s.box("Tethered Ball Shape", (0, 0, 0), (0.8, 0.8, 0.8), m["Purple Toy"], tethered, mesh=TOY_SPHERE)
    s.component(tethered, "CircleCollider2D", {"m_Radius": 0.4})
    body(s, tethered, mass=0.5, continuous=True)
    s.component(tethered, "TargetJoint2D", {"m_Enabled": 0, "m_AutoConfigureTarget": False, "m_MaxForce": 1000, "m_DampingRatio": 1,
                                            "m_Frequency": 5})
    tether = s.component(tethered, "RelativeJoint2D", {"m_Enabled": 1, "m_ConnectedRigidBody": ref(post_body), "m_EnableCollision": False,
                                                       "m_MaxForce": 50000, "m_MaxTorque": 1000, "m_CorrectionScale": 0.3,
                                                       "m_AutoConfigureOffset": True})
    s.behaviour(tethered, "TetheredToy", {"visual": ref(tethered_shape.transform), "jointKind": 4, "analyticsKind": 12, "soundKind": 0,
                                          "wobbleAmount": 1, "tiltWhenHeld": True, "tether": ref(tether)})

    # A rocket standing on the second screen's floor: tapped, it lights,
    # lifts off on its flames, glows and rights itself off the walls. Heavy:
    # its lift (7500, acting through every physics step of the frame) then
    # carries it up at about a quarter of the room's gravity. Its nose ray
    # and exhaust see the room's walls and ceiling (the default layer) as
    # well as the toys, so it turns its nose off them.
    rocket = s.game_object("Rocket", at(25, 1.2, 0), parent=toys, layer=TOY_LAYER)
    # Its visual is the body (the shadow sizes by it); the nose, the glowing
    # part, sits on top in the body's scaled space.
    rocket_shape = s.box("Rocket Body", (0, 0, 0), (0.6, 1.8, 0.6), m["Rocket"], rocket, mesh=CYLINDER)
    nose = s.box("Rocket Nose", (0, 0.6, 0), (0.5 / 0.6, 0.5 / 1.8, 0.5 / 0.6), m["Rocket Nose"], rocket_shape, mesh=TOY_SPHERE)
    rocket_collider = s.component(rocket, "BoxCollider2D", {"m_Size": {"x": 0.6, "y": 2.4}})
    body(s, rocket, mass=120)
    s.component(rocket, "TargetJoint2D", {"m_Enabled": 0, "m_AutoConfigureTarget": False, "m_MaxForce": 120000, "m_DampingRatio": 1,
                                          "m_Frequency": 5})
    exhaust = s.game_object("Rocket Exhaust", (0, -1.2, 0), parent=rocket)
    flames = []
    for i in range(2):
        flame = s.game_object("Rocket Flame %d" % i, (0, -1.3 - 0.2 * i, 0), rooms.quat_euler(90, 0, 0), parent=rocket)
        # A short narrow jet down from the nozzle, the second a little
        # longer and wider than the first.
        flames.append(s.component(flame, "ParticleSystem", {
            "playOnAwake": False, "autoRandomSeed": False, "randomSeed": 2000 + i, "looping": True, "lengthInSec": 1.0,
            "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 0, "scalar": 0.25 + 0.1 * i, "minScalar": 0.25},
                              "startSpeed": {"minMaxState": 0, "scalar": 8.0, "minScalar": 8.0},
                              "startSize": {"minMaxState": 0, "scalar": 0.3 + 0.1 * i, "minScalar": 0.3}, "maxNumParticles": 60},
            "ShapeModule": {"enabled": True, "type": 4, "angle": 8 + 6 * i, "radius": {"value": 0.12, "mode": 0, "spread": 0,
                                                                                     "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
            "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": 60, "minScalar": 0}}}))
        s.component(flame, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Flame"]]})
    s.behaviour(rocket, "RocketToy", {"visual": ref(rocket_shape.transform), "jointKind": 3, "analyticsKind": 8, "soundKind": 0,
                                      "wobbleAmount": 1, "tiltWhenHeld": False, "exhaust": ref(exhaust.transform),
                                      "glowRenderer": ref(nose.renderer), "pushLayers": {"m_Bits": 1 | 1 << TOY_LAYER},
                                      "flameParticlesA": ref(flames[0]), "flameParticlesB": ref(flames[1]),
                                      "fuseVolumeCurve": curve((0, 0.2), (1, 1))})

    recycler = toy_recycler(s, m, room)

    # The camera pages between two stations with swipes on empty space: a
    # swipe to the left shows the second screen, to the right of the first.
    # The drag curve keeps a drag's share of the screen as it is, so a swipe
    # across a fifth of it pages (a curve rising from 0 would square it and
    # ask for nearly half the screen, or a flick).
    stations = [s.game_object("Station %d" % i, at(x, 4, 16), HALF_TURN) for i, x in enumerate((0, 16))]
    cam = s.game_object("Main Camera", at(0, 4, 16), HALF_TURN, tag=5)
    camera = s.component(cam, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": {"r": 0.25, "g": 0.3, "b": 0.4, "a": 1},
                                         "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1}, "near clip plane": 0.3,
                                         "far clip plane": 200, "field of view": 50, "m_Depth": -1, "m_CullingMask": {"m_Bits": 2147483647}})
    s.component(cam, "AudioListener", {"m_Enabled": 1})
    s.behaviour(cam, "SwipeCarousel", {"rigCamera": ref(camera), "stations": [
        {"focus": None, "anchor": ref(t.transform), "fieldOfView": 50} for t in stations], "startIndex": 0, "swapDirections": True, "dragThreshold": 0.2,
        "flickThreshold": 0.05, "moveDuration": 0.6, "moveCurve": curve((0, 0), (1, 1)), "dragCurve": curve((0, 1), (1, 1)),
        "fovCurve": curve((0, 0), (1, 0))})
    sun = s.game_object("Sun", (0, 10, 10), rooms.quat_euler(35, 160, 0))
    s.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": {"r": 1, "g": 0.97, "b": 0.9, "a": 1}, "m_Intensity": 1.0})

    # The managers.
    managers = s.game_object("Managers")
    pool = impact_marks(s, m, managers)
    touch = s.game_object("Touch Input", parent=managers)
    s.behaviour(touch, "TouchInputManager", {"camera": ref(camera), "forceTouchSource": False})
    toy_drag = s.game_object("Toy Drag Handler", parent=managers)
    s.behaviour(toy_drag, "DragHandler2D", {"dragLayers": {"m_Bits": 1 << TOY_LAYER}, "pickRadius": 0.5})
    drag = s.game_object("Toy Drag", parent=managers)
    touch_behaviour = s.behaviour(drag, "TouchBehaviour2D", {"dragLayers": {"m_Bits": 1 << TOY_LAYER}, "dragPointOffset": vec(0, 0, 0),
                                           "secondTrackerOffset": vec(0, 0, 0)})
    sound = s.game_object("Sound Manager", parent=managers)
    s.behaviour(sound, "GameSoundManager", {"oneShotCount": 10, "loopCount": 5})
    shadows = s.game_object("Drop Shadows", parent=managers)
    s.behaviour(shadows, "DropShadowManager", {"prefab": ref(70, SHARED1), "useFloorHeight": True, "floorHeight": 0.01})
    quality = s.game_object("Quality Settings", parent=managers)
    d = a["devices"]
    s.behaviour(quality, "QualityTierSettings", {"antialiasingDevices": d["all"], "fullFrameRateDevices": d["all"],
                                                 "kitchenLowEndDevices": d["strong"]})
    loader = s.game_object("Level Loader", parent=managers)
    s.behaviour(loader, "LevelLoader", {"levels": a["levels"]})
    slimes = slime_systems(s, m, a["slime model"], pool)
    box, box_stream, box_bursts = creature_box(s, m, a["slime model"], slimes["systems"], a["box controller"])
    vacuum_a, vacuum_b = vacuums(s, m, a["hose meshes"])
    vacuum_puppet(s)
    attention = next(o for o in s.objects if o["pathID"] == box)["fields"]["attentionModule"]
    attention.update({"vacuumA": ref(vacuum_a), "vacuumB": ref(vacuum_b)})
    fade = s.box("Fade Quad", (0, 0, 1), (1, 1, 1), ref(16, SHARED1), cam, mesh=QUAD)
    fader = s.behaviour(fade, "ScreenFader", {"showAtStart": True, "fadeColour": {"r": 0.05, "g": 0.05, "b": 0.1, "a": 1}})

    arrival = s.behaviour(room, "LevelArrival")
    content = s.behaviour(room, "ToyRoomContent", {
        "viewController": ref(link), "screenFader": ref(fader), "arrival": ref(arrival), "levelSettings": a["settings"],
        "playsLevelMusic": False, "roomMusicSet": a["music set"], "airEffectors": [ref(e) for e in effectors], "airZoneBoard": ref(board),
        "entrances": [ref(entrance)], "vacuumA": ref(vacuum_a), "vacuumB": ref(vacuum_b), "toyTuning": None, "touchBehaviour": ref(touch_behaviour), "impactEffects": ref(slimes["pool"]),
        "impactParticles": ref(slimes["particles"]), "tentacleFactory": ref(slimes["factory"]), "slimeManager": ref(slimes["manager"]),
        "toyRecycler": ref(recycler), "creatureBox": ref(box), "boxStream": ref(box_stream), "boxBursts": ref(box_bursts)})
    s.behaviour(room, "ToyRoomAudioSet", dict({"shared": shared_by_name(SHARED2, "Shared Sounds")}, **a["sounds"]))
    tuning = s.behaviour(room, "ToyTuning", {
        "dragScaleCurve": vcurve(((0, 0), (0.1, 0.15), (0.3, 0.08)), ((0, 0), (0.1, -0.12), (0.3, -0.06))),
        "releaseBounceCurve": curve((0, 1), (0.1, -0.8), (0.2, 0.4), (0.35, 0)),
        "dragScaleCurveHeld": vcurve(((0, 0), (0.1, 0.1), (0.3, 0.05)), ((0, 0), (0.1, -0.08), (0.3, -0.04))),
        "wobbleCurve": vcurve(((0, 0), (0.08, 0.12), (0.16, -0.08), (0.3, 0)), ((0, 0), (0.08, -0.12), (0.16, 0.08), (0.3, 0))),
        "hoverSquashCurve": vcurve(((0, 0), (0.2, 0.1)), ((0, 0), (0.2, -0.1))), "hoverReleaseCurve": curve((0, 1), (0.25, 0)),
        "tiltCurve": curve((0, -10), (1, 10), (2, -10)), "impactVolumeBySpeed": curve((0, 0), (2, 0), (10, 1))})
    # The content names the tuning the slimes reach through it.
    next(o for o in s.objects if o["pathID"] == content)["fields"]["toyTuning"] = ref(tuning)
    presets = layout_presets(s, room)
    next(o for o in s.objects if o["pathID"] == content)["fields"]["layoutPresets"] = {"presetAsset": ref(presets)}
    s.behaviour(room, "ToyRoomMusicMix")
    s.behaviour(room, "ToyRoomRegistrant")
    s.behaviour(root, "WorldRoot", {"levelContent": ref(content), "mainCamera": ref(camera), "musicManagerPrefab": ref(60, SHARED1)})
    # The rocket's skin is slick (after everything else, so the path ids
    # before stand): the tap that lights it pulls its middle toward the
    # finger (a long frame, as in a slow window, lets the drag's target jump
    # most of the way there), and on the floor's grip that pull would tip
    # the tall rocket over; on a slick foot it slides instead.
    slick = s.add("PhysicsMaterial2D", {"m_Name": "Rocket Skin", "friction": 0.05, "bounciness": 0.0})
    next(o for o in s.objects if o["pathID"] == rocket_collider)["fields"]["m_Material"] = ref(slick)
    rooms.crank_indicators(s, ref(17, SHARED2), front=1)
    s.write()


def path_fields(points):
    """A BezierPath through the points (each curve a straight third)."""
    out = [points[0]]
    for a, b in zip(points, points[1:]):
        out += [tuple(a[i] + (b[i] - a[i]) * k / 3 for i in range(3)) for k in (1, 2)] + [b]
    binding = {"useTransform": False, "target": None, "isBound": False, "worldPosition": vec(0, 0, 0), "localPosition": vec(0, 0, 0),
               "previousWorldPosition": vec(0, 0, 0)}
    return {"points": [vec(*p) for p in out], "modes": [1] * ((len(out) - 1) // 3 + 1), "loop": False,
            "bindings": [dict(binding) for _ in out]}


def toy(s, m, name, position, size, material, parent, kind, round_toy=False, script="Toy", extra=None):
    """A loose toy on layer 12: a 2D body, a box or circle collider, a
    disabled target joint the drag pulls it by, its shape as the visual."""
    node = s.game_object(name, position, parent=parent, layer=TOY_LAYER)
    shape = s.box(name + " Shape", (0, 0, 0), (size, size, size), m[material], node, mesh=TOY_SPHERE if round_toy else CUBE)
    if round_toy:
        s.component(node, "CircleCollider2D", {"m_Radius": size * 0.5})
    else:
        s.component(node, "BoxCollider2D", {"m_Size": {"x": size, "y": size}})
    body(s, node, mass=size, continuous=True)
    s.component(node, "TargetJoint2D", {"m_Enabled": 0, "m_AutoConfigureTarget": False, "m_MaxForce": 2000 * size, "m_DampingRatio": 1,
                                        "m_Frequency": 5})
    fields = {"visual": ref(shape.transform), "jointKind": 2 + kind % 5, "analyticsKind": kind, "soundKind": 0, "wobbleAmount": 1,
              "tiltWhenHeld": True}
    fields.update(extra or {})
    return node, s.behaviour(node, script, fields)


def small_particles(seed, lifetime, size, speed, rate=0.0, looping=True, burst=0, radius=0.1):
    """A particle system's authored settings: small, short-lived particles
    (the engine's defaults are one-unit squares living five seconds), emitted
    at a rate, in one burst at each play, or only by the code's own emits."""
    empty = {"m_Curve": [], "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}
    emission = {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": rate, "minScalar": 0}}
    if burst:
        emission.update({"m_BurstCount": 1, "m_Bursts": [{"time": 0, "countCurve": {"minMaxState": 0, "scalar": burst, "minScalar": burst,
                                                                                  "maxCurve": empty, "minCurve": empty},
                                                          "cycleCount": 1, "repeatInterval": 0.01}]})
    return {"playOnAwake": False, "autoRandomSeed": False, "randomSeed": seed, "looping": looping, "lengthInSec": 0.5 if not looping else 5.0,
            "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 0, "scalar": lifetime, "minScalar": lifetime},
                              "startSpeed": {"minMaxState": 0, "scalar": speed, "minScalar": speed},
                              "startSize": {"minMaxState": 0, "scalar": size, "minScalar": size}, "maxNumParticles": 60},
            "ShapeModule": {"enabled": True, "type": 0, "radius": {"value": radius, "mode": 0, "spread": 0,
                                                                   "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
            "EmissionModule": emission}


def toy_recycler(s, m, room):
    """The toy machine at the top right of the second screen: a body with a
    lid hinged at its right edge (the lid carries the recycler and the tap
    area), a launch point throwing toys out to the left along a landing
    path down to the floor, a flight path up and out of the room for
    recycled toys, and its puffs. Its stock: eleven toys that begin inside
    it and are stored as the room opens (they are its first registered
    toys); a star block on the floor is the idle toy it gulps when it runs
    short. A bomb toy on the first screen's floor (not the recycler's to
    gulp) explodes when tapped and flies into the machine."""
    machine = s.game_object("Toy Recycler", at(23, 8.5, 0))
    s.box("Recycler Body", (0, 0, 0), (2.4, 1.6, 1.5), m["Recycler"], machine)
    hinge = s.game_object("Recycler Lid", (-1.2, 0.8, 0), parent=machine)
    s.box("Recycler Lid Shape", (1.2, 0.1, 0), (2.4, 0.2, 1.6), m["Recycler Lid"], hinge)
    tap = s.game_object("Recycler Tap Area", parent=hinge)
    s.component(tap, "BoxCollider", {"m_Enabled": True, "m_Center": vec(1.2, -0.7, 0), "m_Size": vec(2.8, 2.0, 2.0)})
    launch = s.game_object("Recycler Launch Point", (1.4, 0.2, 0), rooms.quat_euler(0, 0, -30), parent=machine)
    paths = s.game_object("Recycler Paths")
    landing_node = s.game_object("Recycler Landing Path", parent=paths)
    start = at(21.6, 8.7, 0)
    landing = s.behaviour(landing_node, "BezierPath", path_fields([start, at(18.5, 6.0, 1.5), at(15.0, 2.5, 1.0), at(12.5, 0.5, 0)]))
    flight_node = s.game_object("Recycler Flight Path", parent=paths)
    flight = s.behaviour(flight_node, "BezierPath", path_fields([(0, 0, 0), (0, 4, 1.5), (0, 9, 1.5), (0, 14, 0)]))
    puff = s.game_object("Recycler Puff", (0, 1.0, 0.5), rooms.quat_euler(-90, 0, 0), parent=machine)
    burst = s.component(puff, "ParticleSystem", small_particles(4100, 0.6, 0.25, 2.0, looping=False, burst=12, radius=0.3))
    s.component(puff, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Flame"]]})
    steam = s.game_object("Recycler Steam", (0, 0.9, 0.5), rooms.quat_euler(-90, 0, 0), parent=machine)
    idle = s.component(steam, "ParticleSystem", small_particles(4200, 1.2, 0.2, 0.8, rate=6))
    s.component(steam, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Flame"]]})
    recycler = s.behaviour(hinge, "ToyRecycler", {
        "lid": {"dragCurveClosed": curve((0, 0), (1, 0.6)), "dragCurveOpen": curve((0, 0.4), (1, 1)), "closeCurve": curve((0, 1), (0.4, 0)),
                "tapOpenCurve": curve((0, 0), (0.3, 1), (0.6, 1)), "gulpCurve": curve((0, 0), (0.15, 0.3), (0.35, 0)), "stiffness": 10,
                "damping": 10, "creakVolumeBySpeed": curve((0, 0), (2, 0.3), (10, 1))},
        "launcher": {"launchPoint": ref(launch.transform), "landingPath": ref(landing)},
        "flights": {"mode": 0, "path": ref(flight), "progressCurve": curve((0, 0), (1, 1))},
        "puffs": {"burstParticles": ref(burst), "idleParticles": ref(idle)},
        "anchor": None, "launchTarget": None, "intervalCurve": curve((0, 20), (1, 8), (2, 4))})
    stock = s.game_object("Recycler Stock")
    colours = ["Red Toy", "Blue Toy", "Yellow Toy", "Green Toy", "Purple Toy", "Orange Toy", "Star Toy"]
    for i in range(11):
        toy(s, m, "Stock Toy %d" % (i + 1), at(21.5 + 1.0 * (i % 4), 8.0 + 1.0 * (i // 4), 0), 0.9, colours[i % len(colours)], stock, 13 + i,
            round_toy=i % 2 == 1, extra={"useRecycler": True})
    toy(s, m, "Star Block", at(18, 0.5, 0), 1.0, "Star Toy", stock, 11, extra={"useRecycler": True})
    bomb, _ = toy(s, m, "Bomb Toy", at(7.3, 0.4, 0), 0.8, "Bomb Toy", stock, 9, round_toy=True, script="ExplodingToy",
                  extra={"blastLayers": 1 << TOY_LAYER})
    # Its blasts: three short bursts of sparks round the bomb (on the
    # engine's defaults they were looping squares a unit wide that drifted
    # for five seconds, below the floor and over the room).
    empty = {"m_Curve": [], "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}
    blasts = []
    for i in range(3):
        node = s.game_object("Bomb Blast %d" % i, parent=bomb)
        blasts.append(s.component(node, "ParticleSystem", {
            "playOnAwake": False, "autoRandomSeed": False, "randomSeed": 4300 + i, "looping": False, "lengthInSec": 0.5,
            "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 0, "scalar": 0.4 + 0.1 * i, "minScalar": 0.4},
                              "startSpeed": {"minMaxState": 3, "scalar": 6.0 - i, "minScalar": 2.0},
                              "startSize": {"minMaxState": 3, "scalar": 0.3, "minScalar": 0.1},
                              "startColor": {"minMaxState": 0, "maxColor": {"r": 1, "g": 1, "b": 1, "a": 1}}, "maxNumParticles": 30},
            "ShapeModule": {"enabled": True, "type": 0, "radius": {"value": 0.3, "mode": 0, "spread": 0,
                                                                   "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
            "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": 0, "minScalar": 0}, "m_BurstCount": 1,
                               "m_Bursts": [{"time": 0, "countCurve": {"minMaxState": 0, "scalar": 16, "minScalar": 16, "maxCurve": empty,
                                                                       "minCurve": empty}, "cycleCount": 1, "repeatInterval": 0.01}]}}))
        s.component(node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Flame"]]})
    fields = next(o for o in s.objects if o.get("fields", {}).get("m_GameObject") == ref(bomb.go) and o["class"] == "MonoBehaviour")["fields"]
    fields.update({"blastParticlesA": ref(blasts[0]), "blastParticlesB": ref(blasts[1]), "blastParticlesC": ref(blasts[2])})
    return recycler


# The two vacuums on the second screen, each hanging from its pivot (screen
# x, y): the first sucks, above the slimes at its left; the second blows,
# beside the mechanism. Each body hangs HANG below its pivot; its hose runs
# from the body's top to the pivot over four bones.
VACUUMS = [(11.0, 10.5, 1), (17.5, 10.5, 2)]
HANG = 2.9
HOSE_BONES = [HANG - 0.4, HANG - 1.1, 0.7, 0.0]  # below the pivot, nozzle end first
HOSE_RADIUS = 0.12


def hose_mesh(v):
    """A tube from a vacuum's body up to its pivot, in world space (its root
    bone is the world's origin), each ring weighted between the two bones
    it lies between."""
    px, py = at(v[0], v[1])[:2]
    ys = [py - d for d in HOSE_BONES]
    rings, segments = 16, 8
    vertices, normals, weights = [], [], []
    for r in range(rings + 1):
        y = ys[0] + (ys[-1] - ys[0]) * r / rings
        k = max(i for i in range(len(ys) - 1) if ys[i] <= y + 1e-6) if y < ys[-1] else len(ys) - 2
        t = (y - ys[k]) / (ys[k + 1] - ys[k])
        for i in range(segments):
            a = 2 * math.pi * i / segments
            nx, nz = math.cos(a), math.sin(a)
            vertices += [px + nx * HOSE_RADIUS, y, nz * HOSE_RADIUS]
            normals += [nx, 0.0, nz]
            weights.append({"weights": [1 - t, t], "bones": [k, k + 1]} if 0 < t < 1 else {"weights": [1.0], "bones": [k + (1 if t >= 1 else 0)]})
    indices = []
    for r in range(rings):
        for i in range(segments):
            a0, b0 = r * segments + i, r * segments + (i + 1) % segments
            indices += [a0, b0, a0 + segments, b0, b0 + segments, a0 + segments]
    poses = [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -px, -y, 0, 1] for y in ys]
    return {"name": "Vacuum Hose", "vertices": vertices, "normals": normals, "subMeshes": [{"topology": "triangles", "indices": indices}],
            "bindPoses": poses, "boneWeights": weights, "readable": True}


def vacuums(s, m, meshes):
    """The sucking vacuum and the blowing one: a body on layer 12 whose top
    hangs from its pivot on a spring, a nozzle below pointing away from the
    pivot (its Toy is what the finger drags), a head that turns toward what
    it holds, the hose, and its suck and blow particles."""
    root = s.game_object("Hose Root")
    made = []
    for (x, y, mode), mesh, colour_name in zip(VACUUMS, meshes, ("Vacuum A", "Vacuum B")):
        name = "Sucking Vacuum" if mode == 1 else "Blowing Vacuum"
        pivot = s.game_object(name + " Pivot", at(x, y, 0))
        node = s.game_object(name, at(x, y - HANG, 0), layer=TOY_LAYER)
        shape = s.box(name + " Shape", (0, 0, 0), (0.6, 0.8, 0.6), m[colour_name], node)
        s.box(name + " Spout", (0, -0.5, 0), (0.3, 0.3, 0.3), m["Vacuum Nozzle"], node, mesh=CYLINDER)
        head = s.box(name + " Head", (0, 0.2, -0.35), (0.35, 0.35, 0.2), m["Slime Eye"], node, mesh=TOY_SPHERE)
        nozzle = s.game_object(name + " Nozzle", (0, -0.65, 0), rooms.quat_euler(90, 0, 0), parent=node)
        s.component(node, "BoxCollider2D", {"m_Size": {"x": 0.6, "y": 0.8}})
        body(s, node, mass=1.0)
        s.component(node, "SpringJoint2D", {"m_Enabled": 1, "m_ConnectedRigidBody": None, "m_EnableCollision": False,
                                            "m_Anchor": {"x": 0, "y": 0.4}, "m_AutoConfigureConnectedAnchor": False,
                                            "m_ConnectedAnchor": {"x": 0, "y": 0}, "m_AutoConfigureDistance": False, "m_Distance": HANG - 0.4,
                                            "m_DampingRatio": 0.6, "m_Frequency": 1.5})
        s.component(node, "TargetJoint2D", {"m_Enabled": 0, "m_AutoConfigureTarget": False, "m_MaxForce": 1500, "m_DampingRatio": 1,
                                            "m_Frequency": 5})
        s.behaviour(node, "Toy", {"visual": ref(shape.transform), "jointKind": 2, "analyticsKind": 10, "soundKind": 0, "wobbleAmount": 1,
                                  "tiltWhenHeld": False})
        # Bones: two on the body, two at the pivot (nozzle end first).
        bones = []
        for i, d in enumerate(HOSE_BONES):
            parent, local = (node, (0, HANG - d, 0)) if i < 2 else (pivot, (0, -d, 0))
            bones.append(s.game_object(name + " Hose Bone %d" % i, local, parent=parent))
        hose = s.game_object(name + " Hose")
        skinned = s.component(hose, "SkinnedMeshRenderer", {"m_Enabled": 1, "m_Materials": [m["Vacuum Hose"]], "m_Mesh": mesh,
                                                            "m_Bones": [ref(b.transform) for b in bones], "m_RootBone": ref(root.transform),
                                                            "m_UpdateWhenOffscreen": True})
        systems = []
        for i, part in enumerate(("Suck", "Blow", "Blow 2", "Blow 3")):
            p = s.game_object("%s %s Particles" % (name, part), parent=nozzle)
            systems.append(s.component(p, "ParticleSystem", {
                "autoRandomSeed": False, "randomSeed": 5100 + 10 * mode + i, "playOnAwake": False, "looping": True, "lengthInSec": 1.0,
                "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 0, "scalar": 0.5, "minScalar": 0.5},
                                  "startSpeed": {"minMaxState": 0, "scalar": -3.0 if part == "Suck" else 4.0, "minScalar": 1.0},
                                  "startSize": {"minMaxState": 0, "scalar": 0.15, "minScalar": 0.15}, "maxNumParticles": 60},
                "ShapeModule": {"enabled": True, "type": 4, "angle": 20, "radius": {"value": 0.15, "mode": 0, "spread": 0,
                                                                                    "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
                "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": 0 if part == "Blow 3" else 30,
                                                                     "minScalar": 0}}}))
            s.component(p, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Box Spark"]]})
        made.append(s.behaviour(node, "VacuumToy", {
            "hoseModule": {"hoseRenderer": ref(skinned), "hoseBones": [ref(b.transform) for b in bones]},
            "dissolveModule": {"materialSwaps": [{"match": m["Red Toy"], "replacement": m["Vacuum Dissolve"]}], "reachCurve": curve((0, 0), (1.0, 1.5)), "pulseCurve": curve((0, 0), (0.5, 1), (1, 0))},
            "particleModule": {"suckParticles": ref(systems[0]), "blowParticles": ref(systems[1]), "blowParticles2": ref(systems[2]),
                               "blowParticles3": ref(systems[3])},
            "pivot": ref(pivot.transform), "nozzle": ref(nozzle.transform), "mode": mode, "suctionMask": {"m_Bits": 1 << TOY_LAYER},
            "wallMask": {"m_Bits": 1}, "forceStrength": 160, "range": 4, "distanceFalloff": curve((0, 1), (4, 0.3)),
            "angleFalloff": curve((0, 1), (60, 0.6), (180, 0)), "powerCurve": curve((0, 0), (1, 1)), "rampTime": 0.5, "grabDistance": 0.25,
            "holdFactor": 0.5, "ignoredCollider": None, "storeBulgeCurve": curve((0, 0), (0.8, 1)), "effectorForce": 120,
            "ejectCurve": curve((0, 1), (0.8, 0)), "ejectDelayMin": 0.8, "ejectDelayMax": 1.2, "shootImpulse": 12, "recoilImpulse": 4,
            "head": ref(head.transform)}))
    return made


def vacuum_puppet(s):
    """The vacuums' puppet: a model of two bones named as the vacuums are,
    standing where they hang, whose legacy animation breathes them up and
    down at rest and now and then bobs or sways them. Each vacuum left still
    in a quiet room blends into its bone's pose."""
    def transform_named(name):
        go = next(o for o in s.objects if o["class"] == "GameObject" and o["fields"]["m_Name"] == name)
        return go["fields"]["m_Component"][0]["component"]["pathID"]

    names = {mode: "Sucking Vacuum" if mode == 1 else "Blowing Vacuum" for _, _, mode in VACUUMS}
    rest = {mode: world_position(s, transform_named(name)) for mode, name in names.items()}

    def clip(clip_name, wrap, seconds, offsets):
        curves = []
        for mode, name in names.items():
            p = rest[mode]
            step = seconds / (len(offsets) - 1)
            curves.append(rooms.vcurve(name, [(i * step, (p["x"] + dx, p["y"] + dy, p["z"])) for i, (dx, dy) in enumerate(offsets)]))
        return ref(s.add("AnimationClip", {"m_Name": clip_name, "m_Legacy": True, "m_SampleRate": 30, "m_WrapMode": wrap,
                                           "m_PositionCurves": curves}))

    breathe = clip("Vacuum Rest", 2, 3.0, [(0, 0), (0, 0.12), (0, 0)])
    bob = clip("Vacuum Bob", 1, 1.6, [(0, 0), (0, 0.5), (0, -0.1), (0, 0.35), (0, 0)])
    sway = clip("Vacuum Sway", 1, 2.0, [(0, 0), (0.4, 0.1), (-0.4, 0.1), (0.25, 0.05), (0, 0)])
    model = s.game_object("Vacuum Puppet")
    for mode, name in names.items():
        p = rest[mode]
        s.game_object(name, (p["x"], p["y"], p["z"]), parent=model)
    animation = s.component(model, "Animation", {"m_Enabled": True, "m_Animation": breathe, "m_Animations": [breathe, bob, sway],
                                                 "m_PlayAutomatically": True})
    s.behaviour(model, "VacuumPuppetAnimator", {
        "puppetModule": {"puppets": [{"searchRoot": ref(model.transform), "templateBones": [ref(transform_named(name))], "puppetId": mode}
                                     for mode, name in names.items()],
                         "animation": ref(animation), "blendCurve": curve((0, 0), (1, 1)), "restClip": breathe, "idleClips": [bob, sway]},
        "scaleSource": None})


def impact_marks(s, m, parent):
    """The room's pool of impact marks, made from an inactive flat mark."""
    mark = s.box("Impact Mark", (0, -50, 0), (0.6, 0.02, 0.6), m["Impact Mark"], parent, mesh=CYLINDER)
    next(o for o in s.objects if o["pathID"] == mark.go)["fields"]["m_IsActive"] = False
    holder = s.game_object("Impact Marks", parent=parent)
    return s.behaviour(holder, "ImpactEffectPool", {"markPrefab": ref(mark.go), "poolSize": 6, "layerMask": 1,
                                                    "maskedLook": m["Impact Mark"], "otherLook": m["Impact Mark"]})


def tentacle_template(s, m, parent):
    """The arm every slime's tentacles are copied from (inactive): a root at
    the skin, its first child the visible arm of three bones, each the first
    child of the one before, the last carrying the tip."""
    root = s.game_object("Tentacle Template", (0, -42, 0), parent=parent, layer=TOY_LAYER, active=False)
    arm = s.game_object("Arm", parent=root)
    bones, shapes, parent_bone = [], [], arm
    for i in range(3):
        bone = s.game_object("Bone %d" % i, (0, 0, 0 if i == 0 else 0.35), parent=parent_bone)
        bones.append(bone)
        parent_bone = bone
    for i, bone in enumerate(bones[:2]):
        shapes.append(s.box("Bone %d Shape" % i, (0, 0, 0.18), (0.16, 0.18, 0.16), m["Tentacle"], bone, rotation=rooms.quat_euler(90, 0, 0),
                            mesh=CYLINDER))
    tip = s.box("Tip", (0, 0, 0.05), (0.22, 0.22, 0.22), m["Tentacle"], bones[2], mesh=SMALL_SPHERE)
    tentacle = s.behaviour(root, "Tentacle", {
        "bones": [ref(b.transform) for b in bones], "renderers": [ref(n.renderer) for n in shapes + [tip]],
        "followCurve": curve((0, 6), (1, 14)), "thicknessCurve": curve((0, 1), (1.5, 1.6), (3, 2.4)),
        "tip": {"tipTransform": ref(tip.transform), "pulseShape": vcurve(((0, 0), (0.1, 0.12), (0.3, 0)), ((0, 0), (0.1, -0.08), (0.3, 0))),
                "fadeCurve": curve((0, 1), (0.2, 0))}})
    return tentacle


def slime_systems(s, m, model, pool):
    """The slime manager, the tentacle factory with its template, the impact
    particles and a slime on the first screen's floor between the blue ball
    and the yellow block. The slime is a toy of its own (its Toy has no
    visual: its skin is its feel), dragged by its target joint."""
    systems = s.game_object("Slime Systems")
    tentacles = s.game_object("Tentacles", parent=systems)
    template = tentacle_template(s, m, systems)
    factory = s.behaviour(systems, "TentacleFactory", {"tentacleParent": ref(tentacles.transform), "template": ref(template),
                                                       "gradientCurve": curve((0, 0), (1, 1)), "baseMaterial": m["Tentacle"]})
    sparks = s.game_object("Slime Impact Particles", parent=systems)
    # Only the slimes' impacts emit, each particle with its own place and
    # speed.
    particles = s.component(sparks, "ParticleSystem", small_particles(3100, 0.5, 0.12, 0.0, looping=False))
    s.component(sparks, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Flame"]]})

    # The room's slimes (the first, between the blue ball and the yellow
    # block, is the one the room's script picks up), then the inactive
    # prototypes of the four kinds that slimes morph into.
    slimes = [slime(s, m, model, "Slime" if i == 0 else "Slime %d" % (i + 1), at(x, 0.6, 0), kind, systems)
              for i, (x, kind) in enumerate(SLIMES)]
    kinds = s.game_object("Slime Kinds", (0, -60, 0), parent=systems, active=False)
    prototypes = [slime(s, m, model, "Slime Kind %d" % kind, (3 * kind, 0, 0), kind, kinds) for kind in range(4)]
    manager = s.behaviour(systems, "SlimeManager", {
        # Touch end (A) and start (B) reactions of the face.
        "sharedCurveA": curve((0, 0.6), (0.3, 0)), "sharedCurveB": curve((0, 0), (0.15, 1), (0.4, 0.7)),
        "impactCurve": curve((0, 1), (0.4, 0)), "suctionExpressionCurve": curve((0, 1), (1, 0)),
        "throbCurveA": curve((0, 0), (1, 0.08)), "throbCurveB": curve((0, 0), (0.5, 1), (1, 0), (1.5, 1)),
        "popStartCurve": curve((0, 0), (0.1, 0)), "popCurve": curve((0, 0), (0.1, 0.15), (0.3, -0.05), (0.45, 0)),
        "beatCurve": curve((0, 0), (1, 0)), "holdFrequencyByMass": curve((0, 1), (10, 0.5)),
        "effectLayers": {"m_Bits": 1}, "kinds": [{"prototype": ref(p)} for p in prototypes]})
    return {"factory": factory, "manager": manager, "particles": particles, "slimes": slimes, "pool": pool, "systems": systems}


# The creature box at the top right of the first screen, and the two slimes
# that begin inside it.
BOX_AT = (6.5, 9.0)
BOX_SLIMES = [("Box Slime 1", 1), ("Box Slime 2", 3)]


def creature_box(s, m, model, systems, controller):
    """The creature box: a soft body on the first screen's upper right whose
    skin glows where fingers poke it, its two slimes resting
    around it (their pupils hidden while they stay in it: they doze). An
    upward flick advances the room's mechanism."""
    # The box's own transform carries its shape, so the point its material
    # module gives the shader in the box's space is in the mesh's space.
    node = s.box("Creature Box", at(*BOX_AT), (2.4, 1.8, 1.5), m["Creature Box"], mesh=SPHERE)
    inside = [slime(s, m, model, name, at(BOX_AT[0], BOX_AT[1] - 2.5, 0), kind, systems) for name, kind in BOX_SLIMES]
    # Its grab handles at its four edges: light bodies without gravity on a
    # spring to their rest points, pulled by their target joints while
    # fingers hold them.
    holder = s.game_object("Creature Box Handles")
    handles = []
    for i, (dx, dy) in enumerate(((-1.1, 0), (1.1, 0), (0, 0.8), (0, -0.8))):
        rest = at(BOX_AT[0] + dx, BOX_AT[1] + dy, 0)
        h = s.game_object("Box Handle %d" % (i + 1), rest, parent=holder)
        s.component(h, "Rigidbody2D", {"m_BodyType": 0, "m_Simulated": True, "m_UseAutoMass": False, "m_Mass": 0.2, "m_GravityScale": 0,
                                       "m_LinearDrag": 4, "m_AngularDrag": 1})
        s.component(h, "SpringJoint2D", {"m_Enabled": 1, "m_ConnectedRigidBody": None, "m_EnableCollision": False, "m_Anchor": {"x": 0, "y": 0},
                                         "m_AutoConfigureConnectedAnchor": False, "m_ConnectedAnchor": {"x": rest[0], "y": rest[1]},
                                         "m_AutoConfigureDistance": False, "m_Distance": 0.005, "m_DampingRatio": 0.7, "m_Frequency": 2})
        s.component(h, "TargetJoint2D", {"m_Enabled": 0, "m_AutoConfigureTarget": False, "m_MaxForce": 40, "m_DampingRatio": 1, "m_Frequency": 4})
        handles.append(h)
    rig = box_rig(s, m, node)
    animator = s.component(node, "Animator", {"m_Enabled": True, "m_Controller": controller, "m_CullingMode": 0})
    # The series' clip calls it by name on the animator's object.
    s.behaviour(node, "FoundSoundTrigger")
    # The attention sides' points: A up to the screen's left (where the top
    # lobe, side A, is pulled), B down to its right.
    point_a = s.game_object("Box Attention A", at(BOX_AT[0] + 2.5, BOX_AT[1] + 1.5, 0))
    point_b = s.game_object("Box Attention B", at(BOX_AT[0] - 2.5, BOX_AT[1] - 2.0, 0))
    box = s.behaviour(node, "CreatureBox", {
        "touchModule": {},
        "attentionModule": {"orbitRadii": {"x": 2.8, "y": 3.2}, "depthOffsets": {"x": 0.1, "y": -0.1},
                            "repelCurve": curve((0, 1), (1.2, 0)), "followersSink": True,
                            "pointA": ref(point_a.transform), "pointB": ref(point_b.transform)}, "grabModule": {"handleTransforms": [ref(h.transform) for h in handles]},
        "lookReachModule": rig["look"], "stretchHandlesModule": rig["stretch"], "gazeModule": {"pupilScale": 0.3},
        "materialModule": {"boxRenderer": ref(node.renderer), "materialSwaps": [{"source": m["Slime Pupil"], "replacement": None}],
                           "reachCurve": curve((0, 0), (3, 1.2)), "pulseCurve": curve((0, 0), (0.25, 1), (1, 0.6)),
                           "decayCurve": curve((0, 1), (0.6, 0)), "chaseAcceleration": 250, "chaseDamping": 9, "maxChaseSpeed": 300},
        "animatorModule": {"animator": ref(animator), "depthGroups": [{"depthThreshold": 0.0, "groupRoot": ref(rig["eyes"].transform),
                                                                       "excluded": []}],
                           "idleIntervalRange": {"x": 45, "y": 120}},
        "followersModule": {"leanCurve": curve((0, 0), (1, 1))},
        "initialCreatures": [ref(x) for x in inside], "addPresetId": 0})
    # The bursts fly from where the stream is aimed; the skeleton the rig
    # trails stays with the box.
    s.behaviour(node, "PositionLinks", {"followerA": ref(rig["bursts object"].transform), "leaderA": ref(rig["stream object"].transform),
                                        "followerB": ref(rig["skeleton"].transform), "leaderB": ref(node.transform)})
    return box, rig["stream"], rig["bursts"]


# The box's lobes at its four edges, as offsets in the world (the first at
# the screen's right, the world's -x), the top one carrying the purple
# kind's preset.
BOX_LOBES = [(-1.3, 0.0), (1.3, 0.0), (0.0, 1.0), (0.0, -1.0)]
BOX_PRESET_KIND = 2
LOOK_UP = rooms.quat_euler(-90, 0, 0)


# The lobes' tips that the box's pose breathes and the rig mirrors: the
# tip's size (its rest scale) and its spot's place and size.
BOX_TIP = "Box Lobe %d Tip"
BOX_SPOT = "Box Lobe %d Spot"
BOX_TIP_SCALE = 0.45
BOX_SPOT_AT = (0, 0, 0.45)
BOX_SPOT_SCALE = 0.4

# The pose's breath, a loop: each tip swells and settles in turn, their
# spots glance from side to side, and the brow bone rises and widens.
BOX_BREATH_SECONDS = 3.0
BOX_TIP_SWELL = 0.6
BOX_GLANCE = 0.15
BOX_BROW = "Box Face Brow"
BOX_BROW_AT = (0, 0.35, 0.7)
BOX_BROW_SCALE = (0.6, 0.12, 0.3)
BOX_BROW_RISE = 0.08
BOX_BROW_WIDE = 0.8


BOX_POSE = "Creature Box Pose"


def box_breath_curves():
    """The pose's breath on the box's animator: curves on its bones'
    transform components, by their paths under the animator's object."""
    t = BOX_BREATH_SECONDS
    curves = []

    def vector(path, attribute, keys):
        for k, axis in enumerate("xyz"):
            curves.append({"path": BOX_POSE + "/" + path, "type": "Transform", "attribute": "%s.%s" % (attribute, axis),
                           "keys": [[round(time, 4), v[k]] for time, v in keys]})

    for i in range(len(BOX_LOBES)):
        tip = BOX_TIP % (i + 1)
        peak = t * (i + 1) / 5
        vector(tip, "m_LocalScale", [(0, (BOX_TIP_SCALE,) * 3), (peak, (BOX_TIP_SWELL,) * 3), (min(peak + 0.6, t), (BOX_TIP_SCALE,) * 3),
                                     (t, (BOX_TIP_SCALE,) * 3)])
        x, y, z = BOX_SPOT_AT
        vector(tip + "/" + BOX_SPOT % (i + 1), "m_LocalPosition",
               [(0, (x, y, z)), (t / 4, (x + BOX_GLANCE, y, z)), (3 * t / 4, (x - BOX_GLANCE, y, z)), (t, (x, y, z))])
    x, y, z = BOX_BROW_AT
    vector(BOX_BROW, "m_LocalPosition", [(0, (x, y, z)), (t / 2, (x, y + BOX_BROW_RISE, z)), (t, (x, y, z))])
    wide = (BOX_BROW_WIDE,) + BOX_BROW_SCALE[1:]
    vector(BOX_BROW, "m_LocalScale", [(0, BOX_BROW_SCALE), (t / 2, wide), (t, BOX_BROW_SCALE)])
    return curves


# The face plate's size, and the box's three eyes across it (screen x).
BOX_FACE = (1.2, 0.6, 0.3)
BOX_EYES = [-0.35, 0.0, 0.35]
BOX_TUFTS = [-0.75, -0.3, 0.3, 0.75]


def box_rig(s, m, box):
    """The box's rig: a skeleton of a body bone with a bone per lobe, and
    the keys that trail them: a face plate before the box and four lobes,
    which are the stretch handles; the box's three eyes before the plate.
    They hang under the box (its scale undone), where its gaze finds the
    eyes. A
    stream and single bursts aim from the top lobe's effect point while it
    is pulled."""
    skeleton = s.game_object("Creature Box Skeleton", at(*BOX_AT))
    bones = [s.game_object("Box Lobe Bone %d" % (i + 1), (dx, dy, 0), parent=skeleton) for i, (dx, dy) in enumerate(BOX_LOBES)]
    # The pose the rig mirrors: a tip bone per lobe with a spot bone under
    # it, and a brow bone, breathed by the animator's pose layer. It hangs under
    # the box, the animator's object, as its first child, so the
    # look-and-reach module finds these names here before the rig's own.
    pose = s.game_object(BOX_POSE, (0, 0, 0), scale=(1 / 2.4, 1 / 1.8, 1 / 1.5), parent=box)
    for i, (dx, dy) in enumerate(BOX_LOBES):
        tip = s.game_object(BOX_TIP % (i + 1), (dx, dy, 0), scale=(BOX_TIP_SCALE,) * 3, parent=pose)
        s.game_object(BOX_SPOT % (i + 1), BOX_SPOT_AT, scale=(BOX_SPOT_SCALE,) * 3, parent=tip)
    s.game_object(BOX_BROW, BOX_BROW_AT, scale=BOX_BROW_SCALE, parent=pose)
    keys = s.game_object("Creature Box Rig", (0, 0, 0), scale=(1 / 2.4, 1 / 1.8, 1 / 1.5), parent=box)
    face = s.box("Box Face", (0, 0.1, 0.7), BOX_FACE, m["Box Face"], keys, mesh=TOY_SPHERE)
    # The plate's brow mirrors the pose's brow bone: the plate rises and
    # sinks with the bone, the brow takes its width.
    s.box(BOX_BROW, (0, 0.45, 0.4), BOX_BROW_SCALE, m["Slime Pupil"], face, mesh=TOY_SPHERE)
    # The eyes stand just before the plate (towards the camera, +z); the
    # rig turns the plate as it trails, the eyes stay square to the view.
    # They hang under a holder of their own: the animator shows each pupil
    # with its eye and hides both when the eye's depth falls behind the box.
    eyes = s.game_object("Box Eyes", (0, 0, 0), parent=keys)
    # The pupils sit on the eyes' surface, so any coarser eye shows more of
    # them: these keep the built-in sphere.
    for i, x in enumerate(BOX_EYES):
        eye = s.box(EYE_NAMES[2 * i], (x, 0.2, 0.95), (0.24, 0.24, 0.1), m["Slime Eye"], eyes, mesh=SPHERE)
        s.box(EYE_NAMES[2 * i + 1], (0, 0, 0.5), (0.5, 0.5, 0.5), m["Slime Pupil"], eye, mesh=SPHERE)
    lobes = [s.box("Box Lobe %d" % (i + 1), (dx, dy, 0), (0.7, 0.7, 0.7), m["Box Lobe"], keys, mesh=TOY_SPHERE)
             for i, (dx, dy) in enumerate(BOX_LOBES)]
    # Each lobe's first child is a nub that mirrors its tip bone: the nub
    # takes its size and the nub's spot its place (a lobe's spring holds
    # the lobe itself at its rest).
    for i, (lobe, (dx, dy)) in enumerate(zip(lobes, BOX_LOBES)):
        nub = s.box(BOX_TIP % (i + 1), (0.3 * (dx > 0) - 0.3 * (dx < 0), 0.3 * (dy > 0) - 0.3 * (dy < 0), 0.3), (BOX_TIP_SCALE,) * 3,
                    m["Box Face"], lobe, mesh=SMALL_SPHERE)
        s.box(BOX_SPOT % (i + 1), BOX_SPOT_AT, (BOX_SPOT_SCALE,) * 3, m["Slime Eye"], nub, mesh=SMALL_SPHERE)
    # Four tufts on its crown that lean the way the box is pulled (the
    # followers module finds them by these names).
    for i, x in enumerate(BOX_TUFTS):
        root = s.game_object("Box Tuft Root %d" % (i + 1), (x, 0.8, 0.3), parent=keys)
        s.box("Box Tuft %d" % (i + 1), (0, 0.2, 0), (0.2, 0.3, 0.2), m["Box Lobe"], root, mesh=SMALL_SPHERE)
    entries = [{"key": ref(face.transform), "source": ref(skeleton.transform), "follow": 8, "aimFollow": 2, "maxDistance": 0.6,
                "maxAngle": -1}]
    entries += [{"key": ref(l.transform), "source": ref(b.transform), "follow": 6, "aimFollow": 2, "maxDistance": 1.5, "maxAngle": 30}
                for l, b in zip(lobes, bones)]
    point = s.game_object("Box Effect Point", (0, 0.5, 0), LOOK_UP, parent=lobes[2])
    # The stream: small sparks rising from the effect point; the bursts:
    # larger ones, emitted one at a time.
    def sparks(seed, lifetime, speed, size, rate):
        return {"playOnAwake": False, "autoRandomSeed": False, "randomSeed": seed, "looping": True, "lengthInSec": 1.0,
                "InitialModule": {"enabled": True, "startLifetime": {"minMaxState": 0, "scalar": lifetime, "minScalar": lifetime},
                                  "startSpeed": {"minMaxState": 0, "scalar": speed, "minScalar": speed},
                                  "startSize": {"minMaxState": 0, "scalar": size, "minScalar": size}, "maxNumParticles": 60},
                "ShapeModule": {"enabled": True, "type": 4, "angle": 25, "radius": {"value": 0.1, "mode": 0, "spread": 0,
                                                                                    "speed": {"minMaxState": 0, "scalar": 1, "minScalar": 1}}},
                "EmissionModule": {"enabled": True, "rateOverTime": {"minMaxState": 0, "scalar": rate, "minScalar": 0}}}
    stream = s.game_object("Box Stream", at(BOX_AT[0], BOX_AT[1] + 1.4, 0), LOOK_UP)
    stream_system = s.component(stream, "ParticleSystem", sparks(4500, 0.6, 3.0, 0.18, 30))
    s.component(stream, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Box Spark"]]})
    bursts = s.game_object("Box Bursts", at(BOX_AT[0], BOX_AT[1] + 1.4, 0), LOOK_UP)
    burst_system = s.component(bursts, "ParticleSystem", sparks(4600, 0.8, 4.0, 0.35, 0))
    s.component(bursts, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["Box Spark"]]})
    look = {"rigEntries": entries, "offsetCurve": curve((0, 0), (1, 0.5), (4, 1.2)), "touchCurve": curve((0, 0), (3, 0.4), (10, 0.6))}
    stretch = {"handleKey1": ref(lobes[0].transform), "handleKey2": ref(lobes[1].transform), "handleKey3": ref(lobes[2].transform),
               "handleKey4": ref(lobes[3].transform),
               "presetRecords": [{"key": ref(lobes[2].transform), "presetId": BOX_PRESET_KIND, "side": 1, "effectPoint": ref(point.transform)}],
               "pullLimitCurve": curve((0, 0), (0.5, 0.4), (2, 1.1)), "wobbleCurve": curve((0, 0), (0.25, 1), (0.75, -1), (1, 0)),
               "wobbleRateCurve": curve((0, 1), (2, 4)), "burstIntervalCurve": curve((0, 0.15), (10, 0.3))}
    return {"look": look, "stretch": stretch, "stream": stream_system, "bursts": burst_system, "eyes": eyes,
            "bursts object": bursts, "stream object": stream, "skeleton": skeleton}


# The six slimes by screen x on the floor and kind: three on each screen,
# clear of the toys' drops and of the script's drags and swipes.
SLIMES = [(-1.5, 0), (-5.5, 1), (4.6, 2), (12.8, 3), (14.3, 0), (22.6, 1)]
# Per kind: skin colours, mass, collider radius, the joint kind a slime's
# own toy is held by, stick layers (kind 1 sticks to the room) and gravity
# by its cluster's mass (kind 3 is light until it carries toys).
SLIME_KINDS = {
    0: ((0.35, 0.85, 0.75), (0.15, 0.45, 0.4), 1.5, 0.6, 2, 0, ((0, 1), (10, 1))),
    1: ((0.95, 0.5, 0.7), (0.55, 0.2, 0.35), 1.2, 0.55, 3, 1, ((0, 1), (10, 1))),
    2: ((0.55, 0.4, 0.9), (0.3, 0.2, 0.55), 3.0, 0.65, 4, 0, ((0, 1), (10, 1))),
    3: ((0.95, 0.85, 0.35), (0.6, 0.5, 0.15), 1.0, 0.5, 5, 0, ((0, 0.4), (6, 1), (10, 1.2))),
}


def colour(c):
    return {"r": c[0], "g": c[1], "b": c[2], "a": 1}


def world_position(s, tr):
    """A transform's place in the world, through parents that neither turn
    nor scale (the room's toys and slimes hang under such groups)."""
    x = y = z = 0.0
    while tr is not None:
        f = s.transform_fields(tr)
        assert f["m_LocalRotation"] == rooms.IDENTITY and f["m_LocalScale"] == vec(1, 1, 1), f
        p = f["m_LocalPosition"]
        x, y, z = x + p["x"], y + p["y"], z + p["z"]
        tr = f["m_Father"]["pathID"] if "m_Father" in f else None
    return vec(x, y, z)


def layout_presets(s, room):
    """The room's two opening arrangements, one picked at random for the
    run's first visit: the room as it is laid out (every loose toy that the
    snapshot keeps, the idle star block among the recycler's, and the slimes
    outside the box where they stand), and the same with the two slimes of
    the second screen's floor in each other's places. The stock stays in
    the recycler and the box keeps its two slimes."""
    def owner_position(behaviour):
        go = behaviour["fields"]["m_GameObject"]["pathID"]
        tr = next(o for o in s.objects if o["pathID"] == go)["fields"]["m_Component"][0]["component"]["pathID"]
        return go, world_position(s, tr)

    def name_of(go):
        return next(o for o in s.objects if o["pathID"] == go)["fields"]["m_Name"]

    toys, slimes = [], []
    for o in s.objects:
        f = o.get("fields", {})
        if o["class"] != "MonoBehaviour" or "analyticsKind" not in f or f["analyticsKind"] <= 0:
            continue
        if f.get("useRecycler") and f["analyticsKind"] != 11:
            continue
        go, position = owner_position(o)
        if name_of(go).endswith(" Vacuum"):
            continue
        toys.append({"kind": f["analyticsKind"], "position": position, "rotation": rooms.IDENTITY})
    slime_ids = {SLIME_SCRIPT_ID["SlimeMonster"]}
    box_names = {name for name, _ in BOX_SLIMES}
    for o in s.objects:
        f = o.get("fields", {})
        if o["class"] != "MonoBehaviour" or f.get("m_Script", {}).get("pathID") not in slime_ids:
            continue
        go, position = owner_position(o)
        name = name_of(go)
        if name in box_names or name.startswith("Slime Kind"):
            continue
        slimes.append({"name": name, "kind": f["kind"], "position": position, "rotation": rooms.IDENTITY, "resting": False, "holds": []})
    toys.sort(key=lambda t: t["kind"])
    swapped = [dict(x) for x in slimes]
    a, b = (next(i for i, x in enumerate(swapped) if x["name"] == n) for n in ("Slime 4", "Slime 5"))
    swapped[a]["position"], swapped[b]["position"] = slimes[b]["position"], slimes[a]["position"]
    return s.behaviour(room, "ToyLayoutPresetAsset", {"entries": [{"snapshot": {"toyStates": toys, "slimeStates": x}} for x in (slimes, swapped)]})


def slime(s, m, model, name, position, kind, parent):
    """A slime monster: a 2D body with its skin on a spring pivot, its
    character model hung under the pivot, and its eight modules. It is a
    toy of its own (its Toy has no visual: its skin is its feel), dragged by
    its target joint."""
    colour_a, colour_b, mass, radius, joint_kind, stick_layers, gravity = SLIME_KINDS[kind]
    node = s.game_object(name, position, parent=parent, layer=TOY_LAYER)
    # The skin's spring holds it a quarter above its rest while the slime
    # is still: the pivot rests that far below the body's centre.
    pivot = s.game_object("Skin Pivot", (0, -0.25, 0), parent=node)
    size = radius * 2
    skin = s.box("Skin", (0, 0, 0), (size, size, size), m["Slime Skin"], pivot, mesh=SPHERE)
    # The model hangs under a holder a tenth of the slime's size, so the
    # manager's shared curves sway it by tenths.
    holder = s.game_object("Model Holder", (0, 0, 0), scale=(0.1 * size / 1.2,) * 3, parent=pivot)
    mount = s.game_object("Model Mount", parent=holder)
    body(s, node, mass=mass, continuous=True)
    s.component(node, "CircleCollider2D", {"m_Radius": radius})
    s.component(node, "FrictionJoint2D", {"m_Enabled": 0, "m_MaxForce": 1000, "m_MaxTorque": 1000})
    s.component(node, "TargetJoint2D", {"m_Enabled": 0, "m_AutoConfigureTarget": False, "m_MaxForce": 2000 * mass, "m_DampingRatio": 1,
                                        "m_Frequency": 5})
    s.behaviour(node, "Toy", {"jointKind": joint_kind, "analyticsKind": 0, "soundKind": 0, "wobbleAmount": 1, "tiltWhenHeld": False})
    monster = s.behaviour(node, "SlimeMonster", {
        "notManaged": False, "kind": kind,
        "modelModule": {"modelPrefab": model, "modelMount": ref(mount.transform), "keepVisibleMaterial": None},
        "skinModule": {"skinRenderer": ref(skin.renderer), "innerRenderer": None,
                       "wobbleCurve": curve((0, 1), (0.15, -0.6), (0.3, 0.3), (0.5, 0)), "pulseCurve": curve((0, 0), (1, 1), (2, 0)),
                       "suctionCurve": curve((0, 0), (1, 1.5)), "suctionShapeCurve": curve((0, 0), (1, 1)),
                       "springStiffness": 1500, "springDamping": 0.95},
        "voiceModule": {"voiceKind": 1, "semitoneOffset": 0},
        # The pupils move inside the model's eyes (a quarter of an eye).
        "gazeModule": {"pupilScale": 0.06},
        "touchModule": {"touchRadius": 0.5, "flingImpulse": 500, "holdDelay": 2, "holdBlendTime": 1.5},
        "stickModule": {"stickLayers": {"m_Bits": stick_layers}, "impactForceCurve": curve((0, 500), (10, 2000)),
                        "pullForceCurve": curve((0, 1), (1, 0)), "holdForce": 950, "releaseDistance": 1, "releaseImpulse": 20},
        # A morph takes the new kind's skin size and the size of its model.
        "faceModule": {}, "morphModule": {"bodyMesh": ref(skin.filter), "decoration": ref(holder.transform)},
        "colourA": colour(colour_a), "colourB": colour(colour_b),
        "gravityByMass": curve(*gravity), "impactCurve": curve((0, 0), (0.5, 1), (1, 0)),
        "impactSoundVolume": curve((0, 0), (1, 0.3), (8, 1)), "impactSpeedThresholds": [2.0, 6.0]})
    s.behaviour(node, "SlimeRenderer", {"slime": ref(monster), "body": ref(skin.transform)})
    return monster


def patch_globals():
    rooms.register_scripts(341, 355, SCRIPT_ID)
    rooms.register_scripts(510, 518, SLIME_SCRIPT_ID)
    rooms.register_scripts(520, 539, BOX_SCRIPT_ID)

def main():
    toy_room(shared_assets())
    patch_globals()


if __name__ == "__main__":
    main()
