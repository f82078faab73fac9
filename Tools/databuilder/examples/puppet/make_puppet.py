#!/usr/bin/env python3
"""Writes puppet.json beside this script: a puppet show played by a legacy Animation component. A
jointed puppet (hips, head, two arms and two legs, each a pivot with a box or a ball under it) has
clips that walk, wave, jump, bow, spin and vanish; their events call the puppet's script with a
string, a float, an int, an object and the event itself. The GUI plays them (Play, CrossFade,
Blend, PlayQueued, Rewind, Sample), changes the states' speed and time and waves the arms over a
walk on a layer of their own. A lamp's intensity follows a curve the script evaluates, and a clip
the script makes at run time colours the head and brightens the head's glow. Build and play it
(see Tools/databuilder/README.md, "A puppet show"):

    python3 Tools/databuilder/examples/puppet/make_puppet.py
    mkdir -p build/PuppetData/Managed && cp build/Data/Managed/IlvarEngine.dll build/PuppetData/Managed/
    mcs -target:library -out:build/PuppetData/Managed/Puppet.dll -r:build/PuppetData/Managed/IlvarEngine.dll Tools/databuilder/examples/puppet/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/PuppetData/Managed Tools/databuilder/examples/puppet/puppet.json build/PuppetData
    build/Classes/ilvar-player --data build/PuppetData --window 480x720
"""

import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "walker"))
import make_walker as walker  # noqa: E402  (its File helper and managers)

BUILTIN = "Library/ilvar default resources"
DIFFUSE_SHADER = {"file": BUILTIN, "local": 7}
CUBE = {"file": BUILTIN, "local": 10202}
SPHERE = {"file": BUILTIN, "local": 10207}

SCRIPTS = ["Puppet", "PuppetShow", "PuppetAutopilot"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}
MATERIALS = {"Floor": [0.35, 0.3, 0.28, 1], "Curtain": [0.55, 0.08, 0.1, 1], "Body": [0.2, 0.45, 0.85, 1],
             "Limb": [0.95, 0.75, 0.55, 1], "Head": [0.95, 0.8, 0.6, 1]}
MATERIAL = {name: 20 + i for i, name in enumerate(MATERIALS)}
CLIPS = ["Walk", "Wave", "Jump", "Bow", "Spin", "Mistakes", "StopSelf", "Vanish", "Still", "Broken", "Drop"]
CLIP = {name: 40 + i for i, name in enumerate(CLIPS)}
WRAP = {"Default": 0, "Once": 1, "Loop": 2, "PingPong": 4, "ClampForever": 8}


def rotation(axis, degrees):
    """The quaternion [x, y, z, w] of a turn about the axis ('x', 'y' or 'z')."""
    half = math.radians(degrees) / 2
    q = [0.0, 0.0, 0.0, math.cos(half)]
    q["xyz".index(axis)] = math.sin(half)
    return [round(v, 7) for v in q]


def rotation_curve(path, axis, keys):
    """A rotation curve of (time, degrees) keys about one axis, flat at each key."""
    return {"path": path, "curve": {"m_Curve": [{"time": t, "value": rotation(axis, d), "inSlope": [0, 0, 0, 0],
                                                 "outSlope": [0, 0, 0, 0]} for t, d in keys],
                                    "m_PreInfinity": 2, "m_PostInfinity": 2}}


def position_curve(path, keys):
    """A position curve of (time, [x, y, z]) keys, flat at each key."""
    return {"path": path, "curve": {"m_Curve": [{"time": t, "value": list(v), "inSlope": [0, 0, 0], "outSlope": [0, 0, 0]}
                                                for t, v in keys], "m_PreInfinity": 2, "m_PostInfinity": 2}}


def event(time, name, **parameters):
    values = {"time": time, "functionName": name}
    values.update(parameters)
    return values


class File(walker.File):
    materials = MATERIAL
    scripts = SCRIPT


def clip(name, wrap, rotations=(), positions=(), events=()):
    return {"m_Name": name, "m_SampleRate": 30, "m_WrapMode": WRAP[wrap], "m_RotationCurves": list(rotations),
            "m_PositionCurves": list(positions), "m_Events": list(events)}


