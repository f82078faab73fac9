#include "Platform/Services/LocalStore.h"

#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/LocalGeneralPlugin.h"
#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Services/ServiceSettings.h"
#include "Platform/Services/StoreEntryPoints.h"
#include "Platform/Crypto/CryptoLibrary.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
using Json = nlohmann::json;

const char* const kStoreManager = "StoreKitManager";
const char* const kNotReceived = "products have not yet been received. Did you call requestProductData and wait for a return event?";
const char* const kNoKey = "The store has no receipt key: set \"receiptKey\" in the store's settings.";
const int kPaymentCancelled = 2;
const int kPaymentInvalid = 3;
// The most one payment buys, as on the platform's store.
const int kMaxQuantity = 10;

struct Transaction
{
    std::string productIdentifier;
    std::string transactionIdentifier;
    std::string receipt;
    int quantity = 1;
    // A restored purchase is kept already: finishing it records nothing new.
    bool restored = false;
};

struct StoreState
{
    bool productsReceived = false;
    std::vector<Json> products;
    std::vector<Transaction> waiting;
};

std::mutex gStoreMutex;
StoreState gStoreState;

// One worker answers the requests in order, as the platform's payment queue does.
class Worker
{
public:
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Changed.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
    }

    void Post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Jobs.push_back(std::move(job));
        if (!m_Thread.joinable())
            m_Thread = std::thread([this] { Run(); });
        m_Changed.notify_all();
    }

    bool WaitIdle(int timeoutMilliseconds)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), [this] { return m_Jobs.empty() && !m_Busy; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Changed.wait(lock, [this] { return m_Stop || !m_Jobs.empty(); });
            if (m_Stop)
                return;
            std::function<void()> job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            m_Busy = true;
            lock.unlock();
            job();
            lock.lock();
            m_Busy = false;
            m_Changed.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::function<void()>> m_Jobs;
    std::thread m_Thread;
    bool m_Busy = false;
    bool m_Stop = false;
};

Worker& GetWorker()
{
    static Worker worker;
    return worker;
}

void PostStore(const char* method, const std::string& text)
{
    PostServiceMessage(kStoreManager, method, text.c_str());
}

Json StoreSettings()
{
    return ReadServiceSettingsObject("store");
}

std::string SettingText(const Json& settings, const char* key)
{
    return ServiceFields(settings, GetServiceSettingsFile(), "store").Text(key);
}

bool SettingBool(const Json& settings, const char* key, bool fallback)
{
    return ServiceFields(settings, GetServiceSettingsFile(), "store").Bool(key, fallback);
}

// A text member of a catalog entry or a record; empty when missing or of another type.
std::string MemberText(const Json& object, const char* key)
{
    const auto found = object.is_object() ? object.find(key) : object.end();
    return object.is_object() && found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string RandomDigits(size_t count)
{
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    std::string digits;
    for (size_t i = 0; i < count; ++i)
        digits += char('0' + random() % 10);
    return digits;
}

// ---- Base64 and signatures ----

std::string Base64Encode(const std::string& bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = crypto::EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    text.resize(size_t(std::max(length, 0)));
    return text;
}

// Standard padded Base64 without line breaks; false for anything else.
bool Base64Decode(const std::string& text, std::string& bytes)
{
    if (text.empty() || text.size() % 4 != 0 || text.size() > (1u << 26))
        return false;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=' && i + 2 >= text.size())
            ++padding;
        else if (!digit || padding > 0)
            return false;
    }
    bytes.assign(text.size() / 4 * 3, '\0');
    const int length = crypto::EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&bytes[0]), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (length < 0 || size_t(length) < padding)
        return false;
    bytes.resize(size_t(length) - padding);
    return true;
}

