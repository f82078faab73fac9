#pragma once
// The host's cameras for WebCamTexture: the local looped-file cameras of Platform/Media, opened at
// the capture preset nearest the requested width, their picture's rotation by the screen's
// orientation and the camera's side. Main thread.

class CameraCaptureBackend;

CameraCaptureBackend& GetLocalCameraBackend();
// Degrees: portrait 90, upside down 270, landscape left 180 front / 0 back, landscape right
// 0 front / 180 back, else 0.
int CameraRotationAngle(int screenOrientation, bool frontFacing);
