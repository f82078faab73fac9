// Lambert diffuse with a detail texture multiplied in at twice its value.
#set NAME Diffuse Detail
#set DETAIL
#set LOD 200
#set FALLBACK Diffuse
#template Lit.shader
