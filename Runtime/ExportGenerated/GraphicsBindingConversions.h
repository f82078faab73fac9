#pragma once
// The typed conversions every graphics binding shares: a managed engine object to the engine object
// of one class (the nullable form gives null for a null, destroyed or wrongly typed object; the
// throwing form raises NullReferenceException with an empty message instead), lists of references
// to managed arrays, the record list mesh combining takes, and the last material pass a script set
// up. Main thread only.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/ExportGenerated/DisplayBindings.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <string>
#include <vector>

class Camera;
class ChannelAssigns;
class ComputeBuffer;
class Cubemap;
class Flare;
class Light;
class Material;
class Mesh;
class RenderTexture;
class Shader;
class Texture;
class Texture2D;
class Texture3D;

#define ILVAR_GRAPHICS_CONVERSION(CLASS)                                                                                              \
    inline CLASS* ManagedObjectTo##CLASS(ScriptingObjectPtr object) { return ScriptingObjectToObject<CLASS>(object); }                \
    inline CLASS& ManagedObjectTo##CLASS##OrThrow(ScriptingObjectPtr object) { return ScriptingObjectToReference<CLASS>(object); }

// A binding unit states the forms it uses (ManagedObjectToMesh, ManagedObjectToMeshOrThrow...)
// where the class is complete.

// One piece of a mesh combination; the default record has lightmap tiling offset (1, 1, 0, 0) and
// every other field zero.
typedef CombineInstance CombineInstanceRecord;
typedef std::vector<CombineInstanceRecord> CombineInstanceRecordList;
// Keeps the first records and appends default ones.
inline void ResizeCombineInstanceRecords(CombineInstanceRecordList& list, size_t count)
{
    list.resize(count, CombineInstanceRecord());
}

// The shader and channel set of the last material pass a script activated (shader 0: none yet).
struct LastSetPassRecord
{
    SInt32 shaderInstanceID = 0;
    const ChannelAssigns* channels = nullptr;
};
LastSetPassRecord& LastSetPass();

// A managed array of the class ID's managed class holding the wrapper of each dereferenced object,
// null where a reference does not resolve.
ScriptingArrayPtr ReferencesToManagedArray(const std::vector<SInt32>& instanceIDs, int classID);
template<class T>
ScriptingArrayPtr ReferencesToManagedArray(const std::vector<PPtr<T>>& references, int classID)
{
    std::vector<SInt32> ids;
    ids.reserve(references.size());
    for (const PPtr<T>& reference : references)
        ids.push_back(reference.GetInstanceID());
    return ReferencesToManagedArray(ids, classID);
}
// The same over plain engine pointers (null elements stay null).
ScriptingArrayPtr ObjectsToManagedArray(Object* const* objects, size_t count, int classID);

// n equal light pointers.
inline std::vector<Light*> MakeLightList(size_t count, Light* light)
{
    return std::vector<Light*>(count, light);
}

// A managed RenderBuffer (DisplayBindings.h): the owning render texture's instance ID and, for a
// render texture, a surface ID in the second word (0 for no surface; IDs are handed out per surface
// and never reused in a run). With instance ID 0 the second word is a screen's surface handle as
// the display list hands it out (0: the main screen).
struct RenderSurfaceHandle;
struct ScriptPropertyBlock;
// The buffer of the texture's current colour (or depth) surface; (0, 0) for null.
ManagedRenderBuffer MakeManagedRenderBuffer(RenderTexture* texture, bool depth);
// The surface and its owner (null owner for the screen); false, with an error logged, for a
// surface that is no longer its texture's current colour or depth surface.
bool ResolveManagedRenderBuffer(const ManagedRenderBuffer& buffer, RenderSurfaceHandle& surface, RenderTexture*& owner);

// A refusal of a binding: an error (or warning) with no source file, the object as context.
void ScriptError(const std::string& message, int instanceID = 0);
void ScriptWarning(const std::string& message, int instanceID = 0);

// The native buffer behind a managed ComputeBuffer (its only field), null for a null object or a
// released buffer; the throwing form raises NullReferenceException with an empty message instead.
ComputeBuffer* ManagedComputeBuffer(ScriptingObjectPtr buffer);
ComputeBuffer& ManagedComputeBufferOrThrow(ScriptingObjectPtr buffer);
// The native block behind a managed MaterialPropertyBlock; null for null.
const ScriptPropertyBlock* ManagedPropertyBlock(ScriptingObjectPtr block);
