#!/usr/bin/env python3
"""Writes racer.json and engine.wav beside this script: a small driving game of one scene. A car on
four wheel colliders laps a track on a terrain (a hill, a dip and a flat part) through checkpoint
triggers; the GUI shows the lap times and the best lap (kept in the preferences). A cloth flag blows
at the start line, a barrier beside the track opens and closes by a legacy animation with events,
dust rises behind the wheels, a projector casts a blob shadow under the car, the engine's pitch
follows the speed and the tyres leave skid marks. Build and play it (see
Tools/databuilder/README.md, "A game of your own" and "A car on a terrain"):

    python3 Tools/databuilder/examples/racer/make_racer.py
    mkdir -p build/RacerData/Managed && cp build/Data/Managed/IlvarEngine.dll build/RacerData/Managed/
    mcs -target:library -out:build/RacerData/Managed/Racer.dll -r:build/RacerData/Managed/IlvarEngine.dll Tools/databuilder/examples/racer/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/RacerData/Managed Tools/databuilder/examples/racer/racer.json build/RacerData
    build/Classes/ilvar-player --data build/RacerData --window 480x720
"""

import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "walker"))
from make_walker import File, managers, write_wav  # noqa: E402  (objects by local ID, the global managers)

BUILTIN = "Library/ilvar default resources"
CUBE = {"file": BUILTIN, "local": 10202}
CYLINDER = {"file": BUILTIN, "local": 10206}
PARTICLE_MATERIAL = {"file": BUILTIN, "local": 10301}
PARTICLE_TEXTURE = {"file": BUILTIN, "local": 10300}
TERRAIN_SCRIPT = {"file": BUILTIN, "local": 12000}
ASSETS = "sharedassets0.assets"

# Shared assets (sharedassets0.assets) by local ID.
SCRIPTS = ["RacerCar", "ChaseCamera", "Checkpoint", "RacerGame", "Barrier", "SkidMarks", "Flag", "RacerAutopilot"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}
MATERIALS = {"Body": [0.85, 0.15, 0.1, 1], "Tyre": [0.12, 0.12, 0.12, 1], "Hub": [0.8, 0.8, 0.8, 1],
             "Pole": [0.6, 0.6, 0.6, 1], "Flag": [0.1, 0.4, 0.9, 1], "Arm": [0.95, 0.85, 0.1, 1],
             "Skid": [0.08, 0.08, 0.08, 1], "Marker": [1, 1, 1, 1]}
MATERIAL = {name: 20 + i for i, name in enumerate(MATERIALS)}
BARRIER_CLIP, ENGINE_CLIP, FLAG_MESH, TERRAIN_DATA, SHADOW_SHADER, SHADOW_MATERIAL = 40, 41, 42, 43, 44, 45
GRASS_TEXTURE, TRACK_TEXTURE, SPLAT_ALPHA = 46, 47, 48
ALPHAMAP, TRACK_HALF_WIDTH = 64, 6.0
CAR_LAYER = 8

# The terrain: 120 m square, its lowest point 3 m below the track's flat level (y 0).
TERRAIN_SIZE, TERRAIN_HEIGHT, TERRAIN_BASE, RESOLUTION = 120.0, 12.0, 3.0, 65
HILL, DIP = (40.0, 0.0, 3.0, 10.0), (-40.0, 0.0, -2.0, 10.0)  # centre x, z, height, radius
# The track's checkpoints in driving order (the first is the start line): centre and heading.
CHECKPOINTS = [((0, -30), 90), ((40, 0), 0), ((0, 30), 270), ((-40, 0), 180)]
START = (-8, -30)


def ground(x, z):
    """The terrain's height at world x, z: flat at 0 with a hill and a dip (cosine bumps)."""
    y = 0.0
    for cx, cz, height, radius in (HILL, DIP):
        d = math.hypot(x - cx, z - cz)
        if d < radius:
            y += height * 0.5 * (1 + math.cos(math.pi * d / radius))
    return y


def heights():
    side = RESOLUTION
    rows = []
    for j in range(side):
        z = -TERRAIN_SIZE / 2 + j * TERRAIN_SIZE / (side - 1)
        rows.append([round((ground(-TERRAIN_SIZE / 2 + i * TERRAIN_SIZE / (side - 1), z) + TERRAIN_BASE) / TERRAIN_HEIGHT, 6)
                     for i in range(side)])
    return rows


def rgba(r, g, b, a):
    """A colour of bytes as the word the engine keeps (red in the lowest byte)."""
    return {"rgba": r | g << 8 | b << 16 | a << 24}


