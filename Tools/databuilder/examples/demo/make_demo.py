#!/usr/bin/env python3
"""Writes demo.json beside this script: the description of the game's demo Data folder.

Scenes (BuildSettings order):
  0 Boot         the boot sequence and the objects kept across scenes (the settings with one world,
                 the achievement counters, the data paths, the service manager, the store listener,
                 the social share) and the autoplayer; it loads scene 1
  1 Menu         the 3D menu: main, world, level and options pages, knockable buttons, pushable
                 bodies and a drag track
  2 Loading      the loading banner, which loads the scene the director asked for
  3 Director     the director, its camera and its pages: play, pause, won (with the result card),
                 lost (stage and endless), shop, and the two score labels
  4-23           Stage1-01 ... Stage1-20: twenty stack designs of targets and scenery blocks
  24 World1      the play scene: round controller, spawner, throw tray, ground, aim surface

Script fields follow the game's behaviours (IlvarGame.dll), so the folder is built with
`ilvar-databuilder --managed <build>/Data/Managed`. Run this script again after changing it:

    python3 Tools/databuilder/examples/demo/make_demo.py
"""

import json
import os

# Texts the game's scripts fix (tags, layers, names); the scene must use the same.
TAGS = ["Projectile", "Scenery", "SceneryGlass", "Ground", "Fader", "PageWon", "PageLost", "PageLostEndless", "PageTutorial",
        "Magnetic", "SpendsTarget"]
LAYERS = {8: "Buttons", 9: "Props", 10: "Backdrop", 11: "Projectiles", 12: "AimSurface"}
STAGE_ROOT = "Stage"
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
SCENES = ["Boot", "Menu", "Loading", "Director"] + ["Stage1-%02d" % n for n in range(1, 21)] + ["World1"]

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


def boot_scene(main):
    """Scene 0: the boot sequence and the objects kept from it."""
    managers(main)
    main.add("RenderSettings", {"m_AmbientLight": [0.3, 0.3, 0.35, 1]}, 19)
    kept = main.game_object("Game")
    main.behaviour(kept, "GameSettings", {
        "Worlds": [{"SceneName": "World1", "NameKey": "world_1", "StarsToUnlock": 0, "TimeBudget": 300, "Available": True}],
        "LowEndGenerations": [], "TutorialsOn": False, "TuningValue": 1000.0, "RegularWorlds": 4})
    main.behaviour(kept, "GameKeys")
    main.behaviour(kept, "DataPaths")
    main.behaviour(kept, "ServiceManager")
    store = main.game_object("Store")
    main.behaviour(store, "StoreListener")
    share = main.game_object("Share")
    main.behaviour(share, "SocialShare")
    autoplay = main.game_object("Autoplayer")
    main.behaviour(autoplay, "Autoplayer", None, "IlvarAutoplay", "IlvarAutoplay.dll")
    boot = main.game_object("Boot")
    main.behaviour(boot, "BootSequence")


