// The functions of libcrypto that the engine uses, under their own names and signatures in the
// namespace `crypto`, the library opened by the first call of any of them (any thread). The player's
// start up to its first frame signs, hashes and encrypts nothing: it no longer maps and relocates the
// library (some 120 written pages) before main.
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace crypto
{
// The library's function of that name. A library or function that cannot be had stops the process
// with a message naming it: the library is part of the installation, and no caller has a way on
// without it (its random bytes, proofs and keys).
void* LibraryFunction(const char* name);

// Each forwarder resolves its function once, at its first call.
#define ILVAR_CRYPTO_FUNCTION(name)                                                                \
    template <typename... Arguments>                                                               \
    inline auto name(Arguments... arguments) -> decltype(::name(arguments...))                     \
    {                                                                                              \
        static const auto function = reinterpret_cast<decltype(&::name)>(LibraryFunction(#name)); \
        return function(arguments...);                                                             \
    }

ILVAR_CRYPTO_FUNCTION(CRYPTO_memcmp)
ILVAR_CRYPTO_FUNCTION(OPENSSL_cleanse)
ILVAR_CRYPTO_FUNCTION(RAND_bytes)
ILVAR_CRYPTO_FUNCTION(HMAC)
ILVAR_CRYPTO_FUNCTION(EVP_sha1)
ILVAR_CRYPTO_FUNCTION(EVP_sha256)
ILVAR_CRYPTO_FUNCTION(EVP_Digest)
ILVAR_CRYPTO_FUNCTION(EVP_EncodeBlock)
ILVAR_CRYPTO_FUNCTION(EVP_DecodeBlock)
ILVAR_CRYPTO_FUNCTION(EVP_aes_256_gcm)
ILVAR_CRYPTO_FUNCTION(EVP_CIPHER_CTX_new)
ILVAR_CRYPTO_FUNCTION(EVP_CIPHER_CTX_free)
ILVAR_CRYPTO_FUNCTION(EVP_CIPHER_CTX_ctrl)
ILVAR_CRYPTO_FUNCTION(EVP_EncryptInit_ex)
ILVAR_CRYPTO_FUNCTION(EVP_EncryptUpdate)
ILVAR_CRYPTO_FUNCTION(EVP_EncryptFinal_ex)
ILVAR_CRYPTO_FUNCTION(EVP_DecryptInit_ex)
ILVAR_CRYPTO_FUNCTION(EVP_DecryptUpdate)
ILVAR_CRYPTO_FUNCTION(EVP_DecryptFinal_ex)
ILVAR_CRYPTO_FUNCTION(EVP_PKEY_CTX_new)
ILVAR_CRYPTO_FUNCTION(EVP_PKEY_CTX_new_id)
ILVAR_CRYPTO_FUNCTION(EVP_PKEY_CTX_free)
ILVAR_CRYPTO_FUNCTION(EVP_PKEY_keygen_init)
ILVAR_CRYPTO_FUNCTION(EVP_PKEY_keygen)
ILVAR_CRYPTO_FUNCTION(EVP_PKEY_get_raw_public_key)
ILVAR_CRYPTO_FUNCTION(EVP_PKEY_new_raw_public_key)
ILVAR_CRYPTO_FUNCTION(EVP_PKEY_derive_init)
ILVAR_CRYPTO_FUNCTION(EVP_PKEY_derive_set_peer)
ILVAR_CRYPTO_FUNCTION(EVP_PKEY_derive)
ILVAR_CRYPTO_FUNCTION(EVP_PKEY_free)

#undef ILVAR_CRYPTO_FUNCTION
} // namespace crypto
