// Blinn-Phong with the alpha cut-off.
#set NAME Transparent/Cutout/Specular
#set CUTOUT
#set SPEC
#set LOD 300
#set FALLBACK Transparent/Cutout/VertexLit
#template Lit.shader
