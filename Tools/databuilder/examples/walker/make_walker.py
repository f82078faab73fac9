#!/usr/bin/env python3
"""Writes walker.json and pickup.wav beside this script: a small game of two levels. A walker
(a CharacterController) crosses a walled floor towards the point under the mouse while the button
is held, takes the bobbing gems (triggers with a legacy Animation; a sound on each), and is chased
by navigation agents over the floor's baked navigation mesh. The GUI shows the score, the gems left
and the best score (kept in the preferences), a Pause button with Resume and Restart, and a
Restart after a catch; when the first level's gems are gone the second level is loaded in the
background. Build and play it (see Tools/databuilder/README.md, "A game of your own"):

    python3 Tools/databuilder/examples/walker/make_walker.py
    mkdir -p build/WalkerData/Managed && cp build/Data/Managed/IlvarEngine.dll build/WalkerData/Managed/
    mcs -target:library -out:build/WalkerData/Managed/Walker.dll -r:build/WalkerData/Managed/IlvarEngine.dll Tools/databuilder/examples/walker/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/WalkerData/Managed Tools/databuilder/examples/walker/walker.json build/WalkerData
    build/Classes/ilvar-player --data build/WalkerData --window 480x720
"""

import json
import math
import os
import struct

BUILTIN = "Library/ilvar default resources"
DIFFUSE_SHADER = {"file": BUILTIN, "local": 7}
CUBE = {"file": BUILTIN, "local": 10202}
SPHERE = {"file": BUILTIN, "local": 10207}
CAPSULE = {"file": BUILTIN, "local": 10208}
ASSETS = "sharedassets0.assets"

# Shared assets (sharedassets0.assets) by local ID.
SCRIPTS = ["WalkerPlayer", "FollowCamera", "Pickup", "Chaser", "WalkerGame", "WalkerAutopilot"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}
MATERIALS = {"Floor": [0.45, 0.7, 0.35, 1], "Wall": [0.6, 0.58, 0.55, 1], "Walker": [0.2, 0.45, 0.95, 1],
             "Chaser": [0.9, 0.2, 0.15, 1], "Gem": [1, 0.85, 0.1, 1], "Floor2": [0.75, 0.65, 0.45, 1]}
MATERIAL = {name: 20 + i for i, name in enumerate(MATERIALS)}
BOB_CLIP, PICKUP_CLIP = 40, 41

# The two levels: the floor's half size, the walls inside it (centre x, z and size x, z), the gems,
# the chasers' starts and speed, and where the walker starts.
LEVELS = [
    {"name": "Field", "path": "mainData", "floor": "Floor", "half": 12, "next": "Yard",
     "walls": [(-4, 2, 6, 1), (5, -3, 1, 6)],
     "gems": [(-9, -9), (9, -9), (0, 5), (-8, 8), (8, 8), (3, 0)],
     "chasers": [(-10, 10), (10, 10)], "chaserSpeed": 2.2, "start": (0, -10)},
    {"name": "Yard", "path": "level0", "floor": "Floor2", "half": 14, "next": "",
     "walls": [(0, 0, 10, 1), (-7, 7, 1, 8), (7, -7, 1, 8)],
     "gems": [(-11, -11), (11, -11), (-11, 11), (11, 11), (0, 4), (0, -4), (-4, 10), (4, -10)],
     "chasers": [(-12, 12), (12, 12), (0, 12)], "chaserSpeed": 2.5, "start": (0, -12)},
]


