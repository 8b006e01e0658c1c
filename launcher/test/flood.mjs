// A hostile local process: opens many loopback connections to the launcher and
// holds them, either idle (nothing sent) or slow (a save's header announcing
// 64 KB and part of that body, then nothing). Prints "held N" once every
// connection is up, then "closed C" (how many of them the launcher closed) once the
// launcher has closed them all or the given seconds have passed, and exits, closing the rest.
// Usage: node flood.mjs <port> <count> <idle|slow> <seconds> [token]
import net from 'node:net';

const [port, count, kind, seconds, token = '0'.repeat(32)] = process.argv.slice(2);
const n = Number(count);
const slow = `POST /${token}/save HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n` +
  `Content-Type: application/json\r\nContent-Length: 65536\r\n\r\n${' '.repeat(32768)}`;

const sockets = [];
let closed = 0;
function open() {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port: Number(port) });
    s.on('connect', () => {
      if (kind === 'slow') s.write(slow);
      resolve(true);
    });
    s.on('error', () => resolve(false));
    s.on('data', () => {});
    s.on('close', () => { closed++; });
    sockets.push(s);
  });
}

// In batches, so the listener's queue never overflows into connect retries.
let held = 0;
for (let i = 0; i < n; i += 250) {
  const batch = await Promise.all(Array.from({ length: Math.min(250, n - i) }, open));
  held += batch.filter(Boolean).length;
}
console.log(`held ${held}`);
function report() {
  console.log(`closed ${closed}`);
  for (const s of sockets) s.destroy();
  process.exit(0);
}
setTimeout(report, Number(seconds) * 1000);
setInterval(() => { if (closed >= held) report(); }, 50);
