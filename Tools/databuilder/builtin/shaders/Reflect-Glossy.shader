// Blinn-Phong plus the tinted reflection.
#set NAME Reflective/Specular
#set REFLECT
#set SPEC
#set LOD 300
#set FALLBACK Reflective/VertexLit
#template Lit.shader