std::string Sign(const std::string& key, const std::string& payload)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (crypto::HMAC(crypto::EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), digest, &length) == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string MakeReceipt(const std::string& key, const Json& purchase)
{
    const std::string payload = purchase.dump();
    return Base64Encode(Base64Encode(payload) + "\n" + Base64Encode(Sign(key, payload)));
}

// The purchase inside a sound receipt; the status otherwise (see ValidateLocalStoreReceipt).
int ReadReceipt(const std::string& key, const std::string& receipt, Json& purchase)
{
    std::string outer;
    if (!Base64Decode(receipt, outer))
        return 21002;
    const size_t split = outer.find('\n');
    std::string payload;
    std::string signature;
    if (split == std::string::npos || !Base64Decode(outer.substr(0, split), payload) || !Base64Decode(outer.substr(split + 1), signature))
        return 21002;
    const std::string expected = Sign(key, payload);
    if (expected.empty() || signature.size() != expected.size() || crypto::CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0)
        return 21003;
    purchase = Json::parse(payload, nullptr, false);
    return purchase.is_object() ? 0 : 21002;
}

// ---- Records ----

Json TransactionJson(const Transaction& transaction)
{
    return {{"productIdentifier", transaction.productIdentifier},
            {"transactionIdentifier", transaction.transactionIdentifier},
            {"base64EncodedReceipt", transaction.receipt},
            {"quantity", transaction.quantity}};
}

std::string TransactionsPath()
{
    const std::string library = GetUserLibraryFolder();
    return library.empty() ? std::string() : library + "/StoreTransactions.json";
}

// Called with gStoreMutex held.
Json ReadSavedLocked()
{
    const Json saved = ReadServiceJsonFile(TransactionsPath());
    if (!saved.is_array() && !saved.is_discarded())
        WarnServiceFile(TransactionsPath(), "not an array; no transaction is kept");
    // The purchases a damaged file still names are not written over by the next one.
    if (!saved.is_array())
        KeepDamagedServiceStore(TransactionsPath());
    return saved.is_array() ? saved : Json::array();
}

// Finishes a waiting transaction: kept (unless restored), then answered. Called with gStoreMutex held.
void FinishLocked(const Transaction& transaction)
{
    const Json record = TransactionJson(transaction);
    if (!transaction.restored)
    {
        Json saved = ReadSavedLocked();
        saved.push_back(record);
        const std::string path = TransactionsPath();
        if (path.empty() || !WriteServiceFileAtomically(path, ServiceJsonText(saved)))
            fprintf(stderr, "Store: could not keep the transaction %s\n", transaction.transactionIdentifier.c_str());
    }
    PostStore("productPurchased", record.dump());
}

const Json* CatalogEntry(const Json& settings, const std::string& productIdentifier)
{
    const auto catalog = settings.find("products");
    if (catalog == settings.end() || !catalog->is_array())
        return nullptr;
    for (const Json& entry : *catalog)
    {
        if (MemberText(entry, "productIdentifier") == productIdentifier)
            return &entry;
    }
    return nullptr;
}

// The product's hosted content ("content": {"identifier", "version", "file"}) copied from the
// catalog's file into "<caches>/StoreDownloads/<transaction>/": reported active, then finished
// (with its file:// address) or failed.
void DownloadContent(const Json& entry, const Transaction& transaction)
{
    const auto content = entry.find("content");
    if (content == entry.end() || !content->is_object())
        return;
    const std::string source = MemberText(*content, "file");
    const std::string name = source.substr(source.find_last_of('/') + 1);
    Json download = {{"downloadState", 1},
                     {"contentLength", 0},
                     {"contentIdentifier", MemberText(*content, "identifier")},
                     {"contentVersion", MemberText(*content, "version")},
                     {"progress", 0.0},
                     {"timeRemaining", 0},
                     {"transaction", TransactionJson(transaction)}};
    PostStore("paymentQueueUpdatedDownloads", Json::array({download}).dump());
    std::string bytes, reason;
    // Content is copied in memory: a source past 1 GB (or not a file) fails its download.
    const bool read = ReadServiceFileBytes(source, bytes, size_t(1) << 30, reason) == kServiceFileRead;
    const std::string target = GetCachesPath() + "/StoreDownloads/" + transaction.transactionIdentifier + "/" + (name.empty() ? "content" : name);
    if (!read || name.empty() || !WriteServiceFileAtomically(target, bytes))
    {
        download["downloadState"] = 4;
        download["error"] = "The content " + source + " could not be downloaded.";
    }
    else
    {
        download["downloadState"] = 3;
        download["contentLength"] = bytes.size();
        download["contentURL"] = "file://" + target;
        download["progress"] = 1.0;
    }
    PostStore("paymentQueueUpdatedDownloads", Json::array({download}).dump());
}

