#!/usr/bin/env node
// A local SMSC on the npm package `smpp` for load tests: it takes binds of
// any kind, answers submit_sm after a delay, so that requests pile up to
// the client's window, counts the requests outstanding at once in each
// session (received, not yet answered), and sends a delivery receipt for
// each accepted submit_sm that asks for one; it keeps the first message_payloads
// of each session (data_coding, sm_length and the text as decoded). It writes what it counted as
// JSON when it stops: after the given number of sessions ended, on
// SIGTERM, or after a time-out (exit status 2).
//
// node load_peer.js --port-file FILE --stats FILE [--sessions N]
//                   [--timeout SECONDS] [--delay-ms MS] [--ids dec|hex]
//                   [--refuse-bind STATUS] [--receipt-first]
//                   [--cert FILE --key FILE]
//
//   --delay-ms      answer each submit_sm this much later (default 2)
//   --ids           message ids in decimal (default) or in upper-case hex
//                   with leading zeros, while receipts carry them in decimal
//   --refuse-bind   answer every bind with this command_status
//   --receipt-first send each receipt before its submit_sm_resp
//   --cert, --key   TLS with this certificate and key (PEM files)
'use strict';

const fs = require('fs');
const smpp = require('smpp');
// The package takes PDUs of 16384 octets at most; a submit_sm with a
// message_payload of 65535 octets and its other fields is larger.
smpp.PDU.maxLength = 0x10000 + 1024;

function usage(message) {
  process.stderr.write(`load_peer.js: ${message}\n`);
  process.exit(64);
}

const opts = { portFile: null, stats: null, sessions: 1, timeout: 30, delay: 2, ids: 'dec',
               refuseBind: null, receiptFirst: false, cert: null, key: null };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i++) {
  const name = argv[i];
  if (name === '--receipt-first') { opts.receiptFirst = true; continue; }
  const value = argv[++i];
  if (value === undefined) usage(`${name} needs a value`);
  switch (name) {
    case '--port-file': opts.portFile = value; break;
    case '--stats': opts.stats = value; break;
    case '--sessions': opts.sessions = Number(value); break;
    case '--timeout': opts.timeout = Number(value); break;
    case '--delay-ms': opts.delay = Number(value); break;
    case '--ids': opts.ids = value; break;
    case '--refuse-bind': opts.refuseBind = Number(value); break;
    case '--cert': opts.cert = value; break;
    case '--key': opts.key = value; break;
    default: usage(`unknown option ${name}`);
  }
}
if (!opts.portFile || !opts.stats) usage('--port-file and --stats are needed');

const sessions = [];
let ended = 0;
let nextId = 1;
let stopping = false;

function stop(status) {
  if (stopping) return;
  stopping = true;
  const tmp = `${opts.stats}.tmp${process.pid}`;
  fs.writeFileSync(tmp, JSON.stringify({ sessions }, null, 1) + '\n');
  fs.renameSync(tmp, opts.stats);
  server.close();
  for (const s of server.sessions.slice()) s.destroy();
  process.exit(status);
}

// With --ids hex the numbers start at 0xA0000000, so that a hex id always
// has a letter and never reads as the decimal id of another message.
function messageNumber(n) {
  return opts.ids === 'hex' ? 0xA0000000 + n : n;
}

function messageId(n) {
  return opts.ids === 'hex' ? n.toString(16).toUpperCase().padStart(10, '0') : String(n);
}

function receipt(session, pdu, n, counts) {
  const id = String(n); // decimal in the receipt, whatever the response said
  const text = `id:${id} sub:001 dlvrd:001 submit date:2601011200 done date:2601011200 ` +
               `stat:DELIVRD err:000 text:`;
  counts.receipts_sent++;
  session.send(new smpp.PDU('deliver_sm', {
    source_addr: pdu.destination_addr,
    destination_addr: pdu.source_addr,
    esm_class: 0x04,
    short_message: text,
  }));
}

const tls = opts.cert && opts.key
  ? { cert: fs.readFileSync(opts.cert), key: fs.readFileSync(opts.key) } : {};
const server = smpp.createServer(tls, (session) => {
  session.socket.setNoDelay(true);
  const counts = { bind: null, submits: 0, answered: 0, outstanding: 0, max_outstanding: 0,
                   receipts_sent: 0, receipt_resps: 0, enquire_links: 0, unbind: false,
                   payloads: [], other: [] };
  sessions.push(counts);
  session.on('pdu', (pdu) => {
    switch (pdu.command) {
      case 'bind_transmitter':
      case 'bind_receiver':
      case 'bind_transceiver':
        counts.bind = pdu.command;
        if (opts.refuseBind !== null) {
          session.send(pdu.response({ command_status: opts.refuseBind }));
        } else {
          session.send(pdu.response({ system_id: 'load_peer' }));
        }
        break;
      case 'submit_sm': {
        counts.submits++;
        counts.outstanding++;
        counts.max_outstanding = Math.max(counts.max_outstanding, counts.outstanding);
        if (pdu.message_payload !== undefined && counts.payloads.length < 4) {
          const text = pdu.message_payload.message;
          counts.payloads.push({ data_coding: pdu.data_coding, sm_length: pdu.sm_length,
                                 text: typeof text === 'string' ? text : null });
        }
        const n = messageNumber(nextId++);
        const wantsReceipt = (pdu.registered_delivery & 0x03) === 1;
        setTimeout(() => {
          if (wantsReceipt && opts.receiptFirst) receipt(session, pdu, n, counts);
          counts.outstanding--;
          counts.answered++;
          session.send(pdu.response({ message_id: messageId(n) }));
          if (wantsReceipt && !opts.receiptFirst) receipt(session, pdu, n, counts);
        }, opts.delay);
        break;
      }
      case 'deliver_sm_resp':
        counts.receipt_resps++;
        break;
      case 'enquire_link':
        counts.enquire_links++;
        session.send(pdu.response());
        break;
      case 'unbind':
        counts.unbind = true;
        session.send(pdu.response());
        break;
      default:
        counts.other.push(pdu.command);
        if (!pdu.isResponse()) {
          session.send(new smpp.PDU('generic_nack', {
            sequence_number: pdu.sequence_number,
            command_status: smpp.ESME_RINVCMDID,
          }));
        }
    }
  });
  session.on('error', () => {});
  session.on('close', () => {
    ended++;
    if (ended >= opts.sessions) setTimeout(() => stop(0), 20);
  });
});

server.on('error', (e) => {
  process.stderr.write(`load_peer.js: ${e.message}\n`);
  process.exit(1);
});

server.listen(0, '127.0.0.1', () => {
  const tmp = `${opts.portFile}.tmp${process.pid}`;
  fs.writeFileSync(tmp, `${server.address().port}\n`);
  fs.renameSync(tmp, opts.portFile);
});

setTimeout(() => {
  process.stderr.write(`load_peer.js: stopped after ${opts.timeout} s\n`);
  stop(2);
}, opts.timeout * 1000).unref();

process.on('SIGTERM', () => stop(0));
