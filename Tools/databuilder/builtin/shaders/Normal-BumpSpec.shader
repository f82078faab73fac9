// Blinn-Phong with a tangent-space normal map.
#set NAME Bumped Specular
#set BUMP
#set SPEC
#set LOD 400
#set FALLBACK Specular
#template Lit.shader
