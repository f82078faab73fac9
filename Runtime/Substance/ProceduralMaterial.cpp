/*
 * Drives texture generation by the Substance kit for a material: named inputs are stored, changed
 * ones are pushed into a kit handle, and the textures they alter are computed. Setters hand values
 * to the system's queue, or without a system to SetInputValue, which normalizes and marks them;
 * StartComputation then pushes inputs and outputs in two passes. Loading resolves references
 * before linking or rebuilding is queued, and a clone gets textures of its own through
 * Reinitialize. All materials share one input lock, while a second lock guards the set of live
 * materials.
 */
#include "Runtime/Substance/ProceduralMaterial.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceArchive.h"
#include "Runtime/Substance/SubstanceSystem.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <cmath>
#include <cstring>

namespace
{
// One lock for the inputs of all materials. SetProceduralFloat holds it while SendValue may enter
// SetInputValue, which takes it again, so one thread must be able to take it repeatedly.
Mutex* gInputLock = nullptr;

// The two inputs governed by kProceduralFixedOutputSizeAndSeed: PushInputs skips them while the
// flag is set, and SetInputValue drops the flag when one is written.
bool IsFixedInputName(const std::string& name) { return name == "$outputsize" || name == "$randomseed"; }

// The cast truncates toward zero after the half is added: 2.4 gives 2, 2.5 gives 3, and -1.2 gives
// 0.
int TruncateHalfUp(float v) { return int(v + 0.5f); }
} // namespace

// Codes 0 to 3 are floats, and 4 and 8 to 10 integers, with one to four components. Other codes,
// such as the image code 5, give 0, so component loops do nothing for them.
int GetSubstanceComponentCount(int internalType)
{
    switch (internalType)
    {
    case 0: case 4: return 1;
    case 1: case 8: return 2;
    case 2: case 9: return 3;
    case 3: case 10: return 4;
    default: return 0;
    }
}

bool IsSubstanceIntegerType(int internalType) { return internalType == 4 || (internalType >= 8 && internalType <= 10); }

template<class TransferFunction>
void Hash128::Transfer(TransferFunction& transfer)
{
    // Each byte is stored under its own name. Names and order form the serialized layout, so
    // changing them would break reading of existing data.
    static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]", "bytes[6]", "bytes[7]",
                                           "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    for (int i = 0; i < 16; ++i)
        transfer.Transfer(bytes[i], kNames[i]);
}

bool Hash128::operator==(const Hash128& o) const { return std::memcmp(bytes, o.bytes, 16) == 0; }

template<class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    transfer.Transfer(texture, "texture");
}

template<class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(text, "text");
    transfer.Align();
}

template<class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Align();
    transfer.Transfer(label, "label");
    transfer.Align();
    transfer.Transfer(group, "group");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
    transfer.Transfer(enumValues, "enumValues");
    // No kit handle has seen the values just read, so the input is marked for a forced push. The
    // cached mark does not survive loading.
    if (transfer.IsReading())
        flags = (flags & ~uint32_t(kSubstanceInputCached | kSubstanceInputForcePush)) | kSubstanceInputForcePush;
}

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Textures, "m_Textures");
    // Flags and loading behavior sit behind accessors, so they pass through locals; the setters
    // run only on reading, where the legacy bit is dropped.
    uint32_t flags = GetFlags();
    transfer.Transfer(flags, "m_Flags");
    int behavior = GetLoadingBehavior();
    transfer.Transfer(behavior, "m_LoadingBehavior");
    if (transfer.IsReading())
    {
        SetFlags(flags & ~uint32_t(kProceduralGenerateAtLoadLegacy));
        SetLoadingBehavior(behavior);
    }
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Inputs, "m_Inputs");
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Hash, "m_Hash");
}

void ProceduralMaterial::InitializeClass()
{
    if (gInputLock == nullptr)
        gInputLock = new Mutex();
}

void ProceduralMaterial::CleanupClass()
{
    delete gInputLock;
    gInputLock = nullptr;
}

IMPLEMENT_CLASS_FULL(ProceduralMaterial, &ProduceObject<ProceduralMaterial>, false, &ProceduralMaterial::InitializeClass, nullptr,
                     &ProceduralMaterial::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)

Mutex& ProceduralMaterial::GetInputLock()
{
    if (gInputLock == nullptr)
        gInputLock = new Mutex();
    return *gInputLock;
}

namespace
{
// The materials that exist, so that a texture that goes finds every material still holding it,
// and a texture never calls a material that went first: objects destroyed together are taken out
// of the instance-ID table before any of them is deleted, so neither side can look the other up.
std::mutex& LiveMaterialsLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_set<const ProceduralMaterial*>& LiveMaterials()
{
    static std::unordered_set<const ProceduralMaterial*> materials;
    return materials;
}
} // namespace

bool ProceduralMaterial::IsAlive(const ProceduralMaterial* material)
{
    // The pointer is only looked up, never followed, so it may belong to a deleted material. The
    // answer holds just for the moment of the call.
    std::lock_guard<std::mutex> lock(LiveMaterialsLock());
    return LiveMaterials().count(material) != 0;
}

