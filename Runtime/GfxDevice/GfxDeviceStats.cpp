/*
 * Adds reported draws, batches and timed intervals to running totals, with BeginFrameTimer
 * expected before its matching EndFrameTimer.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

void GfxDeviceStats::AddDrawCall(int primitives, int vertices, UInt64 ticks)
{
    draw.calls++;
    draw.tris += primitives;
    draw.primitives += primitives;
    draw.verts += vertices;
    draw.drawTicks += ticks;
}

void GfxDeviceStats::AddBatch(int batchedTris, int batchedVerts, int batchedCalls)
{
    draw.batches++;
    draw.batchedTris += batchedTris;
    draw.batchedVerts += batchedVerts;
    draw.batchedCalls += batchedCalls;
}

void GfxDeviceStats::BeginFrameTimer(double now)
{
    timerRunning = true;
    timerStart = now;
}

void GfxDeviceStats::EndFrameTimer(double now)
{
    timerRunning = false;
    accumulatedTime += static_cast<float>(now - timerStart);
}

// The timer's running flag and start time stay the destination's own, so a copy does not disturb
// an interval being timed.
void GfxDeviceStats::CopyFrom(const GfxDeviceStats& other)
{
    draw = other.draw;
    accumulatedTime = other.accumulatedTime;
}
