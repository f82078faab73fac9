/*
 * Owns the shader runtime's shared state and resolves property names to values. Float, vector and
 * array lookups answer an invalid name with a fixed default and a built-in name without consulting
 * a sheet; other names try the given sheet, then the global one, then the default. Texture lookups
 * also demand a texture of the wanted dimension and may detour through an environment's default
 * texture name. Results point into sheets, device storage or constants here, so callers do not own
 * them. InitializeQuorsel creates the global sheet and default environments; without the sheet,
 * lookups skip that step.
 */
#include "Runtime/Shaders/QuorselGlobals.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Shaders/TexEnv.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>

namespace
{
bool gQuorselInitialized = false;
Quorsel::PropertySheet* gGlobalProperties = nullptr;
// Indexed by dimension code; the extra slot gives kTexDimAny an environment of its own.
std::unique_ptr<TexEnv> gDefaultTexEnvs[kTexDimAny + 1];
int gGlobalMaximumLOD = INT_MAX;
FastPropertyName gDefaultGrabTextureName;

// Makes names that differ only in case one key. The map keeps the first spelling: after "Queue"
// and then "QUEUE", both have the same ID and GetShaderTagName returns "Queue".
struct TagNameLess
{
    bool operator()(const std::string& a, const std::string& b) const { return StrICmp(a, b) < 0; }
};
std::map<std::string, int, TagNameLess> gTags;

// Lookups return the addresses of these three constants, so they need static storage rather than
// being locals.
const float kZeroFloat = 0.0f;
const Vector4f kZeroVector;
const Matrix4x4f kIdentityMatrix = Matrix4x4f::identity;

void SetSource(int* outSource, int source)
{
    if (outSource != nullptr)
        *outSource = source;
}

void SetCount(int* outCount, int count)
{
    if (outCount != nullptr)
        *outCount = count;
}

// An environment without a texture does not match, which lets LookupTexEnv move on to its next
// source instead of stopping at an empty entry.
bool Matches(const TexEnv* texEnv, int dimension)
{
    return texEnv != nullptr && texEnv->GetGivenTextureID().m_ID != 0 && (dimension == kTexDimAny || texEnv->GetTexDim() == dimension);
}

TexEnv* BuiltinTexEnv(FastPropertyName name)
{
    if (!IsGfxDevice())
        return nullptr;
    // This is the device's own entry, not a copy, so writing through the pointer changes device
    // state. Callers check IsBuiltinTexEnv first, because the index is only meaningful here for
    // such names.
    return &GetGfxDevice().GetBuiltinParamValues().GetWritableTexEnvParam(name.BuiltinIndex());
}

TexEnv* SheetTexEnv(const Quorsel::PropertySheet* props, FastPropertyName name)
{
    return props != nullptr ? props->GetTexEnv(name) : nullptr;
}

// An array is taken when more than 16 floats are wanted (no fixed default could serve them) or it
// holds at least the wanted count.
const float* SheetArray(const Quorsel::PropertySheet* props, FastPropertyName name, int wantedCount, int* outCount)
{
    if (props == nullptr)
        return nullptr;
    int stored = 0;
    const float* values = props->GetValueArray(name, &stored);
    if (values == nullptr || !(wantedCount > 16 || stored >= wantedCount))
        return nullptr;
    // Reports the smaller count: 32 wanted with 20 stored gives 20, and 4 wanted with 16 stored
    // gives 4. A refused array returns earlier and leaves outCount untouched for the next source.
    SetCount(outCount, std::min(stored, wantedCount));
    return values;
}
} // namespace

void InitializeQuorsel()
{
    // Without this guard a repeated call would lose the existing global sheet and reset the
    // maximum LOD. CleanupQuorsel clears the flag, so start-up can run again after it.
    if (gQuorselInitialized)
        return;
    gQuorselInitialized = true;
    gGlobalMaximumLOD = INT_MAX;
    gGlobalProperties = new Quorsel::PropertySheet();
    for (int dimension = 0; dimension <= kTexDimAny; ++dimension)
        gDefaultTexEnvs[dimension].reset(new TexEnv(std::string(), std::string(), dimension, kTexGenDisabled));
    gDefaultGrabTextureName = FastPropertyName("_GrabTexture");
}

