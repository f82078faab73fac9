#pragma once
// One named virtual axis of the input manager: a key or mouse-button axis with sensitivity, gravity
// and snap, a mouse-movement axis or a joystick axis with a dead zone. Several axes may share one
// name. Main thread only.

#include "Runtime/Serialize/SerializeTypes.h"

#include <string>

class InputManager;

enum InputAxisType
{
    kKeyOrMouseButton = 0,
    kMouseMovement = 1,
    kJoystickAxis = 2,
};

class InputAxis
{
public:
    InputAxis() = default;
    explicit InputAxis(const std::string& name) : m_Name(name) {}

    // Presets of the default axes; fields a preset does not name keep their values.
    void MakeKeyAxis(int positive, int negative, int altPositive, int altNegative);
    void MakeButtonAxis(int positive, int altPositive);
    void MakeMouseAxis(int axisIndex);
    void MakeJoystickAxis(int axisIndex);

    // Once per frame; deltaTime in seconds.
    void Update(const InputManager& input, float deltaTime);

    const std::string& GetName() const { return m_Name; }
    float GetValue() const { return value; }
    float GetRawValue() const { return rawValue; }
    // Any of the four keys held or pressed this frame.
    bool IsAnyKeyPressed(const InputManager& input) const;

    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::string m_Name;
    // Labels, kept and serialized, not used at run time.
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    // Key codes, serialized as their names ("positiveButton"...); 0 for none.
    int positiveKey = 0;
    int negativeKey = 0;
    int altPositiveKey = 0;
    int altNegativeKey = 0;
    // 0 the merged values of all joysticks, 1 to 11 one joystick.
    int joyNum = 0;
    int type = kKeyOrMouseButton;
    float value = 0.0f;
    float rawValue = 0.0f;
    // Mouse: 0 horizontal, 1 vertical, anything else the scroll wheel. Joystick: column 0 to 19.
    int axis = 0;
    // Units per second: the fall back to 0 while no button is held.
    float gravity = 0.0f;
    float dead = 0.001f;
    // Units per second for buttons, a factor for mouse and joystick movement.
    float sensitivity = 0.1f;
    // A key axis jumps to 0 when the opposite button is pressed.
    bool snap = false;
    bool invert = false;
};
