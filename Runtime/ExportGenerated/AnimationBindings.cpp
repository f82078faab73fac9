/*
 * Connects the managed animation classes to the native animation objects, through tables that pair
 * a managed method name with a C++ function. A call arrives with the managed object, a small
 * resolver turns that object into a native reference, and the function then converts strings,
 * booleans and structs and calls the native method. Events and curves made by scripts have a
 * native record whose pointer sits inside the managed object: a create call allocates it, and the
 * finalizer queues it for deletion on the main thread. Many float setters refuse NaN and infinity
 * before the native call. GetAnimationBindings gathers the seven tables for registration.
 */
#include "Runtime/ExportGenerated/AnimationBindings.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// Bindings follow the raising rule of MonoRuntime.h: every check that may raise comes before any
// string or vector is made.
namespace
{
namespace AnimationBindings
{
// Gives the tables a short name for the ordinary entry point. The two finalizers,
// AnimationEvent_Destroy and AnimationCurve_Cleanup, bypass it and take AnyThreadInternalCallEntry
// instead, so a new finalizer row must not be written with Entry.
template<auto Function>
const void* Entry()
{
    return InternalCallEntry<Function>();
}

// AnimationClip_SetCurve compares a curve's target class with this ID. On a match the class ID
// alone does not say which script is meant, so the script's own instance ID has to be looked up as
// well.
const int kScriptClassID = 114;

// Asks the scripting manager on each call and keeps no class pointer here, so nothing in these
// bindings can hold on to a class that the manager has since replaced.
ScriptingClassPtr CommonClass(int slot)
{
    return GetScriptingManager().GetCommonClass(slot);
}

// The first field of a plain managed class over a native record, after the object header.
template<class Record>
Record*& RecordField(ScriptingObjectPtr self)
{
    // Returns a reference to the pointer slot itself, so the same helper serves for reading, for
    // storing a new record and for clearing the slot. The cast works only if the managed class
    // keeps the pointer as its first field: another field placed before it would be read as an
    // address. The slot is null before the create call and again after the finalizer.
    return *reinterpret_cast<Record**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize);
}

// Turns a native state into the object a script sees. The state's own script handle is passed
// along, so the wrapper is found or made through the state and not through a table kept here.
ScriptingObjectPtr StateWrapper(AnimationState* state)
{
    // A null state is an ordinary answer, for example when a name matches nothing or an event has
    // no state, and becomes a null reference in the script. The test must come first because the
    // next line reads the handle out of the state.
    if (state == nullptr)
        return nullptr;
    return GetOrCreateTrackedWrapper(state->GetScriptHandle(), state, CommonClass(kCommonAnimationState));
}

// ---- AnimationEvent ----

// The owner flag follows the record pointer: 1 for events made by scripts.
int32_t EventOwnerFlag(ScriptingObjectPtr self)
{
    // With 8-byte pointers the flag lies 8 bytes after the record slot, with 4-byte pointers 4
    // bytes after it. Copying the bytes avoids reading managed memory through a cast pointer. The
    // managed class must keep the two fields in this order with no gap, or the flag read here is
    // part of something else.
    int32_t flag = 0;
    std::memcpy(&flag, reinterpret_cast<char*>(self) + kManagedObjectHeaderSize + sizeof(void*), sizeof(flag));
    return flag;
}

// Gives the getters their record. The owner flag is not tested here, so events handed to a
// callback can be read just like events made by a script.
AnimationEvent& EventToRead(ScriptingObjectPtr self)
{
    AnimationEvent* record = RecordField<AnimationEvent>(self);
    // The slot is null when the event was never created or when its finalizer has already taken
    // the record away. Raising here keeps the dereference below from running on null.
    if (record == nullptr)
        ThrowNullReference("Animation Event is out of scope");
    return *record;
}

// Gives the setters their record. The owner flag is tested before the record, so a write to an
// event with a flag other than 1 raises the message about modification even when its record is
// gone too. With a flag of 1, a missing record still raises in EventToRead.
AnimationEvent& EventToWrite(ScriptingObjectPtr self)
{
    if (EventOwnerFlag(self) != 1)
        ThrowEngineException("AnimationEvents sent by an Animation Event callback may not modify the AnimationEvent data");
    return EventToRead(self);
}

// Runs later, from the main thread's release queue, which is why it takes an untyped pointer and
// casts it back. It must be paired with records from AnimationEvent_Create, since it undoes both
// the listing and the allocation made there.
void DeleteEventRecord(void* record)
{
    // Unlisting comes before the delete so that the list of live records never holds the address
    // of freed memory.
    UnlistLiveManagedRecord(record);
    delete static_cast<AnimationEvent*>(record);
}

// Makes the record behind a new managed event. The owner flag is not written here, although
// EventToWrite depends on it.
void AnimationEvent_Create(ScriptingObjectPtr self)
{
    // A second call on the same object finds the slot filled and does nothing. Without this test
    // the first record would be overwritten in the slot and could no longer be reached or freed.
    if (RecordField<AnimationEvent>(self) == nullptr)
    {
        AnimationEvent* record = new AnimationEvent();
        // Every record listed here is taken off the list again by DeleteEventRecord; a new way of
        // freeing event records has to keep that pairing.
        ListLiveManagedRecord(record);
        RecordField<AnimationEvent>(self) = record;
    }
}

// The finalizer: the record goes on the main thread.
void AnimationEvent_Destroy(ScriptingObjectPtr self)
{
    // The pointer is taken out and the slot cleared before anything is queued. A repeated call
    // then finds null and queues nothing, so the record cannot be deleted twice, and a later
    // getter raises in EventToRead rather than reading a record that is waiting for deletion.
    AnimationEvent* record = RecordField<AnimationEvent>(self);
    RecordField<AnimationEvent>(self) = nullptr;
    // An object whose create call never ran reaches its finalizer with an empty slot, and there is
    // then nothing to release.
    if (record != nullptr)
        QueueMainThreadRelease(&DeleteEventRecord, record);
}

// Both get_data and get_stringParameter are bound to this function, so the two managed properties
// are two names for one stored string: a value set through one is read back through the other.
ScriptingStringPtr AnimationEvent_GetData(ScriptingObjectPtr self) { return CreateManagedStringFromStdString(EventToRead(self).data); }
void AnimationEvent_SetData(ScriptingObjectPtr self, ScriptingStringPtr value) { EventToWrite(self).data = ManagedStringToString(value); }
// The scalar getters return the stored field as it is, with no conversion. They go through
// EventToRead, so they work inside an event callback, where the matching setters raise.
float AnimationEvent_GetFloat(ScriptingObjectPtr self) { return EventToRead(self).floatParameter; }
void AnimationEvent_SetFloat(ScriptingObjectPtr self, float value) { EventToWrite(self).floatParameter = value; }
int AnimationEvent_GetInt(ScriptingObjectPtr self) { return EventToRead(self).intParameter; }
void AnimationEvent_SetInt(ScriptingObjectPtr self, int value) { EventToWrite(self).intParameter = value; }

ScriptingObjectPtr AnimationEvent_GetObject(ScriptingObjectPtr self)
{
    // The event stores an instance ID, not a pointer, so the object is looked up anew at each
    // read. A script therefore gets what the ID refers to at that moment, not what it referred to
    // when the event was set up.
    return InstanceIDToManagedWrapper(EventToRead(self).objectReferenceParameter.GetInstanceID(), false);
}

void AnimationEvent_SetObject(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // Permission to write is checked before the value is looked at, so a refused write raises
    // without converting the new object.
    AnimationEvent& record = EventToWrite(self);
    // Two cases end in null here: a null reference from the script, and a managed object for which
    // ManagedObjectToObject yields no native object. Both store ID 0 below, which clears the
    // reference.
    Object* object = value != nullptr ? ManagedObjectToObject(value) : nullptr;
    record.objectReferenceParameter.SetInstanceID(object != nullptr ? object->GetInstanceID() : 0);
}

ScriptingStringPtr AnimationEvent_GetFunctionName(ScriptingObjectPtr self) { return CreateManagedStringFromStdString(EventToRead(self).functionName); }
void AnimationEvent_SetFunctionName(ScriptingObjectPtr self, ScriptingStringPtr value) { EventToWrite(self).functionName = ManagedStringToString(value); }
float AnimationEvent_GetTime(ScriptingObjectPtr self) { return EventToRead(self).time; }
void AnimationEvent_SetTime(ScriptingObjectPtr self, float value) { EventToWrite(self).time = value; }
int AnimationEvent_GetMessageOptions(ScriptingObjectPtr self) { return EventToRead(self).messageOptions; }
void AnimationEvent_SetMessageOptions(ScriptingObjectPtr self, int value) { EventToWrite(self).messageOptions = value; }
// An event that carries no state gives the script null, through the null case of StateWrapper.
ScriptingObjectPtr AnimationEvent_GetAnimationState(ScriptingObjectPtr self) { return StateWrapper(EventToRead(self).animationState); }

// ---- AnimationClip ----

AnimationClip& Clip(ScriptingObjectPtr self)
{
    // Shared by the AnimationClip functions and by the Animation functions that take a clip as an
    // argument. It returns a reference, so callers have no null case to handle themselves.
    return ScriptingObjectToReference<AnimationClip>(self);
}

// Builds the native clip for a managed clip that a script has just constructed. Unlike events and
// curves, a clip is an engine object: it is tied to the managed object with AttachManagedWrapper
// and has no record slot, live list or finalizer here.
void AnimationClip_Create(ScriptingObjectPtr self)
{
    AnimationClip* clip = static_cast<AnimationClip*>(Object::CreateByClassID(ClassID(AnimationClip)));
    // If no clip could be made, the call returns without raising and the managed object stays
    // unattached.
    if (clip == nullptr)
        return;
    // The three steps run in this order: the clip first gets its default values, then its managed
    // object, and then finishes loading. By the time CompleteLoad runs, the clip is both
    // initialised and attached.
    clip->Reset();
    AttachManagedWrapper(self, clip);
    clip->CompleteLoad(4);
}

float AnimationClip_GetLength(ScriptingObjectPtr self) { return Clip(self).GetLength(); }
// Start and stop time are the two halves of one range, first and second, so they come from the
// same computation in the clip and cannot disagree with each other.
float AnimationClip_GetStartTime(ScriptingObjectPtr self) { return Clip(self).GetRange().first; }
float AnimationClip_GetStopTime(ScriptingObjectPtr self) { return Clip(self).GetRange().second; }
float AnimationClip_GetFrameRate(ScriptingObjectPtr self) { return Clip(self).GetSampleRate(); }

// Adds or changes a curve for one property of one class at a path. The managed type is translated
// into a class ID, plus a script instance ID for script classes, because the clip identifies its
// targets by these numbers and not by managed types.
void AnimationClip_SetCurve(ScriptingObjectPtr self, ScriptingStringPtr path, ScriptingSystemTypePtr type, ScriptingStringPtr property,
                            ScriptingObjectPtr curve)
{
    // A null type raises before the clip is resolved or any string is built, so a bad call leaves
    // the clip as it was.
    if (type == nullptr)
        ThrowNullReference("(null)");
    AnimationClip& clip = Clip(self);
    ScriptingClassPtr klass = GetClassForSystemType(type);
    // A type with no scripting class behind it gives -1. That value differs from kScriptClassID,
    // so the script lookup is skipped and -1 is handed on to the clip.
    const int classID = klass != nullptr ? ClassIDForScriptingClass(klass) : -1;
    // Stays 0 for built-in classes, which their class ID identifies completely. Only a script
    // class fills it in.
    SInt32 scriptInstanceID = 0;
    if (classID == kScriptClassID)
    {
        MonoScript* script = GetScriptingManager().FindScriptForClass(klass);
        // A script class without a script asset is logged and the call gives up, with the clip
        // unchanged. The script gets no exception, so the log line is the sole sign that the curve
        // was not set.
        if (script == nullptr)
        {
            ErrorString("The script class couldn't be found");
            return;
        }
        scriptInstanceID = script->GetInstanceID();
    }
    // The native pointer is null both for a null managed curve and for a curve object whose record
    // is missing. Both reach SetCurve as null instead of raising here, unlike a call on the curve
    // itself, which would raise in Curve.
    const AnimationCurve* native = curve != nullptr ? RecordField<AnimationCurve>(curve) : nullptr;
    // The path and property strings are temporaries of this call. They are made last, after the
    // type check, the clip lookup and the script lookup, and are gone as soon as the call ends.
    clip.SetCurve(ManagedStringToString(path), classID, scriptInstanceID, ManagedStringToString(property), native);
}

void AnimationClip_EnsureQuaternionContinuity(ScriptingObjectPtr self) { Clip(self).EnsureQuaternionContinuity(); }
void AnimationClip_ClearCurves(ScriptingObjectPtr self) { Clip(self).ClearCurves(); }
int AnimationClip_GetWrapMode(ScriptingObjectPtr self) { return Clip(self).GetWrapMode(); }
void AnimationClip_SetWrapMode(ScriptingObjectPtr self, int mode) { Clip(self).SetWrapMode(mode); }

void AnimationClip_AddEvent(ScriptingObjectPtr self, ScriptingObjectPtr event)
{
    // A null event and an event whose record is gone fall together into one null record and raise
    // the same error. The event is checked before the clip, so that error wins when both are bad.
    AnimationEvent* record = event != nullptr ? RecordField<AnimationEvent>(event) : nullptr;
    if (record == nullptr)
        ThrowNullReference("(null)");
    // The record is read directly, without the owner test of EventToWrite, so an event received in
    // a callback may also be added to a clip.
    Clip(self).AddEvent(*record);
}

// Bounds cross the boundary through a pointer to the script's own struct, which is filled in
// place. The native AABB and the managed struct must therefore have the same layout.
void AnimationClip_GetLocalBounds(ScriptingObjectPtr self, AABB* value) { *value = Clip(self).GetBounds(); }
void AnimationClip_SetLocalBounds(ScriptingObjectPtr self, const AABB* value) { Clip(self).SetBounds(*value); }

// ---- AnimationCurve ----

AnimationCurve& Curve(ScriptingObjectPtr self)
{
    // Curves hold their record the same way events do, but raise the missing-object error, and
    // there is no owner flag: a curve that has its record can be both read and changed.
    AnimationCurve* curve = RecordField<AnimationCurve>(self);
    if (curve == nullptr)
        ThrowNullReferenceForMissingObject();
    return *curve;
}

// Negative indices are refused before the curve is looked at, then indices past the keys.
AnimationCurve& CurveAtIndex(ScriptingObjectPtr self, int index)
{
    if (index < 0)
        ThrowIndexOutOfRange("%s", "");
    AnimationCurve& curve = Curve(self);
    // The upper bound excludes the count itself: with 3 keys, indices 0 to 2 pass and 3 raises. On
    // an empty curve each index fails, since 0 is already equal to the count. Callers may then use
    // the index without another test.
    if (index >= curve.GetKeyCount())
        ThrowIndexOutOfRange("%s", "");
    return curve;
}

// Hands a managed array of keys to the curve without copying it first. Keyframe is read in place
// from the array, so the managed struct must match the native one in size and field order.
void SetCurveKeys(AnimationCurve& curve, ScriptingArrayPtr keys)
{
    // A null array counts as an empty one. SetKeys then gets a null pointer with a count of 0, and
    // the array's start is not asked for, so neither a null nor an empty array is ever addressed.
    const size_t count = keys != nullptr ? GetScriptingArrayLength(keys) : 0;
    const Keyframe* first = count != 0 ? static_cast<const Keyframe*>(GetScriptingArrayStart(keys, sizeof(Keyframe))) : nullptr;
    curve.SetKeys(first, int(count));
}

// Makes the record behind a managed curve, listing it as live in the same way as
// AnimationEvent_Create does for events.
void AnimationCurve_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    // An object that already has a record keeps it, and the keys passed in are ignored. Allocating
    // again would lose the first curve.
    if (RecordField<AnimationCurve>(self) != nullptr)
        return;
    AnimationCurve* curve = new AnimationCurve();
    ListLiveManagedRecord(curve);
    RecordField<AnimationCurve>(self) = curve;
    // With a null array the curve stays as its constructor left it. An empty array does go through
    // SetKeys with a count of 0. AnimationCurve_SetKeys makes no such difference and passes null
    // on as empty.
    if (keys != nullptr)
        SetCurveKeys(*curve, keys);
}

