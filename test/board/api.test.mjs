// The board's API through the real binary: players, claims of bot games confirmed by the
// rules, the boards they join, refusals, rivers, removing a player, CORS, and a table of bad
// input that each gets a 4xx with {"error"}.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { ROOT, SV, startBoard, levelClaim, riverClaim, dailyClaim, endlessClaim, totalOf } from './lib.mjs';

let board;
before(async () => { board = await startBoard(); });
after(async () => { await board.stop(); });

const today = () => new Date().toISOString().slice(0, 10);

test('a new player posts a won game, sees it confirmed with the total the game shows, and finds it on the level\'s board', async () => {
  const me = await board.player('  Nguyễn Linh ');
  assert.equal(me.name, 'Nguyễn Linh');
  assert.match(me.secret, /^[0-9a-f]{64}$/);
  const claim = levelClaim(0, 4242);
  const r = await board.claim(me.secret, { ...claim, score: 999999 });
  assert.equal(r.status, 200);
  assert.equal(r.body.status, 'accepted');
  assert.equal(r.body.won, true);
  assert.equal(r.body.score, totalOf(claim));
  // The verifier prints the same total for the stored claim.
  const stored = await board.call('GET', `/v1/claims/${r.body.id}`);
  assert.equal(stored.body.claim.score, undefined, 'a field the client added is not kept');
  const verified = JSON.parse(execFileSync(path.join(ROOT, 'tools/verify'), { input: JSON.stringify(stored.body.claim) }));
  assert.equal(verified.total, r.body.score);
  assert.ok(r.body.boards.includes('level/0'));
  const level = await board.call('GET', '/v1/boards/level/0');
  assert.equal(level.status, 200);
  assert.equal(level.body.board, 'level/0');
  assert.deepEqual(level.body.rows.map((row) => [row.rank, row.name, row.score, row.won, row.claim]),
    [[1, 'Nguyễn Linh', r.body.score, true, r.body.id]]);
  assert.equal(level.body.total, 1);
  const mine = await board.call('GET', '/v1/players/me', { secret: me.secret });
  assert.deepEqual([mine.body.id, mine.body.name, mine.body.claims], [me.id, 'Nguyễn Linh', 1]);
});

test('a board ranks each player\'s best game, won before lost, and shows the rows around a player', async () => {
  const games = [
    ['Ranked A', levelClaim(1, 11)],
    ['Ranked B', levelClaim(1, 12)],
    ['Ranked C', { level: 1, seed: 13, log: [], last: 120 * 300 }],  // never shoots: lost
    ['Ranked D', levelClaim(1, 14, { skill: 0.6 })],
  ];
  const got = [];
  for (const [name, claim] of games) {
    const p = await board.player(name);
    const r = await board.claim(p.secret, claim);
    assert.equal(r.body.status, 'accepted', JSON.stringify(r.body));
    got.push({ name, id: p.id, secret: p.secret, score: r.body.score, won: r.body.won });
  }
  // A later, worse game of A's does not replace A's best.
  const worse = await board.claim(got[0].secret, { level: 1, seed: 15, log: [], last: 120 });
  assert.equal(worse.body.status, 'accepted');
  assert.equal(worse.body.won, false);
  const expected = [...got].sort((a, b) => (b.won - a.won) || (b.score - a.score));
  const rows = (await board.call('GET', '/v1/boards/level/1')).body;
  assert.equal(rows.total, 4);
  assert.deepEqual(rows.rows.map((r) => r.name), expected.map((e) => e.name));
  assert.deepEqual(rows.rows.map((r) => r.rank), [1, 2, 3, 4]);
  const last = expected[3];
  const around = (await board.call('GET', `/v1/boards/level/1?limit=2&around=${last.id}`)).body;
  assert.deepEqual(around.rows.map((r) => [r.rank, r.name]), [[3, expected[2].name], [4, last.name]]);
  assert.deepEqual((await board.call('GET', '/v1/boards/level/1?limit=1')).body.rows.map((r) => r.name), [expected[0].name]);
});

