#pragma once
// The user's consent to camera and microphone use: which modes are granted, the one request that
// may be pending with the operation scripts wait on, and the dialog game object shown while it is
// pending. Main thread only.

#include "Runtime/Misc/AsyncOperation.h"

class Object;

class UserAuthorizationManager
{
public:
    // Mode bits.
    enum
    {
        kWebCam = 1,
        kMicrophone = 2,
    };

    // Done once no request is pending.
    class UserAuthorizationManagerOperation : public AsyncOperation
    {
    public:
        explicit UserAuthorizationManagerOperation(const UserAuthorizationManager& manager) : m_Manager(manager) {}
        bool IsDone() const override { return m_Manager.GetUserAuthorizationRequestMode() == 0; }
        float GetProgress() const override { return 0.0f; }

    private:
        const UserAuthorizationManager& m_Manager;
    };

    // Done at once: a refused request, or one with nothing left to ask.
    class UserAuthorizationManagerErrorOperation : public AsyncOperation
    {
    public:
        bool IsDone() const override { return true; }
        float GetProgress() const override { return 0.0f; }
    };

    UserAuthorizationManager() = default;
    UserAuthorizationManager(const UserAuthorizationManager&) = delete;
    UserAuthorizationManager& operator=(const UserAuthorizationManager&) = delete;

    // The caller holds one reference of the answer. While a request is pending a second one is
    // refused with "A RequestUserAuthorization is already pending." and a finished operation.
    AsyncOperation* RequestUserAuthorization(int mode);
    // Every bit of mode granted.
    bool HasUserAuthorization(int mode) const { return (m_Authorized & mode) == mode; }
    // The standing grants as the host knows them (tests withdraw one with this).
    void SetAuthorizedModes(int modes) { m_Authorized = modes; }
    // remember changes nothing; the last reply's flag is kept for whoever asks.
    void ReplyToUserAuthorizationRequest(bool granted, bool remember = false);
    bool GetLastReplyRemembered() const { return m_LastReplyRemembered; }
    int GetUserAuthorizationRequestMode() const { return m_PendingRequest; }
    // Each frame from the GUI pass: destroys the dialog once nothing is pending, makes it
    // ("UserAuthorizationDialog", hide flags 1) while a request is; its script component or null.
    Object* GetAuthorizationDialog();

private:
    int m_Authorized = kWebCam | kMicrophone;
    int m_PendingRequest = 0;
    AsyncOperation* m_PendingOperation = nullptr;
    SInt32 m_DialogInstanceID = 0;
    bool m_LastReplyRemembered = false;
};

UserAuthorizationManager& GetUserAuthorizationManager();
