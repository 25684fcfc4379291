/*
 * Emulates a FIDO2 security key in memory and gives libfido2 access to it through custom io
 * functions. Frames written by libfido2 reach write_report, which reassembles a message and hands
 * it to process; the framed answer then waits in out_ until read_report collects it. An answer
 * that needs a touch is parked in pending_ instead, and read_report later releases it, reports it
 * cancelled or sends keepalives. Entry points such as write_report and set_touched lock mutex_,
 * while queue, process and the command handlers rely on their caller holding it.
 */
#include "fake_security_key.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <variant>

#include "base/cbor/cbor_writer.h"

namespace kv::testing {
namespace {

using Bytes = FakeSecurityKey::Bytes;
using Clock = std::chrono::steady_clock;

// An initial frame spends 7 bytes on its header and leaves 57 for payload; a continuation frame
// spends 5 and leaves 59.
constexpr std::size_t kReport = 64;
constexpr uint8_t kInit = 0x06, kCbor = 0x10, kCancel = 0x11, kKeepalive = 0x3b, kPing = 0x01, kWink = 0x08;
constexpr uint8_t kOk = 0x00, kInvalidCommand = 0x01, kInvalidCbor = 0x12, kMissingParameter = 0x14,
                  kExcluded = 0x19, kCancelled = 0x2d, kNoCredentials = 0x2e, kPinInvalid = 0x31,
                  kPinBlocked = 0x32, kPinAuthInvalid = 0x33, kPinRequired = 0x36;
const uint8_t kAaguid[16] = {0x4b, 0x56, 0x74, 0x65, 0x73, 0x74, 0x6b, 0x65, 0x79, 1, 2, 3, 4, 5, 6, 7};

// Just enough CBOR reading for the requests libfido2 sends.
struct Item {
  // The accessors pick alternatives by index (0 integer, 1 bytes, 2 text, 3 array, 4 map, 5
  // boolean), so a change of order here must be matched in each std::get_if. Maps stay as pairs in
  // the order they were read.
  std::variant<int64_t, Bytes, std::string, std::vector<Item>, std::vector<std::pair<Item, Item>>, bool> value;
  // Gives null both when this item is no map and when the key is absent, so callers need a single
  // check. With duplicate keys the first one wins. The pointer refers into this item and dies with
  // it.
  const Item* at(int64_t key) const {
    if (auto* map = std::get_if<4>(&value)) {
      for (const auto& [k, v] : *map) {
        if (auto* n = std::get_if<0>(&k.value); n && *n == key) return &v;
      }
    }
    return nullptr;
  }
  const Item* at(std::string_view key) const {
    if (auto* map = std::get_if<4>(&value)) {
      for (const auto& [k, v] : *map) {
        if (auto* t = std::get_if<2>(&k.value); t && *t == key) return &v;
      }
    }
    return nullptr;
  }
  const Bytes* bytes() const { return std::get_if<1>(&value); }
  const std::string* text() const { return std::get_if<2>(&value); }
  const std::vector<Item>* array() const { return std::get_if<3>(&value); }
  // An empty optional tells "not an integer" apart from the value 0.
  std::optional<int64_t> integer() const {
    if (auto* n = std::get_if<0>(&value)) return *n;
    return std::nullopt;
  }
  std::optional<bool> boolean() const {
    if (auto* b = std::get_if<5>(&value)) return *b;
    return std::nullopt;
  }
};

// Decodes one item at the given offset and moves the offset past it. After a false return the
// offset and the output may already have changed, so neither should be used. Nesting is limited by
// depth: the outermost item has depth 0, and depth 8 is the last one accepted.
bool read_item(const Bytes& in, std::size_t& at, Item& out, int depth = 0) {
  if (depth > 8 || at >= in.size()) return false;
  const uint8_t major = in[at] >> 5, info = in[at] & 0x1f;
  ++at;
  uint64_t argument = info;
  // Values below 24 sit in the first byte itself, while 24 to 27 announce 1, 2, 4 or 8 big-endian
  // bytes. For 19 04 b0 in hex, info is 25, so n is 2 and the argument becomes 0x04b0, or 1200.
  if (info >= 24 && info <= 27) {
    const std::size_t n = std::size_t{1} << (info - 24);
    if (at + n > in.size()) return false;
    argument = 0;
    for (std::size_t i = 0; i < n; ++i) argument = (argument << 8) | in[at++];
  } else if (info > 27) {
    // This also turns away indefinite-length items, which use info 31.
    return false;
  }
  switch (major) {
    case 0: out.value = static_cast<int64_t>(argument); return true;
    // CBOR stores a negative number as its distance below -1: byte 0x26 has info 6, which gives
    // -7.
    case 1: out.value = -1 - static_cast<int64_t>(argument); return true;
    case 2:
    case 3: {
      // The offset never exceeds the input size here, so the subtraction cannot wrap, whereas
      // adding a huge argument to the offset could.
      if (argument > in.size() - at) return false;
      const auto begin = in.begin() + static_cast<std::ptrdiff_t>(at);
      if (major == 2) out.value = Bytes(begin, begin + static_cast<std::ptrdiff_t>(argument));
      else out.value = std::string(begin, begin + static_cast<std::ptrdiff_t>(argument));
      at += argument;
      return true;
    }
    case 4: {
      std::vector<Item> items(argument);
      for (auto& item : items) {
        if (!read_item(in, at, item, depth + 1)) return false;
      }
      out.value = std::move(items);
      return true;
    }
    case 5: {
      std::vector<std::pair<Item, Item>> pairs(argument);
      for (auto& [k, v] : pairs) {
        if (!read_item(in, at, k, depth + 1) || !read_item(in, at, v, depth + 1)) return false;
      }
      out.value = std::move(pairs);
      return true;
    }
    case 7:
      // False (20) and true (21) are the only simple values understood; a null or a float makes
      // the whole read fail.
      if (info == 20 || info == 21) {
        out.value = info == 21;
        return true;
      }
      return false;
    default: return false;
  }
}

Bytes sha256(const Bytes& data) {
  Bytes out(SHA256_DIGEST_LENGTH);
  SHA256(data.data(), data.size(), out.data());
  return out;
}

Bytes random_bytes(std::size_t n) {
  Bytes out(n);
  RAND_bytes(out.data(), static_cast<int>(n));
  return out;
}

// The deleter knows the real type, so the key can be held as void and as_key casts it back. Copies
// of a credential share one key, which is freed with the last of them.
std::shared_ptr<void> new_p256_key() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  return std::shared_ptr<void>(key, [](void* k) { EVP_PKEY_free(static_cast<EVP_PKEY*>(k)); });
}

EVP_PKEY* as_key(const std::shared_ptr<void>& key) { return static_cast<EVP_PKEY*>(key.get()); }

// The uncompressed point 04 || x || y.
Bytes public_point(EVP_PKEY* key) {
  Bytes point(65);
  std::size_t length = 0;
  EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length);
  point.resize(length);
  return point;
}

