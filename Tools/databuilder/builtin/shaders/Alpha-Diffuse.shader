// Lambert diffuse, blended by the main texture's alpha times the colour's, without depth writes.
#set NAME Transparent/Diffuse
#set ALPHA
#set LOD 200
#set FALLBACK Transparent/VertexLit
#template Lit.shader
