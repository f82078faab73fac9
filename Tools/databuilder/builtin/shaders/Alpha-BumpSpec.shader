// Blended normal-mapped Blinn-Phong.
#set NAME Transparent/Bumped Specular
#set ALPHA
#set BUMP
#set SPEC
#set LOD 400
#set FALLBACK Transparent/Specular
#template Lit.shader
