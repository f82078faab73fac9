#!/usr/bin/env python3
"""Writes dancer.json, beat.wav and music.wav beside this script: a small scene of one level. A
dancer animated by an Animator (Idle, a Move blend tree of Walk and Run driven by the float "Speed",
and a Spin that the bool "Spin" starts and that goes back to Idle at its exit time) walks to the
point of the floor clicked (a ray from the mouse), knocks over a post that hangs on a hinge, and
spins when it is clicked itself, with a burst of sparks; a fountain of particles loops, a drum
beats from a 3D sound source that fades with distance, and music loops. The GUI is laid out with
GUILayout in a skin of the game's own. Build and play it (see Tools/databuilder/README.md, "A game
of your own"):

    python3 Tools/databuilder/examples/dancer/make_dancer.py
    mkdir -p build/DancerData/Managed && cp build/Data/Managed/IlvarEngine.dll build/DancerData/Managed/
    mcs -target:library -out:build/DancerData/Managed/Dancer.dll -r:build/DancerData/Managed/IlvarEngine.dll Tools/databuilder/examples/dancer/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/DancerData/Managed Tools/databuilder/examples/dancer/dancer.json build/DancerData
    build/Classes/ilvar-player --data build/DancerData --window 480x720
"""

import json
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "walker"))
import make_walker as walker  # noqa: E402  (its File helper)

BUILTIN = "Library/ilvar default resources"
DIFFUSE_SHADER = {"file": BUILTIN, "local": 7}
PARTICLE_MATERIAL = {"file": BUILTIN, "local": 10301}
FONT = {"file": BUILTIN, "local": 10102}
BOX_TEXTURE, BUTTON_TEXTURE, BUTTON_ACTIVE_TEXTURE = ({"file": BUILTIN, "local": n} for n in (11001, 11006, 11002))
CUBE = {"file": BUILTIN, "local": 10202}
SPHERE = {"file": BUILTIN, "local": 10207}
CAPSULE = {"file": BUILTIN, "local": 10208}
ASSETS = "sharedassets0.assets"
NONE = 4294967295


def name_id(name):
    """Animation name IDs are the CRC-32 of the name."""
    return zlib.crc32(name.encode())


SCRIPTS = ["Dancer", "DancerGUI", "DancerAutopilot"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}
SKIN_SCRIPT, SKIN = 10, 11
MATERIALS = {"Floor": [0.35, 0.35, 0.45, 1], "Dancer": [0.95, 0.5, 0.2, 1], "Head": [1, 0.85, 0.7, 1],
             "Post": [0.55, 0.35, 0.2, 1], "Drum": [0.8, 0.1, 0.3, 1]}
MATERIAL = {name: 20 + i for i, name in enumerate(MATERIALS)}
CLIPS = ["Idle", "Walk", "Run", "Spin"]
CLIP = {name: 40 + i for i, name in enumerate(CLIPS)}
CONTROLLER, AVATAR, BEAT_CLIP, MUSIC_CLIP = 50, 51, 52, 53

# The rig: the dancer's game object (node 0), its "Hips" and the "Head" above them.
NODES = [("Dancer", -1), ("Hips", 0), ("Head", 1)]
LAYER = "Base Layer"


class File(walker.File):
    """A described file (the walker example's helper) with this game's materials and scripts."""
    materials = MATERIAL
    scripts = SCRIPT


def muscle_clip(name, curves, length, loop):
    """A generic muscle clip of dense curves sampled 10 times a second: curves are (node, attribute,
    function of time) triples."""
    rate = 10
    frames = int(round(length * rate)) + 1
    samples = [f(i / rate) for i in range(frames) for _, _, f in curves]
    muscle = {"m_StartTime": 0, "m_StopTime": length, "m_LoopBlend": loop,
              "m_Clip": {"data": {
                  "m_DenseClip": {"m_FrameCount": frames, "m_CurveCount": len(curves), "m_SampleRate": rate,
                                  "m_BeginTime": 0, "m_SampleArray": samples},
                  "m_Binding": {"data": {"m_ValueArray": [[name_id(node), name_id(attribute), 1, 0]
                                                           for node, attribute, _ in curves]}}}}}
    if loop:
        muscle["m_ValueArrayDelta"] = [{"m_Start": f(0), "m_Stop": f(length)} for _, _, f in curves]
    return {"m_Name": name, "m_AnimationType": 2, "m_SampleRate": rate, "m_MuscleClip": muscle}


