/*
 * Turns animation curve identifiers (path, class, script, attribute) into places where sampled
 * values can be written. A curve's path picks a transform below the root, its class picks a
 * component there, and its attribute picks a field, blend shape or material property, packed into
 * a target type and pointer. Binding a whole set also removes identifiers that resolve to nothing,
 * renumbers the rest, gathers the distinct materials and lists the transforms the curves move. A
 * process-wide binder keeps the type trees of built-in classes, so their layout is generated once
 * per class ID.
 */
#include "Runtime/Animation/AnimationBinder.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StartupShutdownPair.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
const int kScriptClassID = 114;
const int kMaterialClassID = 21;
const int kRendererClassID = 25;
const int kSkinnedMeshRendererClassID = 137;
const int kTransformClassID = 4;
// Separates a bool stored as UInt8 from a plain byte: without this flag a UInt8 field is not
// bindable.
const UInt32 kMetaFlagBoolean = 0x100;

// Owned here: created by the startup callback or by the first Get, whichever comes first, and
// deleted by StaticDestroy.
AnimationBinder* s_Binder = nullptr;

// The constructor of the static object runs during static initialization and only registers the
// two callbacks; the binder itself is created later.
struct RegisterBinderPair
{
    RegisterBinderPair() { RegisterStartupShutdownPair(&AnimationBinder::StaticInitialize, &AnimationBinder::StaticDestroy); }
} s_RegisterBinderPair;

// Clears the mark on the transform and its whole subtree, so marks left by an earlier binding
// cannot leak into the next CollectMarked.
void ClearMarks(Transform& transform)
{
    transform.SetAnimationMark(false);
    for (int i = 0; i < transform.GetChildCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            ClearMarks(*child);
    }
}

// Collects the topmost marked transforms, parents before siblings further on. With A/B/C where A
// and C are marked, only A is listed.
void CollectMarked(Transform& transform, std::vector<Transform*>& out)
{
    if (transform.GetAnimationMark())
    {
        // Stopping here keeps descendants out of the list: they lie below a transform that is
        // already in it.
        out.push_back(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            CollectMarked(*child, out);
    }
}

// The leading decimal digits' value (0 without any).
int ParseIndex(const char* text)
{
    // strtol stops at the first character that is no digit, so "12].x" gives 12. It also accepts a
    // leading minus sign, so the result can be negative.
    return int(std::strtol(text, nullptr, 10));
}

// Decodes a material attribute from its text alone, without looking at a material, so an unknown
// property name still resolves here. The outputs are written only on success.
// "[1]._MainTex.offset.x" gives material 1, name "_MainTex", the scale-offset kind and channel 2.
bool ResolveMaterialProperty(const char* attribute, void*& targetPtr, UInt32& targetType)
{
    size_t length = std::strlen(attribute);
    int materialIndex = 0;
    const char* property = attribute;
    // An optional "[n]." prefix selects the material; without it the index is 0. A bracket with no
    // dot after it is rejected.
    if (attribute[0] == '[')
    {
        const char* dot = std::strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        materialIndex = ParseIndex(attribute + 1);
        property = dot + 1;
    }

    const char* dot = std::strchr(property, '.');
    int kind = 0;
    int channel = 0;
    std::string name;
    // No dot after the name means the whole property is one float, as in "_Shininess".
    if (dot == nullptr)
    {
        kind = kBindMaterialFloat;
        name = property;
    }
    else
    {
        name.assign(property, size_t(dot - property));
        char letter = dot[1];
        // Scale and offset are spelled out before their axis, so the axis is read from the last
        // character of the attribute.
        char last = length > 0 ? attribute[length - 1] : '\0';
        // Only the first letter of the suffix is tested. Color and vector spellings share
        // channels: r and x are 0, g and y are 1, b and z are 2, a and w are 3.
        switch (letter)
        {
        case 'a':
        case 'w':
            kind = kBindMaterialVectorComponent;
            channel = 3;
            break;
        case 'b':
        case 'z':
            kind = kBindMaterialVectorComponent;
            channel = 2;
            break;
        case 'g':
        case 'y':
            kind = kBindMaterialVectorComponent;
            channel = 1;
            break;
        case 'x':
            kind = kBindMaterialVectorComponent;
            channel = 0;
            break;
        case 'r':
            // "r" alone is the red channel; a longer word is the texture's rotation.
            kind = dot[2] == '\0' ? kBindMaterialVectorComponent : kBindMaterialTextureRotation;
            channel = 0;
            break;
        case 'o':
            kind = kBindMaterialTextureScaleOffset;
            // Scale and offset share one four-component value: scale x and y are channels 0 and 1,
            // offset x and y are 2 and 3.
            channel = last == 'x' ? 2 : 3;
            break;
        case 's':
            kind = kBindMaterialTextureScaleOffset;
            channel = last == 'x' ? 0 : 1;
            break;
        default:
            return false;
        }
    }

    FastPropertyName propertyName(name.c_str());
    // Bits 0-3 hold the kind, bits 4-27 the property name index and bits 28-31 the channel. For
    // "_Color.a" the channel part is 3 << 28.
    targetType = UInt32(kind) | ((UInt32(propertyName.index) & 0xFFFFFFu) << 4) | (UInt32(channel) << 28);
    // The pointer carries the material index as a number and must not be dereferenced; BindCurves
    // later replaces it with a position in its material list.
    targetPtr = reinterpret_cast<void*>(static_cast<intptr_t>(materialIndex));
    return true;
}
} // namespace

