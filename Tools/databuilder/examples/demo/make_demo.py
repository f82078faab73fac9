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

import hashlib
import json
import math
import os

# Texts the game's scripts fix (tags, layers, names); the scene must use the same.
TAGS = ["Projectile", "Scenery", "SceneryGlass", "Ground", "Fader", "PageWon", "PageLost", "PageLostEndless", "PageTutorial",
        "Magnetic", "SpendsTarget", "Lit", "ShowcaseTop"]
# The rigid body constraint that holds a body where it lies (every position and rotation axis).
FREEZE_ALL = 126
LAYERS = {8: "Buttons", 9: "Props", 10: "Backdrop", 11: "Projectiles", 12: "AimSurface", 15: "ScreenCover"}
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
SCENES = (["Boot", "Menu", "Loading", "Director"] + ["Stage1-%02d" % n for n in range(1, 21)] + ["World1", "World2"] +
          ["Stage2-%02d" % n for n in range(1, 21)])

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
    main.add("ResourceManager", {"m_Container": [[path, {"file": SHARED, "local": local}] for path, local in RESOURCES]}, 14)


def light(scene):
    sun = scene.game_object("Sun")
    scene.find(sun[1])["fields"]["m_LocalRotation"] = [0.4460149, 0.2295753, -0.1195093, 0.8567867]
    return scene.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": [1, 0.96, 0.9, 1], "m_Intensity": 0.5})


def lighting(scene, sun, number):
    """The play scene's lighting moods (the presets of LIGHTING_MOODS, each with its light probes'
    coefficients and its sky texture) and the controller's transitions: each level's moves from
    the cool dusk to the level's mood as its round begins (LEVEL_MOODS), and the slow motion's
    quick ease to the dusk and back."""
    controller = scene.game_object("Lighting")
    holder = scene.game_object("Presets", parent=controller)
    presets = {}
    for name, mood in LIGHTING_MOODS.items():
        owner = scene.game_object(name, parent=holder)
        presets[name] = scene.behaviour(owner, "LightingPreset", {
            "lightColor": mood["light"], "lightIntensity": mood["intensity"], "ambientColor": mood["ambient"],
            "materialColor": [0.5, 0.5, 0.5, 1], "secondColor": mood["ambient"], "effectTint": mood["tint"],
            "lightTexturePath": LIGHT_TEXTURE_PATH + name.lower()}, namespace="IlvarGame.Presentation")
    ease = scene.game_object("Ease", parent=controller)
    source = scene.behaviour(ease, "LightingTransitionSource", {
        "duration": 0.4, "curve": {"m_Curve": [{"time": 0.0, "value": 0.0, "inSlope": 0, "outSlope": 0},
                                               {"time": 1.0, "value": 1.0, "inSlope": 0, "outSlope": 0}],
                                   "m_PreInfinity": 2, "m_PostInfinity": 2}}, namespace="IlvarGame.Presentation")
    moods = LEVEL_MOODS[number]
    entries = [{"name": LEVEL_RISE_CURVE, "targetPresetName": mood, "previousPresetName": "Dusk", "duration": LEVEL_RISE_SECONDS,
                "wrapMode": 1} for mood in moods]
    # The controller starts ahead of the companion camera, which hands it its textures.
    behaviour = scene.behaviour(controller, "LightingController", {"mainLight": sun, "transitionSources": [source], "wrapMode": 1,
                                                                   "fallbackPreset": presets["Day"], "lightEnabled": True,
                                                                   "presetEntries": entries},
                                namespace="IlvarGame.Presentation")
    scene.find(behaviour)["fields"]["effectCamera"] = effect_cameras(scene)
    light_probes(scene, number)


# The options of the four quality levels, lowest first: the engine's quality level, the effects
# each affords, and the frame rate and physics steps. The best (the start-up default, which no
# device of this host changes) keeps the engine's own level and its two pixel lights, so the
# game plays as the options' defaults have it.
QUALITY_OPTIONS = [
    {"level": 0, "qualityLevelIndex": 0, "effectCameras": False, "effectTextureSize": 128, "effectUpdateInterval": 2,
     "lightingBlend": False, "particleEffects": False, "debrisEffects": False, "maximumLOD": 200, "targetFrameRate": 30,
     "pixelLightCount": 0, "sceneryObject": False, "sceneryObjects": False, "impactEffects": False,
     "fixedTimeStep": 0.0166667, "fineFixedTimeStep": 0.008},
    {"level": 1, "qualityLevelIndex": 2, "effectUpdateInterval": 1, "debrisEffects": False, "maximumLOD": 400,
     "targetFrameRate": 30, "pixelLightCount": 1, "sceneryObjects": False, "fixedTimeStep": 0.0111111, "fineFixedTimeStep": 0.005},
    {"level": 2, "qualityLevelIndex": 3, "pixelLightCount": 1},
    {"level": 3, "qualityLevelIndex": 3, "pixelLightCount": 2},
]


def device_quality(main, kept):
    """The quality table on the kept game object: every option starts from the defaults of an
    option (the table's layout) with the level's own values over them."""
    defaults = {"level": 0, "qualityLevelIndex": 1, "overlayEffect": False, "effectCameras": True, "effectTextureSize": 256,
                "effectUpdateInterval": 0, "renderingPath": 1, "lightingBlend": True, "spareToggleA": True,
                "particleEffects": True, "debrisEffects": True, "maximumLOD": 1000, "targetFrameRate": 60, "pixelLightCount": 0,
                "sceneryObject": True, "spareToggleB": True, "sceneryObjects": True, "impactEffects": True,
                "fixedTimeStep": 0.0083333, "fineFixedTimeStep": 0.004}
    options = [dict(defaults, **option) for option in QUALITY_OPTIONS]
    main.behaviour(kept, "DeviceQuality", {"qualityOptions": options, "defaultLevel": 3}, namespace="IlvarGame.Presentation")


def boot_scene(main):
    """Scene 0: the boot sequence and the objects kept from it."""
    managers(main)
    main.add("RenderSettings", {"m_AmbientLight": [0.3, 0.3, 0.35, 1]}, 19)
    kept = main.game_object("Game")
    # Each world plays its own stage family, named by the world's number ("Stage2-01").
    main.behaviour(kept, "GameSettings", {
        "Worlds": [{"SceneName": "World1", "NameKey": "world_1", "StarsToUnlock": 0, "TimeBudget": 300, "Available": True},
                   {"SceneName": "World2", "NameKey": "world_2", "StarsToUnlock": WORLD2_STARS, "TimeBudget": 300, "Available": True}],
        "LowEndGenerations": [], "TutorialsOn": True, "TuningValue": 1000.0, "RegularWorlds": 4})
    LOCALIZED.append(kept)
    device_quality(main, kept)
    main.behaviour(kept, "GameKeys")
    main.behaviour(kept, "DataPaths")
    main.behaviour(kept, "ServiceManager")
    store = main.game_object("Store")
    main.behaviour(store, "StoreListener")
    share = main.game_object("Share")
    main.behaviour(share, "SocialShare", {"shareLink": WEB_ADDRESS, "tweetLink": WEB_ADDRESS, "externalLink": WEB_ADDRESS})
    autoplay = main.game_object("Autoplayer")
    main.behaviour(autoplay, "Autoplayer", None, "IlvarAutoplay", "IlvarAutoplay.dll")
    boot = main.game_object("Boot")
    main.behaviour(boot, "BootSequence")
    # What the screen shows until the menu has loaded: the hint on black.
    camera = main.game_object("Boot Camera")
    main.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]})
    main.component(camera, "GUILayer", {"m_Enabled": True})
    hint_popup(main, boot)


def world_scene(scene, number):
    """The play scene of a world: the round and its throws, and the scenery around the stacks."""
    scene.add("RenderSettings", {"m_AmbientLight": [0.3, 0.3, 0.35, 1]})
    dress_world(scene, number)
    world_effects(scene, number)
    lighting(scene, light(scene), number)
    plain_screen(scene)
    wall_banner(scene)
    slow_motion_tint(scene)
    screen_covers(scene)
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
    # backdrop layer, so that a bought bomb in its place is not set off by it). It is held where it lies: a ball
    # dragged sideways into it, or one rolling back, would knock it off the ground, and the kind bought then
    # took its place far out of sight, its credits spent. What the shop puts there is a free body again.
    shop_ball = scene.game_object("ShopBall", (-2.0, 0.5, 1.0), layer=10)
    scene.component(shop_ball, "SphereCollider", {"m_Radius": 0.5})
    scene.component(shop_ball, "Rigidbody", {"m_Mass": 2, "m_Constraints": FREEZE_ALL})
    scene.component(shop_ball, "MeshFilter", {"m_Mesh": SPHERE})
    scene.component(shop_ball, "MeshRenderer", {"m_Enabled": True, "m_Materials": [DIFFUSE]})
    shop_prop = scene.behaviour(shop_ball, "PhysicsProp", {"Points": 0, "NeverReports": True})
    tray_behaviour = scene.behaviour(tray, "EdgeDropper", {"Prefabs": [ball], "UseNamedRequests": True})
    spawner = scene.game_object("Spawner")
    scene.behaviour(spawner, "Spawner")
    throw_guide(scene)

    round_object = scene.game_object("Round")
    scene.behaviour(round_object, "RoundController", {"hintPrefab": throw_hint_prefab(),
        "throwTray": tray_behaviour, "aimSurface": aim[0], "aimMarker": marker[0], "ignoredObjectA": ground[0],
        "projectileKinds": [{"Prefab": ball, "Price": 0}],
        "replacementKinds": [{"Prefab": ball, "Price": 0}] + [{"Prefab": prefab, "Price": price} for _, prefab, price in kinds],
        "shopProjectile": shop_prop, "impactEffectPrefab": impact_effect_prefab(), "directHitEffectStage": impact_effect_prefab(),
        "bonusEffectPrefab": bonus_effect_prefab(),
        "launchPositions": LAUNCH_POSITIONS, "launchForce": 0.0, "splashLineHeight": -3.0})


def throw_guide(scene):
    """While a ball is held: its flight line (gold, the arc it would fly if let go now) and the
    finger's drag path (white, just in front of the camera)."""
    guide = scene.game_object("ThrowGuide")
    lines = {}
    fade_shader = cover_shaders()[0]
    for name, colour_value, width in (("FlightLine", [1, 0.85, 0.1, 0.9], 0.07), ("DragLine", [1, 1, 1, 0.8], 0.02)):
        # Unlit and drawn over the scene, so the guide shows wherever it passes.
        guide_material = FILES[SHARED].add("Material", {"m_Name": name, "m_Shader": fade_shader,
                                                        "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, colour_value]]}})
        owner = scene.game_object(name, parent=guide)
        lines[name] = scene.component(owner, "LineRenderer", {"m_Enabled": False, "m_Materials": [{"file": SHARED, "local": guide_material}],
                                                              "m_UseWorldSpace": True, "m_Positions": [[0, 0, 0], [0, 0, 0]],
                                                              "m_Parameters": {"startWidth": width, "endWidth": width}})
    scene.behaviour(guide, "ThrowGuide", {"FlightLine": lines["FlightLine"], "DragLine": lines["DragLine"]})


# The back wall behind the stacks, which the flying balls' shadows fall on.
WALL_Z = 12.0


def dress_world(scene, number):
    """The play scene's dressing, kept off the throws' paths: the scene light and its backdrop,
    parallax hills, the back wall, stretch lines, drifting bodies that the camera's moves push,
    a swinging lantern, a scrolling river, popping flowers, a ribbon path with a rider, and
    animated sprite cards."""
    look = WORLD_LOOKS[number - 1]
    sun = scene_light(scene, look[0], look[1] * 0.5, 16.0)
    backdrop = visual(scene, "Backdrop", (0, 6, WALL_Z + 6), (60, 24, 0.2), None, look[3])
    textured(scene, backdrop, "Sky", SKY_TILING)
    scene.find(component_of(scene, sun, "MonoBehaviour"))["fields"]["Backdrop"] = backdrop[0]
    # Parallax: two rows of hills in front of the backdrop, each its own draw queue; the near row
    # has no renderer of its own and hands its number to its hills.
    hills = scene.game_object("Hills", (0, 0, WALL_Z + 4))
    far = visual(scene, "FarHills", (0, -1, 1), (50, 6, 0.2), hills, "Plum")
    near = scene.game_object("NearHills", (0, 0, 0), parent=hills)
    for n in range(5):
        visual(scene, "Hill%d" % n, ((n - 2) * 7.0, -1.0, 0), (4.0, 3.0 + n % 2, 0.2), near, "Green", SPHERE)
    scene.behaviour(hills, "ParallaxLayers", {"Factor": 0.2, "Layers": [far[0], near[0]]})
    wall = visual(scene, "BackWall", (0, 3.5, WALL_Z + 0.15), (16, 9, 0.1), None, "Sand")
    textured(scene, wall, "Wall", WALL_TILING)
    # Stretch lines: two guide lines from the ground's front corners toward the stacks.
    for side in (-1, 1):
        anchor = scene.game_object("StretchLine%d" % (side + 1), (side * 3.6, 0.05, 0.5))
        end = scene.game_object("End", (side * -0.8, 0, 3.0), parent=anchor)
        scene.component(anchor, "LineRenderer", {"m_Enabled": True, "m_Materials": [material("White")], "m_UseWorldSpace": False,
                                                 "m_Positions": [[0, 0, 0], [0, 0, 0]],
                                                 "m_Parameters": {"startWidth": 0.05, "endWidth": 0.05}})
        scene.behaviour(anchor, "StretchLine", {"End": end[0]})
    # Drifting bodies high on the left: the camera's moves push them about.
    for n in range(3):
        body = scene.game_object("Drifter%d" % n, (-4.2 + n * 0.6, 5.2 + (n % 2) * 0.5, 3.0), (0.35, 0.35, 0.35))
        scene.component(body, "SphereCollider", {"m_Radius": 0.5})
        scene.component(body, "Rigidbody", {"m_Mass": 0.2, "m_Drag": 3.0, "m_AngularDrag": 1.0, "m_UseGravity": False, "m_IsKinematic": True})
        scene.component(body, "MeshFilter", {"m_Mesh": SPHERE})
        scene.component(body, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material(("Red", "Gold", "Teal")[n])]})
        scene.behaviour(body, "CameraWakeBody", {"ForceScale": 0.02, "MaxForce": 2.0, "LockZ": True})
    # A lantern on the right that a looping clip shakes every four seconds.
    lantern = visual(scene, "Lantern", (4.4, 5.0, 4.0), (0.4, 0.6, 0.4), None, "Gold")
    shake_clip = still_clip(scene, "LanternShake", 4.0, [(0.0, "Shake")], path="Nothing")
    scene.find(shake_clip)["fields"]["m_WrapMode"] = 2
    scene.component(lantern, "Animation", {"m_Enabled": True, "m_Animation": shake_clip, "m_Animations": [shake_clip],
                                           "m_PlayAutomatically": True})
    scene.behaviour(lantern, "Shaker", {"Amplitude": [0.15, 0.1, 0], "Duration": 1.0,
                                        "AmplitudeCurve": {"m_Curve": [{"time": 0.0, "value": 1.0, "inSlope": 0, "outSlope": -1},
                                                                       {"time": 1.0, "value": 0.0, "inSlope": -1, "outSlope": 0}],
                                                           "m_PreInfinity": 2, "m_PostInfinity": 2}})
    # A river across the front of the ground, its stripes scrolling; and the sky band above the
    # wall, nudged once.
    river = scene.game_object("River", (0, 0.02, -1.6), (7.0, 1.0, 0.8))
    scene.find(river[1])["fields"]["m_LocalRotation"] = [0.7071068, 0, 0, 0.7071068]
    scene.component(river, "MeshFilter", {"m_Mesh": CUBE})
    scene.component(river, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material("River", TEXTURES["Stripes"], (1, 1, 1))]})
    scene.behaviour(river, "TextureScroller", {"Entries": [{"PropertyName": "_MainTex", "Speed": [0.35, 0.1], "MaterialIndex": 0},
                                                           {"PropertyName": "_MainTex", "Speed": [0.5, 0.0], "MaterialIndex": 0,
                                                            "Once": True}]})
    # Flowers along the front edge that pop up as the scene starts.
    for n in range(4):
        flower = visual(scene, "Flower%d" % n, ((n - 1.5) * 2.0, 0.25, -0.9), (0.3, 0.3, 0.3), None, ("Red", "Gold", "Plum", "White")[n], SPHERE)
        scene.behaviour(flower, "PopScaler", {"StartHidden": False})
    # A ribbon path winding across the ground between the balls and the stacks, with a ball
    # riding it back and forth.
    path = scene.game_object("RibbonPath")
    for n, point in enumerate(((-3.6, 0.02, 2.4), (-1.8, 0.02, 3.0), (0.0, 0.02, 2.4), (1.8, 0.02, 3.0), (3.6, 0.02, 2.4))):
        scene.game_object("Node%d" % n, point, parent=path)
    scene.component(path, "MeshFilter", {})
    scene.component(path, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material("Ribbon", TEXTURES["Stripes"], (1, 0.9, 0.6))]})
    path_behaviour = scene.behaviour(path, "SplinePath", {"BuildMeshOnStart": True, "RibbonWidth": 0.3, "SegmentLength": 0.25,
                                                          "UvMode": 1, "TileRect": {"x": 0, "y": 0, "width": 1, "height": 1},
                                                          "MarkerRect": {"x": 0, "y": 0, "width": 0.5, "height": 1}, "MarkerEvery": 4})
    rider = visual(scene, "Rider", (-3.6, 0.02, 2.4), (0.3, 0.3, 0.3), None, "Red", SPHERE)
    scene.behaviour(rider, "SplineFollower", {"Path": path_behaviour, "Speed": 0.08, "PlayOnStart": True,
                                              "Curve": {"m_Curve": [{"time": 0.0, "value": 0.0, "inSlope": 2, "outSlope": 2},
                                                                    {"time": 0.5, "value": 1.0, "inSlope": 0, "outSlope": 0},
                                                                    {"time": 1.0, "value": 0.0, "inSlope": -2, "outSlope": -2}],
                                                        "m_PreInfinity": 2, "m_PostInfinity": 2}})
    # Sprite-sheet cards on the wall: each plays its own run of the sheet's cells.
    sheet = material("SpriteSheet", TEXTURES["SpriteSheet"], (1, 1, 1))
    for n, frames in enumerate(([0, 1, 2, 3], [4, 5, 6, 7], [3, 4])):
        card = scene.game_object("SheetCard%d" % n, (-5.5 + n * 5.5, 6.8, WALL_Z - 0.05))
        scene.component(card, "MeshFilter", {})
        scene.component(card, "MeshRenderer", {"m_Enabled": True, "m_Materials": [sheet]})
        scene.behaviour(card, "QuadMesh", {"Size": [1.6, 1.6], "Orientation": 5, "UvRect": {"x": 0, "y": 0, "width": 1, "height": 1}})
        scene.behaviour(card, "SpriteSheetAnimator", {"Columns": SHEET_COLUMNS, "Rows": SHEET_ROWS,
                                                      "Sequences": [{"Frames": frames, "MinRepeats": 1, "MaxRepeats": 3, "FrameTime": 0.25}]})


def world_effects(scene, number):
    """The play scene's small effects and meshes: the lantern's rope and its dripping sparks, a
    rippling banner over the wall, the world's badge on the wall, a bobbing weathervane and the
    bollards along the wall's foot (one static batch)."""
    lantern_rope(scene)
    rippling_banner(scene)
    world_badge(scene, number)
    weathervane(scene)
    vane_sparkle(scene)
    bollards(scene)
    butterfly(scene)


def lantern_rope(scene):
    """The lantern hangs from a hook by a rope that follows it as it shakes, and drips sparks that
    splash where they reach the ground."""
    lantern = next(o for o in scene.objects if o["class"] == "GameObject" and o["fields"]["m_Name"] == "Lantern")
    lantern_owner = (lantern["local"], lantern["fields"]["m_Component"][0])
    hook = scene.game_object("LanternHook", (4.4, 7.6, 4.0))
    middle = scene.game_object("RopeMiddle", (0, -1.15, 0), parent=hook)
    # The lantern is 0.6 high: its top is half a unit above its centre in its own scale.
    knot = scene.game_object("RopeKnot", (0, 0.5, 0), parent=lantern_owner)
    rope = scene.game_object("LanternRope")
    scene.component(rope, "MeshFilter", {})
    scene.component(rope, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material("Dark")]})
    spline = scene.behaviour(rope, "HermiteSpline", namespace="IlvarGame.Presentation")
    scene.behaviour(rope, "RopeMesh", {"spline": spline, "anchors": [hook[1], middle[1], knot[1]], "rings": 12, "sides": 6,
                                       "radiusCurve": {"m_Curve": [{"time": 0.0, "value": 0.035, "inSlope": 0, "outSlope": 0},
                                                                   {"time": 1.0, "value": 0.025, "inSlope": 0, "outSlope": 0}],
                                                       "m_PreInfinity": 2, "m_PostInfinity": 2}},
                    namespace="IlvarGame.Presentation")
    sparks = scene.game_object("LanternSparks", (4.4, 4.7, 4.0))
    burst(scene, sparks, 0, 3.0, (0.2, 0.7), (0.06, 0.1), (255, 200, 90, 255), blend="add", gravity=0.3, radius=0.1, rate=4.0,
          looping=True)
    splash = scene.game_object("SparkSplash", (4.4, 0.0, 4.0))
    burst(scene, splash, 0, 0.4, (0.6, 1.2), (0.05, 0.08), (255, 230, 160, 255), blend="add", gravity=0.4, radius=0.05)
    # The splash only emits what the sparks hand it.
    splash_system = next(o for o in scene.objects if o["class"] == "ParticleSystem" and o["fields"]["m_GameObject"] == splash[0])
    splash_system["fields"]["playOnAwake"] = False
    splash_system["fields"]["InitialModule"]["maxNumParticles"] = 40
    sparks_system = next(o for o in scene.objects if o["class"] == "ParticleSystem" and o["fields"]["m_GameObject"] == sparks[0])
    scene.behaviour(sparks, "ParticleFloorSplash", {"source": sparks_system["local"], "splash": splash_system["local"], "floorHeight": 0.0},
                    namespace="IlvarGame.Presentation")


def rippling_banner(scene):
    """A striped banner along the top of the back wall, rippling and scrolling on the round's clock."""
    banner = scene.game_object("WallBanner", (0, 7.95, WALL_Z - 0.1))
    scene.component(banner, "MeshFilter", {})
    scene.component(banner, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material("Banner", TEXTURES["Stripes"], (1, 1, 1))]})
    # Upright, facing the camera; the ripple stretches it to about twice its built width.
    scene.behaviour(banner, "GridMesh", {"segmentsX": 24, "segmentsZ": 4, "size": 1.0, "scaleX": 3.0, "scaleZ": 0.5,
                                         "generateUV": True, "uvScale": [4.0, 1.0], "rotation": [-90, 0, 0], "waveSpeed": 0.4,
                                         "uvScrollSpeed": [0.15, 0.0], "tint": [1.0, 0.85, 0.45, 1.0]},
                    namespace="IlvarGame.Presentation")


def world_badge(scene, number):
    """The world's badge low on the wall, over the left bollard: one cell of the sprite sheet,
    chosen by the world's number, drawn after the wall it hangs on."""
    badge = scene.game_object("WorldBadge", (-3.5, 1.3, WALL_Z - 0.06))
    scene.component(badge, "MeshFilter", {})
    scene.component(badge, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material("SpriteSheet", TEXTURES["SpriteSheet"], (1, 1, 1))]})
    cell = (1.0 / SHEET_COLUMNS, 1.0 / SHEET_ROWS)
    scene.behaviour(badge, "SpriteQuad", {"uvSize": list(cell), "quadSize": [1.2, 1.2], "anchor": 4, "writeNormals": True},
                    namespace="IlvarGame.Presentation")
    presets = [[c * cell[0], r * cell[1]] for r in range(SHEET_ROWS) for c in range(SHEET_COLUMNS)]
    scene.behaviour(badge, "MeshPresetSelector", {"presets": presets, "selectedIndex": (number * 3) % len(presets)},
                    namespace="IlvarGame.Presentation")
    scene.behaviour(badge, "RenderQueueSetter", {"baseQueue": 2000, "offset": 10}, namespace="IlvarGame.Presentation")


