// Detail meshes lit with their own normals, still, cut out.
#set NAME Hidden/TerrainEngine/Details/Vertexlit
#set DETAILS
#set CUTOUT
#set LOD 200
#set FALLBACK Diffuse
#template Lit.shader
