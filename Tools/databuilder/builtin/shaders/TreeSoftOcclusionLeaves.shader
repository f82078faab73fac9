// Terrain tree leaves: cut out, both sides drawn, lit from both sides.
#set NAME Nature/Soft Occlusion Leaves
#set LEAVES
#set BILLBOARD Hidden/TerrainEngine/Soft Occlusion Imposter
#template TreeSoftOcclusion.shader