// A COSE EC2 P-256 key with the given algorithm.
void write_cose_key(cbor::Writer& w, EVP_PKEY* key, int64_t alg) {
  const Bytes point = public_point(key);
  // The five pairs are key type, algorithm, curve, x and y. Offset 1 skips the leading 04 of the
  // point, so x is bytes 1 to 32 and y is bytes 33 to 64.
  w.map(5).integer(1).integer(2).integer(3).integer(alg).integer(-1).integer(1);
  w.integer(-2).bytes(std::span(point).subspan(1, 32)).integer(-3).bytes(std::span(point).subspan(33, 32));
}

// Returns null when a coordinate is missing or not 32 bytes long, or when OpenSSL refuses the
// point. Otherwise the caller owns the key and must free it.
EVP_PKEY* key_from_cose(const Item& cose) {
  const Item* x = cose.at(-2);
  const Item* y = cose.at(-3);
  if (!x || !y || !x->bytes() || !y->bytes() || x->bytes()->size() != 32 || y->bytes()->size() != 32) return nullptr;
  Bytes point{4};
  point.insert(point.end(), x->bytes()->begin(), x->bytes()->end());
  point.insert(point.end(), y->bytes()->begin(), y->bytes()->end());
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  // The builder keeps pointers to pushed strings rather than copies, so the point has to stay
  // alive and unchanged until OSSL_PARAM_BLD_to_param has run.
  OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata_init(ctx) <= 0 || EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) <= 0) key = nullptr;
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  return key;
}

