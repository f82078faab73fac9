#!/usr/bin/env python3
"""Writes the data builder's description of the benchmark scene: the 25 x 20 grid of built-in cubes
two units apart with the built-in Diffuse material, a directional light without shadows, and the
camera 40 units above looking straight down (60 degree vertical field of view), in a landscape game,
with the timing behaviour on its own object."""
import json
import sys

COLUMNS, ROWS = 25, 20
RESOURCES = "Library/ilvar default resources"


def builtin(local):
    return {"file": RESOURCES, "local": local}


objects = [
    {"class": "PlayerSettings", "local": 1, "fields": {"defaultScreenOrientation": 3}},
    {"class": "InputManager", "local": 2},
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "LitCubesTiming.dll"]}},
    {"class": "RenderManager", "local": 7},
    {"class": "PhysicsManager", "local": 11},
    {"class": "BuildSettings", "local": 12},
    {"class": "QualitySettings", "local": 13},
    {"class": "RenderSettings", "local": 19, "fields": {"m_AmbientLight": [0.2, 0.2, 0.2, 1]}},
    {"class": "GameObject", "local": 20, "fields": {"m_Name": "Camera", "m_Component": [21, 22], "m_IsActive": True}},
    # Pitched 90 degrees about x: the camera's forward turns from +z to -y.
    {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20, "m_LocalPosition": [0, 40, 0],
                                                   "m_LocalRotation": [0.70710678, 0, 0, 0.70710678]}},
    {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "m_ClearFlags": 2,
                                                "m_BackGroundColor": [0.19, 0.3, 0.47, 1], "field of view": 60,
                                                "near clip plane": 0.3, "far clip plane": 100}},
    {"class": "GameObject", "local": 30, "fields": {"m_Name": "Light", "m_Component": [31, 32], "m_IsActive": True}},
    {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30, "m_LocalRotation": [0.40557978, 0.23416110, -0.10938165, 0.87571746]}},
    {"class": "Light", "local": 32, "fields": {"m_GameObject": 30, "m_Enabled": 1, "m_Type": 1}},
    {"class": "GameObject", "local": 40, "fields": {"m_Name": "Timing", "m_Component": [41, 42], "m_IsActive": True}},
    {"class": "Transform", "local": 41, "fields": {"m_GameObject": 40}},
    {"class": "MonoBehaviour", "local": 42, "fields": {"m_GameObject": 40, "m_Enabled": 1,
                                                       "m_Script": {"file": "sharedassets0.assets", "local": 1}}},
]
local = 1000
for row in range(ROWS):
    for column in range(COLUMNS):
        x = (column - (COLUMNS - 1) * 0.5) * 2.0
        z = (row - (ROWS - 1) * 0.5) * 2.0
        objects += [
            {"class": "GameObject", "local": local, "fields": {"m_Name": "Cube", "m_Component": [local + 1, local + 2, local + 3], "m_IsActive": True}},
            {"class": "Transform", "local": local + 1, "fields": {"m_GameObject": local, "m_LocalPosition": [x, 0, z]}},
            {"class": "MeshFilter", "local": local + 2, "fields": {"m_GameObject": local, "m_Mesh": builtin(10202)}},
            {"class": "MeshRenderer", "local": local + 3, "fields": {"m_GameObject": local, "m_Enabled": True, "m_Materials": [builtin(10302)]}},
        ]
        local += 4

description = {"files": [
    {"path": "mainData", "objects": objects},
    {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "LitCubesTiming", "m_ClassName": "LitCubesTiming",
                                                      "m_Namespace": "LitCubesBench", "m_AssemblyName": "LitCubesTiming.dll"}}]},
]}
json.dump(description, sys.stdout, indent=1)