test('a daily game joins the day\'s board, a practice game of it does not, and drawn river and endless games join their own boards', async () => {
  const date = today();
  const first = await board.player('Daily first');
  const daily = dailyClaim(date);
  const r = await board.claim(first.secret, daily);
  assert.equal(r.body.status, 'accepted');
  // Just after midnight the game may count for the day before instead.
  const joined = r.body.boards.find((b) => b.startsWith('daily/'));
  assert.ok(joined === `daily/${date}` || new Date().getUTCHours() < 2, JSON.stringify(r.body.boards));
  const practice = await board.player('Daily practice');
  const p = await board.claim(practice.secret, { ...dailyClaim(date, 8), practice: true });
  assert.equal(p.body.status, 'accepted', JSON.stringify(p.body));
  assert.equal(p.body.boards.some((b) => b.startsWith('daily/')), false);
  const day = (await board.call('GET', `/v1/boards/${joined}`)).body;
  assert.deepEqual(day.rows.map((row) => row.name), ['Daily first']);

  const design = { ...SV.blankRiver(), name: 'Sông thử', sky: 1 };
  const code = SV.riverCode(design);
  const drawer = await board.player('River player');
  const rc = await board.claim(drawer.secret, riverClaim(design, 99));
  assert.equal(rc.body.status, 'accepted', JSON.stringify(rc.body));
  assert.deepEqual(rc.body.boards, [`river/${code}`]);
  assert.equal(rc.body.score, totalOf(riverClaim(design, 99)));
  const river = (await board.call('GET', `/v1/boards/river/${code}`)).body;
  assert.deepEqual(river.rows.map((row) => [row.name, row.score]), [['River player', rc.body.score]]);

  const endless = endlessClaim(12, 31337);
  const ec = await board.claim(drawer.secret, endless);
  assert.deepEqual([ec.body.status, ec.body.boards, ec.body.score], ['accepted', ['endless'], totalOf(endless)]);
  assert.deepEqual((await board.call('GET', '/v1/boards/endless')).body.rows.map((row) => row.name), ['River player']);
});

test('an impossible log and another player\'s copy are refused with reasons, and the same claim twice is one claim', async () => {
  const a = await board.player('Refused A');
  const b = await board.player('Refused B');
  const won = levelClaim(2, 808);
  const shot = won.log.findIndex((e, i) => i > 3 && e.length === 2);
  const impossible = { ...won, log: [...won.log.slice(0, shot), [won.log[shot - 1][0] + 1, 0], ...won.log.slice(shot)] };
  const bad = await board.claim(a.secret, impossible);
  assert.equal(bad.body.status, 'refused');
  assert.equal(bad.body.reason, 'a log that no real game could have written');

  const mine = await board.claim(a.secret, won);
  assert.equal(mine.body.status, 'accepted');
  const again = await board.claim(a.secret, JSON.stringify(won, null, 2));
  assert.equal(again.body.id, mine.body.id);
  const copy = await board.claim(b.secret, { ...won, last: won.last + 600 });
  assert.equal(copy.body.status, 'refused');
  assert.equal(copy.body.reason, 'this game was already claimed by another player');
  const shown = await board.call('GET', `/v1/claims/${copy.body.id}`);
  assert.deepEqual([shown.body.status, shown.body.reason, shown.body.player], ['refused', copy.body.reason, 'Refused B']);
  const level = (await board.call('GET', '/v1/boards/level/2')).body;
  assert.deepEqual(level.rows.map((r) => r.name), ['Refused A']);
});

test('a body that is not a claim gets 400 naming the field in the verifier\'s words', async () => {
  const p = await board.player('Malformed');
  const won = levelClaim(0, 4242);
  const bodies = [
    '{"level": 0,',
    '[1, 2]',
    JSON.stringify({ ...won, level: 40 }),
    JSON.stringify({ ...won, seed: undefined }),
    JSON.stringify({ ...won, seed: 1 }).replace('"seed":1', '"seed":1e999'),
    JSON.stringify({ ...won, log: [[300.5, 1]] }),
    JSON.stringify({ ...won, last: 864001 }),
    JSON.stringify({ ...won, sky: 'rain' }),
    JSON.stringify({ river: 'SVR1-nothing', seed: 1, log: [], last: 0 }),
  ];
  for (const body of bodies) {
    let words;
    try {
      execFileSync(path.join(ROOT, 'tools/verify'), { input: body, stdio: 'pipe' });
    } catch (e) {
      words = e.stderr.toString().trim().replace(/^verify: /, '');
    }
    const r = await board.call('POST', '/v1/claims', { body, secret: p.secret });
    assert.deepEqual([r.status, r.body], [400, { error: words }], body.slice(0, 80));
  }
});