// The first derive call only asks for the length, the second fills the buffer. A failure yields an
// empty result. The raw secret is not used as a key directly: client_pin hashes it first.
Bytes ecdh(EVP_PKEY* mine, EVP_PKEY* theirs) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(mine, nullptr);
  std::size_t length = 0;
  Bytes secret;
  if (EVP_PKEY_derive_init(ctx) > 0 && EVP_PKEY_derive_set_peer(ctx, theirs) > 0 &&
      EVP_PKEY_derive(ctx, nullptr, &length) > 0) {
    secret.resize(length);
    if (EVP_PKEY_derive(ctx, secret.data(), &length) <= 0) secret.clear();
  }
  EVP_PKEY_CTX_free(ctx);
  return secret;
}

// AES-256-CBC with a zero IV and no padding, as PIN protocol 1 uses it.
Bytes aes(const Bytes& key, const Bytes& data, bool encrypt) {
  const uint8_t iv[16] = {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(data.size() + 16);
  int n = 0, last = 0;
  EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0);
  // Without padding, whole blocks come out at the length they went in, so the 32-byte token
  // encrypts to 32 bytes. The key must be 32 bytes, which the SHA-256 result passed by client_pin
  // is.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
  EVP_CipherFinal_ex(ctx, out.data() + n, &last);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(n + last));
  return out;
}

Bytes hmac_sha256(const Bytes& key, const Bytes& data) {
  Bytes out(32);
  std::size_t length = 0;
  EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(), data.data(), data.size(),
            out.data(), out.size(), &length);
  return out;
}

Bytes sign(EVP_PKEY* key, const Bytes& data) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t length = 0;
  Bytes signature;
  if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) > 0 &&
      EVP_DigestSign(ctx, nullptr, &length, data.data(), data.size()) > 0) {
    // The first call reports an upper bound, since a DER-encoded ECDSA signature varies in length.
    // The second resize trims the buffer to what was really written.
    signature.resize(length);
    if (EVP_DigestSign(ctx, signature.data(), &length, data.data(), data.size()) > 0) signature.resize(length);
  }
  EVP_MD_CTX_free(ctx);
  return signature;
}

Bytes status_only(uint8_t status) { return Bytes{status}; }

// A successful answer is the zero status byte followed by the CBOR body; failures carry the status
// byte alone.
Bytes with_status(const cbor::Writer& w) {
  Bytes out{kOk};
  out.insert(out.end(), w.data().begin(), w.data().end());
  return out;
}

// Builds the fixed 37-byte head: 32 bytes of RP ID hash, one flags byte and a big-endian counter,
// so a count of 258 ends in 00 00 01 02. make_credential appends the new credential's data to it.
Bytes auth_data(const std::string& rp_id, uint8_t flags, uint32_t count) {
  Bytes data = sha256(Bytes(rp_id.begin(), rp_id.end()));
  data.push_back(flags);
  for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(count >> shift));
  return data;
}

// libfido2's io functions over the key named in the path.
void* io_open(const char* path) {
  // The path carries the object's address as printed by open(), so it has meaning only within this
  // process and while that object lives.
  void* key = nullptr;
  return std::sscanf(path, "fake-key:%p", &key) == 1 ? key : nullptr;
}
// The handle is the key object itself, which the device does not own, so closing must not delete
// it.
void io_close(void*) {}
int io_read(void* handle, unsigned char* buf, size_t len, int ms) {
  return static_cast<FakeSecurityKey*>(handle)->read_report(buf, len, ms);
}
int io_write(void* handle, const unsigned char* buf, size_t len) {
  return static_cast<FakeSecurityKey*>(handle)->write_report(buf, len);
}

}  // namespace

// The token starts out random, so a platform has to obtain one through client_pin before its PIN
// authentication can match.
FakeSecurityKey::FakeSecurityKey(Settings settings)
    : settings_(std::move(settings)), agreement_key_(new_p256_key()), pin_token_(random_bytes(32)) {}

FakeSecurityKey::~FakeSecurityKey() = default;