// The curve's counterpart of DeleteEventRecord, with its own cast: deleting through an untyped or
// wrong pointer would not run the curve's destructor and would leave its keys allocated.
void DeleteCurveRecord(void* record)
{
    // Must stay ahead of the delete, for the reason given at DeleteEventRecord.
    UnlistLiveManagedRecord(record);
    delete static_cast<AnimationCurve*>(record);
}

// The finalizer: the curve goes on the main thread.
void AnimationCurve_Cleanup(ScriptingObjectPtr self)
{
    // Same order as in AnimationEvent_Destroy: take the pointer, clear the slot, then queue. After
    // this the object counts as having no curve, and Curve raises for it.
    AnimationCurve* curve = RecordField<AnimationCurve>(self);
    RecordField<AnimationCurve>(self) = nullptr;
    if (curve != nullptr)
        QueueMainThreadRelease(&DeleteCurveRecord, curve);
}

float AnimationCurve_Evaluate(ScriptingObjectPtr self, float time) { return Curve(self).Evaluate(time); }
// The result is the integer that the native AddKey returns, passed on unchanged. The next function
// reaches another overload with a full Keyframe, for scripts that want to give more than time and
// value.
int AnimationCurve_AddKey(ScriptingObjectPtr self, float time, float value) { return Curve(self).AddKey(time, value); }
int AnimationCurve_AddKeyInternal(ScriptingObjectPtr self, const Keyframe* key) { return Curve(self).AddKey(*key); }

int AnimationCurve_MoveKey(ScriptingObjectPtr self, int index, const Keyframe* key)
{
    // CurveAtIndex has already raised for an index outside the keys, so MoveKey is reached only
    // with a key that exists. Scripts should go on with the returned index, because moving a key
    // in time can change its place among the others.
    return CurveAtIndex(self, index).MoveKey(index, *key);
}

void AnimationCurve_RemoveKey(ScriptingObjectPtr self, int index)
{
    // RemoveKeys takes a range whose end is not included, so index 2 becomes the range 2 to 3 and
    // removes one key. The earlier check keeps index + 1 from passing the key count.
    CurveAtIndex(self, index).RemoveKeys(index, index + 1);
}

int AnimationCurve_GetLength(ScriptingObjectPtr self) { return Curve(self).GetKeyCount(); }
void AnimationCurve_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys) { SetCurveKeys(Curve(self), keys); }
// Returns the key by value, so a script that changes the result changes its own copy. To write it
// back it has to go through AnimationCurve_MoveKey.
Keyframe AnimationCurve_GetKey(ScriptingObjectPtr self, int index) { return CurveAtIndex(self, index).GetKey(index); }

// Gives the script a new array that holds a copy of the keys. Editing the array leaves the curve
// alone until it is passed to AnimationCurve_SetKeys.
ScriptingArrayPtr AnimationCurve_GetKeys(ScriptingObjectPtr self)
{
    const AnimationCurve& curve = Curve(self);
    const size_t count = size_t(curve.GetKeyCount());
    // The array is sized from the same count that the copy below uses. Its element class comes
    // from the kCommonKeyframe slot and has to be as large as the native Keyframe, or the block
    // copy would put keys across element borders.
    ScriptingArrayPtr array = CreateManagedArray(CommonClass(kCommonKeyframe), count);
    // An empty curve returns an array of length 0 and skips the copy, so the start of neither the
    // array nor the key storage is needed.
    if (count != 0)
        std::memcpy(GetScriptingArrayStart(array, sizeof(Keyframe)), curve.GetKeys().data(), count * sizeof(Keyframe));
    return array;
}

// The index is checked against the keys first; the weight is handed to the curve as given.
void AnimationCurve_SmoothTangents(ScriptingObjectPtr self, int index, float weight) { CurveAtIndex(self, index).SmoothTangents(index, weight); }
int AnimationCurve_GetPreWrapMode(ScriptingObjectPtr self) { return Curve(self).GetPreWrapMode(); }
void AnimationCurve_SetPreWrapMode(ScriptingObjectPtr self, int mode) { Curve(self).SetPreWrapMode(mode); }
int AnimationCurve_GetPostWrapMode(ScriptingObjectPtr self) { return Curve(self).GetPostWrapMode(); }
void AnimationCurve_SetPostWrapMode(ScriptingObjectPtr self, int mode) { Curve(self).SetPostWrapMode(mode); }

// ---- Animation ----

Animation& Component(ScriptingObjectPtr self)
{
    // Resolver for the Animation component. It has a name of its own because C++ cannot overload
    // functions that differ only in what they return, and Clip, Self and AvatarSelf all take the
    // same argument.
    return ScriptingObjectToReference<Animation>(self);
}

ScriptingObjectPtr Animation_GetClip(ScriptingObjectPtr self) { return GetManagedWrapper(Component(self).GetClip()); }

void Animation_SetClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    // The component is resolved before the clip argument, so a problem with the component shows
    // first.
    Animation& animation = Component(self);
    // The default clip is set by instance ID, not by pointer, so the clip does not have to be
    // resolved to a native object at this point. Animation_AddClip differs: it needs the clip
    // itself as its source.
    animation.SetClipInstanceID(GetInstanceIDFromManagedObject(clip));
}

// Booleans do not cross the boundary as C++ bool. Results go through ToManagedBool and arguments
// through IsManagedTrue, and new functions should use the same types so that their signature fits
// the managed side.
ManagedBoolResult Animation_GetPlayAutomatically(ScriptingObjectPtr self) { return ToManagedBool(Component(self).GetPlayAutomatically()); }
void Animation_SetPlayAutomatically(ScriptingObjectPtr self, ManagedBoolArgument value) { Component(self).SetPlayAutomatically(IsManagedTrue(value)); }
int Animation_GetWrapMode(ScriptingObjectPtr self) { return Component(self).GetWrapMode(); }
void Animation_SetWrapMode(ScriptingObjectPtr self, int mode) { Component(self).SetWrapMode(mode); }
void Animation_Stop(ScriptingObjectPtr self) { Component(self).Stop(); }

void Animation_StopByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The component gets a line of its own so that it is plainly resolved before the string
    // exists. The functions below that take a name follow the same pattern.
    Animation& animation = Component(self);
    animation.Stop(ManagedStringToString(name));
}

void Animation_RewindByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animation& animation = Component(self);
    animation.Rewind(ManagedStringToString(name));
}

void Animation_Rewind(ScriptingObjectPtr self) { Component(self).Rewind(); }
void Animation_Sample(ScriptingObjectPtr self) { Component(self).Sample(); }
ManagedBoolResult Animation_GetIsPlaying(ScriptingObjectPtr self) { return ToManagedBool(Component(self).IsPlaying()); }

ManagedBoolResult Animation_IsPlaying(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The name version asks about one state, while Animation_GetIsPlaying asks the component as a
    // whole. They are bound to different managed names, IsPlaying and get_isPlaying.
    Animation& animation = Component(self);
    return ToManagedBool(animation.IsPlaying(ManagedStringToString(name)));
}

ManagedBoolResult Animation_Play(ScriptingObjectPtr self, ScriptingStringPtr name, int scope)
{
    Animation& animation = Component(self);
    return ToManagedBool(animation.Play(ManagedStringToString(name), scope));
}

