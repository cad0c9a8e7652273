// TLS on 127.0.0.1 with a certificate this test makes (the openssl
// command, into a temporary folder): the echo through TLS, the client's
// verification of the peer (on by default), files that do not load, a
// handshake that never ends, and TLS against plain TCP.
#include <gtest/gtest.h>

#include <cstdlib>

#include "io_support.h"
#include "temp_dir.h"

namespace {

using namespace iotest;
using namespace std::chrono_literals;

// A self-signed certificate for localhost and 127.0.0.1.
struct Certificate {
    testutil::TempDir dir;
    std::string cert, key, other_cert, other_key;
    // Stays empty when both pairs were made. The constructor only records a failure here, and
    // SetUp() turns it into a failed assertion in each test.
    std::string problem;

    Certificate()
    {
        cert = dir.path() + "/cert.pem";
        key = dir.path() + "/key.pem";
        other_cert = dir.path() + "/other.pem";
        other_key = dir.path() + "/other-key.pem";
        // Each pair gets its own key, so other_key is a well-formed key that does not belong to
        // cert. The first failure skips the second command.
        if (!make(cert, key, "subjectAltName=DNS:localhost,IP:127.0.0.1") ||
            !make(other_cert, other_key, "subjectAltName=DNS:elsewhere.test"))
            problem = "the openssl command could not make a certificate";
    }
    // Succeeds only when the shell reports exit status 0. The key is written without a passphrase
    // (-nodes), so a server can load it unattended. Both certificates carry the same CN and differ
    // in their subjectAltName.
    static bool make(const std::string &cert, const std::string &key, const std::string &san)
    {
        std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                          "-nodes -days 2 -subj /CN=localhost -addext " +
                          san + " -keyout " + key + " -out " + cert + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
};

struct Tls : ::testing::Test {
    // Shared by the whole suite, so the openssl command runs twice in total and not twice per
    // test.
    static Certificate *certs;
    static void SetUpTestSuite() { certs = new Certificate; }
    static void TearDownTestSuite() { delete certs; }

    std::unique_ptr<loop> lp;
    std::shared_ptr<record> server = std::make_shared<record>();
    std::shared_ptr<record> client = std::make_shared<record>();
    std::uint16_t port = 0;

    void SetUp() override
    {
        // Checked before the certificates: a build without TLS skips the test even if openssl
        // could not make them.
        if (!tls_supported())
            GTEST_SKIP() << "tarvex_io was built without TLS";
        ASSERT_EQ(certs->problem, "");
        loop_options o;
        o.drain_timeout = 500ms;
        lp = std::move(loop::create(o).value());
    }
    // Passing std::nullopt gives a plain TCP listener, which the handshake time-out test relies
    // on.
    void listen(std::optional<tls_server_options> tls, serve mode = serve::echo)
    {
        server_options o;
        o.tls = std::move(tls);
        o.handshake_timeout = 2000ms;
        auto id = lp->listen(o, echo_factory(server, mode));
        ASSERT_TRUE(id) << id.error().text();
        port = lp->listener_port(*id).value();
    }
    // The default argument is evaluated at each call, so certs is already set by SetUpTestSuite()
    // when a test gets here.
    static tls_server_options server_tls(const std::string &key = certs->key)
    {
        tls_server_options o;
        o.cert_file = certs->cert;
        o.key_file = key;
        return o;
    }
    static tls_client_options trusting(const std::string &ca = certs->cert,
                                       const std::string &name = "")
    {
        tls_client_options o;
        o.ca_file = ca;
        o.server_name = name;
        return o;
    }

