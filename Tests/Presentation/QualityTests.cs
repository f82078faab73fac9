using System;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class QualityTests
    {
        static int s_Changes;

        static void Counted()
        {
            ++s_Changes;
        }

        // Four options with distinct engine settings per level.
        static QualityOption[] Options()
        {
            QualityOption[] options = new QualityOption[4];
            for (int i = 0; i < 4; ++i)
            {
                options[i] = new QualityOption();
                options[i].level = (CustomQualityLevel)i;
                options[i].qualityLevelIndex = i;
                options[i].pixelLightCount = i + 1;
                options[i].maximumLOD = 100 * (i + 1);
                options[i].targetFrameRate = 30 + i;
            }
            return options;
        }

        // A fresh start on the model; the changes counted from the start.
        static DeviceQuality Start(string model)
        {
            PresentationHost.NewCase();
            PresentationHost.SetHardwareModel(model);
            DeviceQuality.currentLevel = CustomQualityLevel.Low;
            DeviceQuality.defaultOption = null;
            s_Changes = 0;
            DeviceQuality.QualityChanged += Counted;
            DeviceQuality quality = Scene.Add<DeviceQuality>("Quality", q => q.qualityOptions = Options());
            PresentationHost.RunFrame();
            return quality;
        }

        static void Stop(DeviceQuality quality)
        {
            DeviceQuality.QualityChanged -= Counted;
            Scene.Destroy(quality);
            TestHost.TakeLogMessages();
        }

        public static void TheDeviceTableChoosesTheLevel()
        {
            // model, level in force, changes announced (the default level is applied first, forced)
            object[][] cases = {
                new object[] { "iPhone2,1", CustomQualityLevel.Low, 2 },
                new object[] { "iPod3,1", CustomQualityLevel.Low, 2 },
                new object[] { "iPhone3,1", CustomQualityLevel.Medium, 2 },
                new object[] { "iPhone4,1", CustomQualityLevel.High, 2 },
                new object[] { "iPad2,4", CustomQualityLevel.Best, 1 },
                new object[] { "iPod1,1", CustomQualityLevel.Best, 1 },
                new object[] { "iPad2,5", CustomQualityLevel.Best, 1 },
                new object[] { "Unknown9,9", CustomQualityLevel.Best, 1 },
            };
            foreach (object[] row in cases)
            {
                string model = (string)row[0];
                DeviceQuality quality = Start(model);
                CustomQualityLevel level = (CustomQualityLevel)row[1];
                Check.Equal(level, DeviceQuality.current.level, model + ": the option in force");
                Check.Equal(level, DeviceQuality.currentLevel, model + ": its level");
                Check.Equal((int)row[2], s_Changes, model + ": changes announced");
                Check.Equal(CustomQualityLevel.Best, DeviceQuality.defaultOption.level, model + ": the default option");
                Check.Equal(QualitySettings.GetQualityLevel(), (int)level, model + ": engine quality level");
                Check.Equal((int)level + 1, QualitySettings.pixelLightCount, model + ": pixel lights");
                Check.Equal(100 * ((int)level + 1), Shader.globalMaximumLOD, model + ": shader LOD");
                Check.Equal(100 * ((int)level + 1), DeviceQuality.currentMaximumLOD, model + ": the LOD kept");
                Check.Equal(30 + (int)level, Application.targetFrameRate, model + ": frame rate");
                Stop(quality);
            }
        }

        public static void SetQualityAppliesOnlyChangesUnlessForced()
        {
            DeviceQuality quality = Start("iPhone4,1");
            s_Changes = 0;
            Shader.globalMaximumLOD = 7;
            DeviceQuality.SetQuality(CustomQualityLevel.High);
            Check.Equal(0, s_Changes, "the current level unforced: no event");
            Check.Equal(7, Shader.globalMaximumLOD, "and no engine setting");
            Check.Equal(CustomQualityLevel.High, DeviceQuality.current.level, "current read again");

            DeviceQuality.SetQuality(CustomQualityLevel.High, true);
            Check.Equal(1, s_Changes, "forced: announced");
            Check.Equal(300, Shader.globalMaximumLOD, "and re-applied");

            quality.qualityOptions = new[] { Options()[3], Options()[1] };
            DeviceQuality.options.Remove(CustomQualityLevel.Low);
            s_Changes = 0;
            DeviceQuality.SetQuality(CustomQualityLevel.Low);
            Check.Equal(CustomQualityLevel.Best, DeviceQuality.currentLevel, "an absent level: the default option's level");
            Check.Equal(CustomQualityLevel.Best, DeviceQuality.current.level, "and its option");
            Check.Equal(1, s_Changes, "applied");
            DeviceQuality.SetQuality(CustomQualityLevel.Low);
            Check.Equal(2, s_Changes, "the same absent level is applied again");
            Stop(quality);
        }

        public static void OptionDefaults()
        {
            QualityOption option = new QualityOption();
            object[][] fields = {
                new object[] { "level", CustomQualityLevel.Low }, new object[] { "qualityLevelIndex", 1 },
                new object[] { "overlayEffect", false }, new object[] { "effectCameras", true },
                new object[] { "effectTextureSize", 256 }, new object[] { "effectUpdateInterval", 0 },
                new object[] { "renderingPath", 1 }, new object[] { "lightingBlend", true },
                new object[] { "spareToggleA", true }, new object[] { "particleEffects", true },
                new object[] { "debrisEffects", true }, new object[] { "maximumLOD", 1000 },
                new object[] { "targetFrameRate", 60 }, new object[] { "pixelLightCount", 0 },
                new object[] { "sceneryObject", true }, new object[] { "spareToggleB", true },
                new object[] { "sceneryObjects", true }, new object[] { "impactEffects", true },
                new object[] { "fixedTimeStep", 0.0083333f }, new object[] { "fineFixedTimeStep", 0.004f },
            };
            System.Reflection.FieldInfo[] declared = typeof(QualityOption).GetFields();
            Check.Equal(fields.Length, declared.Length, "field count");
            for (int i = 0; i < fields.Length && i < declared.Length; ++i)
            {
                Check.Equal((string)fields[i][0], declared[i].Name, "declaration order " + i);
                Check.Equal(fields[i][1], declared[i].GetValue(option), (string)fields[i][0]);
            }
            Check.Equal(CustomQualityLevel.Best, new GameObject("q").AddComponent<DeviceQuality>().defaultLevel, "default level");
            TestHost.TakeLogMessages();
        }

        public static void TheSceneDataFillsEveryFieldInOrder()
        {
            PresentationHost.NewCase();
            DeviceQuality loaded = PresentationHost.LoadQualityScene();
            Check.True(loaded != null && loaded.qualityOptions != null && loaded.qualityOptions.Length == 1, "one option loaded");
            if (loaded == null || loaded.qualityOptions == null || loaded.qualityOptions.Length != 1)
                return;
            Check.Equal(CustomQualityLevel.Medium, loaded.defaultLevel, "default level");
            QualityOption option = loaded.qualityOptions[0];
            object[][] fields = {
                new object[] { "level", CustomQualityLevel.High, "int" }, new object[] { "qualityLevelIndex", 5, "int" },
                new object[] { "overlayEffect", true, "UInt8" }, new object[] { "effectCameras", false, "UInt8" },
                new object[] { "effectTextureSize", 512, "int" }, new object[] { "effectUpdateInterval", 3, "int" },
                new object[] { "renderingPath", 2, "int" }, new object[] { "lightingBlend", false, "UInt8" },
                new object[] { "spareToggleA", false, "UInt8" }, new object[] { "particleEffects", false, "UInt8" },
                new object[] { "debrisEffects", false, "UInt8" }, new object[] { "maximumLOD", 300, "int" },
                new object[] { "targetFrameRate", 30, "int" }, new object[] { "pixelLightCount", 4, "int" },
                new object[] { "sceneryObject", false, "UInt8" }, new object[] { "spareToggleB", false, "UInt8" },
                new object[] { "sceneryObjects", false, "UInt8" }, new object[] { "impactEffects", false, "UInt8" },
                new object[] { "fixedTimeStep", 0.0125f, "float" }, new object[] { "fineFixedTimeStep", 0.0025f, "float" },
            };
            string[] layout = PresentationHost.QualityOptionLayout();
            Check.Equal(fields.Length, layout.Length, "stored fields: " + string.Join(" ", layout));
            for (int i = 0; i < fields.Length; ++i)
            {
                string name = (string)fields[i][0];
                Check.Equal(fields[i][1], typeof(QualityOption).GetField(name).GetValue(option), name);
                if (i < layout.Length)
                    Check.Equal(name + ":" + fields[i][2], layout[i], "stored as field " + i);
            }
        }

        public static void ADuplicateLevelStopsTheStartUp()
        {
            PresentationHost.NewCase();
            DeviceQuality.currentLevel = CustomQualityLevel.Low;
            QualityOption[] options = Options();
            options[1].level = CustomQualityLevel.Low;
            DeviceQuality quality = Scene.Add<DeviceQuality>("Quality", q => q.qualityOptions = options);
            PresentationHost.RunFrame();
            string[] logged = TestHost.TakeLogMessages();
            Check.True(logged.Length > 0 && Array.Exists(logged, m => m.Contains("same key")), "the duplicate is reported: " + string.Join("|", logged));
            Scene.Destroy(quality);
        }
    }
}
