#!/usr/bin/env python3
"""Writes fireworks.json and bang.wav beside this script: a fireworks show of one scene, played
with the mouse. A press on the sky shows the launch guide (a line renderer along the path the
rocket will take in the wind, and a ring where it will burst); the release launches a rocket (a
Rigidbody with a trail) that bursts at the top of its climb into a particle system: a burst of
stars that fade and shrink over their lifetime, slow in the air, fall by a gravity modifier,
bounce off the ground plane and are pushed by a wind zone, with sub-emitters for the glitter each
star leaves while it lives, the sparks where it hits the ground and the crackle where it dies;
legacy particles give the smoke, a point light flashes and a 3D
bang with logarithmic rolloff sounds at each burst. A cloth flag on a pole blows in the wind that
a GUI slider sets. Build and play it (see Tools/databuilder/README.md, "A fireworks show"):

    python3 Tools/databuilder/examples/fireworks/make_fireworks.py
    mkdir -p build/FireworksData/Managed && cp build/Data/Managed/IlvarEngine.dll build/FireworksData/Managed/
    mcs -target:library -out:build/FireworksData/Managed/Fireworks.dll -r:build/FireworksData/Managed/IlvarEngine.dll Tools/databuilder/examples/fireworks/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/FireworksData/Managed Tools/databuilder/examples/fireworks/fireworks.json build/FireworksData
    build/Classes/ilvar-player --data build/FireworksData --window 480x720
"""

import json
import math
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "walker"))
import make_walker as walker  # noqa: E402  (its File helper and managers)

BUILTIN = "Library/ilvar default resources"
CUBE = {"file": BUILTIN, "local": 10202}
CYLINDER = {"file": BUILTIN, "local": 10206}
PARTICLE_ADD_SHADER = {"file": BUILTIN, "local": 200}
PARTICLE_TEXTURE = {"file": BUILTIN, "local": 10300}
SMOKE_MATERIAL = {"file": BUILTIN, "local": 10301}  # Default-Particle.mat, alpha blended
ASSETS = "sharedassets0.assets"

SCRIPTS = ["FireworksShow", "Rocket", "Bang", "FireworksAutopilot"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}
MATERIALS = {"Ground": [0.16, 0.2, 0.16, 1], "Pad": [0.5, 0.5, 0.55, 1], "Pole": [0.75, 0.75, 0.8, 1],
             "Flag": [1, 0.2, 0.25, 1], "Hill": [0.1, 0.12, 0.16, 1]}
MATERIAL = {name: 20 + i for i, name in enumerate(MATERIALS)}
GLOW, FLAG_MESH, STREAK, STREAK_TEXTURE, FLAG_SHADER, ROCKET, BANG_CLIP = 40, 41, 42, 43, 44, 50, 60
# The flag is seen from both sides as the wind turns it round its pole: lit per vertex, no side
# culled (the built-in lit shaders leave out back faces).
FLAG_SHADER_TEXT = """Shader "Fireworks/Flag" {
Properties { _Color ("Main Color", Color) = (1, 1, 1, 1) }
SubShader {
    Cull Off
    Pass {
        Tags { "LightMode" = "Vertex" }
        Lighting On
        Material { Diffuse [_Color] Ambient [_Color] }
    }
}
}"""
# Rockets are on a layer of their own that does not collide with itself.
ROCKET_LAYER = 8
BANGS = 4


class File(walker.File):
    """A described file (the walker example's helper) with this game's materials and scripts."""
    materials = MATERIAL
    scripts = SCRIPT


def rgba(r, g, b, a=255):
    return r | (g << 8) | (b << 16) | (a << 24)


def constant(value):
    return {"scalar": value, "minMaxState": 0}


def between(low, high):
    """A random value between two constants."""
    return {"scalar": high, "minMaxState": 3, "minCurve": {"m_Curve": [{"time": 0, "value": low / high, "inSlope": 0, "outSlope": 0},
                                                                        {"time": 1, "value": low / high, "inSlope": 0, "outSlope": 0}]},
            "maxCurve": {"m_Curve": [{"time": 0, "value": 1, "inSlope": 0, "outSlope": 0},
                                     {"time": 1, "value": 1, "inSlope": 0, "outSlope": 0}]}}


