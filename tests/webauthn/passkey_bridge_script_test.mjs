// The passkey page script under Node's test runner, with stub engine classes and a stub
// window whose postMessage records what the bridge sends to its relay.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const source = readFileSync(join(process.env.KV_SOURCE_DIR, 'src/webauthn/passkey_bridge_script.cpp'), 'utf8');
const bridge = source.slice(source.indexOf('kBridge = R"JS(') + 15, source.indexOf(')JS";'));

// A page: stub window and navigator, optionally with the engine's own classes.
function page({ uv = false, engine = true, top = true, secure = true, capabilities } = {}) {
  const posted = [];
  const own = [];
  const window = { isSecureContext: secure };
  window.top = top ? window : {};
  window.postMessage = (text, target) => { assert.equal(target, '*'); posted.push(text); };
  const navigator = {};
  if (engine) {
    class AuthenticatorResponse {}
    window.PublicKeyCredential = class PublicKeyCredential {};
    window.AuthenticatorAttestationResponse = class AuthenticatorAttestationResponse extends AuthenticatorResponse {};
    window.AuthenticatorAssertionResponse = class AuthenticatorAssertionResponse extends AuthenticatorResponse {};
    if (capabilities) window.PublicKeyCredential.getClientCapabilities = async () => capabilities;
    navigator.credentials = {
      create(arg) { own.push(['create', arg]); return Promise.resolve('own create'); },
      get(arg) { own.push(['get', arg]); return Promise.resolve('own get'); },
    };
  }
  new Function('window', 'navigator', bridge.replaceAll('__UV__', String(uv)))(window, navigator);
  return { window, navigator, posted, own, messages: () => posted.map((t) => JSON.parse(t)) };
}

const bytes = (...b) => new Uint8Array(b);
const createOptions = (extra = {}) => ({ publicKey: {
  rp: { id: 'example.com', name: 'Example' }, user: { id: bytes(1, 2), name: 'ann', displayName: 'Ann' },
  challenge: bytes(0xfb, 0xff).buffer, pubKeyCredParams: [{ type: 'public-key', alg: -7, extra: 1 }], ...extra } });
const b64 = (s) => Buffer.from(s).toString('base64url');

const createReply = {
  ok: true, create: true,
  cred: { authenticatorAttachment: 'cross-platform', clientExtensionResults: { credProps: { rk: true } }, id: 'AQI',
    response: { attestationObject: 'oA', authenticatorData: 'AAEC', clientDataJSON: b64('{"x":1}'),
      publicKey: null, publicKeyAlgorithm: -8, transports: ['usb'] } } };
const getReply = {
  ok: true, create: false,
  cred: { authenticatorAttachment: null, clientExtensionResults: {}, id: 'AQI',
    response: { authenticatorData: 'AAEC', clientDataJSON: b64('{}'), signature: 'MEQ', userHandle: null } } };

test('a create becomes the request message, members in order and undefined ones left out', async () => {
  const p = page();
  const view = new Uint8Array([9, 1, 2, 9]).subarray(1, 3);
  p.navigator.credentials.create(createOptions({ user: { id: view, name: 'ann' }, timeout: 5,
    excludeCredentials: [{ type: 'public-key', id: bytes(3), transports: ['usb', 7] }, { type: 'public-key', id: bytes(4) }],
    extensions: { credProps: 1 } }));
  assert.equal(p.posted[0],
    '{"k":"webauthn","op":"create","id":1,"options":{"rp":{"id":"example.com","name":"Example"},' +
    '"user":{"id":"AQI","name":"ann"},"challenge":"-_8","pubKeyCredParams":[{"type":"public-key","alg":-7}],' +
    '"timeout":5,"excludeCredentials":[{"type":"public-key","id":"Aw","transports":["usb","7"]},' +
    '{"type":"public-key","id":"BA","transports":[]}],"authenticatorSelection":{},"extensions":{"credProps":true}}}');
  p.navigator.credentials.get({ publicKey: { challenge: bytes(1), userVerification: 'required' } });
  assert.equal(p.posted[1],
    '{"k":"webauthn","op":"get","id":2,"options":{"challenge":"AQ","allowCredentials":[],"userVerification":"required"}}');
});

test('requests that are not public-key requests go to the engine unchanged', async () => {
  const p = page();
  const arg = { password: true };
  assert.equal(await p.navigator.credentials.create(arg), 'own create');
  assert.equal(await p.navigator.credentials.get(), 'own get');
  assert.deepEqual(p.own, [['create', arg], ['get', undefined]]);
  assert.equal(p.posted.length, 0);
});

test('building errors reject without posting', async () => {
  const p = page();
  await assert.rejects(p.navigator.credentials.create(createOptions({ challenge: 'text' })),
    (e) => e instanceof TypeError && e.message === 'Expected a BufferSource');
  await assert.rejects(p.navigator.credentials.create({ publicKey: { challenge: bytes(1) } }), TypeError);
  assert.equal(p.posted.length, 0);
});