def world_scene(scene):
    """The play scene."""
    scene.add("RenderSettings", {"m_AmbientLight": [0.3, 0.3, 0.35, 1]})
    light(scene)
    fader = scene.game_object("Fader", tag=tag("Fader"))
    scene.behaviour(fader, "ScreenFade", namespace="IlvarGame.Presentation")
    # The ground the projectiles lie on; the stacks stand on platforms of their own, over nothing,
    # so that a knocked target falls.
    ground = scene.block("Ground", (0, -0.5, 0), (8, 1, 6), layer=10)
    scene.find(ground[0])["fields"]["m_Tag"] = tag("Ground")
    # Throws fly to halfway between the ball and the aim point: the surface stands twice as far as
    # the stacks.
    aim = scene.block("AimSurface", (0, 5, 2 * STACK_Z), (80, 40, 0.1), layer=12, visible=False, trigger=True)
    marker = scene.game_object("AimMarker", (0, 0, 8))
    tray = scene.game_object("ThrowTray", (0, 0, -1))
    ball = projectile_prefab()
    kinds = special_projectiles()
    # The ball on display ahead of the throws, off their paths, which the shop replaces with the bought kind (on the
    # backdrop layer, so that a bought bomb in its place is not set off by it).
    shop_ball = scene.game_object("ShopBall", (-2.0, 0.5, 1.0), layer=10)
    scene.component(shop_ball, "SphereCollider", {"m_Radius": 0.5})
    scene.component(shop_ball, "Rigidbody", {"m_Mass": 2})
    scene.component(shop_ball, "MeshFilter", {"m_Mesh": SPHERE})
    scene.component(shop_ball, "MeshRenderer", {"m_Enabled": True, "m_Materials": [DIFFUSE]})
    shop_prop = scene.behaviour(shop_ball, "PhysicsProp", {"Points": 0, "NeverReports": True})
    tray_behaviour = scene.behaviour(tray, "EdgeDropper", {"Prefabs": [ball], "UseNamedRequests": True})
    spawner = scene.game_object("Spawner")
    scene.behaviour(spawner, "Spawner")

    round_object = scene.game_object("Round")
    scene.behaviour(round_object, "RoundController", {
        "throwTray": tray_behaviour, "aimSurface": aim[0], "aimMarker": marker[0], "ignoredObjectA": ground[0],
        "projectileKinds": [{"Prefab": ball, "Price": 0}],
        "replacementKinds": [{"Prefab": ball, "Price": 0}] + [{"Prefab": prefab, "Price": price} for _, prefab, price in kinds],
        "shopProjectile": shop_prop,
        "launchPositions": LAUNCH_POSITIONS, "launchForce": 0.0, "splashLineHeight": -3.0})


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


# The shop's projectile kinds: (name, prefab, price in credits); the run's knocked targets pay for one.
SHOP_PRICES = {"Bomb": 8, "Magnet": 6, "Collector": 6}


def effect_prefab(name):
    """A short-lived effect object of the shared assets (a small sphere)."""
    shared = FILES[SHARED]
    effect = shared.game_object(name, scale=(0.3, 0.3, 0.3))
    shared.component(effect, "MeshFilter", {"m_Mesh": SPHERE})
    shared.component(effect, "MeshRenderer", {"m_Enabled": True, "m_Materials": [DIFFUSE]})
    return {"file": SHARED, "local": effect[0]}


def special_projectiles():
    """The bomb, the magnet and the collector: the ball's body with their own behaviour."""
    shared = FILES[SHARED]
    made = []
    explosion = effect_prefab("Explosion")
    sparkle = effect_prefab("CollectSparkle")
    fields = {
        "Bomb": ("BombProjectile", {"ExplosionPrefab": explosion}),
        "Magnet": ("MagnetProjectile", {"PullRadius": 3.0, "PullStrength": 20.0}),
        "Collector": ("CollectorProjectile", {"CollectRadius": 2.5, "CollectEffectPrefab": sparkle, "ImpactEffectPrefab": explosion}),
    }
    for name in ("Bomb", "Magnet", "Collector"):
        behaviour, extra = fields[name]
        body = shared.game_object(name, layer=11, tag=tag("Projectile"))
        shared.component(body, "SphereCollider", {"m_Radius": 0.5})
        shared.component(body, "Rigidbody", {"m_Mass": 2})
        shared.component(body, "MeshFilter", {"m_Mesh": SPHERE})
        shared.component(body, "MeshRenderer", {"m_Enabled": True, "m_Materials": [DIFFUSE]})
        shared.component(body, "AudioSource", {"m_Enabled": True})
        behaviour_fields = {"Points": 0}
        behaviour_fields.update(extra)
        shared.behaviour(body, behaviour, behaviour_fields)
        made.append((name, {"file": SHARED, "local": body[0]}, SHOP_PRICES[name]))
    return made


def crate_prefab():
    """A small crate of the shared assets that launchers fire and cyclers swap in."""
    if "crate" in PREFABS:
        return PREFABS["crate"]
    shared = FILES[SHARED]
    crate = shared.game_object("LaunchedCrate", scale=(0.4, 0.4, 0.4), layer=9)
    shared.component(crate, "BoxCollider", {"m_Size": [1, 1, 1]})
    shared.component(crate, "Rigidbody", {"m_Mass": 1})
    shared.component(crate, "MeshFilter", {"m_Mesh": CUBE})
    shared.component(crate, "MeshRenderer", {"m_Enabled": True, "m_Materials": [DIFFUSE]})
    shared.behaviour(crate, "PhysicsProp", {"Points": 10})
    PREFABS["crate"] = {"file": SHARED, "local": crate[0]}
    return PREFABS["crate"]


