using System;
using System.Collections.Generic;
using IlvarEngine;

// The plugin managers and bindings the menu world calls that the plugin library does not carry
// yet (the store's). Each manager receives its plugin's messages by name (object named after the class, through
// the shared callback host) and raises class-wide events; the bindings keep what they were asked
// in plain fields and answer from there (off the device nothing is shown or posted). Main thread.

// The in-app purchase manager's twelve events, in declaration order.
public class StoreKitManager : CallbackManagerBase
{
    static StoreKitManager()
    {
        CallbackManagerBase.InitializeManager(typeof(StoreKitManager));
    }

    public static event Action<List<string>> ProductListReceived;
    public static event Action<string> ProductListRequestFailed;
    public static event Action<string> PurchaseSuccessful;
    public static event Action<string> PurchaseCancelled;
    public static event Action<string> PurchaseFailed;
    public static event Action<string> RestoreFailed;
    public static event Action<string> ReceiptValidationFailed;
    public static event Action<string> ReceiptValidationRawResponse;
    public static event Action ReceiptValidationSuccessful;
    public static event Action<string> DownloadFailed;
    public static event Action RestoreFinished;
    public static event Action<List<string>> DownloadsUpdated;

    static List<string> Split(string text)
    {
        return new List<string>(string.IsNullOrEmpty(text) ? new string[0] : text.Split('\n'));
    }

    public void productListReceived(string text) { Action<List<string>> h = ProductListReceived; if (h != null) h(Split(text)); }
    public void productListRequestFailed(string text) { Action<string> h = ProductListRequestFailed; if (h != null) h(text); }
    public void purchaseSuccessful(string text) { Action<string> h = PurchaseSuccessful; if (h != null) h(text); }
    public void purchaseCancelled(string text) { Action<string> h = PurchaseCancelled; if (h != null) h(text); }
    public void purchaseFailed(string text) { Action<string> h = PurchaseFailed; if (h != null) h(text); }
    public void restoreFailed(string text) { Action<string> h = RestoreFailed; if (h != null) h(text); }
    public void validationFailed(string text) { Action<string> h = ReceiptValidationFailed; if (h != null) h(text); }
    public void validationRawResponse(string text) { Action<string> h = ReceiptValidationRawResponse; if (h != null) h(text); }
    public void validationSuccessful(string text) { Action h = ReceiptValidationSuccessful; if (h != null) h(); }
    public void downloadFailed(string text) { Action<string> h = DownloadFailed; if (h != null) h(text); }
    public void restoreFinished(string text) { Action h = RestoreFinished; if (h != null) h(); }
    public void downloadsUpdated(string text) { Action<List<string>> h = DownloadsUpdated; if (h != null) h(Split(text)); }
}

public static class StoreKitBinding
{
    public static string LastProduct = "";
    public static int LastQuantity;

    public static void PurchaseProduct(string productId, int quantity)
    {
        LastProduct = productId ?? "";
        LastQuantity = quantity;
    }
}
