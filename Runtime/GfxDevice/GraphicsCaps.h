#pragma once
// What the engine knows about the graphics hardware: one process-wide record, with defaults before
// the process entry point runs, overwritten once by the detection of the device that is created
// (on the main thread, before the device object exists) and read-only afterwards.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <string>

struct GraphicsCaps
{
    std::string rendererString;
    std::string vendorString;
    std::string driverString;
    std::string versionString;
    std::string driverVersionString;
    int vendorID = 0;
    int rendererID = 0;
    int shaderLevel = 5;
    float videoMemoryMB = 16.0f;
    int maxLights = 8;
    int maxAnisoLevel = 1;
    int maxTexImageUnits = 1;
    int maxTexCoords = 1;
    int maxTexUnits = 1;
    int maxTextureSize = 256;
    int maxCubeMapSize = 64;
    int maxRenderTextureSize = 128;
    int maxMRTs = 1;

    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool hasFixedFunction = true;
    bool hasVertexPrograms = false;
    bool hasShadows = false;
    bool hasMultiSample = false;
    bool hasSelfBlendFactors = false;
    bool hasSeparateAlphaBlend = false;
    bool hasBlendSubtract = false;
    bool hasBlendMinMax = false;
    bool canCompressImages = false;
    bool renderTextureFlagA = false;

    // Indexed by texture format code; codes 0-13 by default.
    bool supportsTextureFormat[kTextureFormatCount];
    // Indexed by render-texture format code; 7 and 9 (the device defaults) by default.
    bool supportsRenderTextureFormat[kRTFormatCount];

    bool hasCubeTextures = false;
    bool has3DTextures = false;
    // Non-power-of-two textures: 0 none, 1 restricted (no mip maps, clamp), 2 full.
    int npotLevel = 0;
    int npotRenderTextureLevel = 0;
    bool hasSRGB = false;
    bool hasComputeShaders = false;
    bool hasInstancing = false;
    bool hasRenderToTexture = false;
    bool renderTextureFlagB = false;
    bool renderTextureFlagC = false;
    bool hasPackedDepthStencil = false;
    bool hasNativeDepthTexture = false;
    bool hasStencilInDepthTexture = false;
    bool hasNativeShadowMap = false;
    // The screen-space shadow collection pass (directional shadows gathered into a screen texture);
    // neither OpenGL ES device has it.
    bool hasShadowCollectorPass = false;
    bool renderLoopFlagD = true;
    bool hasTwoSidedStencil = false;
    bool renderLoopFlagE = true;
    bool hasHalfVertexFloats = false;
    bool meshFlagB = false;
    bool meshFlagC = false;
    bool passSupportFlag = true;

    // Filled and read by the OpenGL ES 1.1 device only.
    struct GLES1Flags
    {
        bool gles1HasVertexArrayObjects = false;
        bool gles1HasDepth24 = false;
        bool gles1IsMali = false;
        bool gles1IsPowerVR = false;
        bool gles1IsAdreno = false;
    } gles1Flags;

    int maxVertexAttribs = 0;
    int maxVaryingVectors = 0;
    bool hasGLSL = false;
    bool hasDepth24 = false;
    bool hasVertexArrayObjects = false;
    bool hasMapBuffer = false;
    bool hasSingleMappedDynamicBuffer = false;
    bool hasDiscardFramebuffer = false;
    bool isPowerVROrAdreno = false;
    bool isPowerVRAdrenoOrMali = false;
    bool needsColorMaskWorkaround = false;
    // Immediate mode and dynamic vertex data stream from client memory (the OpenGL ES 2.0 device
    // always sets it).
    bool hasClientSideDynamicBuffers = false;
    bool isMaliVBO = false;
    bool isTegra = false;
    bool hasHalfFloatLinearFilter = false;
    bool hasNonLinearDepth = false;
    bool hasMRTAttachments = false;
    bool hasAlphaTestQCOM = false;
    bool refusesScreenMode1 = false;
    bool renderLoopFlagA = false;
    bool renderLoopFlagB = false;
    bool renderTextureFlagD = false;
    bool batchingFlag = false;
    bool shaderFlagC = false;

    GraphicsCaps();
};

extern GraphicsCaps gGraphicsCaps;
