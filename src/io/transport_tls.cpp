// TLS through OpenSSL, over memory BIOs: the transport moves the records
// between the socket and OpenSSL itself, so that every socket call is ours
// (MSG_NOSIGNAL, EAGAIN) and OpenSSL never blocks or raises SIGPIPE.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tarvex/io/loop.hpp"
#include "transport.h"

namespace tarvex::io {

// Owns the SSL_CTX and frees it with the last shared pointer. Each SSL holds a reference of its
// own on it, so a transport may outlive this object. The client options stay here because the peer
// name is set per connection, in make_tls_transport.
class tls_context {
  public:
    tls_context(SSL_CTX *ctx, bool client, tls_client_options client_options)
        : ctx_(ctx), client_(client), client_options_(std::move(client_options))
    {
    }
    ~tls_context() { SSL_CTX_free(ctx_); }
    tls_context(const tls_context &) = delete;
    tls_context &operator=(const tls_context &) = delete;

    SSL_CTX *get() const noexcept { return ctx_; }
    bool client() const noexcept { return client_; }
    const tls_client_options &client_options() const noexcept { return client_options_; }

  private:
    SSL_CTX *ctx_;
    bool client_;
    tls_client_options client_options_;
};

namespace {

// The reasons OpenSSL queued, one after the other.
std::string openssl_errors()
{
    std::string text;
    char line[256];
    // Each call takes the oldest entry off the thread's queue, so the queue is empty afterwards.
    while (unsigned long e = ERR_get_error()) {
        ERR_error_string_n(e, line, sizeof line);
        if (!text.empty())
            text += "; ";
        text += line;
    }
    return text.empty() ? std::string("no reason given") : text;
}

tarvex::error tls_error(const std::string &what)
{
    return tarvex::error(loop_tls, what + ": " + openssl_errors());
}

bool is_ip_address(const std::string &host)
{
    unsigned char buf[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

result<void> load_cert_and_key(SSL_CTX *ctx, const std::string &cert, const std::string &key)
{
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1)
        return tls_error("TLS certificate file " + cert);
    // An empty key name means one PEM file with both certificate and key.
    const std::string &k = key.empty() ? cert : key;
    if (SSL_CTX_use_PrivateKey_file(ctx, k.c_str(), SSL_FILETYPE_PEM) != 1)
        return tls_error("TLS key file " + k);
    if (SSL_CTX_check_private_key(ctx) != 1)
        return tls_error("TLS key file " + k + " does not match certificate " + cert);
    return {};
}

SSL_CTX *new_ctx(const SSL_METHOD *method)
{
    SSL_CTX *ctx = SSL_CTX_new(method);
    if (!ctx)
        return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // A write may take only part of what it is offered, and a repeated one may come from another
    // address, as the caller's buffer can move between calls.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return ctx;
}

// The largest plaintext handed to OpenSSL at once: it bounds the records
// held for the socket.
constexpr std::size_t write_chunk = 64 * 1024;

// Runs OpenSSL against two memory BIOs: records_in feeds received octets to the read BIO, and
// records_out empties the write BIO into out_ and sends from there. A memory BIO grows to take
// what it is given, so OpenSSL waits for input but not for output. Owns ssl_, but not fd_.
class tls_transport final : public transport {
  public:
    tls_transport(int fd, SSL *ssl) : fd_(fd), ssl_(ssl) {}
    ~tls_transport() override { SSL_free(ssl_); }

    io_outcome handshake() override
    {
        for (;;) {
            // SSL_get_error looks at the thread's error queue too, so an entry left by another
            // connection could turn a plain wait into a failure.
            ERR_clear_error();
            int r = SSL_do_handshake(ssl_);
            // What OpenSSL produced goes out before its result is looked at: the peer cannot
            // answer a message, or learn of an alert, that stays in the BIO.
            if (records_out() == io_status::error)
                return {io_status::error};
            if (r == 1)
                return {io_status::ok};
            int e = SSL_get_error(ssl_, r);
            if (e == SSL_ERROR_WANT_READ) {
                io_status in = records_in();
                if (in == io_status::ok)
                    continue;
                if (in == io_status::eof)
                    return fail_text("the peer closed the connection during the TLS handshake");
                return {in};
            }
            return fail_ssl("TLS handshake");
        }
    }

    io_outcome read(std::span<std::uint8_t> into) override
    {
        for (;;) {
            ERR_clear_error();
            std::size_t got = 0;
            int r = SSL_read_ex(ssl_, into.data(), into.size(), &got);
            if (records_out() == io_status::error)
                return {io_status::error};
            if (r == 1) {
                starved_ = false;
                return {io_status::ok, got};
            }
            int e = SSL_get_error(ssl_, r);
            if (e == SSL_ERROR_ZERO_RETURN)
                return {io_status::eof};
            if (e == SSL_ERROR_WANT_READ) {
                io_status in = records_in();
                if (in == io_status::ok)
                    continue;
                // What TLS holds is no whole record: wait for the socket.
                starved_ = in == io_status::again;
                return {in};
            }
            return fail_ssl("TLS read");
        }
    }

    io_outcome write(std::span<const std::uint8_t> from) override
    {
        // Records still waiting for the socket go first.
        io_status s = send_records();
        // Nothing new is encrypted while old records wait, so writes cannot pile up in out_ when
        // the peer does not read.
        if (s != io_status::ok)
            return {s};
        ERR_clear_error();
        std::size_t n = 0;
        if (SSL_write_ex(ssl_, from.data(), std::min(from.size(), write_chunk), &n) != 1)
            return fail_ssl("TLS write");
        if (records_out() == io_status::error)
            return {io_status::error};
        // Of 200000 octets offered at most 65536 go to OpenSSL, and n is what it took. They count
        // as written even if their records are still in out_; pending_write is then true and flush
        // sends them.
        return {io_status::ok, n};
    }

    io_outcome flush() override { return {send_records()}; }
    bool pending_write() const override { return head_ < out_.size(); }
    // OpenSSL or the read BIO may hold input that the socket will not announce again, so the
    // caller has to read on. starved_ excepts the case where the last read ran dry: reading on
    // would bring nothing until the socket has more.
    bool pending_read() const override
    {
        return !starved_ &&
               (SSL_pending(ssl_) > 0 || BIO_ctrl_pending(SSL_get_rbio(ssl_)) > 0);
    }
    bool handshake_wants_write() const override { return pending_write(); }

    void close_notify() override
    {
        ERR_clear_error();
        // Before the handshake is done SSL_shutdown would only fail. It is called once, and the
        // peer's own close_notify is not awaited.
        if (SSL_is_init_finished(ssl_))
            SSL_shutdown(ssl_);
        records_out();
        ERR_clear_error();
    }

    const std::string &error_text() const override { return text_; }
    int error_errno() const override { return errno_; }
    std::string version() const override { return SSL_get_version(ssl_); }

  private:
    // OpenSSL's records to the socket, as far as it takes them.
    io_status records_out()
    {
        BIO *w = SSL_get_wbio(ssl_);
        while (std::size_t pending = BIO_ctrl_pending(w)) {
            if (head_ == out_.size())
                out_.clear(), head_ = 0;
            std::size_t at = out_.size();
            // Appended behind what still waits, as records must leave in order: with 1000 octets
            // in out_ and 600 of them sent, 400 more go in at 1000 and the next send starts at
            // 600.
            out_.resize(at + pending);
            int n = BIO_read(w, out_.data() + at, static_cast<int>(pending));
            out_.resize(at + static_cast<std::size_t>(n > 0 ? n : 0));
            if (n <= 0)
                break;
        }
        io_status s = send_records();
        // A socket that takes no more is no failure here: the rest stays in out_ for flush or the
        // next write.
        return s == io_status::again ? io_status::ok : s;
    }

    io_status send_records()
    {
        while (head_ < out_.size()) {
            std::span<const std::uint8_t> rest(out_.data() + head_, out_.size() - head_);
            io_outcome o = send_some(fd_, rest, errno_);
            if (o.status != io_status::ok)
                return failed(o.status, "write");
            head_ += o.n;
        }
        out_.clear();
        head_ = 0;
        return io_status::ok;
    }

    // Records from the socket to OpenSSL.
    io_status records_in()
    {
        // One recv a call, whole record or not: the caller then runs OpenSSL again, which asks for
        // more if this falls short.
        std::uint8_t buf[16 * 1024 + 512];
        io_outcome o = recv_some(fd_, buf, errno_);
        if (o.status == io_status::ok)
            BIO_write(SSL_get_rbio(ssl_), buf, static_cast<int>(o.n));
        return failed(o.status, "read");
    }

    io_status failed(io_status s, const char *what)
    {
        if (s == io_status::error)
            text_ = std::string(what) + ": " + std::strerror(errno_);
        return s;
    }

    io_outcome fail_ssl(const char *what)
    {
        std::string text = std::string(what) + " failed: ";
        // OpenSSL's queue names a refused certificate only as a general verification failure; this
        // adds the reason, such as an expired one.
        long verify = SSL_get_verify_result(ssl_);
        if (verify != X509_V_OK)
            text += std::string("the peer's certificate: ") +
                    X509_verify_cert_error_string(verify) + "; ";
        text += openssl_errors();
        return fail_text(text);
    }
    io_outcome fail_text(std::string text)
    {
        text_ = std::move(text);
        return {io_status::error};
    }

    int fd_;
    SSL *ssl_;
    std::vector<std::uint8_t> out_;
    std::size_t head_ = 0;
    bool starved_ = false;
    int errno_ = 0;
    std::string text_;
};

} // namespace

result<tls_context_ptr> make_client_tls(const tls_client_options &o)
{
    ERR_clear_error();
    SSL_CTX *ctx = new_ctx(TLS_client_method());
    if (!ctx)
        return tls_error("TLS setup");
    // Takes ownership of ctx, so that each return below frees it on failure.
    auto c = std::make_shared<tls_context>(ctx, true, o);
    // A client context checks nothing by default, so without verify_peer neither the chain nor, in
    // make_tls_transport, the name is checked.
    if (o.verify_peer) {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        if (!o.ca_file.empty()) {
            if (SSL_CTX_load_verify_locations(ctx, o.ca_file.c_str(), nullptr) != 1)
                return tls_error("TLS CA file " + o.ca_file);
        } else if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
            return tls_error("the system's TLS trust store");
        }
    }
    if (!o.cert_file.empty()) {
        if (auto r = load_cert_and_key(ctx, o.cert_file, o.key_file); !r)
            return r.error();
    }
    return c;
}

result<tls_context_ptr> make_server_tls(const tls_server_options &o)
{
    ERR_clear_error();
    if (o.cert_file.empty())
        return tarvex::error(loop_tls, "a TLS server needs a certificate file");
    SSL_CTX *ctx = new_ctx(TLS_server_method());
    if (!ctx)
        return tls_error("TLS setup");
    auto c = std::make_shared<tls_context>(ctx, false, tls_client_options{});
    if (auto r = load_cert_and_key(ctx, o.cert_file, o.key_file); !r)
        return r.error();
    // With a CA file, clients must present a certificate that verifies against it; without one, no
    // client certificate is asked for. FAIL_IF_NO_PEER_CERT has no effect unless VERIFY_PEER is
    // set too.
    if (!o.ca_file.empty()) {
        if (SSL_CTX_load_verify_locations(ctx, o.ca_file.c_str(), nullptr) != 1)
            return tls_error("TLS CA file " + o.ca_file);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    return c;
}

result<std::unique_ptr<transport>> make_tls_transport(int fd, const tls_context_ptr &ctx,
                                                      const std::string &host)
{
    ERR_clear_error();
    SSL *ssl = SSL_new(ctx->get());
    BIO *r = BIO_new(BIO_s_mem());
    BIO *w = BIO_new(BIO_s_mem());
    if (!ssl || !r || !w) {
        SSL_free(ssl);
        BIO_free(r);
        BIO_free(w);
        return tls_error("TLS session");
    }
    // The SSL owns both BIOs from here, and t owns the SSL from the next line, so a later failure
    // frees them all.
    SSL_set_bio(ssl, r, w);
    auto t = std::make_unique<tls_transport>(fd, ssl);
    if (ctx->client()) {
        const tls_client_options &o = ctx->client_options();
        const std::string &name = o.server_name.empty() ? host : o.server_name;
        // The server name extension carries host names only, so an address is not sent.
        if (!is_ip_address(name))
            SSL_set_tlsext_host_name(ssl, name.c_str());
        if (o.verify_peer) {
            // An address is compared with the certificate's IP entries, a name with its host
            // names. OpenSSL does this during the handshake, so it has to be set before.
            int ok = is_ip_address(name)
                         ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str())
                         : SSL_set1_host(ssl, name.c_str());
            if (ok != 1)
                return tls_error("TLS peer name " + name);
        }
        SSL_set_connect_state(ssl);
    } else {
        SSL_set_accept_state(ssl);
    }
    return std::unique_ptr<transport>(std::move(t));
}

bool tls_supported() noexcept
{
    return true;
}

} // namespace tarvex::io
