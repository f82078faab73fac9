using System;
using System.Security.Cryptography;
using Mono.Security.Cryptography;

namespace IlvarEngine
{
    // Checks data against an RSA signature (PKCS #1) made over its MD5 or SHA-1 hash. The public
    // key is a key blob of the platform's crypto API.
    internal sealed class SignatureChecker
    {
        private static readonly SignatureChecker s_Instance;

        static SignatureChecker()
        {
            s_Instance = new SignatureChecker();
        }

        private SignatureChecker() {}

        public static SignatureChecker instance
        {
            get { return s_Instance; }
        }

        // False for a signature that does not verify or a key blob that cannot be read.
        public bool Verify(byte[] data, byte[] signature, byte[] publicKeyBlob, bool useSHA1)
        {
            CheckArguments(data, signature, publicKeyBlob);
            try
            {
                RSA key = CryptoConvert.FromCapiPublicKeyBlob(publicKeyBlob);
                HashAlgorithm hash = useSHA1 ? (HashAlgorithm)SHA1.Create() : MD5.Create();
                byte[] digest = hash.ComputeHash(data);
                RSAPKCS1SignatureDeformatter deformatter = new RSAPKCS1SignatureDeformatter(key);
                deformatter.SetHashAlgorithm(useSHA1 ? "SHA1" : "MD5");
                return deformatter.VerifySignature(digest, signature);
            }
            catch (CryptographicException)
            {
                return false;
            }
        }

        public void CheckArguments(byte[] data, byte[] signature, byte[] publicKeyBlob)
        {
            if (data == null)
                throw new ArgumentNullException("data", "No data to check.");
            if (signature == null || signature.Length == 0)
                throw new ArgumentException(string.Format("No signature for {0} bytes of data.", data.Length), "signature");
            if (publicKeyBlob == null || publicKeyBlob.Length == 0)
                throw new ArgumentException("No public key.", "publicKeyBlob");
        }

        // The checker works on every platform of this player.
        public bool IsSupported()
        {
            return true;
        }

        // Any key is accepted; no key is pinned in this player.
        public bool IsKeyAccepted(byte[] publicKeyBlob)
        {
            return true;
        }
    }
}
