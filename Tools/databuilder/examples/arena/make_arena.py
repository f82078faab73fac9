#!/usr/bin/env python3
"""Writes arena.json beside this script: a small walled arena of one level, lit by a directional
sun, a point lamp that circles the middle and a spot that blinks, in fog under a skybox. A turret in
the middle aims a laser (a LineRenderer) at the point under the pointer and, while the button is
held, fires shots with trails from a pool of Instantiate and Destroy at the crates, which change
colour as they are hit; a board shows a texture the script paints, a screen shows what a third
camera sees through a render texture, a minimap camera draws the arena from above in a corner with
markers only it sees, text meshes name things, a small terrain lies behind the arena and a post
changes its model with distance (an LODGroup). Build and play it (see Tools/databuilder/README.md,
"A game of your own"):

    python3 Tools/databuilder/examples/arena/make_arena.py
    mkdir -p build/ArenaData/Managed && cp build/Data/Managed/IlvarEngine.dll build/ArenaData/Managed/
    mcs -target:library -out:build/ArenaData/Managed/Arena.dll -r:build/ArenaData/Managed/IlvarEngine.dll Tools/databuilder/examples/arena/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/ArenaData/Managed Tools/databuilder/examples/arena/arena.json build/ArenaData
    build/Classes/ilvar-player --data build/ArenaData --window 480x720
"""

import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "walker"))
import make_walker as walker  # noqa: E402  (its File helper and managers)

BUILTIN = "Library/ilvar default resources"
SKYBOX_SHADER = {"file": BUILTIN, "local": 104}
GLOSSY_SHADER = {"file": BUILTIN, "local": 3}
PARTICLE_ADD_SHADER = {"file": BUILTIN, "local": 200}
FONT = {"file": BUILTIN, "local": 10102}
FONT_MATERIAL = {"file": BUILTIN, "local": 10100}
TERRAIN_SCRIPT = {"file": BUILTIN, "local": 12000}
CUBE = {"file": BUILTIN, "local": 10202}
SPHERE = {"file": BUILTIN, "local": 10207}
CYLINDER = {"file": BUILTIN, "local": 10206}
ASSETS = "sharedassets0.assets"

# Layer 8 holds the minimap's markers: the main camera leaves it out, the minimap draws only it
# and the default layer.
MINIMAP_LAYER = 8
EVERYTHING = 0xFFFFFFFF

SCRIPTS = ["ArenaGame", "Turret", "Shot", "Blinker", "Orbit", "Crate", "Billboard", "ArenaAutopilot"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}
MATERIALS = {"Floor": [0.55, 0.55, 0.6, 1], "Wall": [0.5, 0.45, 0.4, 1], "Crate": [0.8, 0.6, 0.3, 1],
             "Turret": [0.3, 0.35, 0.45, 1], "Marker": [1, 0.2, 0.2, 1], "Board": [1, 1, 1, 1],
             "Screen": [1, 1, 1, 1], "Post": [0.3, 0.7, 0.4, 1], "PostFar": [0.9, 0.3, 0.8, 1],
             "Grass": [0.35, 0.6, 0.3, 1]}
MATERIAL = {name: 20 + i for i, name in enumerate(MATERIALS)}
GLOSSY, LASER, TRAIL, SKY = 40, 41, 42, 43
SKY_TEXTURES = {"_FrontTex": 50, "_BackTex": 51, "_LeftTex": 52, "_RightTex": 53, "_UpTex": 54, "_DownTex": 55}
SHOT_PREFAB, TERRAIN_DATA, GRASS_TEXTURE, SPLAT_ALPHA = 60, 70, 71, 72
CRATES = [(-5, 4), (5, 4), (-6, -2), (6, -2), (0, 7)]
HALF = 9


class File(walker.File):
    """A described file (the walker example's helper) with this game's materials and scripts."""
    materials = MATERIAL
    scripts = SCRIPT


def gradient_texture(name, top, bottom):
    """A 4 x 4 RGBA picture from the bottom colour up to the top one."""
    data = []
    for y in range(4):
        t = y / 3.0
        for _ in range(4):
            data.extend([int(bottom[i] + (top[i] - bottom[i]) * t) for i in range(3)] + [255])
    return {"m_Name": name, "m_Width": 4, "m_Height": 4, "m_CompleteImageSize": len(data), "m_TextureFormat": 4,
            "m_MipMap": False, "m_ImageCount": 1, "m_TextureDimension": 2,
            "m_TextureSettings": {"m_FilterMode": 1, "m_WrapMode": 1}, "image data": data}


