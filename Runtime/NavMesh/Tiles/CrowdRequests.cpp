// The crowd's move requests, their servicing at the start of every step, topology optimisation
// and installing, dropping or staling a member's path.

#include "Runtime/NavMesh/Tiles/CrowdSystem.h"

#include "Runtime/NavMesh/Tiles/NavMeshMath.h"

#include <cstring>

using namespace dtnav;

namespace
{
// Capacity of the visited list for one slide of a pending goal, kept on the stack in
// updateTargetRequests.
const int kMaxSlideVisited = 16;
// Seconds a member walks between two re-searches of its corridor start.
const float kTopologyInterval = 0.5f;
}

// Linear scan that answers the slot, or -1 when the member has no request. requestTarget and
// adjustTarget both look here before appending, which keeps a member to one request.
int dtCrowdSystem::findRequest(int idx) const
{
    for (int i = 0; i < m_MoveRequestCount; ++i)
        if (m_MoveRequests[i].idx == idx)
            return i;
    return -1;
}

// A second call for the same member overwrites its request in place and puts it back to
// DT_TARGET_REQUESTING, so the next updateTargetRequests queues a new search to the new goal.
bool dtCrowdSystem::requestTarget(int idx, dtNavPolyRef ref, const float* pos)
{
    if (idx < 0 || idx >= m_Capacity || ref == 0)
        return false;
    int r = findRequest(idx);
    if (r == -1)
    {
        if (m_MoveRequestCount >= m_Capacity)
            return false;
        r = m_MoveRequestCount++;
        // The slot may still hold bytes of a request removed earlier. A leftover aref in it would
        // be taken for a pending adjustment.
        std::memset(&m_MoveRequests[r], 0, sizeof(dtTargetRequest));
    }
    dtTargetRequest& req = m_MoveRequests[r];
    req.idx = idx;
    req.ref = ref;
    Copy(req.pos, pos);
    req.handle = 0;
    req.state = DT_TARGET_REQUESTING;
    // apath is the trail of the goal: it starts as the goal polygon alone, and adjustments made
    // while the search is pending are merged into it. Its last entry is where the next slide
    // starts.
    req.apath[0] = ref;
    req.npath = 1;

    dtCrowdMember* ag = &m_Members[idx];
    // A member on an off-mesh link keeps its state, because MOVING would have update steer and
    // integrate it while the traversal is still setting its position.
    if (ag->state != DT_CROWDMEMBER_STATE_OFFMESH)
        ag->state = DT_CROWDMEMBER_STATE_MOVING;
    ag->requestPending = 1;
    return true;
}

// With no request pending, this opens one in DT_TARGET_ADJUSTING, which moves the target of the
// corridor already installed. With one pending, its state stays and just aref and apos are
// recorded, so that updateTargetRequests shifts the goal of the search instead.
bool dtCrowdSystem::adjustTarget(int idx, dtNavPolyRef ref, const float* pos)
{
    if (idx < 0 || idx >= m_Capacity || ref == 0)
        return false;
    int r = findRequest(idx);
    if (r == -1)
    {
        if (m_MoveRequestCount >= m_Capacity)
            return false;
        r = m_MoveRequestCount++;
        std::memset(&m_MoveRequests[r], 0, sizeof(dtTargetRequest));
        m_MoveRequests[r].state = DT_TARGET_ADJUSTING;
        m_MoveRequests[r].idx = idx;
    }
    dtTargetRequest& req = m_MoveRequests[r];
    req.aref = ref;
    Copy(req.apos, pos);

    dtCrowdMember* ag = &m_Members[idx];
    if (ag->state != DT_CROWDMEMBER_STATE_OFFMESH)
        ag->state = DT_CROWDMEMBER_STATE_MOVING;
    ag->requestPending = 1;
    return true;
}

