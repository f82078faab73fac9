// Parallax-offset, normal-mapped Blinn-Phong plus the reflection.
#set NAME Reflective/Parallax Specular
#set REFLECT
#set BUMP
#set PARALLAX
#set SPEC
#set LOD 500
#set FALLBACK Reflective/Bumped Specular
#template Lit.shader