def label(f, parent, text, position):
    """A text mesh in the built-in font (over the parent when there is one: at its height when the
    position is a number), turned to the main camera by Billboard."""
    owner = f.game_object("Label", (0, position, 0) if parent else position, parent=parent)
    f.component(owner, "MeshRenderer", {"m_Enabled": True, "m_Materials": [FONT_MATERIAL]})
    f.component(owner, "TextMesh", {"m_Text": text, "m_Font": FONT, "m_CharacterSize": 0.12, "m_FontSize": 32,
                                    "m_Anchor": 4})
    f.script(owner, "Billboard")
    return owner


def rgba(colour):
    r, g, b, a = (int(round(c * 255)) for c in colour)
    return r | (g << 8) | (b << 16) | (a << 24)


def light(f, name, position, rotation, kind, colour, intensity, extra=None):
    owner = f.game_object(name, position, rotation=rotation)
    fields = {"m_Enabled": 1, "m_Type": kind, "m_Color": colour, "m_Intensity": intensity}
    fields.update(extra or {})
    return owner, f.component(owner, "Light", fields)


def look_down(pitch_degrees):
    half = math.radians(pitch_degrees) / 2
    return (math.sin(half), 0, 0, math.cos(half))


def terrain(f):
    """A small hill behind the far wall: a 33 x 33 heightmap, one grass splat."""
    f.add("Texture2D", gradient_texture("Grass", (90, 160, 70), (60, 120, 50)), local=GRASS_TEXTURE)
    side = 33
    heights = [[0.5 * math.sin(math.pi * i / (side - 1)) * math.sin(math.pi * j / (side - 1)) for i in range(side)]
               for j in range(side)]
    f.add("TerrainData", {"m_Name": "Hill"}, local=TERRAIN_DATA,
          heightmap={"resolution": side, "size": [24, 6, 12], "heights": heights},
          splats={"alphamapResolution": 16, "alphaTextures": [SPLAT_ALPHA],
                  "prototypes": [{"texture": GRASS_TEXTURE, "tileSize": [4, 4]}]})


