/*
 * Poses a game object's hierarchy from a clip at one moment. The time is wrapped once, then
 * rotation, position, scale and float curves are sampled in that order, each bound to its target
 * by the shared binder and written at once. Curves with fewer than two keys, or without a target
 * under the root, are skipped and the rest go on. Values that are not finite are not written, so
 * the target keeps what it had.
 */
#include "Runtime/Animation/SampleAnimation.h"

#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstdint>

namespace
{
const int kTransformClassID = 4;

// Shared loop for the three transform properties: it binds, evaluates and hands the raw target
// pointer to the caller's writer. The writer's pointer cast must match the attribute, as nothing
// here checks it.
template<class Records, class Write>
void SampleTransformCurves(Records& records, const char* attribute, Transform& root, float t, Write write)
{
    AnimationBinder& binder = AnimationBinder::Get();
    for (auto& record : records)
    {
        if (record.curve.GetKeyCount() < 2)
            continue;
        // Zero means not computed yet. The hash is kept in the clip's own record, so later samples
        // reuse it, which is why the records are taken by non-const reference.
        if (record.pathHash == 0)
            record.pathHash = ComputeCurveIDHash(record.path.c_str(), kTransformClassID, attribute);
        BoundCurve bound;
        if (!binder.BindCurve(CurveID(record.path.c_str(), kTransformClassID, attribute, nullptr, record.pathHash), root, bound))
            continue;
        write(bound.targetPtr, record.curve.EvaluateClamped(t));
        // The write went straight into the field, so the object is told afterwards to bring itself
        // up to date. This happens even if the writer refused the value.
        bound.targetObject->CompleteLoad(0);
    }
}

void WriteMaterialValue(const BoundCurve& bound, float v)
{
    Renderer* renderer = dynamic_cast<Renderer*>(bound.targetObject);
    // For material bindings the target pointer carries a material index, not an address, so it
    // must never be dereferenced. It is checked against the renderer's present material count
    // before use.
    const intptr_t index = reinterpret_cast<intptr_t>(bound.targetPtr);
    if (renderer == nullptr || index < 0 || index >= renderer->GetMaterialCount())
        return;
    Material* material = renderer->GetInstantiatedMaterial(int(index));
    if (material == nullptr)
        return;
    FastPropertyName name;
    // The bound type packs both the property name ID and the channel; the channel matters only for
    // the vector and the scale-offset kinds.
    name.index = GetBoundPropertyNameID(bound.targetType);
    const int channel = GetBoundChannel(bound.targetType);
    switch (bound.GetKind())
    {
    case kBindMaterialFloat: material->SetFloat(name, v); break;
    case kBindMaterialVectorComponent: material->SetColorComponent(name, channel, v); break;
    case kBindMaterialTextureRotation: material->SetTextureRotation(name, v); break;
    case kBindMaterialTextureScaleOffset: material->SetTexturePlacementComponent(name, channel, v); break;
    default: break;
    }
}
} // namespace

void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
    Transform* root = static_cast<Transform*>(gameObject.GetTransformComponent());
    if (root == nullptr)
        return;
    // All curves share this wrapped time, so they stay in step even when their own key ranges
    // differ.
    const float t = AnimationState::WrapTime(time, clip.GetRange(), wrapMode);

    // Blending between keys need not give a unit quaternion, so the sample is normalised: (0, 0,
    // 0.6, 0.6) has length about 0.849 and becomes about (0, 0, 0.707, 0.707). Below 1e-5 the
    // direction means little and the division could blow up, so identity is written instead.
    SampleTransformCurves(clip.GetRotationCurves(), "m_LocalRotation", *root, t, [](void* target, const Quaternionf& q) {
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // A key that is not finite samples to NaN: the transform keeps what it had.
        if (!std::isfinite(length))
            return;
        *static_cast<Quaternionf*>(target) = length < 1e-5f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)
                                                             : Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    });
    const auto writeFinite = [](void* target, const Vector3f& v) {
        if (IsFinite(v))
            *static_cast<Vector3f*>(target) = v;
    };
    SampleTransformCurves(clip.GetPositionCurves(), "m_LocalPosition", *root, t, writeFinite);
    SampleTransformCurves(clip.GetScaleCurves(), "m_LocalScale", *root, t, writeFinite);

    AnimationBinder& binder = AnimationBinder::Get();
    for (FloatCurve& record : clip.GetFloatCurves())
    {
        if (record.curve.GetKeyCount() < 2)
            continue;
        if (record.pathHash == 0)
            record.pathHash = ComputeCurveIDHash(record.path.c_str(), record.classID, record.attribute.c_str());
        BoundCurve bound;
        MonoScript* script = record.script;
        // Unlike the transform curves, a float record names its own class, attribute and script,
        // so it can reach components other than the transform.
        if (!binder.BindCurve(CurveID(record.path.c_str(), record.classID, record.attribute.c_str(), script, record.pathHash), *root, bound))
            continue;
        const float v = record.curve.Evaluate(t);
        if (!std::isfinite(v))
            continue;
        switch (bound.GetKind())
        {
        // A number counts as true outside a small band around zero: 0.5 and -1 give 1, while
        // 0.0005 gives 0.
        case kBindBool:
            *static_cast<UInt8*>(bound.targetPtr) = (v > 0.001f || v < -0.001f) ? 1 : 0;
            bound.targetObject->CompleteLoad(0);
            break;
        case kBindFloat:
            *static_cast<float*>(bound.targetPtr) = v;
            bound.targetObject->CompleteLoad(0);
            break;
        case kBindBlendShape:
            // Here the target pointer is the renderer itself and the bound type holds the shape
            // index. The weight goes through a setter, not into a raw field.
            static_cast<SkinnedMeshRenderer*>(bound.targetPtr)->SetBlendShapeWeight(GetBoundBlendShapeIndex(bound.targetType), v);
            break;
        case kBindMaterialFloat:
        case kBindMaterialVectorComponent:
        case kBindMaterialTextureRotation:
        case kBindMaterialTextureScaleOffset:
            WriteMaterialValue(bound, v);
            break;
        default:
            break;
        }
    }
}
