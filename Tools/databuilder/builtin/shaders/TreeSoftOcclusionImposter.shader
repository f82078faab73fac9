// The soft-occlusion trees' copy for imposters: the same drawing without a shadow caster.
#set NAME Hidden/TerrainEngine/Soft Occlusion Imposter
#set LEAVES
#set IMPOSTER
#template TreeSoftOcclusion.shader
