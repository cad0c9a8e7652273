// An ESME on the npm package smpp, against tarvex-smsc: node npm_client.js
// SCENARIO PORT. Each step checks what the client received against values
// written here by hand; a mismatch prints "FAIL ..." and exits 1, success
// prints "ok". Scenarios:
//   exchanges  every bind kind and refusal, submit_sm with its receipt,
//              submit_multi with a refused destination, data_sm, query_sm,
//              replace_sm and cancel_sm on the store, enquire_link, unbind
//   mo         binds a receiver, prints "bound", then prints each deliver_sm
//              it gets as "mo FROM TO ESM_CLASS TEXT" and exits after the first
//   mo_retry M binds a receiver, prints "bound", refuses the first deliver_sm
//              with ESME_RSYSERR (M = refuse) or leaves it unanswered
//              (M = ignore), prints "first TEXT", takes the next one, prints
//              "again TEXT" and exits
//   window     binds "windowed" (window 2, answers held 300 ms), sends three
//              submit_sm at once: two accepted, the third ESME_RTHROTTLED
//   fault A W [N] binds account A (password pw) as a transceiver, submits one
//              message with a receipt asked for (or N, each after the answer
//              or the receipt of the one before), waits 800 ms and for W PDUs
//              of the SMSC (the bind's answer the first), unbinds, and
//              prints what came from the SMSC: "pdu status,..." and "closed",
//              with "partial" before it when the stream ended inside a PDU
//   order A    binds account A as a transceiver, sends two submit_sm at once
//              (sequence_numbers 2 and 3), and prints the sequence_numbers of
//              the answers in the order they came: "submit_sm_resp 3,..."
//   sequence   binds a transceiver, submits three messages with receipts,
//              answers what the SMSC asks, then stays silent until the
//              SMSC's first enquire_link after the three receipts: prints
//              the sequence_numbers of the SMSC's requests, in order, as
//              "deliver_sm 2147483646,..."
//   alert DEST binds a transceiver, submits to DEST with a receipt asked
//              for, prints "submitted", then prints "alert SOURCE ESME STATUS"
//              for an alert_notification and "receipt STAT" for the receipt,
//              and exits after the receipt
//   hold N     binds N transceivers, prints "bound N", answers the SMSC's
//              unbinds, prints "unbound K" as they come, and exits when all
//              closed.
'use strict';
const path = require('path');
const smpp = require(path.join(process.env.TARVEX_SMSC_DIR, 'node_modules', 'smpp'));

const [scenario, port, extra, extra2] = process.argv.slice(2);
const url = 'smpp://127.0.0.1:' + port;
setTimeout(() => fail('the scenario took more than 20 s'), 20000).unref();

function fail(what) {
    console.log('FAIL ' + what);
    process.exit(1);
}
function expect(what, got, want) {
    if (got !== want)
        fail(what + ': got ' + JSON.stringify(got) + ', want ' + JSON.stringify(want));
}
function session() {
    return new Promise((resolve, reject) => {
        const s = smpp.connect({url: url});
        s.on('connect', () => resolve(s));
        s.on('error', reject);
    });
}
function call(s, name, fields) {
    return new Promise(resolve => s[name](fields, resolve));
}
function nextDeliver(s) {
    return new Promise(resolve => s.once('deliver_sm', pdu => {
        s.send(pdu.response());
        resolve(pdu);
    }));
}

