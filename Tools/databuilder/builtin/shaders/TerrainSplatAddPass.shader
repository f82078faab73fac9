// Every further group of four terrain splats, added onto the first pass.
#set NAME Hidden/TerrainEngine/Splatmap/Lightmap-AddPass
#set SPLAT
#set SPLATADD
#set LOD 200
#set FALLBACK Diffuse
#template Lit.shader