def curve(points):
    """A curve over the particles' normalized age, straight between the points."""
    keys = []
    for i, (t, v) in enumerate(points):
        slope = 0.0
        if i + 1 < len(points):
            slope = (points[i + 1][1] - v) / (points[i + 1][0] - t)
        elif i > 0:
            slope = (v - points[i - 1][1]) / (t - points[i - 1][0])
        keys.append({"time": t, "value": v, "inSlope": slope, "outSlope": slope})
    return {"scalar": 1.0, "minMaxState": 1, "maxCurve": {"m_Curve": keys}}


def gradient(colours, alphas):
    """A gradient of (time, (r, g, b)) colour keys and (time, alpha) keys, times 0 to 1."""
    fields = {"m_NumColorKeys": len(colours), "m_NumAlphaKeys": len(alphas)}
    for i in range(8):
        r, g, b = colours[i][1] if i < len(colours) else (255, 255, 255)
        a = alphas[i][1] if i < len(alphas) else 255
        fields["key%d" % i] = {"rgba": rgba(r, g, b, a)}
        fields["ctime%d" % i] = int(round(colours[i][0] * 65535)) if i < len(colours) else 0
        fields["atime%d" % i] = int(round(alphas[i][0] * 65535)) if i < len(alphas) else 0
    return {"maxGradient": fields, "minMaxState": 1}


def stars(f, owner, count, lifetime, speed, size, gravity, extra=None, looping=False, rate=0.0, burst=0):
    """A particle system in world space that the script fills with Emit (or a sub-emitter's bursts
    and rate fill), drawn additively."""
    fields = {
        "lengthInSec": 1.0, "looping": looping, "playOnAwake": looping, "moveWithTransform": False,
        "InitialModule": {"startLifetime": lifetime, "startSpeed": speed, "startSize": size,
                          "startColor": {"maxColor": {"rgba": rgba(255, 255, 255)}, "minMaxState": 0},
                          "gravityModifier": gravity, "maxNumParticles": count},
        "ShapeModule": {"type": 0, "radius": 0.05, "randomDirection": True},
        "EmissionModule": {"m_Type": 0, "rate": constant(rate), "cnt0": burst, "time0": 0.0, "m_BurstCount": 1 if burst else 0},
    }
    fields.update(extra or {})
    system = f.component(owner, "ParticleSystem", fields)
    f.component(owner, "ParticleSystemRenderer", {"m_Enabled": True, "m_Materials": [{"file": ASSETS, "local": GLOW}],
                                                  "m_RenderMode": 0, "m_MaxParticleSize": 0.5})
    return system