def clips():
    """Idle sways the hips, Walk and Run bob them (Run faster and higher, leaning the head forward),
    Spin turns the hips once round the vertical."""
    tau = 2 * math.pi
    return {
        "Idle": muscle_clip("Idle", [("Hips", "PositionX", lambda t: 0.05 * math.sin(tau * t / 2))], 2.0, True),
        "Walk": muscle_clip("Walk", [("Hips", "PositionY", lambda t: 1 + 0.08 * abs(math.sin(tau * t))),
                                     ("Head", "PositionZ", lambda t: 0.0)], 1.0, True),
        "Run": muscle_clip("Run", [("Hips", "PositionY", lambda t: 1 + 0.25 * abs(math.sin(tau * t * 2))),
                                   ("Head", "PositionZ", lambda t: 0.25)], 1.0, True),
        "Spin": muscle_clip("Spin", [("Hips", "QuaternionY", lambda t: math.sin(math.pi * t)),
                                     ("Hips", "QuaternionW", lambda t: math.cos(math.pi * t)),
                                     ("Hips", "PositionY", lambda t: 1 + 0.5 * math.sin(math.pi * t))], 1.0, False),
    }


def condition(mode, parameter=None, threshold=0, exit_time=0):
    return {"data": {"m_ConditionMode": mode, "m_EventID": name_id(parameter) if parameter else 0,
                     "m_EventThreshold": threshold, "m_ExitTime": exit_time}}


IF, GREATER, LESS, EXIT_TIME = 1, 3, 4, 5


def transition(destination, conditions, duration=0.15):
    return {"data": {"m_ConditionConstantArray": conditions, "m_DestinationState": destination, "m_ID": 0, "m_UserID": 0,
                     "m_TransitionDuration": duration, "m_TransitionOffset": 0, "m_Atomic": True}}


def leaf(clip, length):
    return {"data": {"m_BlendType": 0, "m_BlendEventID": NONE, "m_BlendEventYID": NONE, "m_ChildIndices": [],
                     "m_ClipID": name_id(clip), "m_Duration": length}}


def state(name, nodes, leaves, offset, transitions, events=None, loop=True):
    return {"data": {
        "m_TransitionConstantArray": transitions, "m_BlendTreeConstantIndexArray": [0],
        "m_LeafInfoArray": [{"m_IDArray": [name_id(c) for c in leaves], "m_IndexOffset": offset}],
        "m_BlendTreeConstantArray": [{"data": {"m_NodeArray": nodes,
                                               "m_BlendEventArrayConstant": {"data": {"m_ValueArray": events or []}}}}],
        "m_ID": name_id(LAYER + "." + name), "m_TagID": 0, "m_Speed": 1, "m_CycleOffset": 0, "m_IKOnFeet": False,
        "m_Loop": loop, "m_Mirror": False}}


