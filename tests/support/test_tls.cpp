/*
 * Makes a self-signed authority with OpenSSL and uses its key to sign server certificates, all in
 * memory. Both kinds go through the same steps: generate a key, fill in the basic fields, add the
 * extensions, then sign. Signing comes last because the signature covers everything before it, and
 * a later change would invalidate it. Any failed requirement throws, so a test stops at the step
 * that went wrong.
 */
#include "support/test_tls.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace pellix::testing {

namespace {

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

PkeyPtr make_key() {
    PkeyPtr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    // The context gives OpenSSL the subject and issuer certificates, from which it works out
    // values such as "hash" and "keyid:always".
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    require(ext != nullptr, "extension");
    require(X509_add_ext(cert, ext, -1) == 1, "add extension");
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

X509Ptr make_certificate(EVP_PKEY* subject_key, const std::string& common_name, X509* issuer) {
    X509Ptr cert(X509_new());
    require(cert != nullptr, "allocation");
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    require(X509_set_version(cert.get(), 2) == 1, "version");
    unsigned char serial[16];
    require(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clears the top bit so the serial encodes as a positive number without an extra leading byte;
    // a first byte of 0x9C becomes 0x1C.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    require(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())) != nullptr,
            "serial");
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    // This points into the certificate, so the entries added below change it directly.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Pellix tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    // Without an issuer the certificate names itself, which makes it self-signed. The name is
    // copied, so its entries must be complete by now.
    require(X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) == 1, "issuer");
    require(X509_set_pubkey(cert.get(), subject_key) == 1, "public key");
    return cert;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority() {
    key_ = make_key();
    certificate_ = make_certificate(key_.get(), "Pellix Test CA", nullptr);
    X509* ca = certificate_.get();
    add_extension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The hash is taken from the public key set in make_certificate. issue() needs this extension,
    // since "keyid:always" copies it from the authority and fails without it.
    add_extension(ca, ca, NID_subject_key_identifier, "hash");
    require(X509_sign(ca, key_.get(), EVP_sha256()) > 0, "signing the authority");

    BIO* bio = BIO_new(BIO_s_mem());
    require(bio != nullptr && PEM_write_bio_X509(bio, ca) == 1, "PEM");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied out before it is freed.
    pem_.assign(data, static_cast<std::size_t>(length));
    BIO_free(bio);
}

const TestCertificateAuthority& TestCertificateAuthority::shared() {
    // Built on the first call, and only once even if several threads arrive together.
    static const TestCertificateAuthority authority;
    return authority;
}

TestCertificateAuthority TestCertificateAuthority::make_untrusted() {
    return TestCertificateAuthority();
}

IssuedCertificate TestCertificateAuthority::issue(const std::vector<std::string>& dns_names) const {
    // The first name becomes the common name below, so the list must not be empty.
    require(!dns_names.empty(), "no names");
    IssuedCertificate issued;
    issued.key = make_key();
    issued.certificate = make_certificate(issued.key.get(), dns_names.front(), certificate_.get());
    X509* cert = issued.certificate.get();
    std::string names;
    // The names "a.test" and "b.test" become "DNS:a.test,DNS:b.test".
    for (const auto& name : dns_names)
        names += (names.empty() ? "DNS:" : ",DNS:") + name;
    add_extension(cert, certificate_.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, certificate_.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(cert, certificate_.get(), NID_ext_key_usage, "serverAuth");
    add_extension(cert, certificate_.get(), NID_subject_alt_name, names);
    add_extension(cert, certificate_.get(), NID_authority_key_identifier, "keyid:always");
    require(X509_sign(cert, key_.get(), EVP_sha256()) > 0, "signing the server certificate");
    return issued;
}

}  // namespace pellix::testing
