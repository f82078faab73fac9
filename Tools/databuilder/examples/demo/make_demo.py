#!/usr/bin/env python3
"""Writes demo.json beside this script: the description of the game's demo Data folder.

Scenes (BuildSettings order):
  0 World1       the play scene: round controller, spawner, throw tray, ground, aim surface; also the
                 objects kept across scenes (the settings with one world, the achievement counters,
                 the data paths, the service manager) and the autoplayer
  1 Menu         a still scene
  2 Loading      the loading banner, which loads the scene the director asked for
  3 Director     the director, its camera and its pages: play, pause, won (with the result card),
                 lost (stage and endless), and the two score labels
  4-23           Stage1-01 ... Stage1-20: twenty stack designs of targets and scenery blocks

Script fields follow the game's behaviours (IlvarGame.dll), so the folder is built with
`ilvar-databuilder --managed <build>/Data/Managed`. Run this script again after changing it:

    python3 Tools/databuilder/examples/demo/make_demo.py
"""

import json
import os

# Texts the game's scripts fix (tags, layers, names); the scene must use the same.
TAGS = ["Fader", "WonPage", "LostPageStage", "LostPageEndless", "TutorialPage", "Projectile"]
LAYERS = {8: "Buttons", 9: "Props", 10: "Backdrop", 11: "Projectiles", 12: "AimSurface"}
STAGE_ROOT = "StageRoot"
MAIN_CAMERA_TAG = 5


def tag(name):
    """A user tag's number: the first user tag is 20000."""
    return 20000 + TAGS.index(name)

BUILTIN = "Library/ilvar default resources"
CUBE = {"file": BUILTIN, "local": 10202}
SPHERE = {"file": BUILTIN, "local": 10207}
DIFFUSE = {"file": BUILTIN, "local": 10302}
SHARED = "sharedassets0.assets"

ASSEMBLIES = ["IlvarEngine.dll", "IlvarReserved.dll", "PluginBindings.dll", "QN4RestKit.dll", "IlvarGame.dll",
              "IlvarAutoplay.dll"]
SCENES = ["World1", "Menu", "Loading", "Director"] + ["Stage1-%02d" % n for n in range(1, 21)]

# The game's behaviours the scenes carry: class name → (namespace, assembly).
SCRIPTS = {}


def script(name, namespace="IlvarGame", assembly="IlvarGame.dll"):
    if name not in SCRIPTS:
        SCRIPTS[name] = (len(SCRIPTS) + 1, namespace, assembly)
    return {"file": SHARED, "local": SCRIPTS[name][0]}


class File:
    """One serialized file: objects with local IDs handed out in order."""

    def __init__(self, path, first_local=100):
        self.path = path
        self.objects = []
        self.next_local = first_local

    def local(self):
        self.next_local += 1
        return self.next_local - 1

    def add(self, cls, fields=None, local=None):
        local = self.local() if local is None else local
        entry = {"class": cls, "local": local}
        if fields:
            entry["fields"] = fields
        self.objects.append(entry)
        return local

    def game_object(self, name, position=(0, 0, 0), scale=(1, 1, 1), parent=None, layer=0, tag=0, active=True):
        """A game object with its transform; components are added with component()."""
        go = self.local()
        transform = self.local()
        fields = {"m_Name": name, "m_Component": [transform], "m_IsActive": active}
        if layer:
            fields["m_Layer"] = layer
        if tag:
            fields["m_Tag"] = tag
        self.objects.append({"class": "GameObject", "local": go, "fields": fields})
        transform_fields = {"m_GameObject": go, "m_LocalPosition": list(position), "m_LocalScale": list(scale)}
        if parent is not None:
            transform_fields["m_Father"] = parent[1]
            self.find(parent[1])["fields"].setdefault("m_Children", []).append(transform)
        self.objects.append({"class": "Transform", "local": transform, "fields": transform_fields})
        return (go, transform)

    def find(self, local):
        return next(o for o in self.objects if o["local"] == local)

    def component(self, owner, cls, fields=None):
        go = owner[0]
        local = self.local()
        entry_fields = {"m_GameObject": go}
        entry_fields.update(fields or {})
        self.objects.append({"class": cls, "local": local, "fields": entry_fields})
        self.find(go)["fields"]["m_Component"].append(local)
        return local

    def behaviour(self, owner, name, fields=None, namespace="IlvarGame", assembly="IlvarGame.dll"):
        entry_fields = {"m_Enabled": 1, "m_Script": script(name, namespace, assembly)}
        entry_fields.update(fields or {})
        return self.component(owner, "MonoBehaviour", entry_fields)

    def block(self, name, position, size, parent=None, body=False, layer=0, visible=True, trigger=False):
        owner = self.game_object(name, position, size, parent, layer)
        self.component(owner, "BoxCollider", {"m_Size": [1, 1, 1], "m_IsTrigger": trigger})
        if visible:
            self.component(owner, "MeshFilter", {"m_Mesh": CUBE})
            self.component(owner, "MeshRenderer", {"m_Enabled": True, "m_Materials": [DIFFUSE]})
        if body:
            self.component(owner, "Rigidbody", {"m_Mass": 1})
        return owner

    def to_json(self):
        return {"path": self.path, "objects": self.objects}


