using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    public static class InputKeyTests
    {
        public static void KeyCodesOutsideTheKeysRaiseAndCodeZeroIsNoKey()
        {
            Check.False(Input.GetKey((KeyCode)0), "code 0");
            Check.False(Input.GetKeyDown(KeyCode.None), "no key is never pressed");
            string invalid = "IlvarException: Invalid KeyCode enum.";
            Check.Equal(invalid, InputProbe.Raised(() => Input.GetKey((KeyCode)570)), "570");
            Check.Equal(invalid, InputProbe.Raised(() => Input.GetKeyUp((KeyCode)(-1))), "-1");
            Check.Equal(invalid, InputProbe.Raised(() => Input.GetKeyDown((KeyCode)1000)), "1000");
            Check.Equal("nothing", InputProbe.Raised(() => Input.GetKey((KeyCode)569)), "the last joystick button");
            Check.Equal("IlvarException: Input Key named: no such key is unknown", InputProbe.Raised(() => Input.GetKeyDown("no such key")), "an unknown name");
            Check.Equal("IlvarException: Input Key named:  is unknown", InputProbe.Raised(() => Input.GetKey("")), "the empty name");
        }

        public static void KeysByCodeAndNameReadTheSameState()
        {
            InputProbe.SetKey((int)KeyCode.Space, true);
            Check.True(Input.GetKey(KeyCode.Space) && Input.GetKey("space"), "held");
            Check.True(Input.GetKeyDown(KeyCode.Space) && Input.GetKeyDown("space"), "pressed this frame");
            Check.True(Input.anyKey && Input.anyKeyDown, "any key");
            InputProbe.EndFrame();
            Check.False(Input.GetKeyDown("space"), "pressed in an earlier frame");
            Check.True(Input.GetKey("space"), "still held");
            InputProbe.SetKey((int)KeyCode.Space, false);
            Check.True(Input.GetKeyUp(KeyCode.Space) && Input.GetKeyUp("space"), "released this frame");
            InputProbe.EndFrame();
            Check.False(Input.anyKey, "nothing held");
        }

        public static void MouseButtonsAreKeysFrom323AndNothingOutsideTheKeys()
        {
            InputProbe.SetKey((int)KeyCode.Mouse1, true);
            Check.True(Input.GetMouseButton(1) && Input.GetMouseButtonDown(1), "button 1 is key 324");
            InputProbe.SetKey((int)KeyCode.A, true);
            Check.True(Input.GetMouseButton((int)KeyCode.A - 323), "a negative button reads a keyboard key");
            foreach (int button in new int[] { 247, -324, int.MaxValue, int.MinValue })
            {
                Check.False(Input.GetMouseButton(button), "button " + button);
                Check.False(Input.GetMouseButtonDown(button), "button down " + button);
                Check.False(Input.GetMouseButtonUp(button), "button up " + button);
            }
            InputProbe.SetKey((int)KeyCode.Mouse1, false);
            InputProbe.SetKey((int)KeyCode.A, false);
            Check.True(Input.GetMouseButtonUp(1), "released");
            InputProbe.EndFrame();
        }

        public static void AxesKeepTheirValuesThroughResetInputAxes()
        {
            InputProbe.SetKey((int)KeyCode.RightArrow, true);
            InputProbe.ProcessInput(1f);
            Check.Equal(1f, Input.GetAxis("Horizontal"), "held at 1");
            Check.Equal(1f, Input.GetAxisRaw("Horizontal"), "raw");
            Check.True(Input.GetButton("Horizontal"), "its key held");
            Input.ResetInputAxes();
            Check.Equal(1f, Input.GetAxis("Horizontal"), "after the reset");
            Check.Equal(0f, Input.GetAxis("no such axis"), "an unknown axis");
            InputProbe.SetKey((int)KeyCode.RightArrow, false);
            InputProbe.EndFrame();
        }
    }

    public static class InputTouchTests
    {
        public static void AFingerDownHoldsMouseZeroUntilItLifts()
        {
            Check.False(Input.GetKey("mouse 0"), "before");
            InputProbe.PressFinger(0f, 0f);
            Check.True(Input.GetKey("mouse 0"), "while the finger is down");
            Check.True(Input.GetMouseButton(0), "mouse button 0");
            Check.Equal(1, Input.touchCount, "one touch");
            Touch touch = Input.GetTouch(0);
            Check.Equal(TouchPhase.Began, touch.phase, "began");
            Check.Equal(1, Input.touches.Length, "the touches array");
            Check.Equal(touch.fingerId, Input.touches[0].fingerId, "the same touch");
            Check.Equal(0f, Input.mousePosition.z, "z of the mouse position");
            InputProbe.EndFrame();
            Check.True(Input.GetKey("mouse 0"), "held in the next frame");
            InputProbe.LiftFinger();
            InputProbe.EndFrame();
            Check.False(Input.GetKey("mouse 0"), "after it lifted");
        }

        public static void TouchAndAccelerationIndicesOutsideTheListsRaise()
        {
            string outside = "IlvarException: Index out of bounds.";
            Check.Equal(outside, InputProbe.Raised(() => Input.GetTouch(Input.touchCount)), "touchCount");
            Check.Equal(outside, InputProbe.Raised(() => Input.GetTouch(-1)), "-1");
            InputProbe.AddAcceleration(0.5f, -1f, 0.25f);
            Check.Equal(1, Input.accelerationEventCount, "one sample");
            AccelerationEvent sample = Input.GetAccelerationEvent(0);
            Check.Equal(new Vector3(0.5f, -1f, 0.25f), sample.acceleration, "the sample");
            Check.Equal(1, Input.accelerationEvents.Length, "the events array");
            Check.Equal(outside, InputProbe.Raised(() => Input.GetAccelerationEvent(Input.accelerationEventCount)), "accelerationEventCount");
            Check.Equal(outside, InputProbe.Raised(() => Input.GetAccelerationEvent(-1)), "-1");
        }
    }

    public static class InputSensorTests
    {
        public static void TheGyroscopeIsOneObjectReadingIdentityBeforeAnySample()
        {
            Gyroscope gyro = Input.gyro;
            Check.True(object.ReferenceEquals(gyro, Input.gyro), "the same object");
            FieldInfo index = typeof(Gyroscope).GetField("m_GyroIndex", BindingFlags.NonPublic | BindingFlags.Instance);
            Check.Equal(0, (int)index.GetValue(gyro), "index 0");
            Check.Equal(new Quaternion(0f, 0f, 0f, 1f), gyro.attitude, "identity attitude");
            Check.Equal(Vector3.zero, gyro.rotationRate, "rotation rate");
            Check.Equal(Vector3.zero, gyro.rotationRateUnbiased, "unbiased rotation rate");
            Check.Equal(Vector3.zero, gyro.gravity, "gravity");
            Check.Equal(Vector3.zero, gyro.userAcceleration, "user acceleration");
            Check.True(object.ReferenceEquals(Input.location, Input.location), "one location service");
            Check.True(object.ReferenceEquals(Input.compass, Input.compass), "one compass");
            Check.Equal(0, Input.GetJoystickNames().Length, "no joysticks");
        }

        public static void TheLastLocationWhileStoppedPrintsALineAndAnswersTheStoredValues()
        {
            InputProbe.SetLastLocation(12.5, 1f, 2f, 3f);
            InputProbe.StartConsole();
            LocationInfo last = Input.location.lastData;
            Check.Equal("Location service updates are not enabled. Check Handheld.locationServiceStatus before querying last location.\n",
                        InputProbe.TakeConsole(), "the console line");
            Check.Equal(12.5, last.timestamp, "timestamp");
            Check.Equal(1f, last.latitude, "latitude");
            Check.Equal(2f, last.longitude, "longitude");
            Check.Equal(3f, last.altitude, "altitude");
            Check.Equal(5f, last.horizontalAccuracy, "horizontal accuracy");
            Check.Equal(6f, last.verticalAccuracy, "vertical accuracy");
            Check.Equal(LocationServiceStatus.Stopped, Input.location.status, "stopped");
            Check.False(Input.location.isEnabledByUser, "not enabled");
            Input.location.Start();
            Input.location.Stop();
            Check.False(Input.compass.enabled, "no heading updates");
            Check.Equal(0f, Input.compass.magneticHeading, "heading");
            Compass none = null;
            Check.Equal("NullReferenceException", InputProbe.Raised(() => { float h = none.trueHeading; }).Split(':')[0], "a null compass");
        }

        public static void InputMethodAndViewSettingsWithoutAShell()
        {
            Check.False(Input.multiTouchEnabled, "no main view");
            Input.multiTouchEnabled = true;
            Check.False(Input.multiTouchEnabled, "still no main view");
            Check.Equal(DeviceOrientation.Unknown, Input.deviceOrientation, "no device");
            Input.compositionCursorPos = new Vector2(3f, 4f);
            Check.Equal(new Vector2(3f, 4f), Input.compositionCursorPos, "composition cursor");
            Input.imeCompositionMode = IMECompositionMode.Off;
            Check.Equal(IMECompositionMode.Off, Input.imeCompositionMode, "composition mode");
            Input.eatKeyPressOnTextFieldFocus = false;
            Check.False(Input.eatKeyPressOnTextFieldFocus, "eat key press");
            Check.Equal("", Input.inputString, "no typed text");
            Check.Equal("", Input.compositionString, "no composition");
            Input.compensateSensors = false;
            Check.False(Input.compensateSensors, "compensation off");
            Input.compensateSensors = true;
        }
    }
}
