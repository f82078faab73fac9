/*
 * Keeps the raw input state and answers queries by axis name or key code from it. Producers write
 * key bits, joystick rows and mouse movement; ProcessInput then merges the joysticks and updates
 * the axes, and InputFrameEnd drops what belongs to one frame only. GetAxis and GetAxisRaw read
 * results computed by ProcessInput, whereas the button queries test the key bits directly and so
 * see a change as soon as it is fed. Several axes may share a name, and each query combines them.
 */
#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <cmath>

namespace
{
InputAxis KeyAxis(const char* name, const char* positive, const char* negative, const char* altPositive, const char* altNegative)
{
    InputAxis axis(name);
    axis.MakeKeyAxis(KeyNameToCode(positive), KeyNameToCode(negative), KeyNameToCode(altPositive), KeyNameToCode(altNegative));
    return axis;
}

// Only altPositive may be null; it becomes kNoKeyCode without a name lookup.
InputAxis ButtonAxis(const char* name, const char* positive, const char* altPositive)
{
    InputAxis axis(name);
    axis.MakeButtonAxis(KeyNameToCode(positive), altPositive != nullptr ? KeyNameToCode(altPositive) : kNoKeyCode);
    return axis;
}

InputAxis MouseAxis(const char* name, int axisIndex)
{
    InputAxis axis(name);
    axis.MakeMouseAxis(axisIndex);
    return axis;
}

InputAxis JoystickAxis(const char* name, int axisIndex)
{
    InputAxis axis(name);
    axis.MakeJoystickAxis(axisIndex);
    return axis;
}

// The value of largest magnitude; a later axis wins only when strictly larger.
template<class ValueOf>
float StrongestOf(const std::vector<InputAxis>& axes, const std::string& name, ValueOf valueOf)
{
    float result = 0.0f;
    for (const InputAxis& axis : axes)
    {
        if (axis.m_Name != name)
            continue;
        const float value = valueOf(axis);
        // Magnitudes are compared but the sign is kept: 0.3 followed by -0.8 gives -0.8, and -1
        // followed by 1 stays -1.
        if (std::fabs(value) > std::fabs(result))
            result = value;
    }
    return result;
}
} // namespace

InputManager::InputManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    AddDefaultAxes();
}

// The default axes look up their keys by name, so the table has to exist before a manager is
// constructed.
void InputManager::InitializeClass()
{
    CreateKeyNameTable();
}

void InputManager::CleanupClass()
{
    DestroyKeyNameTable();
}

void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    ResetInputState();
}

void InputManager::Reset()
{
    Super::Reset();
    // AddDefaultAxes appends, so without this the defaults would be added to the axes already
    // there.
    m_Axes.clear();
    m_CompositionString.clear();
    AddDefaultAxes();
}

// Key axes come before the joystick axes of the same name, so at equal strength the keyboard wins:
// a key at -1 and a stick at 1 read as -1.
void InputManager::AddDefaultAxes()
{
    m_Axes.push_back(KeyAxis("Horizontal", "right", "left", "d", "a"));
    m_Axes.push_back(KeyAxis("Vertical", "up", "down", "w", "s"));
    m_Axes.push_back(ButtonAxis("Fire1", "left ctrl", "mouse 0"));
    m_Axes.push_back(ButtonAxis("Fire2", "left alt", "mouse 1"));
    m_Axes.push_back(ButtonAxis("Fire3", "left cmd", "mouse 2"));
    m_Axes.push_back(ButtonAxis("Jump", "space", nullptr));
    m_Axes.push_back(MouseAxis("Mouse X", 0));
    m_Axes.push_back(MouseAxis("Mouse Y", 1));
    m_Axes.push_back(MouseAxis("Mouse ScrollWheel", 2));
    m_Axes.push_back(JoystickAxis("Horizontal", 0));
    InputAxis vertical = JoystickAxis("Vertical", 1);
    // Negates column 1 for this axis, so a stick position of -1 reads as 1, the same direction as
    // the "up" key.
    vertical.invert = true;
    m_Axes.push_back(vertical);
    m_Axes.push_back(ButtonAxis("Fire1", "joystick button 0", nullptr));
    m_Axes.push_back(ButtonAxis("Fire2", "joystick button 1", nullptr));
    m_Axes.push_back(ButtonAxis("Fire3", "joystick button 2", nullptr));
    m_Axes.push_back(ButtonAxis("Jump", "joystick button 3", nullptr));
}

float InputManager::GetAxis(const std::string& name) const
{
    return StrongestOf(m_Axes, name, [](const InputAxis& axis) { return axis.value; });
}

float InputManager::GetAxisRaw(const std::string& name) const
{
    // Mouse and joystick axes return their processed value here too, with sensitivity and dead
    // zone applied; only key axes skip the smoothing and give -1, 0 or 1.
    return StrongestOf(m_Axes, name, [](const InputAxis& axis) { return axis.type == kKeyOrMouseButton ? axis.rawValue : axis.value; });
}

bool InputManager::GetButton(const std::string& name) const
{
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.m_Name == name && axis.IsAnyKeyPressed(*this))
            return true;
    }
    return false;
}