    // The loop owns the handler; the returned pointer is for setting it up before the loop runs
    // and must not be used once the connection has closed for good. It is null when connect()
    // failed at once.
    client_handler *connect(std::optional<tls_client_options> tls, const std::string &host = "127.0.0.1")
    {
        client_options o;
        o.host = host;
        o.port = port;
        o.tls = std::move(tls);
        o.connect_timeout = 1000ms;
        auto h = std::make_unique<client_handler>(client);
        client_handler *raw = h.get();
        auto id = lp->connect(o, std::move(h));
        EXPECT_TRUE(id) << id.error().text();
        return id ? raw : nullptr;
    }
    bool closed() const { return !client->closes.empty(); }
};

Certificate *Tls::certs = nullptr;

TEST_F(Tls, EchoesThroughTls)
{
    listen(server_tls());
    // The certificate lists both hosts, one as an IP address and one as a DNS name, so both kinds
    // of name matching are covered.
    for (const char *host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        // A fresh record for each round: closed() looks at client->closes, and the entry left by
        // the previous host would end the wait immediately.
        client = std::make_shared<record>();
        client_handler *c = connect(trusting(), host);
        ASSERT_NE(c, nullptr);
        // The server closes after "quit" once its echo is written, while the client is done at
        // 200004 octets, so the full text has to come back first.
        const std::string sent = std::string(200000, 'y') + "quit";
        c->to_send = sent;
        c->expect = sent.size();
        ASSERT_TRUE(run_until(*lp, [&] { return closed(); }, 1000));
        EXPECT_EQ(client->closes[0].kind, close_kind::handler_closed) << client->closes[0].text;
        EXPECT_TRUE(client->received == sent);
        EXPECT_TRUE(client->link.tls);
        EXPECT_NE(client->link.tls_version.find("TLS"), std::string::npos);
    }
}

// Verification is on by default: a self-signed certificate that the client
// was not given fails, and so does one for another name.
TEST_F(Tls, TheClientVerifiesThePeer)
{
    struct Case {
        const char *name;
        tls_client_options tls;
        std::string host;
        const char *reason;
    };
    // Each case breaks one condition. The second trusts the right certificate but asks for a name
    // it does not list, so only the name check can fail.
    const Case cases[] = {
        {"not trusted", trusting(""), "127.0.0.1", "self-signed certificate"},
        {"another name", trusting(certs->cert, "elsewhere.test"), "127.0.0.1",
         "hostname mismatch"},
    };
    listen(server_tls());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        client = std::make_shared<record>();
        ASSERT_NE(connect(k.tls, k.host), nullptr);
        ASSERT_TRUE(run_until(*lp, [&] { return closed(); }, 1000));
        // The handler must not hear on_open for a peer that failed verification; it only gets the
        // close with its reason.
        EXPECT_EQ(client->opens, 0);
        EXPECT_EQ(client->closes[0].kind, close_kind::tls_failed);
        EXPECT_NE(client->closes[0].text.find(k.reason), std::string::npos) << client->closes[0].text;
    }
}

TEST_F(Tls, VerificationCanBeTurnedOff)
{
    listen(server_tls());
    tls_client_options o;
    // No ca_file is set either, so the self-signed certificate gets through only because the check
    // is off.
    o.verify_peer = false;
    client_handler *c = connect(o);
    c->to_send = "quit";
    c->expect = 4;
    ASSERT_TRUE(run_until(*lp, [&] { return closed(); }, 1000));
    EXPECT_EQ(client->closes[0].kind, close_kind::handler_closed) << client->closes[0].text;
}

TEST_F(Tls, FilesThatDoNotLoadAreNamed)
{
    const std::string missing = certs->dir.path() + "/missing.pem";
    server_options so;
    so.tls = tls_server_options();
    so.tls->cert_file = missing;
    auto no_cert = lp->listen(so, echo_factory(server));
    ASSERT_FALSE(no_cert);
    EXPECT_EQ(no_cert.error().code(), loop_tls);
    EXPECT_NE(no_cert.error().text().find(missing), std::string::npos);
    // Both files exist and parse here; what fails is that the key does not match the certificate,
    // and the error has to name the key file.
    so.tls = server_tls(certs->other_key);
    auto wrong_key = lp->listen(so, echo_factory(server));
    ASSERT_FALSE(wrong_key);
    EXPECT_NE(wrong_key.error().text().find(certs->other_key), std::string::npos);
    client_options co;
    co.host = "127.0.0.1";
    // Nothing has to listen on this port: the CA file must fail inside connect() itself, before
    // the loop runs a single round.
    co.port = 1;
    co.tls = trusting(missing);
    auto no_ca = lp->connect(co, std::make_unique<client_handler>(client));
    ASSERT_FALSE(no_ca);
    EXPECT_NE(no_ca.error().text().find(missing), std::string::npos);
}

// A plain server that never answers: the client's handshake waits, and the
// connect time-out, which covers it, ends it.
TEST_F(Tls, AHandshakeThatNeverEndsTimesOut)
{
    // The TCP connect succeeds and the server reads the client's first handshake message without
    // replying, so the handshake is the only step left to time out.
    listen(std::nullopt, serve::silent);
    ASSERT_NE(connect(trusting()), nullptr);
    ASSERT_TRUE(run_until(*lp, [&] { return closed(); }, 1000));
    EXPECT_EQ(client->closes[0].kind, close_kind::connect_timeout);
    // The 1000 ms in the text is the connect_timeout set by connect() above.
    EXPECT_NE(client->closes[0].text.find("timed out after 1000 ms"), std::string::npos);
}

TEST_F(Tls, PlainTcpToATlsServerFailsItsHandshake)
{
    listen(server_tls());
    client_handler *c = connect(std::nullopt);
    c->to_send = "this is not a TLS record, not at all";
    // Waits on the server's record, since the failure under test is the server's: it reads the
    // plain text where a TLS handshake should start.
    ASSERT_TRUE(run_until(*lp, [&] { return !server->closes.empty(); }, 1000));
    // The handshake failed before the link opened, so the echo handler saw a close without an
    // open.
    EXPECT_EQ(server->opens, 0);
    EXPECT_EQ(server->closes[0].kind, close_kind::tls_failed);
}

} // namespace
