// Parallax-offset, normal-mapped Lambert plus the reflection.
#set NAME Reflective/Parallax Diffuse
#set REFLECT
#set BUMP
#set PARALLAX
#set LOD 400
#set FALLBACK Reflective/Bumped Diffuse
#template Lit.shader
