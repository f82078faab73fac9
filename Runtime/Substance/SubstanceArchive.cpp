/*
 * Links the packages of one or more materials into a single block of kit data and gives those
 * materials one shared kit handle. PackSubstances drives the pass: it resets the UIDs, pushes the
 * packages, has ShuffleOutputs build outputs with the wanted channel layout, links, and then finds
 * each input's index in the new handle by UID. The linker reports renumbered UIDs through
 * OnLinkerUID, which writes to gLinkingMaterial, so that pointer must be set before a material's
 * package is pushed. A material whose package, outputs or inputs fail is flagged kProceduralBroken
 * and left out, while the others go on. The archive object holds the package bytes and, for a lone
 * clone, the linked result for reuse.
 */
#include "Runtime/Substance/SubstanceArchive.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceSystem.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// The material the linker's UID callback works on: one process-wide value for one pass (passes
// run one at a time under the linking lock or the input lock).
ProceduralMaterial* gLinkingMaterial = nullptr;

// Kind 1 reports an input and kind 0 an output. Matching uses the package's own UID, which stays
// unchanged, and the new value goes into the linked UID, so a later pass can start again from the
// original.
void OnLinkerUID(int kind, uint32_t oldUID, uint32_t newUID)
{
    ProceduralMaterial* material = gLinkingMaterial;
    if (material == nullptr)
        return;
    if (kind == 1)
    {
        for (SubstanceInput& input : material->GetInputs())
            if (input.internalIdentifier == oldUID)
                input.linkedUID = newUID;
    }
    else if (kind == 0)
    {
        for (ProceduralTexture* texture : material->GetResolvedTextures())
            if (texture != nullptr && texture->GetPackageUID() == oldUID)
                texture->SetLinkedUID(newUID);
    }
}

void MarkBroken(std::vector<ProceduralMaterial*>& materials)
{
    for (ProceduralMaterial* m : materials)
        m->AddFlags(kProceduralBroken);
}

bool IsFixedName(const std::string& name) { return name == "$outputsize" || name == "$randomseed"; }

// Inputs serialized without identifiers get them from the package itself, by kit input index.
bool RecoverIdentifiers(ProceduralMaterial& material)
{
    // The material must have a package; PackSubstances checks that before it calls this.
    SubstanceArchive* package = material.GetPackage();
    prockit::LinkerContext* context = nullptr;
    prockit::LinkerHandle* linker = nullptr;
    const void* data = nullptr;
    size_t size = 0;
    // Each step needs the one before it. A failure stops the chain with the later pointers still
    // null, which the releases at the end test for. No UID callback is set on this context, so
    // linked UIDs are not touched.
    bool ok = prockit::substanceLinkerContextInit(&context, prockit::kLinkerContextVersion, prockit::kLinkerContextValue) == 0 &&
              prockit::substanceLinkerHandleInit(&linker, context) == 0 &&
              prockit::substanceLinkerHandlePushAssemblyMemory(linker, package->GetPackageData().data(), package->GetPackageData().size()) == 0;
    // Every output is kept as a plain output so the handle lists the package's inputs.
    if (ok)
    {
        prockit::Package parsed;
        std::string error;
        prockit::ReadPackage(package->GetPackageData().data(), package->GetPackageData().size(), false, parsed, error);
        for (const prockit::PackageOutput& o : parsed.outputs)
        {
            prockit::ShuffleDescriptor d{};
            // Channel k of the new output reads channel k of the original, which passes the output
            // through unchanged.
            for (int k = 0; k < 4; ++k)
                d.channels[k] = prockit::ShuffleChannel{o.uid, k, 0.0f, 0.0f};
            uint32_t uid;
            prockit::substanceLinkerHandleCreateOutputEx(linker, &uid, prockit::kFormatRGBA8, 0, 2, &d);
            prockit::substanceLinkerHandleSelectOutputs(linker, 1, o.uid);
        }
        ok = prockit::substanceLinkerHandleLink(linker, &data, &size) == 0;
    }
    if (ok)
    {
        // internalIndex must already hold the kit's input index, because it is the only link
        // between a serialized input and its UID here.
        prockit::Handle* handle = nullptr;
        // The handle reads the linked bytes in place: they must be 4-byte aligned.
        std::vector<uint32_t> aligned((size + 3) / 4);
        // The size is rounded up to whole words: 10 bytes give (10 + 3) / 4 = 3 words, or 12
        // bytes. The copy must be made before the linker is released below.
        std::memcpy(aligned.data(), data, size);
        if (prockit::substanceHandleInit(&handle, GetSubstanceKitContext(), aligned.data(), size, nullptr) == 0)
        {
            for (SubstanceInput& input : material.GetInputs())
            {
                prockit::InputDesc desc{};
                if (prockit::substanceHandleGetInputDesc(handle, input.internalIndex, &desc) == 0)
                    input.internalIdentifier = desc.uid;
            }
            // The handle reads from the aligned buffer, so it has to go before that buffer leaves
            // scope.
            prockit::substanceHandleRelease(handle);
        }
    }
    // The linker was created from the context and is released first.
    if (linker != nullptr)
        prockit::substanceLinkerHandleRelease(linker);
    if (context != nullptr)
        prockit::substanceLinkerContextRelease(context);
    if (!ok)
    {
        ErrorStringObject("Failed to initialize substance linker", material.GetInstanceID());
        material.AddFlags(kProceduralBroken);
    }
    return ok;
}
} // namespace

