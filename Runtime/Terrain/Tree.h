#pragma once
// The component a tree prefab may carry (class 193): before its mesh renderer draws, it hands the
// wind over the renderer's world bounds to the renderer's shaders as "_Wind", replacing the
// renderer's per-renderer properties. No fields of its own. Main thread only.

#include "Runtime/BaseClasses/Component.h"

class Tree : public Component
{
    REGISTER_DERIVED_CLASS(Tree, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Tree(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    static void InitializeClass();
    // Asks for "OnWillRenderObject".
    int QueryMessageMask() override { return 16; }
    void OnWillRenderObject();
};

int RegisterClass_Tree();
