#pragma once
// Draws one terrain's grass and detail meshes for one camera: the detail patches within the view
// distance are built into meshes on first use (one per render mode), kept while looked up each frame
// and dropped the first frame they are not, and the visible ones are queued with the camera as
// one-frame renderers carrying the camera frame and the grass wave. Main thread only.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"

#include <map>
#include <memory>

class Camera;
class Material;
class Mesh;
class TerrainData;

// Map nodes from one fixed-size pool ("mempoolalloc", 32768-byte blocks) shared by every renderer.
template<class T>
class DetailNodeAllocator
{
public:
    typedef T value_type;
    DetailNodeAllocator() = default;
    template<class U>
    DetailNodeAllocator(const DetailNodeAllocator<U>&) {}
    T* allocate(size_t count);
    void deallocate(T* block, size_t count);
    template<class U>
    bool operator==(const DetailNodeAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const DetailNodeAllocator<U>&) const { return false; }
};

class DetailRenderer
{
public:
    struct PatchRenderer
    {
        Mesh* mesh = nullptr;
        // A mesh destroyed elsewhere (a whole unload) is not destroyed twice.
        SInt32 meshID = 0;
        bool visible = false;
        bool empty = false;
        bool built = false;
        int lastUsedFrame = 0;
        int x = 0;
        int y = 0;
    };
    using PatchMap = std::map<int, PatchRenderer, std::less<int>, DetailNodeAllocator<std::pair<const int, PatchRenderer>>>;
    static constexpr int kRenderModeCount = 3;

    DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& position, int lightmapIndex);
    // Dispose: the materials, every record and its mesh.
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    void Render(Camera& camera, float viewDistance, int layer, float density);
    void ReloadAllDetails();
    void ReloadDirtyDetails();

    int GetLightmapIndex() const { return m_LightmapIndex; }
    void SetLightmapIndex(int index) { m_LightmapIndex = index; }

    // Tests and tools.
    float GetWaveTime() const { return m_WaveTime; }
    void SetWaveTime(float time) { m_WaveTime = time; }
    int GetFrameCounter() const { return m_FrameCounter; }
    const PatchMap& GetPatchRenders(int mode) const { return m_PatchRenders[mode]; }
    Material* GetMaterial(int mode) const { return m_Materials[mode]; }
    // The patch range the last Render walked (inclusive), in patches.
    void GetLastRange(int& x0, int& x1, int& z0, int& z1) const;

private:
    static void DestroyRecord(PatchRenderer& record);

    Material* m_Materials[kRenderModeCount] = {};
    SInt32 m_MaterialIDs[kRenderModeCount] = {};
    PPtr<TerrainData> m_TerrainData;
    Vector3f m_TerrainSize;
    int m_LightmapIndex = -1;
    PatchMap m_PatchRenders[kRenderModeCount];
    Vector3f m_Position;
    int m_FrameCounter = 0;
    float m_WaveTime = 0.0f;
    int m_Range[4] = {0, -1, 0, -1};
};