void ProceduralMaterial::ForgetTextureEverywhere(ProceduralTexture* texture)
{
    // A destructor needs this lock to leave the set, so the members of the materials visited here
    // still exist. ForgetTexture must not take the lock again, as std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(LiveMaterialsLock());
    for (const ProceduralMaterial* material : LiveMaterials())
        const_cast<ProceduralMaterial*>(material)->ForgetTexture(texture);
}

ProceduralMaterial::ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Material(label, mode)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        m_Generation = system->GetLoadGeneration();
    std::lock_guard<std::mutex> lock(LiveMaterialsLock());
    LiveMaterials().insert(this);
}

ProceduralMaterial::~ProceduralMaterial()
{
    {
        // Leaving the set comes first, so that textures stop finding this material. The system
        // then drops it before the kit data and input images are freed.
        std::lock_guard<std::mutex> lock(LiveMaterialsLock());
        LiveMaterials().erase(this);
    }
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->UnregisterMaterial(this);
    ReleaseSubstanceData();
    FreeTextureInputs();
    // Only textures owned by this material are told: a clone that has not been reinitialized lists
    // its source's textures, which keep their own owner.
    for (ProceduralTexture* texture : m_ResolvedTextures)
        if (texture != nullptr && texture->GetMaterial() == this)
            texture->ForgetMaterial();
}

void ProceduralMaterial::ForgetTexture(ProceduralTexture* texture)
{
    // The slot is set to null, not erased, because positions here match those in m_Textures. Walks
    // over the list therefore test for null.
    std::replace(m_ResolvedTextures.begin(), m_ResolvedTextures.end(), texture, static_cast<ProceduralTexture*>(nullptr));
}

void ProceduralMaterial::FreeTextureInputs()
{
    for (TextureInput* input : m_TextureInputs)
    {
        // Only buffer16 is allocated by hand; 8-bit pixels live in the record's image and go with
        // it.
        if (input->buffer16 != nullptr)
            ILVAR_FREE(kMemSubstance, input->buffer16);
        delete input;
    }
    m_TextureInputs.clear();
}

prockit::Handle* ProceduralMaterial::GetKitHandle() const
{
    SubstanceData* data = GetSubstanceData();
    return data != nullptr ? data->handle : nullptr;
}

void ProceduralMaterial::SetPackage(SubstanceArchive* archive)
{
    // The direct pointer and the serialized reference must name the same archive.
    m_Package = archive;
    m_SubstancePackage = PPtr<SubstanceArchive>(archive);
}

