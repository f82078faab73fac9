// Lambert diffuse with a normal map and the texture coordinates offset by a height map.
#set NAME Parallax Diffuse
#set BUMP
#set PARALLAX
#set LOD 400
#set FALLBACK Bumped Diffuse
#template Lit.shader
