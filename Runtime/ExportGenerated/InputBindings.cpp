/*
 * Supplies the native side of the managed input classes: keys, axes, mouse, text, touch, motion
 * sensors, location and compass. Key, axis and text calls read the InputManager through Manager()
 * and fall back to false, zero or an empty string while there is none. Touch, sensor and location
 * calls use free functions that need no manager, and multi-touch and orientation go through
 * optional shell hooks. Key codes, key names and mouse buttons all end in KeyState, where a member
 * pointer selects the query. The tables at the end bind each function to its managed name, and
 * iPhoneInput reuses much of Input's set.
 */
#include "Runtime/ExportGenerated/InputBindings.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputShellHooks.h"
#include "Runtime/Input/LocationInput.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
namespace InputBindings
{
// Raised messages are cut at 5119 characters.
const size_t kManagedExceptionMessageCapacity = 5120;

// The managed AccelerationEvent: the acceleration and the seconds since the previous sample.
struct ManagedAccelerationEvent
{
    Vector3f acceleration;
    float deltaTime;
};
// The struct is returned by value to managed code, so both sides must agree on its size: 3 x 4
// bytes plus 4 is 16. Padding or a wider vector stops the build here instead of garbling results.
static_assert(sizeof(ManagedAccelerationEvent) == 16, "three floats and a float");
// Guards the size alone. Reordering fields of equal width would still compile, so the order has to
// be kept in step with the managed struct by hand.
static_assert(sizeof(Touch) == 32, "the managed Touch mirrors the touch record");

// The two vector types are unrelated, so the components are copied one by one, with no change of
// axes or scale.
Vector3f ToVector(const MotionVector& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Looked up anew on each use and may be null, so every caller tests the result before using it.
InputManager* Manager()
{
    return GetInputManagerPtr();
}

// The read argument picks GetKey, GetKeyDown or GetKeyUp, which lets one null test serve all three
// queries. The code is not checked here; callers settle it first.
bool KeyState(int code, bool (InputManager::*read)(int) const)
{
    InputManager* manager = Manager();
    return manager != nullptr && (manager->*read)(code);
}

// Key code 0 is no key; anything outside the key codes is refused.
int CheckedKeyCode(int code)
{
    // Valid codes run from 0 to kKeyCodeCount - 1. KeyFromCode answers kNoKeyCode itself, so that
    // value does not reach this test from there.
    if (code < 0 || code >= kKeyCodeCount)
        ThrowEngineException("Invalid KeyCode enum.");
    return code;
}

// Turns a key name into its code and raises an exception naming the key if the name is unknown, so
// callers get a real code or do not continue.
int KeyCodeFromName(ScriptingStringPtr managedName)
{
    // The raise skips destructors: the name it shows lives on the stack.
    char shown[kManagedExceptionMessageCapacity];
    int code = kNoKeyCode;
    {
        // The string lives in an inner block so that its destructor has run before the raise
        // below. Raising while it was alive would leak its memory.
        const std::string name = ManagedStringToString(managedName);
        code = KeyNameToCode(name);
        // The copy is made on failure alone; for a known key the buffer stays unset and is not
        // read. snprintf cuts a long name to fit and ends it with a zero.
        if (code == kNoKeyCode)
            snprintf(shown, sizeof(shown), "%s", name.c_str());
    }
    // The code is tested a second time because the raise has to wait until the block above has
    // closed.
    if (code == kNoKeyCode)
        ThrowEngineException("Input Key named: %s is unknown", shown);
    return code;
}

// Mouse buttons are the keys from 323 on; a button whose key lies outside the key codes is never
// held or pressed.
bool MouseButtonState(int button, bool (InputManager::*read)(int) const)
{
    // The sum is done in 64 bits since a script may pass any int. Button 0 gives 323 and button 2
    // gives 325, while 2147483647 gives 2147483970, which would overflow an int.
    const int64_t code = int64_t(kFirstMouseButtonKeyCode) + button;
    // Out-of-range buttons are answered with false, where CheckedKeyCode would raise. Button -400
    // gives -77 and stops here.
    if (code < 0 || code >= kKeyCodeCount)
        return false;
    // The range test above makes this narrowing cast exact.
    return KeyState(int(code), read);
}

// ---- Touch ----

ScriptingObjectPtr Touch_CUSTOM_Internal_GetPtr(void* pointer)
{
    // The pointer comes back from managed code as an untyped value. static_cast does not check it,
    // so it must really have been an Object*.
    return GetManagedWrapper(static_cast<Object*>(pointer));
}

// ---- Gyroscope (the index names the device's only gyroscope) ----

Vector3f Gyroscope_CUSTOM_rotationRate_Internal(int) { return ToVector(GetRotationRate()); }
Vector3f Gyroscope_CUSTOM_rotationRateUnbiased_Internal(int) { return ToVector(GetUnbiasedRotationRate()); }
Vector3f Gyroscope_CUSTOM_gravity_Internal(int) { return ToVector(GetGravity()); }
Vector3f Gyroscope_CUSTOM_userAcceleration_Internal(int) { return ToVector(GetUserAcceleration()); }

Quaternionf Gyroscope_CUSTOM_attitude_Internal(int)
{
    const MotionQuaternion q = GetAttitude();
    // Quaternionf takes w last, matching the order in which the components are listed here.
    return Quaternionf(q.x, q.y, q.z, q.w);
}

ManagedBoolResult Gyroscope_CUSTOM_getEnabled_Internal(int) { return ToManagedBool(IsGyroEnabled()); }
// The setter changes device-wide state; the index is ignored here as in the getters.
void Gyroscope_CUSTOM_setEnabled_Internal(int, ManagedBoolArgument value) { SetGyroEnabled(IsManagedTrue(value)); }
float Gyroscope_CUSTOM_getUpdateInterval_Internal(int) { return GetGyroUpdateInterval(); }
void Gyroscope_CUSTOM_setUpdateInterval_Internal(int, float value) { SetGyroUpdateInterval(value); }

// ---- LocationService ----

ManagedBoolResult LocationService_Get_Custom_PropIsEnabledByUser(ScriptingObjectPtr) { return ToManagedBool(IsLocationServiceEnabledByUser()); }
// The object argument is unused: location state is kept outside any LocationService instance. That
// is why iPhoneInput can pass null for it.
int LocationService_Get_Custom_PropStatus(ScriptingObjectPtr) { return GetLocationServiceStatus(); }

LocationInfo LocationService_Get_Custom_PropLastData(ScriptingObjectPtr)
{
    // A stopped service only produces a console message, on each such call. The last stored
    // location is still returned, so scripts that care about its age must look at the status
    // themselves.
    if (GetLocationServiceStatus() != kLocationServiceRunning)
        ConsolePrintf("Location service updates are not enabled. Check Handheld.locationServiceStatus before querying last location.\n");
    return GetLastLocation();
}

void LocationService_CUSTOM_Start(ScriptingObjectPtr, float desiredAccuracy, float updateDistance)
{
    // Accuracy and distance are set before the start, so the service does not come up with earlier
    // settings.
    SetDesiredLocationAccuracy(desiredAccuracy, updateDistance);
    StartLocationService();
}

void LocationService_CUSTOM_Stop(ScriptingObjectPtr) { StopLocationService(); }

// ---- Compass ----

float Compass_Get_Custom_PropMagneticHeading(ScriptingObjectPtr) { return GetLastHeading().magneticHeading; }
// Each compass property fetches the last heading for itself. Nothing ties two reads together, so a
// heading and a timestamp read one after the other may belong to different samples.
float Compass_Get_Custom_PropTrueHeading(ScriptingObjectPtr) { return GetLastHeading().trueHeading; }

Vector3f Compass_Get_Custom_PropRawVector(ScriptingObjectPtr)
{
    const HeadingInfo& heading = GetLastHeading();
    // The three raw components are passed on unchanged, in array order.
    return Vector3f(heading.raw[0], heading.raw[1], heading.raw[2]);
}

double Compass_Get_Custom_PropTimestamp(ScriptingObjectPtr) { return GetLastHeading().timestamp; }
// Reports whether heading updates are actually running, not the last value assigned. A read
// straight after enabling can therefore still give false if the updates have not started. The
// compass shares the status constant of the location service.
ManagedBoolResult Compass_Get_Custom_PropEnabled(ScriptingObjectPtr) { return ToManagedBool(GetHeadingStatus() == kLocationServiceRunning); }
void Compass_Set_Custom_PropEnabled(ScriptingObjectPtr, ManagedBoolArgument value) { SetHeadingUpdatesEnabled(IsManagedTrue(value)); }

// ---- Input ----

int Input_CUSTOM_mainGyroIndex_Internal() { return 0; }

// Serves the three queries that take a numeric key code. A code outside the range raises even when
// there is no manager, because CheckedKeyCode runs before KeyState looks for one.
ManagedBoolResult KeyFromCode(int code, bool (InputManager::*read)(int) const)
{
    // No key is a legitimate value for a script to hold, so it reads as not pressed and skips the
    // manager altogether.
    if (code == kNoKeyCode)
        return ToManagedBool(false);
    return ToManagedBool(KeyState(CheckedKeyCode(code), read));
}

ManagedBoolResult Input_CUSTOM_GetKeyInt(int key) { return KeyFromCode(key, &InputManager::GetKey); }
// The name is looked up again on each call, and an unknown one raises instead of reading as not
// pressed. The Up and Down variants behave the same way.
ManagedBoolResult Input_CUSTOM_GetKeyString(ScriptingStringPtr name) { return ToManagedBool(KeyState(KeyCodeFromName(name), &InputManager::GetKey)); }
ManagedBoolResult Input_CUSTOM_GetKeyUpInt(int key) { return KeyFromCode(key, &InputManager::GetKeyUp); }
ManagedBoolResult Input_CUSTOM_GetKeyUpString(ScriptingStringPtr name) { return ToManagedBool(KeyState(KeyCodeFromName(name), &InputManager::GetKeyUp)); }
ManagedBoolResult Input_CUSTOM_GetKeyDownInt(int key) { return KeyFromCode(key, &InputManager::GetKeyDown); }
ManagedBoolResult Input_CUSTOM_GetKeyDownString(ScriptingStringPtr name) { return ToManagedBool(KeyState(KeyCodeFromName(name), &InputManager::GetKeyDown)); }

float Input_CUSTOM_GetAxis(ScriptingStringPtr name)
{
    InputManager* manager = Manager();
    // The name is converted only when there is a manager to ask. Without one the result is 0,
    // which a script cannot tell from an axis at rest.
    return manager != nullptr ? manager->GetAxis(ManagedStringToString(name)) : 0.0f;
}

float Input_CUSTOM_GetAxisRaw(ScriptingStringPtr name)
{
    InputManager* manager = Manager();
    // Differs from GetAxis only in the manager method called, so any difference between raw and
    // ordinary values arises there.
    return manager != nullptr ? manager->GetAxisRaw(ManagedStringToString(name)) : 0.0f;
}

ManagedBoolResult Input_CUSTOM_GetButton(ScriptingStringPtr name)
{
    InputManager* manager = Manager();
    // Short-circuiting skips both the string conversion and the query when there is no manager.
    return ToManagedBool(manager != nullptr && manager->GetButton(ManagedStringToString(name)));
}

ManagedBoolResult Input_Get_Custom_PropCompensateSensors() { return ToManagedBool(GetCompensateSensors()); }
// Sensor compensation is set through a free function, not the manager, so the setting is not lost
// while no manager exists.
void Input_Set_Custom_PropCompensateSensors(ManagedBoolArgument value) { SetCompensateSensors(IsManagedTrue(value)); }
ManagedBoolResult Input_Get_Custom_PropIsGyroAvailable() { return ToManagedBool(IsGyroAvailable()); }

ManagedBoolResult Input_CUSTOM_GetButtonDown(ScriptingStringPtr name)
{
    InputManager* manager = Manager();
    return ToManagedBool(manager != nullptr && manager->GetButtonDown(ManagedStringToString(name)));
}

ManagedBoolResult Input_CUSTOM_GetButtonUp(ScriptingStringPtr name)
{
    InputManager* manager = Manager();
    return ToManagedBool(manager != nullptr && manager->GetButtonUp(ManagedStringToString(name)));
}

// Built from an empty list, so scripts always see no joysticks here.
ScriptingArrayPtr Input_CUSTOM_GetJoystickNames() { return StringVectorToManagedArray({}); }

// Mouse buttons go through the same three readers as keys, so held, pressed and released mean the
// same for both.
ManagedBoolResult Input_CUSTOM_GetMouseButton(int button) { return ToManagedBool(MouseButtonState(button, &InputManager::GetKey)); }
ManagedBoolResult Input_CUSTOM_GetMouseButtonDown(int button) { return ToManagedBool(MouseButtonState(button, &InputManager::GetKeyDown)); }
ManagedBoolResult Input_CUSTOM_GetMouseButtonUp(int button) { return ToManagedBool(MouseButtonState(button, &InputManager::GetKeyUp)); }

// The platform's hook is empty: the axes keep their values.
void Input_CUSTOM_ResetInputAxes() {}

Vector3f Input_Get_Custom_PropMousePosition()
{
    InputManager* manager = Manager();
    // Without a manager the pointer is reported at the origin, which is also a possible real
    // position.
    if (manager == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const Vector2f& position = manager->GetMousePosition();
    // The position is two-dimensional; z is filled with 0 to fit the managed vector type.
    return Vector3f(position.x, position.y, 0.0f);
}

// Manager() is called twice, and the && ensures that the second result is used only after the
// first was found non-null.
ManagedBoolResult Input_Get_Custom_PropAnyKey() { return ToManagedBool(Manager() != nullptr && Manager()->GetAnyKey()); }
ManagedBoolResult Input_Get_Custom_PropAnyKeyDown() { return ToManagedBool(Manager() != nullptr && Manager()->GetAnyKeyDown()); }

ScriptingStringPtr Input_Get_Custom_PropInputString()
{
    InputManager* manager = Manager();
    // Both branches have to yield a std::string, so the missing manager is expressed as an empty
    // one.
    return CreateManagedStringFromStdString(manager != nullptr ? manager->GetInputString() : std::string());
}

Vector3f Input_Get_Custom_PropAcceleration()
{
    // GetAcceleration reports through references. Starting from zero gives a defined result even
    // if it leaves a component untouched.
    float x = 0.0f, y = 0.0f, z = 0.0f;
    GetAcceleration(x, y, z);
    return Vector3f(x, y, z);
}

ManagedAccelerationEvent Input_CUSTOM_GetAccelerationEvent(int index)
{
    ManagedAccelerationEvent result = {Vector3f(0.0f, 0.0f, 0.0f), 0.0f};
    AccelerationEvent event;
    // The tests run from left to right, so GetAccelerationEvent is asked only for an index in
    // range. With three events, 0 to 2 go through and 3 raises. An event that cannot be read
    // raises the same message as a bad index.
    if (index < 0 || index >= GetAccelerationEventCount() || !GetAccelerationEvent(index, event))
        ThrowEngineException("Index out of bounds.");
    // The native event is copied field by field because its layout differs from the managed
    // struct: it has separate x, y and z, and its time is called timeDelta.
    result.acceleration = Vector3f(event.x, event.y, event.z);
    result.deltaTime = event.timeDelta;
    return result;
}

int Input_Get_Custom_PropAccelerationEventCount() { return GetAccelerationEventCount(); }

Touch Input_CUSTOM_GetTouch(int index)
{
    Touch touch;
    // Only the position and delta are preset; the remaining fields rely on GetTouch. That holds
    // because a failed GetTouch raises below and the record is not returned.
    touch.positionX = touch.positionY = touch.deltaX = touch.deltaY = 0.0f;
    // The two failures are kept apart: a wrong index is the script's mistake, while a touch that
    // is counted but cannot be read is reported as an internal error.
    if (index < 0 || index >= GetTouchCount())
        ThrowEngineException("Index out of bounds.");
    if (!GetTouch(index, touch))
        ThrowEngineException("Internal error.");
    return touch;
}

int Input_Get_Custom_PropTouchCount() { return GetTouchCount(); }

ManagedBoolResult Input_Get_Custom_PropEatKeyPressOnTextFieldFocus()
{
    return ToManagedBool(Manager() != nullptr && Manager()->GetEatKeyPressOnTextFieldFocus());
}

void Input_Set_Custom_PropEatKeyPressOnTextFieldFocus(ManagedBoolArgument value)
{
    // Without a manager the assignment is dropped, not remembered, so a value set too early has to
    // be set again.
    if (InputManager* manager = Manager())
        manager->SetEatKeyPressOnTextFieldFocus(IsManagedTrue(value));
}

ManagedBoolResult Input_Get_Custom_PropMultiTouchEnabled()
{
    const InputShellHooks& hooks = GetInputShellHooks();
    // The hook is an optional function pointer. If none is installed, multi-touch reads as
    // disabled.
    return ToManagedBool(hooks.getMultipleTouchEnabled != nullptr && hooks.getMultipleTouchEnabled());
}

void Input_Set_Custom_PropMultiTouchEnabled(ManagedBoolArgument value)
{
    const InputShellHooks& hooks = GetInputShellHooks();
    // With no hook the request has no effect, and the getter keeps reporting what its own hook
    // says.
    if (hooks.setMultipleTouchEnabled != nullptr)
        hooks.setMultipleTouchEnabled(IsManagedTrue(value));
}

int Input_Get_Custom_PropDeviceOrientation()
{
    const InputShellHooks& hooks = GetInputShellHooks();
    // The number is passed on from the shell as it is; 0 stands in when no hook is installed.
    return hooks.getDeviceOrientation != nullptr ? hooks.getDeviceOrientation() : 0;
}

int Input_Get_Custom_PropImeCompositionMode() { return Manager() != nullptr ? Manager()->GetIMECompositionMode() : 0; }

void Input_Set_Custom_PropImeCompositionMode(int mode)
{
    // As with the other manager settings, a mode set before the manager exists is lost, and the
    // getter reports 0 until then.
    if (InputManager* manager = Manager())
        manager->SetIMECompositionMode(mode);
}

ScriptingStringPtr Input_Get_Custom_PropCompositionString()
{
    InputManager* manager = Manager();
    return CreateManagedStringFromStdString(manager != nullptr ? manager->GetCompositionString() : std::string());
}

ManagedBoolResult Input_Get_Custom_PropImeIsSelected() { return ToManagedBool(Manager() != nullptr && Manager()->GetIMEIsSelected()); }

void Input_CUSTOM_INTERNAL_get_compositionCursorPos(Vector2f* value)
{
    // The result is written in both cases, so the managed caller's variable is set even when there
    // is no manager.
    InputManager* manager = Manager();
    *value = manager != nullptr ? manager->GetCompositionCursorPos() : Vector2f(0.0f, 0.0f);
}

void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    // The vector is read only when there is a manager to receive it.
    if (InputManager* manager = Manager())
        manager->SetCompositionCursorPos(*value);
}

const InternalCall kTouchBindings[] = {
    {"IlvarEngine.Touch::Internal_GetPtr", InternalCallEntry<&Touch_CUSTOM_Internal_GetPtr>()},
};

const InternalCall kGyroscopeBindings[] = {
    {"IlvarEngine.Gyroscope::rotationRate_Internal", InternalCallEntry<&Gyroscope_CUSTOM_rotationRate_Internal>()},
    {"IlvarEngine.Gyroscope::rotationRateUnbiased_Internal", InternalCallEntry<&Gyroscope_CUSTOM_rotationRateUnbiased_Internal>()},
    {"IlvarEngine.Gyroscope::gravity_Internal", InternalCallEntry<&Gyroscope_CUSTOM_gravity_Internal>()},
    {"IlvarEngine.Gyroscope::userAcceleration_Internal", InternalCallEntry<&Gyroscope_CUSTOM_userAcceleration_Internal>()},
    {"IlvarEngine.Gyroscope::attitude_Internal", InternalCallEntry<&Gyroscope_CUSTOM_attitude_Internal>()},
    {"IlvarEngine.Gyroscope::getEnabled_Internal", InternalCallEntry<&Gyroscope_CUSTOM_getEnabled_Internal>()},
    {"IlvarEngine.Gyroscope::setEnabled_Internal", InternalCallEntry<&Gyroscope_CUSTOM_setEnabled_Internal>()},
    {"IlvarEngine.Gyroscope::getUpdateInterval_Internal", InternalCallEntry<&Gyroscope_CUSTOM_getUpdateInterval_Internal>()},
    {"IlvarEngine.Gyroscope::setUpdateInterval_Internal", InternalCallEntry<&Gyroscope_CUSTOM_setUpdateInterval_Internal>()},
};

// These functions declare an object parameter they do not use because an instance call passes the
// object first. Removing it would shift the arguments, and Start would read the object as its
// accuracy.
const InternalCall kLocationServiceBindings[] = {
    {"IlvarEngine.LocationService::get_isEnabledByUser", InternalCallEntry<&LocationService_Get_Custom_PropIsEnabledByUser>()},
    {"IlvarEngine.LocationService::get_status", InternalCallEntry<&LocationService_Get_Custom_PropStatus>()},
    {"IlvarEngine.LocationService::get_lastData", InternalCallEntry<&LocationService_Get_Custom_PropLastData>()},
    {"IlvarEngine.LocationService::Start", InternalCallEntry<&LocationService_CUSTOM_Start>()},
    {"IlvarEngine.LocationService::Stop", InternalCallEntry<&LocationService_CUSTOM_Stop>()},
};

const InternalCall kCompassBindings[] = {
    {"IlvarEngine.Compass::get_magneticHeading", InternalCallEntry<&Compass_Get_Custom_PropMagneticHeading>()},
    {"IlvarEngine.Compass::get_trueHeading", InternalCallEntry<&Compass_Get_Custom_PropTrueHeading>()},
    {"IlvarEngine.Compass::get_rawVector", InternalCallEntry<&Compass_Get_Custom_PropRawVector>()},
    {"IlvarEngine.Compass::get_timestamp", InternalCallEntry<&Compass_Get_Custom_PropTimestamp>()},
    {"IlvarEngine.Compass::get_enabled", InternalCallEntry<&Compass_Get_Custom_PropEnabled>()},
    {"IlvarEngine.Compass::set_enabled", InternalCallEntry<&Compass_Set_Custom_PropEnabled>()},
};

// None of these functions takes an object argument. This lets the iPhoneInput table below register
// several of them directly under its own names.
const InternalCall kInputBindings[] = {
    {"IlvarEngine.Input::mainGyroIndex_Internal", InternalCallEntry<&Input_CUSTOM_mainGyroIndex_Internal>()},
    {"IlvarEngine.Input::GetKeyInt", InternalCallEntry<&Input_CUSTOM_GetKeyInt>()},
    {"IlvarEngine.Input::GetKeyString", InternalCallEntry<&Input_CUSTOM_GetKeyString>()},
    {"IlvarEngine.Input::GetKeyUpInt", InternalCallEntry<&Input_CUSTOM_GetKeyUpInt>()},
    {"IlvarEngine.Input::GetKeyUpString", InternalCallEntry<&Input_CUSTOM_GetKeyUpString>()},
    {"IlvarEngine.Input::GetKeyDownInt", InternalCallEntry<&Input_CUSTOM_GetKeyDownInt>()},
    {"IlvarEngine.Input::GetKeyDownString", InternalCallEntry<&Input_CUSTOM_GetKeyDownString>()},
    {"IlvarEngine.Input::GetAxis", InternalCallEntry<&Input_CUSTOM_GetAxis>()},
    {"IlvarEngine.Input::GetAxisRaw", InternalCallEntry<&Input_CUSTOM_GetAxisRaw>()},
    {"IlvarEngine.Input::GetButton", InternalCallEntry<&Input_CUSTOM_GetButton>()},
    {"IlvarEngine.Input::get_compensateSensors", InternalCallEntry<&Input_Get_Custom_PropCompensateSensors>()},
    {"IlvarEngine.Input::set_compensateSensors", InternalCallEntry<&Input_Set_Custom_PropCompensateSensors>()},
    {"IlvarEngine.Input::get_isGyroAvailable", InternalCallEntry<&Input_Get_Custom_PropIsGyroAvailable>()},
    {"IlvarEngine.Input::GetButtonDown", InternalCallEntry<&Input_CUSTOM_GetButtonDown>()},
    {"IlvarEngine.Input::GetButtonUp", InternalCallEntry<&Input_CUSTOM_GetButtonUp>()},
    {"IlvarEngine.Input::GetJoystickNames", InternalCallEntry<&Input_CUSTOM_GetJoystickNames>()},
    {"IlvarEngine.Input::GetMouseButton", InternalCallEntry<&Input_CUSTOM_GetMouseButton>()},
    {"IlvarEngine.Input::GetMouseButtonDown", InternalCallEntry<&Input_CUSTOM_GetMouseButtonDown>()},
    {"IlvarEngine.Input::GetMouseButtonUp", InternalCallEntry<&Input_CUSTOM_GetMouseButtonUp>()},
    {"IlvarEngine.Input::ResetInputAxes", InternalCallEntry<&Input_CUSTOM_ResetInputAxes>()},
    {"IlvarEngine.Input::get_mousePosition", InternalCallEntry<&Input_Get_Custom_PropMousePosition>()},
    {"IlvarEngine.Input::get_anyKey", InternalCallEntry<&Input_Get_Custom_PropAnyKey>()},
    {"IlvarEngine.Input::get_anyKeyDown", InternalCallEntry<&Input_Get_Custom_PropAnyKeyDown>()},
    {"IlvarEngine.Input::get_inputString", InternalCallEntry<&Input_Get_Custom_PropInputString>()},
    {"IlvarEngine.Input::get_acceleration", InternalCallEntry<&Input_Get_Custom_PropAcceleration>()},
    {"IlvarEngine.Input::GetAccelerationEvent", InternalCallEntry<&Input_CUSTOM_GetAccelerationEvent>()},
    {"IlvarEngine.Input::get_accelerationEventCount", InternalCallEntry<&Input_Get_Custom_PropAccelerationEventCount>()},
    {"IlvarEngine.Input::GetTouch", InternalCallEntry<&Input_CUSTOM_GetTouch>()},
    {"IlvarEngine.Input::get_touchCount", InternalCallEntry<&Input_Get_Custom_PropTouchCount>()},
    {"IlvarEngine.Input::get_eatKeyPressOnTextFieldFocus", InternalCallEntry<&Input_Get_Custom_PropEatKeyPressOnTextFieldFocus>()},
    {"IlvarEngine.Input::set_eatKeyPressOnTextFieldFocus", InternalCallEntry<&Input_Set_Custom_PropEatKeyPressOnTextFieldFocus>()},
    {"IlvarEngine.Input::get_multiTouchEnabled", InternalCallEntry<&Input_Get_Custom_PropMultiTouchEnabled>()},
    {"IlvarEngine.Input::set_multiTouchEnabled", InternalCallEntry<&Input_Set_Custom_PropMultiTouchEnabled>()},
    {"IlvarEngine.Input::get_deviceOrientation", InternalCallEntry<&Input_Get_Custom_PropDeviceOrientation>()},
    {"IlvarEngine.Input::get_imeCompositionMode", InternalCallEntry<&Input_Get_Custom_PropImeCompositionMode>()},
    {"IlvarEngine.Input::set_imeCompositionMode", InternalCallEntry<&Input_Set_Custom_PropImeCompositionMode>()},
    {"IlvarEngine.Input::get_compositionString", InternalCallEntry<&Input_Get_Custom_PropCompositionString>()},
    {"IlvarEngine.Input::get_imeIsSelected", InternalCallEntry<&Input_Get_Custom_PropImeIsSelected>()},
    {"IlvarEngine.Input::INTERNAL_get_compositionCursorPos", InternalCallEntry<&Input_CUSTOM_INTERNAL_get_compositionCursorPos>()},
    {"IlvarEngine.Input::INTERNAL_set_compositionCursorPos", InternalCallEntry<&Input_CUSTOM_INTERNAL_set_compositionCursorPos>()},
};

// ---- iPhoneInput: the older API on the same touch, motion and location state ----

int iPhoneInput_Get_Custom_PropOrientation() { return Input_Get_Custom_PropDeviceOrientation(); }
// Passes null for the object, which the callee ignores. The console message about a stopped
// location service therefore appears for this older call too.
LocationInfo iPhoneInput_Get_Custom_PropLastLocation() { return LocationService_Get_Custom_PropLastData(nullptr); }

// Seven entries point at the Input functions themselves, so changing one of those changes both
// classes. Orientation and last location go through the two small wrappers above.
const InternalCall kiPhoneInputBindings[] = {
    {"IlvarEngine.iPhoneInput::GetTouch", InternalCallEntry<&Input_CUSTOM_GetTouch>()},
    {"IlvarEngine.iPhoneInput::get_touchCount", InternalCallEntry<&Input_Get_Custom_PropTouchCount>()},
    {"IlvarEngine.iPhoneInput::get_multiTouchEnabled", InternalCallEntry<&Input_Get_Custom_PropMultiTouchEnabled>()},
    {"IlvarEngine.iPhoneInput::set_multiTouchEnabled", InternalCallEntry<&Input_Set_Custom_PropMultiTouchEnabled>()},
    {"IlvarEngine.iPhoneInput::GetAccelerationEvent", InternalCallEntry<&Input_CUSTOM_GetAccelerationEvent>()},
    {"IlvarEngine.iPhoneInput::get_accelerationEventCount", InternalCallEntry<&Input_Get_Custom_PropAccelerationEventCount>()},
    {"IlvarEngine.iPhoneInput::get_acceleration", InternalCallEntry<&Input_Get_Custom_PropAcceleration>()},
    {"IlvarEngine.iPhoneInput::get_orientation", InternalCallEntry<&iPhoneInput_Get_Custom_PropOrientation>()},
    {"IlvarEngine.iPhoneInput::get_lastLocation", InternalCallEntry<&iPhoneInput_Get_Custom_PropLastLocation>()},
};
} // namespace InputBindings
} // namespace

// The getters are the way into the unnamed namespace above: a function missing from its table
// cannot be reached through them. The arrays are static, so the returned tables may be kept for
// the whole run.
InternalCallTable GetTouchBindings() { return InternalCallTable(InputBindings::kTouchBindings); }
InternalCallTable GetGyroscopeBindings() { return InternalCallTable(InputBindings::kGyroscopeBindings); }
InternalCallTable GetLocationServiceBindings() { return InternalCallTable(InputBindings::kLocationServiceBindings); }
InternalCallTable GetCompassBindings() { return InternalCallTable(InputBindings::kCompassBindings); }
InternalCallTable GetInputBindings() { return InternalCallTable(InputBindings::kInputBindings); }
InternalCallTable GetiPhoneInputBindings() { return InternalCallTable(InputBindings::kiPhoneInputBindings); }