void Validate(const std::string& receipt, const std::string* sharedSecret, bool isTestReceipt)
{
    const int status = ValidateLocalStoreReceipt(receipt, sharedSecret, isTestReceipt);
    if (status < 0)
    {
        PostStore("validateReceiptRawResponse", "");
        PostStore("validateReceiptFailed", kNoKey);
        return;
    }
    Json answer = {{"status", status}};
    if (status == 0)
    {
        Json purchase;
        ReadReceipt(SettingText(StoreSettings(), "receiptKey"), receipt, purchase);
        answer["receipt"] = purchase;
    }
    PostStore("validateReceiptRawResponse", answer.dump());
    PostStore("validateReceiptFinished", std::to_string(status));
}
} // namespace

void ResetLocalStore()
{
    GetWorker().WaitIdle(10000);
    std::lock_guard<std::mutex> lock(gStoreMutex);
    gStoreState = StoreState();
}

bool WaitForLocalStoreIdle(int timeoutMilliseconds)
{
    return GetWorker().WaitIdle(timeoutMilliseconds);
}

std::string GetLocalStoreTransactionsFile()
{
    return TransactionsPath();
}

int CheckLocalStoreReceiptSignature(const std::string& key, const std::string& base64Receipt)
{
    Json purchase;
    return key.empty() ? 21003 : ReadReceipt(key, base64Receipt, purchase);
}

int ValidateLocalStoreReceipt(const std::string& base64Receipt, const std::string* sharedSecret, bool isTestReceipt)
{
    const Json settings = StoreSettings();
    const std::string key = SettingText(settings, "receiptKey");
    if (key.empty())
        return -1;
    Json purchase;
    const int status = ReadReceipt(key, base64Receipt, purchase);
    if (status != 0)
        return status;
    if (sharedSecret != nullptr && *sharedSecret != SettingText(settings, "sharedSecret"))
        return 21004;
    const bool sandbox = MemberText(purchase, "environment") == "Sandbox";
    if (sandbox && !isTestReceipt)
        return 21007;
    if (!sandbox && isTestReceipt)
        return 21008;
    return 0;
}

bool _storeKitCanMakePayments()
{
    return SettingBool(StoreSettings(), "canMakePayments", true);
}