PREFABS = {}


# Menu page kinds and button actions.
KIND_MAIN, KIND_WORLDS, KIND_LEVELS, KIND_OPTIONS = 1, 2, 3, 8
ACTION_FLY, ACTION_ENTER_WORLD, ACTION_BACK, ACTION_LEVEL, ACTION_RESET, ACTION_TOGGLE = 8, 3, 6, 7, 4, 10
ACTION_ENDLESS_WORLD = 30
MENU_OFFSET = [0, 0, -3]


def menu_scene(scene):
    """The 3D menu: every page a place the camera flies to, 5 units in front of it (8 with the
    pages' offset)."""
    light(scene)
    director = scene.game_object("Director")
    camera = scene.game_object("Main Camera", (0, 0, -8), tag=MAIN_CAMERA_TAG)
    scene.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.2, 0.3, 0.5, 1],
                                       "field of view": 60, "near clip plane": 0.3, "far clip plane": 200})
    scene.component(camera, "AudioListener", {"m_Enabled": True})
    scene.behaviour(camera, "CameraPan", namespace="IlvarGame.Presentation")
    pages_root = scene.game_object("Pages")
    pages = {}

    def page(name, kind, position):
        owner = scene.game_object(name, position, parent=pages_root)
        pages[name] = (owner, scene.behaviour(owner, "MenuPage", {"PageKind": kind, "OffsetShort": MENU_OFFSET, "OffsetTall": MENU_OFFSET}))
        return owner

    def button(parent, name, action, offset, destination=None, value=0, size=(1.0, 0.6, 0.2)):
        owner = scene.block(name, offset, size, parent=parent, layer=8)
        fields = {"Action": action, "Value": value}
        if destination is not None:
            fields["DestinationPage"] = pages[destination][1]
        scene.behaviour(owner, "MenuButton", fields)
        return owner

    main = page("MainPage", KIND_MAIN, (0, 0, 0))
    worlds = page("WorldPage", KIND_WORLDS, (30, 0, 0))
    levels = page("LevelPage", KIND_LEVELS, (60, 0, 0))
    options = page("OptionsPage", KIND_OPTIONS, (0, -30, 0))
    for name, back in (("WorldPage", "MainPage"), ("LevelPage", "WorldPage"), ("OptionsPage", "MainPage")):
        scene.find(pages[name][1])["fields"]["BackPage"] = pages[back][0][0]

    button(main, "Play", ACTION_FLY, (0, 1, 0), "WorldPage", size=(2.0, 0.8, 0.2))
    button(main, "Options", ACTION_FLY, (0, 0, 0), "OptionsPage", size=(2.0, 0.6, 0.2))
    # Inert buttons, knocked loose by name; they tumble and come back with the page.
    for n in range(3):
        button(main, "Brick%d" % (n + 1), 0, (n - 1, -1.2, 0), size=(0.8, 0.4, 0.2))
    # Bodies a finger pushes, on a ledge below the buttons.
    scene.block("Ledge", (0, -2.4, 0), (4, 0.2, 1), parent=main)
    for n in range(2):
        body = scene.block("Crate%d" % (n + 1), (n * 1.2 - 0.6, -2.0, 0), (0.5, 0.5, 0.5), parent=main, body=True, layer=9)
        scene.component(body, "AudioSource", {"m_Enabled": True})
        scene.behaviour(body, "SoundPlayer", namespace="IlvarGame.Presentation")
        scene.behaviour(body, "TapPushBody")
    # A track that the finger drags up, carrying a ball.
    track = scene.game_object("Track", (2.2, -2.0, 0), parent=main)
    rider = scene.block("Rider", (0, 0.3, 0), (0.3, 0.3, 0.3), parent=track, body=True, layer=9)
    handle = scene.block("TrackHandle", (2.2, 0, 0.2), (0.6, 5, 0.1), parent=main, visible=False, trigger=True)
    handle_collider = scene.find(handle[0])["fields"]["m_Component"][1]
    scene.behaviour(track, "DragTrack", {"handle": handle_collider, "range": 3.0, "minOffset": 0.0, "kickSpeed": 2.0,
                                         "cruiseSpeed": 0.2, "resetOffset": 0.0})
    assert rider

    # A card per world; its button enters the world (the level page is placed above the card).
    card = scene.game_object("WorldCard1", (0, 0, 0), parent=worlds)
    enter = button(card, "EnterWorld1", ACTION_ENTER_WORLD, (0, 0.5, 0), "LevelPage", value=1, size=(2.0, 1.0, 0.2))
    enter_button = scene.find(enter[0])["fields"]["m_Component"][-1]
    # World 1's endless run, below its card.
    button(card, "EndlessWorld1", ACTION_ENDLESS_WORLD, (0, -0.6, 0), value=1, size=(2.0, 0.6, 0.2))
    scene.behaviour(card, "WorldPanel", {"Buttons": [enter_button]})
    button(worlds, "WorldBack", ACTION_BACK, (0, -1.5, 0), "MainPage")

    for n in range(20):
        column, row = n % 4, n // 4
        button(levels, "Level%02d" % (n + 1), ACTION_LEVEL, ((column - 1.5) * 1.2, 1.6 - row * 0.8, 0), value=n + 1,
               size=(1.0, 0.6, 0.2))
    button(levels, "LevelBack", ACTION_BACK, (0, -2.6, 0), "WorldPage")

    for n, (name, kind) in enumerate((("SoundToggle", 1), ("MusicToggle", 2), ("CloudToggle", 5))):
        toggle = button(options, name, ACTION_TOGGLE, (0, 1.2 - n * 0.8, 0), size=(1.6, 0.6, 0.2))
        on = scene.game_object(name + "On", (0.5, 0, -0.15), parent=toggle)
        off = scene.game_object(name + "Off", (-0.5, 0, -0.15), parent=toggle)
        scene.behaviour(toggle, "OptionToggle", {"onObject": on[0], "offObject": off[0], "optionKind": kind, "state": kind != 5})
    button(options, "Reset", ACTION_RESET, (0, -1.2, 0), size=(1.6, 0.6, 0.2))
    button(options, "OptionsBack", ACTION_BACK, (0, -2.2, 0), "MainPage")

    scene.behaviour(director, "GameDirector", {"CameraObject": camera[0], "CurrentPage": pages["MainPage"][1],
                                               "WorldPage": pages["WorldPage"][1], "LevelPage": pages["LevelPage"][1]})
    scene.component(director, "AudioSource", {"m_Enabled": True})