def track_weight(x, z):
    """1 on the track (within its half width of the lines between the checkpoints), 0 off it."""
    points = [c for c, _ in CHECKPOINTS]
    best = 1e9
    for (ax, az), (bx, bz) in zip(points, points[1:] + points[:1]):
        dx, dz = bx - ax, bz - az
        t = max(0.0, min(1.0, ((x - ax) * dx + (z - az) * dz) / (dx * dx + dz * dz)))
        best = min(best, math.hypot(x - ax - t * dx, z - az - t * dz))
    return max(0.0, min(1.0, TRACK_HALF_WIDTH + 1 - best))


def alphamaps():
    track = []
    for j in range(ALPHAMAP):
        z = -TERRAIN_SIZE / 2 + (j + 0.5) * TERRAIN_SIZE / ALPHAMAP
        track.append([round(track_weight(-TERRAIN_SIZE / 2 + (i + 0.5) * TERRAIN_SIZE / ALPHAMAP, z), 3) for i in range(ALPHAMAP)])
    return [[[round(1 - w, 3) for w in row] for row in track], track]


def texture(f, local, name, pixel, side=16):
    """An RGBA32 texture of side x side pixels; pixel(x, y) gives (r, g, b) bytes."""
    data = []
    for y in range(side):
        for x in range(side):
            data.extend(list(pixel(x, y)) + [255])
    f.add("Texture2D", {"m_Name": name, "m_Width": side, "m_Height": side, "m_CompleteImageSize": len(data),
                        "m_TextureFormat": 4, "m_MipMap": False, "m_ImageCount": 1, "m_TextureDimension": 2,
                        "m_TextureSettings": {"m_FilterMode": 1, "m_WrapMode": 0}, "image data": data}, local=local)


def speckle(x, y):
    """A fixed pseudo-random 0 … 1 a pixel."""
    return ((x * 73 + y * 151 + x * y * 17) % 97) / 96.0


def yaw(degrees):
    a = math.radians(degrees) / 2
    return (0, math.sin(a), 0, math.cos(a))


def about_z(degrees):
    a = math.radians(degrees) / 2
    return (0, 0, math.sin(a), math.cos(a))


