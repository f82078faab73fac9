using System;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    // One lighting mood of a level: the colours and intensity the lighting controller blends, an
    // object shown while the mood takes part in a transition, a light texture by resource path and
    // the level's baked light-probe coefficients for this mood. Main thread only.
    public class LightingPreset : MonoBehaviour
    {
        public Component presetObject;
        public float[] probeCoefficients;
        public string lightTexturePath = "";
        public Texture2D lightTexture;
        public Color materialColor = new Color(0f, 0f, 0f, 0f);
        public Color secondColor = new Color(0f, 0f, 0f, 0f);
        public Color rimColor = new Color(0f, 0f, 0f, 0f);
        public Color effectTint = new Color(0f, 0f, 0f, 0f);
        public Color ambientColor = new Color(0f, 0f, 0f, 0f);
        public Color lightColor = Color.white;
        public float lightIntensity = 0.11f;
        public Color mainEffectColorA = new Color(0f, 0f, 0f, 0f);
        public Color mainEffectColorB = new Color(0f, 0f, 0f, 0f);
        public Color spareColor = Color.white;

        // The resource path of a preset's coefficients: the level name's last '/' segment.
        public static string ProbeResourcePath(string levelName, string presetName)
        {
            string[] segments = (levelName ?? "").Split('/');
            return CameraTexts.ProbePathPrefix + segments[segments.Length - 1] + CameraTexts.ProbePathSeparator + presetName;
        }

        // The resource's bytes are little-endian IEEE-754 floats with no header; a missing resource
        // leaves the coefficients as they are.
        public void LoadProbeCoefficients()
        {
            string path = ProbeResourcePath(Application.loadedLevelName, gameObject.name);
            TextAsset asset = Resources.Load(path, typeof(TextAsset)) as TextAsset;
            if (asset == null)
                return;
            byte[] bytes = asset.bytes ?? new byte[0];
            int count = bytes.Length / 4;
            if (bytes.Length % 4 != 0)
                Debug.LogError(string.Format(CameraTexts.ProbeLengthError, path, bytes.Length, bytes.Length % 4));
            float[] coefficients = new float[count];
            if (BitConverter.IsLittleEndian)
            {
                Buffer.BlockCopy(bytes, 0, coefficients, 0, count * 4);
            }
            else
            {
                byte[] word = new byte[4];
                for (int i = 0; i < count; ++i)
                {
                    for (int b = 0; b < 4; ++b)
                        word[b] = bytes[i * 4 + 3 - b];
                    coefficients[i] = BitConverter.ToSingle(word, 0);
                }
            }
            probeCoefficients = coefficients;
        }

        public float[] GetProbeCoefficients()
        {
            if (probeCoefficients == null || probeCoefficients.Length == 0)
                LoadProbeCoefficients();
            return probeCoefficients;
        }

        // 0 without a coefficient resource.
        public int GetProbeCoefficientCount()
        {
            float[] coefficients = GetProbeCoefficients();
            return coefficients != null ? coefficients.Length : 0;
        }

        public void ReleaseProbeCoefficients()
        {
            probeCoefficients = null;
        }

        public void LoadTextures()
        {
            lightTexture = Resources.Load(lightTexturePath ?? "", typeof(Texture2D)) as Texture2D;
        }
    }
}