// A fade length or target weight that is not finite gives the fading states a NaN weight.
void Animation_CrossFade(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength, int scope)
{
    Animation& animation = Component(self);
    // A refused fade returns before the name is converted and leaves the component as it was. The
    // instance ID goes along so that the message can be tied to this component.
    if (!AcceptFiniteScriptValues("Animation.CrossFade", {fadeLength}, animation.GetInstanceID()))
        return;
    animation.CrossFade(ManagedStringToString(name), fadeLength, scope);
}

void Animation_Blend(ScriptingObjectPtr self, ScriptingStringPtr name, float targetWeight, float fadeLength)
{
    Animation& animation = Component(self);
    // Both numbers are tested in one call, so one bad value refuses the whole blend: a finite
    // weight with an infinite fade length changes nothing.
    if (!AcceptFiniteScriptValues("Animation.Blend", {targetWeight, fadeLength}, animation.GetInstanceID()))
        return;
    animation.Blend(ManagedStringToString(name), targetWeight, fadeLength);
}

ScriptingObjectPtr Animation_CrossFadeQueued(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength, int queueStart, int scope)
{
    Animation& animation = Component(self);
    // The refusal gives the script a null state, so callers that use the queued state at once have
    // to expect null.
    if (!AcceptFiniteScriptValues("Animation.CrossFadeQueued", {fadeLength}, animation.GetInstanceID()))
        return nullptr;
    AnimationState* state = nullptr;
    {
        // The block ends the string's life before StateWrapper runs. Making a wrapper touches the
        // managed runtime, and by then no string should be waiting for its destructor. Returning
        // directly from inside the block would undo this.
        const std::string text = ManagedStringToString(name);
        state = animation.CrossFadeQueued(text, fadeLength, queueStart, scope);
    }
    return StateWrapper(state);
}

ScriptingObjectPtr Animation_PlayQueued(ScriptingObjectPtr self, ScriptingStringPtr name, int queueStart, int scope)
{
    Animation& animation = Component(self);
    AnimationState* state = nullptr;
    {
        // The string is confined to a block for the same reason as in Animation_CrossFadeQueued.
        // There is no float argument here, so no test for finite values is needed.
        const std::string text = ManagedStringToString(name);
        state = animation.PlayQueued(text, queueStart, scope);
    }
    return StateWrapper(state);
}

void Animation_AddClip(ScriptingObjectPtr self, ScriptingObjectPtr clip, ScriptingStringPtr name, int firstFrame, int lastFrame, ManagedBoolArgument addLoopFrame)
{
    Animation& animation = Component(self);
    // Both objects are resolved before the name is converted, so no string exists yet if either
    // lookup raises.
    AnimationClip& source = Clip(clip);
    animation.AddClip(source, ManagedStringToString(name), firstFrame, lastFrame, IsManagedTrue(addLoopFrame));
}

void Animation_RemoveClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    Animation& animation = Component(self);
    // Removes by clip object. The version that takes a name is Animation_RemoveClipByName, bound
    // to the managed name RemoveClip2.
    animation.RemoveClip(Clip(clip));
}

// Asks the component directly without building states first, unlike Animation_GetStateCount. The
// two counts answer different questions and should not be used in place of each other.
int Animation_GetClipCount(ScriptingObjectPtr self) { return Component(self).GetClipCount(); }

void Animation_RemoveClipByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animation& animation = Component(self);
    animation.RemoveClip(ManagedStringToString(name));
}

ManagedBoolResult Animation_PlayDefaultAnimation(ScriptingObjectPtr self, int scope) { return ToManagedBool(Component(self).PlayDefaultAnimation(scope)); }
void Animation_SyncLayer(ScriptingObjectPtr self, int layer) { Component(self).SyncLayer(layer); }

ScriptingObjectPtr Animation_GetState(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animation& animation = Component(self);
    AnimationState* state = nullptr;
    {
        // Only the lookup happens while the string is alive. A name without a state leaves a null
        // pointer, which StateWrapper turns into a null result instead of an error.
        const std::string text = ManagedStringToString(name);
        state = animation.GetState(text);
    }
    return StateWrapper(state);
}

ScriptingObjectPtr Animation_GetStateAtIndex(ScriptingObjectPtr self, int index)
{
    Animation& animation = Component(self);
    // The states are built before the count is read, so the range test and the lookup see the same
    // up-to-date list. Testing first could refuse an index that is valid once the states exist.
    animation.BuildStates();
    // With 2 states, indices 0 and 1 pass while -1 and 2 raise. This differs from looking up an
    // unknown name, which gives null.
    if (index < 0 || index >= animation.GetStateCount())
        ThrowEngineException("Animation State out of bounds!");
    return StateWrapper(animation.GetStateAtIndex(index));
}

int Animation_GetStateCount(ScriptingObjectPtr self)
{
    Animation& animation = Component(self);
    // Building first makes this count agree with Animation_GetStateAtIndex, so a loop from 0 up to
    // the count does not raise as long as no states are removed on the way.
    animation.BuildStates();
    return animation.GetStateCount();
}

ManagedBoolResult Animation_GetAnimatePhysics(ScriptingObjectPtr self) { return ToManagedBool(Component(self).GetAnimatePhysics()); }
void Animation_SetAnimatePhysics(ScriptingObjectPtr self, ManagedBoolArgument value) { Component(self).SetAnimatePhysics(IsManagedTrue(value)); }

ManagedBoolResult Animation_GetAnimateOnlyIfVisible(ScriptingObjectPtr self)
{
    // The boolean is a reduced view of the culling type: one type reads as true and every other
    // value as false.
    return ToManagedBool(Component(self).GetCullingType() == Animation::kCulling_BasedOnRenderers);
}

void Animation_SetAnimateOnlyIfVisible(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    // Writing maps true and false to two fixed types. A component set to some third type through
    // Animation_SetCullingType reads as false here, and writing that false back turns it into
    // kCulling_Always, so a read followed by a write is not neutral.
    Component(self).SetCullingType(IsManagedTrue(value) ? Animation::kCulling_BasedOnRenderers : Animation::kCulling_Always);
}

int Animation_GetCullingType(ScriptingObjectPtr self) { return Component(self).GetCullingType(); }
void Animation_SetCullingType(ScriptingObjectPtr self, int type) { Component(self).SetCullingType(type); }
// Reads the culling bounds of the component in local space and copies them into the caller's
// struct.
void Animation_GetLocalBounds(ScriptingObjectPtr self, AABB* value) { *value = Component(self).GetLocalCullingBounds(); }
void Animation_SetLocalBounds(ScriptingObjectPtr self, const AABB* value) { Component(self).SetLocalBounds(*value); }

// ---- AnimationState ----

AnimationState& State(ScriptingObjectPtr self)
{
    // A state's managed object holds a plain pointer to a state that the Animation owns. There is
    // no create call or finalizer for it here; an empty slot means the state is gone, and a script
    // that kept the object gets the missing-object error.
    AnimationState* state = RecordField<AnimationState>(self);
    if (state == nullptr)
        ThrowNullReferenceForMissingObject();
    return *state;
}

// A state of length 0 (a clip whose keys all lie at 0) has no normalized time or speed.
float DivideByLength(double value, float length)
{
    // Divides in double and narrows at the end, so a long running time loses no precision before
    // the division. A time of 5 with a length of 2 gives 2.5. Length 0 gives 0, where a plain
    // division would give infinity or NaN.
    return length != 0.0f ? float(value / double(length)) : 0.0f;
}

ManagedBoolResult AnimationState_GetEnabled(ScriptingObjectPtr self) { return ToManagedBool(State(self).GetEnabled()); }
void AnimationState_SetEnabled(ScriptingObjectPtr self, ManagedBoolArgument value) { State(self).SetEnabled(IsManagedTrue(value)); }
float AnimationState_GetWeight(ScriptingObjectPtr self) { return State(self).GetWeight(); }
// A state's time, speed or weight that is not finite would be sampled into the animated transforms
// (their own setters refuse such values, the sampling writes past them): refused with one warning.
void AnimationState_SetWeight(ScriptingObjectPtr self, float value)
{
    AnimationState& state = State(self);
    // The state is resolved first, so a missing state raises whatever the value is. For an
    // existing state a refused value returns quietly and the old weight stays.
    if (AcceptFiniteScriptValues("AnimationState.weight", {value}))
        state.SetWeight(value);
}
int AnimationState_GetWrapMode(ScriptingObjectPtr self) { return State(self).GetWrapMode(); }
void AnimationState_SetWrapMode(ScriptingObjectPtr self, int mode) { State(self).SetWrapMode(mode); }
// Returns the time without folding it back into the clip's length, narrowed from the wider value
// that the state keeps. After long playback the float therefore has coarser steps than the state's
// own time.
float AnimationState_GetTime(ScriptingObjectPtr self) { return float(State(self).GetUnwrappedTime()); }
void AnimationState_SetTime(ScriptingObjectPtr self, float value)
{
    AnimationState& state = State(self);
    // NaN would otherwise stay in the state, because a time that is NaN remains NaN however much
    // is added to it.
    if (AcceptFiniteScriptValues("AnimationState.time", {value}))
        state.SetTime(value);
}

float AnimationState_GetNormalizedTime(ScriptingObjectPtr self)
{
    const AnimationState& state = State(self);
    // The unwrapped time makes the result count whole passes: 2.5 means two full lengths and half
    // of a third. It is not limited to the range 0 to 1.
    return DivideByLength(state.GetUnwrappedTime(), state.GetLength());
}

void AnimationState_SetNormalizedTime(ScriptingObjectPtr self, float value)
{
    AnimationState& state = State(self);
    // Turns the fraction back into seconds: 0.5 on a state of length 4 gives 2. On a state of
    // length 0 each finite value gives 0, which agrees with what the getter returns.
    const float time = value * state.GetLength();
    // The product is tested along with the value, because a finite input can still overflow: 1e38
    // times a length of 10 is past the largest float and becomes infinity.
    if (AcceptFiniteScriptValues("AnimationState.normalizedTime", {value, time}))
        state.SetTime(time);
}

float AnimationState_GetSpeed(ScriptingObjectPtr self) { return State(self).GetSpeed(); }
void AnimationState_SetSpeed(ScriptingObjectPtr self, float value)
{
    AnimationState& state = State(self);
    // Negative speeds and 0 are finite and pass. The test is about NaN and infinity only and sets
    // no range.
    if (AcceptFiniteScriptValues("AnimationState.speed", {value}))
        state.SetSpeed(value);
}

float AnimationState_GetNormalizedSpeed(ScriptingObjectPtr self)
{
    const AnimationState& state = State(self);
    // Speed 1 on a state of length 2 gives 0.5, so the result is the number of lengths played per
    // second. A state of length 0 reads as 0 at any speed.
    return DivideByLength(state.GetSpeed(), state.GetLength());
}

void AnimationState_SetNormalizedSpeed(ScriptingObjectPtr self, float value)
{
    AnimationState& state = State(self);
    // The conversion to a plain speed is left to the state, whereas
    // AnimationState_SetNormalizedTime multiplies by the length itself.
    if (AcceptFiniteScriptValues("AnimationState.normalizedSpeed", {value}))
        state.SetNormalizedSpeed(value);
}
float AnimationState_GetLength(ScriptingObjectPtr self) { return State(self).GetLength(); }
int AnimationState_GetLayer(ScriptingObjectPtr self) { return State(self).GetLayer(); }
void AnimationState_SetLayer(ScriptingObjectPtr self, int layer) { State(self).SetLayer(layer); }
ScriptingObjectPtr AnimationState_GetClip(ScriptingObjectPtr self) { return GetManagedWrapper(State(self).GetClip()); }

void AnimationState_AddMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform, ManagedBoolArgument recursive)
{
    AnimationState& state = State(self);
    // The transform is resolved to a reference first and its address taken afterwards, so a null
    // pointer is not what AddMixingTransform receives from here, even though its parameter would
    // allow one.
    state.AddMixingTransform(&ScriptingObjectToReference<Transform>(transform), IsManagedTrue(recursive));
}

