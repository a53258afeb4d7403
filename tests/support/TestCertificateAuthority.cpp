/*
 * Makes a small certificate chain with OpenSSL and hands it out as PEM text and one CA file. The
 * constructor does all the work in a fixed order: two P-256 keys, the self-signed CA certificate,
 * then the server certificate issued under it. A step that is checked and fails returns early with
 * ok_ still false; ok_ turns true only at the very end. The test's data folder must exist by then,
 * since the CA file is created inside it.
 */
#include "tests/support/TestCertificateAuthority.h"

#include "tests/support/TempHome.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>

namespace brixtest {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// The context tells OpenSSL which certificates the value text refers to: "hash" is computed from
// the certificate's own public key, and "keyid:always" is taken from the issuer's subject key
// identifier. So the public key must be set first, and the CA needs its identifier before the
// server certificate is extended. X509_add_ext stores a copy, which is why the extension is freed
// on success and failure alike.
bool addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) {
        return false;
    }
    bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

Certificate makeCertificate(EVP_PKEY* key, const char* commonName, long serial) {
    Certificate certificate(X509_new(), X509_free);
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Starting an hour back keeps the certificate valid for a clock that runs slightly behind; it
    // ends 604800 seconds (seven days) from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 7L * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return certificate;
}

std::string pem(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // The data pointer leads into the BIO's own buffer, so the text is copied out before the BIO
    // is freed.
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

std::string pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

} // namespace

TestCertificateAuthority::TestCertificateAuthority() {
    Key caKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Key serverKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!caKey || !serverKey) {
        return;
    }
    Certificate ca = makeCertificate(caKey.get(), "Brix Test Authority", 1);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    // The signature covers the extensions, so signing comes last in the chain; X509_sign answers
    // the signature's length, or 0 on failure.
    if (!addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) {
        return;
    }
    Certificate server = makeCertificate(serverKey.get(), "127.0.0.1", 2);
    // A client finds the issuer by name, so this must equal the CA's subject exactly.
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    if (!addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
        !addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
        !addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
        X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0) {
        return;
    }
    // Each authority its own file: a second one must not replace the first one's trust.
    static int made = 0;
    caFile_ = homePath("test-authority-" + std::to_string(++made) + ".pem");
    std::ofstream out(caFile_, std::ios::binary);
    out << pem(ca.get());
    if (!out) {
        return;
    }
    serverCertificatePem_ = pem(server.get());
    serverKeyPem_ = pem(serverKey.get());
    ok_ = true;
}

} // namespace brixtest
