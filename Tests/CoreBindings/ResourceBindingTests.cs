using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class ResourceBindingTests
    {
        public static void LoadFindsPathsInAnyCaseAndComponentsOfPrefabs()
        {
            Object wood = Resources.Load("Textures/WOOD", typeof(Texture2D));
            Check.True(wood != null && wood.name == "Wood", "mixed case");
            Check.True(Resources.Load("textures/wood") == wood, "any object type");
            Check.True(Resources.Load("textures/wood", typeof(GameObject)) == null, "another type");
            Check.True(Resources.Load("textures/none", typeof(Texture2D)) == null, "no entry");

            Transform transform = Resources.Load("prefabs/crate", typeof(Transform)) as Transform;
            Check.True(transform != null && transform.gameObject.name == "Crate", "the prefab's Transform");
            GameObject crate = Resources.Load("prefabs/crate", typeof(GameObject)) as GameObject;
            Check.True(crate != null && crate.name == "Crate", "the prefab");
            Check.Raises<NullReferenceException>(() => Resources.Load("textures/wood", null), "(null)", "null type");
        }

        public static void LoadAllTakesThePathAndWhatLiesBelowIt()
        {
            Check.Equal(2, Resources.LoadAll("", typeof(Texture2D)).Length, "every texture");
            Check.Equal(3, Resources.LoadAll("").Length, "every resource");
            Check.Equal(2, Resources.LoadAll("TEXTURES", typeof(Texture2D)).Length, "below a folder");
            Check.Equal(0, Resources.LoadAll("tex", typeof(Texture2D)).Length, "a name that only begins the same");
            Object[] transforms = Resources.LoadAll("prefabs", typeof(Transform));
            Check.True(transforms.Length == 1 && transforms[0] is Transform, "components of prefabs");
            Check.Equal(typeof(Object[]), Resources.LoadAll("").GetType(), "an Object array");
            Check.Raises<NullReferenceException>(() => Resources.LoadAll("", null), "(null)", "null type");
        }

        public static void BuiltinResourcesByTypeAndFileName()
        {
            TestHost.TakeLogMessages();
            Object font = Resources.GetBuiltinResource(typeof(Texture2D), "Arial.ttf");
            Check.True(font != null && font.name == "Arial font texture", "the entry of the class");
            Check.True(Resources.GetBuiltinResource(typeof(Texture2D), "Soft.psd") == null, "an entry whose object has another class");
            Check.Equal("[Error] The resource Soft.psd could not be loaded from the resource file!", BindingHost.Log(), "wrong class");
            Check.True(Resources.GetBuiltinResource(typeof(Texture2D), "None.png") == null, "no entry");
            Check.Raises<NullReferenceException>(() => Resources.GetBuiltinResource(null, "Arial.ttf"), "(null)", "null type");
            Check.Raises<ArgumentException>(() => Resources.GetBuiltinResource(typeof(Texture2D), ""), "Invalid path", "empty path");
            Check.True(Resources.LoadAssetAtPath("Assets/Wood.png", typeof(Texture2D)) == null, "an editor's call");
        }

        public static void UnloadAssetFreesAnAssetThatLoadsAgainButRefusesSceneObjects()
        {
            Object stone = Resources.Load("textures/stone", typeof(Texture2D));
            int id = stone.GetInstanceID();
            Resources.UnloadAsset(stone);
            Check.False(BindingHost.IsLoaded(id), "unloaded");
            Object again = Resources.Load("textures/stone", typeof(Texture2D));
            Check.True(again != null && again.GetInstanceID() == id && BindingHost.IsLoaded(id), "read again under its ID");

            GameObject crate = (GameObject)Resources.Load("prefabs/crate", typeof(GameObject));
            TestHost.TakeLogMessages();
            Resources.UnloadAsset(crate);
            Resources.UnloadAsset(crate.transform);
            Check.Equal(2, TestHost.TakeLogMessages().Length, "both refused with an error");
            Check.True(BindingHost.IsLoaded(crate.GetInstanceID()) && BindingHost.IsLoaded(crate.transform.GetInstanceID()), "still loaded");
            Resources.UnloadAsset(null);
            Check.True(Array.IndexOf(Resources.FindObjectsOfTypeAll(typeof(Texture2D)), again) >= 0, "found among all textures");
        }
    }
}