test('rivers are published once by code, checked by the rules\' decoder, listed, voted and played', async () => {
  const a = await board.player('Drawer');
  const b = await board.player('Voter');
  const design = { ...SV.riverOfLevel(12), name: 'Khúc quanh' };
  const code = SV.riverCode(design);
  const made = await board.call('POST', '/v1/rivers', { body: { code: `\u3000 ${code.slice(0, 9)}\u00a0${code.slice(9)}\n`, name: 'Khúc quanh' }, secret: a.secret });
  assert.equal(made.status, 201, JSON.stringify(made.body));
  assert.deepEqual([made.body.code, made.body.name, made.body.author, made.body.votes, made.body.plays], [code, 'Khúc quanh', 'Drawer', 0, 0]);
  const twice = await board.call('POST', '/v1/rivers', { body: { code, name: 'Another name' }, secret: b.secret });
  assert.deepEqual([twice.status, twice.body.name, twice.body.author], [200, 'Khúc quanh', 'Drawer']);
  const faults = [
    [{ code: 'hello', name: 'x' }, 'code: not a river code'],
    [{ code: 'SVR9-AAAA', name: 'x' }, 'code: a river code of a later version'],
    [{ code: `${code.slice(0, -3)}AAA`, name: 'x' }, 'code: a damaged river code'],
    [{ code: 7, name: 'x' }, 'code: not a river code'],
    [{ name: 'x' }, 'code: missing'],
    [{ code }, 'name: missing'],
    [{ code, name: 'line\nbreak' }, 'name: holds a control character'],
  ];
  for (const [body, error] of faults) {
    const r = await board.call('POST', '/v1/rivers', { body, secret: a.secret });
    assert.deepEqual([r.status, r.body], [400, { error }], JSON.stringify(body));
  }
  const other = SV.riverCode({ ...SV.riverOfLevel(3), name: 'Second' });
  assert.equal((await board.call('POST', '/v1/rivers', { body: { code: other, name: 'Second' }, secret: b.secret })).status, 201);
  const voted = await board.call('POST', `/v1/rivers/${code}/vote`, { secret: b.secret });
  assert.deepEqual([voted.status, voted.body.votes], [200, 1]);
  assert.equal((await board.call('POST', `/v1/rivers/${code}/vote`, { secret: b.secret })).body.votes, 1);
  assert.equal((await board.call('POST', '/v1/rivers/SVR1-none/vote', { secret: b.secret })).status, 404);
  assert.equal((await board.claim(a.secret, riverClaim(design, 5, 120 * 20))).body.status, 'accepted');
  const top = (await board.call('GET', '/v1/rivers?sort=top&limit=2')).body.rivers;
  assert.deepEqual(top.map((r) => [r.code, r.votes, r.plays]), [[code, 1, 1], [other, 0, 0]]);
  const fresh = (await board.call('GET', '/v1/rivers?sort=new')).body.rivers;
  assert.equal(fresh[0].code, other);
});

test('a player removed takes their rows off every board and their name off their rivers', async () => {
  const gone = await board.player('Leaving');
  const stays = await board.player('Staying');
  const mine = await board.claim(gone.secret, levelClaim(5, 1));
  await board.claim(stays.secret, levelClaim(5, 2));
  const code = SV.riverCode({ ...SV.riverOfLevel(5), name: 'Left behind' });
  await board.call('POST', '/v1/rivers', { body: { code, name: 'Left behind' }, secret: gone.secret });
  const r = await board.call('DELETE', '/v1/players/me', { secret: gone.secret });
  assert.equal(r.status, 204);
  assert.equal((await board.call('GET', '/v1/players/me', { secret: gone.secret })).status, 401);
  assert.equal((await board.call('GET', `/v1/claims/${mine.body.id}`)).status, 404);
  const level = (await board.call('GET', '/v1/boards/level/5')).body;
  assert.deepEqual([level.rows.map((x) => x.name), level.total], [['Staying'], 1]);
  const river = (await board.call('GET', '/v1/rivers?sort=new')).body.rivers.find((x) => x.code === code);
  assert.equal(river.author, null);
  // The name is free again.
  assert.equal((await board.call('POST', '/v1/players', { body: { name: 'leaving' } })).status, 201);
});

test('every route under /v1 answers any origin, and a preflight allows the credential and JSON', async () => {
  const pre = await fetch(`${board.url}/v1/claims`, {
    method: 'OPTIONS',
    headers: { origin: 'https://elsewhere.example', 'access-control-request-method': 'POST', 'access-control-request-headers': 'authorization, content-type' },
  });
  assert.equal(pre.status, 204);
  assert.equal(pre.headers.get('access-control-allow-origin'), '*');
  assert.match(pre.headers.get('access-control-allow-headers'), /Authorization/);
  assert.match(pre.headers.get('access-control-allow-headers'), /Content-Type/);
  const got = await fetch(`${board.url}/v1/boards/endless`, { headers: { origin: 'https://elsewhere.example' } });
  assert.equal(got.headers.get('access-control-allow-origin'), '*');
});

