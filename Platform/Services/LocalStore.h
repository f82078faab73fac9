#pragma once
// The store plugin's local back end (StoreEntryPoints.h): a catalog of products, payments, the
// transactions waiting for the game's confirmation, the finished ones kept across runs in
// "<library folder>/StoreTransactions.json", and receipts signed with the store's key.
//
// The "store" section of the services settings (ServiceSettings.h), read at each request:
//   "products"          array of {"productIdentifier", "localizedTitle", "localizedDescription",
//                       "price" (number), "currencySymbol", "currencyCode", "formattedPrice",
//                       "content": {"identifier", "version", "file"} (hosted content, copied into
//                       "<caches>/StoreDownloads/<transaction>/" after the payment)}
//   "approvePurchases"  true: payments succeed; otherwise the user cancels each (error code 2)
//   "receiptKey"        the key receipts are signed and validated with (HMAC-SHA256); no key:
//                       payments fail and receipts cannot be validated
//   "sharedSecret"      what auto-renewable receipts must come with
//   "sandbox"           true: receipts are test receipts
//   "canMakePayments"   false: the user may not pay (true when missing)
// A receipt is the Base64 text of the purchase's JSON, a line break, and the Base64 signature of
// that JSON. Answers are posted from one worker thread in request order. Any thread; one mutex
// guards the state.

#include <string>

// Forgets the product list and the waiting transactions and waits for the worker to finish (tests
// and a new run); the kept transactions stay.
void ResetLocalStore();
// Waits until every request answered or for the timeout; true when idle.
bool WaitForLocalStoreIdle(int timeoutMilliseconds);
std::string GetLocalStoreTransactionsFile();

// 0 when the receipt is sound, else the verification service's status: 21002 malformed, 21003
// not signed with the key, 21004 the shared secret differs, 21007 a test receipt sent to the
// real service, 21008 the reverse. -1: the store has no key.
int ValidateLocalStoreReceipt(const std::string& base64Receipt, const std::string* sharedSecret, bool isTestReceipt);
// The signature part alone: 0 when the receipt is sound and signed with the key, 21002 when it is
// malformed, 21003 when another key (or none) signed it. Any thread.
int CheckLocalStoreReceiptSignature(const std::string& key, const std::string& base64Receipt);