void AnimationState_RemoveMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    AnimationState& state = State(self);
    state.RemoveMixingTransform(ScriptingObjectToReference<Transform>(transform));
}

ScriptingStringPtr AnimationState_GetName(ScriptingObjectPtr self) { return CreateManagedStringFromStdString(State(self).GetName()); }

void AnimationState_SetName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AnimationState& state = State(self);
    // Converts the name after the state has been resolved, in line with the name functions of
    // Animation.
    state.SetName(ManagedStringToString(name));
}

int AnimationState_GetBlendMode(ScriptingObjectPtr self) { return State(self).GetBlendMode(); }
void AnimationState_SetBlendMode(ScriptingObjectPtr self, int mode) { State(self).SetBlendMode(mode); }

// ---- Animator ----

Animator& Self(ScriptingObjectPtr self)
{
    // Resolver for the Animator functions. They keep the result in a local when they need it
    // twice, for the finite check or error report and for the call itself.
    return ScriptingObjectToReference<Animator>(self);
}

// The name's hash: straight from the characters when all are below 128, else from its UTF-8 bytes
// up to the first zero byte.
int HashManagedString(ScriptingStringPtr name)
{
    // A null name yields 0 without hashing, so a null name passed to a String function is looked
    // up as ID 0 and goes through the normal error report, with no exception from here.
    if (name == nullptr)
        return 0;
    const std::string text = ManagedStringToString(name);
    bool ascii = true;
    // The cast matters because char may be signed: byte 0xC3 would then be negative and would
    // count as below 128. The loop looks at bytes, and every byte of a UTF-8 character outside
    // ASCII is 128 or more, so one such character is enough to clear the flag.
    for (char c : text)
        ascii = ascii && UInt8(c) < 128;
    // The two lengths differ only when the name contains a zero character. Three letters, a zero
    // and one more letter hash as 5 bytes if all are ASCII; if one of the first three is an é,
    // hashing stops at the zero. Names without a zero give the same length on both paths.
    return Animator::StringToHash(text.c_str(), ascii ? text.size() : std::strlen(text.c_str()));
}

// A NaN or infinity from a script would poison the animator's state for good and reach the
// transforms: refused with the animator's warning, the state kept.
bool IsFiniteArgument(Animator& animator, const char* what, std::initializer_list<float> values)
{
    // Stops at the first bad value, so a call with several of them logs one warning, about the
    // earliest in the list: {1, NaN, infinity} reports NaN. An empty list would pass.
    for (float value : values)
        if (!std::isfinite(value))
        {
            // The text is put together only on failure. The name passed as what follows
            // "Animator." in the message, so callers give the name scripts know, a method or a
            // property. The sign of an infinity is not reported.
            animator.LogWarning(Format("Animator.%s: %s is not a finite value and is ignored.", what, std::isnan(value) ? "NaN" : "Infinity"));
            return false;
        }
    return true;
}

// Completes a parameter call made by name. Callers write the native call as the code argument, so
// the call has finished, and an output variable is filled, before this body starts. The name is
// converted a second time only when there is an error to describe.
void ReportByName(Animator& animator, int code, ScriptingStringPtr name)
{
    if (code != Animator::kParameterOK)
        animator.ReportParameterError(code, ManagedStringToString(name));
}

// The counterpart for calls made by ID. No name is at hand there, so the report has to work from
// the hash alone.
void ReportByHash(Animator& animator, int code, int id)
{
    if (code != Animator::kParameterOK)
        animator.ReportParameterErrorByHash(code, id);
}

float Animator_GetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = Self(self);
    // Starts at 0 so that a failed lookup that leaves the variable alone still returns something
    // defined. A failure is reported through the animator and the script gets the value, not an
    // exception.
    float value = 0.0f;
    // The hash is computed here on each call. A script that calls often can save that work by
    // keeping the result of Animator_StringToHash and using the ID version.
    ReportByName(animator, animator.GetFloatByID(HashManagedString(name), value), name);
    return value;
}

float Animator_GetFloatID(ScriptingObjectPtr self, int id)
{
    Animator& animator = Self(self);
    float value = 0.0f;
    // The value argument is passed by reference and written during the call, which is complete
    // before ReportByHash runs, so the return below sees the result.
    ReportByHash(animator, animator.GetFloatByID(id, value), id);
    return value;
}

void Animator_SetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    Animator& animator = Self(self);
    // The finite test comes before the name is hashed, so a bad value is refused even when the
    // parameter does not exist, and the script sees the warning about the value instead of the one
    // about the name.
    if (IsFiniteArgument(animator, "SetFloat", {value}))
        ReportByName(animator, animator.SetFloatByID(HashManagedString(name), value), name);
}

void Animator_SetFloatID(ScriptingObjectPtr self, int id, float value)
{
    Animator& animator = Self(self);
    if (IsFiniteArgument(animator, "SetFloat", {value}))
        ReportByHash(animator, animator.SetFloatByID(id, value), id);
}

void Animator_SetFloatStringDamp(ScriptingObjectPtr self, ScriptingStringPtr name, float value, float dampTime, float deltaTime)
{
    Animator& animator = Self(self);
    // Damping feeds all three numbers into the parameter's new value, so a single NaN among them,
    // such as a bad deltaTime, would spoil it. The message says SetFloat, the same as for the
    // version without damping.
    if (IsFiniteArgument(animator, "SetFloat", {value, dampTime, deltaTime}))
        ReportByName(animator, animator.SetFloatDampByID(HashManagedString(name), value, dampTime, deltaTime), name);
}

void Animator_SetFloatIDDamp(ScriptingObjectPtr self, int id, float value, float dampTime, float deltaTime)
{
    Animator& animator = Self(self);
    // The list order decides which number is reported: value first, then dampTime, then deltaTime.
    if (IsFiniteArgument(animator, "SetFloat", {value, dampTime, deltaTime}))
        ReportByHash(animator, animator.SetFloatDampByID(id, value, dampTime, deltaTime), id);
}

ManagedBoolResult Animator_GetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = Self(self);
    // Kept as a C++ bool for the native call and converted at the return. The false set here is
    // what a script gets when the lookup fails without writing.
    bool value = false;
    ReportByName(animator, animator.GetBoolByID(HashManagedString(name), value), name);
    return ToManagedBool(value);
}

ManagedBoolResult Animator_GetBoolID(ScriptingObjectPtr self, int id)
{
    Animator& animator = Self(self);
    bool value = false;
    ReportByHash(animator, animator.GetBoolByID(id, value), id);
    return ToManagedBool(value);
}

void Animator_SetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, ManagedBoolArgument value)
{
    Animator& animator = Self(self);
    // No finite test is needed for booleans and integers, since neither type can hold NaN or
    // infinity.
    ReportByName(animator, animator.SetBoolByID(HashManagedString(name), IsManagedTrue(value)), name);
}

void Animator_SetBoolID(ScriptingObjectPtr self, int id, ManagedBoolArgument value)
{
    Animator& animator = Self(self);
    ReportByHash(animator, animator.SetBoolByID(id, IsManagedTrue(value)), id);
}

int Animator_GetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = Self(self);
    int value = 0;
    ReportByName(animator, animator.GetIntegerByID(HashManagedString(name), value), name);
    return value;
}

int Animator_GetIntegerID(ScriptingObjectPtr self, int id)
{
    Animator& animator = Self(self);
    // A failed read that writes nothing returns 0, which a script cannot tell from a stored 0
    // except by the report.
    int value = 0;
    ReportByHash(animator, animator.GetIntegerByID(id, value), id);
    return value;
}

void Animator_SetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name, int value)
{
    Animator& animator = Self(self);
    ReportByName(animator, animator.SetIntegerByID(HashManagedString(name), value), name);
}

void Animator_SetIntegerID(ScriptingObjectPtr self, int id, int value)
{
    Animator& animator = Self(self);
    ReportByHash(animator, animator.SetIntegerByID(id, value), id);
}

Vector3f Animator_GetVectorString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = Self(self);
    Vector3f value(0.0f, 0.0f, 0.0f);
    // The code is kept in a variable because it is used twice, once for the report and once to
    // choose the result.
    const int code = animator.GetVectorByID(HashManagedString(name), value);
    ReportByName(animator, code, name);
    // On failure the zero vector is built anew, so nothing the lookup may have left in the
    // variable reaches the script. The float, bool and integer getters return their variable
    // directly instead.
    return code == Animator::kParameterOK ? value : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Animator_GetVectorID(ScriptingObjectPtr self, int id)
{
    Animator& animator = Self(self);
    Vector3f value(0.0f, 0.0f, 0.0f);
    // The lookup by ID keeps the same rule as the one by name: a code other than kParameterOK
    // means zero, whatever was written.
    const int code = animator.GetVectorByID(id, value);
    ReportByHash(animator, code, id);
    return code == Animator::kParameterOK ? value : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator_SetVectorString(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector3f* value)
{
    Animator& animator = Self(self);
    // The struct comes in through a pointer to the script's value. All three components must be
    // finite or the whole vector is refused, so a parameter never takes over just some of them.
    if (IsFiniteArgument(animator, "SetVector", {value->x, value->y, value->z}))
        ReportByName(animator, animator.SetVectorByID(HashManagedString(name), *value), name);
}

void Animator_SetVectorID(ScriptingObjectPtr self, int id, const Vector3f* value)
{
    Animator& animator = Self(self);
    if (IsFiniteArgument(animator, "SetVector", {value->x, value->y, value->z}))
        ReportByHash(animator, animator.SetVectorByID(id, *value), id);
}

Quaternionf Animator_GetQuaternionString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = Self(self);
    // The fallback is all zeros and not the identity, which would have w = 1. A failed read
    // therefore does not look like a valid rotation, and a script must not use it as one without
    // testing.
    Quaternionf value(0.0f, 0.0f, 0.0f, 0.0f);
    const int code = animator.GetQuaternionByID(HashManagedString(name), value);
    ReportByName(animator, code, name);
    return code == Animator::kParameterOK ? value : Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
}

Quaternionf Animator_GetQuaternionID(ScriptingObjectPtr self, int id)
{
    Animator& animator = Self(self);
    Quaternionf value(0.0f, 0.0f, 0.0f, 0.0f);
    const int code = animator.GetQuaternionByID(id, value);
    ReportByHash(animator, code, id);
    // Zero in all four components marks the failed read here too.
    return code == Animator::kParameterOK ? value : Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
}

void Animator_SetQuaternionString(ScriptingObjectPtr self, ScriptingStringPtr name, const Quaternionf* value)
{
    Animator& animator = Self(self);
    // Only finiteness is tested, not length: a quaternion of (0, 0, 0, 2) is passed on as it
    // stands.
    if (IsFiniteArgument(animator, "SetQuaternion", {value->x, value->y, value->z, value->w}))
        ReportByName(animator, animator.SetQuaternionByID(HashManagedString(name), *value), name);
}

void Animator_SetQuaternionID(ScriptingObjectPtr self, int id, const Quaternionf* value)
{
    Animator& animator = Self(self);
    if (IsFiniteArgument(animator, "SetQuaternion", {value->x, value->y, value->z, value->w}))
        ReportByHash(animator, animator.SetQuaternionByID(id, *value), id);
}

ManagedBoolResult Animator_IsParameterControlledByCurveString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = Self(self);
    // The native call answers a yes or no question with a code, which has three outcomes: driven
    // by a curve, present but not driven, or an error.
    const int code = animator.GetParameterCurveState(HashManagedString(name));
    // This code must be handled before the report. It is not kParameterOK, so ReportByName would
    // treat the plain answer "yes" as an error and log it.
    if (code == Animator::kParameterIsControlledByCurve)
        return ToManagedBool(true);
    // For kParameterOK this reports nothing and the answer is false. For an error it reports and
    // the answer is also false.
    ReportByName(animator, code, name);
    return ToManagedBool(false);
}