def scene(f):
    f.add("RenderSettings", {"m_AmbientLight": [0.4, 0.4, 0.45, 1]})
    sun = f.game_object("Sun", (0, 20, 0), rotation=(0.4460149, 0.2295753, -0.1195093, 0.8567867))
    f.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": [1, 0.96, 0.9, 1], "m_Intensity": 0.6})

    terrain = f.game_object("Terrain", (-TERRAIN_SIZE / 2, -TERRAIN_BASE, -TERRAIN_SIZE / 2))
    f.component(terrain, "TerrainCollider", {"m_Enabled": True, "m_TerrainData": {"file": ASSETS, "local": TERRAIN_DATA}})
    f.component(terrain, "MonoBehaviour", {"m_Enabled": 1, "m_Script": TERRAIN_SCRIPT,
                                           "m_TerrainData": {"file": ASSETS, "local": TERRAIN_DATA}})

    game = f.game_object("Game", (0, 0, 0))
    game_script = f.script(game, "RacerGame", {"laps": 3})
    for i, ((x, z), heading) in enumerate(CHECKPOINTS):
        gate = f.game_object("Checkpoint%d" % i, (x, ground(x, z) + 1.5, z), rotation=yaw(heading))
        # Across the track (the gate's x) and thin along the way (its z, the heading).
        f.component(gate, "BoxCollider", {"m_IsTrigger": True, "m_Size": [14, 3, 1]})
        f.script(gate, "Checkpoint", {"index": i, "game": game_script})
        for side in (-7.5, 7.5):
            post = f.game_object("Post", (side, 0, 0), scale=(0.3, 1.5, 0.3), parent=gate)
            f.shape(post, CYLINDER, "Marker")

    # The car: a box body on four wheels; each wheel's tyre mesh is a child the script places.
    sx, sz = START
    car = f.game_object("Car", (sx, 0.9, sz), rotation=yaw(90))
    f.component(car, "Rigidbody", {"m_Mass": 1000, "m_Drag": 0.05, "m_AngularDrag": 0.5, "m_UseGravity": True,
                                   "m_Interpolate": 0})
    f.component(car, "BoxCollider", {"m_Center": [0, 0.35, 0], "m_Size": [1.8, 0.7, 4]})
    body = f.game_object("Body", (0, 0.35, 0), scale=(1.8, 0.7, 4), parent=car)
    f.shape(body, CUBE, "Body")
    cabin = f.game_object("Cabin", (0, 0.95, -0.3), scale=(1.5, 0.5, 1.8), parent=car)
    f.shape(cabin, CUBE, "Body")
    wheels, tyres = [], []
    for name, x, z in (("FrontLeft", -0.9, 1.4), ("FrontRight", 0.9, 1.4), ("RearLeft", -0.9, -1.4), ("RearRight", 0.9, -1.4)):
        wheel = f.game_object(name, (x, 0, z), parent=car)
        wheels.append(f.component(wheel, "WheelCollider", {
            "m_Enabled": True, "m_Radius": 0.4, "m_SuspensionDistance": 0.3, "m_Mass": 20,
            "m_SuspensionSpring": {"spring": 35000, "damper": 4500, "targetPosition": 0.5},
            "m_ForwardFriction": {"extremumSlip": 1, "extremumValue": 20000, "asymptoteSlip": 2, "asymptoteValue": 10000,
                                  "stiffnessFactor": 1},
            # Less grip sideways than the default's, so a hard turn slides rather than rolls the car.
            "m_SidewaysFriction": {"extremumSlip": 1, "extremumValue": 6000, "asymptoteSlip": 2, "asymptoteValue": 4000,
                                   "stiffnessFactor": 1}}))
        # The cylinder's axis is its y: turned about z it lies along the axle; a hub shows it spin.
        tyre = f.game_object("Tyre", (x, 0, z), parent=car)
        tyres.append(tyre[1])
        rim = f.game_object("Rim", (0, 0, 0), rotation=about_z(90), scale=(0.8, 0.12, 0.8), parent=tyre)
        f.shape(rim, CYLINDER, "Tyre")
        hub = f.game_object("Hub", (0.13 if x > 0 else -0.13, 0, 0.2), scale=(0.08, 0.3, 0.08), parent=tyre)
        f.shape(hub, CUBE, "Hub")
    # Dust behind the rear wheels, in world space so it stays where it rose.
    dust = f.game_object("Dust", (0, 0.1, -2.1), parent=car)
    emitter = f.component(dust, "EllipsoidParticleEmitter", {
        "m_Enabled": True, "m_Emit": False, "minSize": 0.4, "maxSize": 0.8, "minEnergy": 0.8, "maxEnergy": 1.2,
        "minEmission": 30, "maxEmission": 40, "worldVelocity": [0, 0.8, 0], "rndVelocity": [0.6, 0.3, 0.6],
        "emitterVelocityScale": 0.05, "Simulate in Worldspace?": True, "m_Ellipsoid": [1.6, 0.1, 0.3]})
    f.component(dust, "ParticleAnimator", {
        "Does Animate Color?": True, "sizeGrow": 0.8, "damping": 0.9, "autodestruct": False,
        **{"colorAnimation[%d]" % i: rgba(190, 165, 130, a) for i, a in enumerate((150, 120, 90, 50, 0))}})
    f.component(dust, "ParticleRenderer", {"m_Enabled": True, "m_Materials": [PARTICLE_MATERIAL], "m_MaxParticleSize": 0.5})
    # A blob shadow: a projector straight down over the car.
    shadow = f.game_object("Shadow", (0, 4, 0), rotation=(0.7071068, 0, 0, 0.7071068), parent=car)
    # The car is on a layer of its own (8) that the projector leaves out: it darkens the ground only.
    f.component(shadow, "Projector", {"m_Enabled": True, "m_NearClipPlane": 0.1, "m_FarClipPlane": 8, "m_FieldOfView": 30,
                                      "m_AspectRatio": 1, "m_Orthographic": True, "m_OrthographicSize": 2.4,
                                      "m_Material": {"file": ASSETS, "local": SHADOW_MATERIAL},
                                      "m_IgnoreLayers": {"m_Bits": 1 << CAR_LAYER}})
    car_objects = {car[0]}
    for o in f.objects:  # the car's game objects are those under its transform
        if o["class"] == "Transform" and o["fields"].get("m_Father") is not None:
            father = next(t for t in f.objects if t["local"] == o["fields"]["m_Father"])
            if father["fields"]["m_GameObject"] in car_objects:
                car_objects.add(o["fields"]["m_GameObject"])
    for o in f.objects:
        if o["class"] == "GameObject" and o["local"] in car_objects:
            o["fields"]["m_Layer"] = CAR_LAYER
    f.component(car, "AudioSource", {"m_Enabled": True, "m_audioClip": {"file": ASSETS, "local": ENGINE_CLIP},
                                     "m_PlayOnAwake": True, "Loop": True, "m_Volume": 0.6})
    skids = f.game_object("SkidMarks", (0, 0, 0))
    f.component(skids, "MeshFilter", {})
    f.component(skids, "MeshRenderer", {"m_Enabled": True, "m_Materials": [{"file": ASSETS, "local": MATERIAL["Skid"]}]})
    skid_script = f.script(skids, "SkidMarks", {"maxMarks": 256})
    car_script = f.script(car, "RacerCar", {"wheels": wheels, "tyres": tyres, "dust": emitter, "skids": skid_script,
                                            "maxTorque": 900, "maxBrake": 3000, "maxSteer": 30})
    next(o for o in f.objects if o["local"] == game_script)["fields"]["car"] = car_script

    camera = f.game_object("Main Camera", (sx - 8, 4, sz), tag=5)
    f.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.5, 0.7, 0.9, 1],
                                   "field of view": 60, "near clip plane": 0.3, "far clip plane": 300})
    f.component(camera, "AudioListener", {"m_Enabled": True})
    f.script(camera, "ChaseCamera", {"target": car[1], "distance": 8, "height": 3})

    # The flag at the start line: a cloth held by the pole it overlaps, blown along +x.
    px, pz = CHECKPOINTS[0][0][0] + 3, CHECKPOINTS[0][0][1] - 7
    pole = f.game_object("FlagPole", (px, 2.5, pz), scale=(0.15, 2.5, 0.15))
    f.component(pole, "CapsuleCollider", {"m_Radius": 0.5, "m_Height": 2})
    f.shape(pole, CYLINDER, "Pole")
    flag = f.game_object("Flag", (px, 3.8, pz))
    cloth = f.component(flag, "InteractiveCloth", {
        "m_Enabled": True, "m_Mesh": {"file": ASSETS, "local": FLAG_MESH}, "m_BendingStiffness": 0.5,
        "m_StretchingStiffness": 1, "m_Damping": 0.1, "m_Thickness": 0.1, "m_UseGravity": True, "m_Density": 1,
        "m_ExternalAcceleration": [6, 0, 0], "m_RandomAcceleration": [3, 2, 3],
        "m_AttachedColliders": [{"m_Collider": next(o for o in f.objects if o["class"] == "CapsuleCollider" and
                                                    o["fields"]["m_GameObject"] == pole[0])["local"],
                                 "m_TwoWayInteraction": False, "m_Tearable": False}]})
    f.component(flag, "ClothRenderer", {"m_Enabled": True, "m_Materials": [{"file": ASSETS, "local": MATERIAL["Flag"]}]})
    f.script(flag, "Flag", {"cloth": cloth})

    # The barrier beside the back straight: its arm lifts and drops by a legacy animation.
    bx, bz = 10, -37
    barrier = f.game_object("Barrier", (bx, 0, bz))
    f.component(barrier, "Animation", {"m_Enabled": True, "m_Animation": {"file": ASSETS, "local": BARRIER_CLIP},
                                       "m_Animations": [{"file": ASSETS, "local": BARRIER_CLIP}], "m_WrapMode": 2,
                                       "m_PlayAutomatically": True, "m_CullingType": 0})
    f.script(barrier, "Barrier")
    stand = f.game_object("Stand", (0, 0.6, 0), scale=(0.4, 1.2, 0.4), parent=barrier)
    f.shape(stand, CUBE, "Pole")
    arm = f.game_object("Arm", (0, 1.1, 0), parent=barrier)
    bar = f.game_object("Bar", (2.5, 0, 0), scale=(5, 0.2, 0.2), parent=arm)
    f.shape(bar, CUBE, "Arm")

    f.script(game, "RacerAutopilot", {"car": car_script, "game": game_script})