SubstanceInput* ProceduralMaterial::FindInput(const std::string& name)
{
    // The first match wins. The pointer leads into m_Inputs and becomes invalid when that vector
    // is resized or replaced, so the value accessors keep the input lock while they use it.
    for (SubstanceInput& input : m_Inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

// ---- Input access ----

bool ProceduralMaterial::HasProceduralProperty(const std::string& name)
{
    Mutex::AutoLock lock(GetInputLock());
    return FindInput(name) != nullptr;
}

float ProceduralMaterial::GetProceduralFloat(const std::string& name)
{
    Mutex::AutoLock lock(GetInputLock());
    SubstanceInput* input = FindInput(name);
    // An unknown name also reads as 0; HasProceduralProperty tells the two cases apart.
    return input != nullptr ? input->value.scalar[0] : 0.0f;
}

// Booleans are stored as the floats 0 and 1; exactly 0.5 reads as false.
bool ProceduralMaterial::GetProceduralBoolean(const std::string& name) { return GetProceduralFloat(name) > 0.5f; }

Vector4f ProceduralMaterial::GetProceduralVector(const std::string& name)
{
    Mutex::AutoLock lock(GetInputLock());
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return Vector4f(0, 0, 0, 0);
    // SetInputValue writes only the components of the input's type, so the remaining ones do not
    // follow what a setter was given.
    return Vector4f(input->value.scalar[0], input->value.scalar[1], input->value.scalar[2], input->value.scalar[3]);
}

ColorRGBAf ProceduralMaterial::GetProceduralColor(const std::string& name)
{
    const Vector4f v = GetProceduralVector(name);
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

int ProceduralMaterial::GetProceduralEnum(const std::string& name)
{
    Mutex::AutoLock lock(GetInputLock());
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return -1;
    // Turns the stored value into a position in enumValues: with values 10, 20 and 30, a stored 20
    // returns 1. An unknown input and an unlisted value both return -1.
    const int value = int(input->value.scalar[0]);
    for (size_t i = 0; i < input->enumValues.size(); ++i)
        if (input->enumValues[i].value == value)
            return int(i);
    return -1;
}

Texture2D* ProceduralMaterial::GetProceduralTexture(const std::string& name)
{
    Mutex::AutoLock lock(GetInputLock());
    SubstanceInput* input = FindInput(name);
    if (input == nullptr || input->internalType != 5)
        return nullptr;
    return input->value.texture.Deref();
}

void ProceduralMaterial::SendValue(const std::string& name, const SubstanceValueData& value)
{
    // With a system the value goes through its queue instead of being stored here, so a getter
    // called straight afterwards may still return the old value.
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueInput(this, name, value);
    else
        SetInputValue(name, value);
}

void ProceduralMaterial::SetProceduralFloat(const std::string& name, float x)
{
    Mutex::AutoLock lock(GetInputLock());
    if (FindInput(name) == nullptr)
        return;
    SubstanceValueData v;
    v.scalar[0] = x;
    SendValue(name, v);
}

void ProceduralMaterial::SetProceduralBoolean(const std::string& name, bool b) { SetProceduralFloat(name, b ? 1.0f : 0.0f); }

void ProceduralMaterial::SetProceduralVector(const std::string& name, const Vector4f& vector)
{
    Mutex::AutoLock lock(GetInputLock());
    if (FindInput(name) == nullptr)
        return;
    SubstanceValueData v;
    v.scalar[0] = vector.x;
    v.scalar[1] = vector.y;
    v.scalar[2] = vector.z;
    v.scalar[3] = vector.w;
    SendValue(name, v);
}

void ProceduralMaterial::SetProceduralColor(const std::string& name, const ColorRGBAf& c) { SetProceduralVector(name, Vector4f(c.r, c.g, c.b, c.a)); }

void ProceduralMaterial::SetProceduralEnum(const std::string& name, int index)
{
    Mutex::AutoLock lock(GetInputLock());
    SubstanceInput* input = FindInput(name);
    if (input == nullptr || index < 0 || index >= int(input->enumValues.size()))
        return;
    SubstanceValueData v;
    // The inverse of GetProceduralEnum: with values 10, 20 and 30, index 1 sends 20.
    v.scalar[0] = float(input->enumValues[index].value);
    SendValue(name, v);
}

void ProceduralMaterial::SetProceduralTexture(const std::string& name, Texture2D* texture)
{
    Mutex::AutoLock lock(GetInputLock());
    SubstanceInput* input = FindInput(name);
    if (input == nullptr || input->type != 8)
        return;
    // The image record is found by counting the type 8 inputs before this one: in the order image,
    // float, image, the last gets position 1. ResolveDependencies fills the records by
    // internalType 5, so both codes must mark the same inputs.
    size_t position = 0;
    for (SubstanceInput& other : m_Inputs)
    {
        if (&other == input)
            break;
        if (other.type == 8)
            ++position;
    }
    if (position < m_TextureInputs.size())
        m_TextureInputs[position]->texture = texture;
    SubstanceValueData v;
    v.texture = texture != nullptr ? texture->GetInstanceID() : 0;
    SendValue(name, v);
}

void ProceduralMaterial::NormalizeValue(const SubstanceInput& input, SubstanceValueData& value) const
{
    // A listed enum value is kept; another is replaced by the first entry, so with 10, 20 and 30 a
    // value of 15 becomes 10.
    if (input.type == 7 && !input.enumValues.empty())
    {
        const int wanted = int(value.scalar[0]);
        for (const SubstanceEnumItem& item : input.enumValues)
            if (item.value == wanted)
                return;
        value.scalar[0] = float(input.enumValues[0].value);
        return;
    }
    const int n = GetSubstanceComponentCount(input.internalType);
    const bool integer = IsSubstanceIntegerType(input.internalType);
    for (int i = 0; i < n; ++i)
    {
        float& c = value.scalar[i];
        if ((input.flags & kSubstanceInputClamped) != 0)
        {
            if (integer)
            {
                // Rounding comes before clamping, so the result cannot leave the limits: with 0 to
                // 10, 12.7 becomes 13 and then 10.
                const int v = TruncateHalfUp(c);
                const int lo = int(input.minimum), hi = int(input.maximum);
                c = float(v < lo ? lo : std::min(v, hi));
            }
            else
                c = c < input.minimum ? input.minimum : c > input.maximum ? input.maximum : c;
        }
        else if (integer)
            c = float(TruncateHalfUp(c));
    }
}

void ProceduralMaterial::SetInputValue(const std::string& name, const SubstanceValueData& given)
{
    Mutex::AutoLock lock(GetInputLock());
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return;
    // Normalizing works on a copy, since the caller's value is const. An image input then takes
    // only the texture ID, the others only the components of their type.
    SubstanceValueData value = given;
    NormalizeValue(*input, value);
    if (input->type == 8)
        input->value.texture.SetInstanceID(value.texture);
    else
        for (int i = 0; i < GetSubstanceComponentCount(input->internalType); ++i)
            input->value.scalar[i] = value.scalar[i];
    // Without this mark PushInputs would skip the new value, unless a forced push were pending.
    input->flags |= kSubstanceInputModified;
    if ((GetFlags() & kProceduralFixedOutputSizeAndSeed) != 0 && IsFixedInputName(name))
    {
        // PushInputs ignores these two inputs while the flag is set, so a new value needs the flag
        // gone and the kit data built again. ReleaseSubstanceData also marks the inputs for a
        // forced push, and the material is then packed alone.
        ClearFlags(kProceduralFixedOutputSizeAndSeed);
        ReleaseSubstanceData();
        std::vector<ProceduralMaterial*> alone{this};
        PackSubstances(alone);
    }
}

bool ProceduralMaterial::IsProceduralPropertyCached(const std::string& name)
{
    SubstanceInput* input = FindInput(name);
    return input != nullptr && (input->flags & kSubstanceInputCached) != 0;
}

void ProceduralMaterial::CacheProceduralProperty(const std::string& name, bool on)
{
    // The mark makes PushInputs offer the input as a hint even when its value has not changed.
    if (SubstanceInput* input = FindInput(name))
        input->flags = on ? (input->flags | kSubstanceInputCached) : (input->flags & ~uint32_t(kSubstanceInputCached));
}

void ProceduralMaterial::ClearCache()
{
    // The marks are cleared before the request is queued, so the rebuild does not find them still
    // set.
    for (SubstanceInput& input : m_Inputs)
        input.flags &= ~uint32_t(kSubstanceInputCached);
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueRebuildAndTrim(this);
}

int ProceduralMaterial::GetCacheSize() const
{
    SubstanceData* data = GetSubstanceData();
    return data != nullptr ? data->cacheSize : 4;
}

void ProceduralMaterial::SetCacheSize(int level)
{
    SubstanceData* data = GetSubstanceData();
    if (data == nullptr)
        return;
    // Level 0 works at 1, level 1 at 2, and levels 2 and 3 both at 3; a level outside that range
    // is stored as given with working level 0. Kit data can be shared, so the setting reaches each
    // material that holds it.
    static const int kWorkingLevels[4] = {1, 2, 3, 3};
    data->cacheSize = level;
    data->workingLevel = level >= 0 && level < 4 ? kWorkingLevels[level] : 0;
}

// ---- Generation ----

void ProceduralMaterial::RebuildTextures()
{
    // Reinitialize queues linking itself, so no rebuild is queued after it.
    if ((GetFlags() & kProceduralNeedsReinitialization) != 0)
    {
        Reinitialize();
        return;
    }
    // Behavior 3 uses baked texture data, which ReloadAll reloads instead of generating, so
    // nothing is queued for it while the world runs.
    if (IsWorldRunning() && GetLoadingBehavior() == 3)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueRebuild(this);
}

void ProceduralMaterial::RebuildTexturesImmediately()
{
    // This only queues the work; the wait below is what makes the call synchronous.
    RebuildTextures();
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForMaterial(this);
}

bool ProceduralMaterial::IsProcessing() const
{
    SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr && system->IsProcessing(this);
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    // The rate is in milliseconds: at 100, with the last update at 2.0, the next comes once time
    // passes 2.1. A time earlier than the last one updates at once, so a clock that restarts does
    // not stall the animation.
    if (time < m_LastAnimationTime || time > m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f)
    {
        m_LastAnimationTime = time;
        SetProceduralVector("$time", Vector4f(time, 0, 0, 0));
        RebuildTextures();
    }
}

// Pass 0 sends changed values and collects the UIDs of the textures they alter; pass 1 offers
// inputs as hints and clears the marks. The marks must survive pass 0, because pass 1 chooses by
// them. The caller holds the input lock.
void ProceduralMaterial::PushInputs(int pass, std::set<uint32_t>& altered, bool& workToDo)
{
    prockit::Handle* handle = GetKitHandle();
    const bool fixed = (GetFlags() & kProceduralFixedOutputSizeAndSeed) != 0;
    size_t imagePosition = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        // Image inputs are counted before anything is skipped, so the position keeps matching
        // m_TextureInputs when unchanged images are passed over.
        const size_t myImage = imagePosition;
        if (input.internalType == 5)
            ++imagePosition;
        if (fixed && IsFixedInputName(input.name))
            continue;
        if (pass == 0)
        {
            if ((input.flags & (kSubstanceInputModified | kSubstanceInputForcePush)) == 0)
                continue;
            int result = 0;
            if (input.internalType >= 0 && input.internalType <= 3)
                result = prockit::substanceHandlePushSetInput(handle, 0, input.internalIndex, uint32_t(input.internalType), input.value.scalar, 0);
            else if (IsSubstanceIntegerType(input.internalType))
            {
                // Scalars are stored as floats, but the type code announces integers to the kit,
                // so they are converted first.
                int32_t ints[4];
                for (int i = 0; i < 4; ++i)
                    ints[i] = int32_t(input.value.scalar[i]);
                result = prockit::substanceHandlePushSetInput(handle, 0, input.internalIndex, uint32_t(input.internalType), ints, 0);
            }
            else if (input.internalType == 5)
            {
                if (myImage >= m_TextureInputs.size())
                {
                    ErrorStringObject("failed to apply substance input image", GetInstanceID());
                    continue;
                }
                // The kit gets the address of the record's request, which ApplyTextureInput fills.
                // Records are allocated one by one, so the address stays valid when the vector of
                // pointers grows.
                result = prockit::substanceHandlePushSetInput(handle, 0, input.internalIndex, 5, &m_TextureInputs[myImage]->request, 0);
            }
            else
            {
                ErrorStringObject("unsupported substance input type", GetInstanceID());
                continue;
            }
            if (result != 0)
                ErrorStringObject("Failed to apply substance input", GetInstanceID());
            // Reached even after a failed push, which is only logged. Inputs left through continue
            // add no textures.
            altered.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
        }
        else
        {
            // A cached input is hinted in each run, a modified one only after a change.
            // kSubstanceInputNoHint suppresses the hint, but not the clearing of the mark.
            if ((input.flags & (kSubstanceInputModified | kSubstanceInputCached)) != 0)
            {
                if ((input.flags & kSubstanceInputNoHint) == 0 &&
                    prockit::substanceHandlePushSetInput(handle, prockit::kPushHint, input.internalIndex, uint32_t(input.internalType), nullptr, 0) != 0)
                    ErrorStringObject("Failed to apply substance input as hint", GetInstanceID());
                workToDo = true;
                input.flags &= ~uint32_t(kSubstanceInputModified);
            }
            // A forced push counts as work but brings no hint of its own.
            if ((input.flags & kSubstanceInputForcePush) != 0)
            {
                workToDo = true;
                input.flags &= ~uint32_t(kSubstanceInputForcePush);
            }
        }
    }
}

void ProceduralMaterial::PushOutputs(int pass, std::set<uint32_t>& altered, const std::set<uint32_t>& satisfied, bool& workToDo)
{
    // Textures that were never generated join the altered set whatever the inputs say, so a first
    // run asks for them too.
    if (pass == 0)
        for (ProceduralTexture* texture : m_ResolvedTextures)
            if (texture != nullptr && !texture->HasBeenGenerated())
            {
                altered.insert(texture->GetPackageUID());
                workToDo = true;
            }
    SubstanceSystem* system = GetSubstanceSystem();
    std::map<uint32_t, ProceduralTexture*> localTable;
    std::map<uint32_t, ProceduralTexture*>& table = system != nullptr ? system->GetOutputTable() : localTable;
    // The table is rebuilt in each pass and keyed by linked UID, which is what the kit is given;
    // altered and satisfied hold package UIDs instead.
    table.clear();
    std::vector<uint32_t> uids;
    for (ProceduralTexture* texture : m_ResolvedTextures)
        if (texture != nullptr && altered.count(texture->GetPackageUID()) != 0 && satisfied.count(texture->GetPackageUID()) == 0)
        {
            table[texture->GetLinkedUID()] = texture;
            uids.push_back(texture->GetLinkedUID());
        }
    // With no output to compute, earlier requests for work are cancelled. If the only mark is a
    // cached one and all textures exist, pass 1 sets workToDo for the hint, this resets it, and
    // StartComputation returns false.
    if (uids.empty())
    {
        altered.clear();
        workToDo = false;
        return;
    }
    const uint32_t flags = pass == 0 ? prockit::kPushOutputs : prockit::kPushOutputs | prockit::kPushHint;
    if (prockit::substanceHandlePushOutputs(GetKitHandle(), flags, uids.data(), uint32_t(uids.size()), 0) != 0)
        ErrorStringObject("Failed to apply substance texture outputs", GetInstanceID());
}

bool ProceduralMaterial::StartComputation(std::map<ProceduralTexture*, GeneratedTextureData>& outputs, Mutex* heldInputLock)
{
    // Takes over the unlocking of a lock the caller already holds. Release clears the pointer, so
    // the explicit call below and the destructor unlock it only once, and the early returns are
    // covered as well.
    struct CallerHold
    {
        Mutex* lock;
        void Release()
        {
            if (lock != nullptr)
                lock->Unlock();
            lock = nullptr;
        }
        ~CallerHold() { Release(); }
    } callerHold{heldInputLock};
    // The method returns false only when there was nothing to compute; a broken or unlinked
    // material, and one fully served by ReadOutputCache, also return true.
    if (IsBroken() || GetKitHandle() == nullptr)
        return true;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->ApplyJobMemoryBudget();
    // UIDs that end up in this set are left out of both output passes.
    std::set<uint32_t> satisfied;
    if (ReadOutputCache(satisfied))
        return true;
    std::set<uint32_t> altered;
    bool workToDo = false;
    {
        // From the pushed values to their cleared modified flags: a change made in between would
        // lose its flag.
        Mutex::AutoLock lock(GetInputLock());
        PushInputs(0, altered, workToDo);
        PushOutputs(0, altered, satisfied, workToDo);
        PushInputs(1, altered, workToDo);
        PushOutputs(1, altered, satisfied, workToDo);
    }
    // Inputs may change from here on without waiting for the computation: the marks are already
    // cleared, so a new value sets its own again for the next run.
    callerHold.Release();
    prockit::Handle* handle = GetKitHandle();
    if (workToDo)
    {
        if (prockit::substanceHandleStart(handle, 0) != 0)
            ErrorStringObject("Failed to start substance computation", GetInstanceID());
        prockit::substanceHandleFlush(handle);
        WriteOutputCache(outputs, satisfied);
        return true;
    }
    // Hints may have been pushed although no output is wanted, so the handle is flushed even when
    // nothing was started.
    prockit::substanceHandleFlush(handle);
    return false;
}

void ProceduralMaterial::ApplyTextureInput(uint32_t index, prockit::ImageRequest* image)
{
    // The kit names the input by internalIndex. Its record is found by counting the image inputs
    // before it, the order in which ResolveDependencies filled them.
    int position = -1, count = 0;
    for (const SubstanceInput& input : m_Inputs)
    {
        if (input.internalType != 5)
            continue;
        if (input.internalIndex == index)
        {
            position = count;
            break;
        }
        ++count;
    }
    if (position < 0 || position >= int(m_TextureInputs.size()) || image == nullptr)
    {
        ErrorStringObject("Failed to push Substance texture input", GetInstanceID());
        return;
    }
    TextureInput& record = *m_TextureInputs[position];
    int format;
    bool wide = false;
    // Maps the requested format to one for the working image. Requests 16 and 24 have 16-bit
    // channels: they are filled in an 8-bit image first and widened at the end.
    switch (image->format)
    {
    case 0: format = 4; break;
    case 1: format = 10; break;
    case 8: format = 3; break;
    case 9: format = 11; break;
    case 12: format = 1; break;
    case 16: format = 4; wide = true; break;
    case 17: format = 12; break;
    case 24: format = 3; wide = true; break;
    default:
        ErrorStringObject("Failed to push Substance texture input : unsupported format", GetInstanceID());
        return;
    }
    // Requests come from the kit: sides bounded so that the buffers below stay addressable.
    if (image->width == 0 || image->height == 0 || image->width > 4096 || image->height > 4096)
    {
        ErrorStringObject("Failed to push Substance texture input", GetInstanceID());
        return;
    }
    prockit::ImageRequest& stored = record.request;
    // Buffers are rebuilt only when size or format changes. A repeated request reuses them, and
    // the pixels are refreshed further down either way.
    if (stored.width != image->width || stored.height != image->height || stored.format != image->format)
    {
        stored = *image;
        // The casts lose nothing, since both sides were limited to 4096 above.
        stored.data.width = uint16_t(image->width);
        stored.data.height = uint16_t(image->height);
        stored.data.format = image->format;
        stored.data.channelOrder = 0;
        stored.data.mipCount = image->mipCount;
        record.image.SetImageSize(int(image->width), int(image->height), format);
        if (record.buffer16 != nullptr)
            ILVAR_FREE(kMemSubstance, record.buffer16);
        record.buffer16 = nullptr;
        if (wide)
        {
            // Four 16-bit channels take 8 bytes a pixel and three take 6, so the largest request,
            // 4096 by 4096 with four, needs 134217728 bytes.
            const size_t bytes = size_t(image->width) * image->height * (image->format == 16 ? 8 : 6);
            record.buffer16 = MallocAlignedWithLabel(bytes, 16, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
            if (record.buffer16 == nullptr)
            {
                stored.data.pixels = nullptr;
                ErrorStringObject("Could not allocate memory for textureInput.buffer (ApplyTextureInput)", GetInstanceID());
                return;
            }
            // The kit reads wide pixels from buffer16 and others from the image's own storage,
            // whose address is taken after SetImageSize because resizing may move it.
            stored.data.pixels = record.buffer16;
        }
        else
            stored.data.pixels = record.image.GetImageData();
    }
    // An image input without a texture is fed plain white.
    if (record.texture == nullptr)
        record.image.ClearImage(ColorRGBA32(255, 255, 255, 255));
    else
    {
        Image extracted(int(image->width), int(image->height), format);
        if (record.texture->ExtractImage(&extracted, 0))
        {
            // Rows are reversed before the copy, so 8-bit and widened requests get the same
            // orientation.
            extracted.FlipImageY();
            record.image.BlitImage(extracted);
        }
        else
        {
            ErrorStringObject("Incorrect ProceduralMaterial input", GetInstanceID());
            // Data in memory means that the extraction failed on the format; otherwise the texture
            // is not held in RAM. In both cases the input turns solid red.
            const bool inMemory = record.texture->GetRawImageData() != nullptr;
            ErrorStringObject(inMemory ? "ProceduralMaterial: Texture input is compressed in undecompressable format, you should switch it to RAW, then reimport the material"
                                       : "ProceduralMaterial: Unexpected error (Texture input is not in RAM), try a reimport",
                              record.texture->GetInstanceID());
            record.image.ClearImage(ColorRGBA32(255, 0, 0, 255));
        }
    }
    if (wide && record.buffer16 != nullptr)
    {
        // Multiplying by 257 stretches 8 bits over the full 16-bit range: 0 stays 0, 128 becomes
        // 32896 and 255 becomes 65535. The source is read by row and pixel stride, while the
        // output is packed without gaps.
        const int channels = image->format == 16 ? 4 : 3;
        const int bpp = GetBytesFromTextureFormat(format);
        uint16_t* out = static_cast<uint16_t*>(record.buffer16);
        for (int y = 0; y < int(image->height); ++y)
        {
            const uint8_t* row = record.image.GetRowPtr(y);
            for (int x = 0; x < int(image->width); ++x)
                for (int c = 0; c < channels; ++c)
                    *out++ = uint16_t(row[x * bpp + c] * 257);
        }
    }
}

void ProceduralMaterial::ReloadAll()
{
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(ClassID(ProceduralMaterial), &objects, true);
    if (objects.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    // Running jobs have to end before the upload state of their textures is reset below.
    if (system != nullptr)
        system->WaitForGeneration(nullptr);
    for (Object* object : objects)
    {
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(object);
        for (ProceduralTexture* texture : material->m_ResolvedTextures)
            if (texture != nullptr)
                texture->ResetUploadState();
        if (material->GetLoadingBehavior() == 3)
        {
            for (ProceduralTexture* texture : material->m_ResolvedTextures)
                if (texture != nullptr)
                    texture->ReloadBakedData();
        }
        else
            material->RebuildTextures();
    }
    // The second wait covers the rebuilds queued in the loop, so the caller returns to finished
    // work.
    if (system != nullptr)
    {
        ProcessorUsageScope allCores(3);
        system->WaitForGeneration(nullptr);
    }
}

void ProceduralMaterial::StopRebuilds()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->ClearQueue();
}

int ProceduralMaterial::GetSubstanceProcessorUsage()
{
    SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr ? system->GetProcessorUsage() : 1;
}

void ProceduralMaterial::SetSubstanceProcessorUsage(int usage)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetProcessorUsage(usage);
}

// ---- Life cycle ----

void ProceduralMaterial::PrepareOnLoadingThread()
{
    // Objects are looked up through the thread-safe function here. Linking is queued afterwards,
    // except for behaviors 2 and 3, since it needs the resolved archive.
    ResolveDependencies(true);
    const int behavior = GetLoadingBehavior();
    if (behavior != 2 && behavior != 3)
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->QueueLinking(this);
}

void ProceduralMaterial::CompleteLoad(int mode)
{
    Material::CompleteLoad(mode);
    SubstanceSystem* system = GetSubstanceSystem();
    // With the bit of value 2 set in mode, only registration remains. Clone passes 4 and so takes
    // this branch.
    if ((mode & 2) == 0)
    {
        ResolveDependencies(false);
        if (system != nullptr)
            system->QueueRebuild(this);
    }
    if (system != nullptr)
        system->RegisterMaterial(this);
}

void ProceduralMaterial::ResolveDependencies(bool onLoadingThread)
{
    if (m_Textures.empty())
    {
        // This method sets the broken flag but does not clear it; StartComputation returns early
        // while it is set.
        AddFlags(kProceduralBroken);
        return;
    }
    Object* packageObject = onLoadingThread ? InstanceIDToObjectThreadSafe(m_SubstancePackage.GetInstanceID())
                                            : InstanceIDToObject(m_SubstancePackage.GetInstanceID());
    m_Package = dynamic_cast<SubstanceArchive*>(packageObject);
    // A reference that no longer resolves is reset to 0. Only behavior 3 can go on without an
    // archive.
    if (m_Package == nullptr)
        m_SubstancePackage.SetInstanceID(0);
    if (m_Package == nullptr && GetLoadingBehavior() != 3)
    {
        AddFlags(kProceduralBroken);
        return;
    }
    // One record is kept per image input, in input order, and the code that finds records by
    // counting relies on this. Existing records are reused, so resolving again adds none.
    size_t imageIndex = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        if (input.internalType != 5)
            continue;
        if (imageIndex >= m_TextureInputs.size())
            m_TextureInputs.push_back(new TextureInput);
        Object* object = onLoadingThread ? InstanceIDToObjectThreadSafe(input.value.texture.GetInstanceID())
                                         : InstanceIDToObject(input.value.texture.GetInstanceID());
        Texture2D* texture = dynamic_cast<Texture2D*>(object);
        if (texture == nullptr)
            input.value.texture.SetInstanceID(0);
        m_TextureInputs[imageIndex]->texture = texture;
        ++imageIndex;
    }
    m_ResolvedTextures.resize(m_Textures.size(), nullptr);
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        Object* object = onLoadingThread ? InstanceIDToObjectThreadSafe(m_Textures[i].GetInstanceID())
                                         : InstanceIDToObject(m_Textures[i].GetInstanceID());
        ProceduralTexture* texture = dynamic_cast<ProceduralTexture*>(object);
        m_ResolvedTextures[i] = texture;
        // One missing texture marks the whole material broken, and the entries after it are not
        // resolved.
        if (texture == nullptr)
        {
            m_Textures[i].SetInstanceID(0);
            AddFlags(kProceduralBroken);
            return;
        }
        // The first material to resolve a texture becomes its owner, so a clone does not take
        // textures away from its source.
        if (texture->GetMaterial() == nullptr)
            texture->SetOwningMaterial(this);
    }
}

