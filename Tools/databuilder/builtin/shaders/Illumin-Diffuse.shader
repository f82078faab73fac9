// Lambert diffuse plus the albedo emitted where the illumination texture's alpha is set.
#set NAME Self-Illumin/Diffuse
#set ILLUM
#set LOD 200
#set FALLBACK Self-Illumin/VertexLit
#template Lit.shader