template<class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PackageData, "m_PackageData");
    transfer.Align();
}

// The substance system is created and destroyed with this class's registration. Destructors of
// archives and textures test GetSubstanceSystem for null before they unregister.
void SubstanceArchive::PostInitializeClass() { CreateSubstanceSystem(); }
void SubstanceArchive::CleanupClass() { DestroySubstanceSystem(); }

IMPLEMENT_CLASS_FULL(SubstanceArchive, &ProduceObject<SubstanceArchive>, false, nullptr, &SubstanceArchive::PostInitializeClass,
                     &SubstanceArchive::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive)

SubstanceArchive::SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

SubstanceArchive::~SubstanceArchive()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->UnregisterPackage(this);
    // The archive owns this block. A SubstanceData record of a lone clone may point at it without
    // owning it, so such a record must not be used after the archive is gone.
    if (m_StoredLinkedData != nullptr)
        ILVAR_FREE(kMemSubstance, m_StoredLinkedData);
}

// Copies the bytes, so the caller keeps ownership of its own. A second save is refused, as records
// may already point at the first copy; on false, PackSubstances makes a private copy instead.
bool SubstanceArchive::SaveLinkedData(const void* bytes, size_t size)
{
    if (m_HasStoredLinkedData)
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    void* copy = MallocAlignedWithLabel(size, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (copy == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    std::memcpy(copy, bytes, size);
    m_StoredLinkedData = copy;
    m_HasStoredLinkedData = true;
    return true;
}

// Replaces each texture's package output with a new linker output whose four channels are picked
// here. Linked UIDs must hold the source outputs on entry and name the new outputs on return.
// False means that the linker refused an output; textures handled before it keep their new UIDs.
bool ShuffleOutputs(prockit::LinkerHandle* linker, std::vector<ProceduralTexture*>& textures, std::vector<SubstanceInput>& inputs)
{
    for (ProceduralTexture* texture : textures)
    {
        if (texture == nullptr)
            continue;
        // Saved before SetLinkedUID overwrites it, because PackSubstances selects outputs by this
        // source UID later.
        texture->SetShuffleSourceUID(texture->GetLinkedUID());
        // Cleared here and rebuilt from the inputs at the end of the loop body, so a flag from an
        // earlier pass does not linger.
        texture->SetStateFlag(ProceduralTexture::kAltered, false);
        const uint32_t source = texture->GetShuffleSourceUID();
        enum { R, G, B, A };
        prockit::ShuffleChannel channels[4]; // by colour: red, green, blue, alpha
        uint32_t levelsSet = 0;
        ProceduralTexture* alphaTexture = nullptr;
        switch (texture->GetLightmapFormat())
        {
        case 3:
            // Red, green and blue all read source channel 1, and alpha reads channel 0. Case 4
            // below keeps channels 0 to 3 in their own places.
            channels[R] = channels[G] = channels[B] = prockit::ShuffleChannel{source, 1, 1.0f, 0.0f};
            channels[A] = prockit::ShuffleChannel{source, 0, 0.0f, 1.0f};
            levelsSet = 1;
            break;
        case 4:
            channels[R] = prockit::ShuffleChannel{source, 0, 0.0f, 1.0f};
            channels[G] = prockit::ShuffleChannel{source, 1, 1.0f, 0.0f};
            channels[B] = prockit::ShuffleChannel{source, 2, 0.0f, 1.0f};
            channels[A] = prockit::ShuffleChannel{source, 3, 0.0f, 1.0f};
            levelsSet = 1;
            break;
        default:
            channels[R] = prockit::ShuffleChannel{source, 0, 0.0f, 0.0f};
            channels[G] = prockit::ShuffleChannel{source, 1, 0.0f, 0.0f};
            channels[B] = prockit::ShuffleChannel{source, 2, 0.0f, 0.0f};
            // Type 5 takes its alpha from channel 0 of the source, other types from channel 3.
            channels[A] = prockit::ShuffleChannel{source, texture->GetType() == 5 ? 0 : 3, 0.0f, 0.0f};
            // The first other texture of the requested type supplies alpha through its channel 0.
            // If there is none, the alpha chosen above stays.
            if (texture->GetAlphaSource() != 0)
                for (ProceduralTexture* other : textures)
                    if (other != nullptr && other != texture && other->GetType() == texture->GetAlphaSource())
                    {
                        alphaTexture = other;
                        channels[A] = prockit::ShuffleChannel{other->GetLinkedUID(), 0, 0.0f, 0.0f};
                        break;
                    }
            break;
        }
        prockit::ShuffleDescriptor descriptor{};
        const bool alphaFirst = texture->GetTextureFormat() == 5;
        // Format 5 stores alpha first. By default its four slots read source channels 3, 0, 1, 2,
        // while format 33 reads 0, 1, 2, 3.
        const int order[4] = {alphaFirst ? A : R, alphaFirst ? R : G, alphaFirst ? G : B, alphaFirst ? B : A};
        for (int k = 0; k < 4; ++k)
            descriptor.channels[k] = channels[order[k]];
        descriptor.levelsSet = levelsSet;
        uint32_t uid = 0;
        if (prockit::substanceLinkerHandleCreateOutputEx(linker, &uid, ProceduralTexture::GetKitFormatCode(texture->GetTextureFormat()), 0, 2,
                                                         &descriptor) != 0)
            return false;
        texture->SetLinkedUID(uid);
        // An input that alters the alpha texture now alters this one too, so this texture's UID is
        // added to that input's set. Without it, a change to such an input would not be linked to
        // this output.
        for (SubstanceInput& input : inputs)
        {
            if (input.alteredTexturesUID.count(texture->GetPackageUID()) != 0)
                texture->SetStateFlag(ProceduralTexture::kAltered, true);
            if (alphaTexture != nullptr && input.alteredTexturesUID.count(alphaTexture->GetPackageUID()) != 0)
            {
                input.alteredTexturesUID.insert(texture->GetPackageUID());
                texture->SetStateFlag(ProceduralTexture::kAltered, true);
            }
        }
    }
    return true;
}

// On success the linked materials share one SubstanceData whose referenceCount equals the number
// of materials that took it. Failures are reported through the broken flag and the log, not
// through a return value.
void PackSubstances(std::vector<ProceduralMaterial*>& materials)
{
    if (materials.empty())
        return;
    prockit::LinkerContext* context = nullptr;
    prockit::LinkerHandle* linker = nullptr;
    // The callback is registered before any package is pushed, so that UID changes are not missed.
    // On failure either pointer may still be null, hence the tests before release.
    if (prockit::substanceLinkerContextInit(&context, prockit::kLinkerContextVersion, prockit::kLinkerContextValue) != 0 ||
        prockit::substanceLinkerContextSetCallback(context, prockit::kLinkerSlotUID, reinterpret_cast<void*>(&OnLinkerUID)) != 0 ||
        prockit::substanceLinkerHandleInit(&linker, context) != 0)
    {
        ErrorString("Failed to initialize substance linker");
        MarkBroken(materials);
        if (linker != nullptr)
            prockit::substanceLinkerHandleRelease(linker);
        if (context != nullptr)
            prockit::substanceLinkerContextRelease(context);
        return;
    }
    auto releaseLinker = [&]() {
        prockit::substanceLinkerHandleRelease(linker);
        prockit::substanceLinkerContextRelease(context);
        linker = nullptr;
        context = nullptr;
    };
    // The pushed mark means "already in this linker". It has to be cleared on each way out once
    // packages have been pushed, or the next pass would skip the push into its new linker.
    auto clearPushed = [&]() {
        for (ProceduralMaterial* m : materials)
            if (m->GetPackage() != nullptr)
                m->GetPackage()->SetPushed(false);
    };

    std::vector<ProceduralMaterial*> linked;
    for (ProceduralMaterial* material : materials)
    {
        if (material->IsBroken())
            continue;
        SubstanceArchive* package = material->GetPackage();
        if (package == nullptr)
        {
            material->AddFlags(kProceduralBroken);
            continue;
        }
        // Set before the push and the shuffle, because the callback writes new UIDs into this
        // material during linker calls.
        gLinkingMaterial = material;
        // Undoes the linked UIDs of an earlier pass. The callback then overwrites those that the
        // linker renumbers.
        for (ProceduralTexture* texture : material->GetResolvedTextures())
            if (texture != nullptr)
                texture->SetLinkedUID(texture->GetPackageUID());
        std::vector<SubstanceInput>& inputs = material->GetInputs();
        // The first input stands for the whole list: an identifier of 0 there means that none were
        // serialized.
        if (!inputs.empty() && inputs[0].internalIdentifier == 0 && !RecoverIdentifiers(*material))
            continue;
        for (SubstanceInput& input : inputs)
            input.linkedUID = input.internalIdentifier;
        // Materials can share a package, which is pushed once for the whole pass.
        if (!package->IsPushed())
        {
            if (prockit::substanceLinkerHandlePushAssemblyMemory(linker, package->GetPackageData().data(), package->GetPackageData().size()) != 0)
            {
                ErrorStringObject(Format("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory): package \"%s\" could not be read",
                                         package->GetName()),
                                  material->GetInstanceID());
                material->AddFlags(kProceduralBroken);
                continue;
            }
            package->SetPushed(true);
        }
        if (!ShuffleOutputs(linker, material->GetResolvedTextures(), inputs))
        {
            ErrorStringObject("Failed to pack substance (ShuffleOutputs)", material->GetInstanceID());
            material->AddFlags(kProceduralBroken);
            continue;
        }
        // Output size and random seed become constants in the linked data. The handle may then no
        // longer list them as inputs, which the completeness check further down allows for.
        if ((material->GetFlags() & kProceduralFixedOutputSizeAndSeed) != 0)
            for (SubstanceInput& input : inputs)
            {
                if (!IsFixedName(input.name))
                    continue;
                int32_t value[4];
                // The linker receives these values as integers, so any fraction is cut off.
                for (int k = 0; k < 4; ++k)
                    value[k] = int32_t(input.value.scalar[k]);
                if (prockit::substanceLinkerHandleSetConstantInput(linker, input.linkedUID, value) != 0)
                    break;
            }
        linked.push_back(material);
    }
    // With no current material, the callback ignores reports from the select and link calls that
    // follow.
    gLinkingMaterial = nullptr;

    if (!linked.empty())
    {
        if (prockit::substanceLinkerHandleSelectOutputs(linker, 2, 0) != 0)
        {
            ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
            MarkBroken(linked);
            clearPushed();
            releaseLinker();
            return;
        }
        // Walking backwards makes the erase harmless: removing index 1 of 3 moves the old index 2
        // down, and that one has been handled already.
        for (size_t i = linked.size(); i-- > 0;)
        {
            ProceduralMaterial* material = linked[i];
            for (ProceduralTexture* texture : material->GetResolvedTextures())
                if (texture != nullptr && prockit::substanceLinkerHandleSelectOutputs(linker, 1, texture->GetShuffleSourceUID()) != 0)
                {
                    ErrorStringObject("Failed to pack substance (Substance_Linker_Select_Select)", material->GetInstanceID());
                    material->AddFlags(kProceduralBroken);
                    linked.erase(linked.begin() + i);
                    break;
                }
        }
    }
    if (linked.empty())
    {
        clearPushed();
        releaseLinker();
        return;
    }

    // Raw aligned memory with placement new, so the record needs an explicit destructor call
    // before it is freed, as at the end of this function.
    void* record = MallocAlignedWithLabel(sizeof(SubstanceData), 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (record == nullptr)
    {
        ErrorString("Could not allocate memory for Substance data (PackSubstances)");
        MarkBroken(linked);
        clearPushed();
        releaseLinker();
        return;
    }
    SubstanceData* data = new (record) SubstanceData();

    ProceduralMaterial* first = linked[0];
    // Linked data can be kept on the package only when it holds this one clone and nothing else.
    // The next lone clone of that package then reuses the stored bytes instead of linking.
    const bool singleClone = linked.size() == 1 && (first->GetFlags() & kProceduralClone) != 0;
    SubstanceArchive* firstPackage = first->GetPackage();
    size_t size = 0;
    bool ok = true;
    if (singleClone && firstPackage->HasStoredLinkedData())
        data->linkedData = firstPackage->GetStoredLinkedData();
    else
    {
        const void* bytes = nullptr;
        // The linked bytes belong to the linker, so both paths below copy them before
        // releaseLinker runs.
        if (prockit::substanceLinkerHandleLink(linker, &bytes, &size) != 0)
        {
            ErrorStringObject("Failed to pack substances (substanceLinkerHandleLink)", first->GetInstanceID());
            MarkBroken(linked);
            ok = false;
        }
        else if (singleClone && firstPackage->SaveLinkedData(bytes, size))
            data->linkedData = firstPackage->GetStoredLinkedData();
        else
        {
            if (singleClone)
                WarningString(Format("Failed to save SBSBIN data for material %s", first->GetName()));
            // Reached for a group, for a single material that is not a clone, or when the package
            // could not store its copy. The record owns this block.
            data->linkedData = MallocAlignedWithLabel(size, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
            if (data->linkedData == nullptr)
            {
                ErrorString("Could not allocate memory for Substance linked data");
                MarkBroken(linked);
                ok = false;
            }
            else
                std::memcpy(data->linkedData, bytes, size);
        }
    }
    clearPushed();
    releaseLinker();

    // The handle reads linkedData in place, so the block must stay allocated for as long as the
    // handle exists.
    if (ok && prockit::substanceHandleInit(&data->handle, GetSubstanceKitContext(), data->linkedData, size, nullptr) != 0)
    {
        ErrorStringObject("Failed to pack substances (substanceHandleInit)", first->GetInstanceID());
        MarkBroken(linked);
        data->handle = nullptr;
        ok = false;
    }
    if (ok)
        for (ProceduralMaterial* material : linked)
        {
            bool complete = true;
            const bool fixed = (material->GetFlags() & kProceduralFixedOutputSizeAndSeed) != 0;
            for (SubstanceInput& input : material->GetInputs())
            {
                // The value -1 marks an input as not found. The search below asks for index 0, 1,
                // 2 and so on until the kit reports an error, which means the index is past the
                // last input.
                input.internalIndex = uint32_t(-1);
                prockit::InputDesc desc{};
                for (uint32_t index = 0; prockit::substanceHandleGetInputDesc(data->handle, index, &desc) == 0; ++index)
                    if (desc.uid == input.linkedUID)
                    {
                        input.internalIndex = index;
                        break;
                    }
                // A fixed output size or seed may be missing because it was turned into a
                // constant; its index then stays -1. Any other missing input makes the material
                // incomplete.
                if (input.internalIndex == uint32_t(-1) && !(fixed && IsFixedName(input.name)))
                    complete = false;
            }
            if (!complete)
            {
                ErrorStringObject("Failed to pack substances (SubstanceInputDesc)", material->GetInstanceID());
                material->AddFlags(kProceduralBroken);
                continue;
            }
            // Materials that passed share the record even if others in the group did not.
            material->SetSubstanceData(data);
            ++data->referenceCount;
        }
    // Nobody took the record, either because an earlier step failed or because no material was
    // complete. The handle goes first, since it reads from linkedData.
    if (data->referenceCount == 0)
    {
        if (data->handle != nullptr)
            prockit::substanceHandleRelease(data->handle);
        // Bytes stored on the package belong to the archive and must not be freed here, or its
        // destructor would free them a second time.
        if (data->linkedData != nullptr && !(firstPackage->HasStoredLinkedData() && data->linkedData == firstPackage->GetStoredLinkedData()))
            ILVAR_FREE(kMemSubstance, data->linkedData);
        data->~SubstanceData();
        ILVAR_FREE(kMemSubstance, record);
    }
}
