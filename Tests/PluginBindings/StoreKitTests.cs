using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using IlvarEngine;

namespace IlvarTests
{
    public static class StoreKitTests
    {
        const string kNotReceived = "products have not yet been received. Did you call requestProductData and wait for a return event?";

        static string Catalog(bool approve, string key)
        {
            return "{\"store\": {\"approvePurchases\": " + (approve ? "true" : "false") + ", \"receiptKey\": \"" + key + "\", \"products\": [" +
                   "{\"productIdentifier\": \"gems\", \"localizedTitle\": \"Gems\", \"price\": 0.99, \"currencySymbol\": \"$\", \"currencyCode\": \"USD\"}," +
                   "{\"productIdentifier\": \"coins\", \"localizedTitle\": \"Coins\", \"price\": 1, \"currencySymbol\": \"$\", \"currencyCode\": \"USD\"}]}}";
        }

        // The store's answers, their frames, and the answers those start.
        static void Settle()
        {
            for (int i = 0; i < 4; ++i)
            {
                Check.True(PluginHost.WaitForStore(), "the store answered");
                PluginHost.RunFrame();
            }
        }

        public static void OffTheDeviceEveryCallAnswersTheNeutralValueAndReachesNothing()
        {
            PluginHost.NewCase();
            PluginHost.WriteSettings(Catalog(true, "k"));
            PluginHost.SetOnDevice(false);
            try
            {
                Check.False(StoreKitBinding.CanMakePayments(), "payments");
                Check.Equal(0, StoreKitBinding.GetAllSavedTransactions().Count, "saved");
                StoreKitBinding.RequestProductData(new[] { "gems" });
                StoreKitBinding.PurchaseProduct("gems", 1);
                StoreKitBinding.ValidateReceipt("x", false);
                Check.True(PluginHost.WaitForStore(), "idle");
                Check.Equal(0, PluginHost.QueuedMessageCount(), "no answer");
            }
            finally
            {
                PluginHost.SetOnDevice(true);
            }
            Check.True(StoreKitBinding.CanMakePayments(), "on the device");
        }

        public static void APurchaseIsSignedKeptAndValidatedAgainstTheStoresKey()
        {
            PluginHost.NewCase();
            PluginHost.WriteSettings(Catalog(true, "first key"));
            List<string> heard = new List<string>();
            List<StoreKitTransaction> bought = new List<StoreKitTransaction>();
            Action<List<StoreKitProduct>> products = list => heard.Add("products " + string.Join(",", list.ConvertAll(p => p.productIdentifier + "=" + p.price).ToArray()));
            Action<string> failed = text => heard.Add("failed " + text);
            Action<string> cancelled = text => heard.Add("cancelled");
            Action<StoreKitTransaction> successful = transaction => { bought.Add(transaction); heard.Add("bought " + transaction.productIdentifier + " x" + transaction.quantity); };
            Action valid = () => heard.Add("valid");
            Action<string> invalid = text => heard.Add("invalid " + text);
            StoreKitManager.ProductListReceived += products;
            StoreKitManager.PurchaseFailed += failed;
            StoreKitManager.PurchaseCancelled += cancelled;
            StoreKitManager.PurchaseSuccessful += successful;
            StoreKitManager.ReceiptValidationSuccessful += valid;
            StoreKitManager.ReceiptValidationFailed += invalid;
            try
            {
                StoreKitBinding.PurchaseProduct("gems", 1);
                Settle();
                Check.Equal("failed " + kNotReceived, string.Join(" | ", heard.ToArray()), "before the product list");
                heard.Clear();

                StoreKitBinding.RequestProductData(new[] { "gems", " gems ", "unknown", "coins" });
                Settle();
                StoreKitBinding.PurchaseProduct("unknown", 1);
                // Nobody listens to the confirmation: the manager still finishes the purchase.
                StoreKitBinding.PurchaseProduct("gems", 2);
                Settle();
                Check.Equal("products gems=0.99,coins=1 | failed cannot find product | bought gems x2", string.Join(" | ", heard.ToArray()), "bought");
                heard.Clear();

                PluginHost.RestartStore();
                List<StoreKitTransaction> saved = StoreKitBinding.GetAllSavedTransactions();
                Check.Equal(1, saved.Count, "kept across runs");
                Check.Equal(bought[0].transactionIdentifier, saved[0].transactionIdentifier, "the finished transaction");

                string receipt = bought[0].base64EncodedReceipt;
                char[] changed = receipt.ToCharArray();
                int middle = changed.Length / 2;
                changed[middle] = changed[middle] == 'A' ? 'B' : 'A';
                StoreKitBinding.ValidateReceipt(receipt, false);
                StoreKitBinding.ValidateReceipt(new string(changed), false);
                StoreKitBinding.ValidateReceipt(receipt, true);
                Settle();
                Check.Equal(3, heard.Count, "three answers: " + string.Join(" | ", heard.ToArray()));
                Check.Equal("valid", heard[0], "sound");
                Check.True(heard[1].StartsWith("invalid " + StoreKitManager.ValidationStatusText + "2100"), "a byte changed: " + heard[1]);
                Check.Equal("invalid " + StoreKitManager.ValidationStatusText + "21008", heard[2], "not a test receipt");
                heard.Clear();

                // Another key: the old receipt is not the store's.
                PluginHost.WriteSettings(Catalog(false, "second key"));
                StoreKitBinding.ValidateReceipt(receipt, false);
                // Without the approval the user cancels (the new run asks for the products again).
                StoreKitBinding.RequestProductData(new[] { "coins" });
                Settle();
                StoreKitBinding.PurchaseProduct("coins", 1);
                Settle();
                Check.Equal("invalid " + StoreKitManager.ValidationStatusText + "21003 | products coins=1 | cancelled", string.Join(" | ", heard.ToArray()), "other key, no approval");
                Check.Equal(1, StoreKitBinding.GetAllSavedTransactions().Count, "nothing more kept");
            }
            finally
            {
                StoreKitManager.ProductListReceived -= products;
                StoreKitManager.PurchaseFailed -= failed;
                StoreKitManager.PurchaseCancelled -= cancelled;
                StoreKitManager.PurchaseSuccessful -= successful;
                StoreKitManager.ReceiptValidationSuccessful -= valid;
                StoreKitManager.ReceiptValidationFailed -= invalid;
            }
        }

