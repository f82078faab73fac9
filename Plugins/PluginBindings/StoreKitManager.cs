using System;
using System.Collections.Generic;
using IlvarEngine;

// Receives the store plugin's messages on the object "StoreKitManager" and raises one class-wide
// event per message, decoding only when the event has subscribers. A purchase waiting for
// confirmation is finished at once while AutoConfirmTransactions is set, subscribed or not.
// Main thread.
public class StoreKitManager : CallbackManagerBase
{
    // What precedes a failing status in ReceiptValidationFailed (43 characters).
    public const string ValidationStatusText = "Receipt validation failed with status code ";

    public static bool AutoConfirmTransactions;

    static StoreKitManager()
    {
        AutoConfirmTransactions = true;
        CallbackManagerBase.Initialize(typeof(StoreKitManager));
    }

    public static event Action<List<StoreKitProduct>> ProductListReceived;
    public static event Action<string> ProductListRequestFailed;
    public static event Action<StoreKitTransaction> ProductPurchaseAwaitingConfirmation;
    public static event Action<StoreKitTransaction> PurchaseSuccessful;
    public static event Action<string> PurchaseFailed;
    public static event Action<string> PurchaseCancelled;
    public static event Action<string> ReceiptValidationFailed;
    public static event Action<string> ReceiptValidationRawResponseReceived;
    public static event Action ReceiptValidationSuccessful;
    public static event Action<string> RestoreTransactionsFailed;
    public static event Action RestoreTransactionsFinished;
    public static event Action<List<StoreKitDownload>> PaymentQueueUpdatedDownloads;

    public void productsReceived(string text)
    {
        Action<List<StoreKitProduct>> handlers = ProductListReceived;
        if (handlers != null)
            handlers(StoreKitProduct.ProductsFromJson(text));
    }

    public void productsRequestDidFail(string text)
    {
        Action<string> handlers = ProductListRequestFailed;
        if (handlers != null)
            handlers(text);
    }

    public void productPurchaseAwaitingConfirmation(string text)
    {
        Action<StoreKitTransaction> handlers = ProductPurchaseAwaitingConfirmation;
        if (handlers != null)
            handlers(StoreKitTransaction.TransactionFromJson(text));
        if (AutoConfirmTransactions)
            StoreKitBinding.FinishPendingTransactions();
    }

    public void productPurchased(string text)
    {
        Action<StoreKitTransaction> handlers = PurchaseSuccessful;
        if (handlers != null)
            handlers(StoreKitTransaction.TransactionFromJson(text));
    }

    public void productPurchaseFailed(string text)
    {
        Action<string> handlers = PurchaseFailed;
        if (handlers != null)
            handlers(text);
    }

    public void productPurchaseCancelled(string text)
    {
        Action<string> handlers = PurchaseCancelled;
        if (handlers != null)
            handlers(text);
    }

    public void validateReceiptFailed(string text)
    {
        Action<string> handlers = ReceiptValidationFailed;
        if (handlers != null)
            handlers(text);
    }

    public void validateReceiptRawResponse(string text)
    {
        Action<string> handlers = ReceiptValidationRawResponseReceived;
        if (handlers != null)
            handlers(text);
    }

    public void validateReceiptFinished(string statusCode)
    {
        if (statusCode == "0")
        {
            Action handlers = ReceiptValidationSuccessful;
            if (handlers != null)
                handlers();
            return;
        }
        Action<string> failed = ReceiptValidationFailed;
        if (failed != null)
            failed(ValidationStatusText + statusCode);
    }

    public void restoreCompletedTransactionsFailed(string text)
    {
        Action<string> handlers = RestoreTransactionsFailed;
        if (handlers != null)
            handlers(text);
    }

    public void restoreCompletedTransactionsFinished(string text)
    {
        Action handlers = RestoreTransactionsFinished;
        if (handlers != null)
            handlers();
    }

    public void paymentQueueUpdatedDownloads(string text)
    {
        Action<List<StoreKitDownload>> handlers = PaymentQueueUpdatedDownloads;
        if (handlers != null)
            handlers(StoreKitDownload.DownloadsFromJson(text));
    }
}