ManagedBoolResult Animator_IsParameterControlledByCurveID(ScriptingObjectPtr self, int id)
{
    Animator& animator = Self(self);
    // Sorted in the same order as in the version by name: first the curve code, then the report
    // for whatever is left.
    const int code = animator.GetParameterCurveState(id);
    if (code == Animator::kParameterIsControlledByCurve)
        return ToManagedBool(true);
    ReportByHash(animator, code, id);
    return ToManagedBool(false);
}

// Needs no animator. It is the same function the String calls use, so an ID a script got from here
// reaches the same parameter as the name itself.
int Animator_StringToHash(ScriptingStringPtr name) { return HashManagedString(name); }

ManagedBoolResult Animator_GetIsHuman(ScriptingObjectPtr self) { return ToManagedBool(Self(self).IsHuman()); }
float Animator_GetHumanScale(ScriptingObjectPtr self) { return Self(self).GetHumanScale(); }
// Structs return in two ways. This getter gives the vector back by value, while those bound to
// names starting with INTERNAL_get_ write through a pointer. The form has to match the managed
// declaration, so one cannot simply be changed into the other.
Vector3f Animator_GetDeltaPosition(ScriptingObjectPtr self) { return Self(self).GetDeltaPosition(); }
Quaternionf Animator_GetDeltaRotation(ScriptingObjectPtr self) { return Self(self).GetDeltaRotation(); }
void Animator_GetRootPosition(ScriptingObjectPtr self, Vector3f* value) { *value = Self(self).GetRootPosition(); }
void Animator_SetRootPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    Animator& animator = Self(self);
    // A refused position leaves the earlier one in place. The warning uses the property's name,
    // since scripts assign this as a property and not through a method call.
    if (IsFiniteArgument(animator, "rootPosition", {value->x, value->y, value->z}))
        animator.SetRootPosition(*value);
}
void Animator_GetRootRotation(ScriptingObjectPtr self, Quaternionf* value) { *value = Self(self).GetRootRotation(); }
void Animator_SetRootRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Animator& animator = Self(self);
    // All four components take part, because a single NaN would spread to the others as soon as
    // the rotation is multiplied or normalised.
    if (IsFiniteArgument(animator, "rootRotation", {value->x, value->y, value->z, value->w}))
        animator.SetRootRotation(*value);
}
ManagedBoolResult Animator_GetApplyRootMotion(ScriptingObjectPtr self) { return ToManagedBool(Self(self).GetApplyRootMotion()); }
void Animator_SetApplyRootMotion(ScriptingObjectPtr self, ManagedBoolArgument value) { Self(self).SetApplyRootMotion(IsManagedTrue(value)); }
ManagedBoolResult Animator_GetAnimatePhysics(ScriptingObjectPtr self) { return ToManagedBool(Self(self).GetAnimatePhysics()); }
void Animator_SetAnimatePhysics(ScriptingObjectPtr self, ManagedBoolArgument value) { Self(self).SetAnimatePhysics(IsManagedTrue(value)); }
float Animator_GetGravityWeight(ScriptingObjectPtr self) { return Self(self).GetGravityWeight(); }
void Animator_GetBodyPosition(ScriptingObjectPtr self, Vector3f* value) { *value = Self(self).GetBodyPosition(); }
void Animator_SetBodyPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    Animator& animator = Self(self);
    // Scripts often compute such a position from other transforms, where a division by zero gives
    // infinity; the test stops it before the animator stores it.
    if (IsFiniteArgument(animator, "bodyPosition", {value->x, value->y, value->z}))
        animator.SetBodyPosition(*value);
}
void Animator_GetBodyRotation(ScriptingObjectPtr self, Quaternionf* value) { *value = Self(self).GetBodyRotation(); }
void Animator_SetBodyRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Animator& animator = Self(self);
    if (IsFiniteArgument(animator, "bodyRotation", {value->x, value->y, value->z, value->w}))
        animator.SetBodyRotation(*value);
}
Vector3f Animator_GetIKPosition(ScriptingObjectPtr self, int goal) { return Self(self).GetGoalPosition(goal); }
Quaternionf Animator_GetIKRotation(ScriptingObjectPtr self, int goal) { return Self(self).GetGoalRotation(goal); }
void Animator_SetIKPosition(ScriptingObjectPtr self, int goal, const Vector3f* value)
{
    Animator& animator = Self(self);
    // The goal number is not part of the warning, which names just the method, so a script that
    // sets several goals has to find the bad one itself.
    if (IsFiniteArgument(animator, "SetIKPosition", {value->x, value->y, value->z}))
        animator.SetGoalPosition(goal, *value);
}
void Animator_SetIKRotation(ScriptingObjectPtr self, int goal, const Quaternionf* value)
{
    Animator& animator = Self(self);
    if (IsFiniteArgument(animator, "SetIKRotation", {value->x, value->y, value->z, value->w}))
        animator.SetGoalRotation(goal, *value);
}
float Animator_GetIKPositionWeight(ScriptingObjectPtr self, int goal) { return Self(self).GetGoalWeightPosition(goal); }
float Animator_GetIKRotationWeight(ScriptingObjectPtr self, int goal) { return Self(self).GetGoalWeightRotation(goal); }
void Animator_SetIKPositionWeight(ScriptingObjectPtr self, int goal, float value)
{
    Animator& animator = Self(self);
    // The test sets no range: a weight of 2 or -1 is finite and goes on to the animator unchanged.
    if (IsFiniteArgument(animator, "SetIKPositionWeight", {value}))
        animator.SetGoalWeightPosition(goal, value);
}
void Animator_SetIKRotationWeight(ScriptingObjectPtr self, int goal, float value)
{
    Animator& animator = Self(self);
    if (IsFiniteArgument(animator, "SetIKRotationWeight", {value}))
        animator.SetGoalWeightRotation(goal, value);
}
void Animator_SetLookAtPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    Animator& animator = Self(self);
    if (IsFiniteArgument(animator, "SetLookAtPosition", {value->x, value->y, value->z}))
        animator.SetLookAtPosition(*value);
}

void Animator_SetLookAtWeight(ScriptingObjectPtr self, float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight)
{
    Animator& animator = Self(self);
    // All five weights are tested before the first setter runs. Testing them one at a time would
    // let a bad last value leave the animator with a mixture of new and old weights.
    if (!IsFiniteArgument(animator, "SetLookAtWeight", {weight, bodyWeight, headWeight, eyesWeight, clampWeight}))
        return;
    // The overall weight is multiplied into the three part weights and is not stored by itself.
    // With weight 0.5, body 0.4, head 1 and eyes 0.2 the animator gets 0.2, 0.5 and 0.1. A weight
    // of 0 turns all three off.
    animator.SetLookAtBodyWeight(weight * bodyWeight);
    animator.SetLookAtHeadWeight(weight * headWeight);
    animator.SetLookAtEyesWeight(weight * eyesWeight);
    // The clamp is passed unscaled: it is a limit and not a share of the effect, so fading the
    // overall weight does not change it.
    animator.SetLookAtClampWeight(clampWeight);
}

ManagedBoolResult Animator_GetStabilizeFeet(ScriptingObjectPtr self) { return ToManagedBool(Self(self).GetStabilizeFeet()); }
void Animator_SetStabilizeFeet(ScriptingObjectPtr self, ManagedBoolArgument value) { Self(self).SetStabilizeFeet(IsManagedTrue(value)); }
int Animator_GetLayerCount(ScriptingObjectPtr self) { return Self(self).GetLayerCount(); }

ScriptingStringPtr Animator_GetLayerName(ScriptingObjectPtr self, int layer)
{
    Animator& animator = Self(self);
    return CreateManagedStringFromStdString(animator.GetLayerName(layer));
}

float Animator_GetLayerWeight(ScriptingObjectPtr self, int layer) { return Self(self).GetLayerWeight(layer); }
void Animator_SetLayerWeight(ScriptingObjectPtr self, int layer, float weight)
{
    Animator& animator = Self(self);
    // Refuses the weight before the layer is looked at, so a bad weight with a bad layer gives the
    // warning about the weight.
    if (IsFiniteArgument(animator, "SetLayerWeight", {weight}))
        animator.SetLayerWeight(layer, weight);
}

AnimatorStateInfo Animator_GetCurrentAnimatorStateInfo(ScriptingObjectPtr self, int layer)
{
    AnimatorStateInfo info;
    // The flag chooses between the two states of a layer: true asks for the current one, false in
    // the next function for the one being moved to. The info struct is filled in place and
    // returned by value, so the script gets a snapshot that does not follow the animator.
    Self(self).GetAnimatorStateInfo(layer, true, info);
    return info;
}

AnimatorStateInfo Animator_GetNextAnimatorStateInfo(ScriptingObjectPtr self, int layer)
{
    AnimatorStateInfo info;
    Self(self).GetAnimatorStateInfo(layer, false, info);
    return info;
}

AnimatorTransitionInfo Animator_GetAnimatorTransitionInfo(ScriptingObjectPtr self, int layer)
{
    AnimatorTransitionInfo info;
    // A transition needs no such flag, since the call asks about one transition per layer.
    Self(self).GetAnimatorTransitionInfo(layer, info);
    return info;
}

// The managed AnimationInfo: the clip's wrapper, then the weight.
struct ManagedAnimationInfo
{
    // The array elements are written in place through a pointer to this struct, so the order and
    // types of the fields must match the managed struct exactly. Swapping them would put a weight
    // where the runtime expects a reference.
    ScriptingObjectPtr clip;
    float weight;
};

// Builds the array for both the current and the next state, with the flag passed straight through
// to the animator. Native clips are given as instance ID and weight; each becomes one managed
// element.
ScriptingArrayPtr ClipStateArray(ScriptingObjectPtr self, int layer, bool current)
{
    Animator& animator = Self(self);
    ScriptingArrayPtr array = nullptr;
    {
        std::vector<AnimationClipWeight> clips;
        animator.GetAnimationClipState(layer, current, clips);
        array = CreateManagedArray(CommonClass(kCommonAnimationInfo), clips.size());
        // For an empty result the array has length 0 and its start is not requested. The null
        // pointer is then never used, because the loop has nothing to run over.
        ManagedAnimationInfo* elements = clips.empty() ? nullptr : static_cast<ManagedAnimationInfo*>(GetScriptingArrayStart(array, sizeof(ManagedAnimationInfo)));
        for (size_t i = 0; i < clips.size(); ++i)
        {
            // The clip is stored with StoreManagedReference while the weight is a plain write. The
            // field lies inside an object of the managed heap and holds a reference, which the
            // garbage collector has to know about; a float does not concern it.
            StoreManagedReference(&elements[i].clip, InstanceIDToManagedWrapper(clips[i].clipInstanceID, false));
            elements[i].weight = clips[i].weight;
        }
    }
    return array;
}

ScriptingArrayPtr Animator_GetCurrentAnimationClipState(ScriptingObjectPtr self, int layer) { return ClipStateArray(self, layer, true); }
ScriptingArrayPtr Animator_GetNextAnimationClipState(ScriptingObjectPtr self, int layer) { return ClipStateArray(self, layer, false); }
ManagedBoolResult Animator_IsInTransition(ScriptingObjectPtr self, int layer) { return ToManagedBool(Self(self).IsInTransition(layer)); }
float Animator_GetFeetPivotActive(ScriptingObjectPtr self) { return Self(self).GetFeetPivotActive(); }
void Animator_SetFeetPivotActive(ScriptingObjectPtr self, float value)
{
    Animator& animator = Self(self);
    // A value that is not finite is refused with the property's name in the warning, and the pivot
    // setting keeps its last value.
    if (IsFiniteArgument(animator, "feetPivotActive", {value}))
        animator.SetFeetPivotActive(value);
}
float Animator_GetPivotWeight(ScriptingObjectPtr self) { return Self(self).GetPivotWeight(); }
Vector3f Animator_GetPivotPosition(ScriptingObjectPtr self) { return Self(self).GetPivotPosition(); }

