// Blinn-Phong: a highlight of the specular colour, its size from the shininess, masked by the main texture's alpha.
#set NAME Specular
#set SPEC
#set LOD 300
#set FALLBACK VertexLit
#template Lit.shader