def controller():
    """States 0 Idle, 1 Move (Walk at Speed 0.2 blending to Run at 1), 2 Spin."""
    FLOAT, BOOL = 1, 4
    speed = {"m_ID": name_id("Speed"), "m_TypeID": FLOAT, "m_Type": FLOAT, "m_Index": 0}
    spin = {"m_ID": name_id("Spin"), "m_TypeID": BOOL, "m_Type": BOOL, "m_Index": 0}
    move_tree = [{"data": {"m_BlendType": 0, "m_BlendEventID": name_id("Speed"), "m_BlendEventYID": NONE, "m_ChildIndices": [1, 2],
                           "m_Blend1dData": {"data": {"m_ChildThresholdArray": [0.2, 1.0]}}, "m_ClipID": NONE, "m_Duration": 0}},
                 leaf("Walk", 1.0), leaf("Run", 1.0)]
    to_spin = transition(2, [condition(IF, "Spin")], 0.1)
    states = [
        state("Idle", [leaf("Idle", 2.0)], ["Idle"], 0, [transition(1, [condition(GREATER, "Speed", 0.1)]), to_spin]),
        state("Move", move_tree, ["Walk", "Run"], 1, [transition(0, [condition(LESS, "Speed", 0.1)]), to_spin], events=[speed]),
        state("Spin", [leaf("Spin", 1.0)], ["Spin"], 3, [transition(0, [condition(EXIT_TIME, exit_time=1.0)], 0.2)], loop=False),
    ]
    return {"m_Name": "Dancer", "m_AnimationClips": [{"local": CLIP[c]} for c in ["Idle", "Walk", "Run", "Spin"]],
            "m_Controller": {
                "m_HumanLayerArray": [{"data": {"m_StateMachineIndex": 0, "m_StateMachineMotionSetIndex": 0,
                                                "m_BodyMask": [NONE, 134217727], "m_Binding": name_id(LAYER),
                                                "(int&)m_LayerBlendingMode": 0, "m_IKPass": False}}],
                "m_StateMachineArray": [{"data": {"m_StateConstantArray": states, "m_AnyStateTransitionConstantArray": [],
                                                  "m_DefaultState": 0, "m_MotionSetCount": 1}}],
                "m_Values": {"data": {"m_ValueArray": [speed, spin]}},
                "m_DefaultValues": {"data": {"m_BoolValues": [False], "m_IntValues": [], "m_FloatValues": [0.0], "m_VectorValues": []}}},
            "m_TOS": [[name_id(LAYER), LAYER]] + [[name_id(LAYER + "." + s), LAYER + "." + s] for s in ["Idle", "Move", "Spin"]]}


def avatar():
    rest = {"Dancer": [0, 0, 0, 0], "Hips": [0, 1, 0, 0], "Head": [0, 0.8, 0, 0]}
    return {"m_Name": "Dancer", "m_Avatar": {
        "m_Skeleton": {"data": {"m_Node": [[parent, -1] for _, parent in NODES], "m_ID": [name_id(n) for n, _ in NODES],
                                "m_AxesArray": []}},
        "m_SkeletonPose": {"data": {"m_X": [[rest[n], [0, 0, 0, 1], [1, 1, 1, 1]] for n, _ in NODES]}},
        "m_RootMotionBoneIndex": -1, "m_RootMotionBoneX": [[0, 0, 0, 0], [0, 0, 0, 1], [1, 1, 1, 1]]},
        "m_TOS": [[name_id(n), n] for n, _ in NODES]}


def constant(value):
    return {"scalar": value, "minMaxState": 0}


def particles(f, owner, rate, burst, lifetime, speed, size, colour, looping, gravity=0.0):
    """A particle system on the owner: rate particles a second, or a burst of that many at once."""
    system = f.component(owner, "ParticleSystem", {
        "lengthInSec": 1.0, "looping": looping, "playOnAwake": looping, "moveWithTransform": False,
        "InitialModule": {"startLifetime": constant(lifetime), "startSpeed": constant(speed), "startSize": constant(size),
                          "startColor": {"maxColor": {"rgba": colour}, "minMaxState": 0}, "gravityModifier": gravity,
                          "maxNumParticles": max(burst, int(rate * lifetime) + 1)},
        "ShapeModule": {"type": 0, "radius": 0.2, "randomDirection": True},
        "EmissionModule": {"m_Type": 0, "rate": constant(rate), "cnt0": burst, "time0": 0.0, "m_BurstCount": 1 if burst else 0}})
    f.component(owner, "ParticleSystemRenderer", {"m_Enabled": True, "m_Materials": [PARTICLE_MATERIAL], "m_RenderMode": 0,
                                                  "m_MaxParticleSize": 1.0})
    return system


def rgba(r, g, b, a=255):
    return r | (g << 8) | (b << 16) | (a << 24)


