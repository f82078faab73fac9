// Per-vertex lighting, blended by the main texture's alpha times the colour's.
#set NAME Transparent/VertexLit
#set ALPHA
#set SPEC
#set FALLBACK VertexLit
#template VertexLit.shader
