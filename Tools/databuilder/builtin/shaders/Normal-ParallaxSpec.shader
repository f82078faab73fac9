// Blinn-Phong with a normal map and a height-map offset.
#set NAME Parallax Specular
#set BUMP
#set PARALLAX
#set SPEC
#set LOD 500
#set FALLBACK Bumped Specular
#template Lit.shader