// Works in three stages: apply adjustments and queue new searches, give the queue its iterations,
// then collect results and remove finished requests. A search queued in the first stage can
// therefore be installed by the same call if the iterations suffice.
void dtCrowdSystem::updateTargetRequests()
{
    for (int i = 0; i < m_MoveRequestCount; ++i)
    {
        dtTargetRequest& req = m_MoveRequests[i];
        dtCrowdMember* ag = &m_Members[req.idx];
        // Catches requests whose member was removed or had its path reset since. Marked as failed,
        // they are taken out by the last loop.
        if (!ag->active || !ag->requestPending)
        {
            req.state = DT_TARGET_FAILED;
            continue;
        }
        const dtNavFilter* filter = filterOf(ag);
        if (req.aref != 0)
        {
            if (req.state == DT_TARGET_ADJUSTING)
            {
                ag->corridor.moveTarget(req.apos, m_Query, filter);
                req.state = DT_TARGET_VALID;
            }
            else
            {
                float result[3];
                dtNavPolyRef visited[kMaxSlideVisited];
                int nvisited = 0;
                // The goal becomes the point the slide reached, which need not be apos. The
                // polygons visited go into apath, so the trail keeps leading to the polygon under
                // the goal.
                m_Query->slideAlongSurface(req.apath[req.npath - 1], req.pos, req.apos, filter, result, visited, &nvisited, kMaxSlideVisited);
                req.npath = mergeCorridorEndMoved(req.apath, req.npath, DT_CROWD_MAX_ADJUST_PATH, visited, nvisited);
                Copy(req.pos, result);
                // Marks the adjustment as consumed; otherwise the same slide would run again at
                // every step until the search ends.
                req.aref = 0;
                Set(req.apos, 0, 0, 0);
            }
        }
        if (req.state == DT_TARGET_REQUESTING)
        {
            const dtNavPolyRef first = ag->corridor.firstPoly();
            const dtPathRequestHandle handle = m_PathQueue.request(first, req.ref, ag->corridor.position(), req.pos, filter);
            // A handle of 0 means the queue did not take the request. The state then stays
            // DT_TARGET_REQUESTING and the request is offered again at the next step.
            if (handle != 0)
            {
                req.handle = handle;
                // Hold still on the current polygon until the result arrives.
                ag->corridor.setPath(ag->corridor.position(), &first, 1, false);
                req.state = DT_TARGET_WAITING_FOR_PATH;
            }
        }
    }

    m_PathQueue.update(m_PathItersPerStep);

    // The index advances only past requests that stay. Removing one moves its successor into slot
    // i, which has to be looked at next.
    for (int i = 0; i < m_MoveRequestCount;)
    {
        dtTargetRequest& req = m_MoveRequests[i];
        dtCrowdMember* ag = &m_Members[req.idx];
        if (req.state == DT_TARGET_WAITING_FOR_PATH)
        {
            const dtNavStatus status = m_PathQueue.getStatus(req.handle);
            if (dtNavStatusFailed(status))
            {
                req.handle = 0;
                req.state = DT_TARGET_FAILED;
            }
            else if (dtNavStatusSucceeded(status))
            {
                dtNavPolyRef* path = m_PathBuffer;
                int npath = 0;
                int stamp = 0;
                const dtNavStatus taken = m_PathQueue.takeResult(req.handle, path, &npath, &stamp, DT_CROWD_MAX_PATH);
                req.handle = 0;
                ag->corridor.setStamp(stamp);
                bool usable = !dtNavStatusFailed(taken) && npath > 0;
                // The search ran to req.ref, but the goal may have moved on to other polygons
                // since. Merging the trail carries the end of the result along to it.
                if (req.npath > 1)
                    npath = mergeCorridorEndMoved(path, npath, DT_CROWD_MAX_PATH, req.apath, req.npath);

                float goal[3];
                Copy(goal, req.pos);
                // The result can be used only if it begins on the polygon where the corridor now
                // ends, as the two could not be joined otherwise. For example, corridor A B and
                // result B C D give A B C D, with a prefix of one polygon.
                if (usable && path[0] == ag->corridor.lastPoly())
                {
                    // Join the result to the stretch walked while it was searched.
                    const int nprefix = ag->corridor.pathCount() - 1;
                    if (nprefix > 0)
                    {
                        // Too long a path loses polygons at its far end, so the part the agent
                        // walks next stays whole.
                        if (nprefix + npath > DT_CROWD_MAX_PATH)
                            npath = DT_CROWD_MAX_PATH - nprefix;
                        // The result has to move up before the prefix is written, since both share
                        // m_PathBuffer. The ranges may overlap, hence memmove.
                        std::memmove(path + nprefix, path, sizeof(dtNavPolyRef) * static_cast<size_t>(npath));
                        std::memcpy(path, ag->corridor.path(), sizeof(dtNavPolyRef) * static_cast<size_t>(nprefix));
                        npath += nprefix;
                    }
                    // The path may end elsewhere than on the requested polygon, after a partial
                    // result, a cut or an adjusted goal. The goal is then pulled onto the last
                    // polygon so that corridor and target agree.
                    if (path[npath - 1] != req.ref)
                    {
                        if (m_Query->closestPointOnPoly(path[npath - 1], req.pos, goal) != DT_NAV_SUCCESS)
                            usable = false;
                    }
                }
                else
                    usable = false;

                if (usable)
                {
                    ag->corridor.setPath(goal, path, npath, dtNavStatusDetail(status | taken, DT_NAV_PARTIAL_RESULT));
                    req.state = DT_TARGET_VALID;
                }
                else
                    req.state = DT_TARGET_FAILED;
            }
        }

        if (req.state == DT_TARGET_FAILED || req.state == DT_TARGET_VALID)
        {
            ag->requestPending = 0;
            m_MoveRequestCount--;
            // Closing the gap keeps the remaining requests in the order they were made.
            if (i != m_MoveRequestCount)
                std::memmove(&m_MoveRequests[i], &m_MoveRequests[i + 1], sizeof(dtTargetRequest) * static_cast<size_t>(m_MoveRequestCount - i));
            continue;
        }
        ++i;
    }
}