test('a create reply becomes a credential with the engine prototypes', async () => {
  const p = page();
  const pending = p.navigator.credentials.create(createOptions());
  p.window.__kvWebAuthn(1, createReply);
  const cred = await pending;
  assert.ok(cred instanceof p.window.PublicKeyCredential);
  assert.ok(cred.response instanceof p.window.AuthenticatorAttestationResponse);
  assert.equal(cred.id, 'AQI');
  assert.deepEqual([...new Uint8Array(cred.rawId)], [1, 2]);
  assert.equal(cred.type, 'public-key');
  assert.equal(cred.authenticatorAttachment, 'cross-platform');
  assert.equal(new TextDecoder().decode(cred.response.clientDataJSON), '{"x":1}');
  assert.deepEqual([...new Uint8Array(cred.response.getAuthenticatorData())], [0, 1, 2]);
  assert.notEqual(cred.response.getAuthenticatorData(), cred.response.getAuthenticatorData());
  assert.equal(cred.response.getPublicKey(), null);
  assert.equal(cred.response.getPublicKeyAlgorithm(), -8);
  assert.deepEqual(cred.response.getTransports(), ['usb']);
  const ext = cred.getClientExtensionResults();
  ext.credProps.rk = false;
  assert.deepEqual(cred.getClientExtensionResults(), { credProps: { rk: true } });
  const json = cred.toJSON();
  assert.deepEqual(Object.keys(json.response), ['attestationObject', 'authenticatorData', 'clientDataJSON', 'publicKeyAlgorithm', 'transports']);
  assert.equal(json.rawId, 'AQI');
  // Members are enumerable and configurable but not writable.
  const d = Object.getOwnPropertyDescriptor(cred, 'id');
  assert.deepEqual([d.enumerable, d.configurable, d.writable], [true, true, false]);
  const w = Object.getOwnPropertyDescriptor(p.window, '__kvWebAuthn');
  assert.deepEqual([w.enumerable, w.configurable, w.writable], [false, false, false]);
});

test('a get reply without a user handle; a second reply for the same number is ignored', async () => {
  const p = page();
  const pending = p.navigator.credentials.get({ publicKey: { challenge: bytes(1) } });
  p.window.__kvWebAuthn(1, getReply);
  p.window.__kvWebAuthn(1, { ok: false, name: 'NotAllowedError', message: 'late' });
  const cred = await pending;
  assert.ok(cred.response instanceof p.window.AuthenticatorAssertionResponse);
  assert.equal(cred.response.userHandle, null);
  assert.equal(cred.authenticatorAttachment, null);
  assert.ok(!('userHandle' in cred.toJSON().response));
  p.window.__kvWebAuthn(7, getReply);  // unknown numbers do nothing
});

test('refusals become a TypeError or a DOMException of the given name', async () => {
  const p = page();
  const a = p.navigator.credentials.create(createOptions());
  const b = p.navigator.credentials.create(createOptions());
  p.window.__kvWebAuthn(1, { ok: false, name: 'TypeError', message: 'The challenge is missing.' });
  p.window.__kvWebAuthn(2, { ok: false, name: 'NotAllowedError', message: 'The document is not focused.' });
  await assert.rejects(a, (e) => e instanceof TypeError && e.message === 'The challenge is missing.');
  await assert.rejects(b, (e) => e instanceof DOMException && e.name === 'NotAllowedError' &&
    e.message === 'The document is not focused.');
  const c = p.navigator.credentials.get({ publicKey: { challenge: bytes(1) } });
  p.window.__kvWebAuthn(3, { ok: true, create: false, cred: { id: '***', response: { clientDataJSON: '!!' } } });
  await assert.rejects(c);  // a byte value atob refuses
});

test('aborting a pending request posts one cancel and rejects with the reason', async () => {
  const p = page();
  const controller = new AbortController();
  const pending = p.navigator.credentials.create({ ...createOptions(), signal: controller.signal });
  controller.abort();
  await assert.rejects(pending, (e) => e instanceof DOMException && e.name === 'AbortError');
  assert.deepEqual(p.messages()[1], { k: 'webauthn', op: 'cancel', id: 1 });
  p.window.__kvWebAuthn(1, createReply);  // the later reply finds nothing
  const other = new AbortController();
  const second = p.navigator.credentials.get({ publicKey: { challenge: bytes(1) }, signal: other.signal });
  other.abort('mine');
  await assert.rejects(second, (e) => e === 'mine');
  assert.equal(p.posted.length, 4);
  const done = new AbortController();
  done.abort('before');
  await assert.rejects(p.navigator.credentials.create({ ...createOptions(), signal: done.signal }), (e) => e === 'before');
  assert.equal(p.posted.length, 4);
});

test('conditional mediation never settles and posts nothing', async () => {
  const p = page();
  let settled = false;
  p.navigator.credentials.get({ publicKey: { challenge: bytes(1) }, mediation: 'conditional' })
    .then(() => { settled = true; }, () => { settled = true; });
  const controller = new AbortController();
  const aborted = p.navigator.credentials.get({ publicKey: { challenge: bytes(1) }, mediation: 'conditional', signal: controller.signal });
  controller.abort();
  await assert.rejects(aborted, (e) => e.name === 'AbortError');
  await new Promise((r) => setImmediate(r));
  assert.equal(settled, false);
  assert.equal(p.posted.length, 0);
});

