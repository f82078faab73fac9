// Normal-mapped Lambert plus a reflection along the mapped normal.
#set NAME Reflective/Bumped Diffuse
#set REFLECT
#set BUMP
#set LOD 300
#set FALLBACK Reflective/VertexLit
#template Lit.shader
