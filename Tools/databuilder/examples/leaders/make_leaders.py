#!/usr/bin/env python3
"""Writes leaders.json beside this script: a ten-second tapping game of one scene whose rounds go
to the social platform (a leaderboard and three achievements, their titles in Services.json), a
"come back" notification and the preferences. Build and play it (see Tools/databuilder/README.md,
"A game of your own" and "Scores, achievements and notifications"):

    python3 Tools/databuilder/examples/leaders/make_leaders.py
    mkdir -p build/LeadersData/Managed && cp build/Data/Managed/IlvarEngine.dll build/LeadersData/Managed/
    mcs -target:library -out:build/LeadersData/Managed/Leaders.dll -r:build/LeadersData/Managed/IlvarEngine.dll Tools/databuilder/examples/leaders/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/LeadersData/Managed Tools/databuilder/examples/leaders/leaders.json build/LeadersData
    cp Tools/databuilder/examples/leaders/Services.json build/LeadersData/
    build/Classes/ilvar-player --data build/LeadersData --window 480x720
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "walker"))
from make_walker import File, managers  # noqa: E402  (objects by local ID, the global managers)

ASSETS = "sharedassets0.assets"
SCRIPTS = ["LeadersGame", "LeadersAutopilot"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}


class LeadersFile(File):
    materials = {}
    scripts = SCRIPT


def main_scene():
    f = LeadersFile("mainData")
    managers(f, "Leaders", "Leaders.dll", ["Taps"])
    f.add("RenderSettings", {"m_AmbientLight": [0.5, 0.5, 0.5, 1]})
    owner = f.game_object("Main Camera", (0, 0, -10), tag=5)
    f.component(owner, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.16, 0.2, 0.32, 1],
                                  "near clip plane": 0.3, "far clip plane": 50})
    game = f.game_object("Game", (0, 0, 0))
    script = f.script(game, "LeadersGame")
    f.script(game, "LeadersAutopilot", {"game": script})
    return f


def shared_assets():
    f = LeadersFile(ASSETS)
    f.scripts_and_materials("Leaders", "Leaders.dll", {})
    return f


def main():
    files = [main_scene(), shared_assets()]
    description = {"comment": "Written by make_leaders.py.",
                   "files": [{"path": f.path, "objects": f.objects} for f in files]}
    with open(os.path.join(HERE, "leaders.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
