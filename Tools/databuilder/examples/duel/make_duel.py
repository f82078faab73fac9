#!/usr/bin/env python3
"""Writes duel.json and the downloadable content (content/) beside this script: a table game for
two players on one machine. The host serves, the guest joins on localhost; each moves a paddle
along its end of the table, the host's ball (made with Network.Instantiate) bounces between them,
and a goal is told to both by an RPC. Before play the game fetches its extra content from a web
server: a settings text, a picture for the table and an asset bundle with a banner (built here
into the Data folder's Content/). Build and play it (see Tools/databuilder/README.md, "A game of
your own", and "A networked game with downloads"):

    python3 Tools/databuilder/examples/duel/make_duel.py
    mkdir -p build/DuelData/Managed && cp build/Data/Managed/IlvarEngine.dll build/DuelData/Managed/
    mcs -target:library -out:build/DuelData/Managed/Duel.dll -r:build/DuelData/Managed/IlvarEngine.dll Tools/databuilder/examples/duel/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/DuelData/Managed Tools/databuilder/examples/duel/duel.json build/DuelData
    cp Tools/databuilder/examples/duel/content/* build/DuelData/Content/
    python3 -m http.server 8731 --bind 127.0.0.1 --directory build/DuelData/Content &
    DUEL_ROLE=host DUEL_AUTOPLAY=1 env -u DISPLAY build/Classes/ilvar-player --data build/DuelData &
    build/Classes/ilvar-player --data build/DuelData --window 480x720

(A window without the focus stands still, its networking too: play one side headless.)
"""

import json
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "walker"))
from make_walker import File, managers  # noqa: E402  (objects by local ID, the global managers)

BUILTIN = "Library/ilvar default resources"
DIFFUSE_SHADER = {"file": BUILTIN, "local": 7}
CUBE = {"file": BUILTIN, "local": 10202}
SPHERE = {"file": BUILTIN, "local": 10207}
ASSETS = "sharedassets0.assets"

SCRIPTS = ["DuelGame", "Paddle", "DuelBall"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}
MATERIALS = {"Table": [0.7, 0.72, 0.75, 1], "Rail": [0.35, 0.3, 0.28, 1], "Host": [0.9, 0.25, 0.2, 1],
             "Guest": [0.2, 0.45, 0.95, 1], "Ball": [1, 0.9, 0.2, 1]}
MATERIAL = {name: 20 + i for i, name in enumerate(MATERIALS)}
# The prefabs Network.Instantiate makes, by local ID in the shared assets, and their GUIDs in the
# network manager's table (the same on every peer: they name the prefab in the instantiation).
BALL_PREFAB, GUEST_PREFAB = 50, 60
HALF_WIDTH, HALF_LENGTH = 5, 8


def material(name):
    return {"file": ASSETS, "local": MATERIAL[name]}


def shape(f, owner, mesh, material_name):
    f.component(owner, "MeshFilter", {"m_Mesh": mesh})
    f.component(owner, "MeshRenderer", {"m_Enabled": True, "m_Materials": [material(material_name)]})


def script(f, owner, name, fields=None):
    values = {"m_Enabled": 1, "m_Script": {"file": ASSETS, "local": SCRIPT[name]}}
    values.update(fields or {})
    return f.component(owner, "MonoBehaviour", values)


def network_view(f, owner, observed, view_id, sync=1):
    """A scene or prefab network view: sync 1 is reliable delta compressed, 2 unreliable."""
    return f.component(owner, "NetworkView", {"m_Enabled": 1, "m_StateSynchronization": sync,
                                              "m_Observed": observed, "m_ViewID": {"m_ID": view_id, "m_Type": 1}})


def guid(n):
    return {"data[0]": n, "data[1]": 0x6475656c, "data[2]": 0, "data[3]": 0}


