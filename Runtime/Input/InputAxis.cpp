/*
 * Turns the manager's key, mouse and joystick state into a value and a raw value per axis. Update
 * steps a key axis from the value it had the frame before, so it has to run once a frame, and
 * after the manager has merged the joystick rows. The presets fill in the settings that Update
 * reads. Transfer stores those settings but neither of the two values, and it stores keys by name
 * rather than by code.
 */
#include "Runtime/Input/InputAxis.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
// The stored form of a key: its name, read back through the key-name table (unknown names give 0).
template<class TransferFunction>
void TransferKey(TransferFunction& transfer, int& code, const char* name, TransferMetaFlags metaFlags)
{
    std::string keyName;
    // A transfer that does not read gets the current name and leaves the code untouched; only a
    // reading one replaces the code.
    if (!transfer.IsReading())
        keyName = KeyCodeToName(code);
    transfer.Transfer(keyName, name, metaFlags);
    if (transfer.IsReading())
        code = KeyNameToCode(keyName);
}

const TransferMetaFlags kAxisFieldMetaFlags = 0x800;
} // namespace

// At 3 units per second a held key needs a third of a second from 0 to 1: with frames of 0.02 s
// the value grows by 0.06 a frame and meets the clamp on the 17th.
void InputAxis::MakeKeyAxis(int positive, int negative, int altPositive, int altNegative)
{
    positiveKey = positive;
    negativeKey = negative;
    altPositiveKey = altPositive;
    altNegativeKey = altNegative;
    type = kKeyOrMouseButton;
    sensitivity = 3.0f;
    gravity = 3.0f;
    snap = true;
}

// 1000 units per second crosses the whole range in any frame of 1 ms or longer, so the axis acts
// as a switch.
void InputAxis::MakeButtonAxis(int positive, int altPositive)
{
    positiveKey = positive;
    altPositiveKey = altPositive;
    negativeKey = 0;
    altNegativeKey = 0;
    type = kKeyOrMouseButton;
    sensitivity = 1000.0f;
    gravity = 1000.0f;
    snap = false;
}

void InputAxis::MakeMouseAxis(int axisIndex)
{
    type = kMouseMovement;
    axis = axisIndex;
    dead = 0.0f;
    sensitivity = 0.1f;
}

// Update uses neither gravity nor snap for a joystick. joyNum is left alone, so a new axis reads
// row 0, the merged joysticks.
void InputAxis::MakeJoystickAxis(int axisIndex)
{
    type = kJoystickAxis;
    axis = axisIndex;
    gravity = 0.0f;
    dead = 0.19f;
    sensitivity = 1.0f;
    snap = false;
    invert = false;
}

bool InputAxis::IsAnyKeyPressed(const InputManager& input) const
{
    // Unused slots hold code 0, whose bit SetKeyState never sets, so they read false. The axis
    // type is not checked here.
    return input.IsKeyPressed(positiveKey) || input.IsKeyPressed(altPositiveKey) || input.IsKeyPressed(negativeKey) ||
           input.IsKeyPressed(altNegativeKey);
}

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // The stored value of an inverted axis is negated: undo last frame's inversion first.
    if (invert)
        value = -value;

    if (type == kJoystickAxis)
    {
        const float raw = input.GetJoystickAxis(joyNum, axis);
        rawValue = raw;
        const float v = raw * sensitivity;
        // The dead zone applies after sensitivity, and the rest is rescaled so that the value
        // leaves 0 without a jump: with dead 0.19, v = 0.595 gives (0.595 - 0.19) / 0.81 = 0.5.
        if (v > 1.0f)
            value = 1.0f;
        else if (v < -1.0f)
            value = -1.0f;
        else if (-dead < v && v < dead)
            value = 0.0f;
        else
            value = (v > 0.0f ? 1.0f : -1.0f) * (std::abs(v) - dead) / (1.0f - dead);
    }
    else if (type == kMouseMovement)
    {
        const Vector3f& delta = input.GetMouseDelta();
        // Mouse movement is already an amount per frame, so it is neither multiplied by deltaTime
        // nor clamped to 1.
        const float d = axis == 0 ? delta.x : (axis == 1 ? delta.y : delta.z);
        rawValue = d;
        value = d * sensitivity;
    }
    else if (type == kKeyOrMouseButton)
    {
        const bool positive = input.IsKeyPressed(positiveKey) || input.IsKeyPressed(altPositiveKey);
        const bool negative = input.IsKeyPressed(negativeKey) || input.IsKeyPressed(altNegativeKey);
        rawValue = 0.0f;
        if (positive && negative)
        {
            // Both directions held: the value stays where it was.
        }
        else if (positive)
        {
            // Snapping uses up this frame; the climb from 0 starts with the next one.
            if (snap && value < 0.0f)
                value = 0.0f;
            else
            {
                value += sensitivity * deltaTime;
                // Still on the opposite side, gravity helps the value back: from -0.5 with both
                // rates at 3 and 0.02 s, it goes to -0.44 and then -0.38.
                if (value < 0.0f)
                    value += gravity * deltaTime;
            }
            value = std::min(value, 1.0f);
            rawValue = 1.0f;
        }
        else if (negative)
        {
            if (snap && value > 0.0f)
                value = 0.0f;
            else
            {
                value -= sensitivity * deltaTime;
                if (value > 0.0f)
                    value -= gravity * deltaTime;
            }
            value = std::max(value, -1.0f);
            rawValue = -1.0f;
        }
        else if (gravity != 0.0f)
        {
            // The clamp at 0 keeps a long frame from carrying the value past rest to the other
            // side. With gravity 0 this branch is skipped and the value stays after release.
            const float step = gravity * deltaTime;
            if (value > 0.0f)
                value = std::max(value - step, 0.0f);
            else if (value < 0.0f)
                value = std::min(value + step, 0.0f);
        }
    }

    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKey(transfer, negativeKey, "negativeButton", kAxisFieldMetaFlags);
    TransferKey(transfer, positiveKey, "positiveButton", kAxisFieldMetaFlags);
    TransferKey(transfer, altNegativeKey, "altNegativeButton", kNoTransferMetaFlags);
    TransferKey(transfer, altPositiveKey, "altPositiveButton", kNoTransferMetaFlags);
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", kAxisFieldMetaFlags);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type", kAxisFieldMetaFlags);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

// The template's body is in this source file, so each transfer type used elsewhere must be
// instantiated here or it will not link.
template void InputAxis::Transfer<StreamWriter>(StreamWriter&);
template void InputAxis::Transfer<StreamReader>(StreamReader&);
template void InputAxis::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);
template void InputAxis::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);