def flag_mesh():
    """A 2 x 1.2 m sheet of 9 x 6 vertices in the x-y plane, its left column at the pole."""
    columns, rows = 9, 6
    vertices, uv, indices = [], [], []
    for j in range(rows):
        for i in range(columns):
            vertices.append([round(2.0 * i / (columns - 1), 4), round(-1.2 * j / (rows - 1), 4), 0])
            uv.append([i / (columns - 1), 1 - j / (rows - 1)])
    for j in range(rows - 1):
        for i in range(columns - 1):
            a = j * columns + i
            indices += [a, a + columns, a + 1, a + 1, a + columns, a + columns + 1]
    # It faces +z, the track's side (a back face is not drawn).
    return {"vertices": vertices, "normals": [[0, 0, 1]] * len(vertices), "uv": uv,
            "subMeshes": [{"indices": indices}], "readable": True}


def rotation_key(t, degrees):
    a = math.radians(degrees) / 2
    return {"time": t, "value": [0, 0, round(math.sin(a), 6), round(math.cos(a), 6)], "inSlope": [0, 0, 0, 0],
            "outSlope": [0, 0, 0, 0]}


def shared_assets():
    f = File(ASSETS)
    f.materials, f.scripts = MATERIAL, SCRIPT
    f.scripts_and_materials("Racer", "Racer.dll", MATERIALS)
    # The arm: down, up over a second, held, down again; an event when it is open and one when shut.
    keys = [(0, 0), (1, 80), (2.5, 80), (3.5, 0), (5, 0)]
    f.add("AnimationClip", {"m_Name": "Barrier", "m_SampleRate": 30, "m_WrapMode": 2, "m_RotationCurves": [{
        "path": "Arm", "curve": {"m_Curve": [rotation_key(t, d) for t, d in keys], "m_PreInfinity": 2, "m_PostInfinity": 2}}],
        "m_Events": [{"time": 1, "functionName": "BarrierOpened", "data": "open"},
                     {"time": 3.5, "functionName": "BarrierClosed", "data": "shut"}]}, local=BARRIER_CLIP)
    # Heard at full level: as a 3D sound the chase camera, 8 m behind, would hear an eighth of it.
    f.add("AudioClip", {"m_Name": "engine", "m_3D": False}, local=ENGINE_CLIP, audio={"source": "engine.wav"})
    f.add("Mesh", {"m_Name": "Flag"}, local=FLAG_MESH, mesh=flag_mesh())
    f.add("TerrainData", {"m_Name": "Track"}, local=TERRAIN_DATA,
          heightmap={"resolution": RESOLUTION, "size": [TERRAIN_SIZE, TERRAIN_HEIGHT, TERRAIN_SIZE], "heights": heights()},
          splats={"alphamapResolution": ALPHAMAP, "alphaTextures": [SPLAT_ALPHA],
                  "prototypes": [{"texture": GRASS_TEXTURE, "tileSize": [4, 4]}, {"texture": TRACK_TEXTURE, "tileSize": [3, 3]}],
                  "alphamaps": alphamaps()})
    texture(f, GRASS_TEXTURE, "Grass", lambda x, y: (int(60 + 40 * speckle(x, y)), int(130 + 60 * speckle(y, x)), 50))
    texture(f, TRACK_TEXTURE, "Track", lambda x, y: (int(85 + 40 * speckle(x, y)),) * 3)
    # The blob shadow darkens what it falls on by the particle texture's alpha, through the
    # projector's matrix.
    f.add("Shader", {"m_Name": "BlobShadow", "m_Script":
                     "Shader \"Racer/BlobShadow\" { Properties { _ShadowTex (\"Cookie\", 2D) = \"white\" { TexGen ObjectLinear } } "
                     "SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { ZWrite Off Offset -1, -1 "
                     "Blend SrcAlpha OneMinusSrcAlpha SetTexture [_ShadowTex] { constantColor (0, 0, 0, 0.7) "
                     "matrix [_Projector] combine constant, texture * constant } } } }"}, local=SHADOW_SHADER)
    f.add("Material", {"m_Name": "BlobShadow", "m_Shader": SHADOW_SHADER, "m_SavedProperties": {
        "m_TexEnvs": [[{"name": "_ShadowTex"}, {"m_Texture": PARTICLE_TEXTURE, "m_Scale": [1, 1], "m_Offset": [0, 0]}]]}},
          local=SHADOW_MATERIAL)
    return f


def write_engine_sound(path):
    """A second of a low buzz (a 55 Hz saw with its fifth), 16-bit mono at 22050 Hz, that loops."""
    rate = 22050
    samples = []
    for i in range(rate):
        t = i / rate
        saw = 2 * ((55 * t) % 1) - 1
        fifth = 2 * ((82.5 * t) % 1) - 1
        samples.append(int(7000 * (0.7 * saw + 0.3 * fifth)))
    write_wav(path, samples, rate)


def main():
    main_data = File("mainData")
    main_data.materials, main_data.scripts = MATERIAL, SCRIPT
    managers(main_data, product="Racer", assembly="Racer.dll", scenes=["Track"])
    scene(main_data)
    files = [main_data, shared_assets()]
    description = {"comment": "Written by make_racer.py.",
                   "files": [{"path": f.path, "objects": f.objects} for f in files]}
    with open(os.path.join(HERE, "racer.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")
    write_engine_sound(os.path.join(HERE, "engine.wav"))


if __name__ == "__main__":
    main()
