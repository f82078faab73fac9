// Lambert diffuse with a tangent-space normal map.
#set NAME Bumped Diffuse
#set BUMP
#set LOD 300
#set FALLBACK Diffuse
#template Lit.shader
