#pragma once
// The number of layers a game object can be in: a layer mask is one bit a layer of a 32-bit word.
// The tag manager names them; cameras and lights cull by them.

const int kNumLayers = 32;
