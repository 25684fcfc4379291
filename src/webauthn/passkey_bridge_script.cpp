#include "webauthn/passkey_bridge_script.h"

namespace kv {
namespace {

// PasskeyBridgeScript. Every member it defines on a credential or response is enumerable and
// configurable but not writable; window.__kvWebAuthn is none of the three.
constexpr std::string_view kBridge = R"JS((function () {
  if (window.top !== window || window.__kvWebAuthn || !window.isSecureContext) return;
  var UV = __UV__;
  var relay = window.postMessage.bind(window);
  var def = function (o, k, v) {
    Object.defineProperty(o, k, { value: v, enumerable: true, configurable: true, writable: false });
  };
  var unsupported = function () {
    return Promise.reject(new DOMException('The operation is not supported.', 'NotSupportedError'));
  };
  // The engine may have no WebAuthn of its own: the classes pages test for and compare with.
  var klass = function (name, parent) {
    if (typeof window[name] === 'function') return window[name];
    var C = function () { throw new TypeError('Illegal constructor'); };
    Object.defineProperty(C, 'name', { value: name });
    if (parent) {
      C.prototype = Object.create(parent.prototype);
      Object.defineProperty(C.prototype, 'constructor', { value: C, writable: true, configurable: true });
      Object.setPrototypeOf(C, parent);
    }
    Object.defineProperty(window, name, { value: C, writable: true, configurable: true });
    return C;
  };
  var Credential = klass('Credential');
  var PKC = klass('PublicKeyCredential', Credential);
  var AR = klass('AuthenticatorResponse');
  var AAR = klass('AuthenticatorAttestationResponse', AR);
  var ASR = klass('AuthenticatorAssertionResponse', AR);
  var creds = navigator.credentials;
  if (!creds) {
    creds = Object.create(klass('CredentialsContainer').prototype);
    Object.defineProperty(navigator, 'credentials', { value: creds, enumerable: true, configurable: true });
  }
  var ownCreate = typeof creds.create === 'function' ? creds.create.bind(creds) : unsupported;
  var ownGet = typeof creds.get === 'function' ? creds.get.bind(creds) : unsupported;
  var pending = new Map();
  var counter = 0;
  var post = function (m) { relay(JSON.stringify(m), '*'); };
  var enc = function (v) {
    if (v === null || v === undefined) return undefined;
    var bytes;
    if (v instanceof ArrayBuffer) bytes = new Uint8Array(v);
    else if (ArrayBuffer.isView(v)) bytes = new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
    else throw new TypeError('Expected a BufferSource');
    var s = '';
    for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  };
  var dec = function (t) {
    var s = atob(String(t).replace(/-/g, '+').replace(/_/g, '/'));
    var out = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out.buffer;
  };
  var list = function (l) {
    if (!Array.isArray(l)) return [];
    return l.map(function (c) {
      return { type: c.type, id: enc(c.id), transports: Array.isArray(c.transports) ? c.transports.map(String) : [] };
    });
  };
  var reason = function (signal) {
    return signal.reason !== undefined ? signal.reason : new DOMException('The operation was aborted.', 'AbortError');
  };
  var send = function (op, options, signal) {
    return new Promise(function (resolve, reject) {
      if (signal && signal.aborted) { reject(reason(signal)); return; }
      var id = ++counter;
      pending.set(id, { resolve: resolve, reject: reject });
      if (signal) {
        signal.addEventListener('abort', function () {
          if (!pending.has(id)) return;
          pending.delete(id);
          post({ k: 'webauthn', op: 'cancel', id: id });
          reject(reason(signal));
        }, { once: true });
      }
      post({ k: 'webauthn', op: op, id: id, options: options });
    });
  };
  var copy = function (v) { return JSON.parse(JSON.stringify(v === undefined ? {} : v)); };
  var build = function (c, create) {
    var r = c.response;
    var resp = Object.create((create ? AAR : ASR).prototype);
    def(resp, 'clientDataJSON', dec(r.clientDataJSON));
    if (create) {
      def(resp, 'attestationObject', dec(r.attestationObject));
      var authData = dec(r.authenticatorData);
      var key = r.publicKey ? dec(r.publicKey) : null;
      var transports = (r.transports || []).slice();
      def(resp, 'getAuthenticatorData', function () { return authData.slice(0); });
      def(resp, 'getPublicKey', function () { return key ? key.slice(0) : null; });
      def(resp, 'getTransports', function () { return transports.slice(); });
      def(resp, 'getPublicKeyAlgorithm', function () { return r.publicKeyAlgorithm; });
    } else {
      def(resp, 'authenticatorData', dec(r.authenticatorData));
      def(resp, 'signature', dec(r.signature));
      def(resp, 'userHandle', r.userHandle ? dec(r.userHandle) : null);
    }
    var attachment = c.authenticatorAttachment == null ? null : c.authenticatorAttachment;
    var cred = Object.create(PKC.prototype);
    def(cred, 'id', c.id);
    def(cred, 'rawId', dec(c.id));
    def(cred, 'type', 'public-key');
    def(cred, 'authenticatorAttachment', attachment);
    def(cred, 'response', resp);
    def(cred, 'getClientExtensionResults', function () { return copy(c.clientExtensionResults); });
    def(cred, 'toJSON', function () {
      var out = {};
      Object.keys(r).forEach(function (k) { if (r[k] !== null && r[k] !== undefined) out[k] = r[k]; });
      return { id: c.id, rawId: c.id, type: 'public-key', authenticatorAttachment: attachment,
        response: out, clientExtensionResults: copy(c.clientExtensionResults) };
    });
    return cred;
  };
  Object.defineProperty(window, '__kvWebAuthn', {
    value: function (id, reply) {
      var entry = pending.get(id);
      if (!entry) return;
      pending.delete(id);
      if (reply.ok) {
        try { entry.resolve(build(reply.cred, reply.create)); } catch (e) { entry.reject(e); }
      } else if (reply.name === 'TypeError') {
        entry.reject(new TypeError(reply.message));
      } else {
        entry.reject(new DOMException(reply.message, reply.name));
      }
    },
    writable: false, enumerable: false, configurable: false
  });
  var replace = function (o, k, v) { Object.defineProperty(o, k, { value: v, writable: true, configurable: true }); };
  replace(creds, 'create', function (arg) {
    if (!arg || !arg.publicKey) return ownCreate(arg);
    var options;
    try {
      var p = arg.publicKey;
      var ext = p.extensions;
      options = {
        rp: p.rp ? { id: p.rp.id, name: p.rp.name } : undefined,
        user: { id: enc(p.user.id), name: p.user.name, displayName: p.user.displayName },
        challenge: enc(p.challenge),
        pubKeyCredParams: (p.pubKeyCredParams || []).map(function (q) { return { type: q.type, alg: q.alg }; }),
        timeout: p.timeout,
        excludeCredentials: list(p.excludeCredentials),
        authenticatorSelection: p.authenticatorSelection || {},
        attestation: p.attestation,
        extensions: { credProps: !!(ext && ext.credProps) }
      };
    } catch (e) { return Promise.reject(e); }
    return send('create', options, arg.signal);
  });
  replace(creds, 'get', function (arg) {
    if (!arg || !arg.publicKey) return ownGet(arg);
    var signal = arg.signal;
    if (arg.mediation === 'conditional') {
      return new Promise(function (resolve, reject) {
        if (!signal) return;
        if (signal.aborted) { reject(reason(signal)); return; }
        signal.addEventListener('abort', function () { reject(reason(signal)); }, { once: true });
      });
    }
    var options;
    try {
      var p = arg.publicKey;
      options = { rpId: p.rpId, challenge: enc(p.challenge), timeout: p.timeout,
        allowCredentials: list(p.allowCredentials), userVerification: p.userVerification };
    } catch (e) { return Promise.reject(e); }
    return send('get', options, signal);
  });
  replace(PKC, 'isUserVerifyingPlatformAuthenticatorAvailable', function () { return Promise.resolve(UV); });
  replace(PKC, 'isConditionalMediationAvailable', function () { return Promise.resolve(false); });
  if (typeof PKC.getClientCapabilities === 'function') {
    var caps = PKC.getClientCapabilities.bind(PKC);
    replace(PKC, 'getClientCapabilities', function () {
      return caps().then(function (c) {
        var out = Object.assign({}, c);
        out.userVerifyingPlatformAuthenticator = UV;
        out.passkeyPlatformAuthenticator = UV || !!(c && c.hybridTransport);
        out.conditionalGet = false;
        out.conditionalCreate = false;
        return out;
      });
    });
  }
})();
)JS";