def shared_assets(stage):
    f = File("sharedassets0.assets")
    for name, local in SCRIPT.items():
        f.add("MonoScript", {"m_Name": name, "m_ClassName": name, "m_Namespace": "Puppet", "m_AssemblyName": "Puppet.dll"}, local=local)
    for name, colour in MATERIALS.items():
        f.add("Material", {"m_Name": name, "m_Shader": DIFFUSE_SHADER,
                           "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, colour]]}}, local=MATERIAL[name])
    hips = [0, 1.6, 0]
    clips = {
        # The legs swing over a second; a step at each foot's fall.
        "Walk": clip("Walk", "Loop",
                     rotations=[rotation_curve("Hips/LegL", "x", [(0, 30), (0.5, -30), (1, 30)]),
                                rotation_curve("Hips/LegR", "x", [(0, -30), (0.5, 30), (1, -30)])],
                     positions=[position_curve("Hips", [(0, hips), (0.25, [0, 1.7, 0]), (0.5, hips), (0.75, [0, 1.7, 0]), (1, hips)])],
                     events=[event(0.25, "Step", intParameter=1), event(0.75, "Step", intParameter=2)]),
        # Both arms up and waving; a greeting in the middle.
        "Wave": clip("Wave", "Loop",
                     rotations=[rotation_curve("Hips/ArmL", "z", [(0, -120), (0.4, -160), (0.8, -120)]),
                                rotation_curve("Hips/ArmR", "z", [(0, 120), (0.4, 160), (0.8, 120)])],
                     events=[event(0.4, "Say", data="hello")]),
        # Up and down once; the landing's strength as a float.
        "Jump": clip("Jump", "Once",
                     positions=[position_curve("Hips", [(0, hips), (0.5, [0, 2.6, 0]), (1, hips)])],
                     rotations=[rotation_curve("Hips/LegL", "x", [(0, 0), (0.5, 40), (1, 0)]),
                                rotation_curve("Hips/LegR", "x", [(0, 0), (0.5, 40), (1, 0)])],
                     events=[event(1, "Landed", floatParameter=1.5)]),
        # A bow held at its end; the curtain is handed over at the bottom.
        "Bow": clip("Bow", "ClampForever",
                    rotations=[rotation_curve("Hips", "x", [(0, 0), (1, 45)])],
                    events=[event(1, "Show", objectReferenceParameter={"file": "mainData", "local": stage})]),
        # A quarter turn there and back; the event itself is handed over.
        "Spin": clip("Spin", "PingPong",
                     rotations=[rotation_curve("Hips", "y", [(0, 0), (1, 90)])],
                     events=[event(0.5, "Turned", data="half", floatParameter=0.5, intParameter=7)]),
        # A user's mistakes: a method that does not exist, one that takes a bool, one that takes two.
        "Mistakes": clip("Mistakes", "Once",
                         rotations=[rotation_curve("Hips/Head", "y", [(0, 0), (0.5, 30), (1, 0)])],
                         events=[event(0.2, "NoSuchMethod"), event(0.4, "TakesBool"), event(0.6, "TakesTwo"),
                                 event(0.8, "Step", intParameter=3)]),
        # A loop whose event stops it, and one whose event destroys the puppet.
        "StopSelf": clip("StopSelf", "Loop",
                         rotations=[rotation_curve("Hips/Head", "z", [(0, 0), (1, 30)])],
                         events=[event(0.5, "StopMe", data="StopSelf")]),
        # Its event removes the clip while it plays, keeps its event and hands a game object to a Light.
        "Drop": clip("Drop", "Loop",
                     rotations=[rotation_curve("Hips/Head", "x", [(0, 0), (1, 20)])],
                     events=[event(0.2, "Keep"), event(0.3, "ShowLight", objectReferenceParameter={"file": "mainData", "local": stage}),
                             event(0.5, "RemoveMe", data="Drop"), event(0.5, "Step", intParameter=4), event(0.7, "Step", intParameter=5)]),
        "Vanish": clip("Vanish", "Once",
                       rotations=[rotation_curve("Hips", "y", [(0, 0), (1, 180)])],
                       events=[event(0.5, "Vanish"), event(0.5, "AfterVanish"), event(0.9, "AfterVanish")]),
        # One key at 0: a clip of length 0, with an event at its only time.
        "Still": clip("Still", "Once",
                      rotations=[rotation_curve("Hips/ArmL", "z", [(0, -90)])],
                      events=[event(0, "Say", data="still")]),
        # The script gives this clip a NaN key (JSON has none; keys out of time order the builder refuses).
        "Broken": clip("Broken", "Loop",
                       rotations=[rotation_curve("Hips/ArmR", "z", [(0, 0), (0.5, 45), (1, 90)])]),
    }
    for name, fields in clips.items():
        f.add("AnimationClip", fields, local=CLIP[name])
    return f


def main_scene():
    f = File("mainData")
    walker.managers(f, product="Puppet", assembly="Puppet.dll", scenes=["Stage"])
    # The scripts listed here are the ones a script type names (AnimationClip.SetCurve of typeof(Puppet)).
    next(o for o in f.objects if o["class"] == "MonoManager")["fields"]["m_Scripts"] = [
        {"file": "sharedassets0.assets", "local": local} for local in SCRIPT.values()]
    f.add("RenderSettings", {"m_AmbientLight": [0.25, 0.25, 0.3, 1]})

    floor = f.game_object("Floor", (0, -0.25, 0), scale=(8, 0.5, 4))
    f.shape(floor, CUBE, "Floor")
    curtain = f.game_object("Curtain", (0, 3, 2.2), scale=(8, 6, 0.2))
    f.shape(curtain, CUBE, "Curtain")
    lamp = f.game_object("Lamp", (0, 4.5, -2.5))
    lamp_light = f.component(lamp, "Light", {"m_Enabled": 1, "m_Type": 2, "m_Color": [1, 0.95, 0.8, 1], "m_Intensity": 1, "m_Range": 12})

    camera = f.game_object("Main Camera", (0, 1.6, -9), tag=5)
    f.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.08, 0.06, 0.1, 1],
                                   "field of view": 50, "near clip plane": 0.3, "far clip plane": 100})

    puppet = f.game_object("Puppet", (0, 0, 0))
    clip_refs = [{"file": "sharedassets0.assets", "local": CLIP[name]} for name in CLIPS]
    f.component(puppet, "Animation", {"m_Enabled": True, "m_Animation": clip_refs[0], "m_Animations": clip_refs,
                                      "m_WrapMode": 0, "m_PlayAutomatically": False, "m_CullingType": 0})
    hips = f.game_object("Hips", (0, 1.6, 0), parent=puppet)
    torso = f.game_object("Torso", (0, 0.45, 0), scale=(0.8, 0.9, 0.4), parent=hips)
    f.shape(torso, CUBE, "Body")
    head = f.game_object("Head", (0, 1.3, 0), parent=hips)
    head_ball = f.game_object("Ball", (0, 0, 0), scale=(0.55, 0.55, 0.55), parent=head)
    f.shape(head_ball, SPHERE, "Head")
    glow = f.game_object("Glow", (0, 0, -0.8), parent=head)
    f.component(glow, "Light", {"m_Enabled": 1, "m_Type": 2, "m_Color": [1, 0.4, 0.2, 1], "m_Intensity": 0, "m_Range": 3})
    for side, x in (("L", -0.52), ("R", 0.52)):
        arm = f.game_object("Arm" + side, (x, 0.85, 0), parent=hips)
        f.shape(f.game_object("Box", (0, -0.4, 0), scale=(0.2, 0.8, 0.2), parent=arm), CUBE, "Limb")
        leg = f.game_object("Leg" + side, (x / 2.2, 0, 0), parent=hips)
        f.shape(f.game_object("Box", (0, -0.75, 0), scale=(0.25, 1.5, 0.25), parent=leg), CUBE, "Limb")
    puppet_script = f.script(puppet, "Puppet")

    show = f.game_object("Show", (0, 0, 0))
    show_script = f.script(show, "PuppetShow", {"puppet": puppet_script, "lamp": lamp_light, "stage": curtain[1]})
    f.script(show, "PuppetAutopilot", {"show": show_script})
    return f, curtain[0]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    scene, stage = main_scene()
    files = [scene, shared_assets(stage)]
    description = {"comment": "Written by make_puppet.py.",
                   "files": [{"path": f.path, "objects": f.objects} for f in files]}
    with open(os.path.join(here, "puppet.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
