#pragma once
// Frame statistics of the device: draw counters reset every frame, the memory figures of the screen
// and render textures, and a frame timer. Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDeviceStats
{
public:
    // The per-frame counters (zeroed by ResetFrameStats).
    struct DrawStats
    {
        // Upload counters kept by the buffer code.
        int vertexBufferUploads = 0;
        int vertexBufferUploadBytes = 0;
        int indexBufferUploads = 0;
        int indexBufferUploadBytes = 0;
        int renderTargetChanges = 0;
        // The device's own draws, immediate mode and procedural draws.
        int calls = 0;
        int tris = 0;
        int primitives = 0;
        int verts = 0;
        // Batching.
        int batches = 0;
        int batchedCalls = 0;
        int batchedTris = 0;
        int batchedVerts = 0;
        UInt64 drawTicks = 0;     // nanoseconds spent in the library's draw calls
        UInt64 batchingTicks = 0; // nanoseconds spent batching
        int subsystemCounters[7] = {};
    };
    // Subsystem counters with a fixed owner: frame-buffer grabs into render textures, shadow casters drawn.
    enum
    {
        kGrabCounter = 0,
        kShadowCasterCounter = 1,
    };

    // Set at construction, not reset per frame. Bytes unless noted.
    struct MemoryStats
    {
        int screenWidth = 64;
        int screenHeight = 64;
        int screenFrontBPP = 4;
        int screenBackBPP = 4;
        int screenDepthBPP = 4;
        int screenFrameCount = 0;
        int screenBytes = 64 * 64 * 12;
        int renderTextureBytes = 0;
    };

    DrawStats& GetDrawStats() { return draw; }
    const DrawStats& GetDrawStats() const { return draw; }
    MemoryStats& GetMemoryStats() { return memory; }
    const MemoryStats& GetMemoryStats() const { return memory; }

    void ResetDraw() { draw = DrawStats(); }
    void AddDrawCall(int primitives, int vertices, UInt64 ticks = 0);
    void AddBatch(int batchedTris, int batchedVerts, int batchedCalls);

    void BeginFrameTimer(double now);
    void EndFrameTimer(double now);
    float GetAccumulatedTime() const { return accumulatedTime; }
    bool IsTimerRunning() const { return timerRunning; }

    // Copies the draw counters and the accumulated time (what SaveStats and RestoreStats move).
    void CopyFrom(const GfxDeviceStats& other);

private:
    DrawStats draw;
    MemoryStats memory;
    double timerStart = 0.0; // seconds since start-up
    float accumulatedTime = 0.0f;
    bool timerRunning = false;
};