constexpr std::string_view kRelay = R"JS((function () {
  if (window.top !== window || window.__kvPasskeyRelay) return;
  window.__kvPasskeyRelay = 1;
  var prefix = '{"k":"webauthn"';
  // What the host would drop for its length is dropped here, before it leaves the page's
  // process; and since the host runs one request at a time, more than a few messages on their
  // way only fill the browser's memory: the rest are dropped until the host is done with one.
  var cap = 262143, most = 4, travelling = 0;
  var encoder = new TextEncoder(), scratch = new Uint8Array(cap + 1);
  var fits = function (text) {
    if (text.length > cap) return false;
    if (text.length * 3 <= cap) return true;
    var written = encoder.encodeInto(text, scratch);
    return written.read === text.length && written.written <= cap;
  };
  var arrived = function () { travelling--; };
  // Only what the top window posted to itself: a frame's forged request has another source.
  window.addEventListener('message', function (e) {
    if (e.source !== window || typeof e.data !== 'string' || e.data.lastIndexOf(prefix, 0) !== 0) return;
    e.stopImmediatePropagation();
    if (travelling >= most || !fits(e.data)) return;
    travelling++;
    Promise.resolve(window.ipc.postMessage(e.data)).then(arrived, arrived);
  }, true);
})();
)JS";

}  // namespace

