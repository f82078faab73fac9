// Blended normal-mapped Lambert.
#set NAME Transparent/Bumped Diffuse
#set ALPHA
#set BUMP
#set LOD 300
#set FALLBACK Transparent/Diffuse
#template Lit.shader