test('a body is JSON exactly when JSON.parse takes it, up to 64 levels deep', async () => {
  const texts = [
    '{}', ' \t\n\r{} ', '[1e999]', '[-1e309]', '[1e-400]', '[123456789012345678901234567890]', '[-0]', '[1E+5, 1e-5]',
    '["\\ud800"]', '["\\udfff\\ud800"]', '["\\ud83d\\ude00"]', '["\\u00e9\\/\\b"]', '["\u2028\u2029"]',
    '{"__proto__": 1}', '{"a" : 1 }', '{"a"\n:1}', `${'['.repeat(64)}${']'.repeat(64)}`,
    '{"a":1,}', '[01]', '[1.]', '[.5]', '[+1]', '["\\x41"]', '["\t"]', 'nul', '[1,2', '\ufeff{}', '[\u00a0]',
    '[\u000b]', "{'a':1}", '[NaN]', '[Infinity]', '{} {}', '', '"\\u12"', '[1e]', '[-]',
  ];
  for (const text of texts) {
    let takes = true;
    try { JSON.parse(text); } catch { takes = false; }
    const r = await board.call('POST', '/v1/players', { body: text });
    assert.equal(r.status, 400, text);
    assert.equal(r.body.error === 'input: not JSON', !takes, `${JSON.stringify(text)}: ${r.body.error}`);
  }
  const deep = `${'['.repeat(65)}${']'.repeat(65)}`;
  assert.deepEqual((await board.call('POST', '/v1/players', { body: deep })).body, { error: 'input: nested more than 64 deep' });
});

test('bad input of every kind gets a 4xx with an error, never a 5xx', async () => {
  const p = await board.player('Bad input');
  const big = `{"level":0,"seed":1,"last":0,"log":[${'[1],'.repeat(300000)}[1]]}`;
  const cases = [
    ['POST', '/v1/claims', { body: big, secret: p.secret }, 413],
    ['POST', '/v1/claims', { body: '{}' }, 401],
    ['POST', '/v1/claims', { body: '{}', secret: 'f'.repeat(64) }, 401],
    ['POST', '/v1/claims', { body: `${'['.repeat(100000)}`, secret: p.secret }, 400],
    ['POST', '/v1/claims', { body: '\u00ff\u0000', secret: p.secret }, 400],
    ['POST', '/v1/players', { body: '{"name":"a/b"}' }, 400],
    ['POST', '/v1/players', { body: `{"name":"${'x'.repeat(25)}"}` }, 400],
    ['POST', '/v1/players', { body: '{"name":"Bad input"}' }, 409],
    ['POST', '/v1/players', { body: 'null' }, 400],
    ['GET', '/v1/claims/%00%ff', {}, 404],
    ['GET', '/v1/boards/level/1e1', {}, 404],
    ['GET', '/v1/boards/daily/2027-13-01', {}, 404],
    ['GET', '/v1/boards/level/1?limit=abc', {}, 400],
    ['GET', '/v1/rivers?limit=-5', {}, 400],
    ['DELETE', '/v1/boards/endless', {}, 405],
    ['GET', '/v1/nothing/here', {}, 404],
  ];
  for (const [method, route, options, status] of cases) {
    const r = await board.call(method, route, options);
    assert.equal(r.status, status, `${method} ${route.slice(0, 60)}: ${JSON.stringify(r.body).slice(0, 200)}`);
    assert.equal(typeof r.body.error, 'string', `${method} ${route.slice(0, 60)}`);
  }
  assert.equal((await board.call('GET', '/v1/health')).status, 200);
});

test('the metrics count claims by status and reason, verification seconds and the queue', async () => {
  const text = (await board.call('GET', '/metrics')).body;
  assert.match(text, /board_claims_total\{status="accepted"\} [1-9]/);
  assert.match(text, /board_claims_total\{status="refused",reason="impossible"\} 1/);
  assert.match(text, /board_claims_total\{status="refused",reason="taken"\} 1/);
  assert.match(text, /board_verify_seconds_count [1-9]/);
  assert.match(text, /board_queue_depth 0/);
  assert.match(text, /board_requests_total\{route="\/v1\/claims",status="200"\} [1-9]/);
});