// The text still holds the __UV__ placeholder, so it has to be filled in before it can run. In the
// script, each request gets the next counter value and an entry in `pending`. An abort removes the
// entry, posts a cancel and rejects; a reply removes it and resolves or rejects. Whichever comes
// first wins, and a late reply finds no entry and is ignored. A get with conditional mediation
// posts nothing and settles only through its abort signal. Calls without publicKey go to the
// engine's own functions, or are rejected where it has none.
std::string_view passkey_bridge_script_template() { return kBridge; }

// Fills in whether a user-verifying platform authenticator exists. The value is fixed when the
// script is built, so a later change in availability needs a newly built script. The page sees it
// in isUserVerifyingPlatformAuthenticatorAvailable and, where the engine offers
// getClientCapabilities, in two of the reported capabilities; passkeyPlatformAuthenticator is also
// true when the engine reports hybrid transport.
std::string passkey_bridge_script(bool platform_authenticator_available) {
  std::string script(kBridge);
  // Inserted without quotes, so the script gets a real boolean; a quoted "false" would count as
  // true in JavaScript.
  const std::string_view value = platform_authenticator_available ? "true" : "false";
  // The search resumes behind the inserted word: after "true" goes in at position p it continues
  // at p + 4, so no text is skipped although the placeholder was longer.
  for (std::size_t at = script.find("__UV__"); at != std::string::npos;
       at = script.find("__UV__", at + value.size())) {
    // 6 is the length of "__UV__" and must change together with the placeholder.
    script.replace(at, 6, value);
  }
  return script;
}

// The view refers to a string literal, so it stays valid for the whole run; this script has no
// placeholder and can be used as it is.
std::string_view passkey_relay_script() { return kRelay; }

}  // namespace kv
