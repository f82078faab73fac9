#pragma once
// Whether destroying an object now would free a camera inside its own culling or rendering (a
// script's OnPreCull, OnPreRender or OnPostRender destroying the camera, its game object or a parent
// of that): the call below the script's callback goes on with the camera. Main thread only.

class Object;

bool DestroysACameraInItsRenderCall(Object& object);
