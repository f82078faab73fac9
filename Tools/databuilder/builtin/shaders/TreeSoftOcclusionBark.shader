// Terrain tree bark: opaque, lit from the front.
#set NAME Nature/Soft Occlusion Bark
#set BILLBOARD Hidden/TerrainEngine/Soft Occlusion Imposter
#template TreeSoftOcclusion.shader
