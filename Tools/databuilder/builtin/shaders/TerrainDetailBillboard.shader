// Grass quads opened towards the camera in the vertex shader, swaying, cut out, both sides drawn.
#set NAME Hidden/TerrainEngine/Details/BillboardWavingDoublePass
#set DETAILS
#set BILLBOARD
#set WAVING
#set CUTOUT
#set LOD 200
#set FALLBACK Diffuse
#template Lit.shader
