#!/usr/bin/env python3
"""Writes tiles.json beside this script: a sliding-tile puzzle of three scenes. The title page
("Title") asks for the player's name, the board's size and whether the tiles show their numbers in
a GUI window and lists the high scores; the board ("Board") is made of tiles loaded from the
resources, slid by a click on a tile next to the gap or by a swipe; the results page ("Results")
is loaded over the solved board. A game-state object kept across the loads saves the game and the
table in the preferences. Build and play it (see Tools/databuilder/README.md, "A game of your own"
and "A puzzle of pages and saves"):

    python3 Tools/databuilder/examples/tiles/make_tiles.py
    mkdir -p build/TilesData/Managed && cp build/Data/Managed/IlvarEngine.dll build/TilesData/Managed/
    mcs -target:library -out:build/TilesData/Managed/Tiles.dll -r:build/TilesData/Managed/IlvarEngine.dll Tools/databuilder/examples/tiles/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/TilesData/Managed Tools/databuilder/examples/tiles/tiles.json build/TilesData
    build/Classes/ilvar-player --data build/TilesData --window 480x720
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "walker"))
from make_walker import File, managers  # noqa: E402  (objects by local ID, the global managers)

BUILTIN = "Library/ilvar default resources"
CUBE = {"file": BUILTIN, "local": 10202}
ASSETS = "sharedassets0.assets"
SCENES = ["Title", "Board", "Results"]

# Shared assets (sharedassets0.assets) by local ID.
SCRIPTS = ["TilesState", "TitlePage", "Board", "Tile", "ResultsPage", "TilesAutopilot"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}
MATERIALS = {"Tile": [0.95, 0.75, 0.35, 1], "Frame": [0.3, 0.25, 0.22, 1]}
MATERIAL = {name: 20 + i for i, name in enumerate(MATERIALS)}
TILE_PREFAB, HELP_TEXT = 50, 60
# What Resources.Load finds, by path (the resource manager's container).
RESOURCES = [("tiles/tile", TILE_PREFAB), ("tiles/help", HELP_TEXT)]



class TilesFile(File):
    materials = MATERIAL
    scripts = SCRIPT


HELP = ("Slide the tiles into order: 1 at the top left, the gap at the bottom right.\n"
        "Click a tile beside the gap, or swipe towards the gap.\n")


def camera(f, colour):
    """The scene's camera: orthographic, looking along +z at the board in the x-y plane."""
    owner = f.game_object("Main Camera", (0, 0, -10), tag=5)
    f.component(owner, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": colour, "orthographic": True,
                                  "orthographic size": 3, "near clip plane": 0.3, "far clip plane": 50})
    return owner


def light(f):
    sun = f.game_object("Sun", (0, 0, -10), rotation=(0.2164396, 0.1802215, -0.0402317, 0.9586931))
    f.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": [1, 1, 1, 1], "m_Intensity": 0.3})


def title_scene():
    f = TilesFile("mainData")
    managers(f, "Tiles", "Tiles.dll", SCENES)
    f.add("ResourceManager", {"m_Container": [[path, {"file": ASSETS, "local": local}] for path, local in RESOURCES]}, local=14)
    f.add("RenderSettings", {"m_AmbientLight": [0.5, 0.5, 0.5, 1]})
    camera(f, [0.2, 0.3, 0.45, 1])
    # The game state lives on from here: a second visit's copy removes itself.
    state = f.game_object("Game State", (0, 0, 0))
    f.script(state, "TilesState")
    f.script(state, "TilesAutopilot")
    page = f.game_object("Title Page", (0, 0, 0))
    f.script(page, "TitlePage")
    return f


def board_scene():
    f = TilesFile("level0")
    f.add("RenderSettings", {"m_AmbientLight": [0.45, 0.45, 0.5, 1]})
    camera(f, [0.15, 0.22, 0.3, 1])
    light(f)
    frame = f.game_object("Frame", (0, 0, 0.3), scale=(1, 1, 0.2))
    f.shape(frame, CUBE, "Frame")
    f.script(frame, "Board", {"frame": frame[1]})
    return f


def results_scene():
    # Loaded over the board: no camera of its own, only its page.
    f = TilesFile("level1")
    page = f.game_object("Results Page", (0, 0, 0))
    f.script(page, "ResultsPage")
    return f


def shared_assets():
    f = TilesFile(ASSETS)
    f.scripts_and_materials("Tiles", "Tiles.dll", MATERIALS)
    # The tile prefab: a game object of the shared assets that Board instantiates.
    f.local = TILE_PREFAB - 1
    tile = f.game_object("Tile", (0, 0, 0), scale=(0.94, 0.94, 0.3))
    f.shape(tile, CUBE, "Tile")
    f.component(tile, "BoxCollider", {"m_Size": [1, 1, 1]})
    f.script(tile, "Tile")
    f.add("TextAsset", {"m_Name": "help", "m_Script": HELP, "m_PathName": "Assets/Resources/tiles/help.txt"}, local=HELP_TEXT)
    return f


def main():
    files = [title_scene(), board_scene(), results_scene(), shared_assets()]
    description = {"comment": "Written by make_tiles.py.",
                   "files": [{"path": f.path, "objects": f.objects} for f in files]}
    with open(os.path.join(HERE, "tiles.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
