#!/usr/bin/env node
// The npm `smpp` client doing smload's job, for the figures side by side:
// C sessions bind as transceivers, submit N messages in all with at most W
// outstanding per session, answer the receipts, count them, and unbind. It
// prints one JSON object: submitted, accepted, receipts, seconds,
// messages_per_second (first submit_sm to last submit_sm_resp, as smload).
//
// node npm_load.js --port P [--count N] [--connections C] [--window W] [--dlr]
'use strict';

const path = require('path');
const smpp = require(path.join(__dirname, '../../tests/smsc/node_modules/smpp'));

const opts = { port: 2775, count: 10000, connections: 1, window: 10, dlr: false };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i++) {
  const name = argv[i];
  if (name === '--dlr') { opts.dlr = true; continue; }
  const value = Number(argv[++i]);
  if (name === '--port') opts.port = value;
  else if (name === '--count') opts.count = value;
  else if (name === '--connections') opts.connections = value;
  else if (name === '--window') opts.window = value;
  else { process.stderr.write(`npm_load.js: unknown option ${name}\n`); process.exit(64); }
}

let submitted = 0, accepted = 0, receipts = 0, done = 0;
let first = null, last = null;
const perSession = Math.floor(opts.count / opts.connections);

function finish() {
  if (++done < opts.connections) return;
  const seconds = Number(last - first) / 1e9;
  process.stdout.write(JSON.stringify({ submitted, accepted, receipts, seconds,
    messages_per_second: seconds > 0 ? accepted / seconds : 0 }) + '\n');
  process.exit(accepted === submitted && (!opts.dlr || receipts === accepted) ? 0 : 1);
}

function runSession(share) {
  const session = smpp.connect({ host: '127.0.0.1', port: opts.port });
  session.socket.setNoDelay(true);
  let sent = 0, answered = 0, got = 0, outstanding = 0, ended = false;
  const end = () => {
    if (ended || answered < share || (opts.dlr && got < share)) return;
    ended = true;
    session.unbind(() => { session.close(); finish(); });
  };
  const pump = () => {
    while (sent < share && outstanding < opts.window) {
      sent++; submitted++; outstanding++;
      if (first === null) first = process.hrtime.bigint();
      session.submit_sm({ source_addr: 'npm', destination_addr: '0000000000',
                          registered_delivery: opts.dlr ? 1 : 0,
                          short_message: 'smload test message' }, (pdu) => {
        outstanding--; answered++;
        if (pdu.command_status === 0) accepted++;
        last = process.hrtime.bigint();
        pump();
        end();
      });
    }
  };
  session.on('deliver_sm', (pdu) => {
    session.send(pdu.response());
    if (pdu.esm_class & 0x04) { got++; receipts++; end(); }
  });
  session.on('enquire_link', (pdu) => session.send(pdu.response()));
  session.on('error', (e) => { process.stderr.write(`npm_load.js: ${e.message}\n`); process.exit(1); });
  session.bind_transceiver({ system_id: 'npm', password: '' }, (pdu) => {
    if (pdu.command_status !== 0) { process.stderr.write('npm_load.js: bind refused\n'); process.exit(1); }
    pump();
  });
}

for (let i = 0; i < opts.connections; i++)
  runSession(perSession + (i < opts.count % opts.connections ? 1 : 0));
setTimeout(() => { process.stderr.write('npm_load.js: timed out\n'); process.exit(2); }, 120000).unref();
