// Blended parallax-offset, normal-mapped Lambert.
#set NAME Transparent/Parallax Diffuse
#set ALPHA
#set BUMP
#set PARALLAX
#set LOD 400
#set FALLBACK Transparent/Bumped Diffuse
#template Lit.shader