void Animator_MatchTarget(ScriptingObjectPtr self, const Vector3f* position, const Quaternionf* rotation, int targetBodyPart, const MatchTargetWeightMask* mask,
                          float startNormalizedTime, float targetNormalizedTime)
{
    Animator& animator = Self(self);
    // Thirteen numbers are tested at once: three for the position, four for the rotation, four for
    // the mask and two for the time window. One bad number refuses the call as a whole, so a match
    // already running is not touched.
    if (IsFiniteArgument(animator, "MatchTarget",
                         {position->x, position->y, position->z, rotation->x, rotation->y, rotation->z, rotation->w, mask->positionXYZWeight.x,
                          mask->positionXYZWeight.y, mask->positionXYZWeight.z, mask->rotationWeight, startNormalizedTime, targetNormalizedTime}))
        animator.MatchTarget(*position, *rotation, targetBodyPart, *mask, startNormalizedTime, targetNormalizedTime);
}

void Animator_InterruptMatchTarget(ScriptingObjectPtr self, ManagedBoolArgument complete) { Self(self).InterruptMatchTarget(IsManagedTrue(complete)); }
ManagedBoolResult Animator_GetIsMatchingTarget(ScriptingObjectPtr self) { return ToManagedBool(Self(self).IsMatchingTarget()); }
float Animator_GetSpeed(ScriptingObjectPtr self) { return Self(self).GetSpeed(); }
void Animator_SetSpeed(ScriptingObjectPtr self, float value)
{
    Animator& animator = Self(self);
    // Infinity would pass an ordinary comparison such as "greater than 0", which is why finiteness
    // is tested by itself. Negative values are not stopped here.
    if (IsFiniteArgument(animator, "speed", {value}))
        animator.SetSpeed(value);
}
void Animator_ForceStateNormalizedTime(ScriptingObjectPtr self, float value)
{
    Animator& animator = Self(self);
    if (IsFiniteArgument(animator, "ForceStateNormalizedTime", {value}))
        animator.ForceStateNormalizedTime(value);
}
void Animator_SetTarget(ScriptingObjectPtr self, int target, float time) { Self(self).SetTarget(target, time); }
Vector3f Animator_GetTargetPosition(ScriptingObjectPtr self) { return Self(self).GetTargetPosition(); }
Quaternionf Animator_GetTargetRotation(ScriptingObjectPtr self) { return Self(self).GetTargetRotation(); }

ManagedBoolResult Animator_IsControlled(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    Animator& animator = Self(self);
    // Resolves the argument to a Transform first and then asks the animator whether it is one of
    // its bones. A transform that is not a bone is an ordinary false.
    return ToManagedBool(animator.IsBoneTransform(ScriptingObjectToReference<Transform>(transform)));
}

ScriptingObjectPtr Animator_GetBoneTransform(ScriptingObjectPtr self, int bone) { return GetManagedWrapper(Self(self).GetBoneTransform(bone)); }
int Animator_GetCullingMode(ScriptingObjectPtr self) { return Self(self).GetCullingMode(); }
void Animator_SetCullingMode(ScriptingObjectPtr self, int mode) { Self(self).SetCullingMode(mode); }
void Animator_StartPlayback(ScriptingObjectPtr self) { Self(self).StartPlayback(); }
void Animator_StopPlayback(ScriptingObjectPtr self) { Self(self).StopPlayback(); }
float Animator_GetPlaybackTime(ScriptingObjectPtr self) { return Self(self).GetPlaybackTime(); }
void Animator_SetPlaybackTime(ScriptingObjectPtr self, float value)
{
    Animator& animator = Self(self);
    // Refusing keeps the old playback time, so playback stays at a position that can still be
    // sampled.
    if (IsFiniteArgument(animator, "playbackTime", {value}))
        animator.SetPlaybackTime(value);
}
void Animator_StartRecording(ScriptingObjectPtr self, int frameCount) { Self(self).StartRecording(frameCount); }
void Animator_StopRecording(ScriptingObjectPtr self) { Self(self).StopRecording(); }
float Animator_GetRecorderStartTime(ScriptingObjectPtr self) { return Self(self).GetRecorderStartTime(); }
// The recorder's times are its own: the setters only check the animator.
void Animator_SetRecorderStartTime(ScriptingObjectPtr self, float) { Self(self); }
float Animator_GetRecorderStopTime(ScriptingObjectPtr self) { return Self(self).GetRecorderStopTime(); }
// The float has no name because it is not used, but it must stay in the signature: the managed
// property setter passes it, and the entry point is built from this function's parameters.
void Animator_SetRecorderStopTime(ScriptingObjectPtr self, float) { Self(self); }

ScriptingObjectPtr Animator_GetRuntimeAnimatorController(ScriptingObjectPtr self) { return GetManagedWrapper(Self(self).GetRuntimeAnimatorController()); }

void Animator_SetRuntimeAnimatorController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    Animator& animator = Self(self);
    // Uses the pointer form of the conversion, where Transform arguments use the reference form. A
    // pointer can carry null, which leaves it to the animator to deal with having no controller.
    animator.SetRuntimeAnimatorController(ScriptingObjectToObject<RuntimeAnimatorController>(controller));
}

ScriptingObjectPtr Animator_GetAvatar(ScriptingObjectPtr self) { return GetManagedWrapper(Self(self).GetAvatar()); }

void Animator_SetAvatar(ScriptingObjectPtr self, ScriptingObjectPtr avatar)
{
    Animator& animator = Self(self);
    // Taken as a pointer for the same reason as the controller, so the property can also be handed
    // on as null.
    animator.SetAvatar(ScriptingObjectToObject<Avatar>(avatar));
}

ManagedBoolResult Animator_GetLayersAffectMassCenter(ScriptingObjectPtr self) { return ToManagedBool(Self(self).GetLayersAffectMassCenter()); }
void Animator_SetLayersAffectMassCenter(ScriptingObjectPtr self, ManagedBoolArgument value) { Self(self).SetLayersAffectMassCenter(IsManagedTrue(value)); }
float Animator_GetLeftFeetBottomHeight(ScriptingObjectPtr self) { return Self(self).GetLeftFeetBottomHeight(); }
float Animator_GetRightFeetBottomHeight(ScriptingObjectPtr self) { return Self(self).GetRightFeetBottomHeight(); }
ManagedBoolResult Animator_GetIsInManagerList(ScriptingObjectPtr self) { return ToManagedBool(Self(self).IsInManagerList()); }
ManagedBoolResult Animator_GetLogWarnings(ScriptingObjectPtr self) { return ToManagedBool(Self(self).GetLogWarnings()); }
void Animator_SetLogWarnings(ScriptingObjectPtr self, ManagedBoolArgument value) { Self(self).SetLogWarnings(IsManagedTrue(value)); }

// ---- Avatar ----

Avatar& AvatarSelf(ScriptingObjectPtr self)
{
    // Has a longer name than the Animator's Self because both take a ScriptingObjectPtr and differ
    // only in the returned type, which C++ does not accept as an overload.
    return ScriptingObjectToReference<Avatar>(self);
}

ManagedBoolResult Avatar_GetIsValid(ScriptingObjectPtr self) { return ToManagedBool(AvatarSelf(self).IsValid()); }
ManagedBoolResult Avatar_GetIsHuman(ScriptingObjectPtr self) { return ToManagedBool(AvatarSelf(self).IsHuman()); }
void Avatar_SetMuscleMinMax(ScriptingObjectPtr self, int muscle, float minimum, float maximum) { AvatarSelf(self).SetMuscleMinMax(muscle, minimum, maximum); }
void Avatar_SetParameter(ScriptingObjectPtr self, int parameter, float value) { AvatarSelf(self).SetParameter(parameter, value); }

// Pairs full managed names with entry points. The runtime finds a method by this text, so a
// misspelled name still compiles and goes wrong only when the binding is used. Destroy has the
// any-thread entry because finalizers do not run on the main thread; that is why it only queues
// the record.
const InternalCall kAnimationEventBindings[] = {
    {"IlvarEngine.AnimationEvent::Create", Entry<&AnimationEvent_Create>()},
    {"IlvarEngine.AnimationEvent::Destroy", AnyThreadInternalCallEntry<&AnimationEvent_Destroy>()},
    {"IlvarEngine.AnimationEvent::get_data", Entry<&AnimationEvent_GetData>()},
    {"IlvarEngine.AnimationEvent::set_data", Entry<&AnimationEvent_SetData>()},
    {"IlvarEngine.AnimationEvent::get_stringParameter", Entry<&AnimationEvent_GetData>()},
    {"IlvarEngine.AnimationEvent::set_stringParameter", Entry<&AnimationEvent_SetData>()},
    {"IlvarEngine.AnimationEvent::get_floatParameter", Entry<&AnimationEvent_GetFloat>()},
    {"IlvarEngine.AnimationEvent::set_floatParameter", Entry<&AnimationEvent_SetFloat>()},
    {"IlvarEngine.AnimationEvent::get_intParameter", Entry<&AnimationEvent_GetInt>()},
    {"IlvarEngine.AnimationEvent::set_intParameter", Entry<&AnimationEvent_SetInt>()},
    {"IlvarEngine.AnimationEvent::get_objectReferenceParameter", Entry<&AnimationEvent_GetObject>()},
    {"IlvarEngine.AnimationEvent::set_objectReferenceParameter", Entry<&AnimationEvent_SetObject>()},
    {"IlvarEngine.AnimationEvent::get_functionName", Entry<&AnimationEvent_GetFunctionName>()},
    {"IlvarEngine.AnimationEvent::set_functionName", Entry<&AnimationEvent_SetFunctionName>()},
    {"IlvarEngine.AnimationEvent::get_time", Entry<&AnimationEvent_GetTime>()},
    {"IlvarEngine.AnimationEvent::set_time", Entry<&AnimationEvent_SetTime>()},
    {"IlvarEngine.AnimationEvent::get_messageOptions", Entry<&AnimationEvent_GetMessageOptions>()},
    {"IlvarEngine.AnimationEvent::set_messageOptions", Entry<&AnimationEvent_SetMessageOptions>()},
    {"IlvarEngine.AnimationEvent::get_animationState", Entry<&AnimationEvent_GetAnimationState>()},
};

// The text before the double colon is the managed class, the text after it the method. Property
// accessors appear with get_ and set_, the names C# gives them, so renaming a property in the
// managed class means changing two rows here.
const InternalCall kAnimationClipBindings[] = {
    {"IlvarEngine.AnimationClip::Internal_CreateAnimationClip", Entry<&AnimationClip_Create>()},
    {"IlvarEngine.AnimationClip::get_length", Entry<&AnimationClip_GetLength>()},
    {"IlvarEngine.AnimationClip::get_startTime", Entry<&AnimationClip_GetStartTime>()},
    {"IlvarEngine.AnimationClip::get_stopTime", Entry<&AnimationClip_GetStopTime>()},
    {"IlvarEngine.AnimationClip::get_frameRate", Entry<&AnimationClip_GetFrameRate>()},
    {"IlvarEngine.AnimationClip::SetCurve", Entry<&AnimationClip_SetCurve>()},
    {"IlvarEngine.AnimationClip::INTERNAL_CALL_EnsureQuaternionContinuity", Entry<&AnimationClip_EnsureQuaternionContinuity>()},
    {"IlvarEngine.AnimationClip::INTERNAL_CALL_ClearCurves", Entry<&AnimationClip_ClearCurves>()},
    {"IlvarEngine.AnimationClip::get_wrapMode", Entry<&AnimationClip_GetWrapMode>()},
    {"IlvarEngine.AnimationClip::set_wrapMode", Entry<&AnimationClip_SetWrapMode>()},
    {"IlvarEngine.AnimationClip::AddEvent", Entry<&AnimationClip_AddEvent>()},
    {"IlvarEngine.AnimationClip::INTERNAL_get_localBounds", Entry<&AnimationClip_GetLocalBounds>()},
    {"IlvarEngine.AnimationClip::INTERNAL_set_localBounds", Entry<&AnimationClip_SetLocalBounds>()},
};