def loading_scene(scene):
    camera = scene.game_object("Loading Camera", tag=MAIN_CAMERA_TAG)
    scene.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]})
    banner = scene.game_object("LoadingBanner")
    text = scene.component(banner, "GUIText", {"m_Enabled": True, "m_Text": "Loading"})
    scene.behaviour(banner, "LoadingBanner", {"titleKey": "", "label": text})


# The result card's clip: the count of three lines and three stars is over well within it.
RESULT_CLIP_SECONDS = 3.5

# Button actions of the director's page kinds.
KIND_PLAY, KIND_PAUSE, KIND_WON, KIND_LOST, KIND_SHOP = 4, 5, 6, 7, 13
ACTION_PAUSE, ACTION_RESTART, ACTION_QUIT, ACTION_RESUME, ACTION_NEXT, ACTION_BUY = 11, 4, 5, 6, 16, 20
ACTION_ENDLESS = 30


def director_scene(scene):
    director = scene.game_object("Director")
    # Under the director: a round that starts again replaces the director's scene, camera included.
    camera = scene.game_object("Main Camera", (0, 2.5, -5), parent=director, tag=MAIN_CAMERA_TAG)
    # Ten degrees down onto the stacks.
    scene.find(camera[1])["fields"]["m_LocalRotation"] = [0.0871557, 0, 0, 0.9961947]
    scene.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.35, 0.5, 0.75, 1],
                                       "field of view": 60, "near clip plane": 0.3, "far clip plane": 200})
    scene.component(camera, "AudioListener", {"m_Enabled": True})
    scene.behaviour(camera, "CameraPan", namespace="IlvarGame.Presentation")

    def page(name, kind, position, tag=0, back=None):
        owner = scene.game_object(name, position, parent=director, tag=tag)
        fields = {"PageKind": kind, "OffsetTall": [0, 0, 0]}
        if back is not None:
            fields["BackPage"] = back
        pages[name] = scene.behaviour(owner, "MenuPage", fields)
        return owner

    pages = {}

    def button(page_object, name, action, offset, destination=None, value=0):
        owner = scene.block(name, offset, (1.2, 0.5, 0.2), parent=page_object, layer=8)
        fields = {"Action": action, "Value": value}
        if destination is not None:
            fields["DestinationPage"] = pages[destination]
        scene.behaviour(owner, "MenuButton", fields)
        return owner

    play = page("PlayPage", KIND_PLAY, (0, 2.5, 0))
    pause = page("PausePage", KIND_PAUSE, (0, 30, 0), back=play[0])
    won = page("WonPage", KIND_WON, (30, 30, 0), tag=tag("PageWon"))
    lost = page("LostPage", KIND_LOST, (-30, 30, 0), tag=tag("PageLost"))
    lost_endless = page("LostPageEndless", KIND_LOST, (-60, 30, 0), tag=tag("PageLostEndless"))
    shop = page("ShopPage", KIND_SHOP, (60, 30, 0), back=play[0])
    play_page = pages["PlayPage"]
    # Seven units in front of the camera, within its view (60 degrees high, tilted ten down).
    button(play, "Pause", ACTION_PAUSE, (1.0, 1.6, 2), destination="PausePage")
    button(pause, "Resume", ACTION_RESUME, (0, 0.8, 2))
    button(pause, "Quit", ACTION_QUIT, (0, -0.2, 2))
    button(won, "Next", ACTION_NEXT, (0.8, -0.6, 2))
    button(won, "WonRestart", ACTION_RESTART, (-0.8, -0.6, 2))
    button(lost, "Restart", ACTION_RESTART, (0, 0.8, 2))
    button(lost, "LostQuit", ACTION_QUIT, (0, -0.2, 2))
    button(lost_endless, "EndlessRestart", ACTION_RESTART, (-0.8, -0.6, 2))
    button(lost_endless, "EndlessQuit", ACTION_QUIT, (0.8, -0.6, 2))
    button(won, "WonQuit", ACTION_QUIT, (0, -1.2, 2))
    # The shop: opened from the play page (which pauses the round), one button per kind for sale.
    button(play, "Shop", ACTION_PAUSE, (-1.0, 1.6, 2), destination="ShopPage")
    for n, name in enumerate(("Bomb", "Magnet", "Collector")):
        button(shop, "Buy" + name, ACTION_BUY, ((n - 1) * 1.3, 0.5, 2), value=n + 2)
    endless_card(scene, lost_endless)

    card = scene.block("ResultCard", (0, 1.0, 3), (3, 1.2, 0.1), parent=won)
    stars = []
    for n in range(3):
        slot = scene.game_object("Star%d" % (n + 1), (n - 1, 1, 0), parent=card)
        scene.game_object("Lit", parent=slot)
        scene.game_object("Unlit", parent=slot)
        stars.append(scene.behaviour(slot, "StarSlot"))
    scene.behaviour(card, "StageResultPanel", {"Stars": stars, "PhasePush": 0.0, "StarPush": 0.0, "ExtraPush": 0.0})
    # Shown with the page: the card's clip shows the result at once and plays the intro once the
    # count and the stars are through (its one curve holds a child still, so the clip has a length).
    scene.game_object("Glint", parent=card)
    still = {"m_Curve": [{"time": t, "value": [0, 0, 0], "inSlope": [0, 0, 0], "outSlope": [0, 0, 0]} for t in (0, RESULT_CLIP_SECONDS)],
             "m_PreInfinity": 2, "m_PostInfinity": 2}
    clip = scene.add("AnimationClip", {"m_Name": "ResultCard", "m_SampleRate": 30, "m_WrapMode": 1,
                                       "m_PositionCurves": [{"path": "Glint", "curve": still}],
                                       "m_Events": [{"time": 0.0, "functionName": "Show", "data": ""},
                                                    {"time": RESULT_CLIP_SECONDS - 0.5, "functionName": "PlayIntro", "data": ""}]})
    scene.component(card, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": False})
    scene.behaviour(card, "PageShownAnimation", namespace="IlvarGame.Presentation")

    labels = []
    score_panel = scene.game_object("ScorePanel", parent=play)
    score_line = scene.game_object("ScoreLine", parent=score_panel)
    for name in ("ScoreLabel", "ScoreShadowLabel"):
        label = scene.game_object(name, (0, 4.6, 2), parent=score_line)
        labels.append(scene.behaviour(label, "TextLabel", namespace="IlvarGame.Presentation"))

    scene.behaviour(director, "GameDirector", {"CameraObject": camera[0], "CurrentPage": play_page, "PlayPage": play_page,
                                               "ShopPage": pages["ShopPage"],
                                               "ScoreLabel": labels[0], "ScoreShadowLabel": labels[1], "BounceDuration": 1.0})
    scene.component(director, "AudioSource", {"m_Enabled": True})


def result_clip(scene, name, seconds):
    """The clip a result card's page plays on arrival: Show at once, PlayIntro once the counts are
    through (its one curve holds the card's glint still, so the clip has a length)."""
    still = {"m_Curve": [{"time": t, "value": [0, 0, 0], "inSlope": [0, 0, 0], "outSlope": [0, 0, 0]} for t in (0, seconds)],
             "m_PreInfinity": 2, "m_PostInfinity": 2}
    return scene.add("AnimationClip", {"m_Name": name, "m_SampleRate": 30, "m_WrapMode": 1,
                                       "m_PositionCurves": [{"path": "Glint", "curve": still}],
                                       "m_Events": [{"time": 0.0, "functionName": "Show", "data": ""},
                                                    {"time": seconds - 0.5, "functionName": "PlayIntro", "data": ""}]})


# The endless card's count of a score of up to a few thousand (4 s at most) and of a new best.
ENDLESS_CLIP_SECONDS = 5.5


def endless_card(scene, page_object):
    card = scene.block("EndlessCard", (0, 1.0, 3), (3, 1.2, 0.1), parent=page_object)
    scene.component(card, "AudioSource", {"m_Enabled": True})
    labels = {}
    for name, position in (("EndlessScore", (0, 0.3, -0.1)), ("EndlessBest", (0, -0.2, -0.1))):
        line = scene.game_object(name + "Line", position, parent=card)
        label = scene.game_object(name, parent=line)
        scene.component(label, "TextMesh", {"m_Text": "0"})
        labels[name] = scene.behaviour(label, "TextLabel", namespace="IlvarGame.Presentation")
    badge = scene.game_object("EndlessNewBest", (1.2, 0.4, -0.1), parent=card)
    scene.game_object("Glint", parent=card)
    clip = result_clip(scene, "EndlessCard", ENDLESS_CLIP_SECONDS)
    scene.component(card, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": False})
    scene.behaviour(card, "EndlessResultPanel", {"ScoreLabel": labels["EndlessScore"], "BestLabel": labels["EndlessBest"],
                                                 "NewBestBadge": badge[0]})
    scene.behaviour(card, "PageShownAnimation", namespace="IlvarGame.Presentation")


# Stack designs: each row of a design, bottom first, is a string of cells: "T" a target block,
# "B" a scenery block, "." a gap. Blocks are 0.6 units; a design stands 8 units ahead.
DESIGNS = [
    ["TTT"],
    ["TTT", ".T."],
    # 1-03 to 1-07 stand beside their special props (SPECIALS) and are cleared by three throws;
    # 1-08 is the stack the bought bomb clears.
    ["TTT", ".T."],
    ["TTT"],
    ["TTT", ".T."],
    ["TTT"],
    ["TTT", ".T."],
    ["TTTT"],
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
    # The last level repeats the second's stack, which three throws clear: a world can be finished by play.
    ["TTT", ".T."],
]
BLOCK = 0.6
# Where the round puts the three projectiles of a stage, on the ground in front of the camera.
LAUNCH_POSITIONS = [[-1.0, 0.5, 0.0], [0.0, 0.5, 0.0], [1.0, 0.5, 0.0]]
STACK_Z = 8.0


def stage_scene(scene, number, design):
    root = scene.game_object(STAGE_ROOT)
    targets = sum(row.count("T") for row in design)
    # Points of 100 a target: three stars for every target down.
    scene.behaviour(root, "StageInfo", {"oneStarScore": 100 * max(1, targets // 3), "twoStarScore": 100 * max(1, (2 * targets) // 3),
                                        "threeStarScore": 100 * targets, "parTime": 20.0, "bonusThreshold": 500})
    zone = scene.block("LaunchZone", (0, 2, 2), (30, 10, 0.5), parent=root, visible=False, trigger=True)
    scene.behaviour(zone, "LaunchZone")
    width = max(len(row) for row in design)
    scene.block("Platform", (0, -0.5, STACK_Z), (width * BLOCK + 0.4, 1, BLOCK + 0.4), parent=root, layer=10)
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
    for special in SPECIALS.get(number, []):
        special(scene, root)


def side_platform(scene, root, name, x, width=1.2):
    """A platform of its own beside the stack, at the stack's depth."""
    scene.block(name + "Platform", (x, -0.5, STACK_Z), (width, 1, BLOCK + 0.4), parent=root, layer=10)


def pieces(scene, owner, count, behaviour=None, body=True):
    """Hidden parts under a breakable prop, each with its own body and collider."""
    made = []
    for n in range(count):
        piece = scene.block("Piece%d" % n, (0, (n - (count - 1) / 2.0) * 0.3, 0), (1, 0.45, 1), parent=owner, body=body)
        if behaviour:
            scene.behaviour(piece, behaviour)
        made.append(piece)
    return made


def shatter_vase(scene, root):
    side_platform(scene, root, "Vase", -2.4)
    vase = scene.block("Vase", (-2.4, 0.3, STACK_Z), (0.5, 0.6, 0.5), parent=root, body=True, layer=9)
    scene.component(vase, "AudioSource", {"m_Enabled": True})
    pieces(scene, vase, 2, "BreakPiece")
    scene.behaviour(vase, "ShatterProp", {"Points": 20, "BreakSpeed": 6.0})


def centre_panel(scene, root):
    panel = scene.block("CentrePanel", (2.6, 1.6, STACK_Z + 1), (1.6, 1.6, 0.1), parent=root, body=True, layer=9)
    broken = scene.game_object("BrokenPanel", parent=panel)
    scene.component(broken, "BoxCollider", {"m_Size": [1, 1, 0.5]})
    pieces(scene, panel, 2)
    scene.behaviour(panel, "CenterBreakProp", {"BrokenVersion": broken[0]})
    scene.find(scene.find(panel[0])["fields"]["m_Component"][-2])["fields"]["m_IsKinematic"] = True


def barrels(scene, root):
    for x in (-2.2, 2.2):
        side_platform(scene, root, "Barrel%d" % x, x)
        barrel = scene.block("Barrel", (x, 0.35, STACK_Z), (0.5, 0.7, 0.5), parent=root, body=True, layer=9)
        scene.behaviour(barrel, "PhysicsProp", {"Points": 0})
        scene.behaviour(barrel, "ExplosiveProp", {"Points": 100})


def bonus_target(scene, root):
    side_platform(scene, root, "Bonus", 3.6)
    target = scene.block("BonusTarget", (3.6, 0.3, STACK_Z), (0.6, 0.6, 0.6), parent=root, body=True, layer=9)
    scene.behaviour(target, "PhysicsProp", {"Points": 0})
    scene.behaviour(target, "ScoreTarget", {"Scores": True, "Bonus": 100})


def slow_motion(scene, root):
    # Behind the stack: a ball that knocks through it hard enough slows the round for a second.
    wall = scene.block("SlowWall", (0, 1, STACK_Z + 1.5), (3, 2, 0.2), parent=root, layer=10)
    scene.behaviour(wall, "SlowMotionTrigger", {
        "TimeCurve": {"m_Curve": [{"time": 0.0, "value": 0.35, "inSlope": 0, "outSlope": 0},
                                  {"time": 1.0, "value": 0.35, "inSlope": 0, "outSlope": 0}],
                      "m_PreInfinity": 2, "m_PostInfinity": 2},
        "Duration": 1.0, "Chance": 0.2})


def carrier(scene, root):
    points = []
    for n, y in enumerate((0.5, 2.5)):
        points.append(scene.game_object("CarrierStop%d" % n, (3.4, y, STACK_Z), parent=root)[0])
    lift = scene.block("Carrier", (3.4, 0.5, STACK_Z), (1.0, 0.2, 1.0), parent=root, body=True, layer=9)
    scene.find(scene.find(lift[0])["fields"]["m_Component"][-1])["fields"]["m_IsKinematic"] = True
    rider = scene.block("CarriedCrate", (0, 2.0, 0), (0.3, 2.0, 0.3), parent=lift, body=True, layer=9)
    scene.behaviour(rider, "CarriedBody")
    scene.behaviour(lift, "CarrierProp", {"Waypoints": points, "MotionType": 2, "RepeatMode": 2, "Speed": 1.0})


def launcher(scene, root):
    muzzle = scene.game_object("Launcher", (-3.4, 0.2, STACK_Z), parent=root)
    scene.behaviour(muzzle, "PropLauncher", {"Prefabs": [crate_prefab()], "AutoStart": True, "StartDelay": 1.0,
                                             "RepeatCount": 2, "RepeatInterval": 2.0, "MinTilt": -10.0, "MaxTilt": 10.0})


def cycler(scene, root):
    side_platform(scene, root, "Cycler", 3.0)
    holder = scene.game_object("Cycler", (3.0, 0.3, STACK_Z), parent=root)
    scene.block("CyclerModel", (0, 0, 0), (0.4, 0.4, 0.4), parent=holder, body=True, layer=9)
    scene.behaviour(holder, "ModelCycler", {"Models": [{"Prefab": crate_prefab()}]})


def switch_and_conveyor(scene, root):
    belt = scene.game_object("ConveyorMachine", (0, -1.5, STACK_Z), parent=root)
    scene.component(belt, "AudioSource", {"m_Enabled": True})
    volume = scene.block("Belt", (0, 0, 0), (6, 1, 2), parent=belt, visible=False, trigger=True)
    conveyor = scene.behaviour(volume, "ConveyorBelt", {"RunOnStart": False, "Speed": 2.0})
    assert conveyor
    # Behind the stack: a ball that goes through it flips the switch, which starts the belt.
    switch = scene.block("Switch", (0, 1, STACK_Z + 1.5), (3, 2, 0.2), parent=root, layer=10)
    scene.component(switch, "AudioSource", {"m_Enabled": True})
    scene.behaviour(switch, "TriggerSwitch", {"Targets": [volume[0]], "ActivatorTag": "Projectile"})


def score_zone(scene, root):
    # Below the platform: what falls through it is cashed in once more.
    zone = scene.block("ScoreZone", (0, -3, STACK_Z), (8, 1, 3), parent=root, visible=False, trigger=True)
    scene.behaviour(zone, "ScoreZone")


# The special props of the levels, by level number.
SPECIALS = {
    3: [shatter_vase, centre_panel],
    4: [barrels, bonus_target],
    5: [slow_motion, carrier],
    6: [launcher, cycler],
    7: [switch_and_conveyor, score_zone],
    9: [barrels, shatter_vase],
    10: [carrier, bonus_target],
    11: [launcher, score_zone],
}


FILES = {}


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    FILES[SHARED] = File(SHARED, 1000)
    main_data = File("mainData", 20)
    boot_scene(main_data)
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
    world = File("level%d" % (len(SCENES) - 2))
    world_scene(world)
    scenes.append(world)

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