        public static void WithoutAutoConfirmTheScriptFinishesTheTransaction()
        {
            PluginHost.NewCase();
            PluginHost.WriteSettings(Catalog(true, "k"));
            List<string> heard = new List<string>();
            string waiting = null;
            Action<StoreKitTransaction> awaiting = transaction => { waiting = transaction.transactionIdentifier; heard.Add("awaiting"); };
            Action<StoreKitTransaction> successful = transaction => heard.Add("bought " + (transaction.transactionIdentifier == waiting));
            StoreKitManager.ProductPurchaseAwaitingConfirmation += awaiting;
            StoreKitManager.PurchaseSuccessful += successful;
            StoreKitManager.AutoConfirmTransactions = false;
            try
            {
                StoreKitBinding.RequestProductData(new[] { "coins" });
                Settle();
                StoreKitBinding.PurchaseProduct("coins", 1);
                Settle();
                Check.Equal("awaiting", string.Join(" | ", heard.ToArray()), "waits for the script");
                Check.Equal(0, StoreKitBinding.GetAllSavedTransactions().Count, "not kept yet");
                StoreKitBinding.FinishPendingTransaction("another");
                StoreKitBinding.FinishPendingTransaction(waiting);
                Settle();
                Check.Equal("awaiting | bought True", string.Join(" | ", heard.ToArray()), "finished by the script");
                Check.Equal(1, StoreKitBinding.GetAllSavedTransactions().Count, "kept");
            }
            finally
            {
                StoreKitManager.AutoConfirmTransactions = true;
                StoreKitManager.ProductPurchaseAwaitingConfirmation -= awaiting;
                StoreKitManager.PurchaseSuccessful -= successful;
            }
        }

        // Confirmations answered while the frame is still delivering the store's messages: the
        // store's worker queues its answers during the frame's delivery, and the scripts' calls
        // reach the store meanwhile.
        public static void AHundredPurchasesConfirmedInOneFrameAndRestoredAreEachAnsweredOnce()
        {
            PluginHost.NewCase();
            PluginHost.WriteSettings(Catalog(true, "k"));
            const int kCount = 100;
            int awaiting = 0;
            int bought = 0;
            bool restoreFinished = false;
            Action<StoreKitTransaction> awaited = transaction => ++awaiting;
            Action<StoreKitTransaction> successful = transaction => ++bought;
            Action finished = () => restoreFinished = true;
            StoreKitManager.ProductPurchaseAwaitingConfirmation += awaited;
            StoreKitManager.PurchaseSuccessful += successful;
            StoreKitManager.RestoreTransactionsFinished += finished;
            try
            {
                StoreKitBinding.RequestProductData(new[] { "gems" });
                Settle();
                for (int i = 0; i < kCount; ++i)
                    StoreKitBinding.PurchaseProduct("gems", 1);
                Check.True(PluginHost.WaitForStore(), "the purchases answered");
                // Each frame waits for the store's own thread: what a frame's messages ask of it is
                // done before the next frame delivers its answers, however slow that thread runs.
                for (int frame = 0; frame < 200 && bought < kCount; ++frame)
                {
                    Check.True(PluginHost.WaitForStore(), "the store answered");
                    PluginHost.RunFrame();
                    StoreKitBinding.GetAllSavedTransactions();
                }
                Check.Equal(kCount, awaiting, "each purchase waited once");
                Check.Equal(kCount, bought, "each purchase finished once");
                Check.Equal(kCount, StoreKitBinding.GetAllSavedTransactions().Count, "each kept");

                awaiting = 0;
                bought = 0;
                StoreKitBinding.RestoreCompletedTransactions();
                for (int frame = 0; frame < 200 && !restoreFinished; ++frame)
                {
                    Check.True(PluginHost.WaitForStore(), "the store answered");
                    PluginHost.RunFrame();
                    StoreKitBinding.GetAllSavedTransactions();
                }
                Settle();
                Check.True(restoreFinished, "the restore finished");
                Check.Equal(kCount, awaiting, "each restored once");
                Check.Equal(kCount, StoreKitBinding.GetAllSavedTransactions().Count, "a restore keeps nothing new");
            }
            finally
            {
                StoreKitManager.ProductPurchaseAwaitingConfirmation -= awaited;
                StoreKitManager.PurchaseSuccessful -= successful;
                StoreKitManager.RestoreTransactionsFinished -= finished;
            }
        }