// Cleanup is the row with the any-thread entry, being the curve's finalizer. The other functions
// work on the curve directly and take the ordinary one. Making one of them callable from any
// thread would need more than a change in this table.
const InternalCall kAnimationCurveBindings[] = {
    {"IlvarEngine.AnimationCurve::Init", Entry<&AnimationCurve_Init>()},
    {"IlvarEngine.AnimationCurve::Cleanup", AnyThreadInternalCallEntry<&AnimationCurve_Cleanup>()},
    {"IlvarEngine.AnimationCurve::Evaluate", Entry<&AnimationCurve_Evaluate>()},
    {"IlvarEngine.AnimationCurve::AddKey", Entry<&AnimationCurve_AddKey>()},
    {"IlvarEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal", Entry<&AnimationCurve_AddKeyInternal>()},
    {"IlvarEngine.AnimationCurve::INTERNAL_CALL_MoveKey", Entry<&AnimationCurve_MoveKey>()},
    {"IlvarEngine.AnimationCurve::RemoveKey", Entry<&AnimationCurve_RemoveKey>()},
    {"IlvarEngine.AnimationCurve::get_length", Entry<&AnimationCurve_GetLength>()},
    {"IlvarEngine.AnimationCurve::SetKeys", Entry<&AnimationCurve_SetKeys>()},
    {"IlvarEngine.AnimationCurve::GetKey_Internal", Entry<&AnimationCurve_GetKey>()},
    {"IlvarEngine.AnimationCurve::GetKeys", Entry<&AnimationCurve_GetKeys>()},
    {"IlvarEngine.AnimationCurve::SmoothTangents", Entry<&AnimationCurve_SmoothTangents>()},
    {"IlvarEngine.AnimationCurve::get_preWrapMode", Entry<&AnimationCurve_GetPreWrapMode>()},
    {"IlvarEngine.AnimationCurve::set_preWrapMode", Entry<&AnimationCurve_SetPreWrapMode>()},
    {"IlvarEngine.AnimationCurve::get_postWrapMode", Entry<&AnimationCurve_GetPostWrapMode>()},
    {"IlvarEngine.AnimationCurve::set_postWrapMode", Entry<&AnimationCurve_SetPostWrapMode>()},
};

// The names carry no parameter types, so two managed overloads cannot share one. That is why
// removal by name is listed as RemoveClip2 beside RemoveClip, and why stopping and rewinding by
// name have their own Internal_ names.
const InternalCall kAnimationComponentBindings[] = {
    {"IlvarEngine.Animation::get_clip", Entry<&Animation_GetClip>()},
    {"IlvarEngine.Animation::set_clip", Entry<&Animation_SetClip>()},
    {"IlvarEngine.Animation::get_playAutomatically", Entry<&Animation_GetPlayAutomatically>()},
    {"IlvarEngine.Animation::set_playAutomatically", Entry<&Animation_SetPlayAutomatically>()},
    {"IlvarEngine.Animation::get_wrapMode", Entry<&Animation_GetWrapMode>()},
    {"IlvarEngine.Animation::set_wrapMode", Entry<&Animation_SetWrapMode>()},
    {"IlvarEngine.Animation::INTERNAL_CALL_Stop", Entry<&Animation_Stop>()},
    {"IlvarEngine.Animation::Internal_StopByName", Entry<&Animation_StopByName>()},
    {"IlvarEngine.Animation::Internal_RewindByName", Entry<&Animation_RewindByName>()},
    {"IlvarEngine.Animation::INTERNAL_CALL_Rewind", Entry<&Animation_Rewind>()},
    {"IlvarEngine.Animation::INTERNAL_CALL_Sample", Entry<&Animation_Sample>()},
    {"IlvarEngine.Animation::get_isPlaying", Entry<&Animation_GetIsPlaying>()},
    {"IlvarEngine.Animation::IsPlaying", Entry<&Animation_IsPlaying>()},
    {"IlvarEngine.Animation::Play", Entry<&Animation_Play>()},
    {"IlvarEngine.Animation::CrossFade", Entry<&Animation_CrossFade>()},
    {"IlvarEngine.Animation::Blend", Entry<&Animation_Blend>()},
    {"IlvarEngine.Animation::CrossFadeQueued", Entry<&Animation_CrossFadeQueued>()},
    {"IlvarEngine.Animation::PlayQueued", Entry<&Animation_PlayQueued>()},
    {"IlvarEngine.Animation::AddClip", Entry<&Animation_AddClip>()},
    {"IlvarEngine.Animation::RemoveClip", Entry<&Animation_RemoveClip>()},
    {"IlvarEngine.Animation::GetClipCount", Entry<&Animation_GetClipCount>()},
    {"IlvarEngine.Animation::RemoveClip2", Entry<&Animation_RemoveClipByName>()},
    {"IlvarEngine.Animation::PlayDefaultAnimation", Entry<&Animation_PlayDefaultAnimation>()},
    {"IlvarEngine.Animation::INTERNAL_CALL_SyncLayer", Entry<&Animation_SyncLayer>()},
    {"IlvarEngine.Animation::GetState", Entry<&Animation_GetState>()},
    {"IlvarEngine.Animation::GetStateAtIndex", Entry<&Animation_GetStateAtIndex>()},
    {"IlvarEngine.Animation::GetStateCount", Entry<&Animation_GetStateCount>()},
    {"IlvarEngine.Animation::get_animatePhysics", Entry<&Animation_GetAnimatePhysics>()},
    {"IlvarEngine.Animation::set_animatePhysics", Entry<&Animation_SetAnimatePhysics>()},
    {"IlvarEngine.Animation::get_animateOnlyIfVisible", Entry<&Animation_GetAnimateOnlyIfVisible>()},
    {"IlvarEngine.Animation::set_animateOnlyIfVisible", Entry<&Animation_SetAnimateOnlyIfVisible>()},
    {"IlvarEngine.Animation::get_cullingType", Entry<&Animation_GetCullingType>()},
    {"IlvarEngine.Animation::set_cullingType", Entry<&Animation_SetCullingType>()},
    {"IlvarEngine.Animation::INTERNAL_get_localBounds", Entry<&Animation_GetLocalBounds>()},
    {"IlvarEngine.Animation::INTERNAL_set_localBounds", Entry<&Animation_SetLocalBounds>()},
};

// Has no rows for creating or destroying: scripts receive states from the Animation functions
// through StateWrapper and do not construct them here.
const InternalCall kAnimationStateBindings[] = {
    {"IlvarEngine.AnimationState::get_enabled", Entry<&AnimationState_GetEnabled>()},
    {"IlvarEngine.AnimationState::set_enabled", Entry<&AnimationState_SetEnabled>()},
    {"IlvarEngine.AnimationState::get_weight", Entry<&AnimationState_GetWeight>()},
    {"IlvarEngine.AnimationState::set_weight", Entry<&AnimationState_SetWeight>()},
    {"IlvarEngine.AnimationState::get_wrapMode", Entry<&AnimationState_GetWrapMode>()},
    {"IlvarEngine.AnimationState::set_wrapMode", Entry<&AnimationState_SetWrapMode>()},
    {"IlvarEngine.AnimationState::get_time", Entry<&AnimationState_GetTime>()},
    {"IlvarEngine.AnimationState::set_time", Entry<&AnimationState_SetTime>()},
    {"IlvarEngine.AnimationState::get_normalizedTime", Entry<&AnimationState_GetNormalizedTime>()},
    {"IlvarEngine.AnimationState::set_normalizedTime", Entry<&AnimationState_SetNormalizedTime>()},
    {"IlvarEngine.AnimationState::get_speed", Entry<&AnimationState_GetSpeed>()},
    {"IlvarEngine.AnimationState::set_speed", Entry<&AnimationState_SetSpeed>()},
    {"IlvarEngine.AnimationState::get_normalizedSpeed", Entry<&AnimationState_GetNormalizedSpeed>()},
    {"IlvarEngine.AnimationState::set_normalizedSpeed", Entry<&AnimationState_SetNormalizedSpeed>()},
    {"IlvarEngine.AnimationState::get_length", Entry<&AnimationState_GetLength>()},
    {"IlvarEngine.AnimationState::get_layer", Entry<&AnimationState_GetLayer>()},
    {"IlvarEngine.AnimationState::set_layer", Entry<&AnimationState_SetLayer>()},
    {"IlvarEngine.AnimationState::get_clip", Entry<&AnimationState_GetClip>()},
    {"IlvarEngine.AnimationState::AddMixingTransform", Entry<&AnimationState_AddMixingTransform>()},
    {"IlvarEngine.AnimationState::RemoveMixingTransform", Entry<&AnimationState_RemoveMixingTransform>()},
    {"IlvarEngine.AnimationState::get_name", Entry<&AnimationState_GetName>()},
    {"IlvarEngine.AnimationState::set_name", Entry<&AnimationState_SetName>()},
    {"IlvarEngine.AnimationState::get_blendMode", Entry<&AnimationState_GetBlendMode>()},
    {"IlvarEngine.AnimationState::set_blendMode", Entry<&AnimationState_SetBlendMode>()},
};

