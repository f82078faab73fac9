// Per-vertex lighting; the illumination texture's alpha shows the main colour unlit.
#set NAME Self-Illumin/VertexLit
#set ILLUM
#set FALLBACK VertexLit
#template VertexLit.shader
