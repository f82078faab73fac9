// Per-vertex lighting; pixels whose alpha is below the cut-off are not drawn.
#set NAME Transparent/Cutout/VertexLit
#set CUTOUT
#set SPEC
#set FALLBACK Transparent/VertexLit
#template VertexLit.shader
