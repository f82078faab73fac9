/*
 * Shares one navigation query among several path requests, spreading the searches over many
 * updates. request fills a free slot and answers a handle, update moves the searches on, and the
 * caller polls getStatus until takeResult copies the path out and frees the slot. The query holds
 * one search at a time, so the head stays on an unfinished slot until that search ends. A handle
 * of 0 marks a free slot, and status 0 a request still waiting to start.
 */
#include "Runtime/NavMesh/Tiles/PathRequestQueue.h"

#include "Runtime/NavMesh/Tiles/NavMeshAlloc.h"
#include "Runtime/NavMesh/Tiles/NavMeshMath.h"

#include <cstring>

using namespace dtnav;

dtPathRequestQueue::dtPathRequestQueue()
    : m_NextHandle(1)
    , m_MaxPathSize(0)
    , m_QueueHead(0)
    , m_Query(nullptr)
    , m_Mesh(nullptr)
{
    memset(m_Queue, 0, sizeof(m_Queue));
}

dtPathRequestQueue::~dtPathRequestQueue()
{
    purge();
}

void dtPathRequestQueue::purge()
{
    freeNavQuery(m_Query);
    m_Query = nullptr;
    for (int i = 0; i < kMaxQueue; ++i)
    {
        dtNavFree(m_Queue[i].path);
        m_Queue[i].path = nullptr;
    }
}

bool dtPathRequestQueue::init(int maxPathSize, int maxSearchNodes, const dtTiledNavMesh* mesh)
{
    purge();
    // Drops all pending requests. m_NextHandle is not restarted, so handles given out earlier do
    // not match the new requests.
    memset(m_Queue, 0, sizeof(m_Queue));
    m_Mesh = mesh;
    m_MaxPathSize = 0;
    m_QueueHead = 0;
    if (maxPathSize <= 0)
        return false;
    m_Query = allocNavQuery();
    if (m_Query == nullptr || dtNavStatusFailed(m_Query->init(mesh, maxSearchNodes)))
    {
        // purge also nulls m_Query, which makes request and update turn away calls after a failed
        // init.
        purge();
        return false;
    }
    for (int i = 0; i < kMaxQueue; ++i)
    {
        m_Queue[i].path = static_cast<dtNavPolyRef*>(dtNavAlloc(sizeof(dtNavPolyRef) * static_cast<size_t>(maxPathSize)));
        if (m_Queue[i].path == nullptr)
        {
            purge();
            return false;
        }
    }
    m_MaxPathSize = maxPathSize;
    return true;
}

dtPathRequestHandle dtPathRequestQueue::request(dtNavPolyRef startRef, dtNavPolyRef endRef, const float* startPos, const float* endPos, const dtNavFilter* filter)
{
    if (m_Query == nullptr)
        return 0;
    for (int i = 0; i < kMaxQueue; ++i)
    {
        Slot& q = m_Queue[i];
        if (q.handle != 0)
            continue;
        q.handle = m_NextHandle++;
        // The count wraps to 0 after 0xFFFFFFFF, and 0 is skipped because it means a free slot.
        if (m_NextHandle == 0)
            m_NextHandle = 1;
        Copy(q.startPos, startPos);
        Copy(q.endPos, endPos);
        q.startRef = startRef;
        q.endRef = endRef;
        q.pathCount = 0;
        q.status = 0;
        q.keepAlive = 0;
        q.filter = filter;
        q.stamp = 0;
        return q.handle;
    }
    return 0;
}

void dtPathRequestQueue::update(int maxIters)
{
    if (m_Query == nullptr)
        return;
    int iterCount = maxIters;
    for (int i = 0; i < kMaxQueue; ++i)
    {
        // The mask wraps the head because kMaxQueue is a power of two: head 10 is slot 2.
        Slot& q = m_Queue[m_QueueHead & (kMaxQueue - 1)];
        if (q.handle == 0)
        {
            m_QueueHead++;
            continue;
        }
        // A finished result ages by one at each visit; at the third, keepAlive reaches 3, passes
        // kMaxKeepAlive and the slot is freed.
        if (dtNavStatusFailed(q.status) || dtNavStatusSucceeded(q.status))
        {
            q.keepAlive++;
            if (q.keepAlive > kMaxKeepAlive)
            {
                q.handle = 0;
                q.status = 0;
            }
            m_QueueHead++;
            continue;
        }
        if (q.status == 0)
        {
            q.status = m_Query->beginPathSearch(q.startRef, q.endRef, q.startPos, q.endPos, q.filter);
            // Taken as the search begins, so the caller can tell whether the mesh changed after
            // that.
            q.stamp = m_Mesh != nullptr ? m_Mesh->changeStamp() : 0;
        }
        if (dtNavStatusInProgress(q.status))
        {
            int iters = 0;
            q.status = m_Query->stepPathSearch(iterCount, &iters);
            iterCount -= iters;
        }
        if (dtNavStatusSucceeded(q.status))
            q.status = m_Query->finishPathSearch(q.path, &q.pathCount, m_MaxPathSize);
        // With a budget of 100, a search that ends after 60 leaves 40 for the next slot. If that
        // one uses them up, the head stays on it and the next update goes on with it.
        if (iterCount <= 0)
            break;
        m_QueueHead++;
    }
}

dtNavStatus dtPathRequestQueue::getStatus(dtPathRequestHandle handle) const
{
    if (handle == 0)
        return DT_NAV_FAILURE;
    for (int i = 0; i < kMaxQueue; ++i)
        if (m_Queue[i].handle == handle)
            return m_Queue[i].status;
    return DT_NAV_FAILURE;
}

dtNavStatus dtPathRequestQueue::takeResult(dtPathRequestHandle handle, dtNavPolyRef* path, int* pathCount, int* stamp, int maxPath)
{
    if (handle == 0)
        return DT_NAV_FAILURE;
    for (int i = 0; i < kMaxQueue; ++i)
    {
        Slot& q = m_Queue[i];
        if (q.handle != handle)
            continue;
        // A path longer than maxPath is cut at its end, and the status returned does not change
        // for it.
        const int n = Max(0, Min(q.pathCount, maxPath));
        if (n > 0)
            memcpy(path, q.path, sizeof(dtNavPolyRef) * static_cast<size_t>(n));
        *pathCount = n;
        if (stamp != nullptr)
            *stamp = q.stamp;
        const dtNavStatus status = q.status;
        q.handle = 0;
        q.status = 0;
        return status;
    }
    return DT_NAV_FAILURE;
}

// Touches only a search under way; a request still waiting gets its stamp when update starts it.
void dtPathRequestQueue::markStale(dtPathRequestHandle handle)
{
    if (handle == 0)
        return;
    for (int i = 0; i < kMaxQueue; ++i)
        if (m_Queue[i].handle == handle && dtNavStatusInProgress(m_Queue[i].status))
            m_Queue[i].stamp = 0;
}
