using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;

// The platform's hosted-content download states.
public enum StoreKitDownloadState
{
    Waiting = 0,
    Active = 1,
    Paused = 2,
    Finished = 3,
    Failed = 4,
    Cancelled = 5,
}

// How the store records read a decoded JSON object: every value through its text form (a number
// in its general form, 0.99 stays 0.99, 1 gives 1); a missing key leaves the default. A JSON null
// raises a null-reference error, a number text that does not parse a format error. Main thread.
static class StoreKitFields
{
    public static string Text(IDictionary fields, string key)
    {
        if (!fields.Contains(key))
            return null;
        object value = fields[key];
        if (value == null)
            throw new NullReferenceException("the store record's \"" + key + "\" is null");
        if (value is double)
            return ((double)value).ToString(CultureInfo.InvariantCulture);
        return Convert.ToString(value, CultureInfo.InvariantCulture);
    }

    public static int Int32(IDictionary fields, string key)
    {
        string text = Text(fields, key);
        return text == null ? 0 : int.Parse(text, NumberStyles.Integer, CultureInfo.InvariantCulture);
    }

    public static float Single(IDictionary fields, string key)
    {
        string text = Text(fields, key);
        return text == null ? 0f : float.Parse(text, NumberStyles.Float, CultureInfo.InvariantCulture);
    }

    public static double Double(IDictionary fields, string key)
    {
        string text = Text(fields, key);
        return text == null ? 0.0 : double.Parse(text, NumberStyles.Float, CultureInfo.InvariantCulture);
    }

    // Null when the text is not a JSON array.
    public static List<T> FromArray<T>(string json, Func<IDictionary, T> make)
    {
        List<object> entries = JsonHelpers.ParseList(json);
        if (entries == null)
            return null;
        List<T> records = new List<T>(entries.Count);
        foreach (object entry in entries)
            records.Add(make((IDictionary)entry));
        return records;
    }
}

public class StoreKitProduct
{
    public string productIdentifier;
    public string localizedTitle;
    public string localizedDescription;
    public string price;
    public string currencySymbol;
    public string currencyCode;
    public string formattedPrice;

    // A text that is not a JSON array fails with a null-reference error.
    public static List<StoreKitProduct> ProductsFromJson(string json)
    {
        List<StoreKitProduct> products = StoreKitFields.FromArray(json, ProductFromDictionary);
        if (products == null)
            throw new NullReferenceException("the product list is not a JSON array");
        return products;
    }

    public static StoreKitProduct ProductFromDictionary(IDictionary fields)
    {
        StoreKitProduct product = new StoreKitProduct();
        product.productIdentifier = StoreKitFields.Text(fields, "productIdentifier");
        product.localizedTitle = StoreKitFields.Text(fields, "localizedTitle");
        product.localizedDescription = StoreKitFields.Text(fields, "localizedDescription");
        product.price = StoreKitFields.Text(fields, "price");
        product.currencySymbol = StoreKitFields.Text(fields, "currencySymbol");
        product.currencyCode = StoreKitFields.Text(fields, "currencyCode");
        product.formattedPrice = StoreKitFields.Text(fields, "formattedPrice");
        return product;
    }

    public override string ToString()
    {
        return string.Format("<StoreKitProduct> productIdentifier: {0}, localizedTitle: {1}, localizedDescription: {2}, price: {3}, currencySymbol: {4}, formattedPrice: {5}, currencyCode: {6}",
                             productIdentifier, localizedTitle, localizedDescription, price, currencySymbol, formattedPrice, currencyCode);
    }
}

public class StoreKitTransaction
{
    public string productIdentifier;
    public string transactionIdentifier;
    public string base64EncodedReceipt;
    public int quantity;

    // An empty list when the text is not a JSON array.
    public static List<StoreKitTransaction> TransactionsFromJson(string json)
    {
        return StoreKitFields.FromArray(json, TransactionFromDictionary) ?? new List<StoreKitTransaction>();
    }

    // A record with every field at its default when the text is not a JSON object.
    public static StoreKitTransaction TransactionFromJson(string json)
    {
        IDictionary fields = JsonHelpers.ParseDictionary(json);
        return fields == null ? new StoreKitTransaction() : TransactionFromDictionary(fields);
    }

    public static StoreKitTransaction TransactionFromDictionary(IDictionary fields)
    {
        StoreKitTransaction transaction = new StoreKitTransaction();
        transaction.productIdentifier = StoreKitFields.Text(fields, "productIdentifier");
        transaction.transactionIdentifier = StoreKitFields.Text(fields, "transactionIdentifier");
        transaction.base64EncodedReceipt = StoreKitFields.Text(fields, "base64EncodedReceipt");
        transaction.quantity = StoreKitFields.Int32(fields, "quantity");
        return transaction;
    }

    public override string ToString()
    {
        return string.Format("<StoreKitTransaction> productIdentifier: {0}, quantity: {1}, transactionIdentifier: {2}",
                             productIdentifier, quantity, transactionIdentifier);
    }
}

public class StoreKitDownload
{
    public StoreKitDownloadState downloadState;
    public double contentLength;
    public string contentIdentifier;
    public string contentURL;
    public string contentVersion;
    public string error;
    public float progress;
    public double timeRemaining;
    public StoreKitTransaction transaction;

    // An empty list when the text is not a JSON array.
    public static List<StoreKitDownload> DownloadsFromJson(string json)
    {
        return StoreKitFields.FromArray(json, DownloadFromDictionary) ?? new List<StoreKitDownload>();
    }

    public static StoreKitDownload DownloadFromDictionary(IDictionary fields)
    {
        StoreKitDownload download = new StoreKitDownload();
        download.downloadState = (StoreKitDownloadState)StoreKitFields.Int32(fields, "downloadState");
        download.contentLength = StoreKitFields.Double(fields, "contentLength");
        download.contentIdentifier = StoreKitFields.Text(fields, "contentIdentifier");
        download.contentURL = StoreKitFields.Text(fields, "contentURL");
        download.contentVersion = StoreKitFields.Text(fields, "contentVersion");
        download.error = StoreKitFields.Text(fields, "error");
        download.progress = StoreKitFields.Single(fields, "progress");
        download.timeRemaining = StoreKitFields.Double(fields, "timeRemaining");
        if (fields.Contains("transaction"))
        {
            IDictionary nested = fields["transaction"] as IDictionary;
            if (nested == null)
                throw new NullReferenceException("the download's \"transaction\" is not an object");
            download.transaction = StoreKitTransaction.TransactionFromDictionary(nested);
        }
        return download;
    }

    public override string ToString()
    {
        return string.Format("<StoreKitDownload> downloadState: {0}, contentLength: {1}, contentIdentifier: {2}, contentURL: {3}, contentVersion: {4}, error: {5}, progress: {6}, transaction: {7}",
                             downloadState, contentLength, contentIdentifier, contentURL, contentVersion, error, progress, transaction);
    }
}
