using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Text;

namespace IlvarEngine
{
    // The fields of a POST: sent URL-encoded while they are plain text, as a multipart form once
    // binary data is added.
    public sealed class WWWForm
    {
        private List<byte[]> m_Data;
        private List<string> m_FieldNames;
        private List<string> m_FileNames;
        private List<string> m_Types;
        private byte[] m_Boundary;
        private bool m_ContainsFiles;

        private static readonly byte[] kPngSignature = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };

        public WWWForm()
        {
            m_Data = new List<byte[]>();
            m_FieldNames = new List<string>();
            m_FileNames = new List<string>();
            m_Types = new List<string>();
            // 40 letters and digits, each equally likely: 48..109 mapped past the gaps after '9' and 'Z'.
            m_Boundary = new byte[40];
            for (int i = 0; i < 40; i++)
            {
                int n = Random.Range(48, 110);
                if (n > 57)
                    n += 7;
                if (n > 90)
                    n += 6;
                m_Boundary[i] = (byte)n;
            }
        }

        public void AddField(string fieldName, string value)
        {
            AddField(fieldName, value, Encoding.UTF8);
        }

        public void AddField(string fieldName, string value, Encoding e)
        {
            m_FieldNames.Add(fieldName);
            m_FileNames.Add(null);
            m_Data.Add(e.GetBytes(value));
            m_Types.Add("text/plain; charset=\"" + e.WebName + "\"");
        }

        public void AddField(string fieldName, int i)
        {
            AddField(fieldName, i.ToString(System.Globalization.CultureInfo.InvariantCulture));
        }

        public void AddBinaryData(string fieldName, byte[] contents)
        {
            AddBinaryData(fieldName, contents, null, null);
        }

        public void AddBinaryData(string fieldName, byte[] contents, string fileName)
        {
            AddBinaryData(fieldName, contents, fileName, null);
        }

        public void AddBinaryData(string fieldName, byte[] contents, string fileName, string mimeType)
        {
            m_ContainsFiles = true;
            bool isPng = contents.Length > 8;
            for (int i = 0; isPng && i < kPngSignature.Length; i++)
                isPng = contents[i] == kPngSignature[i];
            if (fileName == null)
                fileName = fieldName + (isPng ? ".png" : ".dat");
            if (mimeType == null)
                mimeType = isPng ? "image/png" : "application/octet-stream";
            m_FieldNames.Add(fieldName);
            m_FileNames.Add(fileName);
            m_Data.Add(contents);
            m_Types.Add(mimeType);
        }

        public Hashtable headers
        {
            get
            {
                Hashtable table = new Hashtable();
                if (m_ContainsFiles)
                    table["Content-Type"] = "multipart/form-data; boundary=\"" + Encoding.UTF8.GetString(m_Boundary, 0, m_Boundary.Length) + "\"";
                else
                    table["Content-Type"] = "application/x-www-form-urlencoded";
                return table;
            }
        }

        public byte[] data
        {
            get
            {
                using (MemoryStream body = new MemoryStream(1024))
                {
                    if (m_ContainsFiles)
                        WriteMultipart(body);
                    else
                        WriteUrlEncoded(body);
                    return body.ToArray();
                }
            }
        }

        private void WriteUrlEncoded(MemoryStream body)
        {
            byte[] ampersand = WWW.DefaultEncoding.GetBytes("&");
            byte[] equals = WWW.DefaultEncoding.GetBytes("=");
            for (int i = 0; i < m_Data.Count; i++)
            {
                if (i > 0)
                    Write(body, ampersand);
                Write(body, WWWTranscoder.URLEncode(Encoding.UTF8.GetBytes(m_FieldNames[i])));
                Write(body, equals);
                Write(body, WWWTranscoder.URLEncode(m_Data[i]));
            }
        }

        private void WriteMultipart(MemoryStream body)
        {
            byte[] dDash = WWW.DefaultEncoding.GetBytes("--");
            byte[] crlf = WWW.DefaultEncoding.GetBytes("\r\n");
            byte[] contentTypeLabel = WWW.DefaultEncoding.GetBytes("Content-Type: ");
            byte[] dispositionLabel = WWW.DefaultEncoding.GetBytes("content-disposition: form-data; name=\"");
            byte[] fileNameLabel = WWW.DefaultEncoding.GetBytes("; filename=\"");
            byte[] quote = WWW.DefaultEncoding.GetBytes("\"");
            for (int i = 0; i < m_Data.Count; i++)
            {
                Write(body, crlf);
                Write(body, dDash);
                Write(body, m_Boundary);
                Write(body, crlf);
                Write(body, contentTypeLabel);
                Write(body, Encoding.UTF8.GetBytes(m_Types[i]));
                Write(body, crlf);
                Write(body, dispositionLabel);
                Write(body, EncodedName(m_FieldNames[i]));
                Write(body, quote);
                if (m_FileNames[i] != null)
                {
                    Write(body, fileNameLabel);
                    Write(body, EncodedName(m_FileNames[i]));
                    Write(body, quote);
                }
                Write(body, crlf);
                Write(body, crlf);
                Write(body, m_Data[i]);
            }
            Write(body, crlf);
            Write(body, dDash);
            Write(body, m_Boundary);
            Write(body, dDash);
            Write(body, crlf);
        }

        // Plain printable ASCII goes as it is; anything else, and anything that would end the quoted
        // parameter or read as an encoded word, goes as an encoded word.
        private static byte[] EncodedName(string name)
        {
            bool plain = WWWTranscoder.AllPrintableAscii(name) && name.IndexOf("=?") < 0 && name.IndexOf('"') < 0 && name.IndexOf('\\') < 0;
            if (plain)
                return Encoding.UTF8.GetBytes(name);
            return Encoding.UTF8.GetBytes("=?" + Encoding.UTF8.HeaderName + "?Q?" + WWWTranscoder.QuotedPrintableEncode(name, Encoding.UTF8) + "?=");
        }

        private static void Write(MemoryStream body, byte[] bytes)
        {
            body.Write(bytes, 0, bytes.Length);
        }
    }
}
