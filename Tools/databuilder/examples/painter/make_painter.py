#!/usr/bin/env python3
"""Writes painter.json beside this script: a finger-painting toy of one scene. The mouse paints
strokes into a texture the script makes (SetPixels, Apply), a bucket fills an area, a stamp puts
a star (a mesh the script builds) on the canvas drawn with Graphics.DrawMesh and a property block
of its own colour; a second camera draws the canvas into a render texture shown small in a corner
(the preview), the brush's outline is drawn with GL lines, the palette with Graphics.DrawTexture,
and the picture is saved as a PNG under Application.persistentDataPath and loaded back at the next
start. Build and play it (see Tools/databuilder/README.md, "A painting toy"):

    python3 Tools/databuilder/examples/painter/make_painter.py
    mkdir -p build/PainterData/Managed && cp build/Data/Managed/IlvarEngine.dll build/PainterData/Managed/
    mcs -target:library -out:build/PainterData/Managed/Painter.dll -r:build/PainterData/Managed/IlvarEngine.dll Tools/databuilder/examples/painter/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/PainterData/Managed Tools/databuilder/examples/painter/painter.json build/PainterData
    build/Classes/ilvar-player --data build/PainterData --window 480x720
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "walker"))
import make_walker as walker  # noqa: E402  (its File helper and managers)

ASSETS = "sharedassets0.assets"
SCRIPTS = ["PainterGame", "BrushOutline", "PainterAutopilot"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}
QUAD = 30
# Layer 8 holds the preview's screen: the preview camera leaves it out, so it does not film itself.
PREVIEW_LAYER = 8
EVERYTHING = 0xFFFFFFFF


class File(walker.File):
    """A described file (the walker example's helper) with this game's scripts."""
    materials = {}
    scripts = SCRIPT


def quad():
    """A unit square facing -z (the cameras look along +z), wound clockwise seen from the front."""
    return {"vertices": [[-0.5, -0.5, 0], [-0.5, 0.5, 0], [0.5, 0.5, 0], [0.5, -0.5, 0]],
            "normals": [[0, 0, -1]] * 4, "uv": [[0, 0], [0, 1], [1, 1], [1, 0]],
            "subMeshes": [{"topology": 0, "indices": [0, 1, 2, 0, 2, 3]}]}


def scene():
    f = File("mainData")
    walker.managers(f, product="Painter", assembly="Painter.dll", scenes=["Studio"])
    f.objects[[o["class"] for o in f.objects].index("TagManager")]["fields"] = {"User Layer 8": "Preview"}
    f.add("RenderSettings", {"m_AmbientLight": [1, 1, 1, 1]})

    shape = {"file": ASSETS, "local": QUAD}
    canvas = f.game_object("Canvas", (0, 0.9, 0), scale=(7, 7, 1))
    f.component(canvas, "MeshFilter", {"m_Mesh": shape})
    canvas_renderer = f.component(canvas, "MeshRenderer", {"m_Enabled": True})
    preview = f.game_object("Preview", (2.75, -4.55, 0), scale=(2.2, 2.2, 1))
    f.layer(preview, PREVIEW_LAYER)
    f.component(preview, "MeshFilter", {"m_Mesh": shape})
    preview_renderer = f.component(preview, "MeshRenderer", {"m_Enabled": True})

    # The main camera sees 12 units from top to bottom; the canvas sits in its upper part, the GUI
    # below it. Tagged "MainCamera" (5) for Camera.main; it draws the brush's outline.
    camera = f.game_object("Main Camera", (0, 0, -10), tag=5)
    main_camera = f.component(camera, "Camera", {
        "m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.22, 0.22, 0.26, 1], "orthographic": True,
        "orthographic size": 6, "near clip plane": 0.3, "far clip plane": 20, "m_Depth": 0})
    f.script(camera, "BrushOutline")
    # The preview camera films the canvas alone into the script's render texture, before the main one.
    filming = f.game_object("Preview Camera", (0, 0.9, -10))
    preview_camera = f.component(filming, "Camera", {
        "m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], "orthographic": True,
        "orthographic size": 3.6, "near clip plane": 0.3, "far clip plane": 20, "m_Depth": -1,
        "m_CullingMask": {"m_Bits": EVERYTHING & ~(1 << PREVIEW_LAYER)}})

    game = f.game_object("Game", (0, 0, 0))
    game_script = f.script(game, "PainterGame", {
        "canvas": canvas_renderer, "preview": preview_renderer, "view": main_camera, "previewCamera": preview_camera})
    f.script(game, "PainterAutopilot", {"game": game_script})
    return f


def shared_assets():
    f = File(ASSETS)
    f.scripts_and_materials("Painter", "Painter.dll", {})
    f.add("Mesh", {"m_Name": "Quad"}, local=QUAD, mesh=quad())
    return f


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    description = {"comment": "Written by make_painter.py.",
                   "files": [{"path": f.path, "objects": f.objects} for f in (scene(), shared_assets())]}
    with open(os.path.join(here, "painter.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
