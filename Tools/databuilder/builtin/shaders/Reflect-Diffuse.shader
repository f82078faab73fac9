// Lambert diffuse plus the tinted reflection, masked by the main texture's alpha.
#set NAME Reflective/Diffuse
#set REFLECT
#set LOD 200
#set FALLBACK Reflective/VertexLit
#template Lit.shader
