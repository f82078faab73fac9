#pragma once
// The asset that holds a procedural package's bytes (class 184), and the link step that turns a
// batch of materials into one linked block and one kit handle. The class's start-up makes the
// SubstanceSystem and its clean-up destroys it.

#include "Runtime/BaseClasses/NamedObject.h"

#include <vector>

class ProceduralMaterial;
class ProceduralTexture;
struct SubstanceInput;
namespace prockit
{
struct LinkerHandle;
}

class SubstanceArchive : public NamedObject
{
    REGISTER_DERIVED_CLASS(SubstanceArchive, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    std::vector<uint8_t>& GetPackageData() { return m_PackageData; }
    bool IsPushed() const { return m_Pushed; }
    void SetPushed(bool pushed) { m_Pushed = pushed; }
    // A copy of linked data kept for clones; false (warned) when there is one already or no memory.
    bool SaveLinkedData(const void* bytes, size_t size);
    void* GetStoredLinkedData() const { return m_StoredLinkedData; }
    bool HasStoredLinkedData() const { return m_HasStoredLinkedData; }

    static void PostInitializeClass();
    static void CleanupClass();

private:
    std::vector<uint8_t> m_PackageData;
    bool m_Pushed = false;
    void* m_StoredLinkedData = nullptr;
    bool m_HasStoredLinkedData = false;
};

// Links the materials (under the system's linking lock, or the input lock for a relink); each one
// linked shares one SubstanceData, the others are marked broken.
void PackSubstances(std::vector<ProceduralMaterial*>& materials);
bool ShuffleOutputs(prockit::LinkerHandle* linker, std::vector<ProceduralTexture*>& textures, std::vector<SubstanceInput>& inputs);

int RegisterClass_SubstanceArchive();