bool CurveID::operator==(const CurveID& other) const
{
    // The hash comes first as a cheap rejection; the strings must still be compared because
    // different identifiers can share a hash.
    return hash == other.hash && classID == other.classID && script == other.script && std::strcmp(path, other.path) == 0 &&
           std::strcmp(attribute, other.attribute) == 0;
}

// Returns the slot of an equal identifier if there is one, so curves with the same target share a
// slot.
int CurveIDLookup::Insert(const CurveID& id)
{
    int found = Find(id);
    if (found >= 0)
        return found;
    // One past the highest index in use, not the entry count, so a new slot never collides with an
    // existing one. Indices 0 and 2 give 3; an empty lookup gives 0.
    int index = 0;
    for (const Entry& entry : m_Entries)
        index = std::max(index, entry.index + 1);
    m_Entries.push_back(Entry{id, index});
    return index;
}

int CurveIDLookup::Find(const CurveID& id) const
{
    for (const Entry& entry : m_Entries)
    {
        if (entry.id == id)
            return entry.index;
    }
    return -1;
}

// Keeps the hash within 28 bits: the top four bits are folded back in at each step and then
// cleared. "ab" gives 97 * 16 + 98 = 1650, and an empty string gives 0.
UInt32 ElfHash(const char* text)
{
    UInt32 hash = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        hash = (hash << 4) + *p;
        UInt32 high = hash & 0xF0000000u;
        if (high != 0)
            hash ^= high >> 24;
        hash &= ~high;
    }
    return hash;
}

UInt32 ComputeCurveIDHash(const char* path, int classID, const char* attribute)
{
    UInt32 hash = ElfHash(path) ^ UInt32(classID) ^ ElfHash(attribute);
    // Results 0 and 1 are raised to 2, so a computed hash is never below 2.
    return hash < 2 ? 2 : hash;
}

