// Lambert diffuse lighting; the same program as Diffuse, kept under its older name.
#set NAME Legacy Shaders/Diffuse Fast
#set LOD 200
#set FALLBACK VertexLit
#template Lit.shader