void CleanupQuorsel()
{
    // Drops only the reference held here; the sheet is reference counted, so another holder can
    // keep it alive.
    if (gGlobalProperties != nullptr)
        gGlobalProperties->Release();
    gGlobalProperties = nullptr;
    for (std::unique_ptr<TexEnv>& texEnv : gDefaultTexEnvs)
        texEnv.reset();
    CleanupFastPropertyNameTable();
    // IDs come from the map's size, so numbering restarts at 0 and tag IDs obtained earlier must
    // not be kept across a cleanup.
    gTags.clear();
    ShaderKeywords::Cleanup();
    // The interned name belongs to the table just cleared; the next InitializeQuorsel interns it
    // again.
    gDefaultGrabTextureName = FastPropertyName();
    gQuorselInitialized = false;
}

Quorsel::PropertySheet* GetGlobalProperties()
{
    return gGlobalProperties;
}

TexEnv* GetDefaultTexEnv(int dimension)
{
    if (dimension < 0 || dimension > kTexDimAny)
        return nullptr;
    // Also null before InitializeQuorsel and after CleanupQuorsel, when the slots are empty.
    return gDefaultTexEnvs[dimension].get();
}

int GetGlobalMaximumShaderLOD()
{
    return gGlobalMaximumLOD;
}

void SetGlobalMaximumShaderLOD(int lod)
{
    gGlobalMaximumLOD = lod;
}

FastPropertyName GetDefaultGrabTextureName()
{
    return gDefaultGrabTextureName;
}

int GetShaderTagID(const std::string& name)
{
    auto found = gTags.find(name);
    if (found != gTags.end())
        return found->second;
    // The size before insertion is the next free ID: with IDs 0, 1 and 2 taken, the new tag gets
    // 3. This stays unique because tags are never erased singly, only all at once.
    const int id = static_cast<int>(gTags.size());
    gTags.emplace(name, id);
    return id;
}

std::string GetShaderTagName(int id)
{
    // The map is ordered by name, so finding an ID takes a walk over the tags.
    for (const auto& [name, tagID] : gTags)
    {
        if (tagID == id)
            return name;
    }
    return "<unknown tag>";
}

namespace
{
// The float and vector lookups differ only in the map they read and the part of the built-in vector
// they answer.
template<class Value, class MapOf, class FromBuiltin>
const Value* LookupSheetValue(const Quorsel::PropertySheet* props, FastPropertyName name, int* outSource, const Value& fallback,
                              MapOf mapOf, FromBuiltin fromBuiltin)
{
    if (!name.IsValid())
    {
        SetSource(outSource, kPropertySourceNoName);
        return &fallback;
    }
    // A built-in name ends here, so a sheet value stored under it is not consulted. If it is not a
    // vector or there is no device, the fallback is returned but the source still reads as
    // built-in.
    if (name.IsBuiltin())
    {
        SetSource(outSource, kPropertySourceBuiltin);
        if (!name.IsBuiltinVector() || !IsGfxDevice())
            return &fallback;
        return fromBuiltin(GetGfxDevice().GetBuiltinParamValues().GetVectorParam(name.BuiltinIndex()));
    }
    const Quorsel::PropertySheet* sheets[] = {props, GetGlobalProperties()};
    for (int i = 0; i < 2; ++i)
    {
        if (sheets[i] == nullptr)
            continue;
        const auto& values = mapOf(*sheets[i]);
        auto found = values.find(name);
        // Presence decides, not the value: a 0 stored in the given sheet hides a global value of
        // the same name.
        if (found != values.end())
        {
            SetSource(outSource, i == 0 ? kPropertySourceSheet : kPropertySourceGlobal);
            // Points into the map node, so the caller sees later overwrites of this property and
            // must not outlive the sheet.
            return &found->second;
        }
    }
    SetSource(outSource, kPropertySourceDefault);
    return &fallback;
}
} // namespace

const float* LookupFloat(const Quorsel::PropertySheet* props, FastPropertyName name, int* outSource)
{
    // The lambda's reference return type matters: returning the map by value would leave the
    // result pointing into a destroyed copy. A built-in vector read as a float yields its x
    // component.
    return LookupSheetValue<float>(
        props, name, outSource, kZeroFloat, [](const Quorsel::PropertySheet& sheet) -> const auto& { return sheet.GetFloatsMap(); },
        [](const Vector4f& builtin) { return &builtin.x; });
}

const Vector4f* LookupVector(const Quorsel::PropertySheet* props, FastPropertyName name, int* outSource)
{
    return LookupSheetValue<Vector4f>(
        props, name, outSource, kZeroVector, [](const Quorsel::PropertySheet& sheet) -> const auto& { return sheet.GetVectorMap(); },
        [](const Vector4f& builtin) { return &builtin; });
}

