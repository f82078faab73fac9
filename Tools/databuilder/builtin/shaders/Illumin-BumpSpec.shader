// Normal-mapped Blinn-Phong plus self-illumination.
#set NAME Self-Illumin/Bumped Specular
#set ILLUM
#set BUMP
#set SPEC
#set LOD 400
#set FALLBACK Self-Illumin/Specular
#template Lit.shader