def scene():
    f = File("mainData")
    walker.managers(f, product="Arena", assembly="Arena.dll", scenes=["Arena"])
    f.objects[[o["class"] for o in f.objects].index("TagManager")]["fields"] = {"User Layer 8": "Minimap"}
    f.add("RenderSettings", {"m_AmbientLight": [0.25, 0.25, 0.3, 1], "m_Fog": True, "m_FogMode": 1,
                             "m_FogColor": [0.55, 0.6, 0.7, 1], "m_LinearFogStart": 15, "m_LinearFogEnd": 45,
                             "m_SkyboxMaterial": {"file": ASSETS, "local": SKY}})

    floor = f.game_object("Floor", (0, -0.5, 0), scale=(2 * HALF, 1, 2 * HALF))
    f.component(floor, "BoxCollider", {"m_Size": [1, 1, 1]})
    f.shape(floor, CUBE, "Floor")
    for i, (x, z, sx, sz) in enumerate([(0, HALF + 0.5, 2 * HALF + 2, 1), (0, -HALF - 0.5, 2 * HALF + 2, 1),
                                        (HALF + 0.5, 0, 1, 2 * HALF), (-HALF - 0.5, 0, 1, 2 * HALF)]):
        wall = f.game_object("Wall%d" % i, (x, 0.75, z), scale=(sx, 1.5, sz))
        f.component(wall, "BoxCollider", {"m_Size": [1, 1, 1]})
        f.shape(wall, CUBE, "Wall")

    sun, sun_light = light(f, "Sun", (0, 10, 0), (0.4460149, 0.2295753, -0.1195093, 0.8567867), 1, [1, 0.95, 0.85, 1], 0.35)
    lamp, _ = light(f, "Lamp", (4, 1.5, 0), (0, 0, 0, 1), 2, [1, 0.5, 0.2, 1], 1.5, {"m_Range": 6})
    f.script(lamp, "Orbit", {"radius": 4, "speed": 40})
    label(f, lamp, "Lamp", 0.6)
    spot, _ = light(f, "Spot", (-4, 6, -4), look_down(90), 0, [0.4, 0.7, 1, 1], 2.5, {"m_Range": 12, "m_SpotAngle": 50})
    f.script(spot, "Blinker", {"period": 1.0})

    turret = f.game_object("Turret", (0, 0, 0))
    f.component(turret, "LineRenderer", {"m_Enabled": True, "m_Materials": [{"file": ASSETS, "local": LASER}],
                                         "m_UseWorldSpace": True, "m_Positions": [[0, 1, 0], [0, 1, 5]],
                                         "m_Parameters": {"startWidth": 0.08, "endWidth": 0.03}})
    base = f.game_object("Base", (0, 0.5, 0), scale=(1.2, 1, 1.2), parent=turret)
    f.shape(base, CYLINDER, "Turret")
    f.component(base, "CapsuleCollider", {"m_Radius": 0.5, "m_Height": 2})
    label(f, turret, "Turret", 2.0)
    turret_script = f.script(turret, "Turret", {"shotPrefab": {"file": ASSETS, "local": SHOT_PREFAB}})

    crates = []
    for i, (x, z) in enumerate(CRATES):
        crate = f.game_object("Crate%d" % i, (x, 0.5, z))
        f.component(crate, "BoxCollider", {"m_Size": [1, 1, 1]})
        f.shape(crate, CUBE, "Crate")
        crates.append(f.script(crate, "Crate"))
        label(f, crate, "Crate %d" % i, 1.0)
        marker = f.game_object("Marker", (0, 1.5, 0), scale=(1.5, 0.2, 1.5), parent=crate)
        f.layer(marker, MINIMAP_LAYER)
        f.shape(marker, CUBE, "Marker")
    # One glossy pillar: its shared material's shininess and specular colour are changed at run time.
    pillar = f.game_object("Pillar", (0, 1, -6), scale=(0.8, 1, 0.8))
    f.component(pillar, "MeshFilter", {"m_Mesh": CYLINDER})
    pillar_renderer = f.component(pillar, "MeshRenderer", {"m_Enabled": True, "m_Materials": [{"file": ASSETS, "local": GLOSSY}]})

    # The board the script paints (a Texture2D of its own) and the screen of the monitor camera.
    board = f.game_object("Board", (-4, 1.5, HALF - 0.05), rotation=(0, 1, 0, 0), scale=(3, 3, 0.05))
    f.shape(board, CUBE, "Board")
    screen = f.game_object("Screen", (4, 1.5, HALF - 0.05), rotation=(0, 1, 0, 0), scale=(3, 3, 0.05))
    f.shape(screen, CUBE, "Screen")
    label(f, None, "Monitor", (4, 3.4, HALF - 0.2))
    monitor = f.game_object("Monitor Camera", (0, 6, -HALF), rotation=look_down(30))
    monitor_camera = f.component(monitor, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.1, 0.1, 0.1, 1],
                                                     "field of view": 60, "near clip plane": 0.3, "far clip plane": 60,
                                                     "m_Depth": -1, "m_CullingMask": {"m_Bits": EVERYTHING & ~(1 << MINIMAP_LAYER)}})

    # A post that shows a cylinder near and a sphere far off.
    post = f.game_object("Post", (7, 0, 7))
    near = f.game_object("Near", (0, 1, 0), scale=(0.6, 1, 0.6), parent=post)
    f.component(near, "MeshFilter", {"m_Mesh": CYLINDER})
    near_renderer = f.component(near, "MeshRenderer", {"m_Enabled": True, "m_Materials": [{"file": ASSETS, "local": MATERIAL["Post"]}]})
    far = f.game_object("Far", (0, 1, 0), scale=(1.2, 1.2, 1.2), parent=post)
    f.component(far, "MeshFilter", {"m_Mesh": SPHERE})
    far_renderer = f.component(far, "MeshRenderer", {"m_Enabled": True, "m_Materials": [{"file": ASSETS, "local": MATERIAL["PostFar"]}]})
    f.component(post, "LODGroup", {"m_Enabled": True, "m_LocalReferencePoint": [0, 1, 0], "m_Size": 2,
                                   "m_LODs": [{"screenRelativeHeight": 0.12, "renderers": [{"renderer": near_renderer}]},
                                              {"screenRelativeHeight": 0.01, "renderers": [{"renderer": far_renderer}]}]})

    hill = f.game_object("Hill", (-12, -0.2, HALF + 1))
    f.component(hill, "MonoBehaviour", {"m_Enabled": 1, "m_Script": TERRAIN_SCRIPT, "m_TerrainData": {"file": ASSETS, "local": TERRAIN_DATA}})

    # Tagged "MainCamera" (5): Camera.main finds it. It leaves the minimap's markers out.
    camera = f.game_object("Main Camera", (0, 11, -15), rotation=look_down(35), tag=5)
    f.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 1, "m_BackGroundColor": [0.2, 0.2, 0.3, 1],
                                   "field of view": 60, "near clip plane": 0.3, "far clip plane": 100, "m_Depth": 0,
                                   "m_CullingMask": {"m_Bits": EVERYTHING & ~(1 << MINIMAP_LAYER)}})
    f.component(camera, "AudioListener", {"m_Enabled": True})
    # The minimap: straight down, orthographic, in the bottom left corner, over the main view.
    minimap = f.game_object("Minimap Camera", (0, 20, 0), rotation=look_down(90))
    minimap_camera = f.component(minimap, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1],
                                                     "m_NormalizedViewPortRect": {"x": 0.02, "y": 0.02, "width": 0.4, "height": 0.25},
                                                     "orthographic": True, "orthographic size": HALF + 1,
                                                     "near clip plane": 0.3, "far clip plane": 40, "m_Depth": 1,
                                                     "m_CullingMask": {"m_Bits": (1 << 0) | (1 << MINIMAP_LAYER)}})

    game = f.game_object("Game", (0, 0, 0))
    game_script = f.script(game, "ArenaGame", {
        "turret": turret_script, "sun": sun_light, "board": board[0], "screen": screen[0], "monitor": monitor_camera,
        "minimap": minimap_camera, "pillar": pillar_renderer, "crates": crates})
    f.script(game, "ArenaAutopilot", {"game": game_script, "turret": turret_script})
    return f