// Parameter calls come in pairs, one ending in String and one in ID, so a new parameter type needs
// both, for reading and for writing. The function behind a row must have the parameters of the
// managed declaration in the same order, which the compiler cannot check across the two languages.
const InternalCall kAnimatorBindings[] = {
    {"IlvarEngine.Animator::GetFloatString", Entry<&Animator_GetFloatString>()},
    {"IlvarEngine.Animator::GetFloatID", Entry<&Animator_GetFloatID>()},
    {"IlvarEngine.Animator::SetFloatString", Entry<&Animator_SetFloatString>()},
    {"IlvarEngine.Animator::SetFloatID", Entry<&Animator_SetFloatID>()},
    {"IlvarEngine.Animator::SetFloatStringDamp", Entry<&Animator_SetFloatStringDamp>()},
    {"IlvarEngine.Animator::SetFloatIDDamp", Entry<&Animator_SetFloatIDDamp>()},
    {"IlvarEngine.Animator::GetBoolString", Entry<&Animator_GetBoolString>()},
    {"IlvarEngine.Animator::GetBoolID", Entry<&Animator_GetBoolID>()},
    {"IlvarEngine.Animator::SetBoolString", Entry<&Animator_SetBoolString>()},
    {"IlvarEngine.Animator::SetBoolID", Entry<&Animator_SetBoolID>()},
    {"IlvarEngine.Animator::GetIntegerString", Entry<&Animator_GetIntegerString>()},
    {"IlvarEngine.Animator::GetIntegerID", Entry<&Animator_GetIntegerID>()},
    {"IlvarEngine.Animator::SetIntegerString", Entry<&Animator_SetIntegerString>()},
    {"IlvarEngine.Animator::SetIntegerID", Entry<&Animator_SetIntegerID>()},
    {"IlvarEngine.Animator::GetVectorString", Entry<&Animator_GetVectorString>()},
    {"IlvarEngine.Animator::GetVectorID", Entry<&Animator_GetVectorID>()},
    {"IlvarEngine.Animator::INTERNAL_CALL_SetVectorString", Entry<&Animator_SetVectorString>()},
    {"IlvarEngine.Animator::INTERNAL_CALL_SetVectorID", Entry<&Animator_SetVectorID>()},
    {"IlvarEngine.Animator::GetQuaternionString", Entry<&Animator_GetQuaternionString>()},
    {"IlvarEngine.Animator::GetQuaternionID", Entry<&Animator_GetQuaternionID>()},
    {"IlvarEngine.Animator::INTERNAL_CALL_SetQuaternionString", Entry<&Animator_SetQuaternionString>()},
    {"IlvarEngine.Animator::INTERNAL_CALL_SetQuaternionID", Entry<&Animator_SetQuaternionID>()},
    {"IlvarEngine.Animator::IsParameterControlledByCurveString", Entry<&Animator_IsParameterControlledByCurveString>()},
    {"IlvarEngine.Animator::IsParameterControlledByCurveID", Entry<&Animator_IsParameterControlledByCurveID>()},
    {"IlvarEngine.Animator::StringToHash", Entry<&Animator_StringToHash>()},
    {"IlvarEngine.Animator::get_isHuman", Entry<&Animator_GetIsHuman>()},
    {"IlvarEngine.Animator::get_humanScale", Entry<&Animator_GetHumanScale>()},
    {"IlvarEngine.Animator::get_deltaPosition", Entry<&Animator_GetDeltaPosition>()},
    {"IlvarEngine.Animator::get_deltaRotation", Entry<&Animator_GetDeltaRotation>()},
    {"IlvarEngine.Animator::INTERNAL_get_rootPosition", Entry<&Animator_GetRootPosition>()},
    {"IlvarEngine.Animator::INTERNAL_set_rootPosition", Entry<&Animator_SetRootPosition>()},
    {"IlvarEngine.Animator::INTERNAL_get_rootRotation", Entry<&Animator_GetRootRotation>()},
    {"IlvarEngine.Animator::INTERNAL_set_rootRotation", Entry<&Animator_SetRootRotation>()},
    {"IlvarEngine.Animator::get_applyRootMotion", Entry<&Animator_GetApplyRootMotion>()},
    {"IlvarEngine.Animator::set_applyRootMotion", Entry<&Animator_SetApplyRootMotion>()},
    {"IlvarEngine.Animator::get_animatePhysics", Entry<&Animator_GetAnimatePhysics>()},
    {"IlvarEngine.Animator::set_animatePhysics", Entry<&Animator_SetAnimatePhysics>()},
    {"IlvarEngine.Animator::get_gravityWeight", Entry<&Animator_GetGravityWeight>()},
    {"IlvarEngine.Animator::INTERNAL_get_bodyPosition", Entry<&Animator_GetBodyPosition>()},
    {"IlvarEngine.Animator::INTERNAL_set_bodyPosition", Entry<&Animator_SetBodyPosition>()},
    {"IlvarEngine.Animator::INTERNAL_get_bodyRotation", Entry<&Animator_GetBodyRotation>()},
    {"IlvarEngine.Animator::INTERNAL_set_bodyRotation", Entry<&Animator_SetBodyRotation>()},
    {"IlvarEngine.Animator::GetIKPosition", Entry<&Animator_GetIKPosition>()},
    {"IlvarEngine.Animator::GetIKRotation", Entry<&Animator_GetIKRotation>()},
    {"IlvarEngine.Animator::INTERNAL_CALL_SetIKPosition", Entry<&Animator_SetIKPosition>()},
    {"IlvarEngine.Animator::INTERNAL_CALL_SetIKRotation", Entry<&Animator_SetIKRotation>()},
    {"IlvarEngine.Animator::GetIKPositionWeight", Entry<&Animator_GetIKPositionWeight>()},
    {"IlvarEngine.Animator::GetIKRotationWeight", Entry<&Animator_GetIKRotationWeight>()},
    {"IlvarEngine.Animator::SetIKPositionWeight", Entry<&Animator_SetIKPositionWeight>()},
    {"IlvarEngine.Animator::SetIKRotationWeight", Entry<&Animator_SetIKRotationWeight>()},
    {"IlvarEngine.Animator::INTERNAL_CALL_SetLookAtPosition", Entry<&Animator_SetLookAtPosition>()},
    {"IlvarEngine.Animator::SetLookAtWeight", Entry<&Animator_SetLookAtWeight>()},
    {"IlvarEngine.Animator::get_stabilizeFeet", Entry<&Animator_GetStabilizeFeet>()},
    {"IlvarEngine.Animator::set_stabilizeFeet", Entry<&Animator_SetStabilizeFeet>()},
    {"IlvarEngine.Animator::get_layerCount", Entry<&Animator_GetLayerCount>()},
    {"IlvarEngine.Animator::GetLayerName", Entry<&Animator_GetLayerName>()},
    {"IlvarEngine.Animator::GetLayerWeight", Entry<&Animator_GetLayerWeight>()},
    {"IlvarEngine.Animator::SetLayerWeight", Entry<&Animator_SetLayerWeight>()},
    {"IlvarEngine.Animator::GetCurrentAnimatorStateInfo", Entry<&Animator_GetCurrentAnimatorStateInfo>()},
    {"IlvarEngine.Animator::GetNextAnimatorStateInfo", Entry<&Animator_GetNextAnimatorStateInfo>()},
    {"IlvarEngine.Animator::GetAnimatorTransitionInfo", Entry<&Animator_GetAnimatorTransitionInfo>()},
    {"IlvarEngine.Animator::GetCurrentAnimationClipState", Entry<&Animator_GetCurrentAnimationClipState>()},
    {"IlvarEngine.Animator::GetNextAnimationClipState", Entry<&Animator_GetNextAnimationClipState>()},
    {"IlvarEngine.Animator::IsInTransition", Entry<&Animator_IsInTransition>()},
    {"IlvarEngine.Animator::get_feetPivotActive", Entry<&Animator_GetFeetPivotActive>()},
    {"IlvarEngine.Animator::set_feetPivotActive", Entry<&Animator_SetFeetPivotActive>()},
    {"IlvarEngine.Animator::get_pivotWeight", Entry<&Animator_GetPivotWeight>()},
    {"IlvarEngine.Animator::get_pivotPosition", Entry<&Animator_GetPivotPosition>()},
    {"IlvarEngine.Animator::INTERNAL_CALL_MatchTarget", Entry<&Animator_MatchTarget>()},
    {"IlvarEngine.Animator::InterruptMatchTarget", Entry<&Animator_InterruptMatchTarget>()},
    {"IlvarEngine.Animator::get_isMatchingTarget", Entry<&Animator_GetIsMatchingTarget>()},
    {"IlvarEngine.Animator::get_speed", Entry<&Animator_GetSpeed>()},
    {"IlvarEngine.Animator::set_speed", Entry<&Animator_SetSpeed>()},
    {"IlvarEngine.Animator::ForceStateNormalizedTime", Entry<&Animator_ForceStateNormalizedTime>()},
    {"IlvarEngine.Animator::SetTarget", Entry<&Animator_SetTarget>()},
    {"IlvarEngine.Animator::get_targetPosition", Entry<&Animator_GetTargetPosition>()},
    {"IlvarEngine.Animator::get_targetRotation", Entry<&Animator_GetTargetRotation>()},
    {"IlvarEngine.Animator::IsControlled", Entry<&Animator_IsControlled>()},
    {"IlvarEngine.Animator::GetBoneTransform", Entry<&Animator_GetBoneTransform>()},
    {"IlvarEngine.Animator::get_cullingMode", Entry<&Animator_GetCullingMode>()},
    {"IlvarEngine.Animator::set_cullingMode", Entry<&Animator_SetCullingMode>()},
    {"IlvarEngine.Animator::StartPlayback", Entry<&Animator_StartPlayback>()},
    {"IlvarEngine.Animator::StopPlayback", Entry<&Animator_StopPlayback>()},
    {"IlvarEngine.Animator::get_playbackTime", Entry<&Animator_GetPlaybackTime>()},
    {"IlvarEngine.Animator::set_playbackTime", Entry<&Animator_SetPlaybackTime>()},
    {"IlvarEngine.Animator::StartRecording", Entry<&Animator_StartRecording>()},
    {"IlvarEngine.Animator::StopRecording", Entry<&Animator_StopRecording>()},
    {"IlvarEngine.Animator::get_recorderStartTime", Entry<&Animator_GetRecorderStartTime>()},
    {"IlvarEngine.Animator::set_recorderStartTime", Entry<&Animator_SetRecorderStartTime>()},
    {"IlvarEngine.Animator::get_recorderStopTime", Entry<&Animator_GetRecorderStopTime>()},
    {"IlvarEngine.Animator::set_recorderStopTime", Entry<&Animator_SetRecorderStopTime>()},
    {"IlvarEngine.Animator::get_runtimeAnimatorController", Entry<&Animator_GetRuntimeAnimatorController>()},
    {"IlvarEngine.Animator::set_runtimeAnimatorController", Entry<&Animator_SetRuntimeAnimatorController>()},
    {"IlvarEngine.Animator::get_avatar", Entry<&Animator_GetAvatar>()},
    {"IlvarEngine.Animator::set_avatar", Entry<&Animator_SetAvatar>()},
    {"IlvarEngine.Animator::get_layersAffectMassCenter", Entry<&Animator_GetLayersAffectMassCenter>()},
    {"IlvarEngine.Animator::set_layersAffectMassCenter", Entry<&Animator_SetLayersAffectMassCenter>()},
    {"IlvarEngine.Animator::get_leftFeetBottomHeight", Entry<&Animator_GetLeftFeetBottomHeight>()},
    {"IlvarEngine.Animator::get_rightFeetBottomHeight", Entry<&Animator_GetRightFeetBottomHeight>()},
    {"IlvarEngine.Animator::get_isInManagerList", Entry<&Animator_GetIsInManagerList>()},
    {"IlvarEngine.Animator::get_logWarnings", Entry<&Animator_GetLogWarnings>()},
    {"IlvarEngine.Animator::set_logWarnings", Entry<&Animator_SetLogWarnings>()},
};

// Holds the queries and setters of Avatar. Assigning an avatar to an animator belongs to the
// Animator's table.
const InternalCall kAvatarBindings[] = {
    {"IlvarEngine.Avatar::get_isValid", Entry<&Avatar_GetIsValid>()},
    {"IlvarEngine.Avatar::get_isHuman", Entry<&Avatar_GetIsHuman>()},
    {"IlvarEngine.Avatar::SetMuscleMinMax", Entry<&Avatar_SetMuscleMinMax>()},
    {"IlvarEngine.Avatar::SetParameter", Entry<&Avatar_SetParameter>()},
};
} // namespace AnimationBindings
} // namespace

// The table is built from the array itself with no count written out, so adding a row above is
// enough. The arrays live as long as the program, so a returned table may go on referring to one.
InternalCallTable GetAnimationEventBindings() { return InternalCallTable(AnimationBindings::kAnimationEventBindings); }
InternalCallTable GetAnimationClipBindings() { return InternalCallTable(AnimationBindings::kAnimationClipBindings); }
InternalCallTable GetAnimationCurveBindings() { return InternalCallTable(AnimationBindings::kAnimationCurveBindings); }
// Covers just the Animation component, despite the likeness to GetAnimationBindings, which returns
// the whole set.
InternalCallTable GetAnimationComponentBindings() { return InternalCallTable(AnimationBindings::kAnimationComponentBindings); }
InternalCallTable GetAnimationStateBindings() { return InternalCallTable(AnimationBindings::kAnimationStateBindings); }
InternalCallTable GetAnimatorBindings() { return InternalCallTable(AnimationBindings::kAnimatorBindings); }
InternalCallTable GetAvatarBindings() { return InternalCallTable(AnimationBindings::kAvatarBindings); }

// Collects the single tables for a caller that wants to register everything at once. The vector is
// built anew on each call.
std::vector<InternalCallTable> GetAnimationBindings()
{
    // A table added to this code must also be listed here, or callers of this function will not
    // receive it and the methods in it stay unbound for them. The order follows the sections
    // above.
    return {GetAnimationEventBindings(), GetAnimationClipBindings(),   GetAnimationCurveBindings(), GetAnimationComponentBindings(),
            GetAnimationStateBindings(), GetAnimatorBindings(),        GetAvatarBindings()};
}
