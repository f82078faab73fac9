// Blended parallax-offset, normal-mapped Blinn-Phong.
#set NAME Transparent/Parallax Specular
#set ALPHA
#set BUMP
#set PARALLAX
#set SPEC
#set LOD 500
#set FALLBACK Transparent/Bumped Specular
#template Lit.shader