def shared_assets():
    f = File(ASSETS)
    f.scripts_and_materials("Arena", "Arena.dll", MATERIALS)
    # The board and the screen get their textures from the script. A material keeps a texture set
    # on it for drawing either way, but reads it back (mainTexture, GetTexture) only when its saved
    # properties name the slot: give "_MainTex" an empty entry.
    for name in ("Board", "Screen"):
        material = next(o for o in f.objects if o["local"] == MATERIAL[name])
        material["fields"]["m_SavedProperties"]["m_TexEnvs"] = [
            [{"name": "_MainTex"}, {"m_Texture": None, "m_Scale": [1, 1], "m_Offset": [0, 0]}]]
    f.add("Material", {"m_Name": "Glossy", "m_Shader": GLOSSY_SHADER, "m_SavedProperties": {
        "m_Colors": [[{"name": "_Color"}, [0.7, 0.75, 0.9, 1]], [{"name": "_SpecColor"}, [1, 1, 1, 1]]],
        "m_Floats": [[{"name": "_Shininess"}, 0.1]]}}, local=GLOSSY)
    for name, local in ((("Laser", LASER), ("Trail", TRAIL))):
        f.add("Material", {"m_Name": name, "m_Shader": PARTICLE_ADD_SHADER, "m_SavedProperties": {
            "m_Colors": [[{"name": "_TintColor"}, [1, 0.2, 0.1, 1] if name == "Laser" else [0.3, 0.8, 1, 1]]],
            "m_TexEnvs": [[{"name": "_MainTex"}, {"m_Texture": {"file": BUILTIN, "local": 10300}, "m_Scale": [1, 1], "m_Offset": [0, 0]}]]}},
              local=local)
    # The sky: blue above, a pale horizon on the sides, dark ground below.
    for slot, local in SKY_TEXTURES.items():
        top, bottom = {"_UpTex": ((60, 110, 200), (60, 110, 200)), "_DownTex": ((40, 40, 45), (40, 40, 45))}.get(
            slot, ((70, 120, 210), (190, 200, 215)))
        f.add("Texture2D", gradient_texture(slot[1:-3], top, bottom), local=local)
    f.add("Material", {"m_Name": "Sky", "m_Shader": SKYBOX_SHADER, "m_SavedProperties": {
        "m_Colors": [[{"name": "_Tint"}, [0.5, 0.5, 0.5, 0.5]]],
        "m_TexEnvs": [[{"name": slot}, {"m_Texture": local, "m_Scale": [1, 1], "m_Offset": [0, 0]}]
                      for slot, local in SKY_TEXTURES.items()]}}, local=SKY)
    terrain(f)
    # The shot: a small sphere with a trail, moved by its script; the turret makes and destroys them.
    f.local = SHOT_PREFAB - 1
    shot = f.game_object("Shot", (0, 0, 0), scale=(0.25, 0.25, 0.25))
    f.shape(shot, SPHERE, "Marker")
    f.component(shot, "TrailRenderer", {"m_Enabled": True, "m_Materials": [{"file": ASSETS, "local": TRAIL}], "m_Time": 0.3,
                                        "m_StartWidth": 0.2, "m_EndWidth": 0.02, "m_MinVertexDistance": 0.1, "m_Autodestruct": False,
                                        "m_Colors": {"m_Color[%d]" % n: {"rgba": rgba((1, 1, 1, 1 - n * 0.2))} for n in range(5)}})
    f.script(shot, "Shot")
    return f


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    description = {"comment": "Written by make_arena.py.",
                   "files": [{"path": f.path, "objects": f.objects} for f in (scene(), shared_assets())]}
    with open(os.path.join(here, "arena.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
