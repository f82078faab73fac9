// Parallax-offset, normal-mapped Lambert plus self-illumination.
#set NAME Self-Illumin/Parallax Diffuse
#set ILLUM
#set BUMP
#set PARALLAX
#set LOD 400
#set FALLBACK Self-Illumin/Bumped Diffuse
#template Lit.shader