fido_dev_t* FakeSecurityKey::open() {
  static const fido_dev_io_t io = {io_open, io_close, io_read, io_write};
  fido_dev_t* device = fido_dev_new();
  char path[64];
  // The device ends up holding a raw pointer to this object, so the object must outlive it.
  std::snprintf(path, sizeof path, "fake-key:%p", static_cast<void*>(this));
  // Opening already exchanges frames through write_report and read_report, which lock mutex_.
  // Holding that mutex here would deadlock.
  if (fido_dev_set_io_functions(device, &io) != FIDO_OK || fido_dev_open(device, path) != FIDO_OK) {
    fido_dev_free(&device);
    return nullptr;
  }
  return device;
}

// Stores a credential directly, with no PIN check or touch, and uses the one name as both user
// name and display name. The returned id is what a test passes to verifies or puts in an allow
// list.
Bytes FakeSecurityKey::add_credential(const std::string& rp_id, Bytes user_id, std::string name, bool resident) {
  std::lock_guard lock(mutex_);
  Credential credential{random_bytes(32), rp_id, std::move(user_id), name, name, resident, new_p256_key()};
  credentials_.push_back(credential);
  return credential.id;
}

bool FakeSecurityKey::verifies(const Bytes& credential_id, const Bytes& auth, const Bytes& client_data_hash,
                               const Bytes& signature) const {
  std::lock_guard lock(mutex_);
  for (const Credential& credential : credentials_) {
    if (credential.id != credential_id) continue;
    // The signature covers the authenticator data followed by the client data hash, the same order
    // in which make_credential and assertion_answer sign them.
    Bytes signed_data = auth;
    signed_data.insert(signed_data.end(), client_data_hash.begin(), client_data_hash.end());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, as_key(credential.key)) > 0 &&
                    EVP_DigestVerify(ctx, signature.data(), signature.size(), signed_data.data(), signed_data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
  }
  return false;
}

void FakeSecurityKey::set_touched(bool touched) {
  std::lock_guard lock(mutex_);
  settings_.touched = touched;
  // Wakes a read_report that is waiting, so a parked answer goes out without waiting for the next
  // keepalive. The setting persists, so later requests are also released until it is changed back.
  changed_.notify_all();
}

int FakeSecurityKey::touch_waits() const {
  std::lock_guard lock(mutex_);
  return touch_waits_;
}
int FakeSecurityKey::silent_answers() const {
  std::lock_guard lock(mutex_);
  return silent_answers_;
}
std::vector<std::string> FakeSecurityKey::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}
int FakeSecurityKey::pin_retries() const {
  std::lock_guard lock(mutex_);
  return pin_retries_;
}

// Expects 65 bytes, a report id plus one frame. Frames that are ignored still return the full
// length, so libfido2 sees a successful write.
int FakeSecurityKey::write_report(const unsigned char* report, std::size_t length) {
  if (length != kReport + 1) return -1;
  const uint8_t* frame = report + 1;  // after the report id
  std::lock_guard lock(mutex_);
  // The top bit marks an initial frame, which carries a command; without it the same byte is a
  // continuation's sequence number.
  if (frame[4] & 0x80) {
    const uint8_t command = frame[4] & 0x7f;
    // Handled before the reassembly fields are touched, and only for the channel that owns the
    // parked request. The reader, not this method, turns the flag into an answer.
    if (command == kCancel) {
      if (pending_ && std::memcmp(&pending_->cid, frame, 4) == 0) pending_->cancelled = true;
      changed_.notify_all();
      return static_cast<int>(length);
    }
    std::memcpy(in_cid_, frame, 4);
    in_command_ = command;
    // The length is big-endian. For a 300-byte message the first frame brings 57 bytes, four
    // continuations bring 59 each, and a fifth brings the last 7.
    in_expected_ = (std::size_t{frame[5]} << 8) | frame[6];
    in_sequence_ = 0;
    in_payload_.assign(frame + 7, frame + 7 + std::min<std::size_t>(in_expected_, kReport - 7));
  } else {
    // A frame from another channel fails the first test, so the sequence count does not advance
    // for it.
    if (std::memcmp(in_cid_, frame, 4) != 0 || frame[4] != in_sequence_++) return static_cast<int>(length);
    // Only the bytes still owed are taken, which keeps the zero padding of the last frame out of
    // the payload.
    const std::size_t left = in_expected_ - in_payload_.size();
    in_payload_.insert(in_payload_.end(), frame + 5, frame + 5 + std::min<std::size_t>(left, kReport - 5));
  }
  if (in_payload_.size() == in_expected_) process(in_cid_, in_command_, in_payload_);
  changed_.notify_all();
  return static_cast<int>(length);
}

