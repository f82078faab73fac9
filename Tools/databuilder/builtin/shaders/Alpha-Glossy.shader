// Blended Blinn-Phong; highlights add to the opacity.
#set NAME Transparent/Specular
#set ALPHA
#set SPEC
#set LOD 300
#set FALLBACK Transparent/VertexLit
#template Lit.shader
