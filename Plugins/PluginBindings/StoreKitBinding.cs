using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using IlvarEngine;

// The store plugin's calls. Each reaches its entry point only on the iPhone player; elsewhere it
// answers the neutral value and does nothing. Answers arrive as StoreKitManager's events.
// Product identifiers cross joined with ",". Main thread.
public class StoreKitBinding
{
    public const string ProductIdSeparator = ",";

    static bool OnDevice
    {
        get { return Application.platform == RuntimePlatform.IPhonePlayer; }
    }

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _storeKitCanMakePayments();
    [DllImport("__Internal")]
    static extern void _storeKitRequestProductData(string productIdentifiers);
    [DllImport("__Internal")]
    static extern void _storeKitPurchaseProduct(string productIdentifier, int quantity);
    [DllImport("__Internal")]
    static extern void _storeKitFinishPendingTransactions();
    [DllImport("__Internal")]
    static extern void _storeKitFinishPendingTransaction(string transactionIdentifier);
    [DllImport("__Internal")]
    static extern void _storeKitRestoreCompletedTransactions();
    [DllImport("__Internal")]
    static extern void _storeKitValidateReceipt(string base64EncodedReceipt, [MarshalAs(UnmanagedType.I1)] bool isTestReceipt);
    [DllImport("__Internal")]
    static extern void _storeKitValidateAutoRenewableReceipt(string base64EncodedReceipt, string sharedSecret, [MarshalAs(UnmanagedType.I1)] bool isTestReceipt);
    [DllImport("__Internal")]
    static extern string _storeKitGetAllSavedTransactions();
    [DllImport("__Internal")]
    static extern void _storeKitDisplayStoreWithProductId(string productId);

    public static bool CanMakePayments()
    {
        return OnDevice && _storeKitCanMakePayments();
    }

    // A null array raises before the plugin is reached.
    public static void RequestProductData(string[] productIdentifiers)
    {
        if (OnDevice)
            _storeKitRequestProductData(string.Join(ProductIdSeparator, productIdentifiers));
    }

    public static void PurchaseProduct(string productIdentifier, int quantity)
    {
        if (OnDevice)
            _storeKitPurchaseProduct(productIdentifier, quantity);
    }

    public static void FinishPendingTransactions()
    {
        if (OnDevice)
            _storeKitFinishPendingTransactions();
    }

    public static void FinishPendingTransaction(string transactionIdentifier)
    {
        if (OnDevice)
            _storeKitFinishPendingTransaction(transactionIdentifier);
    }

    public static void RestoreCompletedTransactions()
    {
        if (OnDevice)
            _storeKitRestoreCompletedTransactions();
    }

    public static void ValidateReceipt(string base64EncodedReceipt, bool isTestReceipt)
    {
        if (OnDevice)
            _storeKitValidateReceipt(base64EncodedReceipt, isTestReceipt);
    }

    public static void ValidateAutoRenewableReceipt(string base64EncodedReceipt, string sharedSecret, bool isTestReceipt)
    {
        if (OnDevice)
            _storeKitValidateAutoRenewableReceipt(base64EncodedReceipt, sharedSecret, isTestReceipt);
    }

    public static List<StoreKitTransaction> GetAllSavedTransactions()
    {
        if (!OnDevice)
            return new List<StoreKitTransaction>();
        return StoreKitTransaction.TransactionsFromJson(_storeKitGetAllSavedTransactions());
    }

    public static void DisplayStoreWithProductId(string productId)
    {
        if (OnDevice)
            _storeKitDisplayStoreWithProductId(productId);
    }
}
