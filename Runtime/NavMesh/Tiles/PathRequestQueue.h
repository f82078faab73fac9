#pragma once
// Up to eight sliced path searches served round-robin with an iteration budget per update.
// Finished results wait three updates to be collected.

#include "Runtime/NavMesh/Tiles/NavMeshQuery.h"

typedef uint32_t dtPathRequestHandle;

class dtPathRequestQueue
{
public:
    static const int kMaxQueue = 8;
    static const int kMaxKeepAlive = 2;

    dtPathRequestQueue();
    ~dtPathRequestQueue();
    dtPathRequestQueue(const dtPathRequestQueue&) = delete;
    dtPathRequestQueue& operator=(const dtPathRequestQueue&) = delete;

    bool init(int maxPathSize, int maxSearchNodes, const dtTiledNavMesh* mesh);
    // 0 when all slots are busy. The filter must outlive the request.
    dtPathRequestHandle request(dtNavPolyRef startRef, dtNavPolyRef endRef, const float* startPos, const float* endPos, const dtNavFilter* filter);
    void update(int maxIters);
    dtNavStatus getStatus(dtPathRequestHandle handle) const;
    dtNavStatus takeResult(dtPathRequestHandle handle, dtNavPolyRef* path, int* pathCount, int* stamp, int maxPath);
    void markStale(dtPathRequestHandle handle);

    const dtNavQuery* query() const { return m_Query; }
    // Handles start at 1; tests set where the count stands.
    void setNextHandle(dtPathRequestHandle next) { m_NextHandle = next != 0 ? next : 1; }

private:
    struct Slot
    {
        dtPathRequestHandle handle;
        float startPos[3];
        float endPos[3];
        dtNavPolyRef startRef;
        dtNavPolyRef endRef;
        dtNavPolyRef* path;
        int pathCount;
        dtNavStatus status;
        int keepAlive;
        const dtNavFilter* filter;
        int stamp;
    };

    void purge();

    Slot m_Queue[kMaxQueue];
    dtPathRequestHandle m_NextHandle;
    int m_MaxPathSize;
    int m_QueueHead;
    dtNavQuery* m_Query;
    const dtTiledNavMesh* m_Mesh;
};