void ProceduralMaterial::Reinitialize()
{
    // Cleared before the early return too, so that later RebuildTextures calls do not come back
    // here.
    ClearFlags(kProceduralNeedsReinitialization);
    if (IsWorldRunning() && GetLoadingBehavior() == 3)
        return;
    // Each texture is replaced by a copy made for this material, so a clone stops writing to its
    // source's textures. A reference without a texture becomes null, and ResolveDependencies then
    // marks the material broken.
    for (PPtr<ProceduralTexture>& reference : m_Textures)
    {
        ProceduralTexture* source = reference.Deref();
        ProceduralTexture* copy = source != nullptr ? ProceduralTexture::CopyForMaterial(*source, this) : nullptr;
        reference = PPtr<ProceduralTexture>(copy);
    }
    // These pointers still name the old textures; ResolveDependencies fills in the copies.
    for (ProceduralTexture*& texture : m_ResolvedTextures)
        texture = nullptr;
    {
        Mutex::AutoLock lock(GetInputLock());
        for (SubstanceInput& input : m_Inputs)
            input.flags |= kSubstanceInputForcePush;
    }
    ResolveDependencies(false);
    if (GetLoadingBehavior() == 0)
        AddFlags(kProceduralGenerationRequested);
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueLinking(this);
}

