/*
 * Keeps the parallel particle arrays equal in length and in step while particles are added, moved
 * and removed. Resize is the base of both growth and removal: Append grows through it before
 * copying, and Kill shrinks through it after filling the gap. Optional arrays take part only once
 * switched on, so an array that is off can have a length that does not match the count. Indices
 * are not checked here; callers keep them below GetCount().
 */
#include "Runtime/Particles/ParticleStore.h"

#include <algorithm>
#include <utility>

void ParticleStore::Resize(size_t n)
{
    position.resize(n);
    velocity.resize(n);
    animatedVelocity.resize(n);
    if (usesAxisOfRotation)
        axisOfRotation.resize(n, Vector3f(0.0f, 1.0f, 0.0f));
    rotation.resize(n);
    if (usesRotationalSpeed)
        rotationalSpeed.resize(n, 0.0f);
    size.resize(n);
    color.resize(n);
    randomSeed.resize(n);
    lifetime.resize(n);
    startLifetime.resize(n);
    for (int i = 0; i < emitAccumulatorCount; ++i)
        emitAccumulator[i].resize(n, 0.0f);
}

void ParticleStore::SetUsesAxisOfRotation()
{
    usesAxisOfRotation = true;
    // Existing particles get the up axis at once, so the array matches the others from here on.
    // Calling this again resets axes already set.
    axisOfRotation.assign(GetCount(), Vector3f(0.0f, 1.0f, 0.0f));
}

void ParticleStore::SetUsesRotationalSpeed()
{
    usesRotationalSpeed = true;
    rotationalSpeed.assign(GetCount(), 0.0f);
}

void ParticleStore::SetEmitAccumulatorCount(int count)
{
    count = std::clamp(count, 0, int(kMaxEmitAccumulators));
    // Only the newly enabled accumulators are zeroed: going from 1 to 2 fills index 1 and keeps
    // the fractions in index 0. Lowering the count leaves the old array behind, and the assign
    // here discards those stale values if it is raised again.
    for (int i = emitAccumulatorCount; i < count; ++i)
        emitAccumulator[i].assign(GetCount(), 0.0f);
    emitAccumulatorCount = count;
}

void ParticleStore::Copy(size_t destination, size_t source)
{
    position[destination] = position[source];
    velocity[destination] = velocity[source];
    animatedVelocity[destination] = animatedVelocity[source];
    if (usesAxisOfRotation)
        axisOfRotation[destination] = axisOfRotation[source];
    rotation[destination] = rotation[source];
    if (usesRotationalSpeed)
        rotationalSpeed[destination] = rotationalSpeed[source];
    size[destination] = size[source];
    color[destination] = color[source];
    randomSeed[destination] = randomSeed[source];
    lifetime[destination] = lifetime[source];
    startLifetime[destination] = startLifetime[source];
    for (int i = 0; i < emitAccumulatorCount; ++i)
        emitAccumulator[i][destination] = emitAccumulator[i][source];
}

// Needs at least one particle, because the unsigned count minus one wraps around at zero. With 5
// particles, Kill(1) copies particle 4 over particle 1 and shrinks to 4. A loop that kills at an
// index must therefore visit that index again before moving on.
void ParticleStore::Kill(size_t index)
{
    const size_t last = GetCount() - 1;
    if (index != last)
        Copy(index, last);
    Resize(last);
}

void ParticleStore::Swap(size_t a, size_t b)
{
    std::swap(position[a], position[b]);
    std::swap(velocity[a], velocity[b]);
    std::swap(animatedVelocity[a], animatedVelocity[b]);
    if (usesAxisOfRotation)
        std::swap(axisOfRotation[a], axisOfRotation[b]);
    std::swap(rotation[a], rotation[b]);
    if (usesRotationalSpeed)
        std::swap(rotationalSpeed[a], rotationalSpeed[b]);
    std::swap(size[a], size[b]);
    std::swap(color[a], color[b]);
    std::swap(randomSeed[a], randomSeed[b]);
    std::swap(lifetime[a], lifetime[b]);
    std::swap(startLifetime[a], startLifetime[b]);
    for (int i = 0; i < emitAccumulatorCount; ++i)
        std::swap(emitAccumulator[i][a], emitAccumulator[i][b]);
}

void ParticleStore::Append(const ParticleStore& other)
{
    // Taken before Resize changes the count. With 3 particles here and 2 in other, first is 3, the
    // arrays grow to 5, and entries 3 and 4 are filled. The other store must not be this one,
    // since its end iterators are read after the growth.
    const size_t first = GetCount();
    const size_t count = other.GetCount();
    Resize(first + count);
    std::copy(other.position.begin(), other.position.end(), position.begin() + first);
    std::copy(other.velocity.begin(), other.velocity.end(), velocity.begin() + first);
    std::copy(other.animatedVelocity.begin(), other.animatedVelocity.end(), animatedVelocity.begin() + first);
    std::copy(other.rotation.begin(), other.rotation.end(), rotation.begin() + first);
    std::copy(other.size.begin(), other.size.end(), size.begin() + first);
    std::copy(other.color.begin(), other.color.end(), color.begin() + first);
    std::copy(other.randomSeed.begin(), other.randomSeed.end(), randomSeed.begin() + first);
    std::copy(other.lifetime.begin(), other.lifetime.end(), lifetime.begin() + first);
    std::copy(other.startLifetime.begin(), other.startLifetime.end(), startLifetime.begin() + first);
    // The optional arrays come across only where the other store has them too; otherwise the new
    // entries keep their fill values.
    if (usesRotationalSpeed && other.usesRotationalSpeed)
        std::copy(other.rotationalSpeed.begin(), other.rotationalSpeed.end(), rotationalSpeed.begin() + first);
    if (usesAxisOfRotation && other.usesAxisOfRotation)
        std::copy(other.axisOfRotation.begin(), other.axisOfRotation.end(), axisOfRotation.begin() + first);
    for (int i = 0; i < emitAccumulatorCount && i < other.emitAccumulatorCount; ++i)
        std::copy(other.emitAccumulator[i].begin(), other.emitAccumulator[i].end(), emitAccumulator[i].begin() + first);
}