def managers(main):
    main.add("PlayerSettings", {"companyName": "Ilvar", "productName": "Ilvar Demo", "defaultScreenOrientation": 0}, 1)
    main.add("InputManager", None, 2)
    tag_fields = {"tags": TAGS}
    for index, name in LAYERS.items():
        tag_fields["User Layer %d" % index] = name
    main.add("TagManager", tag_fields, 3)
    main.add("MonoManager", {"m_AssemblyNames": ASSEMBLIES}, 6)
    main.add("RenderManager", None, 7)
    main.add("PhysicsManager", None, 11)
    main.add("BuildSettings", {"levels": ["Assets/%s.scene" % name for name in SCENES], "isDebugBuild": False}, 12)
    main.add("QualitySettings", None, 13)


def light(scene):
    sun = scene.game_object("Sun")
    scene.find(sun[1])["fields"]["m_LocalRotation"] = [0.4460149, 0.2295753, -0.1195093, 0.8567867]
    scene.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": [1, 0.96, 0.9, 1], "m_Intensity": 0.5})


def world_scene(main):
    """Scene 0: the play scene and the objects kept from it."""
    managers(main)
    main.add("RenderSettings", {"m_AmbientLight": [0.3, 0.3, 0.35, 1]}, 19)
    light(main)

    kept = main.game_object("Game")
    main.behaviour(kept, "GameSettings", {
        "Worlds": [{"SceneName": "World1", "NameKey": "world_1", "StarsToUnlock": 0, "TimeBudget": 300, "Available": True}],
        "LowEndGenerations": [], "TutorialsOn": False, "TuningValue": 1000.0, "RegularWorlds": 4})
    main.behaviour(kept, "GameKeys")
    main.behaviour(kept, "DataPaths")
    main.behaviour(kept, "ServiceManager")
    autoplay = main.game_object("Autoplayer")
    main.behaviour(autoplay, "Autoplayer", None, "IlvarAutoplay", "IlvarAutoplay.dll")

    ground = main.block("Ground", (0, -0.5, 4), (30, 1, 40), layer=10)
    aim = main.block("AimSurface", (0, 5, 8), (40, 20, 0.1), layer=12, visible=False, trigger=True)
    marker = main.game_object("AimMarker", (0, 0, 8))
    tray = main.game_object("ThrowTray", (0, 0, -1))
    tray_behaviour = main.behaviour(tray, "EdgeDropper")
    spawner = main.game_object("Spawner")
    main.behaviour(spawner, "Spawner")

    ball = projectile_prefab()
    round_object = main.game_object("Round")
    main.behaviour(round_object, "RoundController", {
        "throwTray": tray_behaviour, "aimSurface": aim[0], "aimMarker": marker[0], "ignoredObjectA": ground[0],
        "projectileKinds": [{"prefab": ball, "price": 0}], "replacementKinds": [{"prefab": ball, "price": 0}],
        "launchForce": 0.0, "splashLineHeight": -3.0})


