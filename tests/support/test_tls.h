#pragma once

#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace pellix::testing {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A server certificate and its private key.
struct IssuedCertificate {
    X509Ptr certificate;
    PkeyPtr key;
};

// A certificate authority made in memory when a test first needs it; it lives for the process and
// exists nowhere else, so only clients that are told to trust it accept the servers it signs for.
class TestCertificateAuthority {
  public:
    static const TestCertificateAuthority& shared();

    // The CA certificate in PEM form, to be trusted by the clients under test.
    const std::string& certificate_pem() const { return pem_; }

    // A fresh P-256 key with a certificate for `dns_names` (subject alternative names), valid from
    // an hour ago for a day.
    IssuedCertificate issue(const std::vector<std::string>& dns_names) const;

    // Another authority of the same shape, trusted by nobody.
    static TestCertificateAuthority make_untrusted();

  private:
    TestCertificateAuthority();

    X509Ptr certificate_;
    PkeyPtr key_;
    std::string pem_;
};

}  // namespace pellix::testing