void _storeKitRequestProductData(const char* productIdentifiers)
{
    std::vector<std::string> wanted;
    std::stringstream stream(ServiceText(productIdentifiers));
    std::string id;
    while (std::getline(stream, id, ','))
    {
        id = Trim(id);
        if (!id.empty() && std::find(wanted.begin(), wanted.end(), id) == wanted.end())
            wanted.push_back(id);
    }
    GetWorker().Post([wanted] {
        const Json settings = StoreSettings();
        const auto catalog = settings.find("products");
        if (catalog == settings.end() || !catalog->is_array())
        {
            PostStore("productsRequestDidFail", "Unknown Error");
            return;
        }
        std::vector<Json> found;
        for (const std::string& want : wanted)
        {
            bool known = false;
            for (const Json& entry : *catalog)
            {
                if (MemberText(entry, "productIdentifier") != want)
                    continue;
                const ServiceFields fields(entry, GetServiceSettingsFile(), "store.products");
                Json product = Json::object();
                for (const char* key : {"productIdentifier", "localizedTitle", "localizedDescription", "currencySymbol", "currencyCode"})
                    product[key] = fields.Text(key);
                const auto price = entry.find("price");
                if (price != entry.end() && price->is_number())
                    product["price"] = *price;
                else
                    product["price"] = int(fields.Number("price", 0.0));
                std::ostringstream formatted;
                formatted << product["currencySymbol"].get<std::string>() << product["price"].dump();
                product["formattedPrice"] = fields.Text("formattedPrice", formatted.str());
                found.push_back(product);
                known = true;
                break;
            }
            if (!known)
                fprintf(stderr, "Store: the product %s is not in the catalog\n", LoggedServiceText(want).c_str());
        }
        {
            std::lock_guard<std::mutex> lock(gStoreMutex);
            gStoreState.productsReceived = true;
            gStoreState.products = found;
        }
        PostStore("productsReceived", Json(found).dump());
    });
}

void _storeKitPurchaseProduct(const char* productIdentifier, int quantity)
{
    const std::string id = ServiceText(productIdentifier);
    {
        std::lock_guard<std::mutex> lock(gStoreMutex);
        if (!gStoreState.productsReceived)
        {
            GetWorker().Post([] { PostStore("productPurchaseFailed", kNotReceived); });
            return;
        }
        const bool known = std::any_of(gStoreState.products.begin(), gStoreState.products.end(),
                                       [&id](const Json& product) { return MemberText(product, "productIdentifier") == id; });
        if (!known)
        {
            GetWorker().Post([] { PostStore("productPurchaseFailed", "cannot find product"); });
            return;
        }
    }
    GetWorker().Post([id, quantity] {
        const Json settings = StoreSettings();
        // The platform's error codes: 2 the user cancelled, 3 the payment is invalid.
        int errorCode = 0;
        std::string error;
        const std::string key = SettingText(settings, "receiptKey");
        if (!SettingBool(settings, "canMakePayments", true))
        {
            errorCode = 0;
            error = "Payments are not allowed on this device.";
        }
        else if (!SettingBool(settings, "approvePurchases", false))
        {
            errorCode = kPaymentCancelled;
            error = "Cannot connect to the store: the purchase was cancelled.";
        }
        else if (quantity < 1 || quantity > kMaxQuantity)
        {
            errorCode = kPaymentInvalid;
            error = "The quantity must be between 1 and " + std::to_string(kMaxQuantity) + ".";
        }
        else if (key.empty())
        {
            error = kNoKey;
        }
        if (!error.empty())
        {
            PostStore(errorCode == kPaymentCancelled ? "productPurchaseCancelled" : "productPurchaseFailed", error);
            return;
        }
        Transaction transaction;
        transaction.productIdentifier = id;
        transaction.transactionIdentifier = "1000000" + RandomDigits(9);
        transaction.quantity = quantity;
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        transaction.receipt = MakeReceipt(key, {{"product_id", id},
                                                {"quantity", quantity},
                                                {"transaction_id", transaction.transactionIdentifier},
                                                {"purchase_date_ms", now},
                                                {"environment", SettingBool(settings, "sandbox", false) ? "Sandbox" : "Production"}});
        {
            std::lock_guard<std::mutex> lock(gStoreMutex);
            gStoreState.waiting.push_back(transaction);
        }
        PostStore("productPurchaseAwaitingConfirmation", TransactionJson(transaction).dump());
        if (const Json* entry = CatalogEntry(settings, id))
            DownloadContent(*entry, transaction);
    });
}

void _storeKitFinishPendingTransactions()
{
    GetWorker().Post([] {
        std::lock_guard<std::mutex> lock(gStoreMutex);
        std::vector<Transaction> waiting;
        waiting.swap(gStoreState.waiting);
        for (const Transaction& transaction : waiting)
            FinishLocked(transaction);
    });
}