def scene():
    f = File("mainData")
    f.add("PlayerSettings", {"companyName": "Ilvar", "productName": "Dancer"}, local=1)
    f.add("InputManager", {}, local=2)
    f.add("TagManager", {}, local=3)
    f.add("MonoManager", {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "Dancer.dll"]}, local=6)
    f.add("RenderManager", {}, local=7)
    f.add("TimeManager", {}, local=8)
    f.add("AudioManager", {}, local=4)
    f.add("PhysicsManager", {}, local=11)
    f.add("BuildSettings", {"levels": ["Assets/Stage.scene"]}, local=12)
    f.add("QualitySettings", {}, local=13)
    f.add("RenderSettings", {"m_AmbientLight": [0.35, 0.35, 0.4, 1]})

    floor = f.game_object("Floor", (0, -0.5, 0), scale=(16, 1, 16))
    f.component(floor, "BoxCollider", {"m_Size": [1, 1, 1]})
    f.shape(floor, CUBE, "Floor")
    sun = f.game_object("Sun", (0, 10, 0), rotation=(0.4460149, 0.2295753, -0.1195093, 0.8567867))
    f.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": [1, 0.96, 0.9, 1], "m_Intensity": 0.6})

    # The dancer: a kinematic body the script moves, which pushes the post; the Animator moves the
    # hips and head under it.
    dancer = f.game_object("Dancer", (0, 0, -4))
    f.component(dancer, "CapsuleCollider", {"m_Radius": 0.5, "m_Height": 2, "m_Center": [0, 1, 0]})
    f.component(dancer, "Rigidbody", {"m_Mass": 60, "m_IsKinematic": True, "m_UseGravity": False})
    f.component(dancer, "Animator", {"m_Enabled": True, "m_Avatar": {"file": ASSETS, "local": AVATAR},
                                     "m_Controller": {"file": ASSETS, "local": CONTROLLER}, "m_CullingMode": 0,
                                     "m_ApplyRootMotion": False})
    hips = f.game_object("Hips", (0, 1, 0), parent=dancer)
    body = f.game_object("Body", (0, 0, 0), scale=(0.9, 0.7, 0.6), parent=hips)
    f.shape(body, CAPSULE, "Dancer")
    head = f.game_object("Head", (0, 0.8, 0), parent=hips)
    skull = f.game_object("Skull", (0, 0, 0), scale=(0.5, 0.5, 0.5), parent=head)
    f.shape(skull, SPHERE, "Head")
    sparks = f.game_object("Sparks", (0, 1.2, 0), parent=dancer)
    particles(f, sparks, 0, 40, 0.8, 4, 0.25, rgba(255, 230, 90), looping=False, gravity=0.5)
    dancer_script = f.script(dancer, "Dancer", {"sparks": sparks[1]})
    # The dancer hears: the drum grows louder as it comes near.
    f.component(dancer, "AudioListener", {"m_Enabled": True})

    # The post stands across the dancer's way on a hinge along its front foot, a little above the
    # floor: a hinge in the floor's face would drive the foot's other edge into the floor.
    post = f.game_object("Post", (0, 1.55, 0), scale=(0.4, 3, 0.4))
    f.component(post, "BoxCollider", {"m_Size": [1, 1, 1]})
    f.component(post, "Rigidbody", {"m_Mass": 5, "m_UseGravity": True})
    f.component(post, "HingeJoint", {"m_Anchor": [0, -0.5, 0.5], "m_Axis": [1, 0, 0], "m_UseLimits": True,
                                     "m_Limits": {"min": -90, "max": 90, "minBounce": 0, "maxBounce": 0}})
    f.shape(post, CUBE, "Post")

    # A fountain of particles loops at the back; the drum beside it beats, heard less far away.
    fountain = f.game_object("Fountain", (-4, 0, 4), rotation=(-0.7071068, 0, 0, 0.7071068))
    fountain_system = particles(f, fountain, 30, 0, 1.5, 5, 0.3, rgba(120, 190, 255), looping=True, gravity=0.6)
    drum = f.game_object("Drum", (4, 0.5, 4))
    f.shape(drum, SPHERE, "Drum")
    f.component(drum, "SphereCollider", {"m_Radius": 0.5})
    f.component(drum, "AudioSource", {"m_Enabled": True, "m_audioClip": {"file": ASSETS, "local": BEAT_CLIP}, "m_PlayOnAwake": True,
                                      "Loop": True, "rolloffMode": 0, "MinDistance": 2, "MaxDistance": 15})

    # Tagged "MainCamera" (5): Camera.main finds it.
    camera = f.game_object("Main Camera", (0, 9, -14), rotation=(0.2588190, 0, 0, 0.9659258), tag=5)
    f.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.12, 0.1, 0.2, 1],
                                   "field of view": 60, "near clip plane": 0.3, "far clip plane": 100})
    f.script(camera, "DancerGUI", {"dancer": dancer_script, "skin": {"file": ASSETS, "local": SKIN}})
    f.component(camera, "AudioSource", {"m_Enabled": True, "m_audioClip": {"file": ASSETS, "local": MUSIC_CLIP},
                                        "m_PlayOnAwake": True, "Loop": True, "m_Volume": 0.5})
    f.script(camera, "DancerAutopilot", {"dancer": dancer_script, "post": post[1], "fountain": fountain_system})
    return f


