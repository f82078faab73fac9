#pragma once
// Game-object utilities the player and the loaders share: sending a native message to every active
// game object, and the checked immediate destroy of game objects (with their hierarchy),
// components and assets. Main thread only.

class Object;
struct MessageIdentifier;
struct MessageData;

// Every game object active when the call begins gets the message, in ascending instance-ID order;
// objects destroyed or deactivated by an earlier receiver are skipped.
void BroadcastToAllGameObjects(const MessageIdentifier& message, MessageData& data);
void BroadcastToAllGameObjects(const MessageIdentifier& message);

// Nothing for null. A game object goes with its whole hierarchy (children first, each object's
// components before it); a component is deactivated and removed from its game object first; any
// other object is destroyed at once. Refusals are logged as errors: a game object being destroyed
// already, or being activated or deactivated, and immediate destruction while it is forbidden.
// skipDependencyCheck is for callers that destroy components whatever depends on them.
void DestroyObjectChecked(Object* object, bool skipDependencyCheck = false);
