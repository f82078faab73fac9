using System;
using System.Collections;
using System.Reflection;
using IlvarEngine;

namespace EndToEndTests
{
    // Buys 100 products at once through the plugin bindings' store (PluginBindings.dll, found by
    // name) with the purchases confirmed as they arrive, then restores them; prints the counts and
    // quits. The store's worker answers while the frame is delivering its earlier answers.
    public class StoreBurst : MonoBehaviour
    {
        private const int kCount = 100;
        private static int s_Awaiting;
        private static int s_Bought;
        private static bool s_Restored;
        private int m_Updates;

        public static void OnAwaiting(object transaction) { ++s_Awaiting; }
        public static void OnBought(object transaction) { ++s_Bought; }
        public static void OnRestored() { s_Restored = true; }

        void Update()
        {
            if (++m_Updates == 2)
                StartCoroutine(Run());
        }

        static void Listen(Type manager, string eventName, string handler)
        {
            EventInfo info = manager.GetEvent(eventName);
            info.AddEventHandler(null, Delegate.CreateDelegate(info.EventHandlerType, typeof(StoreBurst).GetMethod(handler)));
        }

        IEnumerator Run()
        {
            Type binding = Type.GetType("StoreKitBinding, PluginBindings");
            Type manager = Type.GetType("StoreKitManager, PluginBindings");
            if (binding == null || manager == null)
            {
                Console.WriteLine("No store bindings");
                Application.Quit();
                yield break;
            }
            Listen(manager, "ProductPurchaseAwaitingConfirmation", "OnAwaiting");
            Listen(manager, "PurchaseSuccessful", "OnBought");
            Listen(manager, "RestoreTransactionsFinished", "OnRestored");
            binding.GetMethod("RequestProductData").Invoke(null, new object[] { new[] { "gems" } });
            for (int i = 0; i < 30; ++i)
                yield return null;
            MethodInfo purchase = binding.GetMethod("PurchaseProduct");
            for (int i = 0; i < kCount; ++i)
                purchase.Invoke(null, new object[] { "gems", 1 });
            for (int frame = 0; frame < 300 && s_Bought < kCount; ++frame)
                yield return null;
            Console.WriteLine("Bought " + s_Bought + ", waited " + s_Awaiting);
            s_Awaiting = 0;
            binding.GetMethod("RestoreCompletedTransactions").Invoke(null, null);
            for (int frame = 0; frame < 300 && !s_Restored; ++frame)
                yield return null;
            for (int i = 0; i < 10; ++i)
                yield return null;
            Console.WriteLine("Restored " + s_Awaiting + ", finished " + s_Restored);
            Application.Quit();
        }
    }
}
