#pragma once
// A material whose textures the procedural-texture kit computes from a package and named inputs
// (class 185). Every change goes through the SubstanceSystem, whose worker links the material,
// pushes the inputs and outputs and runs the computation.
//
// Threads: input values are read and written under the process-wide input lock (main thread,
// worker, loading thread); StartComputation, PushInputs, PushOutputs and ApplyTextureInput run on
// the worker; everything else on the main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Substance/SubstanceTypes.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class ProceduralTexture;
class SubstanceArchive;
class Texture2D;
class Mutex;

struct Hash128
{
    uint8_t bytes[16] = {};
    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    bool operator==(const Hash128& o) const;
};

struct SubstanceValue
{
    float scalar[4] = {0, 0, 0, 0};
    PPtr<Texture2D> texture;
    static const char* GetTypeString() { return "SubstanceValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceEnumItem
{
    int value = 0;
    std::string text;
    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNoHint = 0x1,
    kSubstanceInputModified = 0x2,
    kSubstanceInputCached = 0x4,
    kSubstanceInputForcePush = 0x8,
    kSubstanceInputClamped = 0x10,
};

struct SubstanceInput
{
    std::string name;
    std::string label;
    std::string group;
    int type = 1;
    SubstanceValue value;
    int internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t linkedUID = 0; // not serialized
    float minimum = -3.4028235e38f;
    float maximum = 3.4028235e38f;
    float step = 0.0f;
    std::vector<SubstanceEnumItem> enumValues;
    uint32_t flags = kSubstanceInputForcePush;
    std::set<uint32_t> alteredTexturesUID;
    static const char* GetTypeString() { return "SubstanceInput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

enum ProceduralMaterialFlags : uint32_t
{
    kProceduralGenerateAtLoadLegacy = 0x1,
    kProceduralAnimated = 0x4,
    kProceduralNeedsReinitialization = 0x8,
    kProceduralFixedOutputSizeAndSeed = 0x20,
    kProceduralGenerationRequested = 0x40,
    kProceduralClone = 0x80,
    kProceduralBroken = 0x800,
    kProceduralReadable = 0x1000,
};

// The components an internal type carries (1 to 4; 0 for image and unsupported types).
int GetSubstanceComponentCount(int internalType);
bool IsSubstanceIntegerType(int internalType);

class ProceduralMaterial : public Material
{
    REGISTER_DERIVED_CLASS(ProceduralMaterial, Material)
    DECLARE_OBJECT_SERIALIZE()
public:
    ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    void CompleteLoad(int mode) override;
    void PrepareOnLoadingThread() override;
    Material* CreateInstantiatedCopy() const override { return Clone(); }

    // The process-wide input lock (made with the class).
    static Mutex& GetInputLock();

    // Input access by exact name; a missing name does nothing or answers 0, false, zeros, -1, null.
    bool HasProceduralProperty(const std::string& name);
    float GetProceduralFloat(const std::string& name);
    bool GetProceduralBoolean(const std::string& name);
    Vector4f GetProceduralVector(const std::string& name);
    ColorRGBAf GetProceduralColor(const std::string& name);
    int GetProceduralEnum(const std::string& name);
    Texture2D* GetProceduralTexture(const std::string& name);
    void SetProceduralFloat(const std::string& name, float x);
    void SetProceduralBoolean(const std::string& name, bool b);
    void SetProceduralVector(const std::string& name, const Vector4f& v);
    void SetProceduralColor(const std::string& name, const ColorRGBAf& c);
    void SetProceduralEnum(const std::string& name, int index);
    void SetProceduralTexture(const std::string& name, Texture2D* texture);
    // Stores a value directly (system and link step), normalized; sets the modified flag.
    void SetInputValue(const std::string& name, const SubstanceValueData& value);
    bool IsProceduralPropertyCached(const std::string& name);
    void CacheProceduralProperty(const std::string& name, bool on);
    void ClearCache();
    int GetCacheSize() const;
    void SetCacheSize(int level);

    void RebuildTextures();
    void RebuildTexturesImmediately();
    bool IsProcessing() const;
    void UpdateAnimation(float time);
    // Worker: pushes inputs and outputs, computes, fills the outputs; true to hand the job back.
    // heldInputLock: the caller's hold of the input lock (taken before it stored the job's
    // changes), given back once the inputs and outputs are pushed, before the kit computes.
    bool StartComputation(std::map<ProceduralTexture*, GeneratedTextureData>& outputs, Mutex* heldInputLock = nullptr);
    void ApplyTextureInput(uint32_t index, prockit::ImageRequest* image);
    // The request pushed as the value of the image input at that position among image inputs
    // (its pixels are what the kit reads); null when there is none.
    const prockit::ImageRequest* GetStoredImageRequest(size_t position) const
    {
        return position < m_TextureInputs.size() ? &m_TextureInputs[position]->request : nullptr;
    }
    static void ReloadAll();
    static void StopRebuilds();
    static int GetSubstanceProcessorUsage();
    static void SetSubstanceProcessorUsage(int usage);
    static bool IsSupported() { return true; }

    void ResolveDependencies(bool onLoadingThread);
    void Reinitialize();
    ProceduralMaterial* Clone() const;
    void ReleaseSubstanceData();
    // A resolved texture is being destroyed: its slot becomes null.
    void ForgetTexture(ProceduralTexture* texture);
    // A texture being destroyed leaves the slots of every material that still exists.
    static void ForgetTextureEverywhere(ProceduralTexture* texture);
    // Whether the material still exists (a pointer kept by a texture may outlive it).
    static bool IsAlive(const ProceduralMaterial* material);

    // Disk cache and presets.
    bool ReadOutputCache(std::set<uint32_t>& satisfied);
    void WriteOutputCache(const std::map<ProceduralTexture*, GeneratedTextureData>& outputs, const std::set<uint32_t>& satisfied);
    std::string GetCacheFolder();
    std::string GetPresetText();
    bool SetPresetText(const std::string& text);
    ProceduralTexture* GetGeneratedTexture(const std::string& name);

    // State.
    uint32_t GetFlags() const { return m_Flags.load(std::memory_order_acquire); }
    void SetFlags(uint32_t flags) { m_Flags.store(flags, std::memory_order_release); }
    void AddFlags(uint32_t flags) { m_Flags.fetch_or(flags, std::memory_order_acq_rel); }
    void ClearFlags(uint32_t flags) { m_Flags.fetch_and(~flags, std::memory_order_acq_rel); }
    bool IsBroken() const { return (GetFlags() & kProceduralBroken) != 0; }
    int GetLoadingBehavior() const { return m_LoadingBehavior.load(std::memory_order_acquire); }
    void SetLoadingBehavior(int behavior) { m_LoadingBehavior.store(behavior, std::memory_order_release); }
    int GetGeneration() const { return m_Generation; }
    SubstanceData* GetSubstanceData() const { return m_SubstanceData.load(std::memory_order_acquire); }
    void SetSubstanceData(SubstanceData* data) { m_SubstanceData.store(data, std::memory_order_release); }
    prockit::Handle* GetKitHandle() const;
    SubstanceArchive* GetPackage() const { return m_Package; }
    void SetPackage(SubstanceArchive* archive);
    std::vector<SubstanceInput>& GetInputs() { return m_Inputs; }
    std::vector<ProceduralTexture*>& GetResolvedTextures() { return m_ResolvedTextures; }
    std::vector<PPtr<ProceduralTexture>>& GetTextureReferences() { return m_Textures; }
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int rate) { m_AnimationUpdateRate = rate; }
    Hash128& GetHash() { return m_Hash; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    void SetSize(int width, int height) { m_Width = width; m_Height = height; }

    static void InitializeClass();
    static void CleanupClass();

private:
    struct TextureInput
    {
        Texture2D* texture = nullptr;
        Image image;
        prockit::ImageRequest request{};
        void* buffer16 = nullptr;
    };
    SubstanceInput* FindInput(const std::string& name);
    void NormalizeValue(const SubstanceInput& input, SubstanceValueData& value) const;
    void SendValue(const std::string& name, const SubstanceValueData& value);
    void PushInputs(int pass, std::set<uint32_t>& altered, bool& workToDo);
    void PushOutputs(int pass, std::set<uint32_t>& altered, const std::set<uint32_t>& satisfied, bool& workToDo);
    void FreeTextureInputs();

    PPtr<SubstanceArchive> m_SubstancePackage;
    SubstanceArchive* m_Package = nullptr;
    std::atomic<SubstanceData*> m_SubstanceData{nullptr};
    int m_Width = 9;
    int m_Height = 9;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    std::vector<ProceduralTexture*> m_ResolvedTextures;
    std::vector<SubstanceInput> m_Inputs;
    Hash128 m_Hash;
    std::vector<TextureInput*> m_TextureInputs;
    int m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;
    std::atomic<uint32_t> m_Flags{0};
    std::atomic<int> m_LoadingBehavior{1};
    int m_Generation = 0;
};

int RegisterClass_ProceduralMaterial();

// One accepted line of a preset text.
struct SubstancePresetValue
{
    std::string name;
    float value[4] = {0, 0, 0, 0};
};
// The values of a preset text, in line order; false (nothing taken) when its first line lacks
// formatversion="1.0". internalTypeOf answers an input's internal type, or -1 for no such input.
bool ParseSubstancePreset(const std::string& text, const std::function<int(const std::string&)>& internalTypeOf,
                          std::vector<SubstancePresetValue>& values);
// A cache file's first 16 bytes (record and byte count): true, with the record and the count,
// when they describe exactly the file's remaining bytes for an output of that texture format.
bool ReadSubstanceCacheRecord(const uint8_t header[16], int64_t fileLength, int textureFormat, GeneratedTextureData& data, uint32_t& byteCount);