def weathervane(scene):
    """A weathervane on the right bollard that bobs slowly once the scene starts (its clip is not
    played by itself)."""
    vane = scene.game_object("Weathervane", (3.5, 0.7, WALL_Z - 0.4))
    visual(scene, "Pole", (0, 0, 0), (0.1, 1.0, 0.1), vane, "Dark")
    visual(scene, "Vane", (0, 0.5, 0), (0.9, 0.25, 0.1), vane, "Red")
    bob = {"m_Curve": [{"time": t, "value": [0, 0.5 + y, 0], "inSlope": [0, 0, 0], "outSlope": [0, 0, 0]}
                       for t, y in ((0.0, 0.0), (1.0, 0.25), (2.0, 0.0))], "m_PreInfinity": 2, "m_PostInfinity": 2}
    clip = scene.add("AnimationClip", {"m_Name": "VaneBob", "m_SampleRate": 30, "m_WrapMode": 2,
                                       "m_PositionCurves": [{"path": "Vane", "curve": bob}]})
    scene.component(vane, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": False})
    scene.behaviour(vane, "PlayAnimationOnStart", {"clipName": "VaneBob"}, namespace="IlvarGame.Presentation")
    # A quarter of the clip a second: one bob in four seconds.
    scene.behaviour(vane, "AnimationSpeedOnStart", {"stateName": "VaneBob", "normalizedSpeed": 0.25}, namespace="IlvarGame.Presentation")


def named(scene, name):
    """The scene's game object of that name, as an owner (game object, transform)."""
    entry = next(o for o in scene.objects if o["class"] == "GameObject" and o["fields"]["m_Name"] == name)
    return (entry["local"], entry["fields"]["m_Component"][0])


def vane_sparkle(scene):
    """At the top of each bob the weathervane's clip throws a few sparkles off the vane (a legacy
    emitter that emits only when told)."""
    vane = named(scene, "Weathervane")
    clip = next(o for o in scene.objects if o["class"] == "AnimationClip" and o["fields"]["m_Name"] == "VaneBob")
    clip["fields"]["m_Events"] = [{"time": 1.0, "functionName": "EmitBurst0", "data": ""}]
    sparkle = scene.game_object("VaneSparkle", (0, 0.75, 0), parent=vane)
    emitter = scene.component(sparkle, "EllipsoidParticleEmitter", {
        "m_Enabled": True, "m_Emit": False, "minSize": 0.3, "maxSize": 0.5, "minEnergy": 0.6, "maxEnergy": 1.0,
        "minEmission": 8, "maxEmission": 14, "worldVelocity": [0, 0.6, 0], "localVelocity": [0, 0, 0], "rndVelocity": [1.6, 0.8, 0.2],
        "Simulate in Worldspace?": True, "m_Ellipsoid": [0.4, 0.1, 0.1]})
    fade = [rgba(255, 240, 150, a) for a in (255, 220, 160, 80, 0)]
    scene.component(sparkle, "ParticleAnimator", dict({"Does Animate Color?": True, "sizeGrow": -0.3, "damping": 0.9,
                                                       "force": [0, -0.5, 0], "autodestruct": False},
                                                      **{"colorAnimation[%d]" % i: {"rgba": value} for i, value in enumerate(fade)}))
    scene.component(sparkle, "ParticleRenderer", {"m_Enabled": True, "m_Materials": [particle_material("add")], "m_MaxParticleSize": 0.5})
    scene.behaviour(vane, "EmitterBurst", {"emitters": [emitter]}, namespace="IlvarGame.Presentation")


def butterfly(scene):
    """A butterfly left of the stacks that flutters round a loop, beating bigger and smaller: its
    clip animates its offset from where it starts and its size factor."""
    start = (-2.0, 3.4, 4.0)
    fly = visual(scene, "Butterfly", start, (0.5, 0.25, 0.1), None, "Plum", SPHERE)
    seconds = 4.0
    loop = [(t * seconds / 8, [0.6 * math.cos(t * math.pi / 4), 0.35 * math.sin(t * math.pi / 2), 0]) for t in range(9)]
    path = {"m_Curve": [{"time": t, "value": v, "inSlope": [0, 0, 0], "outSlope": [0, 0, 0]} for t, v in loop],
            "m_PreInfinity": 2, "m_PostInfinity": 2}
    beat = {"m_Curve": [{"time": t * 0.25, "value": (1.0, 0.6)[t % 2], "inSlope": 0, "outSlope": 0} for t in range(17)],
            "m_PreInfinity": 2, "m_PostInfinity": 2}
    clip = scene.add("AnimationClip", {"m_Name": "Flutter", "m_SampleRate": 30, "m_WrapMode": 2,
                                       "m_PositionCurves": [{"path": "", "curve": path}],
                                       "m_FloatCurves": [{"curve": beat, "attribute": "scaleFactor", "path": "", "classID": 114,
                                                          "script": script("AnimatedTransformOffset", "IlvarGame.Presentation")}]})
    scene.component(fly, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": False})
    scene.behaviour(fly, "AnimatedTransformOffset", {"applyOffset": True}, namespace="IlvarGame.Presentation")


def bollards(scene):
    """Stone bollards along the wall's foot, combined into one static batch at start-up."""
    row = scene.game_object("Bollards")
    posts = [visual(scene, "Bollard%d" % n, (-7.0 + n * 3.5, -0.4, WALL_Z - 0.4), (0.4, 1.2, 0.4), row, "Grey") for n in range(5)]
    scene.behaviour(row, "StaticBatchGroup", {"objects": [post[0] for post in posts], "root": row[0]},
                    namespace="IlvarGame.Presentation")


def slow_motion_tint(scene):
    """A pale blue pane over the view while the round runs in slow motion."""
    tint = scene.game_object("SlowMotionTint", scale=(1.0, 1.0, 0.01))
    scene.component(tint, "MeshFilter", {"m_Mesh": CUBE})
    key = ("SlowMotionTint", None)
    if key not in MATERIALS:
        local = FILES[SHARED].add("Material", {"m_Name": "SlowMotionTint", "m_Shader": PARTICLE_SHADERS["alpha"],
                                               "m_SavedProperties": {"m_Colors": [[{"name": "_TintColor"}, [0.25, 0.4, 0.6, 0.12]]],
                                                                     "m_TexEnvs": [[{"name": "_MainTex"}, {"m_Texture": TEXTURES["White"],
                                                                                                           "m_Scale": [1, 1], "m_Offset": [0, 0]}]]}})
        MATERIALS[key] = {"file": SHARED, "local": local}
    scene.component(tint, "MeshRenderer", {"m_Enabled": False, "m_Materials": [MATERIALS[key]]})
    scene.behaviour(tint, "SlowMotionTint", {"NormalPreset": "Day", "SlowPreset": "Dusk"}, namespace="IlvarGame.Presentation")


# The layer of the screen's covers (the fade's quad and the transition's overlay), which only their
# own cameras draw; the covers stand far below the scenes, out of every other camera's reach.
COVER_LAYER = 15
COVER_PLACE = (0, -500, 0)
# The overlay's black: the transition's fade value, at most this dark, so that the page a pause or a
# result shows stays readable over the dimmed round.
OVERLAY_DARKNESS = 0.3


def cover_shaders():
    """The fade's quad shader (the material's colour over the screen) and the transition's overlay
    shader (black, dimmed to OVERLAY_DARKNESS of its fade value), in the shared assets."""
    if "cover" in PREFABS:
        return PREFABS["cover"]
    shared = FILES[SHARED]
    state = "Tags { \"Queue\" = \"Overlay\" } Lighting Off Cull Off ZWrite Off ZTest Always Fog { Mode Off } Blend SrcAlpha OneMinusSrcAlpha"
    fade = shared.add("Shader", {"m_Name": "ScreenCover", "m_Script":
        "Shader \"Ilvar/ScreenCover\" { Properties { _Color (\"Color\", Color) = (0, 0, 0, 0) } SubShader { " + state +
        " Pass { SetTexture [_Dummy] { constantColor [_Color] combine constant } } } }"})
    overlay = shared.add("Shader", {"m_Name": "TransitionOverlay", "m_Script":
        "Shader \"Ilvar/TransitionOverlay\" { Properties { _Color (\"Color\", Color) = (0, 0, 0, 0) } SubShader { " + state +
        " Pass { SetTexture [_Dummy] { constantColor [_Color] combine constant } SetTexture [_Dummy] { constantColor (0, 0, 0, %g)"
        " combine previous, previous * constant } } } }" % OVERLAY_DARKNESS})
    PREFABS["cover"] = ({"file": SHARED, "local": fade}, {"file": SHARED, "local": overlay})
    return PREFABS["cover"]


def screen_covers(scene):
    """The screen fade (a quad in front of a camera of its own, which the director finds by its
    tag), and the screen transition on a camera of its own with the overlay camera that steps its
    fade and draws its overlay, all above the scene's cameras."""
    fade_shader, overlay_shader = cover_shaders()
    shared = FILES[SHARED]
    fade_material = shared.add("Material", {"m_Name": "ScreenCover", "m_Shader": fade_shader,
                                            "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, [0, 0, 0, 0]]]}})
    camera_fields = {"m_Enabled": 1, "m_ClearFlags": 4, "near clip plane": 0.1, "far clip plane": 10, "field of view": 60,
                     "m_CullingMask": {"m_Bits": 1 << COVER_LAYER}}
    fader = scene.game_object("Fader", COVER_PLACE, tag=tag("Fader"))
    scene.component(fader, "Camera", dict(camera_fields, m_Depth=50))
    # Over the fade: the loading banner and the hint kept from the scene before, as they go.
    scene.component(fader, "GUILayer", {"m_Enabled": True})
    quad = scene.game_object("FadeQuad", (0, 0, 1), (4, 4, 0.01), parent=fader, layer=COVER_LAYER)
    scene.component(quad, "MeshFilter", {"m_Mesh": CUBE})
    scene.component(quad, "MeshRenderer", {"m_Enabled": True, "m_Materials": [{"file": SHARED, "local": fade_material}]})
    fade_in = {"curve": linear_curve(0.0, 1.0), "duration": 0.4, "color": [0, 0, 0, 0]}
    fade_out = {"curve": linear_curve(0.0, 1.0), "duration": 0.4, "color": [0, 0, 0, 1]}
    scene.behaviour(fader, "ScreenFade", {"fadeInPreset": fade_in, "fadeOutPreset": fade_out}, namespace="IlvarGame.Presentation")
    transition = scene.game_object("Transition", COVER_PLACE)
    scene.component(transition, "Camera", dict(camera_fields, m_Depth=40, m_CullingMask={"m_Bits": 0}))
    scene.behaviour(transition, "ScreenTransition", {"fadeCurve": linear_curve(0.0, 1.0), "overlayShader": overlay_shader},
                    namespace="IlvarGame.Presentation")
    # The overlay camera draws its unit quad at its own place: an orthographic view one unit high
    # around it (the camera's aspect is made square, so the quad fills the screen).
    overlay = scene.game_object("OverlayCamera", COVER_PLACE)
    scene.component(overlay, "Camera", dict(camera_fields, m_Depth=41, orthographic=True, **{"orthographic size": 0.5,
                                                                                              "near clip plane": -1, "far clip plane": 1}))
    scene.behaviour(overlay, "OverlayCamera", {"drawLayer": COVER_LAYER}, namespace="IlvarGame.Presentation")


def linear_curve(start, end):
    return {"m_Curve": [{"time": 0.0, "value": start, "inSlope": end - start, "outSlope": end - start},
                        {"time": 1.0, "value": end, "inSlope": end - start, "outSlope": end - start}],
            "m_PreInfinity": 2, "m_PostInfinity": 2}


def projectile_prefab():
    """The thrown ball, a prefab of the shared assets file."""
    shared = FILES[SHARED]
    ball = shared.game_object("Ball", layer=11, tag=tag("Projectile"))
    shared.component(ball, "SphereCollider", {"m_Radius": 0.5})
    shared.component(ball, "Rigidbody", {"m_Mass": 2})
    shared.component(ball, "MeshFilter", {"m_Mesh": SPHERE})
    shared.component(ball, "MeshRenderer", {"m_Enabled": True, "m_Materials": [DIFFUSE]})
    shared.component(ball, "AudioSource", {"m_Enabled": True})
    shared.behaviour(ball, "Projectile", {"Points": 0, "TrailObject": ball_trail(ball)})
    shared.behaviour(ball, "WallShadow", {"MarkerPrefab": shadow_prefab(), "WallZ": WALL_Z})
    return {"file": SHARED, "local": ball[0]}


def ball_trail(ball):
    """The trail a thrown ball draws behind it, a child of the ball; its game object."""
    shared = FILES[SHARED]
    trail = shared.game_object("Trail", parent=ball)
    shared.component(trail, "TrailRenderer", {"m_Enabled": True, "m_Materials": [particle_material("add")], "m_Time": 0.35,
                                              "m_StartWidth": 0.45, "m_EndWidth": 0.05, "m_MinVertexDistance": 0.1, "m_Autodestruct": False,
                                              "m_Colors": {"m_Color[%d]" % n: {"rgba": rgba(255, 250 - 30 * n, 200 - 45 * n, 200 - 50 * n)}
                                                           for n in range(5)}})
    return trail[0]


def shadow_prefab():
    """The dark disc on the back wall behind a flying ball (one prefab for every kind of ball)."""
    if "shadow" in PREFABS:
        return PREFABS["shadow"]
    shared = FILES[SHARED]
    shadow = shared.game_object("BallShadow", scale=(0.8, 0.8, 0.05))
    shared.component(shadow, "MeshFilter", {"m_Mesh": SPHERE})
    shared.component(shadow, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material("Dark")]})
    PREFABS["shadow"] = {"file": SHARED, "local": shadow[0]}
    return PREFABS["shadow"]


# The shop's projectile kinds: (name, prefab, price in credits); the run's knocked targets pay for one.
SHOP_PRICES = {"Bomb": 8, "Magnet": 6, "Collector": 6}


def effect_prefab(name):
    """A short-lived effect object of the shared assets (a small sphere)."""
    shared = FILES[SHARED]
    effect = shared.game_object(name, scale=(0.3, 0.3, 0.3))
    shared.component(effect, "MeshFilter", {"m_Mesh": SPHERE})
    shared.component(effect, "MeshRenderer", {"m_Enabled": True, "m_Materials": [DIFFUSE]})
    return {"file": SHARED, "local": effect[0]}


# The particle effects: bursts of the engine's particle system, on the built-in soft dot.
PARTICLE_TEXTURE = {"file": BUILTIN, "local": 10300}
PARTICLE_SHADERS = {"add": {"file": BUILTIN, "local": 200}, "alpha": {"file": BUILTIN, "local": 203}}


def rgba(r, g, b, a=255):
    return r | g << 8 | b << 16 | a << 24


def particle_material(blend):
    key = ("Particles " + blend, None)
    if key not in MATERIALS:
        local = FILES[SHARED].add("Material", {"m_Name": "Particles " + blend, "m_Shader": PARTICLE_SHADERS[blend],
                                               "m_SavedProperties": {"m_Colors": [[{"name": "_TintColor"}, [0.5, 0.5, 0.5, 0.5]]],
                                                                     "m_TexEnvs": [[{"name": "_MainTex"}, {"m_Texture": PARTICLE_TEXTURE,
                                                                                                           "m_Scale": [1, 1], "m_Offset": [0, 0]}]]}})
        MATERIALS[key] = {"file": SHARED, "local": local}
    return MATERIALS[key]


def constant(value):
    return {"scalar": value, "minMaxState": 0}


def between(low, high):
    """A value drawn between two constants (the lower one a fraction of the upper)."""
    return {"scalar": high, "minMaxState": 3, "minCurve": {"m_Curve": [{"time": 0, "value": low / float(high), "inSlope": 0, "outSlope": 0}]},
            "maxCurve": {"m_Curve": [{"time": 0, "value": 1.0, "inSlope": 0, "outSlope": 0}]}}


def burst(file, owner, count, lifetime, speed, size, colour_value, blend="alpha", gravity=0.0, radius=0.2, grow=False,
          rate=0.0, looping=False):
    """A particle system on the owner: count particles at once (or rate a second), fading out and
    shrinking (or growing, for smoke) over their lifetime."""
    r, g, b, a = colour_value
    fade = {"maxGradient": {"key0": {"rgba": rgba(r, g, b, a)}, "key1": {"rgba": rgba(r, g, b, 0)}, "ctime0": 0, "ctime1": 65535,
                            "atime0": 0, "atime1": 65535, "m_NumColorKeys": 2, "m_NumAlphaKeys": 2}, "minMaxState": 1}
    size_curve = [(0.0, 0.6), (1.0, 1.6)] if grow else [(0.0, 1.0), (1.0, 0.2)]
    file.component(owner, "ParticleSystem", {
        "lengthInSec": max(lifetime[1] if isinstance(lifetime, tuple) else lifetime, 0.5), "looping": looping, "playOnAwake": True,
        "moveWithTransform": False,
        "InitialModule": {"startLifetime": between(*lifetime) if isinstance(lifetime, tuple) else constant(lifetime),
                          "startSpeed": between(*speed) if isinstance(speed, tuple) else constant(speed),
                          "startSize": between(*size) if isinstance(size, tuple) else constant(size),
                          "startColor": {"maxColor": {"rgba": rgba(255, 255, 255)}, "minMaxState": 0},
                          "gravityModifier": gravity, "maxNumParticles": max(count, int(rate * 3) + 1)},
        "ShapeModule": {"type": 0, "radius": radius, "randomDirection": True},
        "EmissionModule": {"m_Type": 0, "rate": constant(rate), "cnt0": count, "time0": 0.0, "m_BurstCount": 1 if count else 0},
        "ColorModule": {"enabled": True, "gradient": fade},
        "SizeModule": {"enabled": True, "curve": {"scalar": 1.0, "minMaxState": 1, "maxCurve": {"m_Curve": [
            {"time": t, "value": v, "inSlope": 0, "outSlope": 0} for t, v in size_curve]}}},
    })
    file.component(owner, "ParticleSystemRenderer", {"m_Enabled": True, "m_Materials": [particle_material(blend)], "m_RenderMode": 0,
                                                      "m_MaxParticleSize": 2.0})


def effect(name, parts, seconds, shake=False, reused=False):
    """An effect prefab of the shared assets: one child per part (name and burst arguments), played
    each time the effect is shown; gone (or, for one shown again and again, hidden) after seconds."""
    if name in PREFABS:
        return PREFABS[name]
    shared = FILES[SHARED]
    root = shared.game_object(name)
    for part, arguments in parts:
        child = shared.game_object(part, parent=root)
        burst(shared, child, **arguments)
    shared.behaviour(root, "EffectBurst", {"ShakeCamera": shake}, namespace="IlvarGame.Presentation")
    shared.behaviour(root, "TimedRemoval", {"delay": seconds, "deactivateOnly": reused}, namespace="IlvarGame.Presentation")
    PREFABS[name] = {"file": SHARED, "local": root[0]}
    return PREFABS[name]


def explosion_prefab():
    """A blast: a flash (with a flash of light), flying pieces and a cloud of smoke, and the camera
    shakes. Shown again by the props that keep their copy hidden until they go off."""
    if "Explosion" in PREFABS:
        return PREFABS["Explosion"]
    effect("Explosion", [
        ("Flash", dict(count=6, lifetime=0.3, speed=0.5, size=(2.5, 3.5), colour_value=(255, 240, 180, 255), blend="add", radius=0.1)),
        ("Fire", dict(count=20, lifetime=(0.3, 0.6), speed=(2.0, 5.0), size=(0.5, 1.0), colour_value=(255, 150, 40, 255), blend="add",
                      radius=0.3)),
        ("Pieces", dict(count=30, lifetime=(0.8, 1.4), speed=(5.0, 11.0), size=(0.12, 0.25), colour_value=(70, 45, 30, 255), gravity=1.0,
                        radius=0.3)),
        ("Smoke", dict(count=14, lifetime=(1.5, 2.5), speed=(0.4, 1.4), size=(1.0, 1.8), colour_value=(90, 90, 95, 200), gravity=-0.05,
                       radius=0.5, grow=True)),
    ], 3.0, shake=True, reused=True)
    flash_light(FILES[SHARED], PREFABS["Explosion"])
    return PREFABS["Explosion"]


def flash_light(shared, prefab):
    """A warm point light on the blast's root that lights the scene around it for its first four
    frames (its range and strength are the flash's own)."""
    root = next(o for o in shared.objects if o["local"] == prefab["local"])
    owner = (root["local"], root["fields"]["m_Component"][0])
    shared.component(owner, "Light", {"m_Enabled": 1, "m_Type": 2, "m_Color": [1, 0.85, 0.6, 1]})
    shared.behaviour(owner, "FlashLight", namespace="IlvarGame.Presentation")


def break_effect_prefab():
    """A break: shards and a puff of dust."""
    return effect("BreakBurst", [
        ("Shards", dict(count=24, lifetime=(0.6, 1.2), speed=(3.0, 7.0), size=(0.08, 0.18), colour_value=(230, 210, 240, 255), gravity=1.0)),
        ("Dust", dict(count=8, lifetime=(0.8, 1.3), speed=(0.3, 1.0), size=(0.5, 0.9), colour_value=(200, 190, 170, 160), grow=True)),
    ], 2.0)


def impact_effect_prefab():
    """An impact: a small puff of dust and grit."""
    return effect("ImpactDust", [
        ("Dust", dict(count=12, lifetime=(0.7, 1.1), speed=(0.8, 2.0), size=(0.6, 1.1), colour_value=(245, 242, 235, 210), grow=True,
                      radius=0.3)),
        ("Grit", dict(count=12, lifetime=(0.4, 0.8), speed=(2.0, 4.5), size=(0.06, 0.12), colour_value=(60, 50, 40, 255), gravity=1.0,
                      radius=0.1)),
    ], 1.5)


def bonus_effect_prefab():
    """A bonus: a burst of gold sparkles that drift up."""
    return effect("BonusSparkle", [
        ("Sparkles", dict(count=30, lifetime=(0.6, 1.1), speed=(1.5, 3.5), size=(0.1, 0.25), colour_value=(255, 220, 80, 255), blend="add",
                          gravity=-0.2)),
    ], 1.5)


# The colour each special projectile wears, in the tray as in the shop's showcase.
SPECIAL_COLOURS = {"Bomb": "Dark", "Magnet": "Red", "Collector": "Teal"}


def special_projectiles():
    """The bomb, the magnet and the collector: the ball's body in their own colour, with its trail
    and its shadow on the back wall, and their own behaviour."""
    shared = FILES[SHARED]
    made = []
    explosion = explosion_prefab()
    sparkle = bonus_effect_prefab()
    fields = {
        "Bomb": ("BombProjectile", {"ExplosionPrefab": explosion}),
        "Magnet": ("MagnetProjectile", {"PullRadius": 3.0, "PullStrength": 60.0}),
        "Collector": ("CollectorProjectile", {"CollectRadius": 2.5, "CollectEffectPrefab": sparkle, "ImpactEffectPrefab": explosion}),
    }
    for name in ("Bomb", "Magnet", "Collector"):
        behaviour, extra = fields[name]
        body = shared.game_object(name, layer=11, tag=tag("Projectile"))
        shared.component(body, "SphereCollider", {"m_Radius": 0.5})
        shared.component(body, "Rigidbody", {"m_Mass": 2})
        shared.component(body, "MeshFilter", {"m_Mesh": SPHERE})
        shared.component(body, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material(SPECIAL_COLOURS[name])]})
        shared.component(body, "AudioSource", {"m_Enabled": True})
        behaviour_fields = {"Points": 0, "TrailObject": ball_trail(body)}
        behaviour_fields.update(extra)
        shared.behaviour(body, behaviour, behaviour_fields)
        shared.behaviour(body, "WallShadow", {"MarkerPrefab": shadow_prefab(), "WallZ": WALL_Z})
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


ARIAL_FONT = {"file": BUILTIN, "local": 10102}
ARIAL_MATERIAL = {"file": BUILTIN, "local": 10100}
DIFFUSE_SHADER = {"file": BUILTIN, "local": 7}
# The diffuse shader blended by the colour's alpha.
FADING_SHADER = {"file": BUILTIN, "local": 30}
# Flat colours of the menu and the scenery, materials of the shared assets by name.
COLOURS = {"Red": (0.85, 0.2, 0.15), "Gold": (1.0, 0.8, 0.1), "Grey": (0.45, 0.45, 0.5), "Dark": (0.15, 0.15, 0.2),
           "Green": (0.2, 0.75, 0.3), "Blue": (0.25, 0.45, 0.9), "Teal": (0.2, 0.65, 0.7), "Sand": (0.85, 0.75, 0.55),
           "Plum": (0.55, 0.3, 0.65), "White": (1.0, 1.0, 1.0), "Black": (0.05, 0.05, 0.05)}
MATERIALS = {}


def material(name, texture=None, tint=None, shader=None):
    """A diffuse material of the shared assets: a flat colour of COLOURS, or a texture (tinted);
    opaque unless another shader is given."""
    shader = shader or DIFFUSE_SHADER
    key = (name, texture["local"] if texture else None, shader["local"])
    if key in MATERIALS:
        return MATERIALS[key]
    shared = FILES[SHARED]
    r, g, b = tint or COLOURS.get(name, (1, 1, 1))
    tex_envs = []
    if texture:
        tex_envs = [[{"name": "_MainTex"}, {"m_Texture": texture, "m_Scale": [1, 1], "m_Offset": [0, 0]}]]
    local = shared.add("Material", {"m_Name": name, "m_Shader": shader,
                                    "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, [r, g, b, 1]]], "m_TexEnvs": tex_envs}})
    MATERIALS[key] = {"file": SHARED, "local": local}
    return MATERIALS[key]


def colour(scene, owner, name):
    """The owner's renderer drawn in a colour of COLOURS."""
    for local in scene.find(owner[0])["fields"]["m_Component"]:
        entry = scene.find(local)
        if entry["class"] == "MeshRenderer":
            entry["fields"]["m_Materials"] = [material(name)]


def visual(scene, name, position, size, parent, colour_name="White", mesh=None):
    """A drawn box (or sphere) without a collider."""
    owner = scene.game_object(name, position, size, parent)
    scene.component(owner, "MeshFilter", {"m_Mesh": mesh or CUBE})
    scene.component(owner, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material(colour_name)]})
    return owner