// Hands out one frame per call and returns -1 once the wait runs out. Each step that queues
// something loops back to the top, where the frame is popped.
int FakeSecurityKey::read_report(unsigned char* report, std::size_t length, int ms) {
  if (length != kReport) return -1;
  std::unique_lock lock(mutex_);
  // A negative timeout, which would normally mean waiting forever, is capped at 60 seconds so that
  // a stuck test ends.
  const auto until = Clock::now() + std::chrono::milliseconds(ms < 0 ? 60000 : ms);
  while (true) {
    if (!out_.empty()) {
      std::memcpy(report, out_.front().data(), kReport);
      out_.pop_front();
      return static_cast<int>(kReport);
    }
    if (pending_) {
      uint8_t cid[4];
      std::memcpy(cid, &pending_->cid, 4);
      // Tested before the touch, so when both have happened by the time the reader looks, the
      // request is answered as cancelled.
      if (pending_->cancelled) {
        pending_.reset();
        queue(cid, kCbor, status_only(kCancelled));
        continue;
      }
      if (settings_.touched) {
        // The answer is moved out, and the channel id copied above, because the reset destroys the
        // pending request.
        Bytes answer = std::move(pending_->answer);
        pending_.reset();
        queue(cid, kCbor, answer);
        continue;
      }
      if (Clock::now() >= pending_->next_keepalive) {
        pending_->next_keepalive = Clock::now() + std::chrono::milliseconds(100);
        queue(cid, kKeepalive, Bytes{2});  // waiting for the user's presence
        continue;
      }
    }
    // Sleeps until the deadline or the next keepalive, whichever is sooner: with 30 ms left and a
    // keepalive due in 100 ms, it wakes after 30 ms.
    const auto wake = pending_ ? std::min(until, pending_->next_keepalive) : until;
    // The deadline is checked after the queue and the pending request, so a timeout of 0 still
    // returns a frame that is ready.
    if (Clock::now() >= until) return -1;
    changed_.wait_until(lock, wake);
  }
}

// Splits a payload into frames, the reverse of the reassembly in write_report: 300 bytes become
// one initial frame and five continuations numbered 0 to 4, the last one zero-padded. The total
// length goes only into the initial frame, so the receiver can drop the padding.
void FakeSecurityKey::queue(const uint8_t* cid, uint8_t command, const Bytes& payload) {
  Bytes frame(kReport, 0);
  std::memcpy(frame.data(), cid, 4);
  frame[4] = 0x80 | command;
  frame[5] = static_cast<uint8_t>(payload.size() >> 8);
  frame[6] = static_cast<uint8_t>(payload.size());
  std::size_t sent = std::min<std::size_t>(payload.size(), kReport - 7);
  std::copy_n(payload.begin(), sent, frame.begin() + 7);
  out_.push_back(frame);
  for (uint8_t sequence = 0; sent < payload.size(); ++sequence) {
    Bytes next(kReport, 0);
    std::memcpy(next.data(), cid, 4);
    next[4] = sequence;
    const std::size_t n = std::min<std::size_t>(payload.size() - sent, kReport - 5);
    std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(sent), n, next.begin() + 5);
    sent += n;
    out_.push_back(next);
  }
}

void FakeSecurityKey::process(const uint8_t* cid, uint8_t command, const Bytes& payload) {
  if (command == kInit) {
    // The reply begins with the caller's nonce, which lets it recognise its own answer, followed
    // by the channel id to use from then on.
    Bytes answer(payload.begin(), payload.begin() + std::min<std::size_t>(8, payload.size()));
    answer.insert(answer.end(), channel_, channel_ + 4);
    answer.insert(answer.end(), {2, 1, 0, 0, 0x04 | 0x08});  // CTAPHID 2, version 1.0.0, CBOR, no CTAP1
    queue(cid, kInit, answer);
    return;
  }
  if (command == kPing || command == kWink) {
    queue(cid, command, command == kPing ? payload : Bytes{});
    return;
  }
  if (command != kCbor || payload.empty()) {
    queue(cid, 0x3f, Bytes{kInvalidCommand});
    return;
  }
  bool needs_touch = false;
  // The handler runs to completion here, even if a touch is needed. New credentials and counter
  // steps therefore take effect before the touch, and only the answer is held back.
  Bytes answer = cbor_command(payload[0], Bytes(payload.begin() + 1, payload.end()), needs_touch);
  if (!needs_touch) {
    queue(cid, kCbor, answer);
    return;
  }
  ++touch_waits_;
  Pending pending;
  std::memcpy(&pending.cid, cid, 4);
  pending.answer = std::move(answer);
  // Being due at once, the first keepalive goes out on the next read unless the touch or a cancel
  // comes first; later ones follow at least 100 ms apart.
  pending.next_keepalive = Clock::now();
  pending_ = std::move(pending);
}