        // The kept transactions are a file of the user's: a restore brings back what the signed
        // receipts say, and a payment buys a bounded quantity.
        public static void ARestoreBringsBackOnlyWhatTheReceiptsSay()
        {
            PluginHost.NewCase();
            PluginHost.WriteSettings(Catalog(true, "k"));
            List<string> heard = new List<string>();
            Action<StoreKitTransaction> awaited = transaction => heard.Add(transaction.productIdentifier + " x" + transaction.quantity);
            Action<string> failed = text => heard.Add("failed " + text);
            StoreKitManager.ProductPurchaseAwaitingConfirmation += awaited;
            StoreKitManager.PurchaseFailed += failed;
            try
            {
                StoreKitBinding.RequestProductData(new[] { "gems", "coins" });
                Settle();
                StoreKitBinding.PurchaseProduct("gems", 1000000000);
                StoreKitBinding.PurchaseProduct("gems", 2);
                Settle();
                Check.Equal("failed The quantity must be between 1 and 10. | gems x2", string.Join(" | ", heard.ToArray()), "bounded");
                string receipt = StoreKitBinding.GetAllSavedTransactions()[0].base64EncodedReceipt;
                string file = Path.Combine(PluginHost.LibraryFolder(), "StoreTransactions.json");
                // productIdentifier, receipt, quantity
                File.WriteAllText(file, "[" +
                    "{\"productIdentifier\": \"gems\", \"base64EncodedReceipt\": \"" + receipt + "\", \"quantity\": 1000000000}," +
                    "{\"productIdentifier\": \"coins\", \"base64EncodedReceipt\": \"" + receipt + "\", \"quantity\": 1}," +
                    "{\"productIdentifier\": \"coins\", \"base64EncodedReceipt\": \"Y29pbnM=\", \"quantity\": 1}," +
                    "{\"productIdentifier\": \"coins\"}, 7, {\"productIdentifier\": 5}]");
                heard.Clear();
                StoreKitBinding.RestoreCompletedTransactions();
                Settle();
                Check.Equal("gems x2", string.Join(" | ", heard.ToArray()), "only the signed purchase, as signed");
            }
            finally
            {
                StoreKitManager.ProductPurchaseAwaitingConfirmation -= awaited;
                StoreKitManager.PurchaseFailed -= failed;
            }
        }

        public static void APurchasesHostedContentIsDownloadedIntoTheCaches()
        {
            string root = PluginHost.NewCase();
            string content = Path.Combine(root, "pack.zip");
            File.WriteAllText(content, "level data");
            PluginHost.WriteSettings("{\"store\": {\"approvePurchases\": true, \"receiptKey\": \"k\", \"products\": [" +
                                            "{\"productIdentifier\": \"pack\", \"price\": 2, \"content\": {\"identifier\": \"levels\", \"version\": \"1.2\", \"file\": \"" + content + "\"}}," +
                                            "{\"productIdentifier\": \"lost\", \"price\": 2, \"content\": {\"identifier\": \"gone\", \"file\": \"" + root + "/none.zip\"}}]}}");
            List<string> heard = new List<string>();
            Action<List<StoreKitDownload>> downloads = list => {
                foreach (StoreKitDownload download in list)
                    heard.Add(download.downloadState + " " + download.contentIdentifier + " " + download.progress + " " + download.transaction.productIdentifier +
                              (download.contentURL != null ? " " + File.ReadAllText(new Uri(download.contentURL).LocalPath) : "") +
                              (download.error != null ? " error" : ""));
            };
            StoreKitManager.PaymentQueueUpdatedDownloads += downloads;
            try
            {
                StoreKitBinding.RequestProductData(new[] { "pack", "lost" });
                Settle();
                StoreKitBinding.PurchaseProduct("pack", 1);
                StoreKitBinding.PurchaseProduct("lost", 1);
                Settle();
                Check.Equal("Active levels 0 pack | Finished levels 1 pack level data | Active gone 0 lost | Failed gone 0 lost error", string.Join(" | ", heard.ToArray()),
                            "the downloads");
            }
            finally
            {
                StoreKitManager.PaymentQueueUpdatedDownloads -= downloads;
            }
        }