class File:
    # The local IDs of the materials and scripts in the shared assets, by name.
    materials = MATERIAL
    scripts = SCRIPT

    def __init__(self, path):
        self.path = path
        self.objects = []
        self.local = 100

    def next_local(self):
        self.local += 1
        return self.local

    def add(self, cls, fields, local=None, **extra):
        local = local if local is not None else self.next_local()
        entry = {"class": cls, "local": local, "fields": fields}
        entry.update(extra)
        self.objects.append(entry)
        return local

    def game_object(self, name, position, scale=(1, 1, 1), rotation=(0, 0, 0, 1), parent=None, tag=0):
        """The game object and its transform; components go on with component()."""
        go, transform = self.next_local(), self.next_local()
        self.objects.append({"class": "GameObject", "local": go,
                             "fields": {"m_Name": name, "m_Component": [transform], "m_IsActive": True, "m_Tag": tag}})
        fields = {"m_GameObject": go, "m_LocalPosition": list(position), "m_LocalRotation": list(rotation),
                  "m_LocalScale": list(scale)}
        if parent is not None:
            fields["m_Father"] = parent[1]
            next(o for o in self.objects if o["local"] == parent[1])["fields"].setdefault("m_Children", []).append(transform)
        self.objects.append({"class": "Transform", "local": transform, "fields": fields})
        return go, transform

    def component(self, owner, cls, fields=None, **extra):
        fields = dict(fields or {})
        fields["m_GameObject"] = owner[0]
        local = self.add(cls, fields, **extra)
        next(o for o in self.objects if o["local"] == owner[0])["fields"]["m_Component"].append(local)
        return local

    def layer(self, owner, layer):
        next(o for o in self.objects if o["local"] == owner[0])["fields"]["m_Layer"] = layer

    def shape(self, owner, mesh, material):
        self.component(owner, "MeshFilter", {"m_Mesh": mesh})
        self.component(owner, "MeshRenderer", {"m_Enabled": True, "m_Materials": [{"file": ASSETS, "local": self.materials[material]}]})

    def script(self, owner, name, fields=None):
        values = {"m_Enabled": 1, "m_Script": {"file": ASSETS, "local": self.scripts[name]}}
        values.update(fields or {})
        return self.component(owner, "MonoBehaviour", values)

    def scripts_and_materials(self, namespace, assembly, colours):
        """The script assets of the game's classes and a diffuse material of each colour."""
        for name, local in self.scripts.items():
            self.add("MonoScript", {"m_Name": name, "m_ClassName": name, "m_Namespace": namespace, "m_AssemblyName": assembly},
                     local=local)
        for name, colour in colours.items():
            self.add("Material", {"m_Name": name, "m_Shader": DIFFUSE_SHADER,
                                  "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, colour]]}}, local=self.materials[name])


def managers(f, product="Walker", assembly="Walker.dll", scenes=None):
    """The global managers of mainData for a game of these scenes (the walker's levels by default)."""
    scenes = scenes if scenes is not None else [level["name"] for level in LEVELS]
    f.add("PlayerSettings", {"companyName": "Ilvar", "productName": product}, local=1)
    f.add("InputManager", {}, local=2)
    f.add("TagManager", {}, local=3)
    f.add("MonoManager", {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", assembly]}, local=6)
    f.add("RenderManager", {}, local=7)
    f.add("TimeManager", {}, local=8)
    f.add("PhysicsManager", {}, local=11)
    f.add("BuildSettings", {"levels": ["Assets/" + name + ".scene" for name in scenes]}, local=12)
    f.add("QualitySettings", {}, local=13)
    f.add("NavMeshLayers", {}, local=17)


def level_scene(f, level):
    """A level's objects: its settings, floor, walls, light, camera, walker, gems and chasers."""
    half = level["half"]
    f.add("RenderSettings", {"m_AmbientLight": [0.35, 0.35, 0.4, 1]})
    navmesh = f.add("NavMesh", {"m_Name": level["name"]},
                    navMesh={"bake": {"agentRadius": 0.5, "agentHeight": 2, "agentClimb": 0.4, "cellSize": 0.25}})
    f.add("NavMeshSettings", {"m_NavMesh": navmesh})

    floor = f.game_object("Floor", (0, -0.5, 0), scale=(2 * half, 1, 2 * half))
    f.component(floor, "BoxCollider", {"m_Size": [1, 1, 1]})
    f.shape(floor, CUBE, level["floor"])
    walls = [(0, half + 0.5, 2 * half + 2, 1), (0, -half - 0.5, 2 * half + 2, 1),
             (half + 0.5, 0, 1, 2 * half), (-half - 0.5, 0, 1, 2 * half)] + level["walls"]
    for i, (x, z, sx, sz) in enumerate(walls):
        wall = f.game_object("Wall%d" % i, (x, 1, z), scale=(sx, 2, sz))
        f.component(wall, "BoxCollider", {"m_Size": [1, 1, 1]})
        f.shape(wall, CUBE, "Wall")

    sun = f.game_object("Sun", (0, 10, 0), rotation=(0.4460149, 0.2295753, -0.1195093, 0.8567867))
    f.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": [1, 0.96, 0.9, 1], "m_Intensity": 0.6})

    sx, sz = level["start"]
    walker = f.game_object("Walker", (sx, 0.05, sz))
    f.component(walker, "CharacterController", {"m_Height": 2, "m_Radius": 0.5, "m_Center": [0, 1, 0]})
    body = f.game_object("Body", (0, 1, 0), parent=walker)
    f.shape(body, CAPSULE, "Walker")
    walker_script = f.script(walker, "WalkerPlayer")

    camera = f.game_object("Main Camera", (sx, 24, sz - 4), tag=5)
    f.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.35, 0.5, 0.75, 1],
                                   "field of view": 60, "near clip plane": 0.3, "far clip plane": 200})
    f.component(camera, "AudioListener", {"m_Enabled": True})
    f.script(camera, "FollowCamera", {"target": walker[1]})

    for i, (x, z) in enumerate(level["gems"]):
        gem = f.game_object("Gem%d" % i, (x, 0, z))
        f.component(gem, "SphereCollider", {"m_IsTrigger": True, "m_Radius": 0.7, "m_Center": [0, 1, 0]})
        f.component(gem, "Animation", {"m_Enabled": True, "m_Animation": {"file": ASSETS, "local": BOB_CLIP},
                                       "m_Animations": [{"file": ASSETS, "local": BOB_CLIP}], "m_WrapMode": 2,
                                       "m_PlayAutomatically": True, "m_CullingType": 0})
        f.script(gem, "Pickup")
        stone = f.game_object("Stone", (0, 1, 0), scale=(0.6, 0.6, 0.6), parent=gem)
        f.shape(stone, SPHERE, "Gem")

    for i, (x, z) in enumerate(level["chasers"]):
        chaser = f.game_object("Chaser%d" % i, (x, 0, z))
        f.component(chaser, "NavMeshAgent", {"m_Enabled": 1, "m_Radius": 0.5, "m_Speed": level["chaserSpeed"], "m_Acceleration": 8,
                                             "avoidancePriority": 50, "m_AngularSpeed": 360, "m_StoppingDistance": 0.5,
                                             "m_AutoTraverseOffMeshLink": True, "m_AutoBraking": False, "m_AutoRepath": True,
                                             "m_Height": 2, "m_BaseOffset": 0, "m_WalkableMask": 4294967295,
                                             "m_ObstacleAvoidanceType": 4})
        f.script(chaser, "Chaser", {"target": walker[1]})
        chaser_body = f.game_object("Body", (0, 1, 0), scale=(0.9, 0.9, 0.9), parent=chaser)
        f.shape(chaser_body, CAPSULE, "Chaser")

    game = f.game_object("Game", (0, 0, 0))
    f.component(game, "AudioSource", {"m_Enabled": True})
    f.script(game, "WalkerGame", {"nextLevel": level["next"], "pickupSound": {"file": ASSETS, "local": PICKUP_CLIP}})
    f.script(game, "WalkerAutopilot", {"walker": walker_script})


def shared_assets():
    f = File(ASSETS)
    f.scripts_and_materials("Walker", "Walker.dll", MATERIALS)
    # The gem's stone bobs over a second, for ever.
    keys = [(0.0, 0.8), (0.5, 1.3), (1.0, 0.8)]
    f.add("AnimationClip", {"m_Name": "Bob", "m_SampleRate": 30, "m_WrapMode": 2, "m_PositionCurves": [{
        "path": "Stone", "curve": {"m_Curve": [{"time": t, "value": [0, y, 0], "inSlope": [0, 0, 0], "outSlope": [0, 0, 0]}
                                               for t, y in keys], "m_PreInfinity": 2, "m_PostInfinity": 2}}], "m_Events": []},
          local=BOB_CLIP)
    f.add("AudioClip", {"m_Name": "pickup", "m_3D": False}, local=PICKUP_CLIP, audio={"source": "pickup.wav"})
    return f


def write_pickup_sound(path):
    """A short rising chime, 16-bit mono at 22050 Hz."""
    rate, seconds = 22050, 0.18
    samples = []
    for i in range(int(rate * seconds)):
        t = i / rate
        frequency = 880 + 1200 * t / seconds
        envelope = min(1.0, t / 0.005) * (1 - t / seconds)
        samples.append(int(12000 * envelope * math.sin(2 * math.pi * frequency * t)))
    write_wav(path, samples, rate)


def write_wav(path, samples, rate):
    """A 16-bit mono WAV file of the samples at the rate."""
    data = struct.pack("<%dh" % len(samples), *samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
    with open(path, "wb") as out:
        out.write(header + b"data" + struct.pack("<I", len(data)) + data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    files = []
    for level in LEVELS:
        f = File(level["path"])
        if level["path"] == "mainData":
            managers(f)
        level_scene(f, level)
        files.append(f)
    files.append(shared_assets())
    description = {"comment": "Written by make_walker.py.",
                   "files": [{"path": f.path, "objects": f.objects} for f in files]}
    with open(os.path.join(here, "walker.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")
    write_pickup_sound(os.path.join(here, "pickup.wav"))


if __name__ == "__main__":
    main()