def projectile_prefab():
    """The thrown ball, a prefab of the shared assets file."""
    shared = FILES[SHARED]
    ball = shared.game_object("Ball", layer=11, tag=tag("Projectile"))
    shared.component(ball, "SphereCollider", {"m_Radius": 0.5})
    shared.component(ball, "Rigidbody", {"m_Mass": 2})
    shared.component(ball, "MeshFilter", {"m_Mesh": SPHERE})
    shared.component(ball, "MeshRenderer", {"m_Enabled": True, "m_Materials": [DIFFUSE]})
    shared.component(ball, "AudioSource", {"m_Enabled": True})
    shared.behaviour(ball, "Projectile", {"Points": 0})
    return {"file": SHARED, "local": ball[0]}


def menu_scene(scene):
    light(scene)
    camera = scene.game_object("Main Camera", (0, 2, -6), tag=MAIN_CAMERA_TAG)
    scene.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.2, 0.3, 0.5, 1]})
    scene.block("Sign", (0, 2, 0), (4, 1, 0.2))


def loading_scene(scene):
    camera = scene.game_object("Loading Camera", tag=MAIN_CAMERA_TAG)
    scene.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]})
    banner = scene.game_object("LoadingBanner")
    scene.component(banner, "GUIText", {"m_Enabled": True, "m_Text": "Loading"})
    scene.behaviour(banner, "LoadingBanner", {"titleKey": ""})


# Button actions of the director's page kinds.
KIND_PLAY, KIND_PAUSE, KIND_WON, KIND_LOST = 4, 5, 6, 7
ACTION_PAUSE, ACTION_RESTART, ACTION_QUIT, ACTION_RESUME, ACTION_NEXT = 11, 4, 5, 6, 16


def director_scene(scene):
    director = scene.game_object("Director")
    camera = scene.game_object("Main Camera", (0, 3, -5), tag=MAIN_CAMERA_TAG)
    scene.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.35, 0.5, 0.75, 1],
                                       "field of view": 60, "near clip plane": 0.3, "far clip plane": 200})
    scene.component(camera, "AudioListener", {"m_Enabled": True})

    def page(name, kind, position, tag=0, back=None):
        owner = scene.game_object(name, position, parent=director, tag=tag)
        fields = {"PageKind": kind, "OffsetTall": [0, 0, 0]}
        if back is not None:
            fields["BackPage"] = back
        pages[name] = scene.behaviour(owner, "MenuPage", fields)
        return owner

    pages = {}

    def button(page_object, name, action, offset):
        owner = scene.block(name, offset, (1.2, 0.5, 0.2), parent=page_object, layer=8)
        scene.behaviour(owner, "MenuButton", {"Action": action})
        return owner

    play = page("PlayPage", KIND_PLAY, (0, 0, 0))
    pause = page("PausePage", KIND_PAUSE, (0, 30, 0), back=play[0])
    won = page("WonPage", KIND_WON, (30, 30, 0), tag=tag("WonPage"))
    lost = page("LostPage", KIND_LOST, (-30, 30, 0), tag=tag("LostPageStage"))
    lost_endless = page("LostPageEndless", KIND_LOST, (-60, 30, 0), tag=tag("LostPageEndless"))
    play_page = pages["PlayPage"]
    button(play, "Pause", ACTION_PAUSE, (2.2, 4.5, 2))
    button(pause, "Resume", ACTION_RESUME, (0, 3.5, 2))
    button(pause, "Quit", ACTION_QUIT, (0, 2.5, 2))
    button(won, "Next", ACTION_NEXT, (1.2, 1.5, 2))
    button(won, "WonRestart", ACTION_RESTART, (-1.2, 1.5, 2))
    button(lost, "Restart", ACTION_RESTART, (0, 2.5, 2))
    button(lost, "LostQuit", ACTION_QUIT, (0, 1.5, 2))
    button(lost_endless, "EndlessRestart", ACTION_RESTART, (0, 2.5, 2))

    card = scene.block("ResultCard", (0, 3, 3), (3, 2, 0.1), parent=won)
    stars = []
    for n in range(3):
        slot = scene.game_object("Star%d" % (n + 1), (n - 1, 1, 0), parent=card)
        scene.game_object("Lit", parent=slot)
        scene.game_object("Unlit", parent=slot)
        stars.append(scene.behaviour(slot, "StarSlot"))
    scene.behaviour(card, "StageResultPanel", {"Stars": stars, "PhasePush": 0.0, "StarPush": 0.0, "ExtraPush": 0.0})

    labels = []
    for name in ("ScoreLabel", "ScoreShadowLabel"):
        label = scene.game_object(name, (0, 4.6, 2), parent=play)
        labels.append(label)

    scene.behaviour(director, "GameDirector", {"CameraObject": camera[0], "CurrentPage": play_page, "BounceDuration": 1.0})
    scene.component(director, "AudioSource", {"m_Enabled": True})