ProceduralMaterial* ProceduralMaterial::Clone() const
{
    ProceduralMaterial* copy = dynamic_cast<ProceduralMaterial*>(Object::CreateByClassID(ClassID(ProceduralMaterial)));
    if (copy == nullptr)
        return nullptr;
    copy->Reset();
    // At this point the copy has no textures, so resolving marks it broken. SetFlags below
    // replaces the flags with the source's and must therefore come after this call.
    copy->CompleteLoad(4);
    copy->m_SubstancePackage = m_SubstancePackage;
    copy->m_Width = m_Width;
    copy->m_Height = m_Height;
    copy->m_Textures = m_Textures;
    {
        // Values are written under this lock; copying without it could mix old and new components.
        Mutex::AutoLock lock(GetInputLock());
        copy->m_Inputs = m_Inputs;
    }
    // The reinitialization flag puts off copying the textures until the first rebuild, the clone
    // flag matters when linked data is released, and clearing the fixed flag lets size and seed be
    // pushed again.
    copy->SetFlags((GetFlags() | kProceduralNeedsReinitialization | kProceduralClone) & ~uint32_t(kProceduralFixedOutputSizeAndSeed));
    copy->SetLoadingBehavior(GetLoadingBehavior());
    copy->m_AnimationUpdateRate = m_AnimationUpdateRate;
    copy->m_Hash = m_Hash;
    // Resolved again now that the references are copied; until Reinitialize runs, the textures
    // found are the source's.
    copy->ResolveDependencies(false);
    return copy;
}