Bytes FakeSecurityKey::cbor_command(uint8_t command, const Bytes& request, bool& needs_touch) {
  switch (command) {
    case 0x01: commands_.push_back("makeCredential"); return make_credential(request, needs_touch);
    case 0x02: commands_.push_back("getAssertion"); return get_assertion(request, needs_touch);
    case 0x04: commands_.push_back("getInfo"); return get_info();
    // Not recorded here like its neighbours, because client_pin logs its subcommand, known only
    // after parsing.
    case 0x06: return client_pin(request);
    case 0x08: commands_.push_back("getNextAssertion"); return next_assertion();
    default: return status_only(kInvalidCommand);
  }
}

Bytes FakeSecurityKey::get_info() const {
  cbor::Writer w;
  // The announced size must equal the number of pairs written below, so a new entry has to raise
  // both numbers.
  w.map(settings_.max_list ? 7 : 6);
  w.integer(1).array(1).text("FIDO_2_0");
  w.integer(3).bytes(kAaguid);
  // The raw bytes 0xf5 and 0xf4 are CBOR true and false. clientPin is true only when a PIN is set,
  // which tells the platform whether to authenticate with one.
  w.integer(4).map(4).text("rk").raw(std::vector<uint8_t>{0xf5}).text("up").raw(std::vector<uint8_t>{0xf5});
  w.text("plat").raw(std::vector<uint8_t>{0xf4}).text("clientPin").raw(std::vector<uint8_t>{uint8_t(settings_.pin ? 0xf5 : 0xf4)});
  w.integer(5).integer(1200);
  w.integer(6).array(1).integer(1);
  if (settings_.max_list) w.integer(7).integer(static_cast<int64_t>(*settings_.max_list));
  w.integer(10).array(1).map(2).text("alg").integer(-7).text("type").text("public-key");
  return with_status(w);
}

Bytes FakeSecurityKey::client_pin(const Bytes& request) {
  Item map;
  std::size_t at = 0;
  if (!read_item(request, at, map)) return status_only(kInvalidCbor);
  const Item* sub = map.at(2);
  // A missing or non-integer subcommand becomes 0, which is logged and then refused as an invalid
  // command.
  const int64_t subcommand = sub && sub->integer() ? *sub->integer() : 0;
  commands_.push_back("clientPin " + std::to_string(subcommand));
  if (subcommand == 1) {
    cbor::Writer w;
    w.map(1).integer(3).integer(pin_retries_);
    return with_status(w);
  }
  if (subcommand == 2) {
    cbor::Writer w;
    w.map(1).integer(1);
    write_cose_key(w, as_key(agreement_key_), -25);
    return with_status(w);
  }
  if (subcommand != 5) return status_only(kInvalidCommand);
  if (!settings_.pin) return status_only(kPinRequired);
  // Checked before any decryption, so once the retries are used up even the correct PIN is
  // refused.
  if (pin_retries_ == 0) return status_only(kPinBlocked);
  const Item* platform_key = map.at(3);
  const Item* hash_enc = map.at(6);
  if (!platform_key || !hash_enc || !hash_enc->bytes()) return status_only(kMissingParameter);
  EVP_PKEY* theirs = key_from_cose(*platform_key);
  if (!theirs) return status_only(kInvalidCbor);
  // The platform reaches the same 32 bytes from its own private key and the agreement key sent by
  // subcommand 2, so both sides hold the AES key without transmitting it.
  const Bytes shared = sha256(ecdh(as_key(agreement_key_), theirs));
  EVP_PKEY_free(theirs);
  const Bytes given = aes(shared, *hash_enc->bytes(), false);
  Bytes expected = sha256(Bytes(settings_.pin->begin(), settings_.pin->end()));
  // The platform sends only the first 16 bytes of the PIN's SHA-256, so the rest is cut off before
  // comparing.
  expected.resize(16);
  if (given != expected) {
    // Counts down before choosing the status: with one retry left, a wrong PIN brings it to 0 and
    // the answer is already kPinBlocked rather than kPinInvalid.
    --pin_retries_;
    return status_only(pin_retries_ == 0 ? kPinBlocked : kPinInvalid);
  }
  pin_retries_ = 8;
  // Every successful PIN entry replaces the token, so authentications computed with an earlier one
  // stop matching.
  pin_token_ = random_bytes(32);
  cbor::Writer w;
  w.map(1).integer(2).bytes(aes(shared, pin_token_, true));
  return with_status(w);
}