void _storeKitFinishPendingTransaction(const char* transactionIdentifier)
{
    const std::string id = ServiceText(transactionIdentifier);
    GetWorker().Post([id] {
        std::lock_guard<std::mutex> lock(gStoreMutex);
        auto found = std::find_if(gStoreState.waiting.begin(), gStoreState.waiting.end(),
                                  [&id](const Transaction& transaction) { return transaction.transactionIdentifier == id; });
        if (found == gStoreState.waiting.end())
            return;
        const Transaction transaction = *found;
        gStoreState.waiting.erase(found);
        FinishLocked(transaction);
    });
}

void _storeKitRestoreCompletedTransactions()
{
    GetWorker().Post([] {
        const std::string key = SettingText(StoreSettings(), "receiptKey");
        if (key.empty())
        {
            PostStore("restoreCompletedTransactionsFailed", kNoKey);
            return;
        }
        std::vector<Transaction> restored;
        {
            std::lock_guard<std::mutex> lock(gStoreMutex);
            const Json saved = ReadSavedLocked();
            for (size_t i = 0; i < saved.size(); ++i)
            {
                // The kept file is the user's: only what its signed receipt says comes back.
                const std::string receipt = MemberText(saved[i], "base64EncodedReceipt");
                Json purchase;
                const std::string product = MemberText(saved[i], "productIdentifier");
                if (ReadReceipt(key, receipt, purchase) != 0 || MemberText(purchase, "product_id") != product || product.empty())
                {
                    WarnServiceFile(TransactionsPath(), "the transaction [" + std::to_string(i) + "] has no valid receipt; it is not restored");
                    continue;
                }
                const int quantity = ServiceFields(purchase, TransactionsPath()).Int("quantity", 1);
                Transaction transaction;
                transaction.productIdentifier = product;
                transaction.transactionIdentifier = "1000000" + RandomDigits(9);
                transaction.receipt = receipt;
                transaction.quantity = std::max(1, std::min(kMaxQuantity, quantity));
                transaction.restored = true;
                restored.push_back(transaction);
                gStoreState.waiting.push_back(transaction);
            }
        }
        for (const Transaction& transaction : restored)
            PostStore("productPurchaseAwaitingConfirmation", TransactionJson(transaction).dump());
        PostStore("restoreCompletedTransactionsFinished", "");
    });
}

void _storeKitValidateReceipt(const char* base64EncodedReceipt, bool isTestReceipt)
{
    const std::string receipt = ServiceText(base64EncodedReceipt);
    GetWorker().Post([receipt, isTestReceipt] { Validate(receipt, nullptr, isTestReceipt); });
}

void _storeKitValidateAutoRenewableReceipt(const char* base64EncodedReceipt, const char* sharedSecret, bool isTestReceipt)
{
    const std::string receipt = ServiceText(base64EncodedReceipt);
    const std::string secret = ServiceText(sharedSecret);
    GetWorker().Post([receipt, secret, isTestReceipt] { Validate(receipt, &secret, isTestReceipt); });
}

char* _storeKitGetAllSavedTransactions()
{
    std::lock_guard<std::mutex> lock(gStoreMutex);
    return CopyServiceText(ReadSavedLocked().dump());
}

void _storeKitDisplayStoreWithProductId(const char* productId)
{
    const std::string id = ServiceText(productId);
    if (id.empty())
    {
        fprintf(stderr, "Store: no product page without a product identifier\n");
        return;
    }
    LocalScreen screen;
    screen.kind = "storePage";
    screen.title = id;
    screen.message = "The store's page of the product " + id;
    screen.buttons = {"Done"};
    // Closing the page answers nobody.
    screen.answered = [](size_t, const std::vector<std::string>&) {};
    PresentLocalScreen(std::move(screen));
}
