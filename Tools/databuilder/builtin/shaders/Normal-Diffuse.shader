// Lambert diffuse lighting of the main texture tinted by the main colour.
#set NAME Diffuse
#set LOD 200
#set FALLBACK VertexLit
#template Lit.shader
