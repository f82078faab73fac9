// Per-vertex lighting plus the reflection cube map, tinted and masked by the main texture's alpha.
#set NAME Reflective/VertexLit
#set REFLECT
#set SPEC
#set FALLBACK VertexLit
#template VertexLit.shader
