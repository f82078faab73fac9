// Normal-mapped Blinn-Phong with the alpha cut-off.
#set NAME Transparent/Cutout/Bumped Specular
#set CUTOUT
#set BUMP
#set SPEC
#set LOD 400
#set FALLBACK Transparent/Cutout/VertexLit
#template Lit.shader
