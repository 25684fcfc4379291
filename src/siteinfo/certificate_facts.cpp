/*
 * Reads names, fingerprint and validity times out of a parsed certificate as plain strings and
 * numbers. Certificate text passes through string_bytes and a UTF-8 check before it is copied, so
 * the results do not depend on the certificate's lifetime. Times go through days_from_civil, which
 * needs no time zone or C library conversion. The functions share no state and can be called in
 * any order.
 */
#include "siteinfo/certificate_facts.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

#include "base/text/utf8.h"

namespace kv::siteinfo {
namespace {

// The view borrows the ASN.1 string's buffer and takes its stored length, so an embedded 0 byte
// does not cut it short.
std::string_view string_bytes(const ASN1_STRING* value) {
  return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)), static_cast<size_t>(ASN1_STRING_length(value))};
}

bool is_text_string_type(int type) {
  return type == V_ASN1_UTF8STRING || type == V_ASN1_PRINTABLESTRING || type == V_ASN1_IA5STRING ||
         type == V_ASN1_NUMERICSTRING;
}

// Days from 1970-01-01 to a proleptic Gregorian date (negative before), for any year.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
  // The year is counted from March, which puts the leap day last. For 1970-01-01 year becomes
  // 1969, era 4, year_of_era 369, day_of_year 306 and day_of_era 135080; 4 * 146097 + 135080 -
  // 719468 gives 0.
  year -= month <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 to round down and keep
  // year_of_era within 0 to 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

}  // namespace

std::optional<std::string> x509_name_attr_text(const X509_NAME* name, int nid) {
  if (name == nullptr) return std::nullopt;
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return std::nullopt;
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  // The bytes are returned unconverted, so encodings such as BMPString, with two bytes per
  // character, must be refused here.
  if (value == nullptr || !is_text_string_type(ASN1_STRING_type(value))) return std::nullopt;
  const std::string_view bytes = string_bytes(value);
  if (!text::is_valid_utf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

std::vector<std::string> collect_san_dns_names(const X509* certificate) {
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return {};
  std::vector<std::string> dns_names;
  bool readable = true;
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* entry = sk_GENERAL_NAME_value(names, i);
    if (entry->type != GEN_DNS) continue;
    const std::string_view bytes = string_bytes(entry->d.dNSName);
    if (!text::is_valid_utf8(bytes)) {
      // One unreadable name discards the whole list; leaving by break still reaches the free
      // below.
      readable = false;
      break;
    }
    dns_names.emplace_back(bytes);
  }
  GENERAL_NAMES_free(names);
  if (!readable) return {};
  return dns_names;
}

std::vector<std::string> bytes_to_hex_strings(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::vector<std::string> out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) out.push_back({kDigits[b >> 4], kDigits[b & 0x0F]});
  return out;
}

std::string certificate_fingerprint(const X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
  std::string text;
  for (const std::string& pair : bytes_to_hex_strings({digest, length})) {
    if (!text.empty()) text += ':';
    text += pair;
  }
  return text;
}

Result<int64_t> asn1_time_to_unix_seconds(const ASN1_TIME* time) {
  std::tm parts{};
  // ASN1_TIME_to_tm takes null as the current time, so null is refused first.
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return make_error("invalid certificate time");
  // tm_year counts from 1900 and tm_mon from 0.
  const int64_t days = days_from_civil(int64_t{parts.tm_year} + 1900, static_cast<unsigned>(parts.tm_mon + 1),
                                       static_cast<unsigned>(parts.tm_mday));
  return days * 86400 + parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
}

std::string tls_version_label(int version, std::string_view library_name) {
  if (version == 0) return {};
  if (version == TLS1_2_VERSION) return "TLS 1.2";
  if (version == TLS1_3_VERSION) return "TLS 1.3";
  return std::string(library_name);
}

}  // namespace kv::siteinfo