Bytes FakeSecurityKey::make_credential(const Bytes& request, bool& needs_touch) {
  Item map;
  std::size_t at = 0;
  if (!read_item(request, at, map)) return status_only(kInvalidCbor);
  const Item* hash = map.at(1);
  const Item* rp = map.at(2);
  const Item* user = map.at(3);
  if (!hash || !hash->bytes() || !rp || !rp->at("id") || !rp->at("id")->text() || !user || !user->at("id") ||
      !user->at("id")->bytes()) {
    return status_only(kMissingParameter);
  }
  const std::string rp_id = *rp->at("id")->text();
  uint8_t flags = 0x41;  // user present, attested credential data
  if (settings_.pin) {
    const Item* auth = map.at(8);
    if (!auth || !auth->bytes()) return status_only(kPinRequired);
    Bytes expected = hmac_sha256(pin_token_, *hash->bytes());
    // PIN protocol 1 sends just the first 16 bytes of the HMAC.
    expected.resize(16);
    if (*auth->bytes() != expected) return status_only(kPinAuthInvalid);
    flags |= 0x04;  // user verified
  }
  // Set after the parameter and PIN checks, so those failures are answered at once, while an
  // excluded credential is reported only after a touch.
  needs_touch = true;
  if (const Item* excluded = map.at(5); excluded && excluded->array()) {
    for (const Item& entry : *excluded->array()) {
      const Item* id = entry.at("id");
      if (!id || !id->bytes()) continue;
      for (const Credential& credential : credentials_) {
        if (credential.id == *id->bytes() && credential.rp_id == rp_id) return status_only(kExcluded);
      }
    }
  }
  const Item* options = map.at(7);
  // A credential is resident only if the request says so; absent options or a non-boolean value
  // count as false.
  const bool resident = options && options->at("rk") && options->at("rk")->boolean().value_or(false);
  Credential credential{random_bytes(32), rp_id, *user->at("id")->bytes(),
                        user->at("name") && user->at("name")->text() ? *user->at("name")->text() : "",
                        user->at("displayName") && user->at("displayName")->text() ? *user->at("displayName")->text() : "",
                        resident, new_p256_key()};
  credentials_.push_back(credential);

  Bytes data = auth_data(rp_id, flags, ++sign_count_);
  data.insert(data.end(), kAaguid, kAaguid + 16);
  // The id length takes two big-endian bytes. Ids here are 32 bytes long, so the high byte is 0.
  data.push_back(0);
  data.push_back(static_cast<uint8_t>(credential.id.size()));
  data.insert(data.end(), credential.id.begin(), credential.id.end());
  cbor::Writer key;
  write_cose_key(key, as_key(credential.key), -7);
  data.insert(data.end(), key.data().begin(), key.data().end());
  // Self attestation: the new key signs its own registration.
  Bytes signed_data = data;
  signed_data.insert(signed_data.end(), hash->bytes()->begin(), hash->bytes()->end());
  cbor::Writer w;
  w.map(3).integer(1).text("packed").integer(2).bytes(data);
  w.integer(3).map(2).text("alg").integer(-7).text("sig").bytes(sign(as_key(credential.key), signed_data));
  return with_status(w);
}

