/*
 * Carries graphics handles between managed and native code: object arrays, render buffers, compute
 * buffers and property blocks. A render buffer makes a round trip. MakeManagedRenderBuffer packs a
 * texture's instance ID with a surface ID, and ResolveManagedRenderBuffer later turns that pair
 * back into a surface. Both refresh the texture's table entry through CurrentSurfaceIDs first, so
 * an ID taken before the texture's surfaces changed no longer matches. The table, the ID counter
 * and the last pass record are plain statics without a lock.
 */
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <map>

LastSetPassRecord& LastSetPass()
{
    static LastSetPassRecord record;
    return record;
}

ScriptingArrayPtr ReferencesToManagedArray(const std::vector<SInt32>& instanceIDs, int classID)
{
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().ClassIDToScriptingClass(classID), instanceIDs.size());
    for (size_t i = 0; i < instanceIDs.size(); ++i)
    {
        // ID 0 is an empty reference and skips the lookup. The slot is still written, so element i
        // of the array always belongs to instanceIDs[i].
        Object* object = instanceIDs[i] != 0 ? InstanceIDToObject(instanceIDs[i]) : nullptr;
        SetScriptingArrayObject(array, i, GetManagedWrapper(object));
    }
    return array;
}

ScriptingArrayPtr ObjectsToManagedArray(Object* const* objects, size_t count, int classID)
{
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().ClassIDToScriptingClass(classID), count);
    for (size_t i = 0; i < count; ++i)
        SetScriptingArrayObject(array, i, GetManagedWrapper(objects[i]));
    return array;
}

namespace
{
namespace GraphicsBindingConversions
{
// The IDs handed out for the surfaces of each render texture, by its instance ID.
struct SurfaceIDs
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    SInt32 colorID = 0;
    SInt32 depthID = 0;
};
std::map<SInt32, SurfaceIDs>& SurfaceIDTable()
{
    static std::map<SInt32, SurfaceIDs> table;
    return table;
}
SInt32 gNextSurfaceID = 1;

// The entry of the texture with IDs for its current surfaces (new ones for surfaces it did not have).
SurfaceIDs& CurrentSurfaceIDs(RenderTexture& texture)
{
    SurfaceIDs& ids = SurfaceIDTable()[texture.GetInstanceID()];
    RenderSurfaceBase* color = texture.GetColorSurfaceHandle().object;
    RenderSurfaceBase* depth = texture.GetDepthSurfaceHandle().object;
    // A changed surface pointer or a missing ID brings a new number. If colour got 1 and depth 2,
    // a replaced colour surface gets 3 while depth keeps 2. A null surface sets its ID to 0 and
    // uses up no number.
    if (ids.color != color || ids.colorID == 0)
    {
        ids.color = color;
        ids.colorID = color != nullptr ? gNextSurfaceID++ : 0;
    }
    if (ids.depth != depth || ids.depthID == 0)
    {
        ids.depth = depth;
        ids.depthID = depth != nullptr ? gNextSurfaceID++ : 0;
    }
    return ids;
}
} // namespace GraphicsBindingConversions
} // namespace

ManagedRenderBuffer MakeManagedRenderBuffer(RenderTexture* texture, bool depth)
{
    if (texture == nullptr)
        return ManagedRenderBuffer{0, nullptr};
    // The surfaces must exist before their IDs are read, otherwise an uncreated texture would
    // yield surface ID 0, which means no surface.
    if (!texture->IsCreated())
        texture->Create();
    const GraphicsBindingConversions::SurfaceIDs& ids = GraphicsBindingConversions::CurrentSurfaceIDs(*texture);
    return ManagedRenderBuffer{texture->GetInstanceID(), reinterpret_cast<void*>(uintptr_t(UInt32(depth ? ids.depthID : ids.colorID)))};
}

bool ResolveManagedRenderBuffer(const ManagedRenderBuffer& buffer, RenderSurfaceHandle& surface, RenderTexture*& owner)
{
    surface = RenderSurfaceHandle();
    owner = nullptr;
    if (buffer.renderTextureInstanceID == 0)
    {
        surface.object = static_cast<RenderSurfaceBase*>(buffer.bufferPtr);
        return true;
    }
    const uintptr_t word = reinterpret_cast<uintptr_t>(buffer.bufferPtr);
    RenderTexture* texture = dynamic_cast<RenderTexture*>(InstanceIDToObject(buffer.renderTextureInstanceID));
    // Word 0 is accepted without a surface. The owner is null here if the texture no longer
    // exists, so a true result does not promise an owner.
    if (word == 0)
    {
        owner = texture;
        return true;
    }
    // The range test comes before the narrowing cast: on a 64-bit platform 0x100000001 would
    // otherwise become ID 1 and match a real surface. Since word is not 0 here, it cannot match
    // the ID 0 of an absent surface either.
    if (texture != nullptr && word <= 0x7FFFFFFFu)
    {
        const SInt32 surfaceID = SInt32(word);
        const GraphicsBindingConversions::SurfaceIDs& ids = GraphicsBindingConversions::CurrentSurfaceIDs(*texture);
        if (surfaceID == ids.colorID || surfaceID == ids.depthID)
        {
            surface.object = surfaceID == ids.colorID ? ids.color : ids.depth;
            owner = texture;
            return true;
        }
    }
    ScriptError("RenderBuffer is no longer a surface of its render texture (released or recreated)");
    return false;
}

void ScriptError(const std::string& message, int instanceID)
{
    LogMessage(message, 0, "", 0, kError, instanceID, 0);
}

void ScriptWarning(const std::string& message, int instanceID)
{
    LogMessage(message, 0, "", 0, kScriptingWarning, instanceID, 0);
}

ComputeBuffer* ManagedComputeBuffer(ScriptingObjectPtr buffer)
{
    if (buffer == nullptr)
        return nullptr;
    // The native pointer is the first field after the managed object header, so it is read at that
    // fixed offset; a field placed before it in the managed class would break this.
    return *reinterpret_cast<ComputeBuffer**>(reinterpret_cast<char*>(buffer) + kManagedObjectHeaderSize);
}

ComputeBuffer& ManagedComputeBufferOrThrow(ScriptingObjectPtr buffer)
{
    ComputeBuffer* native = ManagedComputeBuffer(buffer);
    if (native == nullptr)
        ThrowNullReferenceForMissingObject();
    return *native;
}

const ScriptPropertyBlock* ManagedPropertyBlock(ScriptingObjectPtr block)
{
    if (block == nullptr)
        return nullptr;
    return *reinterpret_cast<ScriptPropertyBlock* const*>(reinterpret_cast<const char*>(block) + kManagedObjectHeaderSize);
}
