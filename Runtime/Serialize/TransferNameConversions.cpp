/*
 * Keeps one process-wide pair of rename tables and fills them through the registration functions.
 * Registrations go through Get, which creates the tables when needed, so they work before
 * StaticInitialize has been called. Nothing here takes a lock, so first use, registration and
 * destruction must not overlap between threads.
 */
#include "Runtime/Serialize/TransferNameConversions.h"

namespace
{
TransferNameConversions* gNameConversions = nullptr;
} // namespace

TransferNameConversions& TransferNameConversions::Get()
{
    if (gNameConversions == nullptr)
        StaticInitialize();
    return *gNameConversions;
}

void TransferNameConversions::StaticInitialize()
{
    if (gNameConversions == nullptr)
        gNameConversions = new TransferNameConversions();
}

void TransferNameConversions::StaticDestroy()
{
    delete gNameConversions;
    // Cleared so that a second destroy is harmless and a later Get starts again with empty tables.
    gNameConversions = nullptr;
}

void RegisterFieldRename(const char* className, const char* formerFieldName, const char* currentFieldName)
{
    // The tables keep the bare pointers, so the names must outlive them. Registering the same
    // rename twice leaves one entry.
    TransferNameConversions::Get().m_FieldRenames[std::make_pair(className, currentFieldName)].insert(formerFieldName);
}

void RegisterTypeRename(const char* oldTypeName, const char* newTypeName)
{
    TransferNameConversions::Get().m_TypeRenames.insert(std::make_pair(oldTypeName, newTypeName));
}

void RegisterPersistentTypeRenames()
{
    // Order matters where an old name repeats: the multimap keeps equal keys in insertion order,
    // so "Vector3f" yields "Vector2f" before "Vector4f".
    static const char* const kRenames[][2] = {
        {"PPtr<TransformComponent>", "PPtr<Transform>"},
        {"PPtr<FileTexture>", "PPtr<Texture2D>"},
        {"PPtr<FileTexture>", "PPtr<Texture>"},
        {"PPtr<Animation>", "PPtr<AnimationClip>"},
        {"PPtr<GOComponent>", "PPtr<Component>"},
        {"PPtr<Script>", "PPtr<TextAsset>"},
        {"UniqueIdentifier", "GUID"},
        {"Vector3f", "Vector2f"},
        {"Vector3f", "Vector4f"},
        {"vector_set", "set"},
        {"vector_map", "map"},
        {"map", "vector"},
        {"set", "vector"},
        {"list", "vector"},
        {"deque", "vector"},
        {"dynamic_array", "vector"},
        {"TypelessData", "dynamic_array"},
        {"tricky_vector", "vector"},
        {"PPtr<DataTemplate>", "PPtr<Prefab>"},
        {"PPtr<EditorExtension>", "PPtr<Object>"},
        {"GUIStyle", "vector"},
        {"Generic Mono", "GUIStyle"},
        {"Generic Mono", "RectOffset"},
        {"Generic Mono", "GUIStyleState"},
        {"PPtr<$Texture2D>", "PPtr<Texture2D>"},
        {"PPtr<$Font>", "PPtr<Font>"},
        {"PPtr<AvatarBodyMask>", "PPtr<AvatarMask>"},
        {"AvatarSkeletonMaskElement", "TransformMaskElement"},
    };
    for (const auto& rename : kRenames)
        RegisterTypeRename(rename[0], rename[1]);
}