// For built-in classes the script is ignored and a component of a derived class also matches. For
// scripts the first behaviour, in component order, whose managed class equals or derives from the
// script's class wins.
Component* FindComponentForCurve(GameObject& go, int classID, MonoScript* script)
{
    if (classID != kScriptClassID)
        return go.FindComponentDerivedFrom(classID);
    if (script == nullptr)
        return nullptr;
    ScriptingClassPtr scriptClass = script->GetClass();
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Component* component = go.GetComponentPtrAtIndex(i);
        if (component == nullptr || component->GetClassID() != kScriptClassID)
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
        // A behaviour without a managed instance has no class to compare, so it is skipped.
        if (behaviour->GetInstance() == nullptr)
            continue;
        ScriptingClassPtr klass = GetManagedObjectClass(behaviour->GetInstance());
        if (klass == scriptClass || IsScriptingSubclassOf(klass, scriptClass))
            return component;
    }
    return nullptr;
}

AnimationBinder& AnimationBinder::Get()
{
    if (s_Binder == nullptr)
        StaticInitialize();
    return *s_Binder;
}

void AnimationBinder::StaticInitialize()
{
    if (s_Binder == nullptr)
        s_Binder = new AnimationBinder();
}

void AnimationBinder::StaticDestroy()
{
    delete s_Binder;
    s_Binder = nullptr;
}

// The binder owns the cached trees; ResolveGenericField deletes the script trees itself.
AnimationBinder::~AnimationBinder()
{
    for (auto& entry : m_Trees)
        delete entry.second;
    m_Trees.clear();
}

// Finds the attribute in the component's type tree and accepts only float and bool fields. The
// outputs are left alone when it returns false.
bool AnimationBinder::ResolveGenericField(int classID, Component& component, const char* attribute, void*& targetPtr, UInt32& targetType)
{
    const bool isScript = classID == kScriptClassID;
    TypeTree* tree = nullptr;
    TypeTree* ownedTree = nullptr;
    // Only trees of built-in classes are cached. A script's tree can hold direct pointers into one
    // particular instance, so it is generated for each call and deleted at the end.
    if (!isScript)
    {
        auto found = m_Trees.find(classID);
        if (found != m_Trees.end())
            tree = found->second;
    }
    char* instanceStart = nullptr;
    int instanceSize = 0;
    if (isScript)
    {
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        ScriptingObjectPtr instance = behaviour.GetInstance();
        if (instance == nullptr)
            return false;
        instanceStart = reinterpret_cast<char*>(instance);
        instanceSize = GetScriptingClassInstanceSize(GetManagedObjectClass(instance));
    }
    if (tree == nullptr)
    {
        tree = new TypeTree();
        GenerateTypeTree(component, *tree);
        if (isScript)
            ownedTree = tree;
        else
            m_Trees[classID] = tree;
    }

    bool bound = false;
    const TypeTree* node = FindTypeTreeNodeByPath(*tree, attribute);
    if (node != nullptr)
    {
        // An offset of -1 means the field does not lie at a fixed distance from the component.
        // Such a field is usable only for a script, and only if its direct pointer falls inside
        // the managed instance itself; data held in another object is refused.
        bool usable = node->m_ByteOffset != -1;
        if (!usable && isScript && node->m_DirectPtr != nullptr)
        {
            char* address = static_cast<char*>(node->m_DirectPtr);
            usable = address >= instanceStart && address - instanceStart < instanceSize;
        }
        int kind = 0;
        if (node->m_Type == "float")
            kind = kBindFloat;
        else if (node->m_Type == "bool" || (node->m_Type == "UInt8" && (node->m_MetaFlag & kMetaFlagBoolean) != 0))
            kind = kBindBool;
        if (usable && kind != 0)
        {
            targetType = UInt32(kind);
            // The offset is added to this component's own address, which is what lets one cached
            // tree serve many components.
            targetPtr = node->m_ByteOffset != -1 ? static_cast<void*>(reinterpret_cast<char*>(&component) + node->m_ByteOffset) : node->m_DirectPtr;
            bound = true;
        }
    }
    // The bound pointer refers to the component or its managed instance, not to the tree, so it
    // outlives this delete. For built-in classes the pointer is null and nothing happens.
    delete ownedTree;
    return bound;
}