def main_data():
    f = File("mainData")
    managers(f, "Duel", "Duel.dll", ["Table"])
    f.add("NetworkManager", {"m_Sendrate": 15, "m_AssetToPrefab": [
        [guid(1), {"file": ASSETS, "local": BALL_PREFAB}], [guid(2), {"file": ASSETS, "local": GUEST_PREFAB}]]}, local=15)
    f.add("RenderSettings", {"m_AmbientLight": [0.4, 0.4, 0.45, 1]})

    table = f.game_object("Table", (0, -0.25, 0), scale=(2 * HALF_WIDTH, 0.5, 2 * HALF_LENGTH))
    shape(f, table, CUBE, "Table")
    for i, x in enumerate((-HALF_WIDTH - 0.25, HALF_WIDTH + 0.25)):
        rail = f.game_object("Rail%d" % i, (x, 0.25, 0), scale=(0.5, 0.5, 2 * HALF_LENGTH))
        shape(f, rail, CUBE, "Rail")
    sun = f.game_object("Sun", (0, 10, 0), rotation=(0.4460149, 0.2295753, -0.1195093, 0.8567867))
    f.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": [1, 0.97, 0.92, 1], "m_Intensity": 0.6})
    camera = f.game_object("Main Camera", (0, 17, -6), rotation=(0.5735765, 0, 0, 0.819152), tag=5)
    f.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.15, 0.2, 0.3, 1],
                                   "field of view": 60, "near clip plane": 0.3, "far clip plane": 100})

    # The host's paddle is a scene object: its view belongs to the server and sends its transform.
    host = f.game_object("HostPaddle", (0, 0.25, -HALF_LENGTH + 0.5), scale=(2, 0.5, 0.4))
    shape(f, host, CUBE, "Host")
    network_view(f, host, host[1], 2)
    script(f, host, "Paddle", {"hostSide": True})

    game = f.game_object("Game", (0, 0, 0))
    script_local = script(f, game, "DuelGame", {
        "ballPrefab": {"file": ASSETS, "local": BALL_PREFAB}, "guestPrefab": {"file": ASSETS, "local": GUEST_PREFAB},
        "table": {"local": table[0]}})
    network_view(f, game, script_local, 1, sync=0)
    return f


def shared_assets():
    f = File(ASSETS)
    for name, local in SCRIPT.items():
        f.add("MonoScript", {"m_Name": name, "m_ClassName": name, "m_Namespace": "Duel", "m_AssemblyName": "Duel.dll"},
              local=local)
    for name, colour in MATERIALS.items():
        f.add("Material", {"m_Name": name, "m_Shader": DIFFUSE_SHADER,
                           "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, colour]]}}, local=MATERIAL[name])
    # Prefabs: game objects of the shared assets, no scene's own.
    f.local = BALL_PREFAB - 1
    ball = f.game_object("Ball", (0, 0, 0), scale=(0.5, 0.5, 0.5))
    shape(f, ball, SPHERE, "Ball")
    network_view(f, ball, ball[1], 1, sync=2)
    script(f, ball, "DuelBall")
    f.local = GUEST_PREFAB - 1
    guest = f.game_object("GuestPaddle", (0, 0, 0), scale=(2, 0.5, 0.4))
    shape(f, guest, CUBE, "Guest")
    network_view(f, guest, guest[1], 1)
    script(f, guest, "Paddle", {"hostSide": False})
    return f


def content_bundle():
    """The asset bundle the game downloads: a banner (a prefab with a material of its own)."""
    f = File("CAB-duel-extra")
    f.add("AssetBundle", {"m_Name": "extra", "m_PreloadTable": [10, 11, 12, 13, 14],
                          "m_Container": [["banner", {"preloadIndex": 0, "preloadSize": 5, "asset": 10}]],
                          "m_MainAsset": {"preloadIndex": 0, "preloadSize": 5, "asset": 10},
                          "m_ClassCompatibility": [[1, 0]]}, local=1)
    f.objects.append({"class": "GameObject", "local": 10,
                      "fields": {"m_Name": "Banner", "m_Component": [11, 12, 13], "m_IsActive": True}})
    f.add("Transform", {"m_GameObject": 10, "m_LocalScale": [8, 1, 0.3]}, local=11)
    f.add("MeshFilter", {"m_GameObject": 10, "m_Mesh": CUBE}, local=12)
    f.add("MeshRenderer", {"m_GameObject": 10, "m_Enabled": True, "m_Materials": [14]}, local=13)
    f.add("Material", {"m_Name": "Banner", "m_Shader": DIFFUSE_SHADER,
                       "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, [0.3, 0.85, 0.4, 1]]]}}, local=14)
    return f


def png(width, height, pixel):
    """A small RGB PNG: pixel(x, y) gives (r, g, b)."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    files = [main_data(), shared_assets(), content_bundle()]
    description = {"comment": "Written by make_duel.py; the downloadable bundle is Content/extra.ilvarweb.",
                   "files": [{"path": f.path, "objects": f.objects} for f in files],
                   "archives": [{"path": "Content/extra.ilvarweb", "format": "IlvarWeb", "files": ["CAB-duel-extra"]}]}
    with open(os.path.join(HERE, "duel.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")
    content = os.path.join(HERE, "content")
    os.makedirs(content, exist_ok=True)
    with open(os.path.join(content, "settings.txt"), "w") as out:
        out.write("# Duel settings, fetched at the start\nballSpeed=7\ngoalsToWin=3\ngreeting=Welcome to the duel!\n")
    with open(os.path.join(content, "table.png"), "wb") as out:
        out.write(png(64, 64, lambda x, y: (240, 240, 240) if (x // 8 + y // 8) % 2 else (120, 170, 220)))


if __name__ == "__main__":
    main()
