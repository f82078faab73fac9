using System;
using System.Collections;
using System.Globalization;

// One file of the iCloud document store, as the plugin's document query reports it.
public class iCloudDocument
{
    static readonly DateTime s_Epoch = new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc);

    public string FileName;
    public bool IsDownloaded;
    // UTC.
    public DateTime ContentChangedDate;

    public iCloudDocument()
    {
    }

    // Each field is read only when its member is present.
    public iCloudDocument(IDictionary entry)
    {
        if (entry.Contains("filename"))
            FileName = Convert.ToString(entry["filename"], CultureInfo.InvariantCulture);
        if (entry.Contains("isDownloaded"))
            IsDownloaded = bool.Parse(Convert.ToString(entry["isDownloaded"], CultureInfo.InvariantCulture));
        if (entry.Contains("contentChangedDate"))
            ContentChangedDate = s_Epoch.AddSeconds(double.Parse(Convert.ToString(entry["contentChangedDate"], CultureInfo.InvariantCulture),
                                                                 NumberStyles.Float, CultureInfo.InvariantCulture));
    }

    public override string ToString()
    {
        return string.Format(CultureInfo.InvariantCulture, "<iCloudDocument> fileName: {0}, isDownloaded: {1}, contentChangedDate: {2:yyyy-MM-dd HH:mm:ss}",
                             FileName, IsDownloaded, ContentChangedDate);
    }
}
