#pragma once
// The store plugin's entry points, as scripts bind them (DllImport("__Internal")). Texts are UTF-8,
// a null pointer reads as empty text; product identifiers cross joined with ","; returned texts
// are malloc'ed and owned by the caller; bools are one byte. Answers go to "StoreKitManager" from
// the store's worker thread. Main thread.

#include "Platform/Services/CloudEntryPoints.h"

ILVAR_PLUGIN_EXPORT bool _storeKitCanMakePayments();
ILVAR_PLUGIN_EXPORT void _storeKitRequestProductData(const char* productIdentifiers);
ILVAR_PLUGIN_EXPORT void _storeKitPurchaseProduct(const char* productIdentifier, int quantity);
ILVAR_PLUGIN_EXPORT void _storeKitFinishPendingTransactions();
ILVAR_PLUGIN_EXPORT void _storeKitFinishPendingTransaction(const char* transactionIdentifier);
ILVAR_PLUGIN_EXPORT void _storeKitRestoreCompletedTransactions();
ILVAR_PLUGIN_EXPORT void _storeKitValidateReceipt(const char* base64EncodedReceipt, bool isTestReceipt);
ILVAR_PLUGIN_EXPORT void _storeKitValidateAutoRenewableReceipt(const char* base64EncodedReceipt, const char* sharedSecret, bool isTestReceipt);
// The JSON array of the finished transactions, kept across runs ("[]" when none).
ILVAR_PLUGIN_EXPORT char* _storeKitGetAllSavedTransactions();
ILVAR_PLUGIN_EXPORT void _storeKitDisplayStoreWithProductId(const char* productId);