async function exchanges() {
    // A bind of each kind, then the refusals, each on a connection of its own.
    const binds = [
        ['bind_transmitter', 'demo', 'demo', 0x00],
        ['bind_receiver', 'demo', 'demo', 0x00],
        ['bind_transceiver', 'demo', 'demo', 0x00],
        ['bind_transmitter', 'demo', 'wrong', 0x0E],  // ESME_RINVPASWD
        ['bind_transmitter', 'nobody', 'demo', 0x0F], // ESME_RINVSYSID
        ['bind_receiver', 'sender', 'pw', 0x0D],      // ESME_RBINDFAIL: tx only
    ];
    for (const [kind, id, pw, status] of binds) {
        const s = await session();
        const r = await call(s, kind, {system_id: id, password: pw, interface_version: 0x34});
        expect(kind + ' ' + id + '/' + (status ? 'bad' : 'ok') + ' status', r.command_status,
               status);
        if (status === 0)
            expect(kind + ' system_id', r.system_id, 'tarvex-smsc');
        s.close();
    }

    const s = await session();
    let r = await call(s, 'bind_transceiver', {system_id: 'demo', password: 'demo'});
    expect('bind_transceiver', r.command_status, 0);

    // submit_sm with a receipt.
    const receipt = nextDeliver(s);
    r = await call(s, 'submit_sm', {source_addr: '447700900999', destination_addr: '447700900001',
                                    registered_delivery: 1, short_message: 'Hello from npm'});
    expect('submit_sm status', r.command_status, 0);
    expect('submit_sm message_id', r.message_id, '1');
    const d = await receipt;
    expect('receipt esm_class', d.esm_class, 0x04);
    expect('receipt source_addr', d.source_addr, '447700900001');
    expect('receipt destination_addr', d.destination_addr, '447700900999');
    expect('receipt receipted_message_id', d.receipted_message_id, '1');
    expect('receipt message_state', d.message_state, 2);
    const text = d.short_message.message;
    if (!/^id:1 sub:001 dlvrd:001 submit date:\d{10} done date:\d{10} stat:DELIVRD err:000 text:Hello from npm$/.test(text))
        fail('receipt text: ' + text);

    // submit_multi: one destination refused by the configuration's rule.
    r = await call(s, 'submit_multi', {
        source_addr: '447700900999',
        dest_address: [{dest_addr_ton: 1, dest_addr_npi: 1, destination_addr: '447700900002'},
                       {dest_addr_ton: 1, dest_addr_npi: 1, destination_addr: '447912345678'}],
        short_message: 'to two'});
    expect('submit_multi status', r.command_status, 0);
    expect('submit_multi message_id', r.message_id, '2');
    expect('submit_multi unsuccess count', r.unsuccess_sme.length, 1);
    expect('unsuccess destination_addr', r.unsuccess_sme[0].destination_addr, '447912345678');
    expect('unsuccess dest_addr_ton', r.unsuccess_sme[0].dest_addr_ton, 1);
    expect('unsuccess error_status_code', r.unsuccess_sme[0].error_status_code, 0x0B);

    // data_sm.
    r = await call(s, 'data_sm', {source_addr: '447700900999', destination_addr: '447700900001',
                                  message_payload: 'data'});
    expect('data_sm status', r.command_status, 0);
    expect('data_sm message_id', r.message_id, '3');

    // A message due in an hour: queried, replaced, cancelled.
    r = await call(s, 'submit_sm', {source_addr: '447700900999', destination_addr: '447700900001',
                                    schedule_delivery_time: '000000010000000R',
                                    short_message: 'later'});
    expect('scheduled submit_sm', r.command_status, 0);
    const id = r.message_id;
    r = await call(s, 'query_sm', {message_id: id, source_addr: '447700900999'});
    expect('query_sm status', r.command_status, 0);
    expect('query_sm message_id', r.message_id, id);
    expect('query_sm message_state', r.message_state, 1); // ENROUTE
    r = await call(s, 'replace_sm', {message_id: id, source_addr: '447700900999',
                                     short_message: 'later still'});
    expect('replace_sm status', r.command_status, 0);
    r = await call(s, 'cancel_sm', {message_id: id, source_addr: '447700900999'});
    expect('cancel_sm status', r.command_status, 0);
    r = await call(s, 'query_sm', {message_id: id, source_addr: '447700900999'});
    expect('query_sm after cancel', r.message_state, 4); // DELETED
    r = await call(s, 'cancel_sm', {message_id: id, source_addr: '447700900999'});
    expect('cancel_sm again', r.command_status, 0x11); // ESME_RCANCELFAIL
    r = await call(s, 'replace_sm', {message_id: id, source_addr: '447700900999',
                                     short_message: 'x'});
    expect('replace_sm after cancel', r.command_status, 0x13); // ESME_RREPLACEFAIL
    r = await call(s, 'query_sm', {message_id: '999', source_addr: '447700900999'});
    expect('query_sm unknown', r.command_status, 0x0C); // ESME_RINVMSGID

    r = await call(s, 'enquire_link', {});
    expect('enquire_link', r.command_status, 0);
    r = await call(s, 'unbind', {});
    expect('unbind', r.command_status, 0);
    s.close();
    console.log('ok');
}

