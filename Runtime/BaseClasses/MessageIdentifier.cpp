/*
 * Defines the engine's messages as global objects, each with its name, delivery options and
 * parameter type. Constructing one adds its address to a shared list, and
 * MessageHandler::NumberMessages, given such a list, sorts by name and writes the IDs back into
 * these same objects. Until then each holds -1 and cannot be used to index handlers or the matrix.
 * The order of the definitions below therefore has no effect on the IDs.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include "Runtime/BaseClasses/ClassIDs.h"

std::vector<MessageIdentifier*>& MessageIdentifier::GetDefinitions()
{
    // Built during static initialization, before any order between units is known.
    static std::vector<MessageIdentifier*> definitions;
    return definitions;
}

// The list keeps the bare address and nothing here removes it, so a definition has to live as long
// as the list is used, as a global does. The name and script parameter texts are kept as pointers
// too and must last equally long; string literals do.
MessageIdentifier::MessageIdentifier(const char* name, int messageOptions, int parameterClass, const char* scriptParameterClass)
    : messageName(name), scriptParameterName(scriptParameterClass), messageID(-1), parameterClassID(parameterClass), options(messageOptions)
{
    GetDefinitions().push_back(this);
}

namespace
{
// The kSendToScripts bit decides whether a generic handler is enough: with it,
// MessageHandler::Initialize sets the bit of a class that has no specific handler for the message.
// Both combinations contain it.
const int kScripts = MessageIdentifier::kSendToScripts;
const int kScriptsIfEnabled = MessageIdentifier::kSendToScripts | MessageIdentifier::kOnlyEnabledScripts;
} // namespace

// The parameter class is what Initialize compares with the one a handler was registered under. A
// handler registered for this message with another nonzero class is logged and left switched off,
// while one registered with 0 is accepted unchecked.
MessageIdentifier kOnTriggerEnter("OnTriggerEnter", kScripts, ClassID(Collider));
MessageIdentifier kOnTriggerExit("OnTriggerExit", kScripts, ClassID(Collider));
MessageIdentifier kOnTriggerStay("OnTriggerStay", kScripts, ClassID(Collider));
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", kScripts, kMessageParameterCollision);
MessageIdentifier kOnCollisionExit("OnCollisionExit", kScripts, kMessageParameterCollision);
MessageIdentifier kOnCollisionStay("OnCollisionStay", kScripts, kMessageParameterCollision);
MessageIdentifier kOnJointBreak("OnJointBreak", kScripts, kMessageParameterFloatAsInt);
// Options of 0 leave out kSendToScripts, so only classes with a specific handler, their own or
// inherited, get this message's bit.
MessageIdentifier kOnTransformChanged("OnTransformChanged", 0, kMessageParameterInt);
MessageIdentifier kOnParticleCollision("OnParticleCollision", kScripts, ClassID(GameObject));
MessageIdentifier kOnDidModifyMeshValidity("OnDidModifyMeshValidity", 0, kMessageParameterNone);
MessageIdentifier kOnDidModifyMeshDelete("OnDidModifyMeshDelete", 0, kMessageParameterNone);
MessageIdentifier kOnDidModifyMeshBounds("OnDidModifyMeshBounds", 0, kMessageParameterNone);
MessageIdentifier kOnDidModifyMesh("OnDidModifyMesh", 0, kMessageParameterNone);
MessageIdentifier kOnDidModifyMeshBlendShapeCount("OnDidModifyMeshBlendShapeCount", 0, kMessageParameterNone);
MessageIdentifier kOnLayersChanged("OnLayersChanged", 0, kMessageParameterNone);
// Skipped by the numbering: messageID stays -1, the matrix has no row for it, and this definition
// gives MessageNameToID nothing to find. Code must not pass its ID to a dispatch that expects a
// numbered message.
MessageIdentifier kOnDestroyedComponent("OnDestroyedComponent", MessageIdentifier::kTakesNoMessageID, kMessageParameterNone);
MessageIdentifier kOnDidAddComponent("OnDidAddComponent", 0, ClassID(Component));
MessageIdentifier kOnBecameVisible("OnBecameVisible", kScripts, kMessageParameterNone);
MessageIdentifier kOnBecameInvisible("OnBecameInvisible", kScripts, kMessageParameterNone);
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", kScriptsIfEnabled, kMessageParameterNone);
MessageIdentifier kOnPreCull("OnPreCull", kScriptsIfEnabled, kMessageParameterNone);
MessageIdentifier kOnPostRender("OnPostRender", kScriptsIfEnabled, kMessageParameterNone);
MessageIdentifier kOnPreRender("OnPreRender", kScriptsIfEnabled, kMessageParameterNone);
MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", kScripts, kMessageParameterScriptObject);
MessageIdentifier kOnAnimatorMove("OnAnimatorMove", kScripts, kMessageParameterNone);
// Needs a name of its own beside OnAnimatorMove: definitions sharing a name must agree in
// parameter and options, and these two differ in both.
MessageIdentifier kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", 0, kMessageParameterNavigationData);
MessageIdentifier kOnAnimatorIK("OnAnimatorIK", kScripts, kMessageParameterInt);
// Numbered ahead of the "On..." messages despite its place here, because 'F' sorts before 'O'.
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", 0, kMessageParameterNone);
MessageIdentifier kShiftLightmapIndex("ShiftLightmapIndex", kScripts, kMessageParameterInt);
// The last argument names the script-side type, while native handlers are still checked against
// kMessageParameterInt. NumberMessages compares it as well, so a second definition of this name
// with the same int parameter but another script type would be logged as a conflict.
MessageIdentifier kOnServerInitialized("OnServerInitialized", kScripts, kMessageParameterInt, "NetworkPlayer");
MessageIdentifier kOnPlayerConnected("OnPlayerConnected", kScripts, kMessageParameterInt, "NetworkPlayer");
MessageIdentifier kOnConnectedToServer("OnConnectedToServer", kScripts, kMessageParameterNone);
MessageIdentifier kOnPlayerDisconnected("OnPlayerDisconnected", kScripts, kMessageParameterInt, "NetworkPlayer");
MessageIdentifier kOnDisconnectedFromServer("OnDisconnectedFromServer", kScripts, kMessageParameterInt, "NetworkDisconnection");
MessageIdentifier kOnFailedToConnect("OnFailedToConnect", kScripts, kMessageParameterInt, "NetworkConnectionError");
MessageIdentifier kOnFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", kScripts, kMessageParameterInt, "NetworkConnectionError");
MessageIdentifier kOnDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", kScripts, kMessageParameterInt, "NetworkDisconnection");
MessageIdentifier kOnMasterServerEvent("OnMasterServerEvent", kScripts, kMessageParameterInt, "MasterServerEvent");
MessageIdentifier kOnLevelWasLoaded("OnLevelWasLoaded", kScripts, kMessageParameterInt);
MessageIdentifier kOnApplicationPause("OnApplicationPause", kScripts, kMessageParameterBool);
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", kScripts, kMessageParameterBool);
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", kScripts, kMessageParameterNone);
MessageIdentifier kOnTerrainChanged("OnTerrainChanged", kScripts, kMessageParameterInt, "TerrainChangedFlags");
MessageIdentifier kSetLightmapIndex("SetLightmapIndex", kScripts, kMessageParameterInt);
MessageIdentifier kOnDidModifyAnimatorController("OnDidModifyAnimatorController", 0, kMessageParameterNone);
MessageIdentifier kOnDidModifyMotion("OnDidModifyMotion", 0, kMessageParameterNone);
// kOnlyEnabledScripts stands here without kSendToScripts, so a generic handler alone does not get
// the bit at start-up; a specific handler is needed.
MessageIdentifier kOnDidVelocityChange("OnDidVelocityChange", MessageIdentifier::kOnlyEnabledScripts, kMessageParameterPhysicsData);
MessageIdentifier kOnDidModifyAvatar("OnDidModifyAvatar", 0, kMessageParameterNone);
