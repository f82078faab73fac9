namespace IlvarGame.Presentation
{
    // The fixed texts of the lighting, camera and screen-effect behaviours: tags, resource paths and
    // the property names of the game's own effect shaders.
    public static class CameraTexts
    {
        // Objects lit by the lighting controller and fed the effect camera's result.
        public const string LightingTag = "Lit";
        public const string PresetHolderName = "Presets";
        public const string LightingCurveFolder = "Lighting/";
        // A preset's probe coefficients: prefix + level + separator + preset object's name.
        public const string ProbePathPrefix = "LightProbes/";
        public const string ProbePathSeparator = "_";
        public const string ProbeLengthError = "Light probe coefficients {0}: {1} bytes is not a whole number of floats; the last {2} are ignored";
        public const string ProbeCountWarning = "Lighting: preset {0} has other light probe coefficients than {1}; kept {1}";
        public const string MissingPresetWarning = " is not a lighting preset; the fallback preset is used";
        public const string CurveReadError = "Lighting curve {0} could not be read: {1}";
        public const string ProbeBlendError = "Lighting: preset {0} has {1} light probe coefficients, the scene {2}; only those both have are blended";
        public const string LightingReadyMessage = "Lighting ready";

        // The lighting shaders' colours and textures on the tagged materials.
        public const string LitColorProperty = "_Color";
        public const string LitSecondColorProperty = "_LightColor";
        public const string LitTargetTextureProperty = "_LightTexA";
        public const string LitPreviousTextureProperty = "_LightTexB";
        public const string LitSceneTextureProperty = "_SceneTex";
        public const string LitBlendedTextureProperty = "_BlendTex";

        // The effect camera's blur material and the texture its result reaches.
        public const string ReplacementTag = "RenderType";
        public const string EffectResultProperty = "_EffectTex";
        public static readonly string[] BlurOffsetProperties = { "_OffsetA", "_OffsetB", "_OffsetC", "_OffsetD" };
        public const string BlendSecondTextureProperty = "_SecondTex";
        public const string BlendAmountProperty = "_Blend";

        // The main effect camera's two colours, each under two property names.
        public const string EffectColorA1 = "_ColorA";
        public const string EffectColorA2 = "_GlowColorA";
        public const string EffectColorB1 = "_ColorB";
        public const string EffectColorB2 = "_GlowColorB";

        // The screen transition's overlay.
        public const string CaptureTextureProperty = "_CaptureTex";
        public const string BlurTextureProperty = "_BlurTex";
        public const string MaskTextureProperty = "_MaskTex";

        public const string BackgroundCameraName = "PillarboxBackground";

        // The projection receivers' shader properties.
        public const string ProjectorMatrixProperty = "_ProjectorMatrix";
        public const string EffectMatrixProperty = "_EffectMatrix";
        public const string EffectTextureProperty = "_EffectTex";
        public const string CameraMatrixProperty = "_CameraMatrix";
    }
}