async function hold(n) {
    let closed = 0, unbound = 0;
    for (let i = 0; i < n; ++i) {
        const s = await session();
        s.on('unbind', pdu => {
            s.send(pdu.response());
            console.log('unbound ' + ++unbound);
        });
        s.on('close', () => {
            if (++closed === n)
                process.exit(0);
        });
        const r = await call(s, 'bind_transceiver', {system_id: 'demo', password: 'demo'});
        expect('bind', r.command_status, 0);
    }
    console.log('bound ' + n);
}

async function windowed() {
    const s = await session();
    let r = await call(s, 'bind_transmitter', {system_id: 'windowed', password: 'pw'});
    expect('bind', r.command_status, 0);
    const sm = {destination_addr: '447700900001', short_message: 'w'};
    const all = await Promise.all([call(s, 'submit_sm', sm), call(s, 'submit_sm', sm),
                                   call(s, 'submit_sm', sm)]);
    const statuses = all.map(a => a.command_status).sort((a, b) => a - b);
    expect('statuses', JSON.stringify(statuses), JSON.stringify([0, 0, 0x58]));
    r = await call(s, 'unbind', {});
    expect('unbind', r.command_status, 0);
    s.close();
    console.log('ok');
}

async function fault(account, want, messages) {
    const seen = [];
    const s = await session();
    const done = () => {
        console.log(seen.join(','));
        process.exit(0);
    };
    // The unbind goes once `want` PDUs came and 800 ms passed: what must
    // come is awaited however slow the machine, and the wait gives what
    // must not come the time to show.
    let count = 0, waited = false, unbound = false;
    const unbind = () => {
        if (unbound || !waited || count < want)
            return;
        unbound = true;
        s.unbind();
        setTimeout(done, 10000); // an SMSC that does not close
    };
    s.on('pdu', pdu => {
        seen.push(pdu.command + ' ' + pdu.command_status);
        count++;
        unbind();
    });
    // Each message goes after the answer or the receipt of the one before.
    let submitted = 0;
    const next = () => {
        if (submitted < messages) {
            ++submitted;
            s.submit_sm({destination_addr: '447700900001', short_message: 'x',
                         registered_delivery: 1}, next);
        }
    };
    s.on('deliver_sm', pdu => {
        s.send(pdu.response());
        next();
    });
    s.on('unbind', pdu => s.send(pdu.response()));
    s.on('close', () => {
        // The client's framer holds a length read, or octets short of one.
        if (s._command_length || s.socket.readableLength > 0)
            seen.push('partial');
        seen.push('closed');
        done();
    });
    s.bind_transceiver({system_id: account, password: 'pw'}, () => {
        next();
        setTimeout(() => {
            waited = true;
            unbind();
        }, 800);
    });
}