test('the platform-authenticator questions answer with the substituted value', async () => {
  const yes = page({ uv: true, capabilities: { hybridTransport: true, extra: 1 } });
  assert.equal(await yes.window.PublicKeyCredential.isUserVerifyingPlatformAuthenticatorAvailable(), true);
  assert.equal(await yes.window.PublicKeyCredential.isConditionalMediationAvailable(), false);
  assert.deepEqual(await yes.window.PublicKeyCredential.getClientCapabilities(), {
    hybridTransport: true, extra: 1, userVerifyingPlatformAuthenticator: true,
    passkeyPlatformAuthenticator: true, conditionalGet: false, conditionalCreate: false });
  const no = page({ uv: false, capabilities: { hybridTransport: false } });
  assert.equal(await no.window.PublicKeyCredential.isUserVerifyingPlatformAuthenticatorAvailable(), false);
  assert.equal((await no.window.PublicKeyCredential.getClientCapabilities()).passkeyPlatformAuthenticator, false);
});

test('without the engine classes the bridge defines them and refuses other requests', async () => {
  const p = page({ engine: false });
  const PKC = p.window.PublicKeyCredential;
  assert.equal(typeof PKC, 'function');
  assert.throws(() => new PKC(), TypeError);
  assert.ok(PKC.prototype instanceof p.window.Credential);
  assert.ok(p.window.AuthenticatorAssertionResponse.prototype instanceof p.window.AuthenticatorResponse);
  assert.ok(p.navigator.credentials instanceof p.window.CredentialsContainer);
  await assert.rejects(p.navigator.credentials.create({ password: true }), (e) => e.name === 'NotSupportedError');
  const pending = p.navigator.credentials.create(createOptions());
  p.window.__kvWebAuthn(1, createReply);
  assert.ok((await pending) instanceof PKC);
});

test('frames, insecure pages and a second run keep the page as it was', () => {
  const frame = page({ top: false });
  assert.equal(frame.window.__kvWebAuthn, undefined);
  assert.equal(frame.navigator.credentials.create.name, 'create');
  const insecure = page({ engine: false, secure: false });
  assert.equal(insecure.navigator.credentials, undefined);
  const p = page();
  const before = p.navigator.credentials.create;
  new Function('window', 'navigator', bridge.replaceAll('__UV__', 'true'))(p.window, p.navigator);
  assert.equal(p.navigator.credentials.create, before);
});

// The relay in the isolated world, over a stub window: its message listener and a port whose
// every post returns a promise the test settles, as the host does once it is done with one.
const relay = source.slice(source.indexOf('kRelay = R"JS(') + 14, source.indexOf(')JS";', source.indexOf('kRelay')));
function isolatedWorld() {
  const sent = [];
  const answers = [];
  const window = { addEventListener(type, listener) { window.listener = listener; } };
  window.top = window;
  window.ipc = { postMessage(text) { sent.push(text); return new Promise((done) => answers.push(done)); } };
  new Function('window', 'TextEncoder', relay)(window, TextEncoder);
  const post = (data) => window.listener({ source: window, data, stopImmediatePropagation() {} });
  const answer = async () => { answers.shift()(); await new Promise((r) => setTimeout(r, 0)); };
  return { sent, post, answer };
}
const request = (length, fill = 'x') => {
  const head = '{"k":"webauthn","op":"get","id":1,"options":"';
  return head + fill.repeat(length - head.length - 2) + '"}';
};

// Fault: every message crossed to the browser, which queued what it would then drop for its length.
test('the relay drops what the host would refuse for its length, counted in UTF-8 bytes', () => {
  const w = isolatedWorld();
  const euro = '\u20ac';  // three bytes in UTF-8
  const head = '{"k":"webauthn","op":"get","id":1,"options":"';
  const inBytes = (s) => Buffer.byteLength(s, 'utf8');
  const threeByteFill = (bytes) => head + euro.repeat((bytes - head.length - 2) / 3) + '"}';
  const cases = [
    [request(262143), true],
    [request(262144), false],
    [threeByteFill(262143 - ((262143 - head.length - 2) % 3)), true],
    [threeByteFill(262143 - ((262143 - head.length - 2) % 3)) + euro, false],
  ];
  for (const [text, forwarded] of cases) {
    const before = w.sent.length;
    w.post(text);
    assert.equal(w.sent.length - before, forwarded ? 1 : 0, `${inBytes(text)} bytes`);
    if (forwarded) w.answer();
  }
});

// Fault: a page posting 50 messages of 250 KB per timer turn grew the browser by 800 MB/s.
test('at most four messages travel at a time; the rest are dropped, not queued', async () => {
  const w = isolatedWorld();
  for (let i = 0; i < 1000; i++) w.post(request(250000));
  assert.equal(w.sent.length, 4);
  await w.answer();
  w.post(request(100));
  w.post(request(100));
  assert.equal(w.sent.length, 5);
  for (let i = 0; i < 4; i++) await w.answer();
  w.post(request(100));
  assert.equal(w.sent.length, 6);
});
