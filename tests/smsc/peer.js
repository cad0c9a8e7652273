#!/usr/bin/env node
// A local SMSC built on the npm package `smpp`, for the tests and the demo
// of the tarvex clients. It listens on 127.0.0.1, prints its port on
// standard output, answers bind_transmitter, submit_sm, enquire_link and
// unbind, and records every PDU that it receives, as the smpp package
// decodes it and as raw bytes, in a JSON file. It stops by itself once the
// given number of client sessions has ended, or after a time-out.
//
// node peer.js [--port N] [--port-file FILE] [--record FILE]
//              [--sessions N] [--timeout SECONDS] [--refuse-submit N:STATUS]
//
//   --port          port to listen on (default 0: a free one)
//   --port-file     also write the port to FILE once listening
//   --record        write the received PDUs to FILE as JSON when stopping
//   --sessions      stop after this many client sessions ended (default 1)
//   --timeout       stop after this many seconds in any case (default 20);
//                   the exit status is then 2
//   --refuse-submit answer the Nth submit_sm (counted from 1 over the whole
//                   run) with command_status STATUS (decimal or 0x hex)
'use strict';

const fs = require('fs');
const path = require('path');
const smpp = require('smpp');

function usage(message) {
  process.stderr.write(`peer.js: ${message}\n`);
  process.exit(64);
}

function parseArgs(argv) {
  const opts = { port: 0, portFile: null, record: null, sessions: 1, timeout: 20, refuse: null };
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i];
    const value = argv[i + 1];
    if (value === undefined) usage(`${name} needs a value`);
    i++;
    switch (name) {
      case '--port': opts.port = Number(value); break;
      case '--port-file': opts.portFile = value; break;
      case '--record': opts.record = value; break;
      case '--sessions': opts.sessions = Number(value); break;
      case '--timeout': opts.timeout = Number(value); break;
      case '--refuse-submit': {
        const m = /^(\d+):(0x[0-9a-fA-F]+|\d+)$/.exec(value);
        if (!m) usage('--refuse-submit takes N:STATUS');
        opts.refuse = { nth: Number(m[1]), status: Number(m[2]) };
        break;
      }
      default: usage(`unknown option ${name}`);
    }
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) usage('bad --port');
  if (!Number.isInteger(opts.sessions) || opts.sessions < 1) usage('bad --sessions');
  if (!(opts.timeout > 0)) usage('bad --timeout');
  return opts;
}

const opts = parseArgs(process.argv.slice(2));

// Fields as they arrived: the package's decode filters (text encodings,
// times as dates) are turned off, so octet strings stay octets and C-Octet
// Strings stay text.
const filter = smpp.PDU.prototype._filter;
smpp.PDU.prototype._filter = function (func) {
  if (func !== 'decode') filter.call(this, func);
};

// A PDU as long as SMPP allows a submit_sm to be: a message_payload of
// 65535 octets and every field (the package takes 16384 octets by default).
smpp.PDU.maxLength = 0x20000;

function plain(value) {
  if (Buffer.isBuffer(value)) return value.toString('hex');
  if (Array.isArray(value)) return value.map(plain);
  if (value && typeof value === 'object') {
    const out = {};
    for (const k of Object.keys(value)) out[k] = plain(value[k]);
    return out;
  }
  return value;
}

function fieldsOf(pdu) {
  const out = {};
  for (const k of Object.keys(pdu)) out[k] = plain(pdu[k]);
  return out;
}

const sessions = [];
let ended = 0;
let submits = 0;
let stopping = false;
let nextMessageId = 1;

function stop(status) {
  if (stopping) return;
  stopping = true;
  if (opts.record) {
    const tmp = `${opts.record}.tmp${process.pid}`;
    fs.writeFileSync(tmp, JSON.stringify({ sessions }, null, 1) + '\n');
    fs.renameSync(tmp, opts.record);
  }
  server.close();
  for (const s of server.sessions.slice()) s.destroy();
  process.exit(status);
}

function answer(session, pdu) {
  switch (pdu.command) {
    case 'bind_transmitter':
      session.send(pdu.response({ system_id: 'tarvex_smsc' }));
      break;
    case 'submit_sm': {
      submits++;
      if (opts.refuse && opts.refuse.nth === submits) {
        session.send(pdu.response({ command_status: opts.refuse.status }));
      } else {
        session.send(pdu.response({ message_id: String(nextMessageId++) }));
      }
      break;
    }
    case 'enquire_link':
    case 'unbind':
      session.send(pdu.response());
      break;
    default:
      // Unknown command_id or a PDU that a transmitter does not send.
      session.send(new smpp.PDU('generic_nack', {
        sequence_number: pdu.sequence_number,
        command_status: smpp.ESME_RINVCMDID,
      }));
  }
}

const server = smpp.createServer((session) => {
  const socket = session.socket;
  const record = {
    remote_address: socket.remoteAddress,
    remote_port: socket.remotePort,
    pdus: [],
    errors: [],
  };
  sessions.push(record);

  // The session reads each PDU off the socket in two reads (length, then
  // the rest): keep what those reads return to record the raw bytes.
  let raw = [];
  const read = socket.read;
  socket.read = function (n) {
    const chunk = read.call(this, n);
    if (chunk) raw.push(chunk);
    return chunk;
  };

  session.on('pdu', (pdu) => {
    const fields = fieldsOf(pdu);
    fields.raw = Buffer.concat(raw).toString('hex');
    raw = [];
    record.pdus.push(fields);
    answer(session, pdu);
  });
  session.on('error', (e) => record.errors.push(String(e && e.message)));
  session.on('close', () => {
    ended++;
    if (ended >= opts.sessions) stop(0);
  });
});

server.on('error', (e) => {
  process.stderr.write(`peer.js: ${e.message}\n`);
  process.exit(1);
});

server.listen(opts.port, '127.0.0.1', () => {
  const port = server.address().port;
  if (opts.portFile) {
    const tmp = `${opts.portFile}.tmp${process.pid}`;
    fs.writeFileSync(tmp, `${port}\n`);
    fs.renameSync(tmp, path.resolve(opts.portFile));
  }
  process.stdout.write(`${port}\n`);
});

setTimeout(() => {
  process.stderr.write(`peer.js: stopped after ${opts.timeout} s\n`);
  stop(2);
}, opts.timeout * 1000).unref();

process.on('SIGTERM', () => stop(0));
process.on('SIGINT', () => stop(0));