namespace
{
// Lets the pressed and released queries share one search; GetKeyDown and GetKeyUp both fit this
// signature.
typedef bool (InputManager::*KeyTest)(int code) const;

// Key and mouse-button axes of the name with one of their four keys passing the test.
bool AnyKeyAxisPasses(const InputManager& input, const std::string& name, KeyTest test)
{
    for (const InputAxis& axis : input.m_Axes)
    {
        if (axis.m_Name != name || axis.type != kKeyOrMouseButton)
            continue;
        // Each key counts by itself. With "left ctrl" held, pressing "mouse 0" makes "Fire1" go
        // down again, and releasing either one reports up while the other still holds the button.
        if ((input.*test)(axis.positiveKey) || (input.*test)(axis.negativeKey) || (input.*test)(axis.altPositiveKey) ||
            (input.*test)(axis.altNegativeKey))
            return true;
    }
    return false;
}
} // namespace

bool InputManager::GetButtonDown(const std::string& name) const
{
    return AnyKeyAxisPasses(*this, name, &InputManager::GetKeyDown);
}

bool InputManager::GetButtonUp(const std::string& name) const
{
    return AnyKeyAxisPasses(*this, name, &InputManager::GetKeyUp);
}

float InputManager::GetJoystickAxis(int joystick, int column) const
{
    // Row 0 may be read, though SetJoystickAxis refuses to write it.
    if (joystick < 0 || joystick >= kJoystickRows || column < 0 || column >= kJoystickColumns)
        return 0.0f;
    return m_Joysticks[joystick][column];
}

void InputManager::SetKeyState(int code, bool down)
{
    // Refusing kNoKeyCode keeps its bit clear, which is what makes the empty key slots of an axis
    // read as not pressed. The check also comes before the conversion to size_t, where a negative
    // code would turn into a huge index.
    if (code <= kNoKeyCode || code >= kKeyCodeCount)
        return;
    const size_t bit = size_t(code);
    // Both edge tests need the old held state, so m_HeldKeys is updated last. A key that goes down
    // and up within one frame ends with both edge bits set and the held bit clear, and
    // IsKeyPressed still reports it until InputFrameEnd.
    if (down && !m_HeldKeys.test(bit))
        m_PressedThisFrame.set(bit);
    if (!down && m_HeldKeys.test(bit))
        m_ReleasedThisFrame.set(bit);
    m_HeldKeys.set(bit, down);
}

void InputManager::SetJoystickAxis(int joystick, int column, float position)
{
    if (joystick < 1 || joystick >= kJoystickRows || column < 0 || column >= kJoystickColumns)
        return;
    // The position stays until it is set again or ResetInputState runs; InputFrameEnd does not
    // clear it.
    m_Joysticks[joystick][column] = position;
}

void InputManager::ProcessInput()
{
    const TimeManager* time = GetTimeManagerPtr();
    // With a delta of 0 key axes take no step, but raw values, mouse and joystick axes are still
    // brought up to date.
    ProcessInput(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void InputManager::ProcessInput(float deltaTime)
{
    // Row 0 is rebuilt from zero each time, otherwise an old extreme would outlast the stick's
    // return to centre. For one column, 0.4 on joystick 1 and -0.7 on joystick 2 merge to -0.7.
    float* merged = m_Joysticks[0];
    for (int column = 0; column < kJoystickColumns; ++column)
        merged[column] = 0.0f;
    for (int joystick = 1; joystick < kJoystickRows; ++joystick)
    {
        for (int column = 0; column < kJoystickColumns; ++column)
        {
            const float value = m_Joysticks[joystick][column];
            if (std::fabs(value) > std::fabs(merged[column]))
                merged[column] = value;
        }
    }
    // Must follow the merge, because axes with joyNum 0 read row 0.
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

// Held keys, joystick positions and the mouse position carry over to the next frame. Running this
// before scripts have read the frame would lose its presses and releases.
void InputManager::InputFrameEnd()
{
    m_PressedThisFrame.reset();
    m_ReleasedThisFrame.reset();
    m_MouseDelta = Vector3f();
    m_InputString.clear();
}

void InputManager::ResetInputState()
{
    // Key axes continue from their last value, so without this they would glide back to 0 after
    // the reset.
    for (InputAxis& axis : m_Axes)
    {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    // Once the held bits are gone, a further down report for a key that is still held counts as a
    // new press.
    m_HeldKeys.reset();
    m_PressedThisFrame.reset();
    m_ReleasedThisFrame.reset();
    for (auto& row : m_Joysticks)
    {
        for (float& value : row)
            value = 0.0f;
    }
    m_MouseDelta = Vector3f();
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Axes, "m_Axes", 0x800);
}

IMPLEMENT_CLASS_WITH_INIT(InputManager, &InputManager::InitializeClass, nullptr, &InputManager::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(InputManager)

InputManager* GetInputManagerPtr()
{
    // The cast also gives null when the slot holds an object of another class.
    return dynamic_cast<InputManager*>(GetManagerSlot(ManagerContext::kInputManager));
}

InputManager& GetInputManager()
{
    return *GetInputManagerPtr();
}
