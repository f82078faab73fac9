// Normal-mapped Blinn-Phong plus a reflection along the mapped normal.
#set NAME Reflective/Bumped Specular
#set REFLECT
#set BUMP
#set SPEC
#set LOD 400
#set FALLBACK Reflective/Specular
#template Lit.shader