def scene():
    f = File("mainData")
    walker.managers(f, product="Fireworks", assembly="Fireworks.dll", scenes=["Show"])
    f.objects[[o["class"] for o in f.objects].index("TagManager")]["fields"] = {"User Layer 8": "Rockets"}
    # Every layer collides with every other but rockets with rockets.
    matrix = [0xFFFFFFFF] * 32
    matrix[ROCKET_LAYER] &= ~(1 << ROCKET_LAYER)
    f.objects[[o["class"] for o in f.objects].index("PhysicsManager")]["fields"] = {"m_LayerCollisionMatrix": matrix}
    f.add("AudioManager", {}, local=4)
    f.add("RenderSettings", {"m_AmbientLight": [0.12, 0.12, 0.18, 1]})

    ground = f.game_object("Ground", (0, -0.5, 10), scale=(80, 1, 60))
    f.component(ground, "BoxCollider", {"m_Size": [1, 1, 1]})
    f.shape(ground, CUBE, "Ground")
    # The plane the stars bounce off: its up is the plane's normal.
    ground_plane = f.game_object("GroundPlane", (0, 0, 0))
    for x, z, w, h in ((-14, 24, 14, 5), (9, 28, 18, 7), (24, 22, 12, 4)):
        hill = f.game_object("Hill", (x, h / 2, z), scale=(w, h, 4))
        f.shape(hill, CUBE, "Hill")
    pad = f.game_object("Pad", (0, 0.15, 0), scale=(1.2, 0.3, 1.2))
    f.shape(pad, CUBE, "Pad")
    moon = f.game_object("Moon", (0, 10, 0), rotation=(0.3826834, 0.3, 0, 0.9238795))
    f.component(moon, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": [0.6, 0.7, 1, 1], "m_Intensity": 0.5})

    # The flag: a cloth whose first column sits in the top of its pole's capsule, facing the camera.
    pole = f.game_object("FlagPole", (-5, 2.5, 3), scale=(0.12, 2.5, 0.12))
    f.component(pole, "CapsuleCollider", {"m_Radius": 0.5, "m_Height": 2})
    f.shape(pole, CYLINDER, "Pole")
    flag = f.game_object("Flag", (-5, 4.8, 3))
    cloth = f.component(flag, "InteractiveCloth", {
        "m_Enabled": True, "m_Mesh": {"file": ASSETS, "local": FLAG_MESH}, "m_BendingStiffness": 0.5,
        "m_StretchingStiffness": 1, "m_Damping": 0.1, "m_Thickness": 0.1, "m_UseGravity": True, "m_Density": 1,
        "m_ExternalAcceleration": [0, 0, 0], "m_RandomAcceleration": [1, 1, 1],
        "m_AttachedColliders": [{"m_Collider": next(o for o in f.objects if o["class"] == "CapsuleCollider" and
                                                    o["fields"]["m_GameObject"] == pole[0])["local"],
                                 "m_TwoWayInteraction": False, "m_Tearable": False}]})
    f.component(flag, "ClothRenderer", {"m_Enabled": True, "m_Materials": [{"file": ASSETS, "local": MATERIAL["Flag"]}]})

    # The wind that pushes the stars (its direction and strength set by the script).
    wind = f.game_object("Wind", (0, 0, 0), rotation=(0, 0.7071068, 0, 0.7071068))
    wind_zone = f.component(wind, "WindZone", {"m_Mode": 0, "m_WindMain": 0, "m_WindTurbulence": 0,
                                               "m_WindPulseMagnitude": 0, "m_WindPulseFrequency": 0})

    # The stars of a burst: the script moves the system to the burst and emits there. Each star
    # leaves glitter behind while it lives and crackles where it dies.
    burst = f.game_object("Stars", (0, 10, 0))
    glitter = f.game_object("Glitter", (0, 0, 0), parent=burst)
    glitter_system = stars(f, glitter, 3000, between(0.3, 0.6), constant(0.3), constant(0.12), 0.15, rate=6.0)
    crackle = f.game_object("Crackle", (0, 0, 0), parent=burst)
    crackle_system = stars(f, crackle, 1500, between(0.15, 0.35), between(1.5, 3), constant(0.2), 0.1, burst=3,
                           extra={"ColorModule": {"enabled": True, "gradient": gradient(
                               [(0, (255, 255, 255)), (1, (255, 230, 150))], [(0, 255), (1, 0)])}})
    splash = f.game_object("Splash", (0, 0, 0), parent=burst)
    splash_system = stars(f, splash, 600, between(0.2, 0.4), between(1, 2), constant(0.15), 0.5, burst=2)
    burst_system = stars(f, burst, 1200, between(1.6, 2.2), between(5.5, 7.5), constant(0.5), 0.35, looping=True, extra={
        # Each burst's colour is the start colour; over its life a star turns warmer and fades.
        "ColorModule": {"enabled": True, "gradient": gradient([(0, (255, 255, 255)), (0.6, (255, 220, 170)), (1, (255, 120, 60))],
                                                              [(0, 255), (0.7, 220), (1, 0)])},
        "SizeModule": {"enabled": True, "curve": curve([(0, 1.0), (0.2, 0.9), (1, 0.3)])},
        # The air slows them: fast at first, then drifting down.
        "ClampVelocityModule": {"enabled": True, "magnitude": curve([(0, 8.0), (0.3, 3.0), (1, 2.0)]), "dampen": 0.1},
        "CollisionModule": {"enabled": True, "type": 0, "plane0": ground_plane[1], "dampen": 0.3, "bounce": 0.5,
                            "energyLossOnCollision": 0.1, "particleRadius": 0.05},
        "ExternalForcesModule": {"enabled": True, "multiplier": 1.0},
        "SubModule": {"enabled": True, "subEmitterBirth": glitter_system, "subEmitterCollision": splash_system,
                      "subEmitterDeath": crackle_system}})

    # Smoke where each rocket bursts and at the pad when one leaves: legacy particles in world
    # space, pushed by the wind through the animator's force.
    smoke = f.game_object("Smoke", (0, 10, 0))
    smoke_emitter = f.component(smoke, "EllipsoidParticleEmitter", {
        "m_Enabled": True, "m_Emit": False, "minSize": 1.2, "maxSize": 2.2, "minEnergy": 2.5, "maxEnergy": 4,
        "minEmission": 0, "maxEmission": 0, "worldVelocity": [0, 0.3, 0], "rndVelocity": [0.8, 0.4, 0.8],
        "Simulate in Worldspace?": True, "m_Ellipsoid": [1.2, 1.2, 0.4]})
    smoke_animator = f.component(smoke, "ParticleAnimator", {
        "Does Animate Color?": True, "sizeGrow": 0.4, "damping": 0.8, "autodestruct": False,
        **{"colorAnimation[%d]" % i: {"rgba": rgba(150, 150, 165, a)} for i, a in enumerate((0, 70, 55, 30, 0))}})
    f.component(smoke, "ParticleRenderer", {"m_Enabled": True, "m_Materials": [SMOKE_MATERIAL], "m_MaxParticleSize": 0.6})

    # The flashes: a few lights with a 3D bang each, taken in turn by the bursts.
    bangs = []
    for i in range(BANGS):
        bang = f.game_object("Bang%d" % i, (0, 10, 0))
        light = f.component(bang, "Light", {"m_Enabled": 1, "m_Type": 2, "m_Color": [1, 1, 1, 1], "m_Intensity": 0, "m_Range": 30})
        source = f.component(bang, "AudioSource", {"m_Enabled": True, "m_audioClip": {"file": ASSETS, "local": BANG_CLIP},
                                                   "m_PlayOnAwake": False, "Loop": False, "rolloffMode": 0,
                                                   "MinDistance": 6, "MaxDistance": 80})
        bangs.append(f.script(bang, "Bang", {"flash": light, "sound": source}))

    # The launch guide: the path in the wind and a ring where the rocket will burst.
    guide_material = {"file": ASSETS, "local": STREAK}
    path = f.game_object("GuidePath", (0, 0, 0))
    path_line = f.component(path, "LineRenderer", {"m_Enabled": False, "m_Materials": [guide_material], "m_UseWorldSpace": True,
                                                   "m_Positions": [[0, 0, 0], [0, 1, 0]],
                                                   "m_Parameters": {"startWidth": 0.08, "endWidth": 0.08}})
    ring = f.game_object("GuideRing", (0, 0, 0))
    ring_line = f.component(ring, "LineRenderer", {"m_Enabled": False, "m_Materials": [guide_material], "m_UseWorldSpace": True,
                                                   "m_Positions": [[0, 0, 0], [0, 1, 0]],
                                                   "m_Parameters": {"startWidth": 0.1, "endWidth": 0.1}})

    # Tagged "MainCamera" (5); it hears the show.
    camera = f.game_object("Main Camera", (0, 3, -22), rotation=(-0.1305262, 0, 0, 0.9914449), tag=5)
    main_camera = f.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.02, 0.03, 0.08, 1],
                                                 "field of view": 60, "near clip plane": 0.3, "far clip plane": 200})
    f.component(camera, "AudioListener", {"m_Enabled": True})

    show = f.game_object("Show", (0, 0, 0))
    show_script = f.script(show, "FireworksShow", {
        "view": main_camera, "rocketPrefab": {"file": ASSETS, "local": ROCKET}, "pad": pad[1], "stars": burst_system,
        "glitter": glitter_system, "crackle": crackle_system, "splash": splash_system, "smoke": smoke_emitter, "smokeWind": smoke_animator,
        "cloth": cloth, "wind": wind_zone, "bangs": bangs, "guidePath": path_line, "guideRing": ring_line})
    f.script(show, "FireworksAutopilot", {"show": show_script})
    return f


