#!/usr/bin/env python3
"""Writes gallery.json beside this script: a Data folder with one scene that shows each generator
of the procedural kit on a cube of its own, as a procedural material (the top row the noise
generators, the bottom row the operations over them). Build and play it:

    build/Tools/databuilder/ilvar-databuilder Tools/databuilder/examples/procedural/gallery.json build/GalleryData
    build/Classes/ilvar-player --data build/GalleryData
"""

import json
import os

DIFFUSE_SHADER = {"file": "Library/ilvar default resources", "local": 7}
CUBE = {"file": "Library/ilvar default resources", "local": 10202}
ARIAL_FONT = {"file": "Library/ilvar default resources", "local": 10102}
ARIAL_MATERIAL = {"file": "Library/ilvar default resources", "local": 10100}
LOW, HIGH = [20, 20, 30, 255], [240, 235, 220, 255]

# One package per cube: its outputs (uid, generator, params, sources), the last one shown.
BASE = (1, "perlin", {"frequency": 4, "octaves": 5, "seed": 3}, [])
GALLERY = [
    ("perlin", [BASE]),
    ("billow", [(1, "billow", {"frequency": 4, "octaves": 4, "seed": 5}, [])]),
    ("ridged", [(1, "ridged", {"frequency": 3, "octaves": 6, "seed": 7}, [])]),
    ("cells", [(1, "cells", {"frequency": 5, "displacement": 1, "seed": 9, "distance": 1}, [])]),
    ("turbulence", [(1, "cells", {"frequency": 4, "seed": 2}, []), (2, "turbulence", {"frequency": 4, "power": 0.08, "roughness": 3}, [1])]),
    ("blend", [BASE, (2, "cells", {"frequency": 4, "seed": 4}, []), (3, "blend", {"amount": 0.5}, [1, 2])]),
    ("mask", [BASE, (2, "ridged", {"frequency": 6, "seed": 8}, []), (3, "billow", {"frequency": 2, "seed": 6}, []),
              (4, "mask", {"low": 0.45, "high": 0.55}, [1, 2, 3])]),
    ("levels", [BASE, (2, "levels", {"inLow": 0.4, "inHigh": 0.6, "gamma": 1.0}, [1])]),
    ("ramp", [BASE, (2, "ramp", {"stops": [0, 0.1, 0.2, 0.6, 1, 0.5, 0.3, 0.7, 0.3, 1, 1, 1, 0.9, 0.5, 1]}, [1])]),
    ("normal", [(1, "ridged", {"frequency": 4, "seed": 1}, []), (2, "normal", {"strength": 6}, [1])]),
]


def main():
    objects = [
        {"class": "PlayerSettings", "local": 1, "fields": {"companyName": "Ilvar", "productName": "Procedural Gallery"}},
        {"class": "InputManager", "local": 2},
        {"class": "TagManager", "local": 3},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "BuildSettings", "local": 12, "fields": {"levels": ["Assets/Gallery.scene"]}},
        {"class": "QualitySettings", "local": 13},
        {"class": "RenderSettings", "local": 19, "fields": {"m_AmbientLight": [0.3, 0.3, 0.3, 1]}},
    ]
    local = [100]

    def next_local():
        local[0] += 1
        return local[0]

    def game_object(name, position, rotation=(0, 0, 0, 1), scale=(1, 1, 1), components=()):
        go, transform = next_local(), next_local()
        objects.append({"class": "GameObject", "local": go,
                        "fields": {"m_Name": name, "m_Component": [transform] + [c for c, _ in components], "m_IsActive": True,
                                   "m_Tag": 5 if name == "Main Camera" else 0}})
        objects.append({"class": "Transform", "local": transform,
                        "fields": {"m_GameObject": go, "m_LocalPosition": list(position), "m_LocalRotation": list(rotation),
                                   "m_LocalScale": list(scale)}})
        for component, (cls, fields) in components:
            entry = {"m_GameObject": go}
            entry.update(fields)
            objects.append({"class": cls, "local": component, "fields": entry})

    camera = next_local()
    game_object("Main Camera", (0, 0, -15), components=[(camera, ("Camera", {"m_Enabled": 1, "m_ClearFlags": 2,
                                                                           "m_BackGroundColor": [0.3, 0.32, 0.36, 1],
                                                                           "field of view": 50, "near clip plane": 0.3,
                                                                           "far clip plane": 100}))])
    light = next_local()
    game_object("Sun", (0, 0, 0), (0.2164396, 0.2164396, -0.0578563, 0.9502660),
                components=[(light, ("Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": [1, 0.97, 0.92, 1], "m_Intensity": 0.35}))])
    for n, (name, outputs) in enumerate(GALLERY):
        described = []
        for uid, generator, params, sources in outputs:
            output = {"uid": uid, "width": 128, "height": 128, "generator": generator, "colorA": LOW, "colorB": HIGH}
            if params:
                output["params"] = params
            if sources:
                output["sources"] = sources
            described.append(output)
        archive, texture, material = next_local(), next_local(), next_local()
        objects.append({"class": "SubstanceArchive", "local": archive, "fields": {"m_Name": name}, "package": {"outputs": described}})
        objects.append({"class": "ProceduralTexture", "local": texture,
                        "fields": {"m_Name": name + "_out", "m_SubstanceMaterial": material, "m_SubstanceTextureUID": described[-1]["uid"] << 32,
                                   "Format": 1, "m_TextureSettings": {"m_FilterMode": 1, "m_WrapMode": 0}}})
        objects.append({"class": "ProceduralMaterial", "local": material,
                        "fields": {"m_Name": name, "m_Shader": DIFFUSE_SHADER, "m_Textures": [texture], "m_LoadingBehavior": 1,
                                   "m_SubstancePackage": archive, "m_Inputs": [],
                                   "m_SavedProperties": {"m_TexEnvs": [[{"name": "_MainTex"}, {"m_Texture": texture, "m_Scale": [1, 1],
                                                                                                "m_Offset": [0, 0]}]]}}})
        # Two columns of five (the player's screen stands upright), each cube named below it.
        column, row = n % 2, n // 2
        x, y = (column - 0.5) * 2.6, 4.6 - row * 2.3
        filter_local, renderer_local = next_local(), next_local()
        game_object(name, (x, y, 0), (0.1830127, 0.1830127, -0.0, 0.9659258), (1.2, 1.2, 1.2),
                    components=[(filter_local, ("MeshFilter", {"m_Mesh": CUBE})),
                                (renderer_local, ("MeshRenderer", {"m_Enabled": True, "m_Materials": [{"local": material}]}))])
        text_renderer, text_mesh = next_local(), next_local()
        game_object(name + " label", (x, y - 1.0, -0.8), components=[
            (text_renderer, ("MeshRenderer", {"m_Enabled": True, "m_Materials": [ARIAL_MATERIAL]})),
            (text_mesh, ("TextMesh", {"m_Text": name, "m_Font": ARIAL_FONT, "m_CharacterSize": 0.06, "m_FontSize": 32, "m_Anchor": 4}))])
    description = {"comment": "Written by make_gallery.py beside this file; edit that and run it again.",
                   "files": [{"path": "mainData", "objects": objects}]}
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "gallery.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
