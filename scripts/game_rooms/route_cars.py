"""The route room's toy cars: two car dispensers on the floor, a floor track
that carries a car set on its pad, the car and marker prefabs and the
manager that pools them.

route_room.py calls shared() while it writes the room's shared assets and
place() while it writes the room. Both take their path ids from blocks of
their own, well above the room's other objects (level9 from 2000,
sharedassets9 from 600), so that the room's other additions do not move
them. The cars' script assets take path ids 563-568.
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

ref, vec, curve, quat_euler = rooms.ref, rooms.vec, rooms.curve, rooms.quat_euler
GGM, EXTRA, BUILTIN, DIFFUSE, CUBE, QUAD, CYLINDER, SPHERE = rooms.GGM, rooms.EXTRA, rooms.BUILTIN, rooms.DIFFUSE, rooms.CUBE, rooms.QUAD, \
    rooms.CYLINDER, rooms.SPHERE
SHARED9 = "sharedassets9.assets"
PARTICLES_ALPHA = 240
CAR_LAYER = 12

SCRIPTS = ["PathDriver", "PathCar", "PathCarManager", "PathCarMarker", "CarDispenser", "DispenserPointer", "TouchBehaviour3D"]
FIRST_ID, LAST_ID = 563, 569
SCRIPT_ID = {name: FIRST_ID + i for i, name in enumerate(SCRIPTS)}
assert max(SCRIPT_ID.values()) <= LAST_ID
SHARED_FIRST_ID = 600
LEVEL_FIRST_ID = 2000
# The cars lie flipped over in their own space (as their steering onto a
# track turns them): their looks are turned back upright inside.
FLIP = quat_euler(180, 0, 0)


def script(name):
    return {"file": GGM, "pathID": SCRIPT_ID[name]}


def c(r, g, b, a=1):
    return {"r": r, "g": g, "b": b, "a": a}


def _sound(s, name, hz, seconds, volume=0.8):
    clip = s.add("AudioClip", {"m_Name": name}, extra={"audio": {"sine": {"hz": hz, "seconds": seconds, "amplitude": 0.45}, "loadType": 0}})
    return ref(s.add("MonoBehaviour", {"m_GameObject": None, "m_Enabled": 1, "m_Script": rooms.script("OneShotSoundAsset"), "m_Name": name,
                                       "clips": [ref(clip)], "volume": volume, "outputGroup": ref(34, rooms.SHARED1)}), SHARED9)


def behaviour(s, node, name, fields=None):
    if name not in SCRIPT_ID:
        return s.behaviour(node, name, fields)
    return s.component(node, "MonoBehaviour", dict({"m_Enabled": 1, "m_Script": script(name)}, **(fields or {})))


def shared(s):
    """The cars' materials, marker shader and sounds, in the room's shared file."""
    keep, s.next_id = s.next_id, SHARED_FIRST_ID

    def material(name, colour, shader=None, floats=()):
        props = {"m_Colors": [{"first": "_Color", "second": c(*colour)}]}
        if floats:
            props["m_Floats"] = [{"first": k, "second": v} for k, v in floats]
        return ref(s.add("Material", {"m_Name": name, "m_Shader": shader or ref(DIFFUSE, EXTRA), "m_SavedProperties": props}), SHARED9)

    marker_shader = ref(s.add("Shader", None, extra={"shader": "shaders/PathCarMarker.json"}), SHARED9)
    out = {"red": material("Car Red", (0.95, 0.2, 0.2)), "blue": material("Car Blue", (0.2, 0.4, 0.95)),
           "white": material("Car White", (0.95, 0.95, 0.95)), "tyre": material("Car Tyre", (0.12, 0.12, 0.14)),
           "box": material("Car Box", (0.95, 0.75, 0.25)), "door": material("Car Box Door", (0.4, 0.75, 0.45)),
           "track": material("Car Track", (0.55, 0.55, 0.62)), "pad": material("Car Track Pad", (0.95, 0.95, 0.6)),
           "marker": material("Car Marker", (1, 1, 1), marker_shader, (("_Fade", 0.0), ("_Height", 2.5), ("_ScrollSpeed", 1.5))),
           # Untextured (the shader's white): the built-in particle texture
           # draws dark, which hid the car's colour in its crash burst.
           "burst": ref(s.add("Material", {"m_Name": "Car Burst", "m_Shader": ref(PARTICLES_ALPHA, EXTRA), "m_SavedProperties": {
               "m_Colors": [{"first": "_Color", "second": c(1, 1, 1)}]}}), SHARED9)}
    for key, name, hz, sec in (("release", "Car Release", 988, 0.15), ("landing", "Car Landing", 196, 0.12),
                               ("impact", "Car Impact", 294, 0.08), ("crash", "Car Crash", 123, 0.35)):
        out[key] = _sound(s, name, hz, sec)
    s.next_id = keep
    return out


def _car(s, m, name, position, rotation, body_material, parent=None, active=True, kinematic=False, layer=CAR_LAYER):
    """A car: a body on the car layer with its driver, looks, marker anchor,
    the node it joins a track by and its top. Returns (node, driver, car
    fields)."""
    root = s.game_object(name, position, rotation, parent=parent, layer=layer, active=active)
    body = s.component(root, "Rigidbody", {"m_Mass": 0.5, "m_Drag": 0.5, "m_AngularDrag": 0.8, "m_UseGravity": True,
                                         "m_IsKinematic": kinematic})
    s.component(root, "BoxCollider", {"m_Enabled": True, "m_Size": vec(0.5, 0.36, 0.8)})
    looks = s.game_object("Car Looks", (0, 0, 0), FLIP, parent=root)
    shell = s.box("Car Shell", (0, 0, 0), (0.5, 0.22, 0.8), body_material, looks)
    cab = s.box("Car Cab", (0, 0.17, -0.05), (0.4, 0.14, 0.4), body_material, looks)
    for i, (x, z) in enumerate(((-0.26, 0.25), (0.26, 0.25), (-0.26, -0.25), (0.26, -0.25))):
        s.box("Car Wheel %d" % i, (x, -0.12, z), (0.16, 0.08, 0.16), m["tyre"], looks, rotation=quat_euler(0, 0, 90), mesh=CYLINDER)
    node = s.game_object("Car Node", (0, 0.18, 0), parent=root)
    anchor = s.game_object("Car Marker Anchor", (0, 0.17, 0), parent=root)
    mount = s.game_object("Car Top Mount", (0, -0.26, 0), FLIP, (0.12, 0.12, 0.12), parent=root)
    top = s.box("Car Flag", (0, 0, 0), (0.6, 1.4, 0.6), m["white"], mount, mesh=SPHERE)
    driver = behaviour(s, root, "PathDriver", {"node": {"transform": ref(node.transform), "radius": 0.3}, "body": ref(body),
                                              "model": ref(looks.transform), "firstRenderer": ref(shell.renderer),
                                              "secondRenderer": ref(cab.renderer), "placesTransform": False,
                                              "appearance": {"color": c(1, 1, 1), "valueA": 0, "valueB": 0}})
    return root, driver, {"markerAnchor": ref(anchor.transform), "topPart": ref(top.transform), "top": top, "shell": shell, "cab": cab}


def place(s, m, floor, drag_camera):
    """The cars' part of the route room: the manager, the track, the two
    dispensers with their template cars and the prefabs. m: shared()'s
    assets; floor: the room's floor node; drag_camera: the room's camera."""
    keep, s.next_id = s.next_id, LEVEL_FIRST_ID
    cars = s.game_object("Path Cars", (0, 0, 0))

    # The floor reference: its node is the floor's centre and reach.
    floor_centre = s.game_object("Car Floor Centre", (0, 0, 1))
    floor_ref = behaviour(s, floor_centre, "PathDriver", {"node": {"transform": ref(floor_centre.transform), "radius": 9.0},
                                                         "placesTransform": False})

    # The track: from its pad beside the left dispenser forward and across
    # the front of the floor.
    track = s.game_object("Car Track", (0, 0, 0))
    corners = ((-3.5, -2.0), (-2.6, -3.3), (-0.2, -3.5), (1.8, -3.0), (3.4, -3.5))
    points = []
    for i, (x, z) in enumerate(corners):
        p = s.game_object("Car Track Point %d" % i, (x, 0.2, z), parent=track)
        points.append({"point": ref(p.transform), "kind": 0})
    for i, ((x0, z0), (x1, z1)) in enumerate(zip(corners, corners[1:])):
        length = math.hypot(x1 - x0, z1 - z0)
        s.box("Car Track Strip %d" % i, ((x0 + x1) / 2, 0.01, (z0 + z1) / 2), (0.35, 0.02, length + 0.3), m["track"],
              rotation=quat_euler(0, math.degrees(math.atan2(x1 - x0, z1 - z0)), 0))
    pad = s.box("Car Track Pad", (corners[0][0], 0.02, corners[0][1]), (1.0, 0.02, 1.0), m["pad"], mesh=CYLINDER)
    track_path = s.behaviour(track, "RoutePath", {"nodes": points, "seed": 3, "endMargin": 0.0})
    carrier = s.game_object("Car Track Carrier", (corners[0][0], 0.2, corners[0][1]))
    track_driver = behaviour(s, carrier, "PathDriver", {"path": ref(track_path), "node": {"transform": ref(pad.transform), "radius": 0.8},
                                                       "placesTransform": True})

    # The crash effect's prefab: a burst of small particles.
    from_toys = _toy_room()
    burst_node = s.game_object("Car Crash Burst", (0, -666, 0))
    burst = s.component(burst_node, "ParticleSystem", from_toys.small_particles(5600, 0.7, 0.22, 4.0, looping=False, burst=28, radius=0.3))
    s.component(burst_node, "ParticleSystemRenderer", {"m_Enabled": 1, "m_Materials": [m["burst"]]})

    # The prefabs, inactive out of sight.
    prefab, prefab_driver, prefab_fields = _car(s, m, "Path Car", (0, -666, 0), None, m["white"], active=False)
    car_fields = {"markerAnchor": prefab_fields["markerAnchor"], "topPart": prefab_fields["topPart"], "lookTarget": vec(0, 0, -20),
                  "impactVolumeCurve": curve((0, 0), (3, 0.6), (8, 1.0))}
    car_prefab = behaviour(s, prefab, "PathCar", car_fields)
    marker_root = s.game_object("Path Car Marker", (0, -666, 0), active=False)
    ring = s.box("Path Car Marker Ring", (0, 0.02, 0), (1.6, 1.6, 1), m["marker"], marker_root, rotation=quat_euler(90, 0, 0), mesh=QUAD)
    marker = behaviour(s, marker_root, "PathCarMarker", {"markerRenderer": ref(ring.renderer),
                                                        "fadeCurve": curve((0, 0), (0.3, 1), (2.2, 1), (3.0, 0)),
                                                        "heightCurve": curve((0, 1), (3.0, 0.2))})

    # The two dispensers, each with its template car hanging inside.
    templates, dispensers = [], []
    for i, (x, z, colour, key) in enumerate(((-4.6, -1.8, "red", 1), (4.4, 2.8, "blue", 2))):
        box = s.game_object("Car Dispenser %d" % key, (x, 0, z), quat_euler(0, 20 if x < 0 else -20, 0))
        s.box("Car Box Base %d" % key, (0, 0.1, 0), (1.4, 0.2, 1.3), m["box"], box)
        s.box("Car Box Back %d" % key, (0, 0.7, 0.6), (1.4, 1.2, 0.1), m["box"], box)
        s.box("Car Box Left %d" % key, (-0.65, 0.7, 0), (0.1, 1.2, 1.3), m["box"], box)
        s.box("Car Box Right %d" % key, (0.65, 0.7, 0), (0.1, 1.2, 1.3), m["box"], box)
        lid = s.box("Car Box Lid %d" % key, (0, 1.35, 0), (1.45, 0.1, 1.35), m["box"], box)
        door = s.box("Car Box Door %d" % key, (0, 0.25, -0.6), (1.2, 0.4, 0.06), m["door"], box)
        dial = s.box("Car Box Dial %d" % key, (0, 0.1, -0.6), (0.25, 0.25, 0.5), m["pad"], door, mesh=CYLINDER)
        pointer = behaviour(s, door, "DispenserPointer", {"turning": ref(dial.transform)})
        # The hold rides the door: a car brought out at the open door is
        # carried back into the box as the door closes. (The door is a
        # scaled box: the hold undoes its scale.)
        hold = s.game_object("Car Hold %d" % key, (0, (0.75 - 0.25) / 0.4, (-0.1 + 0.6) / 0.06), scale=(1 / 1.2, 1 / 0.4, 1 / 0.06),
                             parent=door)
        s.component(hold, "Rigidbody", {"m_Mass": 1.0, "m_IsKinematic": True, "m_UseGravity": False})
        joint = s.component(hold, "HingeJoint", {"m_ConnectedBody": None, "m_Anchor": vec(0, 0, 0), "m_Axis": vec(0, 0, 1),
                                                  "m_AutoConfigureConnectedAnchor": True})
        template, template_driver, tf = _car(s, m, "Template Car %d" % key, (0, 0.75, -0.1), FLIP, m[colour], parent=box,
                                               kinematic=True)
        # The template's driver carries the track's path and its colour.
        for o in s.objects:
            if o["pathID"] == template_driver:
                o["fields"].update({"path": ref(track_path), "appearance": {"color": c(*( (0.95, 0.2, 0.2) if colour == "red" else (0.2, 0.4, 0.95))),
                                                                                "valueA": 0, "valueB": 0}})
        templates.append(ref(behaviour(s, template, "PathCar", {"id": key, "trackDriver": ref(track_driver), "markerAnchor": tf["markerAnchor"],
                                                               "topPart": tf["topPart"], "lookTarget": vec(0, 0, -20),
                                                               "impactVolumeCurve": curve((0, 0), (3, 0.6), (8, 1.0))})))
        dispensers.append(behaviour(s, box, "CarDispenser", {
            "holdJoint": ref(joint), "pointer": ref(pointer), "lid": ref(lid.transform), "doorCurve": curve((0, 0), (0.5, 1)),
            "closeOffsetCurve": {"xCurve": curve((0, 0.1), (1, 0)), "scaleX": False, "yCurve": curve((0, 0.3), (1, 0)), "scaleY": False},
            "openOffsetCurve": {"xCurve": curve((0, 0), (0.5, 0.1)), "scaleX": False, "yCurve": curve((0, 0), (0.5, 0.3)), "scaleY": False},
            "templateId": key}))

    # A low bumper at the right of the floor for thrown cars to hit.
    s.box("Car Bumper", (8.5, 0.6, -0.25), (0.4, 1.2, 8.5), m["track"], collider=True)

    drag = s.game_object("Car Drag", parent=cars)
    drag_handler = behaviour(s, drag, "TouchBehaviour3D", {"dragLayers": {"m_Bits": 1 << CAR_LAYER}, "dragPointOffset": vec(0, 0.3, 0),
                                                          "secondTrackerOffset": vec(0, 0, 0)})
    manager = behaviour(s, cars, "PathCarManager", {
        "carPrefab": ref(car_prefab), "markerPrefab": ref(marker), "templates": templates, "crashEffectPrefab": ref(burst),
        "floorReference": ref(floor_ref), "floorCollider": ref(floor.collider), "dragHandler": ref(drag_handler),
        "releaseSound": m["release"], "landingSound": m["landing"], "impactSound": m["impact"],
        "crashSound": m["crash"]})
    s.next_id = keep
    return manager


def _toy_room():
    loader = importlib.machinery.SourceFileLoader("toy_room", os.path.join(HERE, "toy_room.py"))
    spec = importlib.util.spec_from_loader("toy_room", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def register():
    rooms.register_scripts(FIRST_ID, LAST_ID, SCRIPT_ID)
