// Normal-mapped Lambert plus self-illumination.
#set NAME Self-Illumin/Bumped Diffuse
#set ILLUM
#set BUMP
#set LOD 300
#set FALLBACK Self-Illumin/Diffuse
#template Lit.shader
