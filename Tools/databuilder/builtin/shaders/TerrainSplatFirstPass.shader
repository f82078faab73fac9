// Terrain splats 0-3 near the camera: four layers blended by the control texture, lit forward.
#set NAME Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass
#set SPLAT
#set SPLATFIRST
#set LOD 200
#set FALLBACK Diffuse
#template Lit.shader