def text(scene, parent, name, position, value, size=0.1, anchor=4, label=True, room=0.0):
    """A text mesh in the built-in font, with the game's label behaviour when label is set. A fixed
    text with words is localized: its table key and a fitted text that keeps a longer translation
    within the English text's width, or within `room` (the width of the face it is written on, less
    a margin) when that is wider: a button's translation fills its face before it is made smaller."""
    owner = scene.game_object(name, position, parent=parent)
    scene.component(owner, "MeshRenderer", {"m_Enabled": True, "m_Materials": [ARIAL_MATERIAL]})
    scene.component(owner, "TextMesh", {"m_Text": value, "m_Font": ARIAL_FONT, "m_CharacterSize": size, "m_FontSize": 32,
                                        "m_Anchor": anchor})
    made = scene.behaviour(owner, "TextLabel", {"text": value}, namespace="IlvarGame.Presentation") if label else None
    if not label and any(c.isalpha() for c in value):
        scene.behaviour(owner, "FitTextMesh", {"textKey": ui_key(value), "maxCharacterSize": size,
                                               "box": [max(text_width(value, size), room), size * 4 * (value.count("\n") + 1), 0]},
                        namespace="IlvarGame.Presentation")
    return owner, made


# The width of a line of the built-in font, per character and unit of character size (measured on
# the menu's buttons), with a little room.
CHARACTER_WIDTH = 1.2
# A translation may be this much wider than its English before it is made smaller; a short text
# has room for a few characters more.
FIT_ROOM = 1.4
FIT_EXTRA_CHARACTERS = 4


def text_width(value, size):
    longest = max(len(line) for line in value.split("\n"))
    return CHARACTER_WIDTH * size * max(longest * FIT_ROOM, longest + FIT_EXTRA_CHARACTERS)


def ui_key(english):
    """The table key of a fixed text of the scenes; the text needs its translation in GERMAN."""
    if english not in GERMAN:
        raise KeyError("no German text for %r" % english)
    key = "ui." + "".join(c if c.isalnum() else "_" for c in english.lower()).strip("_")
    UI_TEXTS[key] = (english, GERMAN[english])
    return key


# The scenes' fixed texts (filled by ui_key) and the texts the game's code looks up by key, each
# (English, German).
UI_TEXTS = {}
CODE_TEXTS = {
    "world_1": ("World 1", "Welt 1"),
    "world_2": ("World 2", "Welt 2"),
    "LOADING": ("Loading", "Lädt"),
    "STAR": ("STAR", "STERN"),
    "STARS": ("STARS", "STERNE"),
    "BONUS": ("BONUS", "BONUSLEVEL"),
    "alert.ok": ("OK", "OK"),
    "alert.reset.message": ("Reset all progress?\nYour stars, scores and unlocked worlds will be lost.",
                            "Den ganzen Spielstand zurücksetzen?\nDeine Sterne, Punkte und freigeschalteten\nWelten gehen verloren."),
    "alert.reset.yes": ("Reset", "Zurücksetzen"),
    "alert.reset.no": ("Cancel", "Abbrechen"),
    "alert.savelost.title": ("Saved game lost", "Spielstand verloren"),
    "alert.savelost.message": ("Your saved progress was damaged and could not be read.\nThe game starts from the beginning.",
                               "Dein gespeicherter Spielstand war beschädigt\nund konnte nicht gelesen werden.\nDas Spiel beginnt von vorn."),
    "alert.levelnotloaded.title": ("Level not loaded", "Level nicht geladen"),
    "alert.levelnotloaded.message": ("The files of this level are damaged:\nit could not be loaded.",
                                     "Die Dateien dieses Levels sind beschädigt:\nes konnte nicht geladen werden."),
    "alert.nointernet.title": ("No connection", "Keine Verbindung"),
    "alert.nointernet.message": ("This needs an internet connection.", "Dafür wird eine Internetverbindung gebraucht."),
    "alert.nogamecenter.title": ("Game Center", "Game Center"),
    "alert.nogamecenter.message": ("Sign in to Game Center to see scores and achievements.",
                                   "Melde dich bei Game Center an, um Punkte und Erfolge zu sehen."),
    "alert.nogamecenter.button": ("OK", "OK"),
    "alert.purchase.title": ("Purchase failed", "Kauf fehlgeschlagen"),
    "alert.purchase.message": ("The purchase could not be completed.", "Der Kauf konnte nicht abgeschlossen werden."),
    "alert.purchase.button": ("OK", "OK"),
    "alert.challenge.message": ("Challenge your friends to beat {0} points?", "Deine Freunde herausfordern, {0} Punkte zu schlagen?"),
    "alert.challenge.yes": ("Challenge", "Herausfordern"),
    "alert.challenge.no": ("Not now", "Nicht jetzt"),
    "alert.challenge.sent": ("Your challenge was sent.", "Deine Herausforderung wurde gesendet."),
    "alert.share.facebook.title": ("Facebook", "Facebook"),
    "alert.share.facebook.message": ("Sharing on Facebook is not possible right now.", "Teilen auf Facebook ist gerade nicht möglich."),
    "alert.share.twitter.title": ("Twitter", "Twitter"),
    "alert.share.twitter.message": ("Tweeting is not possible right now.", "Twittern ist gerade nicht möglich."),
    "alert.share.thanks": ("Thanks for sharing!", "Danke fürs Teilen!"),
    "alert.share.failed.title": ("Sharing failed", "Teilen fehlgeschlagen"),
    "alert.share.failed.message": ("Your post could not be sent.", "Dein Beitrag konnte nicht gesendet werden."),
    "review.title": ("Enjoying the game?", "Gefällt dir das Spiel?"),
    "review.message": ("Please rate it.", "Bitte bewerte es."),
    "share.score": ("I scored {0} points!", "Ich habe {0} Punkte erreicht!"),
}
# The tutorial board's lesson: the throw follows the drag (its direction and its length), and the
# ball leaves where the finger stops or turns back.
TUTORIAL_TEXT = "Press on a ball and swipe up toward the\ntargets. The ball flies the way you swipe,\nas far as you swipe: it leaves the moment\nyour finger stops."
# The German of every fixed text of the scenes, by its English.
GERMAN = {
    TUTORIAL_TEXT: "Drück auf einen Ball und wisch nach oben\nzu den Zielen. Der Ball fliegt, wohin du\nwischst, so weit du wischst: Er fliegt los,\nsobald dein Finger anhält.",
    "swipe for more worlds": "wischen für mehr Welten",
    "Play": "Spielen", "Back": "Zurück", "Options": "Optionen", "score": "Punkte", "endless best": "Endlos-Rekord",
    "endless: 3 stars on every level": "Endlos: 3 Sterne in jedem Level", "stars": "Sterne", "star": "Stern",
    "Sound": "Ton", "Music": "Musik", "Cloud": "Cloud", "Reset": "Zurücksetzen", "on": "an", "off": "aus",
    "Pause": "Pause", "Resume": "Weiter", "Quit": "Beenden", "Next": "Weiter", "Restart": "Neustart", "Shop": "Laden",
    "OK": "OK", "Continue": "Weiter", "Bomb": "Bombe", "Magnet": "Magnet", "Collector": "Sammler",
    "throws": "Würfe", "targets": "Ziele", "throws left": "Würfe übrig", "time bonus": "Zeitbonus", "total": "gesamt",
    "best": "Rekord", "new best!": "neuer Rekord!", "bonus!": "Bonus!", "out of throws": "keine Würfe mehr",
    "some targets are still standing": "einige Ziele stehen noch", "endless run over": "Endlos-Runde vorbei",
    "endless run": "Endlos-Runde",
    "unlocked": "freigeschaltet", "mastered": "gemeistert", "paused": "Pause",
    "World 1": "Welt 1", "World 2": "Welt 2",
    "knock": "stoß", "them": "sie", "loose": "weg", "credits": "Guthaben",
    "8 credits": "8 Guthaben", "6 credits": "6 Guthaben",
    "tap the bricks, push the crates": "tipp die Steine an, schieb die Kisten", "Website": "Webseite", "Language": "Sprache",
    "knock every target down": "wirf alle Ziele um", "well done!": "gut gemacht!",
    "pick a level": "wähl ein Level", "one bonus level": "ein Bonuslevel",
}


def localization(scene, owner):
    """The game's localization manager with its text table: a header row, then one row a key (cell
    0 the key, cell L + 1 the text of language L: English 1, German 6; the other languages show the
    English), the languages offered (English and German, chosen by the system's language) and
    their characters."""
    english, german = 1, 6
    header = ["key"] + ["language %d" % n for n in range(14)]
    rows = [{"cells": header}]
    texts = dict(CODE_TEXTS)
    texts.update(UI_TEXTS)
    for key in sorted(texts):
        en, de = texts[key]
        cells = [key] + [en] * 14
        cells[german + 1] = de
        rows.append({"cells": cells})
    characters = {english: "".join(sorted(set("".join(en for en, _ in texts.values())))),
                  german: "".join(sorted(set("".join(de for _, de in texts.values()))))}
    languages = [{"name": "", "characters": characters.get(n, ""), "id": n, "usesSharedCharacters": False, "note": ""} for n in range(14)]
    scene.behaviour(owner, "LocalizationManager", {"languages": languages, "textEntries": rows, "languageCycle": [english, german],
                                                   "textureEntries": TEXTURE_ENTRIES},
                    namespace="IlvarGame.Presentation")


def scene_light(scene, colour_value, intensity, light_range):
    """The scene light: a point light that follows the camera (the carousel sets its colour)."""
    owner = scene.game_object("SceneLight", (0, 0, 0))
    scene.component(owner, "Light", {"m_Enabled": 1, "m_Type": 2, "m_Color": list(colour_value), "m_Intensity": intensity,
                                     "m_Range": light_range})
    scene.behaviour(owner, "SceneLight")
    return owner


def still_clip(scene, name, seconds, events, path="Glint"):
    """A clip whose one curve holds a child still (so that it has a length), with its events."""
    still = {"m_Curve": [{"time": t, "value": [0, 0, 0], "inSlope": [0, 0, 0], "outSlope": [0, 0, 0]} for t in (0, seconds)],
             "m_PreInfinity": 2, "m_PostInfinity": 2}
    return scene.add("AnimationClip", {"m_Name": name, "m_SampleRate": 30, "m_WrapMode": 1,
                                       "m_PositionCurves": [{"path": path, "curve": still}],
                                       "m_Events": [{"time": t, "functionName": f, "data": ""} for t, f in events]})


# The world page's slots, along x; a world's card has its level page 15 units above it.
WORLD_SPACING = 10.0
# (light colour, intensity, range, plate colour) of each world's card.
WORLD_LOOKS = [((1.0, 0.95, 0.85, 1), 1.0, 14.0, "Blue"), ((0.8, 0.9, 1.0, 1), 0.8, 12.0, "Teal")]
WORLD_COUNT = 2
WORLD2_STARS = 8


def world_carousel(scene, worlds, camera, button, pages):
    """The world page: a carousel of world cards that moves the camera from card to card, with a
    slot marker each and a swipe hint (both carried by the camera, and shown with the hint's panel
    only while the world page is the current one)."""
    scene.component(worlds, "BoxCollider", {"m_Size": [WORLD_SPACING * WORLD_COUNT + 10, 9, 0.1],
                                            "m_Center": [WORLD_SPACING * (WORLD_COUNT - 1) / 2.0, 0, 0.6], "m_IsTrigger": True})
    hint_top = 2.9
    hint_owner = scene.game_object("SwipeHint", (0, hint_top, 6), parent=camera)
    panel = scene.game_object("SwipePanel", (0, 0, 0), parent=hint_owner)
    text(scene, panel, "SwipeText", (0, 0, 0), "swipe for more worlds", size=0.05, label=False)
    # The hint's clips: shown at once; hidden by the hide clip's end.
    hint_show = still_clip(scene, "SwipeHintShow", 0.2, [], path="SwipePanel")
    hint_hide = still_clip(scene, "SwipeHintHide", 0.2, [(0.2, "HidePanel")], path="SwipePanel")
    scene.component(hint_owner, "Animation", {"m_Enabled": True, "m_Animation": hint_show, "m_Animations": [hint_show, hint_hide],
                                              "m_PlayAutomatically": False})
    hint = scene.behaviour(hint_owner, "AnimatedPanel", {"Panel": panel[1], "ShowClip": hint_show, "HideClip": hint_hide})
    highlights = []
    for n in range(WORLD_COUNT):
        dot = scene.game_object("SlotMarker%d" % (n + 1), ((n - (WORLD_COUNT - 1) / 2.0) * 0.4, -2.6 - hint_top, 0), (0.2, 0.2, 0.2),
                                parent=panel)
        # The slot's highlight cross-fades the plain dot into the lit one inside it: both fade.
        plain = visual(scene, "Dot", (0, 0, 0), (1, 1, 1), dot, "Grey", SPHERE)
        lit = visual(scene, "DotLit", (0, 0, -0.1), (1.2, 1.2, 1.2), dot, "Gold", SPHERE)
        for owner, name in ((plain, "Grey"), (lit, "Gold")):
            renderer = scene.find(component_of(scene, owner, "MeshRenderer"))
            renderer["fields"]["m_Materials"] = [material(name + "Fading", tint=COLOURS[name], shader=FADING_SHADER)]
        highlights.append(scene.behaviour(dot, "ToggleHighlight", {"Target": scene.find(plain[0])["fields"]["m_Component"][-1],
                                                                   "HighlightRenderer": scene.find(lit[0])["fields"]["m_Component"][-1]}))
    for n in range(WORLD_COUNT):
        world_card(scene, worlds, n + 1, button)
    scene.behaviour(worlds, "PageCarousel", {"Content": camera[0], "Hint": hint, "Highlights": highlights,
                                              "Spacing": WORLD_SPACING, "Extent": WORLD_SPACING * (WORLD_COUNT - 1)})


def component_of(scene, owner, cls):
    return next(local for local in scene.find(owner[0])["fields"]["m_Component"] if scene.find(local)["class"] == cls)


def world_card(scene, worlds, number, button):
    light_colour, intensity, light_range, plate = WORLD_LOOKS[number - 1]
    card = scene.game_object("WorldCard%d" % number, ((number - 1) * WORLD_SPACING, 0, 0), parent=worlds)
    visual(scene, "Plate", (0, 0.1, 0.3), (5.0, 7.4, 0.1), card, plate)
    text(scene, card, "Title", (0, 3.2, -0.1), "World %d" % number, size=0.14, label=False)
    enter = button(card, "EnterWorld%d" % number, ACTION_ENTER_WORLD, (0, 1.8, 0), "LevelPage", value=number, size=(3.0, 1.3, 0.2))
    text(scene, card, "PlayText", (0, 1.8, -0.2), "Play", size=0.12, label=False)
    # Back to the main page, on every card.
    button(card, "WorldBack" if number == 1 else "WorldBack%d" % number, ACTION_BACK, (-1.6, -3.1, 0), "MainPage", size=(1.2, 0.6, 0.2))
    text(scene, card, "BackText", (-1.6, -3.1, -0.2), "Back", size=0.07, label=False)
    text(scene, card, "ScoreCaption", (-1.6, 0.5, -0.1), "score", size=0.06, label=False)
    text(scene, card, "BestCaption", (-1.6, -0.9, -0.1), "endless best", size=0.05, label=False)
    score = text(scene, card, "Score", (0, 0.5, -0.1), "0", size=0.1)[1]
    stars = text(scene, card, "Stars", (-0.3, -0.2, -0.1), "0/60", size=0.1)[1]
    icon = scene.game_object("StarIcon", (0.9, -0.2, -0.1), parent=card)
    visual(scene, "Lit", (0, 0, 0), (0.3, 0.3, 0.1), icon, "Gold")
    visual(scene, "Unlit", (0, 0, 0), (0.22, 0.22, 0.1), icon, "Grey")
    star_icon = scene.behaviour(icon, "StarSlot", {"StartLit": True})
    best = text(scene, card, "Best", (0, -0.9, -0.1), "0", size=0.08)[1]
    endless = button(card, "EndlessWorld%d" % number, ACTION_ENDLESS_WORLD, (0, -1.9, 0), value=number, size=(3.0, 0.7, 0.2))
    colour(scene, endless, "Gold")
    # The mastered badge and the button's word ride on the endless button, which shows once the
    # world is mastered (the word's holder undoes the button's scale).
    visual(scene, "MasteredBadge", (0.45, 0, -1.0), (0.1, 0.4, 1.0), endless, "Green")
    word = scene.game_object("EndlessWord%d" % number, (0, 0, -0.6), (1 / 3.0, 1 / 0.7, 1 / 0.2), parent=endless)
    text(scene, word, "EndlessText%d" % number, (0, 0, 0), "endless run", size=0.08, label=False)
    closed = scene.game_object("EndlessClosed%d" % number, (0, -1.9, 0), parent=card)
    visual(scene, "ClosedPlate", (0, 0, 0.05), (3.0, 0.7, 0.05), closed, "Grey")
    text(scene, closed, "ClosedText", (0, 0, -0.1), "endless: 3 stars on every level", size=0.05, label=False)
    fields = {"Buttons": [component_of(scene, enter, "MonoBehaviour"), component_of(scene, endless, "MonoBehaviour")],
              "ScoreLabel": score, "StarsLabel": stars, "BestLabel": best, "StarIcon": star_icon, "NotMasteredHolder": closed[0],
              "LightColor": list(light_colour), "LightIntensity": intensity, "LightRange": light_range}
    if number > 1:
        lock = scene.game_object("Lock%d" % number, (0, 1.8, -0.4), parent=card)
        visual(scene, "LockPlate", (0, 0, 0), (3.2, 1.5, 0.2), lock, "Dark")
        needed_block = scene.game_object("Needed%d" % number, (0, 0, -0.2), parent=lock)
        needed = text(scene, needed_block, "NeededStars", (-0.5, 0, 0), str(WORLD2_STARS), size=0.12)[1]
        word = text(scene, needed_block, "NeededText", (0.4, 0, 0), "stars", size=0.08, label=False)[0]
        charge = scene.game_object("Demolition%d" % number, (0, 1.8, -0.4), parent=card, active=False)
        for row in range(2):
            for column in range(3):
                brick = scene.block("Brick%d_%d" % (row, column), ((column - 1) * 1.05, (row - 0.5) * 0.72, 0), (1.0, 0.7, 0.2),
                                    parent=charge, body=True)
                colour(scene, brick, "Dark")
                body = scene.find(component_of(scene, brick, "Rigidbody"))
                body["fields"]["m_IsKinematic"] = True
        fields["LockedObject"] = lock[0]
        fields["StarsNeededLabel"] = needed
        # One star still needed takes the singular.
        fields["StarsNeededWord"] = component_of(scene, word, "MonoBehaviour")
        fields["StarNeededKey"] = ui_key("star")
        fields["Demolition"] = scene.behaviour(charge, "DemolitionCharge", {
            "AnimationDelay": 0.5, "BlastDelay": 0.3, "SettleDelay": 0.5, "BlastOffset": [0, -0.2, 0.6], "BlastForce": 400.0,
            "BlastRadius": 4.0})
    scene.behaviour(card, "WorldPanel", fields)


def level_cards(scene, levels, button):
    """Twenty level cards (a card is the level's button): its number, three stars, the best score
    on its other face, and open and bonus marks."""
    for n in range(20):
        column, row = n % 4, n // 4
        card = button(levels, "Level%02d" % (n + 1), ACTION_LEVEL, ((column - 1.5) * 1.3, 1.6 - row * 0.9, 0), value=n + 1,
                      size=(1.1, 0.75, 0.2))
        colour(scene, card, "Sand")
        # The card's parts are children of its unscaled holder beside it (the card itself is scaled).
        parts = scene.game_object("Level%02dParts" % (n + 1), ((column - 1.5) * 1.3, 1.6 - row * 0.9, -0.12), parent=levels)
        text(scene, parts, "Number", (-0.3, 0.15, 0), str(n + 1), size=0.07, label=False)
        slots = []
        for k in range(3):
            slot = scene.game_object("Star%d" % (k + 1), ((k - 1) * 0.3, -0.15, 0), parent=parts)
            visual(scene, "Lit", (0, 0, 0), (0.2, 0.2, 0.05), slot, "Gold")
            visual(scene, "Unlit", (0, 0, 0), (0.14, 0.14, 0.05), slot, "Grey")
            slots.append(scene.behaviour(slot, "StarSlot"))
        face = scene.game_object("ScoreFace", (0, -0.15, 0), parent=parts)
        score = text(scene, face, "Score", (0, 0, 0), "-", size=0.06)[1]
        open_mark = visual(scene, "OpenMark", (0.4, 0.22, 0), (0.12, 0.12, 0.05), parts, "Green")
        bonus = visual(scene, "BonusMark", (0.25, 0.22, 0), (0.12, 0.12, 0.05), parts, "Plum")
        # The lock a card shows (in its stars' place) until its level is open: the card's button
        # is locked while it shows.
        lock = scene.game_object("Lock", (0, -0.12, 0), parent=parts, active=False)
        visual(scene, "LockBody", (0, -0.04, 0), (0.22, 0.16, 0.05), lock, "Dark")
        for name, position, size in (("LockShackleLeft", (-0.07, 0.08, 0), (0.03, 0.1, 0.04)),
                                     ("LockShackleRight", (0.07, 0.08, 0), (0.03, 0.1, 0.04)),
                                     ("LockShackleTop", (0, 0.13, 0), (0.17, 0.03, 0.04))):
            visual(scene, name, position, size, lock, "Grey")
        scene.find(component_of(scene, card, "MonoBehaviour"))["fields"]["Indicator"] = lock[0]
        scene.behaviour(card, "LevelCard", {"Stars": slots, "ScoreLabel": score, "OpenMark": open_mark[0], "BonusMark": bonus[0]})


# Menu page kinds and button actions.
KIND_MAIN, KIND_WORLDS, KIND_LEVELS, KIND_OPTIONS = 1, 2, 3, 8
ACTION_FLY, ACTION_ENTER_WORLD, ACTION_BACK, ACTION_LEVEL, ACTION_RESET, ACTION_TOGGLE = 8, 3, 6, 7, 4, 10
ACTION_ENDLESS_WORLD = 30
MENU_OFFSET = [0, 0, -3]


def menu_scene(scene):
    """The 3D menu: every page a place the camera flies to, 5 units in front of it (8 with the
    pages' offset)."""
    light(scene)
    scene_light(scene, (1, 1, 1, 1), 1.0, 14.0)
    screen_covers(scene)
    director = scene.game_object("Director")
    camera = scene.game_object("Main Camera", (0, 0, -8), tag=MAIN_CAMERA_TAG)
    scene.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.2, 0.3, 0.5, 1],
                                       "field of view": 60, "near clip plane": 0.3, "far clip plane": 200})
    scene.component(camera, "AudioListener", {"m_Enabled": True})
    scene.behaviour(camera, "CameraPan", namespace="IlvarGame.Presentation")
    render_path(scene, camera)
    pillarbox(scene, camera)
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
    text(scene, main, "PlayText", (0, 1, -0.2), "Play", size=0.12, label=False)
    button(main, "Options", ACTION_FLY, (0, 0, 0), "OptionsPage", size=(2.0, 0.6, 0.2))
    text(scene, main, "OptionsText", (0, 0, -0.2), "Options", size=0.09, label=False)
    # Inert buttons, knocked loose by a tap; they tumble and come back with the page.
    for n, word in enumerate(("knock", "them", "loose")):
        brick = button(main, "Brick%d" % (n + 1), 0, (n - 1, -1.2, 0), size=(0.8, 0.4, 0.2))
        # The word rides on the brick (its holder undoes the brick's scale).
        holder = scene.game_object("Brick%dWord" % (n + 1), (0, 0, -0.6), (1 / 0.8, 1 / 0.4, 1 / 0.2), parent=brick)
        text(scene, holder, "Brick%dText" % (n + 1), (0, 0, 0), word, size=0.06, label=False)
    # Bodies a finger pushes, on a ledge below the buttons.
    scene.block("Ledge", (0, -2.4, 0), (4, 0.2, 1), parent=main)
    for n in range(2):
        body = scene.block("Crate%d" % (n + 1), (n * 1.2 - 0.6, -2.0, 0), (0.5, 0.5, 0.5), parent=main, body=True, layer=9)
        scene.component(body, "AudioSource", {"m_Enabled": True})
        scene.behaviour(body, "SoundPlayer", namespace="IlvarGame.Presentation")
        scene.behaviour(body, "TapPushBody")
        scene.behaviour(body, "FallenBodyReturn")
    # A track that the finger drags up, carrying a ball on its board (kinematic: the track moves it).
    track = scene.game_object("Track", (2.2, -2.0, 0), parent=main)
    board = scene.block("TrackBoard", (0, 0.1, 0), (0.6, 0.1, 0.6), parent=track)
    scene.component(board, "Rigidbody", {"m_Mass": 1, "m_IsKinematic": True})
    rider = scene.block("Rider", (0, 0.3, 0), (0.3, 0.3, 0.3), parent=track, body=True, layer=9)
    handle = scene.block("TrackHandle", (2.2, 0, 0.2), (0.6, 5, 0.1), parent=main, visible=False, trigger=True)
    handle_collider = scene.find(handle[0])["fields"]["m_Component"][1]
    scene.behaviour(track, "DragTrack", {"handle": handle_collider, "range": 3.0, "minOffset": 0.0, "kickSpeed": 2.0,
                                         "cruiseSpeed": 0.2, "resetOffset": 0.0})
    assert rider
    menu_leaves(scene)

    world_carousel(scene, worlds, camera, button, pages)
    level_cards(scene, levels, button)
    # Below the last row of cards (its lower edge at -2.375), clear of it: a Back that reached up
    # into the row stood behind the cards of 18 and 19, its top edge hidden.
    button(levels, "LevelBack", ACTION_BACK, (0, -2.9, 0), "WorldPage")
    text(scene, levels, "LevelBackText", (0, -2.9, -0.2), "Back", size=0.07, label=False)

    for n, (name, kind) in enumerate((("SoundToggle", 1), ("MusicToggle", 2), ("CloudToggle", 5))):
        toggle = button(options, name, ACTION_TOGGLE, (0, 1.2 - n * 0.8, 0), size=(1.6, 0.6, 0.2))
        text(scene, options, name + "Text", (0, 1.2 - n * 0.8, -0.2), name[:-len("Toggle")], size=0.08, label=False)
        on = toggle_marker(scene, toggle, name + "On", 0.55, "Green", "on")
        off = toggle_marker(scene, toggle, name + "Off", 0.55, "Red", "off")
        scene.behaviour(toggle, "OptionToggle", {"onObject": on[0], "offObject": off[0], "optionKind": kind, "state": kind != 5})
    button(options, "Reset", ACTION_RESET, (0, -1.2, 0), size=(1.6, 0.6, 0.2))
    text(scene, options, "ResetText", (0, -1.2, -0.2), "Reset", size=0.08, label=False, room=1.4)
    button(options, "OptionsBack", ACTION_BACK, (0, -2.2, 0), "MainPage")
    text(scene, options, "OptionsBackText", (0, -2.2, -0.2), "Back", size=0.07, label=False)

    barrier = scene.block("WorldBarrier", (WORLD_SPACING, -2.4, -0.6), (3.0, 0.15, 0.15), parent=worlds)
    colour(scene, barrier, "Red")
    scene.behaviour(director, "GameDirector", {"CameraObject": camera[0], "CurrentPage": pages["MainPage"][1],
                                               "WorldPage": pages["WorldPage"][1], "LevelPage": pages["LevelPage"][1],
                                               "WorldBarrier": barrier[0]})
    scene.component(director, "AudioSource", {"m_Enabled": True})
    menu_shell(scene, camera, director, pages, button)