const float* LookupValueArray(const Quorsel::PropertySheet* props, FastPropertyName name, int wantedCount, int* outCount,
                              int* outSource)
{
    // The identity matrix has 16 floats, so a default never claims more: 4 wanted gives 4, but 64
    // wanted gives 16. Callers must go by outCount, not by what they asked for.
    const int defaultCount = std::min(wantedCount, 16);
    if (!name.IsValid())
    {
        SetSource(outSource, kPropertySourceNoName);
        SetCount(outCount, defaultCount);
        return kIdentityMatrix.GetPtr();
    }
    if (name.IsBuiltin())
    {
        SetSource(outSource, kPropertySourceBuiltin);
        SetCount(outCount, defaultCount);
        if (!name.IsBuiltinMatrix() || !IsGfxDevice())
            return kIdentityMatrix.GetPtr();
        return GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(name.BuiltinIndex()).GetPtr();
    }
    // An array that is too short does not end the search: with 16 wanted, 4 in the given sheet and
    // 16 in the global one, the global array is used. The pointer leads into the sheet's shared
    // float buffer, so read it before arrays are next set there.
    if (const float* values = SheetArray(props, name, wantedCount, outCount))
    {
        SetSource(outSource, kPropertySourceSheet);
        return values;
    }
    if (const float* values = SheetArray(GetGlobalProperties(), name, wantedCount, outCount))
    {
        SetSource(outSource, kPropertySourceGlobal);
        return values;
    }
    SetSource(outSource, kPropertySourceDefault);
    SetCount(outCount, defaultCount);
    return kIdentityMatrix.GetPtr();
}

TexEnv* LookupTexEnv(const Quorsel::PropertySheet* props, FastPropertyName name, int dimension, int* outSource)
{
    // Unlike the other lookups, a built-in name whose environment does not match does not stop
    // here; the search goes on to the sheets.
    if (name.IsBuiltinTexEnv())
    {
        TexEnv* builtin = BuiltinTexEnv(name);
        if (Matches(builtin, dimension))
        {
            SetSource(outSource, kPropertySourceBuiltin);
            return builtin;
        }
    }
    if (name.IsValid())
    {
        TexEnv* own = SheetTexEnv(props, name);
        if (Matches(own, dimension))
        {
            SetSource(outSource, kPropertySourceSheet);
            return own;
        }
        // The sheet has the property but no suitable texture, so the environment's default texture
        // name is tried before a global texture of the property's own name. Only one step is
        // followed: the fallback's own default name is not consulted, so names cannot form a
        // cycle.
        if (own != nullptr && own->GetDefaultTextureName().IsValid())
        {
            const FastPropertyName defaultName = own->GetDefaultTextureName();
            const bool builtin = defaultName.IsBuiltinTexEnv();
            TexEnv* fallback = builtin ? BuiltinTexEnv(defaultName) : SheetTexEnv(GetGlobalProperties(), defaultName);
            if (Matches(fallback, dimension))
            {
                SetSource(outSource, builtin ? kPropertySourceBuiltin : kPropertySourceGlobal);
                return fallback;
            }
        }
        TexEnv* global = SheetTexEnv(GetGlobalProperties(), name);
        if (Matches(global, dimension))
        {
            SetSource(outSource, kPropertySourceGlobal);
            return global;
        }
    }
    SetSource(outSource, kPropertySourceDefault);
    return GetDefaultTexEnv(dimension);
}

void LookupTexEnvInfo(const Quorsel::PropertySheet* props, FastPropertyName name, int* outDimension, int* outTexGen)
{
    const TexEnv* texEnv = nullptr;
    // Takes the first environment that exists, with or without a texture, so an empty entry in the
    // given sheet hides the global one. A built-in name is looked up only in the device.
    if (name.IsBuiltinTexEnv())
        texEnv = BuiltinTexEnv(name);
    else if (name.IsValid())
    {
        texEnv = SheetTexEnv(props, name);
        if (texEnv == nullptr)
            texEnv = SheetTexEnv(GetGlobalProperties(), name);
    }
    if (outDimension != nullptr)
        *outDimension = texEnv != nullptr ? texEnv->GetTexDim() : -1;
    if (outTexGen != nullptr)
        *outTexGen = texEnv != nullptr ? texEnv->GetTexGen() : -1;
}
