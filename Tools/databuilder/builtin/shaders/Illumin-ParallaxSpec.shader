// Parallax-offset, normal-mapped Blinn-Phong plus self-illumination.
#set NAME Self-Illumin/Parallax Specular
#set ILLUM
#set BUMP
#set PARALLAX
#set SPEC
#set LOD 500
#set FALLBACK Self-Illumin/Bumped Specular
#template Lit.shader
