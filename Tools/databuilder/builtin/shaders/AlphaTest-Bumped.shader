// Normal-mapped Lambert with the alpha cut-off.
#set NAME Transparent/Cutout/Bumped Diffuse
#set CUTOUT
#set BUMP
#set LOD 300
#set FALLBACK Transparent/Cutout/Diffuse
#template Lit.shader
