using System;
using System.Collections.Generic;
using IlvarEngine;

// Logs every store event while enabled (a demonstration of the manager's events). Main thread.
public class StoreKitEventListener : MonoBehaviour
{
    void OnEnable()
    {
        Subscribe();
    }

    void OnDisable()
    {
        Unsubscribe();
    }

    public void Subscribe()
    {
        StoreKitManager.ProductListReceived += ProductListReceived;
        StoreKitManager.ProductListRequestFailed += ProductListRequestFailed;
        StoreKitManager.ProductPurchaseAwaitingConfirmation += ProductPurchaseAwaitingConfirmation;
        StoreKitManager.PurchaseSuccessful += PurchaseSuccessful;
        StoreKitManager.PurchaseFailed += PurchaseFailed;
        StoreKitManager.PurchaseCancelled += PurchaseCancelled;
        StoreKitManager.ReceiptValidationFailed += ReceiptValidationFailed;
        StoreKitManager.ReceiptValidationRawResponseReceived += ReceiptValidationRawResponseReceived;
        StoreKitManager.ReceiptValidationSuccessful += ReceiptValidationSuccessful;
        StoreKitManager.RestoreTransactionsFailed += RestoreTransactionsFailed;
        StoreKitManager.RestoreTransactionsFinished += RestoreTransactionsFinished;
        StoreKitManager.PaymentQueueUpdatedDownloads += PaymentQueueUpdatedDownloads;
    }

    public void Unsubscribe()
    {
        StoreKitManager.ProductListReceived -= ProductListReceived;
        StoreKitManager.ProductListRequestFailed -= ProductListRequestFailed;
        StoreKitManager.ProductPurchaseAwaitingConfirmation -= ProductPurchaseAwaitingConfirmation;
        StoreKitManager.PurchaseSuccessful -= PurchaseSuccessful;
        StoreKitManager.PurchaseFailed -= PurchaseFailed;
        StoreKitManager.PurchaseCancelled -= PurchaseCancelled;
        StoreKitManager.ReceiptValidationFailed -= ReceiptValidationFailed;
        StoreKitManager.ReceiptValidationRawResponseReceived -= ReceiptValidationRawResponseReceived;
        StoreKitManager.ReceiptValidationSuccessful -= ReceiptValidationSuccessful;
        StoreKitManager.RestoreTransactionsFailed -= RestoreTransactionsFailed;
        StoreKitManager.RestoreTransactionsFinished -= RestoreTransactionsFinished;
        StoreKitManager.PaymentQueueUpdatedDownloads -= PaymentQueueUpdatedDownloads;
    }

    void ProductListReceived(List<StoreKitProduct> products)
    {
        Debug.Log("productListReceived. total products received: " + products.Count);
        foreach (StoreKitProduct product in products)
            Debug.Log(product.ToString());
    }

    void ProductListRequestFailed(string error) { Debug.Log("productListRequestFailed: " + error); }
    void ProductPurchaseAwaitingConfirmation(StoreKitTransaction transaction) { Debug.Log("productPurchaseAwaitingConfirmation: " + transaction); }
    void PurchaseSuccessful(StoreKitTransaction transaction) { Debug.Log("purchaseSuccessful: " + transaction); }
    void PurchaseFailed(string error) { Debug.Log("purchaseFailed: " + error); }
    void PurchaseCancelled(string error) { Debug.Log("purchaseCancelled: " + error); }
    void ReceiptValidationFailed(string error) { Debug.Log("receiptValidationFailed: " + error); }
    void ReceiptValidationRawResponseReceived(string response) { Debug.Log("receiptValidationRawResponseReceived: " + response); }
    void ReceiptValidationSuccessful() { Debug.Log("receiptValidationSuccessful"); }
    void RestoreTransactionsFailed(string error) { Debug.Log("restoreTransactionsFailed: " + error); }
    void RestoreTransactionsFinished() { Debug.Log("restoreTransactionsFinished"); }

    void PaymentQueueUpdatedDownloads(List<StoreKitDownload> downloads)
    {
        Debug.Log("paymentQueueUpdatedDownloads. total downloads: " + downloads.Count);
        foreach (StoreKitDownload download in downloads)
            Debug.Log(download.ToString());
    }
}