def menu_shell(scene, camera, director, pages, button):
    """The menu's shell around its pages: the main page's hint, the totals panel, the spinning
    stars, the options page's links and the level page's heading."""
    menu_hint(scene, camera, director, pages)
    totals_panel(scene, pages)
    options_links(scene, pages, button)
    options_play_link(scene, pages, button)
    language_switch(scene, pages, button)
    level_heading(scene, pages)
    main_swipe(scene, camera, pages)


# The main page's hint grows in on arrival and shrinks away as the camera leaves for another
# page (the other pages show no hint); both clips hold their last frame.
MENU_HINT_SECONDS = 0.3


def menu_hint(scene, camera, director, pages):
    hint = scene.game_object("MenuHint", (0, 2.55, 6), parent=camera)
    text(scene, hint, "MenuHintText", (0, 0, 0), "tap the bricks, push the crates", size=0.045, label=False)
    clips = []
    for name, values in (("MenuHintShow", [0.01, 1.0]), ("MenuHintHide", [1.0, 0.01])):
        clips.append(scene.add("AnimationClip", {"m_Name": name, "m_SampleRate": 30, "m_WrapMode": 8,
                                                 "m_ScaleCurves": [{"path": "MenuHintText",
                                                                    "curve": scale_curve(values, MENU_HINT_SECONDS)}]}))
    scene.component(hint, "Animation", {"m_Enabled": True, "m_Animation": clips[0], "m_Animations": clips,
                                        "m_PlayAutomatically": False})
    animator = scene.behaviour(hint, "HintAnimator", {"ShowClip": clips[0], "HideClip": clips[1]})
    fields = scene.find(component_of(scene, director, "MonoBehaviour"))["fields"]
    fields["HintOwner"] = hint[0]
    fields["HintObject"] = animator
    for name, (_, page) in pages.items():
        if name != "MainPage":
            scene.find(page)["fields"]["HintVisible"] = False


def friend_photo(x, y):
    """The photo shown for a friend without one: a pale head and shoulders on blue."""
    if (x - 7.5) ** 2 + (y - 10) ** 2 <= 10:
        return (225, 230, 240)
    if y <= 5 and (x - 7.5) ** 2 + (y - 0) ** 2 <= 36:
        return (225, 230, 240)
    return (60, 90, 150)


def totals_panel(scene, pages):
    """The main page's panel above its buttons: the player's stars (between two stars that spin
    while the page is shown), score and bonus levels at its left, and at its right the friend
    ranked just above (a photo, a name fitted into its box and a score)."""
    main = pages["MainPage"][0]
    panel = scene.game_object("TotalsPanel", (0, 2.3, 0), parent=main)
    visual(scene, "TotalsPlate", (0, 0, 0.15), (4.4, 1.3, 0.05), panel, "Dark")
    # Its top 1.6 below the top of the screen (the hint is above it), by its box.
    scene.component(panel, "BoxCollider", {"m_Size": [4.4, 1.3, 0.05], "m_Center": [0, 0, 0.15], "m_IsTrigger": True})
    scene.behaviour(panel, "ColliderEdgeAnchor", {"verticalEdge": 1, "horizontalEdge": 0, "offset": [0, -1.6, 0]},
                    namespace="IlvarGame.Presentation")
    stars = text(scene, panel, "TotalStars", (-1.0, 0.35, -0.1), "0 STARS", size=0.06)[1]
    score = text(scene, panel, "TotalScore", (-1.0, -0.02, -0.1), "0", size=0.08)[1]
    bonus = text(scene, panel, "TotalBonus", (-1.0, -0.4, -0.1), "0 BONUS", size=0.05)[1]
    photo = scene.game_object("FriendPhoto", (1.2, 0.22, -0.05), (0.5, 0.5, 0.02), parent=panel)
    scene.component(photo, "MeshFilter", {"m_Mesh": CUBE})
    picture = TEXTURES.get("FriendPhoto") or texture("FriendPhoto", 16, 16, friend_photo)
    renderer = scene.component(photo, "MeshRenderer", {"m_Enabled": True,
                                                       "m_Materials": [material("FriendPhoto", picture, (1, 1, 1))]})
    name_owner, name = text(scene, panel, "FriendName", (1.2, -0.23, -0.1), "", size=0.05)
    scene.behaviour(name_owner, "PlainFitTextMesh", {"maxCharacterSize": 0.05, "box": [1.6, 0.2, 0]},
                    namespace="IlvarGame.Presentation")
    friend_score = text(scene, panel, "FriendScore", (1.2, -0.45, -0.1), "", size=0.05)[1]
    scene.behaviour(panel, "RivalPanel", {"TotalStarsLabel": stars, "TotalScoreLabel": score, "BonusLabel": bonus,
                                          "FriendNameLabel": name, "FriendScoreLabel": friend_score,
                                          "DefaultPhoto": picture, "PhotoRenderer": renderer})
    spinners = []
    for n, x in enumerate((-1.85, -0.15)):
        star = visual(scene, "SpinStar%d" % (n + 1), (x, 0.35, -0.1), (0.2, 0.2, 0.04), panel, "Gold")
        spinners.append(scene.behaviour(star, "SpinItem", {"spinSpeed": 4.0}, namespace="IlvarGame.Presentation"))
    scene.find(pages["MainPage"][1])["fields"]["SpinItems"] = spinners


# The options page's web address (opened after the internet check) and the game's share links.
WEB_ADDRESS = "https://ilvar.example/demo"
ACTION_PRIMARY, ACTION_LANGUAGE, ACTION_WEB_PAGE = 14, 22, 27


def options_links(scene, pages, button):
    """Above the options page's toggles: the game's web page (opened after the internet check)."""
    options = pages["OptionsPage"][0]
    button(options, "WebPage", ACTION_WEB_PAGE, (-1.2, 2.2, 0), size=(1.8, 0.6, 0.2))
    text(scene, options, "WebPageText", (-1.2, 2.2, -0.2), "Website", size=0.07, label=False)


def options_play_link(scene, pages, button):
    """Beside the options page's Back: a way on to the worlds (a page link, the button's primary
    message), so that a person who set the options goes on to play without the main page."""
    options = pages["OptionsPage"][0]
    link = button(options, "OptionsPlay", ACTION_PRIMARY, (1.5, -2.2, 0), size=(1.0, 0.6, 0.2))
    scene.find(component_of(scene, link, "MonoBehaviour"))["fields"]["MessageTarget"] = link[0]
    scene.behaviour(link, "PageLink", {"Page": pages["WorldPage"][1]})
    text(scene, options, "OptionsPlayText", (1.5, -2.2, -0.2), "Play", size=0.07, label=False)


def goal_ribbon(scene, play):
    """The round's goal on a ribbon below the play page's buttons: held out of view above the
    screen, it drops in once the round has run a moment and rests there."""
    holder = scene.game_object("GoalRibbon", parent=play)
    ribbon = scene.game_object("Ribbon", (0, 1.12, 2.05), parent=holder)
    visual(scene, "RibbonPlate", (0, 0, 0.03), (2.6, 0.26, 0.02), ribbon, "Dark")
    text(scene, ribbon, "RibbonText", (0, 0, 0), "knock every target down", size=0.04, label=False)
    scene.behaviour(holder, "DropInPanel", {"DropDelay": 1.5, "TransitionDuration": 1.0})


# The won page's stamp: it pops up as the page shows and goes again after STAMP_SECONDS.
STAMP_SECONDS = 2.5


def won_stamp(scene, won):
    """A "well done!" stamp over the won page's result card: the page's arrival reveals it, it
    pops up and, at its clip's end, hides itself until the next arrival."""
    holder = scene.game_object("WellDone", (1.15, 2.35, 2.5), parent=won)
    scene.game_object("Cue", parent=holder)
    cue = still_clip(scene, "WellDoneCue", 0.2, [(0.05, "Show")], path="Cue")
    scene.component(holder, "Animation", {"m_Enabled": True, "m_Animation": cue, "m_Animations": [cue], "m_PlayAutomatically": False})
    scene.behaviour(holder, "PageShownAnimation", namespace="IlvarGame.Presentation")
    stamp = scene.game_object("Stamp", parent=holder, active=False)
    face = scene.game_object("Face", parent=stamp)
    visual(scene, "StampPlate", (0, 0, 0.02), (1.1, 0.32, 0.02), face, "Gold")
    text(scene, face, "StampText", (0, 0, 0), "well done!", size=0.05, label=False)
    pop = scene.add("AnimationClip", {"m_Name": "WellDonePop", "m_SampleRate": 30, "m_WrapMode": 8,
                                      "m_ScaleCurves": [{"path": "Face", "curve": scale_curve([0.01, 1.15, 1.0, 1.0], 0.6)}],
                                      "m_PositionCurves": [{"path": "Face", "curve": {"m_Curve": [
                                          {"time": t, "value": [0, 0, 0], "inSlope": [0, 0, 0], "outSlope": [0, 0, 0]}
                                          for t in (0, STAMP_SECONDS)], "m_PreInfinity": 2, "m_PostInfinity": 2}}],
                                      "m_Events": [{"time": STAMP_SECONDS, "functionName": "Hide", "data": ""}]})
    scene.component(stamp, "Animation", {"m_Enabled": True, "m_Animation": pop, "m_Animations": [pop], "m_PlayAutomatically": False})
    scene.behaviour(stamp, "SelfHider")
    scene.behaviour(holder, "RevealOnMessage", {"AnimatedObject": stamp[0]})


def hud_anchors(scene):
    """The play page's numbers and the endless round's score hang from the top edge of the screen,
    a little below it, by their captions' tops, whatever the screen's shape."""
    camera = component_of(scene, named(scene, "Main Camera"), "Camera")
    for holder, caption in (("RoundNumbers", "ThrowsCaption"), ("ScorePanel", "ScoreCaption")):
        scene.behaviour(named(scene, holder), "ScreenEdgeAnchor", {
            "viewCamera": camera, "boundsSource": named(scene, caption)[0], "verticalEdge": 1, "horizontalEdge": 0,
            "offset": [0, -0.07, 0]}, namespace="IlvarGame.Presentation")


def pause_shop_link(scene, pause, pages, button):
    """The pause page's way into the shop: a page link (the button's primary message), so that the
    round stays paused until the shop is left, which resumes it."""
    BUTTON_TEXTS["PauseShop"] = "Shop"
    link = button(pause, "PauseShop", ACTION_PRIMARY, (0, -1.2, 2))
    scene.find(component_of(scene, link, "MonoBehaviour"))["fields"]["MessageTarget"] = link[0]
    scene.behaviour(link, "PageLink", {"Page": pages["ShopPage"]})


# The pictures the localization manager hands out per language: each entry has one texture per
# language id (English 1, German 6; the others show the English one).
TEXTURE_ENTRIES = []


def english_flag(x, y):
    if abs(x - 7.5) < 1.5 or abs(y - 5.5) < 1.5:
        return (200, 30, 40)
    if abs(x - 7.5) < 2.5 or abs(y - 5.5) < 2.5:
        return (240, 240, 240)
    return (30, 50, 120)


def german_flag(x, y):
    return ((250, 200, 20), (210, 20, 30), (20, 20, 20))[min(2, y * 3 // 12)]


def localized_texture(key, english, german):
    textures = [english] * 14
    textures[6] = german
    TEXTURE_ENTRIES.append({"key": key, "textures": textures})


def language_switch(scene, pages, button):
    """The options page's language button (English, German, English, ...) with the flag of the
    language shown beside it; the flag changes with the language."""
    options = pages["OptionsPage"][0]
    button(options, "Language", ACTION_LANGUAGE, (1.2, 2.2, 0), size=(1.8, 0.6, 0.2))
    text(scene, options, "LanguageText", (1.0, 2.2, -0.2), "Language", size=0.06, label=False)
    english = TEXTURES.get("FlagEnglish") or texture("FlagEnglish", 16, 12, english_flag)
    german = TEXTURES.get("FlagGerman") or texture("FlagGerman", 16, 12, german_flag)
    localized_texture("flag", english, german)
    flag = scene.game_object("LanguageFlag", (1.8, 2.2, -0.15), (0.4, 0.3, 0.02), parent=options)
    scene.component(flag, "MeshFilter", {"m_Mesh": CUBE})
    scene.component(flag, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material("LanguageFlag", english, (1, 1, 1))]})
    scene.behaviour(flag, "LocalizedMaterialTexture", {"textureKey": "flag"}, namespace="IlvarGame.Presentation")


def main_swipe(scene, camera, pages):
    """A swipe across the main page's two buttons presses one: up the play button (on to the
    worlds), down the options."""
    main = pages["MainPage"][0]
    pad = scene.game_object("SwipePad", (0, 0.5, 0.2), parent=main)
    scene.component(pad, "BoxCollider", {"m_Size": [3.0, 2.4, 0.05], "m_IsTrigger": True})
    scene.behaviour(pad, "SwipeSelector", {
        "InputCamera": component_of(scene, camera, "Camera"), "Threshold": 0.25,
        "Up": component_of(scene, named(scene, "Play"), "MonoBehaviour"),
        "Down": component_of(scene, named(scene, "Options"), "MonoBehaviour")})


def level_heading(scene, pages):
    """The level page's heading: the regular worlds' or the single-level bonus world's."""
    levels = pages["LevelPage"][0]
    heading = scene.game_object("LevelHeading", (0, 2.45, -0.1), parent=levels)
    normal = scene.game_object("RegularHeading", parent=heading)
    text(scene, normal, "RegularHeadingText", (0, 0, 0), "pick a level", size=0.07, label=False)
    special = scene.game_object("BonusHeading", parent=heading, active=False)
    text(scene, special, "BonusHeadingText", (0, 0, 0), "one bonus level", size=0.07, label=False)
    scene.behaviour(heading, "WorldVariantSwitch", {"NormalObject": normal[0], "SpecialObject": special[0]})


def menu_leaves(scene):
    """Leaves hanging in the air between the main page and the world page, blown along by the
    camera's flight from one to the other."""
    for n in range(3):
        leaf = scene.game_object("Leaf%d" % n, (2.6 + n * 0.9, 1.8 - n * 0.5, -3.0), (0.35, 0.05, 0.25))
        scene.component(leaf, "BoxCollider", {"m_Size": [1, 1, 1]})
        scene.component(leaf, "Rigidbody", {"m_Mass": 0.05, "m_Drag": 2.0, "m_AngularDrag": 0.5, "m_UseGravity": False, "m_IsKinematic": True})
        scene.component(leaf, "MeshFilter", {"m_Mesh": CUBE})
        scene.component(leaf, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material(("Green", "Gold", "Red")[n])]})
        scene.behaviour(leaf, "CameraWakeBody", {"ForceScale": 0.01, "MaxForce": 0.5, "LockZ": True})


def toggle_marker(scene, toggle, name, x, colour_name, word):
    """An option toggle's on or off marker at its right end: a coloured plate and its word (the
    holder undoes the toggle's scale, so that the word is not stretched)."""
    size = scene.find(toggle[1])["fields"]["m_LocalScale"]
    holder = scene.game_object(name, (x, 0, -0.6), tuple(1.0 / v for v in size), parent=toggle)
    visual(scene, name + "Plate", (0, 0, 0), (0.42, 0.4, 0.05), holder, colour_name)
    text(scene, holder, name + "Word", (0, 0, -0.05), word, size=0.06, label=False)
    return holder


def ease_curve(start, end, ease_in):
    """From start to end over one unit: easing out of the start (the hint arriving) or into the
    end (the hint leaving)."""
    slope = 2.0 * (end - start)
    first, last = (0.0, slope) if ease_in else (slope, 0.0)
    return {"m_Curve": [{"time": 0.0, "value": start, "inSlope": first, "outSlope": first},
                        {"time": 1.0, "value": end, "inSlope": last, "outSlope": last}],
            "m_PreInfinity": 2, "m_PostInfinity": 2}


def hint_popup(scene, owner):
    """The hint shown while the game boots or a scene loads: a picture at the bottom middle of
    the screen that rises in from below as it brightens, and sinks out fading once the boot has
    finished or the loading banner has loaded. It lives under the kept boot or banner object
    (at the screen's origin below it), so that it outlasts the load and goes with it; the
    banner goes 0.3 s after it has loaded, so the hiding lasts a quarter second. The boot and
    loading cameras draw it, and in the scenes it outlasts into, the screen fade's camera."""
    origin = scene.find(owner[1])["fields"]["m_LocalPosition"]
    hint = scene.game_object("Hint", tuple(-v for v in origin), parent=owner)
    # Its z puts it above the banner's text; on the cover layer, the screen fade's camera draws
    # it over the fade.
    picture = scene.game_object("HintPicture", (0.5, 0, 5), parent=hint, layer=COVER_LAYER)
    scene.component(picture, "GUITexture", {"m_Enabled": True, "m_Texture": TEXTURES["Hint"], "m_Color": [0, 0, 0, 0]})
    scene.behaviour(hint, "HintPopup", {
        "target": picture[1], "showCurve": ease_curve(0.0, 1.0, False), "hideCurve": ease_curve(1.0, 0.0, True),
        "horizontalAnchor": 0, "verticalAnchor": 2, "showSpeed": 2.0, "hideSpeed": 4.0,
        # The picture's width, a fraction of the screen's: landscape, 3:2 and 16:9 portrait
        # screens; the multiplier keeps the picture twice as wide as high.
        "narrowScale": 0.3, "mediumScale": 0.5, "wideScale": 0.55, "scaleMultiplier": [1, 0.5],
        "fromColor": [0, 0, 0, 1], "toColor": [0.5, 0.5, 0.5, 0.5], "isActive": True}, namespace="IlvarGame.Presentation")


def loading_scene(scene):
    camera = scene.game_object("Loading Camera", tag=MAIN_CAMERA_TAG)
    scene.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]})
    scene.component(camera, "GUILayer", {"m_Enabled": True})
    # On the cover layer, like the hint: drawn over the next scene's screen fade until it goes.
    # Its word in the middle of the screen.
    banner = scene.game_object("LoadingBanner", (0.5, 0.5, 0), layer=COVER_LAYER)
    text = scene.component(banner, "GUIText", {"m_Enabled": True, "m_Text": "Loading", "m_Anchor": 4, "m_Alignment": 1})
    scene.behaviour(banner, "LoadingBanner", {"titleKey": "LOADING", "label": text})
    hint_popup(scene, banner)


# The result card's clip: the count of three lines and three stars is over well within it.
RESULT_CLIP_SECONDS = 3.5

# Button actions of the director's page kinds.
KIND_PLAY, KIND_PAUSE, KIND_WON, KIND_LOST, KIND_SHOP, KIND_TUTORIAL, KIND_OUTRO = 4, 5, 6, 7, 13, 14, 15
ACTION_PAUSE, ACTION_RESTART, ACTION_QUIT, ACTION_RESUME, ACTION_NEXT, ACTION_BUY = 11, 4, 5, 6, 16, 20
ACTION_ENDLESS = 30


# What the play scene's buttons say (their names otherwise).
BUTTON_TEXTS = {"WonRestart": "Restart", "WonQuit": "Quit", "LostQuit": "Quit", "EndlessRestart": "Restart", "EndlessQuit": "Quit",
                "TutorialOk": "OK", "ContinueMastered": "Continue", "BuyBomb": "Bomb", "BuyMagnet": "Magnet", "BuyCollector": "Collector",
                "ShopBack": "Back"}


def director_scene(scene):
    director = scene.game_object("Director")
    # Under the director: a round that starts again replaces the director's scene, camera included.
    camera = scene.game_object("Main Camera", (0, 2.5, 0), parent=camera_rig(scene, director), tag=MAIN_CAMERA_TAG)
    # Ten degrees down onto the stacks.
    scene.find(camera[1])["fields"]["m_LocalRotation"] = [0.0871557, 0, 0, 0.9961947]
    scene.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.35, 0.5, 0.75, 1],
                                       "field of view": 60, "near clip plane": 0.3, "far clip plane": 200})
    scene.component(camera, "AudioListener", {"m_Enabled": True})
    scene.behaviour(camera, "CameraPan", namespace="IlvarGame.Presentation")
    render_path(scene, camera)
    pillarbox(scene, camera)
    camera_shaker(scene, camera)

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
        colour(scene, owner, "Blue")
        text(scene, page_object, name + "Text", (offset[0], offset[1], offset[2] - 0.15), BUTTON_TEXTS.get(name, name), size=0.05,
             label=False, room=1.0)
        fields = {"Action": action, "Value": value}
        if destination is not None:
            fields["DestinationPage"] = pages[destination]
        scene.behaviour(owner, "MenuButton", fields)
        return owner

    # The play scene's pages stand in a row at the camera's height: a page change moves the camera
    # sideways, and its hop (BounceCurve) brings it back to that height.
    play = page("PlayPage", KIND_PLAY, (0, 2.5, 0))
    pause = page("PausePage", KIND_PAUSE, (-90, 2.5, 0), back=play[0])
    won = page("WonPage", KIND_WON, (30, 2.5, 0), tag=tag("PageWon"))
    lost = page("LostPage", KIND_LOST, (-30, 2.5, 0), tag=tag("PageLost"))
    lost_endless = page("LostPageEndless", KIND_LOST, (-60, 2.5, 0), tag=tag("PageLostEndless"))
    shop = page("ShopPage", KIND_SHOP, (60, 2.5, 0), back=play[0])
    # The result's outro: at the won page's place, so that the result card stays in view; its
    # notice names the world just unlocked or mastered, and its buttons carry on.
    outro = page("OutroPage", KIND_OUTRO, (30, 2.5, 0))
    play_page = pages["PlayPage"]
    # Seven units in front of the camera, within its view (60 degrees high, tilted ten down).
    button(play, "Pause", ACTION_PAUSE, (1.0, 1.6, 2), destination="PausePage")
    button(pause, "Resume", ACTION_RESUME, (0, 0.8, 2))
    button(pause, "Quit", ACTION_QUIT, (0, -0.2, 2))
    # The won page's buttons fly to the outro page: with a world unlocked or mastered the result
    # waits there for its notice to be read, otherwise the fade carries on at once.
    button(won, "Next", ACTION_NEXT, (0.8, -0.6, 2), destination="OutroPage")
    button(won, "WonRestart", ACTION_RESTART, (-0.8, -0.6, 2), destination="OutroPage")
    button(lost, "Restart", ACTION_RESTART, (0, 0.8, 2))
    button(lost, "LostQuit", ACTION_QUIT, (0, -0.2, 2))
    button(lost_endless, "EndlessRestart", ACTION_RESTART, (-0.8, -0.6, 2))
    button(lost_endless, "EndlessQuit", ACTION_QUIT, (0.8, -0.6, 2))
    button(won, "WonQuit", ACTION_QUIT, (0, -1.2, 2), destination="OutroPage")
    # The shop: opened from the play page (which pauses the round), one button per kind for sale.
    button(play, "Shop", ACTION_PAUSE, (-1.0, 1.6, 2), destination="ShopPage")
    for n, name in enumerate(("Bomb", "Magnet", "Collector")):
        button(shop, "Buy" + name, ACTION_BUY, ((n - 1) * 1.3, 0.5, 2), value=n + 2)
    # Back to the round without buying.
    button(shop, "ShopBack", ACTION_BACK, (0, -1.4, 2))
    shop_prices(scene, shop)
    endless_card(scene, lost_endless)
    tutorial = page("TutorialPage", KIND_TUTORIAL, (90, 2.5, 0), tag=tag("PageTutorial"))
    tutorial_board(scene, tutorial, pages, button)
    reveal_notice(scene, outro, button)
    showcase(scene, shop)
    showcase_floor(scene)

    # The card reaches a little lower than its face's middle would have it: room under the best.
    card = scene.block("ResultCard", (0, 1.2, 3), (3.2, 2.7, 0.1), parent=won)
    colour(scene, card, "Dark")
    result_fields = result_face(scene, won)
    result_fields.update({"PhasePush": 0.0, "StarPush": 0.0, "ExtraPush": 0.0})
    scene.behaviour(card, "StageResultPanel", result_fields)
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

    celebration(scene, won, card)

    labels = play_numbers(scene, play)
    lost_words(scene, lost)
    page_backdrops(scene, (lost, won))
    text(scene, pause, "PauseTitle", (0, 2.0, 2), "paused", size=0.08, label=False)
    pause_shop_link(scene, pause, pages, button)
    goal_ribbon(scene, play)
    won_stamp(scene, won)
    hud_anchors(scene)

    scene.behaviour(director, "GameDirector", {"CameraObject": camera[0], "CurrentPage": play_page, "PlayPage": play_page,
                                               "ShopPage": pages["ShopPage"],
                                               "ScoreLabel": labels[0], "ScoreShadowLabel": labels[1], "BounceDuration": 1.0,
                                               # The hop between pages starts and ends at the camera's height
                                               # (2.5, the curve's value doubled) and rises half a unit.
                                               "BounceCurve": {"m_Curve": [{"time": 0.0, "value": 1.25, "inSlope": 0, "outSlope": 0},
                                                                           {"time": 0.5, "value": 1.5, "inSlope": 0, "outSlope": 0},
                                                                           {"time": 1.0, "value": 1.25, "inSlope": 0, "outSlope": 0}],
                                                               "m_PreInfinity": 2, "m_PostInfinity": 2}})
    scene.component(director, "AudioSource", {"m_Enabled": True})