// Signs one answer and raises the shared counter, so each answer has its own count. The caller
// passes the number of matches for the first answer and 1 for the rest.
Bytes FakeSecurityKey::assertion_answer(const Credential& credential, const Bytes& client_data_hash, uint8_t flags,
                                        std::size_t count) {
  const Bytes data = auth_data(credential.rp_id, flags, ++sign_count_);
  Bytes signed_data = data;
  signed_data.insert(signed_data.end(), client_data_hash.begin(), client_data_hash.end());
  cbor::Writer w;
  // The size follows the pairs written below: three basic ones, a fourth with the user for a
  // resident credential, and a fifth when more than one matched.
  w.map(credential.resident ? (count > 1 ? 5 : 4) : 3);
  w.integer(1).map(2).text("id").bytes(credential.id).text("type").text("public-key");
  w.integer(2).bytes(data);
  w.integer(3).bytes(sign(as_key(credential.key), signed_data));
  if (credential.resident) {
    w.integer(4).map(3).text("id").bytes(credential.user_id).text("name").text(credential.user_name);
    w.text("displayName").text(credential.display_name);
    if (count > 1) w.integer(5).integer(static_cast<int64_t>(count));
  }
  return with_status(w);
}

Bytes FakeSecurityKey::get_assertion(const Bytes& request, bool& needs_touch) {
  Item map;
  std::size_t at = 0;
  if (!read_item(request, at, map)) return status_only(kInvalidCbor);
  const Item* rp = map.at(1);
  const Item* hash = map.at(2);
  if (!rp || !rp->text() || !hash || !hash->bytes()) return status_only(kMissingParameter);
  const Item* options = map.at(5);
  // Comparing the optional with false is true only for an explicit false, so a missing or
  // non-boolean "up" still asks for presence.
  const bool presence = !(options && options->at("up") && options->at("up")->boolean() == false);
  uint8_t flags = presence ? 0x01 : 0x00;
  // Unlike in make_credential, authentication is optional here even with a PIN set; without it the
  // answer simply lacks the user-verified flag.
  if (const Item* auth = map.at(6); auth && auth->bytes()) {
    Bytes expected = hmac_sha256(pin_token_, *hash->bytes());
    expected.resize(16);
    if (*auth->bytes() != expected) return status_only(kPinAuthInvalid);
    flags |= 0x04;
  }
  // These pointers into credentials_ stay valid because the lock is held and nothing is added
  // before they are used.
  std::vector<const Credential*> found;
  const Item* allow = map.at(3);
  for (const Credential& credential : credentials_) {
    if (credential.rp_id != *rp->text()) continue;
    // With no allow list, or an empty one, only resident credentials are found. With a filled
    // list, only the ids it names count, resident or not.
    bool listed = !allow || !allow->array() || allow->array()->empty() ? credential.resident : false;
    if (allow && allow->array()) {
      for (const Item& entry : *allow->array()) {
        if (entry.at("id") && entry.at("id")->bytes() && *entry.at("id")->bytes() == credential.id) listed = true;
      }
    }
    if (listed) found.push_back(&credential);
  }
  if (found.empty()) return status_only(kNoCredentials);
  // Drops answers left over from an earlier request, so next_assertion cannot return them for this
  // one.
  next_answers_.clear();
  for (std::size_t i = 1; i < found.size(); ++i) {
    next_answers_.push_back(assertion_answer(*found[i], *hash->bytes(), flags, 1));
  }
  // next_assertion pops from the back, so the reversal restores stored order: for matches A, B and
  // C, A is returned now, the list holds C, B, and B then C follow.
  std::reverse(next_answers_.begin(), next_answers_.end());
  // A request with "up" false is a silent probe: it is answered without a touch and counted in
  // silent_answers_.
  needs_touch = presence;
  if (!presence) ++silent_answers_;
  return assertion_answer(*found.front(), *hash->bytes(), flags, found.size());
}

// Serves answers already signed by get_assertion, so it needs no request data and no second touch.
// Once they run out, or if none were prepared, the call is refused.
Bytes FakeSecurityKey::next_assertion() {
  if (next_answers_.empty()) return status_only(0x30);  // CTAP2_ERR_NOT_ALLOWED
  Bytes answer = std::move(next_answers_.back());
  next_answers_.pop_back();
  return answer;
}

}  // namespace kv::testing