// Tries the special targets first and falls back to the type tree. Material attributes are the
// exception: their result is final, even when it is a failure.
bool AnimationBinder::ResolveCurveTarget(int classID, Component& component, const char* attribute, void*& targetPtr, UInt32& targetType)
{
    if (classID == kSkinnedMeshRendererClassID && std::strncmp(attribute, "blendShapeWeights[", 18) == 0 && std::strchr(attribute, ']') != nullptr)
    {
        SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(component);
        int index = ParseIndex(attribute + 18);
        int count = int(renderer.GetBlendShapeWeights().size());
        // The index shares the 32-bit target type with a 4-bit kind, hence the limit of 28 bits.
        // Index 3 is stored as 3 << 4 = 48 plus the kind. The unsigned comparison also turns away
        // negative indices.
        if (index < count && UInt32(index) < (1u << 28))
        {
            targetType = UInt32(kBindBlendShape) | (UInt32(index) << 4);
            targetPtr = &renderer;
            return true;
        }
        if (index < count)
            ErrorStringObject(Format("BlendShape curve index (%d) on AnimationClip is higher than total supported BlendShape count (%d) on renderer '%s'",
                                     index, 1 << 28, renderer.GetName()),
                              renderer.GetInstanceID());
        else
            ErrorStringObject(Format("BlendShape curve index (%d) on AnimationClip is higher than total BlendShape count (%d) on renderer '%s'", index,
                                     count, renderer.GetName()),
                              renderer.GetInstanceID());
    }
    else if (classID == kMaterialClassID)
    {
        return ResolveMaterialProperty(attribute, targetPtr, targetType);
    }
    else if (classID == kTransformClassID)
    {
        Transform& transform = static_cast<Transform&>(component);
        if (std::strcmp(attribute, "m_LocalPosition") == 0)
        {
            targetType = kBindTransformPosition;
            targetPtr = transform.GetLocalPositionAddress();
            return true;
        }
        if (std::strcmp(attribute, "m_LocalScale") == 0)
        {
            targetType = kBindTransformScale;
            targetPtr = transform.GetLocalScaleAddress();
            return true;
        }
        if (std::strcmp(attribute, "m_LocalRotation") == 0)
        {
            targetType = kBindTransformRotation;
            targetPtr = transform.GetLocalRotationAddress();
            return true;
        }
    }
    return ResolveGenericField(classID, component, attribute, targetPtr, targetType);
}

// Also hands back the transform found for the path, which BindCurves needs for marking. An empty
// path means the root itself.
Component* AnimationBinder::FindCurveComponent(const CurveID& id, Transform& root, Transform*& transform)
{
    transform = id.path[0] == '\0' ? &root : root.FindByPath(id.path);
    if (transform == nullptr)
        return nullptr;
    GameObject* go = transform->GetGameObject();
    if (go == nullptr)
        return nullptr;
    // Materials are not components, so a material curve looks for a renderer on the game object.
    int classID = id.classID == kMaterialClassID ? kRendererClassID : id.classID;
    if (id.classID == kTransformClassID)
        return transform;
    return FindComponentForCurve(*go, classID, id.script);
}

// Binds a single curve and leaves out unchanged on failure. For a material curve targetPtr stays
// the raw material index, unlike in BindCurves.
bool AnimationBinder::BindCurve(const CurveID& id, Transform& root, BoundCurve& out)
{
    Transform* transform = nullptr;
    Component* component = FindCurveComponent(id, root, transform);
    if (component == nullptr)
        return false;
    void* targetPtr = nullptr;
    UInt32 targetType = 0;
    if (!ResolveCurveTarget(id.classID, *component, id.attribute, targetPtr, targetType))
        return false;
    out.targetInstanceID = component->GetInstanceID();
    out.targetPtr = targetPtr;
    out.targetType = targetType;
    out.targetObject = component;
    return true;
}

