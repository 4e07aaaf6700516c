// SPDX-License-Identifier: MIT
#include "support/test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace vt::test {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Turns a failed OpenSSL or file call into an exception that names the step, so a CA that could
// not be completed never reaches a test.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: cannot ") + what);
}

Key new_key() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  check(key != nullptr, "make a key");
  return key;
}

// `value` is in OpenSSL's configuration syntax. The context names both certificates because "hash"
// is computed from the subject's key and "keyid" is read from the issuer, so the subject needs its
// public key first.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "make an extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// The result has no issuer, extensions or signature yet; the caller adds them in that order.
Cert new_cert(EVP_PKEY* key, const std::string& common_name, long serial) {
  Cert cert(X509_new(), X509_free);
  // Versions count from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, so a clock slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  return cert;
}

template <typename Write>
void write_pem(const std::filesystem::path& path, Write write) {
  FILE* file = std::fopen(path.c_str(), "w");
  check(file != nullptr, "open a PEM file");
  const bool ok = write(file) == 1;
  // Closed before the check, which may throw.
  std::fclose(file);
  check(ok, "write a PEM file");
}

}  // namespace

TestCa::TestCa(const std::string& name) : dir_(std::make_shared<TempDir>("vt-test-ca")) {
  // Shared by all CAs of the process: the first takes 1001 and its server certificate 1002, the
  // next CA 1003.
  static long serial = 1000;
  const Key ca_key = new_key();
  const Cert ca = new_cert(ca_key.get(), name, ++serial);
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  // Signed last, as the signature covers every field above; X509_sign returns the signature's
  // length, or 0 on failure.
  check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "sign the CA");

  const Key server_key = new_key();
  const Cert server = new_cert(server_key.get(), "127.0.0.1", ++serial);
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  add_extension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  // Copies the CA's subject key identifier, so that must already be set.
  add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0, "sign the server certificate");

  write_pem(ca_file(), [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
  write_pem(server_cert_file(), [&](FILE* f) { return PEM_write_X509(f, server.get()); });
  // No cipher is given, so the key is written unencrypted. The CA's own key is never written.
  write_pem(server_key_file(), [&](FILE* f) {
    return PEM_write_PrivateKey(f, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
}

const TestCa& TestCa::shared() {
  static const TestCa ca;
  return ca;
}

}  // namespace vt::test
