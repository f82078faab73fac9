// Per-vertex lighting plus the reflection; fixed function has no use for the normal map.
#set NAME Reflective/Bumped VertexLit
#set REFLECT
#set BUMP
#set SPEC
#set FALLBACK Reflective/VertexLit
#template VertexLit.shader