// Binds all identifiers and edits ids in place: unresolved entries are erased and the others may
// get new indices, so slot numbers read before the call can be stale afterwards. On entry each
// index must be below ids.size(), since it addresses bound directly.
void AnimationBinder::BindCurves(CurveIDLookup& ids, Transform& root, std::vector<BoundCurve>& bound, std::vector<MaterialTarget>& materials,
                                 std::vector<Transform*>& movedTransforms, int& mask)
{
    bound.assign(size_t(ids.size()), BoundCurve());
    materials.clear();
    movedTransforms.clear();
    mask = 0;
    ClearMarks(root);

    std::vector<CurveIDLookup::Entry>& entries = ids.GetEntries();
    bool erased = false;
    for (size_t i = 0; i < entries.size();)
    {
        const CurveID& id = entries[i].id;
        BoundCurve& slot = bound[size_t(entries[i].index)];
        slot.targetPtr = nullptr;
        slot.targetType = 0;
        Transform* transform = nullptr;
        Component* component = FindCurveComponent(id, root, transform);
        void* targetPtr = nullptr;
        UInt32 targetType = 0;
        if (component == nullptr || !ResolveCurveTarget(id.classID, *component, id.attribute, targetPtr, targetType))
        {
            // The next entry moves into position i, so the loop continues without advancing. The
            // id reference must not be used after this erase.
            entries.erase(entries.begin() + std::ptrdiff_t(i));
            erased = true;
            continue;
        }
        if (id.classID == kTransformClassID)
        {
            // Any bound transform curve marks its transform, but only the three attributes below
            // add a bit to the mask.
            transform->SetAnimationMark(true);
            if (std::strcmp(id.attribute, "m_LocalRotation") == 0)
                mask |= kAnimatedRotation;
            else if (std::strcmp(id.attribute, "m_LocalPosition") == 0)
                mask |= kAnimatedPosition;
            else if (std::strcmp(id.attribute, "m_LocalScale") == 0)
                mask |= kAnimatedScale;
        }
        slot.targetInstanceID = component->GetInstanceID();
        slot.targetPtr = targetPtr;
        slot.targetType = targetType;
        slot.targetObject = component;
        int kind = int(targetType & 0xF);
        // The range test relies on the material kinds being contiguous in the enumeration.
        if (kind >= kBindMaterialFloat && kind <= kBindMaterialTextureScaleOffset)
        {
            int materialIndex = int(reinterpret_cast<intptr_t>(targetPtr));
            Renderer* renderer = static_cast<Renderer*>(component);
            size_t position = 0;
            // Curves on the same material of the same renderer share one entry. Two curves on
            // material 0 both get position 0, and a later one on material 1 gets position 1.
            while (position < materials.size() && !(materials[position].materialIndex == materialIndex && materials[position].renderer == renderer))
                ++position;
            if (position == materials.size())
                materials.push_back(MaterialTarget{materialIndex, renderer});
            slot.targetPtr = reinterpret_cast<void*>(static_cast<intptr_t>(position));
        }
        ++i;
    }

    if (erased)
    {
        // Nothing was bound, so no transform was marked and the cleared output lists are already
        // right.
        if (entries.empty())
        {
            bound.clear();
            return;
        }
        // Closes the gaps left by erased entries while keeping the order of the others. If slot 1
        // of three failed, remap is {0, -1, 1} and the entry with index 2 becomes 1.
        std::vector<int> remap(bound.size(), -1);
        std::vector<BoundCurve> compact;
        compact.reserve(entries.size());
        for (size_t slot = 0; slot < bound.size(); ++slot)
        {
            // A target type of 0 marks a slot that was never bound.
            if (bound[slot].targetType != 0)
            {
                remap[slot] = int(compact.size());
                compact.push_back(bound[slot]);
            }
        }
        for (CurveIDLookup::Entry& entry : entries)
            entry.index = remap[size_t(entry.index)];
        bound.swap(compact);
    }
    CollectMarked(root, movedTransforms);
}