def flag_mesh():
    """A 1.6 x 1 m sheet of 9 x 6 vertices in the x-y plane, its left column at the pole; it faces
    -z, the camera's side (a back face is not drawn)."""
    columns, rows = 9, 6
    vertices, uv, indices = [], [], []
    for j in range(rows):
        for i in range(columns):
            vertices.append([round(1.6 * i / (columns - 1), 4), round(-1.0 * j / (rows - 1), 4), 0])
            uv.append([i / (columns - 1), 1 - j / (rows - 1)])
    for j in range(rows - 1):
        for i in range(columns - 1):
            a = j * columns + i
            indices += [a, a + 1, a + columns, a + 1, a + columns + 1, a + columns]
    return {"vertices": vertices, "normals": [[0, 0, -1]] * len(vertices), "uv": uv,
            "subMeshes": [{"indices": indices}], "readable": True}


def streak_texture():
    """A 4 x 16 RGBA picture, white, bright along its middle row and fading to nothing at its top
    and bottom rows."""
    data = []
    for y in range(16):
        level = int(round(255 * math.sin(math.pi * (y + 0.5) / 16) ** 2))
        data.extend([level, level, level, level] * 4)
    return {"m_Name": "Streak", "m_Width": 4, "m_Height": 16, "m_CompleteImageSize": len(data), "m_TextureFormat": 4,
            "m_MipMap": False, "m_ImageCount": 1, "m_TextureDimension": 2,
            "m_TextureSettings": {"m_FilterMode": 1, "m_WrapMode": 1}, "image data": data}


