// Blinn-Phong plus self-illumination.
#set NAME Self-Illumin/Specular
#set ILLUM
#set SPEC
#set LOD 300
#set FALLBACK Self-Illumin/Diffuse
#template Lit.shader
