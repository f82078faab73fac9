#pragma once
// Native messages: engine events that concern a game object as a whole, delivered to every component
// whose class handles them. A MessageIdentifier is the static record of one message; defining one
// (constructing it at static initialization) appends it to the process-wide list of definitions,
// which GameObject::InitializeMessageHandlers numbers at start-up. Copies are not definitions.

#include "Runtime/Serialize/SerializeTypes.h"

#include <cstdint>
#include <vector>

class Object;

// What a message's argument is: 0 none, an engine class ID (a pointer to such an object), or one of
// these kinds.
enum MessageParameterClass
{
    kMessageParameterNone = 0,
    kMessageParameterInt = 100000,
    kMessageParameterBool = 100001,
    // Sent as an integer, delivered to scripts as a float.
    kMessageParameterFloatAsInt = 100002,
    // Already a script object (MessageData::scriptParameter).
    kMessageParameterScriptObject = 100003,
    kMessageParameterCollision = 100004,
    // Engine-only records of the physics and navigation senders.
    kMessageParameterPhysicsData = 100005,
    kMessageParameterNavigationData = 100006,
};

struct MessageIdentifier
{
    enum Options
    {
        kNoOptions = 0,
        // Script components receive the message through their generic handler.
        kSendToScripts = 1,
        // The message is not numbered: it can't be registered for or sent.
        kTakesNoMessageID = 2,
        // Disabled script components do not receive it.
        kOnlyEnabledScripts = 4,
    };

    // A definition. name and scriptParameterName must outlive the process (string literals).
    MessageIdentifier(const char* name, int options, int parameterClass, const char* scriptParameterName = nullptr);
    MessageIdentifier(const MessageIdentifier&) = default;
    MessageIdentifier& operator=(const MessageIdentifier&) = default;

    // Every definition made so far, in definition order.
    static std::vector<MessageIdentifier*>& GetDefinitions();

    const char* messageName;
    // The managed type that scripts receive for the argument, or null.
    const char* scriptParameterName;
    // Assigned by numbering; -1 before, and for messages that take no number.
    int messageID;
    int parameterClassID;
    int options;
};

// The argument of every send. data holds an integer, a bool, the integer form of a number or a
// pointer (pointer-sized on this host).
struct MessageData
{
    MessageData() = default;

    void SetInt(int value, int parameterClass = kMessageParameterInt)
    {
        type = parameterClass;
        data = value;
    }
    void SetBool(bool value)
    {
        type = kMessageParameterBool;
        data = value ? 1 : 0;
    }
    // classID names the object's kind (1 GameObject, 2 Component, 56 Collider).
    void SetObject(Object* object, int classID)
    {
        type = classID;
        data = reinterpret_cast<intptr_t>(object);
    }
    void SetPointer(void* record, int parameterClass)
    {
        type = parameterClass;
        data = reinterpret_cast<intptr_t>(record);
    }
    void SetScriptObject(void* object)
    {
        type = kMessageParameterScriptObject;
        scriptParameter = object;
    }

    int GetInt() const { return int(data); }
    bool GetBool() const { return data != 0; }
    Object* GetObject() const { return reinterpret_cast<Object*>(data); }
    void* GetPointer() const { return reinterpret_cast<void*>(data); }

    int type = kMessageParameterNone;
    intptr_t data = 0;
    void* scriptParameter = nullptr;
};

// The engine's messages, in definition order.
extern MessageIdentifier kOnTriggerEnter;
extern MessageIdentifier kOnTriggerExit;
extern MessageIdentifier kOnTriggerStay;
extern MessageIdentifier kOnCollisionEnter;
extern MessageIdentifier kOnCollisionExit;
extern MessageIdentifier kOnCollisionStay;
extern MessageIdentifier kOnJointBreak;
extern MessageIdentifier kOnTransformChanged;
extern MessageIdentifier kOnParticleCollision;
extern MessageIdentifier kOnDidModifyMeshValidity;
extern MessageIdentifier kOnDidModifyMeshDelete;
extern MessageIdentifier kOnDidModifyMeshBounds;
extern MessageIdentifier kOnDidModifyMesh;
extern MessageIdentifier kOnDidModifyMeshBlendShapeCount;
extern MessageIdentifier kOnLayersChanged;
extern MessageIdentifier kOnDestroyedComponent;
extern MessageIdentifier kOnDidAddComponent;
extern MessageIdentifier kOnBecameVisible;
extern MessageIdentifier kOnBecameInvisible;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kOnPreCull;
extern MessageIdentifier kOnPostRender;
extern MessageIdentifier kOnPreRender;
extern MessageIdentifier kOnControllerColliderHit;
extern MessageIdentifier kOnAnimatorMove;
extern MessageIdentifier kOnAnimatorMoveBuiltin;
extern MessageIdentifier kOnAnimatorIK;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kShiftLightmapIndex;
extern MessageIdentifier kOnServerInitialized;
extern MessageIdentifier kOnPlayerConnected;
extern MessageIdentifier kOnConnectedToServer;
extern MessageIdentifier kOnPlayerDisconnected;
extern MessageIdentifier kOnDisconnectedFromServer;
extern MessageIdentifier kOnFailedToConnect;
extern MessageIdentifier kOnFailedToConnectToMasterServer;
extern MessageIdentifier kOnDisconnectedFromMasterServer;
extern MessageIdentifier kOnMasterServerEvent;
extern MessageIdentifier kOnLevelWasLoaded;
extern MessageIdentifier kOnApplicationPause;
extern MessageIdentifier kOnApplicationFocus;
extern MessageIdentifier kOnApplicationQuit;
extern MessageIdentifier kOnTerrainChanged;
extern MessageIdentifier kSetLightmapIndex;
extern MessageIdentifier kOnDidModifyAnimatorController;
extern MessageIdentifier kOnDidModifyMotion;
extern MessageIdentifier kOnDidVelocityChange;
extern MessageIdentifier kOnDidModifyAvatar;