// Re-searches at most one corridor per call, that of the member waiting longest, to spread the
// cost over steps. With waits of 0.6, 0.8 and 0.7 seconds the second is served, and the others go
// on counting for later steps.
void dtCrowdSystem::updateTopology(dtCrowdMember** agents, int nagents, float dt)
{
    dtCrowdMember* best = nullptr;
    for (int i = 0; i < nagents; ++i)
    {
        dtCrowdMember* ag = agents[i];
        if (ag->state != DT_CROWDMEMBER_STATE_MOVING || (ag->params.updateFlags & DT_CROWD_OPTIMIZE_TOPOLOGY) == 0 ||
            ag->corridor.pathCount() < 3)
            continue;
        ag->topologyTime += dt;
        if (ag->topologyTime >= kTopologyInterval && (best == nullptr || ag->topologyTime > best->topologyTime))
            best = ag;
    }
    if (best != nullptr)
    {
        best->corridor.shortcutTopology(m_Query, filterOf(best));
        best->topologyTime = 0.0f;
    }
}

// Installs a path found elsewhere for a member that may have moved meanwhile. The member's present
// polygon and npos decide where the path is entered; if it cannot be joined, the member is left
// idle on an invalid corridor.
void dtCrowdSystem::setMemberPath(int idx, const float* startPos, const float* goalPos, const dtNavPolyRef* path, int count, bool partial)
{
    if (idx < 0 || idx >= m_Capacity || m_Query == nullptr)
        return;
    dtCrowdMember* ag = &m_Members[idx];
    m_Traversals[idx].active = 0;
    ag->cornerCount = 0;
    const dtNavPolyRef remembered = ag->corridor.pathCount() > 0 ? ag->corridor.firstPoly() : 0;
    float agentPos[3];
    Copy(agentPos, ag->npos);
    const dtNavFilter* filter = filterOf(ag);

    bool ok = count > 0 && path != nullptr;
    if (ok)
    {
        // A member without a polygon takes the path from its start. Otherwise the part before its
        // polygon is dropped: standing on B with path A B C, it gets B C.
        int occurrence = remembered == 0 ? 0 : -1;
        for (int i = 0; i < count && occurrence == -1; ++i)
            if (path[i] == remembered)
                occurrence = i;
        if (occurrence >= 0)
        {
            for (int i = occurrence; i < count && ok; ++i)
                ok = m_Query->isPassable(path[i], filter);
            if (ok)
                ag->corridor.setPath(goalPos, path + occurrence, count - occurrence, partial);
        }
        else
        {
            // The path does not contain the member's polygon, so the corridor is laid from
            // startPos and then dragged to the member. It counts as joined only if that ends on
            // the remembered polygon.
            ag->corridor.setPath(goalPos, path, count, partial);
            ag->corridor.setPosition(startPos);
            ag->corridor.movePosition(agentPos, m_Query, filter);
            ok = ag->corridor.firstPoly() == remembered;
        }
    }

    if (ok)
    {
        ag->cornerCount = ag->corridor.corners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys, DT_CROWD_MAX_CORNERS, m_Query);
        ag->state = DT_CROWDMEMBER_STATE_MOVING;
    }
    else
    {
        ag->corridor.reset(remembered, agentPos);
        ag->corridor.setValid(false);
        ag->state = DT_CROWDMEMBER_STATE_IDLE;
    }
}

// Clearing requestPending is also what cancels a pending move request: updateTargetRequests fails
// and removes it when it next runs.
void dtCrowdSystem::resetMemberPath(int idx)
{
    if (idx < 0 || idx >= m_Capacity)
        return;
    dtCrowdMember* ag = &m_Members[idx];
    ag->cornerCount = 0;
    ag->requestPending = 0;
    ag->corridor.reset(ag->corridor.pathCount() > 0 ? ag->corridor.firstPoly() : 0, ag->npos);
    ag->state = DT_CROWDMEMBER_STATE_IDLE;
    Set(ag->dvel, 0, 0, 0);
    // A traversal dropped half-way would otherwise keep its link occupied for good.
    dtOffMeshTraversal* tr = &m_Traversals[idx];
    if (tr->active && m_Mesh != nullptr)
        const_cast<dtTiledNavMesh*>(m_Mesh)->setOffMeshOccupied(tr->polyRef, false);
    tr->active = 0;
}

// Both the installed path and a search under way are marked, because the stamp that comes with the
// search result will replace the one cleared here.
void dtCrowdSystem::markPathStale(int idx)
{
    if (idx < 0 || idx >= m_Capacity)
        return;
    dtCrowdMember* ag = &m_Members[idx];
    ag->corridor.setStamp(0);
    if (!ag->requestPending)
        return;
    const int r = findRequest(idx);
    if (r >= 0)
        m_PathQueue.markStale(m_MoveRequests[r].handle);
}
