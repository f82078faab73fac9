/*
 * Edits, loads, saves and slices the keyframe data of a clip. Edits made through SetCurve,
 * AddEvent and ClearCurves end in NotifyChanged, which forgets the cached time range that GetRange
 * later rebuilds from the curves and events. Transfer is one template for reading, writing,
 * describing and remapping, and its field order is the stream layout: the compression flag has to
 * come before the rotation lists, and the muscle clip's size before the muscle clip. The muscle
 * clip lives in the clip's own allocator, so its pointer is valid only until the destructor
 * releases that allocator. The lists handed out by the getters can be changed without any
 * notification, and CopyClipTimeRange fills them that way.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Animation/vorrant/animation/ClipMuscle.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace
{
AnimationClip::DidModifyClipCallback* gDidModifyClipCallback = nullptr;

// An inverted interval, so the first min and max against it replace both ends: widening it by
// (0.5, 2) gives exactly (0.5, 2). It doubles as the marker for "not computed" in m_CachedRange,
// since no finite range equals it.
const std::pair<float, float> kRangeNotComputed(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());

// The fewest stream bytes of one record, which bounds the counts a reader accepts.
template<class T>
constexpr size_t RecordStreamSize()
{
    // Each size assumes empty strings and empty curves, so a real record is never smaller. It has
    // to stay a lower bound: when a record gains or loses a stored field, a value that is too high
    // would make the reader refuse valid counts.
    if constexpr (std::is_same_v<T, QuaternionCurve> || std::is_same_v<T, Vector3Curve>)
        return 16; // three curve words and the path length
    else if constexpr (std::is_same_v<T, FloatCurve>)
        return 32;
    else if constexpr (std::is_same_v<T, AnimationEvent>)
        return 32;
    else
        return 52; // a compressed curve: path, three packed vectors, two modes
}

// A list sized to exactly its stored count (a rebuilt storage when the size changes, unless the
// capacity already is the count), each element then read in place over what it held.
template<class T>
void ReadExactList(StreamReader& transfer, std::vector<T>& list)
{
    const size_t count = transfer.ReadElementCount(RecordStreamSize<T>());
    // With size 3, capacity 4 and a count of 2, new storage for exactly 2 is made and two elements
    // move over. With size 3, capacity 5 and a count of 5, the old storage already fits and is
    // only resized. A count equal to the size leaves the storage alone, even with spare capacity.
    if (count != list.size() && list.capacity() != count)
    {
        std::vector<T> rebuilt;
        rebuilt.reserve(count);
        // The survivors are moved rather than dropped because the loop below reads into existing
        // elements. Fields that an element's Transfer does not visit, such as pathHash, therefore
        // keep their earlier value.
        const size_t kept = std::min(count, list.size());
        for (size_t i = 0; i < kept; ++i)
            rebuilt.push_back(std::move(list[i]));
        rebuilt.resize(count);
        list.swap(rebuilt);
    }
    else
        list.resize(count);
    for (T& element : list)
        transfer.Transfer(element, "data");
}

template<class T, class TransferFunction>
void TransferList(TransferFunction& transfer, std::vector<T>& list, const char* name)
{
    // The reader goes through the exact-size path, which needs neither the list's name nor its
    // flags. The other transfers still take both, so a rename here has no effect on plain stream
    // reading.
    if constexpr (std::is_same_v<TransferFunction, StreamReader>)
        ReadExactList(transfer, list);
    else
        transfer.Transfer(list, name, kCurveFieldMetaFlags);
}

bool StartsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix compares unequal, so no length check is needed.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Which transform property an attribute names (prefix test), for the transform class only.
enum TransformProperty
{
    kNotTransformProperty,
    kRotationProperty,
    kPositionProperty,
    kScaleProperty,
};

// The prefix test accepts the whole property ("m_LocalRotation") as well as one channel
// ("m_LocalRotation.x"); SetCurve tells them apart afterwards. A transform attribute outside these
// three families yields kNotTransformProperty and is handled as an ordinary float curve.
TransformProperty GetTransformProperty(int classID, const std::string& attribute)
{
    if (classID != ClassID(Transform))
        return kNotTransformProperty;
    if (StartsWith(attribute, "m_LocalRotation") || StartsWith(attribute, "localRotation"))
        return kRotationProperty;
    if (StartsWith(attribute, "m_LocalPosition") || StartsWith(attribute, "localPosition"))
        return kPositionProperty;
    if (StartsWith(attribute, "m_LocalScale") || StartsWith(attribute, "localScale"))
        return kScaleProperty;
    return kNotTransformProperty;
}

// The channel a transform attribute's last letter names; -1 for none.
int TransformChannel(const std::string& attribute, bool rotation)
{
    // Only the last letter counts: "m_LocalPosition.y" gives 1, while the bare "m_LocalPosition"
    // ends in n and gives -1. A w is a channel for rotations alone, as the vector records have
    // three components.
    switch (attribute.empty() ? '\0' : attribute.back())
    {
    case 'x':
        return 0;
    case 'y':
        return 1;
    case 'z':
        return 2;
    case 'w':
        return rotation ? 3 : -1;
    default:
        return -1;
    }
}

// A linear search for the first record of the path; the end iterator means absent.
// SetTransformChannel adds a record only after such a miss, which keeps one record per path in the
// lists it fills.
template<class Record>
typename std::vector<Record>::iterator FindPath(std::vector<Record>& list, const std::string& path)
{
    return std::find_if(list.begin(), list.end(), [&](const Record& record) { return record.path == path; });
}

// One channel of the path's record set from the curve; a new record for a new path, which stays
// when the attribute names no channel. False for no channel.
template<class Record>
bool SetTransformChannel(std::vector<Record>& list, const std::string& path, const std::string& attribute, const AnimationCurve& curve,
                         bool rotation)
{
    auto record = FindPath(list, path);
    if (record == list.end())
    {
        list.emplace_back();
        list.back().path = path;
        // Growing the vector may have moved its storage, so the iterator from the search is
        // replaced before it is used.
        record = list.end() - 1;
    }
    const int channel = TransformChannel(attribute, rotation);
    if (channel < 0)
        return false;
    MergeComponentCurve(curve, channel, record->curve);
    return true;
}

template<class Record>
void WidenRange(const std::vector<Record>& list, std::pair<float, float>& range)
{
    for (const Record& record : list)
    {
        const std::pair<float, float> curveRange = record.curve.GetTimeRange();
        range.first = std::min(range.first, curveRange.first);
        range.second = std::max(range.second, curveRange.second);
    }
}

// Appends to destination without clearing it. Source and destination must be different lists,
// because growing the vector being iterated would invalidate the loop.
template<class Record>
void CopyRecordsTimeRange(const std::vector<Record>& source, std::vector<Record>& destination, float begin, float end, bool addLoopFrame,
                          float sampleRate)
{
    for (const Record& record : source)
    {
        Record copy;
        // A curve that yields nothing for the range gets no record at all, so the destination can
        // end up with fewer records than the source.
        if (!record.curve.CopyTimeRange(copy.curve, begin, end))
            continue;
        copy.path = record.path;
        copy.pathHash = record.pathHash;
        if constexpr (std::is_same_v<Record, FloatCurve>)
        {
            copy.attribute = record.attribute;
            copy.classID = record.classID;
            copy.script = record.script;
        }
        copy.curve.SetPreWrapMode(WrapOnce);
        copy.curve.SetPostWrapMode(WrapOnce);
        if (addLoopFrame)
        {
            // The copy starts at 0, so its length is end - begin and the extra key lies one frame
            // later: the range 1 to 3 at 60 samples per second puts it at about 2.0167. The sample
            // rate is a divisor here and must not be zero.
            copy.curve.AddLoopKey((end - begin) + 1.0f / sampleRate);
            // Done after the loop key is added, because it works on the last key. Only rotations
            // need it: a quaternion and its negation are the same rotation, but interpolating
            // between opposite signs takes the long way round.
            if constexpr (std::is_same_v<Record, QuaternionCurve>)
                copy.curve.AlignLastQuaternionKey();
        }
        destination.push_back(std::move(copy));
    }
}
} // namespace

AnimationClip::AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode) : Motion(label, mode), m_RuntimeAllocator(label)
{
}

AnimationClip::~AnimationClip()
{
    // The order matters. The hook runs while the state list is still filled, so it can reach the
    // states that played this clip. The muscle clip pointer is cleared before the users are told,
    // so a user that asks for it during the message gets null, and its memory is released only
    // after that.
    if (gDidModifyClipCallback != nullptr)
        gDidModifyClipCallback(nullptr, m_AnimationStates);
    m_MuscleClip = nullptr;
    NotifyUsers(kOnDidModifyMotion);
    m_ClipAllocator.ReleaseAll();
    m_Events.clear();
    m_FloatCurves.clear();
    m_ScaleCurves.clear();
    m_PositionCurves.clear();
    m_RotationCurves.clear();
    m_AnimationStates.Clear();
}

void AnimationClip::InitializeClass()
{
    // Data that holds the flag under the name m_UseCompression is matched to m_Compressed, the
    // name Transfer uses.
    RegisterFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
}

void AnimationClip::SetDidModifyClipCallback(DidModifyClipCallback* callback)
{
    gDidModifyClipCallback = callback;
}

AnimationClip::DidModifyClipCallback* AnimationClip::GetDidModifyClipCallback()
{
    return gDidModifyClipCallback;
}

void AnimationClip::NotifyChanged()
{
    NotifyUsers(kOnDidModifyMotion);
    // Reset before the hook runs, so a hook that calls GetRange gets a span computed from the
    // changed curves.
    m_CachedRange = kRangeNotComputed;
    if (gDidModifyClipCallback != nullptr)
        gDidModifyClipCallback(this, m_AnimationStates);
}

void AnimationClip::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // Also what first marks the range as not computed: m_CachedRange starts as (0, 0), which
    // GetRange takes for a finished result, so a clip has to pass through here or through an edit
    // before its range is asked for.
    NotifyChanged();
}

void AnimationClip::SetCurve(const std::string& path, int classID, SInt32 scriptInstanceID, const std::string& attribute,
                             const AnimationCurve* curve)
{
    // Three routes follow: setting a transform channel, removing a whole transform property, and
    // setting or removing a float curve. The transform routes return before the classID check and
    // ignore the script ID.
    const TransformProperty property = GetTransformProperty(classID, attribute);
    if (property != kNotTransformProperty && curve != nullptr)
    {
        const bool set = property == kRotationProperty ? SetTransformChannel(m_RotationCurves, path, attribute, *curve, true)
                                                       : SetTransformChannel(property == kPositionProperty ? m_PositionCurves : m_ScaleCurves,
                                                                             path, attribute, *curve, false);
        if (!set)
            ErrorString("Can't assign curve because " + attribute + " is not a valid Transform property.");
        // Runs after a rejected channel too, because SetTransformChannel may already have added a
        // record for a new path.
        NotifyChanged();
        return;
    }
    if (property != kNotTransformProperty)
    {
        if (property == kRotationProperty)
        {
            // One record holds the four rotation channels in a single curve, so one channel cannot
            // be taken out alone. Only the two full names pass: "m_LocalRotation.x" with a null
            // curve logs the error and changes nothing.
            if (attribute != "m_LocalRotation" && attribute != "localRotation")
            {
                ErrorString("Can't remove individual animation rotation curve " + attribute +
                            " you must remove the entire animation curve with m_LocalRotation.");
                return;
            }
            auto record = FindPath(m_RotationCurves, path);
            if (record == m_RotationCurves.end())
                return;
            m_RotationCurves.erase(record);
        }
        else
        {
            const bool position = property == kPositionProperty;
            const char* const fullName = position ? "m_LocalPosition" : "m_LocalScale";
            const char* const scriptName = position ? "localPosition" : "localScale";
            if (attribute != fullName && attribute != scriptName)
            {
                ErrorString(std::string("Can't remove individual ") + (position ? "position" : "scale") + " animation curve " + attribute +
                            " you must remove the entire animation curve with " + fullName + ".");
                return;
            }
            // Positions and scales share the record type, so one branch serves both, with the list
            // and the accepted names chosen by the property.
            Vector3Curves& list = position ? m_PositionCurves : m_ScaleCurves;
            auto record = FindPath(list, path);
            if (record == list.end())
                return;
            list.erase(record);
        }
        NotifyChanged();
        return;
    }
    if (classID == -1)
    {
        ErrorString("Can't assign curve because the type does not inherit from Component.");
        return;
    }
    // A float curve is identified by class, path, attribute and script together. The script is
    // compared by instance ID, so two script components on one path can each have a curve for the
    // same attribute name.
    auto target = std::find_if(m_FloatCurves.begin(), m_FloatCurves.end(), [&](const FloatCurve& record) {
        return record.classID == classID && record.path == path && record.attribute == attribute &&
               record.script.GetInstanceID() == scriptInstanceID;
    });
    if (curve != nullptr)
    {
        if (target == m_FloatCurves.end())
        {
            FloatCurve record;
            record.path = path;
            record.attribute = attribute;
            record.classID = classID;
            record.script.SetInstanceID(scriptInstanceID);
            record.curve = *curve;
            m_FloatCurves.push_back(std::move(record));
        }
        else
            target->curve = *curve;
    }
    else
    {
        // Removing a curve that is not there is silent and sends no notification.
        if (target == m_FloatCurves.end())
            return;
        m_FloatCurves.erase(target);
    }
    NotifyChanged();
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    NotifyChanged();
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& record : m_RotationCurves)
        record.curve.EnsureQuaternionContinuity();
    // Calls the hook directly instead of NotifyChanged: flipping the sign of a quaternion key
    // moves no key in time, so the cached range still holds, but the playing states have to learn
    // of the new key values.
    if (gDidModifyClipCallback != nullptr)
        gDidModifyClipCallback(this, m_AnimationStates);
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    // Keeps the list sorted by time, which the binary search itself and GetRange rely on. A new
    // event goes ahead of those with an equal time: adding one at 2 to the times 1, 2, 2 puts it
    // at index 1.
    const auto position =
        std::lower_bound(m_Events.begin(), m_Events.end(), event, [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    m_Events.insert(position, event);
    NotifyChanged();
}

std::pair<float, float> AnimationClip::GetRange()
{
    // One differing end is enough to show that a result is stored.
    if (m_CachedRange.first != kRangeNotComputed.first || m_CachedRange.second != kRangeNotComputed.second)
        return m_CachedRange;
    std::pair<float, float> range = kRangeNotComputed;
    WidenRange(m_RotationCurves, range);
    WidenRange(m_PositionCurves, range);
    WidenRange(m_ScaleCurves, range);
    WidenRange(m_FloatCurves, range);
    // The first and last events stand for the whole list because it is sorted by time. Curves
    // spanning 0.5 to 2 with events at 0.2 and 3 give (0.2, 3).
    if (!m_Events.empty())
    {
        range.first = std::min(range.first, m_Events.front().time);
        range.second = std::max(range.second, m_Events.back().time);
    }
    // Nothing widened the interval. The substitute (0, 1) is cached like a computed range and
    // stays until the next notification.
    if (range == kRangeNotComputed)
        range = std::make_pair(0.0f, 1.0f);
    m_CachedRange = range;
    return range;
}

vorrant::animation::ClipMuscleConstant* AnimationClip::GetMuscleClip()
{
    return m_MuscleClip != nullptr && m_MuscleClip->GetCurveCount() != 0 ? m_MuscleClip : nullptr;
}

void AnimationClip::CompressRotationCurves(std::vector<CompressedAnimationCurve>& out)
{
    // Entry i of the output belongs to rotation record i; an empty curve still takes its place.
    out.resize(m_RotationCurves.size());
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& record = m_RotationCurves[i];
        CompressRotationCurve(out[i], record.curve, record.path);
        // Looks at the first key only, with a small tolerance: a start at -0.5 is logged, one at
        // -0.000001 is not. The curve is compressed in either case, and the flag keeps a clip with
        // many such curves to one message.
        if (!warned && record.curve.GetKeyCount() > 0 && record.curve.GetKey(0).time < -0.00001f)
        {
            warned = true;
            LogStringObject(Format("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative "
                                   "time keys are not supported in compressed animation clips!",
                                   GetName()),
                            GetInstanceID());
        }
    }
}

void AnimationClip::DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& in)
{
    m_RotationCurves.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        QuaternionCurve& record = m_RotationCurves[i];
        // A failed curve is reported but keeps its record, so the remaining curves still load at
        // their own positions.
        if (!DecompressRotationCurve(in[i], record.curve, record.path))
        {
            ErrorString(Format("AnimationClip '%s': compressed rotation curve '%s' has inconsistent item counts and was loaded empty", GetName(),
                               record.path.c_str()));
        }
    }
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    using vorrant::animation::ClipMuscleConstant;
    constexpr bool kTypeTree = std::is_same_v<TransferFunction, TypeTreeBuilder>;
    if (m_MuscleClip == nullptr && !kTypeTree)
    {
        // A reservation only, so that the whole blob lands in one block: a stored size is never
        // taken beyond the bytes the stream still holds.
        size_t reservation = m_MuscleClipSize;
        // With a stored size of 5000 and 800 bytes left in the stream, 800 are reserved. The size
        // was transferred just before, so the field order in Transfer has to stay as it is.
        if constexpr (std::is_same_v<TransferFunction, StreamReader>)
            reservation = std::min(reservation, transfer.GetCache().GetBytesLeft());
        m_ClipAllocator.Reserve(reservation);
    }
    void* const previous = transfer.GetUserData();
    // User data is an untyped pointer, so the allocator is first converted to its base class;
    // whoever takes it back must read it as that base. The previous value is put back at the end,
    // so later fields do not see this clip's allocator.
    transfer.SetUserData(static_cast<vorrant::memory::Allocator*>(&m_ClipAllocator));
    if constexpr (kTypeTree)
    {
        // Describing the type needs only the layout, so a temporary is used and the clip's
        // allocator and pointer stay untouched.
        ClipMuscleConstant description;
        transfer.Transfer(description, "m_MuscleClip");
    }
    else
    {
        // An existing constant is transferred in place; a new one is created only on the first
        // transfer that is not a type description.
        if (m_MuscleClip == nullptr)
            m_MuscleClip = vorrant::animation::CreateClipMuscleConstant(m_ClipAllocator);
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        else
        {
            // Without a placed constant the fields still have to pass through the transfer, or a
            // reader would take the events that follow from the wrong position.
            ClipMuscleConstant unplaced;
            transfer.Transfer(unplaced, "m_MuscleClip");
        }
    }
    transfer.SetUserData(previous);
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // Remapping concerns object references only, so this branch visits the scripts of the
        // float curves and the object parameters of the events, and returns without walking
        // through keys.
        for (FloatCurve& record : m_FloatCurves)
            transfer.TransferWithTypeString(record.script, "script", "PPtr<MonoScript>");
        if (m_MuscleClip == nullptr)
            m_ClipAllocator.Reserve(m_MuscleClipSize);
        for (AnimationEvent& event : m_Events)
            transfer.Transfer(event.objectReferenceParameter, "objectReferenceParameter");
        return;
    }
    else
    {
        transfer.Transfer(m_AnimationType, "m_AnimationType");
        transfer.Transfer(m_Compressed, "m_Compressed", 16);
        transfer.Align();

        if constexpr (std::is_same_v<TransferFunction, StreamReader>)
        {
            std::vector<CompressedAnimationCurve> compressed;
            if (m_Compressed)
            {
                // The stream holds both rotation lists whatever the flag says, in this order. The
                // plain list is read just to move past it, and the rotation curves are then
                // rebuilt from the compressed one.
                QuaternionCurves dropped;
                ReadExactList(transfer, dropped);
                ReadExactList(transfer, compressed);
                DecompressRotationCurves(compressed);
            }
            else
            {
                ReadExactList(transfer, m_RotationCurves);
                // Read only to advance the stream to the position curves; the content is dropped.
                ReadExactList(transfer, compressed);
            }
        }
        else if constexpr (std::is_same_v<TransferFunction, StreamWriter>)
        {
            std::vector<CompressedAnimationCurve> compressed;
            if (m_Compressed)
            {
                // Writes an empty plain list beside the compressed one, so the rotations are
                // stored once and the layout is the same for both settings of the flag.
                QuaternionCurves none;
                CompressRotationCurves(compressed);
                transfer.Transfer(none, "m_RotationCurves", kCurveFieldMetaFlags);
                transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveFieldMetaFlags);
            }
            else
            {
                transfer.Transfer(m_RotationCurves, "m_RotationCurves", kCurveFieldMetaFlags);
                transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveFieldMetaFlags);
            }
        }
        else
        {
            // The remaining transfers see the plain curves whatever the flag says, with an empty
            // compressed list to keep the field order.
            std::vector<CompressedAnimationCurve> compressed;
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kCurveFieldMetaFlags);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveFieldMetaFlags);
        }

        TransferList(transfer, m_PositionCurves, "m_PositionCurves");
        TransferList(transfer, m_ScaleCurves, "m_ScaleCurves");
        TransferList(transfer, m_FloatCurves, "m_FloatCurves");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        transfer.Transfer(m_Bounds, "m_Bounds");
        // Has to come before the muscle clip, whose memory reservation is taken from it.
        transfer.TransferWithTypeString(m_MuscleClipSize, "m_MuscleClipSize", "UInt32");
        TransferMuscleClip(transfer);
        TransferList(transfer, m_Events, "m_Events");
    }
}

void CopyClipTimeRange(AnimationClip& source, AnimationClip& destination, float t1, float t2, bool addLoopFrame)
{
    // The two times may come in either order: 3 and 1 give the range 1 to 3.
    const float begin = std::min(t1, t2);
    const float end = std::max(t1, t2);
    const float sampleRate = source.GetSampleRate();
    // Only the four curve lists are copied; events, sample rate, wrap mode and bounds of the
    // destination stay as they are. No notification is sent, so the destination's cached range and
    // playing states do not learn of the new curves from here.
    CopyRecordsTimeRange(source.GetRotationCurves(), destination.GetRotationCurves(), begin, end, addLoopFrame, sampleRate);
    CopyRecordsTimeRange(source.GetPositionCurves(), destination.GetPositionCurves(), begin, end, addLoopFrame, sampleRate);
    CopyRecordsTimeRange(source.GetScaleCurves(), destination.GetScaleCurves(), begin, end, addLoopFrame, sampleRate);
    CopyRecordsTimeRange(source.GetFloatCurves(), destination.GetFloatCurves(), begin, end, addLoopFrame, sampleRate);
}

IMPLEMENT_CLASS_WITH_INIT(AnimationClip, &AnimationClip::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