def rocket(f):
    """The rocket prefab: a light body with a trail, bursting at the top of its climb."""
    go = f.game_object("Rocket", (0, 0, 0))
    f.layer(go, ROCKET_LAYER)
    f.component(go, "SphereCollider", {"m_Radius": 0.1})
    body = f.component(go, "Rigidbody", {"m_Mass": 0.2, "m_Drag": 0, "m_AngularDrag": 0.05, "m_UseGravity": True,
                                         "m_CollisionDetection": 0})
    f.component(go, "TrailRenderer", {
        "m_Enabled": True, "m_Materials": [{"file": ASSETS, "local": STREAK}], "m_Time": 0.7, "m_StartWidth": 0.3,
        "m_EndWidth": 0.02, "m_MinVertexDistance": 0.1, "m_Autodestruct": False,
        "m_Colors": {"m_Color[%d]" % i: {"rgba": rgba(255, 200, 120, a)} for i, a in enumerate((255, 200, 130, 60, 0))}})
    f.script(go, "Rocket", {"body": body})
    return go


def shared_assets():
    f = File(ASSETS)
    f.scripts_and_materials("Fireworks", "Fireworks.dll", MATERIALS)
    f.add("Material", {"m_Name": "Glow", "m_Shader": PARTICLE_ADD_SHADER, "m_SavedProperties": {
        "m_Colors": [[{"name": "_TintColor"}, [0.5, 0.5, 0.5, 0.5]]],
        "m_TexEnvs": [[{"name": "_MainTex"}, {"m_Texture": PARTICLE_TEXTURE, "m_Scale": [1, 1], "m_Offset": [0, 0]}]]}}, local=GLOW)
    # Lines and trails stretch their texture once along their whole length (u) and across their
    # width (v): the round particle picture would leave their ends dark. The streak is even along u
    # and soft across v.
    f.add("Texture2D", streak_texture(), local=STREAK_TEXTURE)
    f.add("Material", {"m_Name": "Streak", "m_Shader": PARTICLE_ADD_SHADER, "m_SavedProperties": {
        "m_Colors": [[{"name": "_TintColor"}, [0.5, 0.5, 0.5, 0.5]]],
        "m_TexEnvs": [[{"name": "_MainTex"}, {"m_Texture": STREAK_TEXTURE, "m_Scale": [1, 1], "m_Offset": [0, 0]}]]}}, local=STREAK)
    f.add("Mesh", {"m_Name": "Flag"}, local=FLAG_MESH, mesh=flag_mesh())
    f.add("Shader", {"m_Name": "Flag", "m_Script": FLAG_SHADER_TEXT}, local=FLAG_SHADER)
    next(o for o in f.objects if o["local"] == MATERIAL["Flag"])["fields"]["m_Shader"] = FLAG_SHADER
    f.add("AudioClip", {"m_Name": "bang"}, local=BANG_CLIP, audio={"source": "bang.wav"})
    f.local = ROCKET - 1
    rocket(f)
    return f


def write_bang(path):
    """A short thump with a crackling tail: noise through a falling envelope, the same every build."""
    rate, seconds = 22050, 0.7
    noise = random.Random(7)
    samples, low = [], 0.0
    for i in range(int(rate * seconds)):
        t = i / rate
        low += (noise.uniform(-1, 1) - low) * 0.08
        thump = math.sin(2 * math.pi * (50 + 90 * math.exp(-t * 25)) * t) * math.exp(-t * 9)
        crackle = (noise.uniform(-1, 1) if noise.random() < 0.03 else 0.0) * math.exp(-t * 4) * (t > 0.08)
        samples.append(int(max(-1, min(1, 0.6 * thump + 0.5 * low * math.exp(-t * 6) + 0.4 * crackle)) * 26000))
    data = struct.pack("<%dh" % len(samples), *samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
    with open(path, "wb") as out:
        out.write(header + b"data" + struct.pack("<I", len(data)) + data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    description = {"comment": "Written by make_fireworks.py.",
                   "files": [{"path": f.path, "objects": f.objects} for f in (scene(), shared_assets())]}
    with open(os.path.join(here, "fireworks.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")
    write_bang(os.path.join(here, "bang.wav"))


if __name__ == "__main__":
    main()
