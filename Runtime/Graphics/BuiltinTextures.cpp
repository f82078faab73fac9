#include "Runtime/Graphics/BuiltinTextures.h"

namespace
{
TextureID gDefaultTextureIDs[kTexDimAny + 1];
}

TextureID GetDefaultTextureID(int dimension)
{
    if (dimension < 0 || dimension > kTexDimAny)
        return TextureID();
    return gDefaultTextureIDs[dimension];
}

void SetDefaultTextureID(int dimension, TextureID id)
{
    if (dimension >= 0 && dimension <= kTexDimAny)
        gDefaultTextureIDs[dimension] = id;
}
