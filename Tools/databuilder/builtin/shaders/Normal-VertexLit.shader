// Per-vertex lighting on the material colours; the end of every fallback chain.
#set NAME VertexLit
#template VertexLit.shader