def camera_shaker(scene, camera):
    """The camera's shake, which blasts start: half a second, dying away."""
    scene.behaviour(camera, "Shaker", {"Amplitude": [0.12, 0.1, 0.0], "Duration": 0.5,
                                       "AmplitudeCurve": {"m_Curve": [{"time": 0.0, "value": 1.0, "inSlope": 0, "outSlope": -1},
                                                                      {"time": 1.0, "value": 0.0, "inSlope": -1, "outSlope": 0}],
                                                          "m_PreInfinity": 2, "m_PostInfinity": 2}})


def celebration(scene, won, card):
    """The won result's celebration: confetti bursting and then streaming from either side of the
    result card and a shower of sparkles over it, shown when the card shows."""
    bursts = []
    for n, (x, y, colour_value) in enumerate(((-1.3, -0.1, (230, 60, 50, 255)), (1.3, -0.1, (60, 150, 230, 255)),
                                              (-0.5, 0.3, (250, 210, 60, 255)), (0.5, 0.3, (80, 200, 90, 255)))):
        owner = scene.game_object("Confetti%d" % n, (x, y, 2.4), parent=won, active=False)
        burst(scene, owner, count=50, rate=20.0, lifetime=(1.2, 2.0), speed=(1.5, 3.5), size=(0.18, 0.32), colour_value=colour_value,
              gravity=0.4, radius=0.1, looping=True)
        scene.behaviour(owner, "EffectBurst", namespace="IlvarGame.Presentation")
        bursts.append(owner[0])
    sparkles = scene.game_object("WinSparkles", (0, 2.4, 2.8), parent=won, active=False)
    burst(scene, sparkles, count=0, rate=25.0, lifetime=(0.8, 1.4), speed=(0.3, 1.0), size=(0.1, 0.22), colour_value=(255, 230, 120, 255),
          blend="add", gravity=0.1, radius=1.2, looping=True)
    scene.behaviour(sparkles, "EffectBurst", namespace="IlvarGame.Presentation")
    bursts.append(sparkles[0])
    scene.behaviour(card, "CelebrationBurst", {"Bursts": bursts}, namespace="IlvarGame.Presentation")


def play_numbers(scene, play):
    """The play page's numbers at the top of the view, each under its caption: the throws left,
    the score and the targets left, fed by the page's numbers behaviour. The endless round's score
    panel stands at the stage score's place (the director shows it in endless rounds only); its
    labels go to the director."""
    holder = scene.game_object("RoundNumbers", (0, 2.05, 2), parent=play)
    counters = {}
    for name, caption, x in (("Throws", "throws", -1.55), ("Targets", "targets", 1.55)):
        counter = scene.game_object(name + "Counter", (x, 0, 0), parent=holder)
        text(scene, counter, name + "Caption", (0, 0.17, 0), caption, size=0.04, label=False)
        owner, label = text(scene, counter, name + "Left", (0, 0, 0), "0", size=0.07)
        counters[name] = scene.behaviour(owner, "CounterLabel", {"label": label}, namespace="IlvarGame.Presentation")
    stage = scene.game_object("StageScore", parent=holder)
    text(scene, stage, "StageScoreCaption", (0, 0.17, 0), "score", size=0.04, label=False)
    stage_score = text(scene, stage, "StageScoreLabel", (0, 0, 0), "0", size=0.08)[1]
    scene.behaviour(holder, "RoundNumbers", {"ThrowsCounter": counters["Throws"], "TargetsCounter": counters["Targets"],
                                             "StageScoreLabel": stage_score})
    panel = scene.game_object("ScorePanel", (0, 2.05, 2), parent=play)
    line = scene.game_object("ScoreLine", parent=panel)
    text(scene, line, "ScoreCaption", (0, 0.17, 0), "score", size=0.04, label=False)
    score = text(scene, line, "ScoreLabel", (0, 0, 0), "0", size=0.08)[1]
    # The shadow label has no text mesh of its own here: the score shows once.
    shadow = scene.behaviour(scene.game_object("ScoreShadowLabel", parent=line), "TextLabel", namespace="IlvarGame.Presentation")
    return [score, shadow]


def shop_prices(scene, shop):
    """The shop's price under each kind's button, and the player's credits above them."""
    for n, name in enumerate(("Bomb", "Magnet", "Collector")):
        text(scene, shop, "Price" + name, ((n - 1) * 1.3, 0.1, 2), "%d credits" % SHOP_PRICES[name], size=0.04, label=False)
    holder = scene.game_object("Credits", (0, 1.3, 2), parent=shop)
    text(scene, holder, "CreditsCaption", (-0.35, 0, 0), "credits", size=0.05, label=False)
    label = text(scene, holder, "CreditsLabel", (0.45, 0, 0), "0", size=0.06)[1]
    scene.behaviour(holder, "ShopCredits", {"CreditsLabel": label})


def result_face(scene, won):
    """The won card's face, before the card: its title, three star slots (a lit and an unlit
    marker each), the three phase lines (score, throws bonus, time bonus: a caption and a number,
    each line shown by its phase), the running total, the best, and the new-best and bonus badges.
    The fields of the card's result panel."""
    face = scene.game_object("ResultFace", (0, 1.3, 2.9), parent=won)
    title = text(scene, face, "ResultTitle", (0, 1.0, 0), "", size=0.06)[1]
    stars = []
    for n in range(3):
        slot = scene.game_object("Star%d" % (n + 1), ((n - 1) * 0.6, 0.62, 0), parent=face)
        visual(scene, "Lit", (0, 0, 0), (0.4, 0.4, 0.05), slot, "Gold", SPHERE)
        visual(scene, "Unlit", (0, 0, 0), (0.28, 0.28, 0.05), slot, "Grey", SPHERE)
        stars.append(scene.behaviour(slot, "StarSlot"))
    fields = {"Stars": stars, "TitleLabel": title}
    for n, (name, caption) in enumerate((("ScoreLabel", "targets"), ("ThrowsBonusLabel", "throws left"),
                                          ("TimeBonusLabel", "time bonus"))):
        line = scene.game_object(name + "Line", (0, 0.24 - n * 0.28, 0), parent=face)
        text(scene, line, name + "Caption", (-0.5, 0, 0), caption, size=0.045, label=False)
        fields[name] = text(scene, line, name.replace("Label", "Value"), (0.9, 0, 0), "0", size=0.05)[1]
    # The total stands apart from the lines it adds up, and the best apart from the total.
    text(scene, face, "TotalCaption", (-0.5, -0.66, 0), "total", size=0.055, label=False)
    fields["TotalLabel"] = text(scene, face, "ResultTotal", (0.9, -0.66, 0), "0", size=0.07)[1]
    text(scene, face, "BestCaption", (-0.5, -1.1, 0), "best", size=0.045, label=False)
    fields["FinalScoreLabel"] = text(scene, face, "ResultBest", (0.9, -1.1, 0), "0", size=0.045)[1]
    for name, x, colour_name, word in (("NewBestBadge", 1.25, "Green", "new best!"), ("BonusBadge", -1.25, "Plum", "bonus!")):
        badge = scene.game_object(name, (x, 0.62, 0), parent=face)
        visual(scene, name + "Plate", (0, 0, 0.03), (0.62, 0.3, 0.03), badge, colour_name)
        text(scene, badge, name + "Word", (0, 0, 0), word, size=0.035, label=False)
        fields[name] = badge[0]
    return fields


def lost_words(scene, lost):
    """The lost page's words above its buttons."""
    text(scene, lost, "LostTitle", (0, 2.0, 2), "out of throws", size=0.08, label=False)
    text(scene, lost, "LostHint", (0, 1.5, 2), "some targets are still standing", size=0.045, label=False)


def tutorial_board(scene, tutorial, pages, button):
    """The tutorial board of a stage with a tutorial: its picture, and the hook whose hint (with
    the button that closes it) plays in; the button goes back to the play page."""
    # The frame holds the lesson across its top and the picture below it; the hook's button sits
    # on its bottom edge.
    board = scene.game_object("TutorialBoard", (0, 0.6, 2.5), parent=tutorial)
    visual(scene, "BoardFrame", (0, 0.2, 0.1), (3.6, 3.2, 0.05), board, "Dark")
    picture = scene.game_object("TutorialPicture", (0, -0.05, 0), (1.8, 1.8, 0.02), parent=board)
    scene.component(picture, "MeshFilter", {"m_Mesh": CUBE})
    scene.component(picture, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material("TutorialPicture", TEXTURES["Aiming"], (1, 1, 1))]})
    hook = scene.game_object("TutorialHook", (0, -1.3, 0), parent=board)
    scene.component(hook, "Rigidbody", {"m_Mass": 1, "m_IsKinematic": True})
    text(scene, hook, "TutorialText", (0, 2.61, -0.1), TUTORIAL_TEXT, size=0.045, label=False)
    hint_clip = still_clip(scene, "TutorialHintShow", 0.5, [], path="TutorialOk")
    scene.component(hook, "Animation", {"m_Enabled": True, "m_Animation": hint_clip, "m_Animations": [hint_clip], "m_PlayAutomatically": False})
    scene.behaviour(hook, "HintAnimator", {"ShowClip": hint_clip})
    ok = button(hook, "TutorialOk", ACTION_BACK, (0, 0, 0), destination="PlayPage")
    # A body of its own: a ray that hits it names the button, not the hook's body.
    scene.component(ok, "Rigidbody", {"m_Mass": 1, "m_IsKinematic": True})
    scene.behaviour(tutorial, "TutorialPager", {"PictureDisplay": picture[0], "Hook": hook[0]})
    scene.find(pages["TutorialPage"])["fields"]["BackPage"] = scene.find(pages["PlayPage"])["fields"]["m_GameObject"]


