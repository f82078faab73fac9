using System.Collections.Generic;
using System.IO;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class DelayedSoundTests
    {
        public static void FlagsLoadFalseWhenTheFileOrMemberOrBooleanIsMissing()
        {
            GameHost.NewCase();
            Check.False(DataPaths.LoadFlag("missing"), "missing file");
            DataPaths.SaveFlag("seen", true);
            Check.True(DataPaths.LoadFlag("seen"), "saved true");
            DataPaths.SaveFlag("seen", false);
            Check.False(DataPaths.LoadFlag("seen"), "replaced by false");
            Check.True(DataPaths.FilePath("seen").StartsWith(Application.persistentDataPath + "/"), "under the persistent folder");

            // stored text, what loads
            string[] texts = { "{\"other\": true}", "{\"value\": \"maybe\"}", "{\"value\": \"True\"}", "[true]", "not json" };
            bool[] expected = { false, false, true, false, false };
            for (int i = 0; i < texts.Length; ++i)
            {
                File.WriteAllText(DataPaths.FilePath("flag"), texts[i]);
                Check.Equal(expected[i], DataPaths.LoadFlag("flag"), texts[i]);
            }
            TestHost.TakeLogMessages();
        }
    }
}
