// A small network of its own for a test (root only): a namespace for a hub with a bridge, one
// namespace per host, each on the bridge through a veth pair, and a veth from the test's own
// namespace onto it, all on one private /24 that nothing on the machine uses yet. Names carry
// a run id, so runs never meet; `cut(host)` drops everything on a host's link with nftables
// and `heal(host)` lifts it; `remove()` takes it all down and is called on exit too. Never
// touches an interface, address, namespace or rule it did not make.
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';

function sh(args, input) {
  return execFileSync(args[0], args.slice(1), { encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'], input });
}

// Why this machine cannot build such a network, or '' when it can.
export function networkUnavailable() {
  if (process.getuid?.() !== 0) return 'needs root (network namespaces, a bridge, nftables)';
  for (const tool of ['ip', 'nft']) {
    try { sh(['which', tool]); } catch { return `needs ${tool}`; }
  }
  return '';
}

const live = new Set();
process.on('exit', () => { for (const net of live) net.remove(); });
for (const sig of ['SIGINT', 'SIGTERM']) {
  process.once(sig, () => {
    for (const net of live) net.remove();
    process.exit(130);
  });
}

// A /24 in 10.200.0.0-10.249.255.0 that no address or route here mentions yet.
function freeSubnet() {
  const taken = sh(['ip', '-4', 'addr']) + sh(['ip', '-4', 'route']);
  for (let i = 0; i < 50; i++) {
    const net = `10.${200 + Math.floor(Math.random() * 50)}.${Math.floor(Math.random() * 256)}`;
    if (!taken.includes(`${net}.`)) return net;
  }
  throw new Error('no free private subnet found');
}

// `hosts`: names of the hosts ('db', 'a', 'b'); the hub's namespace is the first host's.
// Returns { ns(host), address(host), self, cut(host), heal(host), remove() }.
export function makeNetwork(hosts) {
  const id = randomBytes(3).toString('hex');
  const subnet = freeSubnet();
  const nsOf = (h) => `sv${id}${h}`;
  const hub = nsOf(hosts[0]);
  const bridge = `sv${id}br`;
  const addresses = new Map(hosts.map((h, i) => [h, `${subnet}.${i + 1}`]));
  const self = `${subnet}.254`;
  const outer = `sv${id}h0`;
  const made = [];
  const net = {
    id, subnet, self,
    ns: nsOf,
    address: (h) => addresses.get(h),
    cut(h) {
      sh(['ip', 'netns', 'exec', nsOf(h), 'nft', '-f', '-'],
        'table inet cut {\n' +
        '  chain in { type filter hook input priority 0; policy drop; iif "lo" accept; }\n' +
        '  chain out { type filter hook output priority 0; policy drop; oif "lo" accept; }\n' +
        '}\n');
    },
    heal(h) { sh(['ip', 'netns', 'exec', nsOf(h), 'nft', 'delete', 'table', 'inet', 'cut']); },
    remove() {
      if (!live.has(net)) return;
      live.delete(net);
      for (const undo of made.reverse()) { try { sh(undo); } catch { /* already gone with its namespace */ } }
    },
  };
  live.add(net);
  const step = (args, undo) => { sh(args); if (undo) made.push(undo); };
  try {
    for (const h of hosts) {
      step(['ip', 'netns', 'add', nsOf(h)], ['ip', 'netns', 'del', nsOf(h)]);
      step(['ip', '-n', nsOf(h), 'link', 'set', 'lo', 'up']);
    }
    step(['ip', '-n', hub, 'link', 'add', bridge, 'type', 'bridge']);
    step(['ip', '-n', hub, 'link', 'set', bridge, 'up']);
    step(['ip', '-n', hub, 'addr', 'add', `${addresses.get(hosts[0])}/24`, 'dev', bridge]);
    for (const h of hosts.slice(1)) {
      const [near, far] = [`sv${id}${h}0`, `sv${id}${h}1`];
      step(['ip', '-n', hub, 'link', 'add', near, 'type', 'veth', 'peer', 'name', far, 'netns', nsOf(h)]);
      step(['ip', '-n', hub, 'link', 'set', near, 'master', bridge, 'up']);
      step(['ip', '-n', nsOf(h), 'addr', 'add', `${addresses.get(h)}/24`, 'dev', far]);
      step(['ip', '-n', nsOf(h), 'link', 'set', far, 'up']);
    }
    // The test's own way in, from the namespace it runs in.
    step(['ip', 'link', 'add', outer, 'type', 'veth', 'peer', 'name', `sv${id}h1`, 'netns', hub], ['ip', 'link', 'del', outer]);
    step(['ip', '-n', hub, 'link', 'set', `sv${id}h1`, 'master', bridge, 'up']);
    step(['ip', 'addr', 'add', `${self}/24`, 'dev', outer]);
    step(['ip', 'link', 'set', outer, 'up']);
    return net;
  } catch (e) {
    net.remove();
    throw new Error(`could not build the test network: ${e.stderr || e.message}`);
  }
}
