// No lighting: the tinted main texture plus a reflection along the mapped normal.
#set NAME Reflective/Bumped Unlit
#set REFLECT
#set BUMP
#set NOLIGHT
#set LOD 300
#set FALLBACK Reflective/VertexLit
#template Lit.shader