async function order(account) {
    const seen = [];
    const s = await session();
    s.on('pdu', pdu => {
        if (pdu.command === 'submit_sm_resp')
            seen.push(pdu.command + ' ' + pdu.sequence_number);
    });
    const r = await call(s, 'bind_transceiver', {system_id: account, password: 'pw'});
    expect('bind', r.command_status, 0);
    const answers = [];
    for (let i = 0; i < 2; ++i)
        answers.push(call(s, 'submit_sm', {destination_addr: '447700900001', short_message: 'o'}));
    for (const a of await Promise.all(answers))
        expect('submit_sm_resp status', a.command_status, 0);
    console.log(seen.join(','));
    s.unbind(() => process.exit(0));
}

async function moRetry(mode) {
    const s = await session();
    let first = true;
    s.on('deliver_sm', pdu => {
        const text = pdu.short_message.message;
        if (first) {
            first = false;
            console.log('first ' + text);
            if (mode === 'refuse')
                s.send(pdu.response({command_status: 0x08}));
            return;
        }
        s.send(pdu.response());
        console.log('again ' + text);
        s.unbind(() => process.exit(0));
    });
    const r = await call(s, 'bind_receiver', {system_id: 'demo', password: 'demo'});
    expect('bind_receiver', r.command_status, 0);
    console.log('bound');
}

async function sequence() {
    const seen = [];
    const s = await session();
    let receipts = 0, done = false;
    // Ends at the first enquire_link after the three receipts: waiting a
    // fixed time instead, a slow machine would see a second one.
    const report = () => {
        if (done || receipts < 3 || !seen.some(e => e.startsWith('enquire_link')))
            return;
        done = true;
        console.log(seen.join(','));
        s.unbind(() => process.exit(0));
    };
    s.on('deliver_sm', pdu => {
        seen.push('deliver_sm ' + pdu.sequence_number);
        receipts++;
        s.send(pdu.response());
        report();
    });
    s.on('enquire_link', pdu => {
        seen.push('enquire_link ' + pdu.sequence_number);
        s.send(pdu.response());
        report();
    });
    const r = await call(s, 'bind_transceiver', {system_id: 'demo', password: 'demo'});
    expect('bind', r.command_status, 0);
    for (let i = 0; i < 3; ++i)
        await call(s, 'submit_sm', {destination_addr: '447700900001', short_message: 'n',
                                    registered_delivery: 1});
}

async function mo() {
    const s = await session();
    s.on('deliver_sm', pdu => {
        s.send(pdu.response());
        console.log(['mo', pdu.source_addr, pdu.destination_addr, pdu.esm_class,
                     pdu.short_message.message].join(' '));
        s.unbind(() => process.exit(0));
    });
    const r = await call(s, 'bind_receiver', {system_id: 'demo', password: 'demo'});
    expect('bind_receiver', r.command_status, 0);
    console.log('bound');
}

async function alert(dest) {
    const s = await session();
    s.on('alert_notification', pdu => {
        console.log(['alert', pdu.source_addr, pdu.esme_addr,
                     pdu.ms_availability_status].join(' '));
    });
    s.on('deliver_sm', pdu => {
        s.send(pdu.response());
        console.log('receipt ' + /stat:(\w+)/.exec(pdu.short_message.message)[1]);
        s.unbind(() => process.exit(0));
    });
    const r = await call(s, 'bind_transceiver', {system_id: 'demo', password: 'demo'});
    expect('bind_transceiver', r.command_status, 0);
    const sm = await call(s, 'submit_sm', {source_addr: '447700900999', destination_addr: dest,
                                           short_message: 'x', registered_delivery: 1});
    expect('submit_sm', sm.command_status, 0);
    console.log('submitted');
}

const run = scenario === 'hold' ? hold(Number(extra))
          : scenario === 'alert' ? alert(extra)
          : scenario === 'mo' ? mo()
          : scenario === 'window' ? windowed()
          : scenario === 'fault' ? fault(extra, Number(extra2 || 0), Number(process.argv[6] || 1))
          : scenario === 'order' ? order(extra)
          : scenario === 'mo_retry' ? moRetry(extra)
          : scenario === 'sequence' ? sequence()
          : exchanges();
run.catch(e => fail(String(e)));