def style(name, background, text, font_size, extra=None):
    s = {"m_Name": name, "m_Normal": {"m_Background": background, "m_TextColor": text},
         "m_Border": {"m_Left": 6, "m_Right": 6, "m_Top": 6, "m_Bottom": 6},
         "m_Margin": {"m_Left": 4, "m_Right": 4, "m_Top": 4, "m_Bottom": 4},
         "m_Padding": {"m_Left": 8, "m_Right": 8, "m_Top": 6, "m_Bottom": 6}, "m_FontSize": font_size}
    s.update(extra or {})
    return s


def shared_assets():
    f = File(ASSETS)
    f.scripts_and_materials("Dancer", "Dancer.dll", MATERIALS)
    for name, fields in clips().items():
        f.add("AnimationClip", fields, local=CLIP[name])
    f.add("AnimatorController", controller(), local=CONTROLLER)
    f.add("Avatar", avatar(), local=AVATAR)
    f.add("AudioClip", {"m_Name": "beat"}, local=BEAT_CLIP, audio={"source": "beat.wav"})
    f.add("AudioClip", {"m_Name": "music", "m_3D": False}, local=MUSIC_CLIP, audio={"source": "music.wav"})
    # The game's own skin: the engine's GUISkin script on an asset of this file.
    f.add("MonoScript", {"m_Name": "GUISkin", "m_ClassName": "GUISkin", "m_Namespace": "IlvarEngine", "m_AssemblyName": "IlvarEngine.dll"},
          local=SKIN_SCRIPT)
    f.add("MonoBehaviour", {"m_Name": "DancerSkin", "m_Enabled": 1, "m_Script": SKIN_SCRIPT, "m_Font": FONT,
                            "m_box": style("box", BOX_TEXTURE, [1, 0.9, 0.5, 1], 18, {"m_Alignment": 1}),
                            "m_label": style("label", None, [1, 1, 1, 1], 18),
                            "m_button": style("button", BUTTON_TEXTURE, [1, 0.85, 0.3, 1], 20,
                                              {"m_Alignment": 4, "m_Active": {"m_Background": BUTTON_ACTIVE_TEXTURE,
                                                                              "m_TextColor": [1, 1, 1, 1]}})},
          local=SKIN)
    return f


def write_wav(path, seconds, sample):
    rate = 22050
    data = struct.pack("<%dh" % int(rate * seconds), *[int(sample(i / rate)) for i in range(int(rate * seconds))])
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
    with open(path, "wb") as out:
        out.write(header + b"data" + struct.pack("<I", len(data)) + data)


def beat(t):
    """A low drum twice a second."""
    s = t % 0.5
    return 14000 * math.exp(-s * 18) * math.sin(2 * math.pi * (60 + 80 * math.exp(-s * 30)) * s)


NOTES = [262, 330, 392, 330, 294, 349, 440, 349]


def music(t):
    """Eight soft notes of a quarter second, round and round."""
    note = NOTES[int(t / 0.25) % len(NOTES)]
    s = t % 0.25
    return 5000 * min(1.0, s / 0.01) * (1 - s / 0.25) * math.sin(2 * math.pi * note * t)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    description = {"comment": "Written by make_dancer.py.",
                   "files": [{"path": f.path, "objects": f.objects} for f in (scene(), shared_assets())]}
    with open(os.path.join(here, "dancer.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")
    write_wav(os.path.join(here, "beat.wav"), 2.0, beat)
    write_wav(os.path.join(here, "music.wav"), 2.0, music)


if __name__ == "__main__":
    main()