        public static void TheProductPageHoldsThePlayerPausedAndAnswersNobody()
        {
            PluginHost.NewCase();
            StoreKitBinding.DisplayStoreWithProductId("");
            Check.Equal("", string.Join(" / ", PluginHost.Screens()), "no page without an identifier");
            StoreKitBinding.DisplayStoreWithProductId("12345");
            Check.Equal("storePage|12345|The store's page of the product 12345|Done", string.Join(" / ", PluginHost.Screens()), "the page");
            Check.True(PluginHost.Tap(0, null), "closed");
            PluginHost.RunFrame();
            Check.Equal("pause resume", string.Join(" ", PluginHost.TakePauses()), "paused while up");
            Check.Equal(0, PluginHost.QueuedMessageCount(), "no answer");
        }

        public static void MessagesDecodeOnlyForSubscribers()
        {
            PluginHost.NewCase();
            StoreKitManager.AutoConfirmTransactions = true;
            // Undecodable texts nobody listens to are not read.
            string[][] unheard = {
                new[] { "productsReceived", "not json" },
                new[] { "productPurchased", "[{\"quantity\":1.5}]" },
                new[] { "paymentQueueUpdatedDownloads", "[{\"transaction\":7}]" },
            };
            foreach (string[] row in unheard)
            {
                Plugins.Logs();
                PluginHost.PostMessage("StoreKitManager", row[0], row[1]);
                PluginHost.RunFrame();
                Check.Equal(0, Plugins.CountStartingWith(Plugins.Logs(), "[Exception] "), row[0]);
            }

            List<string> heard = new List<string>();
            Action valid = () => heard.Add("valid");
            Action<string> invalid = text => heard.Add(text.Length + ":" + text.Substring(StoreKitManager.ValidationStatusText.Length));
            Action<StoreKitTransaction> successful = transaction => heard.Add("bought " + (transaction.productIdentifier ?? "null") + " x" + transaction.quantity);
            Action<List<StoreKitDownload>> downloads = list => heard.Add("downloads " + string.Join(",", list.ConvertAll(d => d.downloadState + "/" + d.contentIdentifier + "/" + (d.transaction == null ? "-" : d.transaction.productIdentifier)).ToArray()));
            StoreKitManager.ReceiptValidationSuccessful += valid;
            StoreKitManager.ReceiptValidationFailed += invalid;
            StoreKitManager.PurchaseSuccessful += successful;
            StoreKitManager.PaymentQueueUpdatedDownloads += downloads;
            try
            {
                // method, text, heard
                string[][] cases = {
                    new[] { "validateReceiptFinished", "0", "valid" },
                    new[] { "validateReceiptFinished", "21007", "48:21007" },
                    new[] { "validateReceiptFinished", "", "43:" },
                    new[] { "productPurchased", "not an object", "bought null x0" },
                    new[] { "productPurchased", "{\"productIdentifier\":\"gems\",\"quantity\":3}", "bought gems x3" },
                    new[] { "productPurchased", "{\"quantity\":1.5}", "" },
                    new[] { "paymentQueueUpdatedDownloads", "[{\"downloadState\":3,\"contentIdentifier\":\"pack\"},{\"transaction\":{\"productIdentifier\":\"gems\"}}]",
                            "downloads Finished/pack/-,Waiting//gems" },
                    new[] { "paymentQueueUpdatedDownloads", "{}", "downloads " },
                    new[] { "paymentQueueUpdatedDownloads", "[{\"transaction\":7}]", "" },
                };
                foreach (string[] row in cases)
                {
                    heard.Clear();
                    PluginHost.PostMessage("StoreKitManager", row[0], row[1]);
                    PluginHost.RunFrame();
                    Check.Equal(row[2], string.Join(" | ", heard.ToArray()), row[0] + " " + row[1]);
                }
            }
            finally
            {
                StoreKitManager.ReceiptValidationSuccessful -= valid;
                StoreKitManager.ReceiptValidationFailed -= invalid;
                StoreKitManager.PurchaseSuccessful -= successful;
                StoreKitManager.PaymentQueueUpdatedDownloads -= downloads;
            }
        }
    }
}
