// Grass meshes lit with the terrain normal, swaying, cut out, both sides drawn.
#set NAME Hidden/TerrainEngine/Details/WavingDoublePass
#set DETAILS
#set WAVING
#set CUTOUT
#set LOD 200
#set FALLBACK Diffuse
#template Lit.shader
