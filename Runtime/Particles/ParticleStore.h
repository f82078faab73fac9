#pragma once
// The particles of one system as parallel arrays, index i of every array being particle i. The
// axis of rotation and rotational speed arrays exist only while their flags are set; up to two emit
// accumulators carry fractional births of the birth sub-emitters. Touched by one system's update
// at a time (main thread or that system's job).

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <vector>

class ParticleStore
{
public:
    enum { kMaxEmitAccumulators = 2 };

    size_t GetCount() const { return position.size(); }
    // Every present array to n entries; new entries of the optional arrays follow their fill rule
    // only when switched on, otherwise they are zero.
    void Resize(size_t n);
    void Clear() { Resize(0); }

    void SetUsesAxisOfRotation();
    void SetUsesRotationalSpeed();
    bool UsesAxisOfRotation() const { return usesAxisOfRotation; }
    bool UsesRotationalSpeed() const { return usesRotationalSpeed; }
    void SetEmitAccumulatorCount(int count);
    int GetEmitAccumulatorCount() const { return emitAccumulatorCount; }

    void Copy(size_t destination, size_t source);
    // The last particle takes its place: order is not kept.
    void Kill(size_t index);
    void Swap(size_t a, size_t b);
    // Appends other's particles, taking the optional arrays this store uses.
    void Append(const ParticleStore& other);

    std::vector<Vector3f> position;
    std::vector<Vector3f> velocity;
    std::vector<Vector3f> animatedVelocity;
    std::vector<Vector3f> axisOfRotation;
    std::vector<float> rotation;
    std::vector<float> rotationalSpeed;
    std::vector<float> size;
    std::vector<ColorRGBA32> color;
    std::vector<UInt32> randomSeed;
    std::vector<float> lifetime;
    std::vector<float> startLifetime;
    std::vector<float> emitAccumulator[kMaxEmitAccumulators];

private:
    bool usesAxisOfRotation = false;
    bool usesRotationalSpeed = false;
    int emitAccumulatorCount = 0;
};
