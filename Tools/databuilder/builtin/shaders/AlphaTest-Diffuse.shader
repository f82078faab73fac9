// Lambert diffuse; pixels below the alpha cut-off are discarded.
#set NAME Transparent/Cutout/Diffuse
#set CUTOUT
#set LOD 200
#set FALLBACK Transparent/Cutout/VertexLit
#template Lit.shader
