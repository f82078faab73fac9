#pragma once
// Turns the curve identifiers of animation clips (path below the animated root, component class,
// attribute, script) into writable targets: transform channels, blend-shape weights, material
// properties and float or bool fields of any component, the last found through the class's type
// tree (cached per class; script components get a fresh tree per binding). Main thread only.

#include "Runtime/Serialize/TypeTree.h"

#include <map>
#include <string>
#include <vector>

class Component;
class GameObject;
class MonoScript;
class Object;
class Renderer;
class Transform;

enum BindingKind
{
    kUnbound = 0,
    kBindFloat = 1,
    kBindTransformRotation = 2,
    kBindTransformPosition = 3,
    kBindTransformScale = 4,
    kBindBool = 5,
    kBindBlendShape = 6,
    kBindMaterialFloat = 7,
    kBindMaterialVectorComponent = 8,
    kBindMaterialTextureRotation = 9,
    kBindMaterialTextureScaleOffset = 10,
};

// The transform channels of the moved-transform mask.
enum
{
    kAnimatedPosition = 1,
    kAnimatedRotation = 2,
    kAnimatedScale = 8,
};

struct CurveID
{
    const char* path = "";
    int classID = 0;
    const char* attribute = "";
    MonoScript* script = nullptr;
    UInt32 hash = 0;

    CurveID() = default;
    CurveID(const char* p, int c, const char* a, MonoScript* s, UInt32 h) : path(p), classID(c), attribute(a), script(s), hash(h) {}
    bool operator==(const CurveID& other) const;
};

struct BoundCurve
{
    SInt32 targetInstanceID = 0;
    // The written address; for blend shapes the renderer; for material kinds the position in the
    // material-target list (BindCurves) or the material index (BindCurve).
    void* targetPtr = nullptr;
    // BindingKind in bits 0-3, the kind's extra data above.
    UInt32 targetType = 0;
    // Owned by the sampler.
    UInt32 samplerWord = 0;
    Object* targetObject = nullptr;

    int GetKind() const { return int(targetType & 0xF); }
};

struct MaterialTarget
{
    int materialIndex = 0;
    Renderer* renderer = nullptr;
};

// The identifiers to bind, each with the slot of its bound curve. Insertion order is the
// iteration order.
class CurveIDLookup
{
public:
    // The identifier's index: an existing equal one keeps its own, a new one takes the next slot.
    int Insert(const CurveID& id);
    // -1 when absent.
    int Find(const CurveID& id) const;
    int size() const { return int(m_Entries.size()); }
    bool empty() const { return m_Entries.empty(); }

    struct Entry
    {
        CurveID id;
        int index = 0;
    };
    std::vector<Entry>& GetEntries() { return m_Entries; }
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

private:
    std::vector<Entry> m_Entries;
};

// Bits of targetType: material property ID in 4-27, channel in 28-31; blend-shape index in 4-31.
inline int GetBoundPropertyNameID(UInt32 targetType) { return int((targetType >> 4) & 0xFFFFFF); }
inline int GetBoundChannel(UInt32 targetType) { return int(targetType >> 28); }
inline int GetBoundBlendShapeIndex(UInt32 targetType) { return int(targetType >> 4); }

// The curve identifiers' hash: the ELF hash of the path XOR class ID XOR the ELF hash of the
// attribute, with 0 and 1 replaced by 2.
UInt32 ElfHash(const char* text);
UInt32 ComputeCurveIDHash(const char* path, int classID, const char* attribute);

// The component a curve of classID drives on go: for a script component (114) the first one whose
// managed instance's class is the script's class or derives from it (null without a script or a
// script class), otherwise the first component whose class derives from classID.
Component* FindComponentForCurve(GameObject& go, int classID, MonoScript* script);

class AnimationBinder
{
public:
    static AnimationBinder& Get();
    ~AnimationBinder();

    // The core resolution on a component already found. True with the target pointer and type.
    bool ResolveCurveTarget(int classID, Component& component, const char* attribute, void*& targetPtr, UInt32& targetType);

    // One curve below root; for material kinds the target pointer is the material index.
    bool BindCurve(const CurveID& id, Transform& root, BoundCurve& out);

    // Every identifier of the set. Identifiers that bind nothing leave the set; the rest are
    // renumbered to their records. movedTransforms gets the topmost animated transforms; mask
    // the transform channels animated anywhere below root.
    void BindCurves(CurveIDLookup& ids, Transform& root, std::vector<BoundCurve>& bound, std::vector<MaterialTarget>& materials,
                    std::vector<Transform*>& movedTransforms, int& mask);

    static void StaticInitialize();
    static void StaticDestroy();

    // The number of classes whose tree is kept (tests).
    size_t GetCachedTreeCount() const { return m_Trees.size(); }

private:
    AnimationBinder() = default;
    static Component* FindCurveComponent(const CurveID& id, Transform& root, Transform*& transform);
    bool ResolveGenericField(int classID, Component& component, const char* attribute, void*& targetPtr, UInt32& targetType);

    std::map<int, TypeTree*> m_Trees;
};