void ProceduralMaterial::ReleaseSubstanceData()
{
    SubstanceData* data = GetSubstanceData();
    if (data != nullptr)
    {
        // Several materials can hold this data: the last one frees it, the others only lower the
        // count.
        if (data->referenceCount <= 1)
        {
            if (data->handle != nullptr)
                prockit::substanceHandleRelease(data->handle);
            // A clone can use the linked data stored in its archive. Freeing it here would leave
            // the archive with a dead pointer.
            const bool stored = (GetFlags() & kProceduralClone) != 0 && m_Package != nullptr && m_Package->HasStoredLinkedData() &&
                                data->linkedData == m_Package->GetStoredLinkedData();
            if (!stored)
                ILVAR_FREE(kMemSubstance, data->linkedData);
            // The block is freed through the allocator macro, which runs no destructor, so the
            // destructor is called by hand first.
            data->~SubstanceData();
            ILVAR_FREE(kMemSubstance, data);
        }
        else
            --data->referenceCount;
        SetSubstanceData(nullptr);
    }
    // The next handle starts without these values, so each input is marked to be sent again, even
    // if there was no data to release.
    Mutex::AutoLock lock(GetInputLock());
    for (SubstanceInput& input : m_Inputs)
        input.flags |= kSubstanceInputForcePush;
}

ProceduralTexture* ProceduralMaterial::GetGeneratedTexture(const std::string& name)
{
    // Emptied slots are skipped and the first texture with this name is returned, or null when
    // none matches.
    for (ProceduralTexture* texture : m_ResolvedTextures)
        if (texture != nullptr && name == texture->GetName())
            return texture;
    return nullptr;
}