# Stack designs: each row of a design, bottom first, is a string of cells: "T" a target block,
# "B" a scenery block, "." a gap. Blocks are 0.6 units; a design stands 8 units ahead.
DESIGNS = [
    ["T", "T", "T"],
    ["TT", "TT"],
    ["TBT", "T.T", "TTT"],
    ["BTB", "TTT", ".T."],
    ["TTTT", "B..B", "TTTT"],
    ["T.T.T", "BBBBB", "T.T.T"],
    ["TTT", "TTT", "TTT"],
    ["B.B", "TTT", "B.B", "TTT"],
    ["TTTTT", ".TTT.", "..T.."],
    ["T", "B", "T", "B", "T"],
    ["TT.TT", "BB.BB", "TT.TT"],
    ["BBBB", "TTTT", "BBBB", "TTTT"],
    ["T..T", "TTTT", "T..T"],
    ["..T..", ".TTT.", "TTTTT"],
    ["TBTBT", "BTBTB", "TBTBT"],
    ["TTTTTT", "B....B", "TTTTTT"],
    ["T.T", "TTT", "T.T", "TTT"],
    ["BTTB", "BTTB", "BTTB"],
    ["TTTTT", "TB.BT", "TTTTT"],
    ["T", "TT", "TTT", "TTTT"],
]
BLOCK = 0.6
STACK_Z = 8.0


def stage_scene(scene, number, design):
    root = scene.game_object(STAGE_ROOT)
    targets = sum(row.count("T") for row in design)
    # Points of 100 a target: three stars for every target down.
    scene.behaviour(root, "StageInfo", {"oneStarScore": 100 * max(1, targets // 3), "twoStarScore": 100 * max(1, (2 * targets) // 3),
                                        "threeStarScore": 100 * targets, "parTime": 20.0, "bonusThreshold": 500})
    zone = scene.block("LaunchZone", (0, 2, 2), (30, 10, 0.5), parent=root, visible=False, trigger=True)
    scene.behaviour(zone, "LaunchZone")
    for n in range(3):
        scene.game_object("ProjectilePlaceholder%d" % (n + 1), (-1 + n, 0.5, 0), parent=root)
    for y, row in enumerate(design):
        width = len(row)
        for x, cell in enumerate(row):
            if cell == ".":
                continue
            position = ((x - (width - 1) / 2.0) * BLOCK, (y + 0.5) * BLOCK, STACK_Z)
            kind = "Target" if cell == "T" else "Block"
            block = scene.block("%s%d_%d" % (kind, y, x), position, (BLOCK, BLOCK, BLOCK), parent=root, body=True, layer=9)
            scene.component(block, "AudioSource", {"m_Enabled": True})
            if cell == "T":
                scene.behaviour(block, "TargetProp", {"Points": 100})
            else:
                scene.behaviour(block, "PhysicsProp", {"Points": 10})


FILES = {}


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    FILES[SHARED] = File(SHARED, 1000)
    main_data = File("mainData", 20)
    world_scene(main_data)
    scenes = [main_data]
    for index, build in ((1, menu_scene), (2, loading_scene), (3, director_scene)):
        # Scene n after the first is the file "level<n - 1>".
        scene = File("level%d" % (index - 1))
        build(scene)
        scenes.append(scene)
    for number, design in enumerate(DESIGNS, start=1):
        scene = File("level%d" % (2 + number))
        stage_scene(scene, number, design)
        scenes.append(scene)

    shared = FILES[SHARED]
    for name, (local, namespace, assembly) in sorted(SCRIPTS.items(), key=lambda item: item[1][0]):
        shared.add("MonoScript", {"m_Name": name, "m_ClassName": name, "m_Namespace": namespace, "m_AssemblyName": assembly}, local)
    description = {
        "comment": "Written by make_demo.py beside this file; edit that and run it again.",
        "files": [scene.to_json() for scene in scenes] + [shared.to_json()],
    }
    with open(os.path.join(folder, "demo.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
