#pragma once
// A certificate authority made by the test with OpenSSL: a key and a self-signed CA certificate, and a server
// certificate for 127.0.0.1 and localhost signed by it. The CA certificate is written as a PEM file into the
// test's data folder, for the client to trust.

#include <string>

namespace brixtest {

class TestCertificateAuthority {
public:
    TestCertificateAuthority();

    // False when OpenSSL could not make the certificates (the test should fail on it).
    bool ok() const { return ok_; }
    // The CA certificate's PEM file.
    const std::string& caFile() const { return caFile_; }
    const std::string& serverCertificatePem() const { return serverCertificatePem_; }
    const std::string& serverKeyPem() const { return serverKeyPem_; }

private:
    bool ok_ = false;
    std::string caFile_;
    std::string serverCertificatePem_;
    std::string serverKeyPem_;
};

} // namespace brixtest