def reveal_notice(scene, outro, button):
    notice = scene.game_object("RevealNotice", (0, 0.9, 1.6), parent=outro)
    root = scene.game_object("NoticeRoot", parent=notice, active=False)
    visual(scene, "NoticePlate", (0, 0, 0.05), (3.4, 1.6, 0.05), root, "Dark")
    fields = {"NoticeRoot": root[0]}
    for kind, title, colour_name in (("Unlocked", "unlocked", "Gold"), ("Mastered", "mastered", "Green")):
        group = scene.game_object(kind + "Group", parent=root, active=False)
        picture = scene.game_object(kind + "Picture", (-1.1, 0.1, 0), (0.9, 0.9, 0.02), parent=group)
        scene.component(picture, "MeshFilter", {"m_Mesh": CUBE})
        scene.component(picture, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material(kind + "Picture", TEXTURES["World1Picture"], (1, 1, 1))]})
        name = text(scene, group, kind + "Name", (0.5, 0.3, -0.1), "", size=0.09, label=False)
        text(scene, group, kind + "Title", (0.5, -0.1, -0.1), title, size=0.07, label=False)
        button(group, "Continue" if kind == "Unlocked" else "ContinueMastered", ACTION_BACK, (0.5, -0.55, -0.1))
        fields[kind + "Group"] = group[0]
        fields[kind + "Picture"] = component_of(scene, picture, "MeshRenderer")
        fields[kind + "Name"] = component_of(scene, name[0], "TextMesh")
    scene.game_object("Glint", parent=notice)
    clip = still_clip(scene, "RevealNotice", 0.5, [(0.0, "Show")])
    scene.component(notice, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": False})
    scene.behaviour(notice, "WorldRevealNotice", fields)
    scene.behaviour(notice, "PageShownAnimation", namespace="IlvarGame.Presentation")


def showcase(scene, shop):
    """The shop's three kinds on show: they rise onto an arc as the page shows and drop away a
    second later (while shown, a touch grows what it finds on layer 12, the aim surface of the
    play scene, so the show ends before the round goes on)."""
    holder = scene.game_object("Showcase", (1.6, -2.6, 3.5), (0.45, 0.45, 0.45), parent=shop)
    items = []
    for n, name in enumerate(("Bomb", "Magnet", "Collector")):
        item = scene.game_object("Show" + name, (0, -5, 0), parent=holder, active=False)
        visual(scene, "Body", (0, 0, 0), (1.2, 1.2, 1.2), item, SPECIAL_COLOURS[name], SPHERE)
        scene.component(item, "SphereCollider", {"m_Radius": 0.6})
        scene.component(item, "Rigidbody", {"m_Mass": 1, "m_IsKinematic": True})
        items.append(item[1])
    scene.game_object("Glint", parent=holder)
    clip = still_clip(scene, "ShowcaseShow", 1.0, [(0.0, "Show"), (1.0, "Hide")])
    scene.component(holder, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": False})
    scene.behaviour(holder, "ItemShowcase", {"Items": items})
    scene.behaviour(holder, "PageShownAnimation", namespace="IlvarGame.Presentation")


def showcase_floor(scene):
    """The floor the shop's showcase items drop onto as the show ends: as wide as the screen shows
    (it follows the aspect at start-up), well below the arc, thick enough that the items' hard
    drop does not pass through it; each item that lands knocks, the knock's pitch drawn once."""
    holder = next(o for o in scene.objects if o["class"] == "GameObject" and o["fields"]["m_Name"] == "Showcase")
    showcase_object = (holder["local"], holder["fields"]["m_Component"][0])
    for item in (o for o in scene.objects if o["class"] == "GameObject" and o["fields"]["m_Name"].startswith("Show")
                 and o["fields"]["m_Name"] != "Showcase"):
        item["fields"]["m_Tag"] = tag("ShowcaseTop")
    # Under the middle of the arc the items rise onto (from 4.7 left of the holder's centre to the
    # centre itself), so that the first of them lands on it too rather than falling past its end.
    floor = scene.block("ShowcaseFloor", (-2.35, -8, 0), (1, 4, 1), parent=showcase_object, visible=False)
    scene.find(component_of(scene, floor, "BoxCollider"))["fields"]["m_Size"] = [14, 1, 4]
    scene.component(floor, "AudioSource", {"m_Enabled": True, "m_audioClip": sound_clip("impact_metal_soft"), "m_PlayOnAwake": False})
    scene.behaviour(floor, "ScreenFitCollider", {"RemoveAtStart": False})
    scene.behaviour(floor, "TagImpactSound")
    scene.behaviour(floor, "RandomPitch", {"variation": 0.1}, namespace="IlvarGame.Presentation")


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
    # Tall enough for the title above the two lines (it reached over the card's top edge).
    card = scene.block("EndlessCard", (0, 1.05, 3), (3, 1.45, 0.1), parent=page_object)
    scene.component(card, "AudioSource", {"m_Enabled": True})
    colour(scene, card, "Dark")
    # The card's face before it, unscaled: each number under its caption, and the new-best badge.
    face = scene.game_object("EndlessFace", (0, 1.0, 2.9), parent=page_object)
    text(scene, face, "EndlessTitle", (0, 0.5, 0), "endless run over", size=0.055, label=False)
    labels = {}
    for name, caption, position in (("EndlessScore", "score", (0, 0.1, 0)), ("EndlessBest", "best", (0, -0.3, 0))):
        line = scene.game_object(name + "Line", position, parent=face)
        text(scene, line, name + "Caption", (-0.6, 0, 0), caption, size=0.045, label=False)
        labels[name] = text(scene, line, name, (0.6, 0, 0), "0", size=0.06)[1]
    badge = scene.game_object("EndlessNewBest", (1.15, 0.5, 0), parent=face)
    visual(scene, "NewBestPlate", (0, 0, 0.03), (0.62, 0.3, 0.03), badge, "Green")
    text(scene, badge, "NewBestWord", (0, 0, 0), "new best!", size=0.035, label=False)
    scene.game_object("Glint", parent=card)
    clip = result_clip(scene, "EndlessCard", ENDLESS_CLIP_SECONDS)
    scene.component(card, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": False})
    scene.behaviour(card, "EndlessResultPanel", {"ScoreLabel": labels["EndlessScore"], "BestLabel": labels["EndlessBest"],
                                                 "NewBestBadge": badge[0]})
    scene.behaviour(card, "PageShownAnimation", namespace="IlvarGame.Presentation")


# Stack designs: each row of a design, bottom first, is a string of cells: "T" a target block,
# "B" a scenery block, "." a gap, or a special prop of CELLS ("X" barrel, "V" vase, "S" score
# block, "H" hit-count block, "G" bonus target, "M" magnetic target, "L" lamp target). Blocks are
# 0.6 units; a design stands 8 units ahead. Three throws clear each (a score block gives one back).
DESIGNS = [
    ["TTT"],
    ["TTT", ".T."],
    # 1-03 to 1-07 carry the special props in the stack and beside it (SPECIALS), each where the
    # throws set it off; the magnet bought on 1-03 pulls its iron targets, and the bomb bought on
    # 1-08 breaks its vase and sets off its barrel (the collector is bought on 1-10).
    # Props that are not targets stand on the targets or at the rows' ends, never between targets,
    # where the throws at the targets' centre would hit them instead.
    ["MTM", "S.S"],
    ["TTT", ".X."],
    ["TTT", ".H."],
    ["TLT", ".T."],
    ["TTT", ".T."],
    ["TTT", "VGX"],
    ["TTT", ".T.", ".T."],
    ["T", "B", "T", "B", "T"],
    ["TTT", "BSB"],
    ["BTB", "BTB", ".T."],
    ["TTT", "S.S"],
    ["TTT", ".T."],
    ["BTB", ".T.", ".B."],
    ["TTT", "XBX"],
    ["BTTB"],
    ["TTT", "B.B"],
    ["TTT", "BTB"],
    # The last level repeats the second's stack, which three throws clear: a world can be finished by play.
    ["TTT", ".T."],
]

# World 2's own twenty designs, built around the special props (with WORLD2_SPECIALS beside them).
WORLD2_DESIGNS = [
    ["TTT", ".S."],
    ["TTT", ".X."],
    ["TLT", ".T."],
    ["TTT", ".H."],
    ["TTT", ".G."],
    ["TTT", "X.X"],
    ["TTT", "S.S"],
    ["TTT", ".V."],
    ["TTT", "SX."],
    ["TTT", "G.G"],
    ["TLT", "BSB"],
    ["XTTX"],
    ["TMT", ".T."],
    ["TTT", "BHB"],
    ["TTT", "XSX"],
    ["TTT", "GVG"],
    ["TT", "SS"],
    ["TLT", ".X."],
    ["TTT", "H.S"],
    ["TTT", "XGX"],
]
BLOCK = 0.6
# Where the round puts the three projectiles of a stage, on the ground in front of the camera.
LAUNCH_POSITIONS = [[-1.0, 0.5, 0.0], [0.0, 0.5, 0.0], [1.0, 0.5, 0.0]]
STACK_Z = 8.0


def stage_scene(scene, number, design, world=1):
    root = scene.game_object(STAGE_ROOT)
    targets = sum(row.count("T") for row in design)
    # Points of 100 a target: three stars for every target down.
    info = {"oneStarScore": 100 * max(1, targets // 3), "twoStarScore": 100 * max(1, (2 * targets) // 3),
            "threeStarScore": 100 * targets, "parTime": 20.0, "bonusThreshold": 500}
    if number == 1 and world == 1:
        # The first level's tutorial board shows how to throw.
        info["tutorialPages"] = [TEXTURES["Aiming"]]
    scene.behaviour(root, "StageInfo", info)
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
            if cell in CELLS:
                CELLS[cell](scene, root, "%s%d_%d" % (cell, y, x), position)
                continue
            kind = "Target" if cell == "T" else "Block"
            block = scene.block("%s%d_%d" % (kind, y, x), position, (BLOCK, BLOCK, BLOCK), parent=root, body=True, layer=9)
            scene.component(block, "AudioSource", {"m_Enabled": True})
            if cell == "T":
                scene.behaviour(block, "TargetProp", {"Points": 100, "FirstHitEffectPrefab": impact_effect_prefab()})
            else:
                scene.behaviour(block, "PhysicsProp", {"Points": 10})
    for special in (SPECIALS if world == 1 else WORLD2_SPECIALS).get(number, []):
        special(scene, root)
    if any(cell == "X" for row in design for cell in row):
        pit_floor(scene, root)
    stage_fixtures(scene, root, number, world)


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
    holder = scene.game_object("Cycler", (3.0, 0.2, STACK_Z), parent=root)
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


# Special props that stand in a stack design as cells of their own (see DESIGNS): each is made at
# the cell's place by its function (scene, stage root, name, position).
def barrel_cell(scene, root, name, position):
    """An explosive barrel: knocked off its stand it falls onto the pit floor and blows up, which
    starts the stage's slow motion."""
    barrel = scene.block(name, position, (0.5, 0.6, 0.5), parent=root, body=True, layer=9)
    colour(scene, barrel, "Red")
    scene.component(barrel, "AudioSource", {"m_Enabled": True})
    scene.behaviour(barrel, "PhysicsProp", {"Points": 0})
    scene.behaviour(barrel, "ExplosiveProp", {"Points": 100, "ExplosionPrefab": explosion_prefab(),
                                              "SlowMotion": stage_slow_motion(scene, root)})


def vase_cell(scene, root, name, position):
    """A vase that a powered ball or a blast breaks into its pieces."""
    vase = scene.block(name, position, (0.5, 0.6, 0.5), parent=root, body=True, layer=9)
    colour(scene, vase, "Plum")
    scene.component(vase, "AudioSource", {"m_Enabled": True})
    for piece in pieces(scene, vase, 2, "BreakPiece"):
        colour(scene, piece, "Plum")
    scene.behaviour(vase, "ShatterProp", {"Points": 20, "BreakSpeed": 6.0, "ShatterEffectPrefab": break_effect_prefab()})


def score_cell(scene, root, name, position):
    """A gold block whose hit pays a bonus and gives the throw back (the tray drops a new ball)."""
    block = scene.block(name, position, (BLOCK, BLOCK, BLOCK), parent=root, body=True, layer=9)
    colour(scene, block, "Gold")
    scene.component(block, "AudioSource", {"m_Enabled": True})
    scene.behaviour(block, "PhysicsProp", {"Points": 0, "FirstHitEffectPrefab": bonus_effect_prefab()})
    scene.behaviour(block, "ScoreTarget", {"Scores": True, "Bonus": 100, "HitMaterial": material("Green")})


def hit_count_cell(scene, root, name, position):
    block = scene.block(name, position, (BLOCK, BLOCK, BLOCK), parent=root, body=True, layer=9)
    colour(scene, block, "Teal")
    scene.behaviour(block, "HitCountProp", {"Points": 10})


def bonus_cell(scene, root, name, position):
    """A bonus target (it does not count among the targets to knock down)."""
    block = scene.block(name, position, (BLOCK, BLOCK, BLOCK), parent=root, body=True, layer=9)
    colour(scene, block, "Green")
    scene.component(block, "AudioSource", {"m_Enabled": True})
    scene.behaviour(block, "TargetProp", {"Points": 200, "Bonus": True, "CountsAsTarget": False,
                                          "FirstHitEffectPrefab": bonus_effect_prefab()})


def magnetic_cell(scene, root, name, position):
    """A target of iron: the shop's magnet pulls it in."""
    block = scene.block(name, position, (BLOCK, BLOCK, BLOCK), parent=root, body=True, layer=9)
    scene.find(block[0])["fields"]["m_Tag"] = tag("Magnetic")
    colour(scene, block, "Grey")
    scene.component(block, "AudioSource", {"m_Enabled": True})
    scene.behaviour(block, "TargetProp", {"Points": 100})


def lamp_cell(scene, root, name, position):
    """A target whose first hit lights the lamp above the stack and stops the bobbing sign beside
    it (through its animation-speed control)."""
    x, y, z = position
    lamp = visual(scene, name + "Lamp", (x, 2.6, STACK_Z + 1.2), (0.4, 0.4, 0.4), root, "Dark", SPHERE)
    scene.behaviour(lamp, "MaterialToggle", {"OnMaterial": material("Gold"), "OffMaterial": material("Dark"),
                                             "EffectPrefab": bonus_effect_prefab(), "Delay": 0.1})
    sign = scene.game_object(name + "Sign", (x + 2.0, 1.6, STACK_Z + 1.2), parent=root)
    visual(scene, "Face", (0, 0, 0), (0.8, 0.5, 0.1), sign, "Blue")
    bob = {"m_Curve": [{"time": t, "value": [0, v, 0], "inSlope": [0, 0, 0], "outSlope": [0, 0, 0]}
                       for t, v in ((0.0, 0.0), (0.75, 0.3), (1.5, 0.0))], "m_PreInfinity": 2, "m_PostInfinity": 2}
    clip = scene.add("AnimationClip", {"m_Name": "SignBob", "m_SampleRate": 30, "m_WrapMode": 2,
                                       "m_PositionCurves": [{"path": "Face", "curve": bob}]})
    scene.component(sign, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": True})
    scene.behaviour(sign, "AnimationSpeedControl", namespace="IlvarGame.Presentation")
    block = scene.block(name, position, (BLOCK, BLOCK, BLOCK), parent=root, body=True, layer=9)
    scene.component(block, "AudioSource", {"m_Enabled": True})
    scene.behaviour(block, "TargetProp", {"Points": 100, "HitTriggers": [lamp[0], sign[0]]})


CELLS = {"X": barrel_cell, "V": vase_cell, "S": score_cell, "H": hit_count_cell, "G": bonus_cell, "M": magnetic_cell, "L": lamp_cell}

STAGE_SLOW_MOTION = {}


def stage_slow_motion(scene, root):
    """The stage's slow motion, which its barrels' blasts start: a second at a third of the speed."""
    if scene.path not in STAGE_SLOW_MOTION:
        owner = scene.game_object("SlowMotion", (0, 1, STACK_Z), parent=root)
        STAGE_SLOW_MOTION[scene.path] = scene.behaviour(owner, "SlowMotionTrigger", {
            "TimeCurve": {"m_Curve": [{"time": 0.0, "value": 0.3, "inSlope": 0, "outSlope": 0},
                                      {"time": 1.2, "value": 0.3, "inSlope": 0, "outSlope": 0},
                                      {"time": 1.5, "value": 1.0, "inSlope": 0, "outSlope": 0}],
                          "m_PreInfinity": 2, "m_PostInfinity": 2},
            "Duration": 1.5, "Chance": 1.0, "Disabled": True})
    return STAGE_SLOW_MOTION[scene.path]


def pit_floor(scene, root):
    """The floor of the pit below the stack, which a falling barrel strikes."""
    floor = scene.block("PitFloor", (0, -3.0, STACK_Z), (12, 0.4, 5), parent=root, layer=10)
    colour(scene, floor, "Dark")


def back_panel(scene, root):
    """A pane hanging just behind the stack and above its lower row, so that what is knocked off
    falls below it: a ball over the stack knocks it loose, or, powered and near its centre, bursts
    it."""
    panel = scene.block("BackPanel", (0, 1.8, STACK_Z + 0.8), (2.4, 1.6, 0.1), parent=root, body=True, layer=9)
    colour(scene, panel, "Teal")
    scene.find(component_of(scene, panel, "Rigidbody"))["fields"]["m_IsKinematic"] = True
    broken = scene.game_object("BrokenPanel", parent=panel, active=False)
    visual(scene, "Shards", (0, 0, 0), (1, 1, 1), broken, "Grey")
    parts = pieces(scene, panel, 2)
    for part in parts:
        colour(scene, part, "Teal")
    panel_cracks(scene, parts)
    scene.behaviour(panel, "CenterBreakProp", {"BrokenVersion": broken[0], "LooseEffectPrefab": impact_effect_prefab(),
                                               "KnockEffectPrefab": impact_effect_prefab(), "BurstEffectPrefab": break_effect_prefab()})


def panel_cracks(scene, parts):
    """Each piece of a breakable pane carries its crack line, which the pane hides as the stage
    starts (the pieces show whole until they fly)."""
    for part in parts:
        crack = visual(scene, "Crack", (0, 0, -0.6), (0.8, 0.06, 0.1), part, "Dark")
        scene.behaviour(part, "BreakMarker", {"Hidden": crack[0]})


def spinner(scene, root):
    """A bar turning like a windmill's sail below the platform's back edge: what is knocked off
    the back falls onto it."""
    bar = scene.block("Spinner", (0, -1.5, STACK_Z + 1.6), (3.0, 0.25, 2.0), parent=root, body=True, layer=9)
    colour(scene, bar, "Gold")
    scene.find(component_of(scene, bar, "Rigidbody"))["fields"]["m_IsKinematic"] = True
    scene.behaviour(bar, "SpinnerProp", {"Points": 0, "MaxSpeed": 60.0, "Acceleration": 40.0})


def cycling_cycler(scene, root):
    """The cycler beside the stack, told to swap its model every second and a half by a looping clip."""
    cycler(scene, root)
    holder = next(o for o in scene.objects if o["class"] == "GameObject" and o["fields"]["m_Name"] == "Cycler")
    owner = (holder["local"], holder["fields"]["m_Component"][0])
    clip = still_clip(scene, "CyclerTick", 1.5, [(0.75, "Next")], path="Nothing")
    scene.find(clip)["fields"]["m_WrapMode"] = 2
    scene.component(owner, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": True})
    ticked = scene.find(component_of(scene, owner, "MonoBehaviour"))
    ticked["fields"]["SwapEffect"] = bonus_effect_prefab()


def visible_belt(scene, root):
    """The switch and its conveyor, with the belt's striped surface and its rollers in view below the
    stack, so that a knocked body lands on the belt and rides it off."""
    switch_and_conveyor(scene, root)
    volume = next(o for o in scene.objects if o["class"] == "GameObject" and o["fields"]["m_Name"] == "Belt")
    owner = (volume["local"], volume["fields"]["m_Component"][0])
    surface = scene.block("BeltSurface", (0, -2.05, STACK_Z), (6, 0.1, 2), parent=root, layer=10)
    scene.find(component_of(scene, surface, "MeshRenderer"))["fields"]["m_Materials"] = [material("Belt", TEXTURES["Stripes"], (0.8, 0.8, 0.8))]
    rollers = []
    for side in (-1, 1):
        roller = visual(scene, "Roller%d" % (side + 1), (side * 3.0, -2.1, STACK_Z - 1.05), (0.3, 0.1, 0.3), root, "Grey",
                        {"file": BUILTIN, "local": 10206})
        scene.find(roller[1])["fields"]["m_LocalRotation"] = [0.7071068, 0, 0, 0.7071068]
        rollers.append(roller[1])
    belt = scene.find(component_of(scene, owner, "MonoBehaviour"))
    belt["fields"]["BeltA"] = surface[0]
    belt["fields"]["Rollers"] = rollers


def front_belt(scene, root):
    """A running belt in front of the stack, its stripes scrolling and its rollers turning in view:
    what is knocked forward rides it off to the right."""
    machine = scene.game_object("FrontBelt", (0, 0, STACK_Z - 1.1), parent=root)
    surface = scene.block("FrontBeltSurface", (0, -0.1, 0), (4.0, 0.1, 0.8), parent=machine, layer=10)
    scene.find(component_of(scene, surface, "MeshRenderer"))["fields"]["m_Materials"] = [material("Belt", TEXTURES["Stripes"], (0.8, 0.8, 0.8))]
    rollers = []
    for side in (-1, 1):
        roller = visual(scene, "FrontRoller%d" % (side + 1), (side * 2.0, -0.15, 0), (0.25, 0.45, 0.25), machine, "Grey",
                        {"file": BUILTIN, "local": 10206})
        scene.find(roller[1])["fields"]["m_LocalRotation"] = [0.7071068, 0, 0, 0.7071068]
        rollers.append(roller[1])
    volume = scene.block("FrontBeltVolume", (0, 0.25, 0), (4.0, 0.6, 0.8), parent=machine, visible=False, trigger=True)
    scene.behaviour(volume, "ConveyorBelt", {"RunOnStart": True, "Speed": 1.5, "BeltA": surface[0], "Rollers": rollers})


def backstop(scene, root):
    """A trough behind the stack, a board at its back: what a throw knocks off the back of the
    stack (a barrel on top of it) strikes the board and drops into the trough, a little below the
    platform (low enough to set a barrel off, high enough for its blast to show over the stack),
    instead of flying on out of sight behind the back wall."""
    back = STACK_Z + BLOCK / 2 + 0.2
    board = scene.block("Backstop", (0, 0.1, back + 1.3), (4.0, 3.0, 0.2), parent=root, layer=10)
    textured(scene, board, "WoodCrate")
    tray = scene.block("BackstopTray", (0, -1.4, back + 0.6), (4.0, 0.4, 1.4), parent=root, layer=10)
    textured(scene, tray, "WoodCrate")


# ---- The stage's fixtures ----
# Beside every stack: its platform knocks when a ball strikes it, and a catch far below the pit
# takes what falls out of the play. Some levels add a floating balloon (left) or a ring target
# (right), both beside the stack and off the throws' usual arcs.
BALLOON_LEVELS = {1: (2, 4, 8, 12, 16, 19), 2: (2, 6, 13, 18)}
RING_TARGET_LEVELS = {1: (2, 3, 8, 11, 14, 17), 2: (1, 6, 11, 12, 18)}
GRAVITY = 9.81


def stage_fixtures(scene, root, number, world):
    sounding_platform(scene)
    prop_catch(scene, root)
    stage_greeting(scene, root)
    if number in BALLOON_LEVELS[world]:
        balloon(scene, root)
    if number in RING_TARGET_LEVELS[world]:
        ring_target(scene, root)


def sounding_platform(scene):
    """The stack's platform knocks (stone) when a moving ball strikes it."""
    platform = next(o for o in scene.objects if o["class"] == "GameObject" and o["fields"]["m_Name"] == "Platform")
    owner = (platform["local"], platform["fields"]["m_Component"][0])
    scene.component(owner, "AudioSource", {"m_Enabled": True})
    scene.behaviour(owner, "ImpactSound")


def prop_catch(scene, root):
    """Far below the stack and its pit: a prop that falls this far is out of the play and counts
    as finished (its points paid at the ground); the scenery blocks are spared. The props stay,
    falling on until each ends itself a little lower. Removed here instead, a few frames sooner,
    they would leave the physics world at other moments, and the bodies still in it would be
    solved in another order from then on: the stack falls otherwise (it once left 1-09's last
    target standing under the autoplayer's throws), though nothing of the round or the save is
    lost."""
    catch = scene.block("PropCatch", (0, -7.5, STACK_Z), (40, 1, 24), parent=root, visible=False, trigger=True)
    scene.behaviour(catch, "PropKillZone", {"removeProps": False}, namespace="IlvarGame.Presentation")


def stage_greeting(scene, root):
    """As the stage starts, a shower of sparks over the stack plays afresh for four seconds (from
    the stage's start, after its loading, so that it runs on while the view fades in), and the
    stand-in that marks the stack's place in the scene goes off."""
    stand_in = visual(scene, "StackMark", (0, 0.02, STACK_Z), (1.2, 0.02, 1.2), root, "Gold")
    shower = scene.game_object("Greeting", (0, 3.2, STACK_Z), parent=root)
    burst(scene, shower, count=0, rate=10.0, lifetime=(0.8, 1.4), speed=(1.0, 2.5), size=(0.08, 0.18),
          colour_value=(255, 240, 200, 255), blend="add", gravity=0.3, radius=0.8)
    scene.find(component_of(scene, shower, "ParticleSystem"))["fields"]["lengthInSec"] = 4.0
    scene.behaviour(shower, "EffectBurst", namespace="IlvarGame.Presentation")
    scene.behaviour(root, "Reactivator", {"first": stand_in[0], "second": shower[0]})


def loop_clip(scene, name, seconds, events):
    """A looping clip whose events call the owner's handlers by name every round of it."""
    clip = still_clip(scene, name, seconds, events, path="Nothing")
    scene.find(clip)["fields"]["m_WrapMode"] = 2
    return clip


def balloon(scene, root):
    """A balloon floating at the stack's left, held up by its own lift against its weight; a
    nudge sets it swaying soon after the start, a ball knocks it off, and every eight seconds it
    is put back, still, where it started. It turns to a random heading at start-up."""
    mass = 0.1
    owner = scene.game_object("Balloon", (-3.4, 2.4, STACK_Z + 0.5), (0.6, 0.75, 0.6), parent=root)
    scene.component(owner, "SphereCollider", {"m_Radius": 0.5})
    body = scene.component(owner, "Rigidbody", {"m_Mass": mass, "m_Drag": 1.5, "m_AngularDrag": 1.0})
    scene.component(owner, "MeshFilter", {"m_Mesh": SPHERE})
    scene.component(owner, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material("Balloon", TEXTURES["Stripes"], (1.0, 0.35, 0.3))]})
    visual(scene, "Knot", (0, -0.55, 0), (0.15, 0.12, 0.15), owner, "Red", SPHERE)
    scene.behaviour(owner, "ConstantPush", {"target": body, "strength": mass * GRAVITY, "direction": [0, 1, 0]})
    scene.behaviour(owner, "DelayedImpulse", {"target": body, "direction": [1, 0.2, 0], "force": 0.06, "delay": 1.5},
                    namespace="IlvarGame.Presentation")
    scene.behaviour(owner, "RandomYaw", namespace="IlvarGame.Presentation")
    scene.behaviour(owner, "RigidbodyPoseReset", namespace="IlvarGame.Presentation")
    clip = loop_clip(scene, "BalloonReturn", 8.0, [(8.0, "RestorePose")])
    scene.component(owner, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": True})


def ring_target(scene, root):
    """A round target of three rings beside the stack's right, sliding slowly outwards and put back
    where it started every four seconds. A ball in its gold centre shatters it into its quarters,
    one in a ring knocks it loose, one beside the rings only marks the miss; each hit leaves its
    effect just in front of the contact. Its collider is switched on as the stage starts."""
    scale = 0.4
    outer = 2.2 * scale
    owner = scene.game_object("RingTarget", (3.0, 1.7, STACK_Z + 0.5), parent=root, layer=9)
    scene.component(owner, "BoxCollider", {"m_Size": [2 * outer, 2 * outer, 0.2], "m_Enabled": False})
    scene.component(owner, "Rigidbody", {"m_Mass": 1, "m_IsKinematic": True})
    disc = {"file": BUILTIN, "local": 10206}
    for n, (name, radius, colour_name) in enumerate((("Outer", 2.2, "White"), ("Inner", 1.4, "Red"), ("Centre", 0.7, "Gold"))):
        ring = visual(scene, name + "Ring", (0, 0, -0.02 * n), (2 * radius * scale, 0.05, 2 * radius * scale), owner, colour_name, disc)
        scene.find(ring[1])["fields"]["m_LocalRotation"] = [0.7071068, 0, 0, 0.7071068]
    parts = []
    for n, (x, y) in enumerate(((-1, -1), (1, -1), (-1, 1), (1, 1))):
        piece = scene.game_object("Quarter%d" % n, (x * outer / 2, y * outer / 2, 0.05), (outer, outer, 0.1), parent=owner)
        scene.component(piece, "BoxCollider", {"m_Size": [1, 1, 1], "m_Enabled": False})
        scene.component(piece, "Rigidbody", {"m_Mass": 0.3, "m_IsKinematic": True})
        scene.component(piece, "MeshFilter", {"m_Mesh": CUBE})
        scene.component(piece, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material("White")]})
        # The quarter's crack, drawn only on a target that shows its damage: hidden here.
        crack = visual(scene, "Crack", (0, 0, -0.6), (0.8, 0.05, 0.1), piece, "Dark")
        scene.behaviour(piece, "BreakablePart", {"visual": crack[0]}, namespace="IlvarGame.Presentation")
        parts.append(piece)
    target = scene.behaviour(owner, "BreakableTarget", {
        "bullseyePrefab": break_effect_prefab(), "innerRingPrefab": bonus_effect_prefab(), "outerRingPrefab": impact_effect_prefab(),
        "missPrefab": impact_effect_prefab(), "ringScale": scale, "drift": [0.002, 0, 0], "killHeight": -15.0}, namespace="IlvarGame.Presentation")
    for part in parts:
        scene.find(component_of(scene, part, "MonoBehaviour"))["fields"]["owner"] = target
    scene.behaviour(owner, "ColliderEnabler", {"colliders": [component_of(scene, owner, "BoxCollider")]}, namespace="IlvarGame.Presentation")
    scene.behaviour(owner, "StartPoseReset", namespace="IlvarGame.Presentation")
    clip = loop_clip(scene, "RingTargetReturn", 4.0, [(4.0, "ResetPose")])
    scene.component(owner, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": True})


# The special props of the levels, by level number, beside those standing in the designs.
SPECIALS = {
    3: [back_panel],
    4: [backstop],
    5: [spinner, carrier],
    6: [launcher, cycling_cycler],
    7: [visible_belt, front_belt, score_zone],
    9: [carrier],
    10: [launcher],
    11: [score_zone],
    13: [spinner],
    15: [cycling_cycler],
    17: [back_panel],
}

# The special props beside world 2's stacks, by level number.
WORLD2_SPECIALS = {
    1: [back_panel],
    2: [spinner],
    3: [cycling_cycler],
    4: [carrier],
    5: [launcher],
    6: [back_panel],
    7: [visible_belt, score_zone],
    8: [spinner, carrier],
    9: [cycling_cycler],
    10: [launcher],
    11: [back_panel],
    12: [score_zone],
    13: [spinner],
    14: [carrier],
    15: [launcher],
    16: [cycling_cycler],
    17: [visible_belt, front_belt],
    18: [back_panel],
    19: [spinner],
    20: [carrier, launcher],
}


# Resources (lower-case paths, as the loader looks them up) and the textures by name.
RESOURCES = []
TEXTURES = {}


def texture(name, width, height, pixel, wrap=1, resource=None):
    """An RGBA texture of the shared assets; pixel(x, y) gives (r, g, b) bytes, rows from the bottom."""
    data = []
    for y in range(height):
        for x in range(width):
            data.extend(list(pixel(x, y)) + [255])
    local = FILES[SHARED].add("Texture2D", {"m_Name": name, "m_Width": width, "m_Height": height, "m_CompleteImageSize": len(data),
                                            "m_TextureFormat": 4, "m_MipMap": False, "m_ImageCount": 1, "m_TextureDimension": 2,
                                            "m_TextureSettings": {"m_FilterMode": 0, "m_WrapMode": wrap}, "image data": data})
    TEXTURES[name] = {"file": SHARED, "local": local}
    if resource:
        RESOURCES.append((resource, local))
    return TEXTURES[name]


# The sprite sheet's cells: 4 columns, 2 rows of 8 x 8 pixels.
SHEET_COLUMNS, SHEET_ROWS = 4, 2
SHEET_CELLS = [(230, 60, 50), (240, 160, 40), (240, 230, 60), (80, 200, 80), (60, 150, 230), (120, 80, 220), (220, 90, 200), (240, 240, 240)]


def hint_picture(x, y):
    """The loading hint's picture (twice as wide as high): a ball at the left, the arc of its
    throw, and a ring target at the right, on a dark plate with a pale edge."""
    if x in (0, 31) or y in (0, 15):
        return (200, 215, 235)
    if (x - 5) ** 2 + (y - 4) ** 2 <= 5:
        return (240, 240, 240)
    ring = (x - 26) ** 2 + (y - 8) ** 2
    if ring <= 2:
        return (230, 60, 50)
    if 6 <= ring <= 12:
        return (240, 240, 240)
    if 7 < x < 22 and abs(y - (4 + (x - 5) * (36 - x) / 60.0)) < 0.8:
        return (250, 200, 40)
    return (30, 50, 90)


def make_textures():
    # The tutorial board's picture: a ball and the arc of its throw.
    def aiming(x, y):
        if (x - 3) ** 2 + (y - 3) ** 2 <= 4:
            return (240, 240, 240)
        if abs(y - (3 + (x - 3) * (19 - x) / 14.0)) < 1.0 and x > 4:
            return (250, 200, 40)
        return (40, 70, 120)
    texture("Aiming", 16, 16, aiming, resource="tutorials/aiming")
    for number, (r, g, b) in ((1, (60, 110, 220)), (2, (50, 170, 170))):
        texture("World%dPicture" % number, 8, 8, lambda x, y, r=r, g=g, b=b: (r, g, b) if (x + y) % 4 else (240, 240, 240),
                resource="worldpictures/world%d" % number)
    texture("White", 2, 2, lambda x, y: (255, 255, 255))
    texture("Hint", 32, 16, hint_picture)
    texture("Stripes", 8, 8, lambda x, y: (250, 250, 250) if (x + y) % 8 < 4 else (90, 160, 230), wrap=0)
    texture("SpriteSheet", 8 * SHEET_COLUMNS, 8 * SHEET_ROWS,
            lambda x, y: SHEET_CELLS[(SHEET_ROWS - 1 - y // 8) * SHEET_COLUMNS + x // 8] if 1 <= x % 8 <= 6 and 1 <= y % 8 <= 6 else (30, 30, 30))


# ---- Sounds ----
# The clips Tools/soundgen synthesizes at build time (the builder reads them with --sources), as
# audio clips of the shared assets by name.
CLIPS = {}


def sound_clip(name, loop=False):
    """The shared assets' clip of that synthesized file (2D: every cue is heard at full level)."""
    if name not in CLIPS:
        shared = FILES[SHARED]
        local = shared.local()
        shared.objects.append({"class": "AudioClip", "local": local, "audio": {"source": name + ".wav"},
                               "fields": {"m_Name": name, "m_3D": False}})
        CLIPS[name] = {"file": SHARED, "local": local}
    return CLIPS[name]


def sound_set(names, volume=(1.0, 1.0), pitch=(1.0, 1.0), delay=(0.0, 0.0), play_on_start=False):
    """A sound set's fields: its clips and ranges."""
    return {"clips": [sound_clip(n) for n in names], "minVolume": volume[0], "maxVolume": volume[1],
            "minPitch": pitch[0], "maxPitch": pitch[1], "minDelay": delay[0], "maxDelay": delay[1], "playOnStart": play_on_start}


# Impacts by material: a soft and a hard knock, drawn at random, the volume and pitch varied.
def impact_set(material):
    return sound_set(["impact_%s_soft" % material, "impact_%s_hard" % material], volume=(0.6, 1.0), pitch=(0.9, 1.1))


# The sound fields of the game's behaviours, by script class: clip names, lists of names (clip
# arrays), or sound sets (made when the table is applied).
BEHAVIOUR_SOUNDS = {
    "RoundController": lambda: {
        "targetHitSoundPlayer": sound_set(["target_hit"], pitch=(0.95, 1.05)), "hitSoundPlayer": sound_set(["hit"], volume=(0.7, 1.0)),
        "liftSoundPlayer": sound_set(["throw"], pitch=(0.95, 1.05)), "cuePlayer": sound_set(["score_phase"]),
        "spareSoundPlayer": sound_set(["bonus"]),
        "slowMotionStartClip": sound_clip("slowmo_in"), "slowMotionEndClip": sound_clip("slowmo_out"),
        "roundStartClip": sound_clip("round_start"), "roundStartCue": sound_set([]),
        "winClipA": sound_clip("win"), "winCueA": sound_set(["star3"], volume=(0.5, 0.5)),
        "winClipB": sound_clip("win_b"), "winCueB": sound_set(["star3"], volume=(0.5, 0.5)),
        "nearMissClip": sound_clip("near_miss"), "nearMissCue": sound_set([]),
        "lossWithHitsClip": sound_clip("loss_hits"), "lossWithHitsCue": sound_set([]),
        "lossClip": sound_clip("loss"), "lossCue": sound_set([])},
    "GameDirector": lambda: {"ClickClip": sound_clip("button"), "LockedClip": sound_clip("locked"), "PageClip": sound_clip("page")},
    "PageCarousel": lambda: {"SnapClip": sound_clip("snap")},
    "WorldPanel": lambda: {"CountLoopClip": sound_clip("score_tick"), "CountStopClip": sound_clip("count_done"),
                           "CountStartClip": sound_clip("score_phase")},
    "HintAnimator": lambda: {"ShowSound": sound_clip("hint_show"), "HideSound": sound_clip("hint_hide")},
    "LevelCard": lambda: {"StarSound": sound_clip("star1"), "BonusSound": sound_clip("bonus")},
    "StageResultPanel": lambda: {"PhaseClip": sound_clip("score_phase"), "BonusClip": sound_clip("bonus"),
                                 "NewBestClip": sound_clip("new_best"), "StarClips": [sound_clip(n) for n in ("star1", "star2", "star3")]},
    "EndlessResultPanel": lambda: {"CountLoopClip": sound_clip("score_tick"), "CountDoneClip": sound_clip("count_done"),
                                   "NewBestClip": sound_clip("new_best")},
    "TriggerSwitch": lambda: {"OnSound": sound_clip("switch_on"), "OffSound": sound_clip("switch_off")},
    "CarrierProp": lambda: {"StartClip": sound_clip("machine_start"), "LoopClip": sound_clip("machine_loop"),
                            "StopClip": sound_clip("machine_stop")},
    "ImpactSound": lambda: {"player": impact_set("stone")},
    "TargetProp": lambda: {"Sounds": impact_set("wood")},
    "ShatterProp": lambda: {"Sounds": impact_set("glass")},
    "CenterBreakProp": lambda: {"Sounds": impact_set("glass")},
    "Projectile": lambda: {"Sounds": impact_set("stone")},
}
# Plain props by their object's name: barrels are metal, the scenery blocks stone, crates wood.
PROP_MATERIALS = (("Barrel", "metal"), ("Block", "stone"), ("Crate", "wood"), ("Bonus", "metal"), ("Cycler", "wood"), ("Carri", "wood"))
# Effects that sound as they appear, by the behaviour field that names their prefab.
EFFECT_SOUNDS = {"ExplosionPrefab": "explosion", "ImpactEffectPrefab": "explosion", "ShatterEffectPrefab": "break_glass",
                 "BurstEffectPrefab": "break_glass", "CollectEffectPrefab": "bonus"}
# The looped music of the menu's director and of a world's round.
MUSIC = {"GameDirector": "music_menu", "RoundController": "music_play"}


def script_name(entry):
    reference = entry["fields"].get("m_Script")
    if not isinstance(reference, dict):
        return None
    return next((name for name, (local, _, _) in SCRIPTS.items() if local == reference["local"]), None)


def owner_of(scene, entry):
    return scene.find(entry["fields"]["m_GameObject"])


def audio_source(scene, owner_local):
    """The owner's audio source, made when it has none."""
    for local in scene.find(owner_local)["fields"]["m_Component"]:
        found = scene.find(local)
        if found["class"] == "AudioSource":
            return found
    return scene.find(scene.component((owner_local, None), "AudioSource", {"m_Enabled": True}))


def sounding_effect(prefab, clip):
    """A shared effect prefab gets an audio source and a sound player that plays the clip at start."""
    shared = FILES[SHARED]
    owner = shared.find(prefab["local"])
    for local in owner["fields"]["m_Component"]:
        entry = shared.find(local)
        if entry["class"] == "MonoBehaviour" and script_name(entry) == "SoundPlayer":
            return
    audio_source(shared, prefab["local"])
    shared.behaviour((prefab["local"], None), "SoundPlayer", {"sounds": sound_set([clip], play_on_start=True)},
                     namespace="IlvarGame.Presentation")


def sound_prefab(name):
    """A shared prefab that is only a sound: an empty object whose sound player sounds as it appears."""
    shared = FILES[SHARED]
    owner = shared.game_object(name)
    return {"file": SHARED, "local": owner[0]}


# Effects the scenes leave out that the breaks and the barrels sound through (sounds alone).
MISSING_EFFECTS = {("ShatterProp", "ShatterEffectPrefab"): "ShatterEffect", ("CenterBreakProp", "BurstEffectPrefab"): "BreakBurst",
                   ("ExplosiveProp", "ExplosionPrefab"): "Explosion"}


def add_sounds(files):
    """Every sound field of the scenes' behaviours gets its clips (fields the scene set stay), plain
    props their material's knocks, effect prefabs their sound, and the menu and the rounds their
    looped music."""
    for scene in files:
        for entry in list(scene.objects):
            if entry["class"] != "MonoBehaviour":
                continue
            name = script_name(entry)
            fields = entry["fields"]
            table = BEHAVIOUR_SOUNDS.get(name)
            if table is None and name in ("PhysicsProp", "BombProjectile", "MagnetProjectile", "CollectorProjectile"):
                owner = owner_of(scene, entry)["fields"]["m_Name"]
                material = next((m for prefix, m in PROP_MATERIALS if owner.startswith(prefix)), "stone")
                table = lambda material=material: {"Sounds": impact_set(material)}
            if table is not None:
                for key, value in table().items():
                    fields.setdefault(key, value)
            if name == "SoundPlayer" and "sounds" not in fields:
                # The menu's pushable crates: a knock a moment after the push, through the delayed-sound queue.
                fields["sounds"] = dict(impact_set("wood"), minDelay=0.05, maxDelay=0.1)
            for (script, field), prefab_name in MISSING_EFFECTS.items():
                if name == script and field not in fields:
                    fields[field] = sound_prefab(prefab_name)
            for field, clip in EFFECT_SOUNDS.items():
                prefab = fields.get(field)
                if isinstance(prefab, dict) and prefab.get("file") == SHARED:
                    sounding_effect(prefab, clip)
            if name in MUSIC:
                source = audio_source(scene, fields["m_GameObject"])
                source["fields"].update({"m_audioClip": sound_clip(MUSIC[name]), "Loop": True, "m_PlayOnAwake": False,
                                         "m_Volume": 1.0})

def startup_warmup(main):
    """The boot's warm-up: the effect prefabs, those that sound first, then the silent ones, are
    made once, muted, far below the boot camera's view (their pictures and sounds loaded), and
    cleared 30 frames later, when the stored volume comes back."""
    shared = FILES[SHARED]
    sounding, silent = [], []
    for entry in shared.objects:
        if entry["class"] != "GameObject":
            continue
        transform = shared.find(entry["fields"]["m_Component"][0])
        if "m_Father" in transform["fields"]:
            continue
        behaviours = [script_name(shared.find(local)) for local in entry["fields"]["m_Component"]
                      if shared.find(local)["class"] == "MonoBehaviour"]
        if "EffectBurst" in behaviours:
            (sounding if "SoundPlayer" in behaviours else silent).append({"file": SHARED, "local": entry["local"]})
    warmup = main.game_object("Warmup", (0, -1000, 0))
    main.behaviour(warmup, "StartupWarmup", {"prefabs": sounding, "secondPrefabs": silent}, namespace="IlvarGame.Presentation")


# ---- Procedural materials ----
# The crates, targets, blocks, ground, backdrop and world pictures are procedural materials of the
# shared assets: each a package of the engine's procedural kit (its outputs reading each other) and
# a material over the package's last output, generated when the assets load the first time and
# read back from the disk cache at every later start (loading behaviour 4). The cache folder is
# named by the material's hash: one of its name and its package, so that each material has its own
# folder and a changed package is never served an old picture.
def ramp(*stops):
    """Colour-ramp parameters: (position, (r, g, b)) stops, bytes."""
    return [v for position, (r, g, b) in stops for v in (position, r / 255.0, g / 255.0, b / 255.0, 1.0)]


GREY_LOW, GREY_HIGH = [0, 0, 0, 255], [255, 255, 255, 255]
# name → outputs (uid, generator, size, params, sources); the last output is the material's texture.
PROCEDURAL = {
    # Wood: stretched grain from turbulent ridges, ramped through browns, with plank-like cells.
    "WoodCrate": [(1, "ridged", 128, {"frequency": 3, "octaves": 4, "seed": 7}, []),
                  (2, "turbulence", 128, {"frequency": 3, "power": 0.04, "roughness": 2, "seed": 3}, [1]),
                  (3, "cells", 128, {"frequency": 2, "displacement": 0.6, "seed": 11}, []),
                  (4, "blend", 128, {"amount": 0.25}, [2, 3]),
                  (5, "ramp", 128, {"stops": ramp((0.0, (92, 52, 24)), (0.5, (160, 104, 52)), (1.0, (212, 160, 96)))}, [4])],
    # Targets: bright cells, red to gold, their edges darker.
    "Target": [(1, "cells", 128, {"frequency": 3, "displacement": 1.0, "seed": 5, "distance": 1}, []),
               (2, "levels", 128, {"inLow": 0.2, "inHigh": 0.9, "gamma": 1.2}, [1]),
               (3, "ramp", 128, {"stops": ramp((0.0, (120, 20, 20)), (0.5, (225, 60, 40)), (1.0, (255, 210, 70)))}, [2])],
    # Stone blocks: ridged multifractal over billow, in greys.
    "Stone": [(1, "ridged", 128, {"frequency": 4, "octaves": 5, "seed": 21}, []),
              (2, "billow", 128, {"frequency": 6, "octaves": 3, "seed": 2}, []),
              (3, "blend", 128, {"amount": 0.4}, [1, 2]),
              (4, "ramp", 128, {"stops": ramp((0.0, (70, 72, 78)), (0.6, (130, 132, 138)), (1.0, (190, 188, 182)))}, [3])],
    # Ground: grass and earth, masked by low-frequency noise.
    "Grass": [(1, "perlin", 128, {"frequency": 8, "octaves": 5, "seed": 4}, []),
              (2, "ramp", 128, {"stops": ramp((0.0, (40, 110, 40)), (1.0, (110, 180, 70)))}, [1]),
              (3, "billow", 128, {"frequency": 6, "octaves": 3, "seed": 9}, []),
              (4, "ramp", 128, {"stops": ramp((0.0, (100, 72, 40)), (1.0, (150, 116, 72)))}, [3]),
              (5, "perlin", 128, {"frequency": 2, "octaves": 2, "seed": 13}, []),
              (6, "mask", 128, {"low": 0.55, "high": 0.7}, [2, 4, 5])],
    # The backdrop: a sky of billowing clouds.
    "Sky": [(1, "billow", 256, {"frequency": 3, "octaves": 5, "persistence": 0.45, "seed": 17}, []),
            (2, "levels", 256, {"inLow": 0.35, "inHigh": 1.0, "gamma": 1.4}, [1]),
            (3, "ramp", 256, {"stops": ramp((0.0, (70, 120, 200)), (0.6, (150, 190, 235)), (1.0, (250, 250, 255)))}, [2])],
    # World pictures: world 1 a turbulent sea of cells, world 2 ridged teal hills.
    "World1Art": [(1, "cells", 256, {"frequency": 5, "displacement": 1.0, "seed": 31}, []),
                  (2, "turbulence", 256, {"frequency": 4, "power": 0.06, "roughness": 3, "seed": 1}, [1]),
                  (3, "ramp", 256, {"stops": ramp((0.0, (8, 16, 50)), (0.7, (25, 55, 125)), (1.0, (120, 100, 50)))}, [2])],
    "World2Art": [(1, "ridged", 256, {"frequency": 3, "octaves": 6, "seed": 41}, []),
                  (2, "perlin", 256, {"frequency": 2, "octaves": 3, "seed": 43}, []),
                  (3, "ramp", 256, {"stops": ramp((0.0, (8, 40, 40)), (1.0, (50, 150, 140)))}, [1]),
                  (4, "ramp", 256, {"stops": ramp((0.0, (150, 120, 60)), (1.0, (200, 180, 120)))}, [2]),
                  (5, "mask", 256, {"low": 0.45, "high": 0.55}, [3, 4, 1])],
}
# Renderers by their object's name prefix → procedural material (scene objects with no material
# of their own making but the flat default).
PROCEDURAL_RENDERERS = (("Target", "Target"), ("Block", "Stone"), ("Platform", "Stone"), ("Ground", "Grass"), ("Backdrop", "Sky"),
                        ("LaunchedCrate", "WoodCrate"), ("Crate", "WoodCrate"), ("CyclerModel", "WoodCrate"), ("CarriedCrate", "WoodCrate"))
PROCEDURAL_MATERIALS = {}


def material_hash(name, outputs):
    """The Hash128 field naming a procedural material's disk cache folder."""
    digest = hashlib.md5(json.dumps([name, outputs], sort_keys=True).encode("utf-8")).digest()
    return {"bytes[%d]" % i: digest[i] for i in range(16)}


def procedural_material(name):
    """The shared assets' procedural material of PROCEDURAL's entry: its archive, its texture (the
    last output) and the material showing it."""
    if name in PROCEDURAL_MATERIALS:
        return PROCEDURAL_MATERIALS[name]
    shared = FILES[SHARED]
    outputs = []
    for uid, generator, side, params, sources in PROCEDURAL[name]:
        output = {"uid": uid, "width": side, "height": side, "generator": generator, "colorA": GREY_LOW, "colorB": GREY_HIGH}
        if params:
            output["params"] = params
        if sources:
            output["sources"] = sources
        outputs.append(output)
    archive = shared.local()
    shared.objects.append({"class": "SubstanceArchive", "local": archive, "fields": {"m_Name": name}, "package": {"outputs": outputs}})
    material_local = shared.local()
    texture_local = shared.add("ProceduralTexture", {"m_Name": name + "_diffuse", "m_SubstanceMaterial": material_local,
                                                     "m_SubstanceTextureUID": outputs[-1]["uid"] << 32, "Format": 1,
                                                     "m_TextureSettings": {"m_FilterMode": 1, "m_WrapMode": 0}})
    shared.add("ProceduralMaterial", {"m_Name": name, "m_Shader": DIFFUSE_SHADER,
                                      "m_SavedProperties": {"m_TexEnvs": [[{"name": "_MainTex"}, {"m_Texture": texture_local, "m_Scale": [1, 1],
                                                                                                   "m_Offset": [0, 0]}]],
                                                            "m_Colors": [[{"name": "_Color"}, [1, 1, 1, 1]]]},
                                      "m_Textures": [texture_local], "m_LoadingBehavior": 4, "m_SubstancePackage": archive, "m_Inputs": [],
                                      "m_Hash": material_hash(name, outputs)},
               material_local)
    PROCEDURAL_MATERIALS[name] = {"file": SHARED, "local": material_local}
    return PROCEDURAL_MATERIALS[name]


def add_procedural_materials(files):
    """Renderers drawn with the flat default get their procedural material by their object's name;
    each world card's plate and the result notice's pictures show the world's picture."""
    for scene in files:
        for entry in scene.objects:
            if entry["class"] != "MeshRenderer":
                continue
            owner = scene.find(entry["fields"]["m_GameObject"])["fields"]["m_Name"]
            materials = entry["fields"].get("m_Materials")
            if materials == [DIFFUSE]:
                found = next((m for prefix, m in PROCEDURAL_RENDERERS if owner.startswith(prefix)), None)
                if found:
                    entry["fields"]["m_Materials"] = [procedural_material(found)]
            if owner == "Plate" or owner in ("UnlockedPicture", "MasteredPicture"):
                card = scene.find(entry["fields"]["m_GameObject"])
                parent = next((o for o in scene.objects if o["class"] == "Transform" and card["fields"]["m_Component"][0] in
                               o["fields"].get("m_Children", [])), None)
                holder = scene.find(parent["fields"]["m_GameObject"])["fields"]["m_Name"] if parent else ""
                number = 2 if holder.endswith("2") else 1
                entry["fields"]["m_Materials"] = [procedural_material("World%dArt" % number)]

# ---- Lighting moods, light probes and the effect cameras ----
# Each level of a world has a lighting mood; its round begins in the cool dusk and the light comes
# up to the mood over LEVEL_RISE_SECONDS (the controller's entry of the level, by its index).
# A mood: the sun's colour and intensity, the ambient light, the effect camera's tint, the sky
# (its light texture: colours from the horizon up and the sun's place) and its light probes'
# fill: a light from the sun's side, the sky from above and a bounce from below (colour,
# intensity), stronger on the sun's side of the play area.
LIGHTING_MOODS = {
    "Dawn": {"light": [1.0, 0.72, 0.55, 1], "intensity": 0.38, "ambient": [0.26, 0.22, 0.3, 1], "tint": [0.0, 0.25, 0.45, 0],
             "horizon": (250, 150, 120), "zenith": (40, 50, 110), "sun": (0.2, 0.22), "sunColour": (255, 200, 150),
             "probeSun": ((-0.8, 0.3, -0.4), (1.0, 0.55, 0.35), 0.35), "probeSky": ((0.5, 0.45, 0.8), 0.12),
             "probeBounce": ((0.5, 0.3, 0.25), 0.06)},
    "Morning": {"light": [1.0, 0.9, 0.78, 1], "intensity": 0.46, "ambient": [0.3, 0.3, 0.33, 1], "tint": [0.0, 0.1, 0.3, 0],
                "horizon": (250, 225, 170), "zenith": (70, 130, 210), "sun": (0.25, 0.45), "sunColour": (255, 240, 200),
                "probeSun": ((-0.7, 0.5, -0.5), (1.0, 0.85, 0.6), 0.3), "probeSky": ((0.55, 0.7, 1.0), 0.14),
                "probeBounce": ((0.4, 0.45, 0.3), 0.06)},
    "Day": {"light": [1.0, 0.97, 0.92, 1], "intensity": 0.55, "ambient": [0.33, 0.33, 0.37, 1], "tint": [0.1, 0.1, 0.1, 0],
            "horizon": (190, 220, 250), "zenith": (40, 100, 210), "sun": (0.5, 0.8), "sunColour": (255, 255, 235),
            "probeSun": ((0.0, 1.0, -0.3), (1.0, 0.98, 0.9), 0.25), "probeSky": ((0.5, 0.65, 1.0), 0.16),
            "probeBounce": ((0.35, 0.5, 0.3), 0.08)},
    "Afternoon": {"light": [1.0, 0.88, 0.66, 1], "intensity": 0.5, "ambient": [0.33, 0.3, 0.27, 1], "tint": [0.0, 0.15, 0.35, 0],
                  "horizon": (250, 210, 140), "zenith": (60, 110, 190), "sun": (0.75, 0.5), "sunColour": (255, 230, 170),
                  "probeSun": ((0.7, 0.5, -0.5), (1.0, 0.75, 0.45), 0.32), "probeSky": ((0.55, 0.65, 0.9), 0.13),
                  "probeBounce": ((0.45, 0.4, 0.25), 0.07)},
    "Sunset": {"light": [1.0, 0.55, 0.32, 1], "intensity": 0.42, "ambient": [0.32, 0.2, 0.24, 1], "tint": [0.0, 0.35, 0.5, 0],
               "horizon": (255, 120, 60), "zenith": (70, 40, 110), "sun": (0.8, 0.18), "sunColour": (255, 190, 90),
               "probeSun": ((0.85, 0.2, -0.4), (1.0, 0.45, 0.2), 0.45), "probeSky": ((0.45, 0.3, 0.7), 0.12),
               "probeBounce": ((0.5, 0.25, 0.2), 0.06)},
    # The slow motion's mood, and where each round's light begins.
    "Dusk": {"light": [0.6, 0.7, 1.0, 1], "intensity": 0.3, "ambient": [0.18, 0.22, 0.42, 1], "tint": [0.3, 0.2, 0.0, 0],
             "horizon": (70, 110, 170), "zenith": (10, 20, 60), "sun": (0.5, -0.2), "sunColour": (120, 150, 220),
             "probeSun": ((0.0, 0.6, -0.8), (0.5, 0.6, 1.0), 0.25), "probeSky": ((0.25, 0.35, 0.8), 0.14),
             "probeBounce": ((0.15, 0.2, 0.35), 0.05)},
}
# The moods of the twenty levels of each world: world 1's first eight pass through a whole day,
# the rest through a second; world 2 from the afternoon into the evening and a new day.
LEVEL_MOODS = {1: ["Dawn", "Dawn", "Morning", "Morning", "Day", "Day", "Afternoon", "Sunset"] +
                  ["Morning"] * 3 + ["Day"] * 4 + ["Afternoon"] * 3 + ["Sunset"] * 2,
               2: ["Afternoon"] * 5 + ["Sunset"] * 5 + ["Dawn"] * 5 + ["Day"] * 5}
# A world's own colour cast on its probes' fill (world 2's teal).
WORLD_PROBE_CAST = {1: (1.0, 1.0, 1.0), 2: (0.8, 1.05, 1.0)}
LEVEL_RISE_CURVE = "rise"
LEVEL_RISE_SECONDS = 2.5
LIGHT_TEXTURE_PATH = "lightingtextures/"
# The light probes: the corners of a box around the play area (stacks, ground, wall).
PROBE_BOX = ((-8.0, 8.0), (-3.0, 12.0), (-6.0, 16.0))
PROBE_LIT_LAYERS = (9, 11)


def sh_light(sh, direction, colour, intensity):
    """Adds a directional light (direction towards it) to 27 coefficients, as the engine folds a
    light into a probe's spherical harmonics."""
    length = sum(v * v for v in direction) ** 0.5
    x, y, z = (v / length for v in direction)
    basis = [0.2820948, -0.48860252 * y, 0.48860252 * z, -0.48860252 * x, 1.0925485 * x * y, -1.0925485 * y * z,
             0.9461747 * (z * z - 1.0 / 3.0), -1.0925485 * x * z, 0.54627424 * (x * x - y * y)]
    scale = 2.0 * intensity * (16.0 * 3.14159265358979 / 17.0)
    for k in range(9):
        for ch in range(3):
            sh[3 * k + ch] += basis[k] * colour[ch] * scale


def probe_positions():
    (x0, x1), (y0, y1), (z0, z1) = PROBE_BOX
    return [(x1 if i & 1 else x0, y1 if i & 2 else y0, z1 if i & 4 else z0) for i in range(8)]


def mood_coefficients(mood, number):
    """The 27 coefficients of each probe of the box for a mood of a world."""
    cast = WORLD_PROBE_CAST[number]
    direction, sun_colour, sun = mood["probeSun"]
    sky_colour, sky = mood["probeSky"]
    bounce_colour, bounce = mood["probeBounce"]
    x0, x1 = PROBE_BOX[0]
    result = []
    for position in probe_positions():
        # The sun's side of the area takes more of its light than the far side.
        side = (position[0] - x0) / (x1 - x0) * 2.0 - 1.0
        weight = 1.0 + 0.6 * side * (1 if direction[0] > 0 else -1 if direction[0] < 0 else 0)
        sh = [0.0] * 27
        sh_light(sh, direction, [c * k for c, k in zip(sun_colour, cast)], sun * weight)
        sh_light(sh, (0, 1, 0), [c * k for c, k in zip(sky_colour, cast)], sky)
        sh_light(sh, (0, -1, 0), [c * k for c, k in zip(bounce_colour, cast)], bounce)
        result.append(sh)
    return result


def kuhn_cells():
    """The box's six tetrahedra around its diagonal (corner i: x, y, z bits), each with the inverse of
    its edge matrix and its neighbours across each face."""
    positions = probe_positions()
    cells = []
    for a, b in ((0, 1), (0, 2), (1, 0), (1, 2), (2, 0), (2, 1)):
        first = 1 << a
        cells.append([0, first, first | (1 << b), 7])
    result = []
    for cell in cells:
        v3 = positions[cell[3]]
        columns = [[positions[cell[k]][r] - v3[r] for r in range(3)] for k in range(3)]
        m = [[columns[c][r] for c in range(3)] for r in range(3)]
        det = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
        inverse = [[(m[(c + 1) % 3][(r + 1) % 3] * m[(c + 2) % 3][(r + 2) % 3] - m[(c + 1) % 3][(r + 2) % 3] * m[(c + 2) % 3][(r + 1) % 3]) / det
                    for c in range(3)] for r in range(3)]
        neighbours = []
        for k in range(4):
            face = set(cell) - {cell[k]}
            other = [n for n, c in enumerate(cells) if c is not cell and face <= set(c)]
            neighbours.append(other[0] if other else -1)
        entry = {"indices[%d]" % k: cell[k] for k in range(4)}
        entry.update({"neighbors[%d]" % k: neighbours[k] for k in range(4)})
        entry["matrix"] = {"e%d%d" % (r, c): (inverse[r][c] if c < 3 else 0.0) for r in range(3) for c in range(4)}
        result.append(entry)
    return result


def light_probes(scene, number):
    """The play scene's light probes (the box's corners, lit by the day), which the lighting
    controller's moods relight; the props and projectiles take their light."""
    positions = probe_positions()
    coefficients = mood_coefficients(LIGHTING_MOODS["Day"], number)
    probes = scene.add("LightProbes", {"m_Name": "World%dProbes" % number, "bakedPositions": [list(p) for p in positions],
                                       "bakedCoefficients": [{"sh[%d]" % i: v for i, v in enumerate(sh)} for sh in coefficients],
                                       "tetrahedra": kuhn_cells(), "hullRays": [[0, 1, 0]] * len(positions)})
    scene.add("LightmapSettings", {"m_LightProbes": probes})


def float_bytes(values):
    """Little-endian IEEE-754 floats, byte by byte."""
    import struct
    return list(struct.pack("<%df" % len(values), *values))


def curve_xml(keys):
    frames = "".join("<Keyframe><time>%g</time><value>%g</value><inSlope>%g</inSlope><outSlope>%g</outSlope></Keyframe>" % key
                     for key in keys)
    return '<?xml version="1.0"?>\n<LightingCurveRecord><curve><keys>' + frames + "</keys></curve></LightingCurveRecord>"


def text_resource(name, path, value):
    local = FILES[SHARED].add("TextAsset", {"m_Name": name, "m_Script": value})
    RESOURCES.append((path, local))


def sky_pixel(mood, x, y, side):
    """A mood's sky: the horizon's colour up to the zenith's, and the sun's glow."""
    t = min(1.0, max(0.0, y / (side - 1.0)))
    colour = [h + (z - h) * t ** 0.8 for h, z in zip(mood["horizon"], mood["zenith"])]
    sx, sy = mood["sun"]
    d = ((x / (side - 1.0) - sx) ** 2 + (y / (side - 1.0) - sy) ** 2) ** 0.5
    glow = max(0.0, 1.0 - d / 0.35) ** 2
    disc = 1.0 if d < 0.06 else 0.0
    return tuple(int(min(255, c + (s - c) * max(glow * 0.7, disc))) for c, s in zip(colour, mood["sunColour"]))


def make_lighting_resources():
    """The resources the lighting loads: each mood's sky (its light texture), the probes'
    coefficients of each mood of each world, and the levels' rise curve."""
    side = 32
    for name, mood in LIGHTING_MOODS.items():
        texture("Light" + name, side, side, lambda x, y, mood=mood: sky_pixel(mood, x, y, side), wrap=1,
                resource=LIGHT_TEXTURE_PATH + name.lower())
        for number in (1, 2):
            values = [v for sh in mood_coefficients(mood, number) for v in sh]
            text_resource("World%d_%s" % (number, name), "lightprobes/world%d_%s" % (number, name.lower()), float_bytes(values))
    # Slow at first, then up, easing into the mood.
    text_resource("rise", "lighting/" + LEVEL_RISE_CURVE, curve_xml([(0, 0, 0, 0), (0.3, 0.15, 1, 1), (1, 1, 0, 0)]))


def look_rotation(forward):
    """The rotation (x, y, z, w) that turns +z to forward, keeping up."""
    length = sum(v * v for v in forward) ** 0.5
    f = [v / length for v in forward]
    up = (0.0, 1.0, 0.0)
    r = [up[1] * f[2] - up[2] * f[1], up[2] * f[0] - up[0] * f[2], up[0] * f[1] - up[1] * f[0]]
    rl = sum(v * v for v in r) ** 0.5
    r = [v / rl for v in r]
    u = [f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]]
    m00, m01, m02 = r[0], u[0], f[0]
    m10, m11, m12 = r[1], u[1], f[1]
    m20, m21, m22 = r[2], u[2], f[2]
    trace = m00 + m11 + m22
    if trace > 0:
        s = (trace + 1.0) ** 0.5 * 2
        return [(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25 * s]
    if m00 > m11 and m00 > m22:
        s = (1.0 + m00 - m11 - m22) ** 0.5 * 2
        return [0.25 * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s]
    if m11 > m22:
        s = (1.0 + m11 - m00 - m22) ** 0.5 * 2
        return [(m01 + m10) / s, 0.25 * s, (m12 + m21) / s, (m02 - m20) / s]
    s = (1.0 + m22 - m00 - m11) ** 0.5 * 2
    return [(m02 + m20) / s, (m12 + m21) / s, 0.25 * s, (m10 - m01) / s]


BLIT_VERTEX = """#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
varying vec2 v_uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_uv = _glesMultiTexCoord0.xy;
}
#endif
"""
BLIT_STATE = "ZTest Always Cull Off ZWrite Off Fog { Mode Off }"


def blit_pass(fragment_body, uniforms):
    program = (BLIT_VERTEX + "#ifdef FRAGMENT\nprecision mediump float;\nvarying vec2 v_uv;\nuniform sampler2D _MainTex;\n" + uniforms +
               "void main()\n{\n" + fragment_body + "}\n#endif\n")
    return "Pass { " + BLIT_STATE + ' Program "vp" { SubProgram "gles " { "!!GLES\n' + program.replace('"', '\\"') + '" } } }'


def effect_shaders():
    """The effect cameras' shaders: the glow the effect camera draws the props with, its blur
    (passes 0 and 1 across and down, 2 and 3 in one pass, 5 and 6 wider; the material's colour
    tints the result), the companion's blend of two light textures (0: between the two by
    _Blend, 1: the one faded by it), and the lit objects' two: the sky shows the blended light
    texture, the screen the companion's view with the effect camera's glow over it."""
    if "effect shaders" in PREFABS:
        return PREFABS["effect shaders"]
    shared = FILES[SHARED]
    glow = shared.add("Shader", {"m_Name": "EffectGlow", "m_Script":
        'Shader "Ilvar/EffectGlow" { Properties { _MainTex ("Base", 2D) = "white" { } } SubShader { Tags { "RenderType" = "Opaque" } '
        "Pass { Lighting Off Fog { Mode Off } SetTexture [_MainTex] { constantColor (1, 0.85, 0.55, 1) combine texture * constant } } } }"})
    offsets = "uniform float _OffsetA;\nuniform float _OffsetB;\nuniform float _OffsetC;\nuniform float _OffsetD;\nuniform vec4 _Color;\n"

    def taps(direction, near, far, tinted):
        body = ("    vec2 a = %s * %s;\n    vec2 b = %s * %s;\n" % (direction, near, direction, far) +
                "    vec4 sum = texture2D(_MainTex, v_uv) * 0.36 + (texture2D(_MainTex, v_uv + a) + texture2D(_MainTex, v_uv - a)) * 0.22"
                " + (texture2D(_MainTex, v_uv + b) + texture2D(_MainTex, v_uv - b)) * 0.1;\n")
        return body + ("    gl_FragColor = sum * _Color;\n" if tinted else "    gl_FragColor = sum;\n")
    passes = [blit_pass(taps("vec2(1.0, 0.0)", "_OffsetA", "_OffsetC", False), offsets),
              blit_pass(taps("vec2(0.0, 1.0)", "_OffsetB", "_OffsetC", True), offsets),
              blit_pass(taps("vec2(0.7071, 0.7071)", "_OffsetA", "_OffsetC", True), offsets),
              blit_pass(taps("vec2(0.7071, -0.7071)", "_OffsetB", "_OffsetC", True), offsets),
              blit_pass("    gl_FragColor = texture2D(_MainTex, v_uv) * _Color;\n", offsets),
              blit_pass(taps("vec2(0.7071, 0.7071)", "_OffsetC", "_OffsetD", True), offsets),
              blit_pass(taps("vec2(0.7071, -0.7071)", "_OffsetC", "_OffsetD", True), offsets)]
    blur = shared.add("Shader", {"m_Name": "EffectBlur", "m_Script":
        'Shader "Ilvar/EffectBlur" { Properties { _MainTex ("", 2D) = "" { } _Color ("Tint", Color) = (1, 1, 1, 1) '
        '_OffsetA ("", Float) = 0 _OffsetB ("", Float) = 0 _OffsetC ("", Float) = 0 _OffsetD ("", Float) = 0 } SubShader { ' +
        " ".join(passes) + " } Fallback Off }"})
    blend_uniforms = "uniform sampler2D _SecondTex;\nuniform float _Blend;\n"
    blend = shared.add("Shader", {"m_Name": "LightBlend", "m_Script":
        'Shader "Ilvar/LightBlend" { Properties { _MainTex ("", 2D) = "" { } _SecondTex ("", 2D) = "" { } _Blend ("", Float) = 1 } SubShader { ' +
        blit_pass("    gl_FragColor = mix(texture2D(_SecondTex, v_uv), texture2D(_MainTex, v_uv), _Blend);\n", blend_uniforms) + " " +
        blit_pass("    gl_FragColor = texture2D(_MainTex, v_uv) * _Blend;\n", blend_uniforms) + " } Fallback Off }"})
    sky = shared.add("Shader", {"m_Name": "LitSky", "m_Script":
        'Shader "Ilvar/LitSky" { Properties { _BlendTex ("Sky", 2D) = "black" { } _Color ("Mood", Color) = (0.5, 0.5, 0.5, 1) } '
        "SubShader { Pass { Lighting Off SetTexture [_BlendTex] { constantColor [_Color] combine texture * constant Double } } } }"})
    screen = shared.add("Shader", {"m_Name": "LitScreen", "m_Script":
        'Shader "Ilvar/LitScreen" { Properties { _SceneTex ("View", 2D) = "black" { } _EffectTex ("Glow", 2D) = "black" { } } '
        "SubShader { Pass { Lighting Off SetTexture [_SceneTex] { combine texture } SetTexture [_EffectTex] { combine previous + texture } } } }"})
    found = {name: {"file": SHARED, "local": local} for name, local in
             (("glow", glow), ("blur", blur), ("blend", blend), ("sky", sky), ("screen", screen))}
    PREFABS["effect shaders"] = found
    return found


# The effect cameras' view: from the front right of the stacks, over the ground, with the backdrop
# filling what lies behind (the companion stops clearing once the effect camera runs).
EFFECT_VIEW = ((3.2, 1.9, 2.2), (0.0, 1.3, STACK_Z))
# The big screen on the back wall that shows their view.
SCREEN_PLACE = ((3.3, 4.2, WALL_Z - 0.1), 2.4)


def effect_cameras(scene):
    """The effect camera (the props and projectiles in a glow, blurred, tinted by the mood) and its
    companion (the same view, and the blend of the moods' skies), and the lit objects that show
    what they make: the backdrop's sky and a screen on the back wall. Answers the effect camera."""
    shaders = effect_shaders()
    shared = FILES[SHARED]
    place, target = EFFECT_VIEW
    rotation = look_rotation([t - p for t, p in zip(target, place)])
    fields = {"m_Enabled": 1, "m_ClearFlags": 2, "field of view": 34, "near clip plane": 0.3, "far clip plane": 60, "m_Depth": -20}
    view = scene.game_object("EffectView", place)
    scene.find(view[1])["fields"]["m_LocalRotation"] = rotation
    effect = scene.game_object("EffectCamera", parent=view)
    scene.component(effect, "Camera", dict(fields, m_BackGroundColor=[0, 0, 0, 1],
                                           m_CullingMask={"m_Bits": sum(1 << layer for layer in PROBE_LIT_LAYERS)}))
    blur_material = shared.add("Material", {"m_Name": "EffectBlur", "m_Shader": shaders["blur"],
                                            "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, [1, 1, 1, 1]]]}})
    companion_object = scene.game_object("CompanionCamera", parent=view)
    scene.component(companion_object, "Camera", dict(fields, m_Depth=-21, m_BackGroundColor=[0.35, 0.5, 0.75, 1],
                                                     m_CullingMask={"m_Bits": 0xFFFFFFFF & ~((1 << 8) | (1 << COVER_LAYER))}))
    companion = scene.behaviour(companion_object, "CompanionCamera", {"blendShader": shaders["blend"]}, namespace="IlvarGame.Presentation")
    behaviour = scene.behaviour(effect, "EffectCamera", {"replacementShader": shaders["glow"], "companion": companion,
                                                         "blurMaterial": {"file": SHARED, "local": blur_material}, "registerInstance": True},
                                namespace="IlvarGame.Presentation")
    # The lit objects: the screen (framed) and, made in the dressing, the backdrop.
    (x, y, z), size = SCREEN_PLACE
    visual(scene, "ScreenFrame", (x, y, z + 0.04), (size + 0.2, size + 0.2, 0.05), None, "Dark")
    screen = scene.game_object("EffectScreen", (x, y, z), (size, size, 0.05), tag=tag("Lit"))
    scene.component(screen, "MeshFilter", {"m_Mesh": CUBE})
    screen_material = shared.add("Material", {"m_Name": "EffectScreen", "m_Shader": shaders["screen"]})
    scene.component(screen, "MeshRenderer", {"m_Enabled": True, "m_Materials": [{"file": SHARED, "local": screen_material}]})
    sky_material = shared.add("Material", {"m_Name": "LitSky", "m_Shader": shaders["sky"],
                                           "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, [0.5, 0.5, 0.5, 1]]]}})
    backdrop = next(o for o in scene.objects if o["class"] == "GameObject" and o["fields"]["m_Name"] == "Backdrop")
    backdrop["fields"]["m_Tag"] = tag("Lit")
    renderer = next(o for o in scene.objects if o["class"] == "MeshRenderer" and o["fields"]["m_GameObject"] == backdrop["local"])
    renderer["fields"]["m_Materials"] = [{"file": SHARED, "local": sky_material}]
    return behaviour


# A second screen, on the back wall's left: the effect cameras' plain view, without the glow.
PLAIN_SCREEN_PLACE = ((-3.3, 4.2, WALL_Z - 0.1), 2.0)


def plain_screen(scene):
    """The plain screen takes the lighting's view like the effect screen, but is kept out of the
    effect camera's glow."""
    shared = FILES[SHARED]
    (x, y, z), size = PLAIN_SCREEN_PLACE
    visual(scene, "PlainScreenFrame", (x, y, z + 0.04), (size + 0.2, size + 0.2, 0.05), None, "Dark")
    screen = scene.game_object("PlainScreen", (x, y, z), (size, size, 0.05), tag=tag("Lit"))
    scene.component(screen, "MeshFilter", {"m_Mesh": CUBE})
    screen_material = shared.add("Material", {"m_Name": "PlainScreen", "m_Shader": effect_shaders()["screen"]})
    scene.component(screen, "MeshRenderer", {"m_Enabled": True, "m_Materials": [{"file": SHARED, "local": screen_material}]})
    scene.behaviour(screen, "EffectExclusion", {"excluded": True}, namespace="IlvarGame.Presentation")


# A cloth banner hanging on the back wall's left, its lower half swaying on a second bone: a
# strip of BANNER_ROWS quads, the upper half on the hanger's bone, the lower on the hinge's.
BANNER_PLACE = (-5.2, 5.8, WALL_Z - 0.3)
BANNER_SIZE = (0.9, 2.0)
BANNER_ROWS = 6


def banner_mesh():
    if "banner mesh" in PREFABS:
        return PREFABS["banner mesh"]
    width, height = BANNER_SIZE
    vertices, weights, uv = [], [], []
    for row in range(BANNER_ROWS + 1):
        y = -height * row / BANNER_ROWS
        # Weight of the hinge's bone: none down to the middle, then all of it.
        lower = min(1.0, max(0.0, (-y - height * 0.4) / (height * 0.2)))
        for x in (-width / 2, width / 2):
            vertices.append([x, y, 0])
            uv.append([0.5 + x / width, 1.0 + y / height])
            weights.append({"weights": [1.0 - lower, lower, 0, 0], "bones": [0, 1, 0, 0]})
    indices = []
    for row in range(BANNER_ROWS):
        a, b, c, d = 2 * row, 2 * row + 1, 2 * row + 2, 2 * row + 3
        indices += [a, b, d, a, d, c, a, d, b, a, c, d]
    hinge = height / 2
    local = FILES[SHARED].local()
    FILES[SHARED].objects.append({"class": "Mesh", "local": local, "fields": {"m_Name": "Banner"}, "mesh": {
        "vertices": vertices, "normals": [[0, 0, -1]] * len(vertices), "uv": uv,
        "subMeshes": [{"topology": 0, "indices": indices}],
        "bindPoses": [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], [1, 0, 0, 0, 0, 1, 0, hinge, 0, 0, 1, 0, 0, 0, 0, 1]],
        "boneWeights": weights}})
    PREFABS["banner mesh"] = {"file": SHARED, "local": local}
    return PREFABS["banner mesh"]


def wall_banner(scene):
    """The banner's renderer gets its bones and a taller box at start-up (the swaying half reaches
    past the mesh's own bounds, and the banner would vanish at the view's edge too early)."""
    width, height = BANNER_SIZE
    owner = scene.game_object("Banner", BANNER_PLACE)
    hanger = scene.game_object("Hanger", (0, 0, 0), parent=owner)
    hinge = scene.game_object("Hinge", (0, -height / 2, 0), parent=hanger)
    visual(scene, "BannerRod", (0, 0.05, 0), (width + 0.3, 0.08, 0.08), owner, "Dark")
    scene.component(owner, "SkinnedMeshRenderer", {"m_Enabled": True, "m_Materials": [material("Banner", TEXTURES["Stripes"], (0.9, 0.3, 0.3))],
                                                   "m_Mesh": banner_mesh(),
                                                   "m_AABB": {"m_Center": [0, -height / 2, 0], "m_Extent": [width / 2, height / 2, 0.05]}})
    scene.behaviour(owner, "SkinnedBoundsFix", {"Bones": [hanger[1], hinge[1]]})
    sway = [(0.0, 0.0), (1.2, 0.2), (2.4, 0.0), (3.6, -0.2), (4.8, 0.0)]
    curve = {"m_Curve": [{"time": t, "value": [math.sin(a / 2), 0, 0, math.cos(a / 2)], "inSlope": [0, 0, 0, 0], "outSlope": [0, 0, 0, 0]}
                         for t, a in sway], "m_PreInfinity": 2, "m_PostInfinity": 2}
    clip = scene.add("AnimationClip", {"m_Name": "BannerSway", "m_SampleRate": 30, "m_WrapMode": 2,
                                       "m_RotationCurves": [{"path": "Hanger/Hinge", "curve": curve}]})
    scene.component(owner, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": True})


def probe_lit_renderers(files):
    """The props and projectiles (in the stages and the shared prefabs) take the light probes'
    light."""
    for file in files:
        for entry in file.objects:
            if entry["class"] != "MeshRenderer":
                continue
            owner = file.find(entry["fields"]["m_GameObject"])
            if owner["fields"].get("m_Layer", 0) in PROBE_LIT_LAYERS:
                entry["fields"]["m_UseLightProbes"] = True


def camera_rig(scene, director):
    """The play camera's rig: the tilt camera turns it as the device tilts (and moves it in depth as
    two fingers pinch), at the camera's distance; the director moves the camera inside it."""
    rig = scene.game_object("CameraRig", (0, 0, -5), parent=director)
    scene.behaviour(rig, "TiltCamera", {"shakeCurve": linear_curve(1.0, 0.0)}, namespace="IlvarGame.Presentation")
    return rig


def pillarbox(scene, camera):
    """The camera keeps a centred region three wide for four high (on the portrait screen the
    region is wider than the screen, which the camera then fills), over the shared background
    camera."""
    scene.behaviour(camera, "PillarboxCamera", namespace="IlvarGame.Presentation")


def render_path(scene, camera):
    """The camera's rendering path follows the quality option in force."""
    scene.behaviour(camera, "RenderPathCamera", namespace="IlvarGame.Presentation")


# ---- The finish of the play scene's pictures: the back wall, the result pages' backdrop, the throw hint ----
# The back wall: old sandstone plaster, its tone drifting over the wall and grained by fine noise,
# flaked off in darker patches along the ridges of a multifractal.
PROCEDURAL["Wall"] = [(1, "perlin", 256, {"frequency": 5, "octaves": 5, "seed": 51}, []),
                      (2, "ramp", 256, {"stops": ramp((0.0, (170, 140, 100)), (0.5, (206, 178, 130)), (1.0, (232, 212, 168)))}, [1]),
                      (3, "perlin", 256, {"frequency": 32, "octaves": 2, "seed": 53}, []),
                      (4, "ramp", 256, {"stops": ramp((0.0, (140, 116, 84)), (1.0, (246, 232, 198)))}, [3]),
                      (5, "blend", 256, {"amount": 0.22}, [2, 4]),
                      (6, "ridged", 256, {"frequency": 3, "octaves": 3, "seed": 57}, []),
                      (7, "ramp", 256, {"stops": ramp((0.0, (150, 122, 88)), (1.0, (150, 122, 88)))}, [6]),
                      (8, "mask", 256, {"low": 0.68, "high": 0.8}, [5, 7, 6])]
# The result pages' backdrop: a dim evening sky of slow clouds, dark enough for the pages' words.
PROCEDURAL["PageBackdrop"] = [(1, "billow", 256, {"frequency": 3, "octaves": 5, "persistence": 0.5, "seed": 61}, []),
                              (2, "ramp", 256, {"stops": ramp((0.0, (22, 30, 66)), (0.6, (44, 62, 118)), (1.0, (92, 102, 150)))}, [1])]
# The wall is about twice as wide as it is high: its plaster repeats twice across it (the noise tiles).
WALL_TILING = [2, 1]
# The play scene's sky behind the hills, two and a half times as wide as high, its clouds twice across.
SKY_TILING = [2, 1]


def textured(scene, owner, name, tiling=(1, 1)):
    """The owner's renderer drawn with PROCEDURAL's material of that name, its texture repeated
    tiling times across (the tiling is the shared material's, the same for every renderer of the
    name)."""
    made = procedural_material(name)
    if list(tiling) != [1, 1]:
        entry = FILES[SHARED].find(made["local"])
        entry["fields"]["m_SavedProperties"]["m_TexEnvs"][0][1]["m_Scale"] = list(tiling)
    scene.find(component_of(scene, owner, "MeshRenderer"))["fields"]["m_Materials"] = [made]


# The backdrop behind a result page, this far behind the page's buttons (nine units from the camera,
# behind the result card): it fills the camera's view (60 degrees high, tilted ten down) in a
# portrait window and in one up to twice as wide as high (about 21 units wide there), and stays out
# of the view of the pages beside it, 30 units away.
PAGE_BACKDROP_DEPTH = 2.0
PAGE_BACKDROP_SIZE = (24.0, 16.0)


def page_backdrops(scene, pages):
    """A backdrop of its own behind each page that stands beyond the play scene's sky, so the page
    shows on a finished picture wherever the window's edges fall."""
    for page_object in pages:
        backdrop = visual(scene, "PageBackdrop", (0, -3.0, 2 + PAGE_BACKDROP_DEPTH), PAGE_BACKDROP_SIZE + (0.1,), page_object)
        textured(scene, backdrop, "PageBackdrop", (1.7, 1.2))


def hint_mesh(name, rings, ticks=(), segments=40):
    """A flat mesh of the shared assets in the x-y plane, facing -z (the camera), around the
    origin: rings (inner and outer radius each) and ticks (inner radius, outer radius and width,
    a bar at each quarter turn)."""
    vertices, indices = [], []

    def quad(corners):
        # Corners counter-clockwise in x-y, which is clockwise seen from -z.
        base = len(vertices)
        vertices.extend([[round(x, 5), round(y, 5), 0] for x, y in corners])
        indices.extend([base, base + 2, base + 1, base, base + 3, base + 2])

    for inner, outer in rings:
        for n in range(segments):
            a, b = 2 * math.pi * n / segments, 2 * math.pi * (n + 1) / segments
            quad([(inner * math.cos(a), inner * math.sin(a)), (outer * math.cos(a), outer * math.sin(a)),
                  (outer * math.cos(b), outer * math.sin(b)), (inner * math.cos(b), inner * math.sin(b))])
    for inner, outer, width in ticks:
        for n in range(4):
            c, s = math.cos(math.pi / 2 * n), math.sin(math.pi / 2 * n)
            w = width / 2
            quad([(inner * c + w * s, inner * s - w * c), (outer * c + w * s, outer * s - w * c),
                  (outer * c - w * s, outer * s + w * c), (inner * c - w * s, inner * s + w * c)])
    local = FILES[SHARED].local()
    FILES[SHARED].objects.append({"class": "Mesh", "local": local, "fields": {"m_Name": name}, "mesh": {
        "vertices": vertices, "normals": [[0, 0, -1]] * len(vertices), "uv": [[0.5, 0.5]] * len(vertices),
        "subMeshes": [{"topology": 0, "indices": indices}]}})
    return {"file": SHARED, "local": local}


# The hint's sight stands just in front of the first level's stack, at its targets' middle. Each
# showing lasts HINT_SECONDS; the round shows the next one three seconds after the last.
HINT_SIGHT = (0.0, 0.35, STACK_Z - 0.6)
HINT_CLOSE_SECONDS = 1.2
HINT_SECONDS = 2.6


def scale_curve(values, seconds):
    """A uniform scale through the values, evenly over the seconds, smooth at each key."""
    steps = len(values) - 1
    return {"m_Curve": [{"time": seconds * n / steps, "value": [v, v, 1], "inSlope": [0, 0, 0], "outSlope": [0, 0, 0]}
                        for n, v in enumerate(values)], "m_PreInfinity": 2, "m_PostInfinity": 2}


def throw_hint_prefab():
    """The first level's throw hint, shown over and over until the first hit: a sight over the
    stack (a ring with four ticks) that closes in on it again and again, in thin pale-blue lines
    drawn over the scene like the throw guide, a colour and a shape no prop wears. Each showing
    goes after HINT_SECONDS."""
    shared = FILES[SHARED]
    hint = shared.game_object("ThrowHint", HINT_SIGHT)
    line = shared.add("Material", {"m_Name": "ThrowHint", "m_Shader": cover_shaders()[0],
                                   "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, [0.55, 0.9, 1.0, 0.85]]]}})
    sight = shared.game_object("Sight", parent=hint)
    shared.component(sight, "MeshFilter", {"m_Mesh": hint_mesh("HintSight", [(0.98, 1.05)], [(0.75, 1.3, 0.07)])})
    shared.component(sight, "MeshRenderer", {"m_Enabled": True, "m_Materials": [{"file": SHARED, "local": line}]})
    clip = shared.add("AnimationClip", {"m_Name": "ThrowHint", "m_SampleRate": 30, "m_WrapMode": 2,
                                        "m_ScaleCurves": [{"path": "Sight", "curve": scale_curve([1.35, 1.0, 1.0], HINT_CLOSE_SECONDS)}]})
    shared.component(hint, "Animation", {"m_Enabled": True, "m_Animation": clip, "m_Animations": [clip], "m_PlayAutomatically": True})
    shared.behaviour(hint, "TimedRemoval", {"delay": HINT_SECONDS}, namespace="IlvarGame.Presentation")
    return {"file": SHARED, "local": hint[0]}

FILES = {}
# The kept object of the boot scene that carries the localization manager.
LOCALIZED = []


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    FILES[SHARED] = File(SHARED, 1000)
    main_data = File("mainData", 20)
    make_textures()
    make_lighting_resources()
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
    for number in (1, 2):
        world = File("level%d" % (SCENES.index("World%d" % number) - 1))
        world_scene(world, number)
        scenes.append(world)
    for number, design in enumerate(WORLD2_DESIGNS, start=1):
        scene = File("level%d" % (SCENES.index("Stage2-%02d" % number) - 1))
        stage_scene(scene, number, design, world=2)
        scenes.append(scene)

    add_sounds(scenes + [FILES[SHARED]])
    startup_warmup(main_data)
    add_procedural_materials(scenes + [FILES[SHARED]])
    probe_lit_renderers(scenes + [FILES[SHARED]])
    # The text table holds the fixed texts of every scene: made once they are all described.
    localization(main_data, LOCALIZED[0])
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
