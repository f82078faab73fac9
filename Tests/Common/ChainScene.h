#pragma once
// The description (for the data builder) of a scene of one chain of nested transforms: game object
// 100 + 2i holds Transform 101 + 2i, the child of the one before and one unit above it. With the
// script, the root also holds the ChainDepth script of IlvarTransformPlayerTests.dll
// (sharedassets0.assets, local 1), which reports the chain's depth.

#include "Runtime/Utilities/Format.h"

#include <string>

inline std::string ChainSceneDescription(int depth, bool withScript)
{
    std::string objects = R"(
    {"class": "PlayerSettings", "local": 1},
    {"class": "InputManager", "local": 2},
    {"class": "RenderManager", "local": 7},
    {"class": "PhysicsManager", "local": 11},
    {"class": "BuildSettings", "local": 12},
    {"class": "QualitySettings", "local": 13})";
    if (withScript)
        objects += R"(,
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarTransformPlayerTests.dll"]}},
    {"class": "MonoBehaviour", "local": 99, "fields": {"m_GameObject": 100, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 1}}})";
    else
        objects += R"(,
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll"]}})";
    objects.reserve(objects.size() + size_t(depth) * 200);
    for (int i = 0; i < depth; ++i)
    {
        const int gameObject = 100 + 2 * i;
        const int transform = gameObject + 1;
        objects += Format(R"(,
    {"class": "GameObject", "local": %d, "fields": {"m_Name": "Node", "m_Component": [%d%s], "m_IsActive": true}})",
                          gameObject, transform, i == 0 && withScript ? ", 99" : "");
        std::string links;
        if (i > 0)
            links += Format(R"(, "m_Father": %d)", transform - 2);
        if (i + 1 < depth)
            links += Format(R"(, "m_Children": [%d])", transform + 2);
        objects += Format(R"(,
    {"class": "Transform", "local": %d, "fields": {"m_GameObject": %d, "m_LocalPosition": [0, %d, 0]%s}})",
                          transform, gameObject, i == 0 ? 0 : 1, links.c_str());
    }
    std::string description = R"({"files": [{"path": "mainData", "objects": [)" + objects + "]}";
    if (withScript)
        description += R"(,
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "ChainDepth", "m_ClassName": "ChainDepth",
          "m_Namespace": "TransformPlayerTests", "m_AssemblyName": "IlvarTransformPlayerTests.dll"}}]})";
    return description + "]}";
}
