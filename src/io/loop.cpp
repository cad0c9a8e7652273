// The epoll loop: level-triggered interest per connection, one timer set
// for every deadline (handlers', connects', drains', reconnects'), and an
// eventfd for stop(), interrupt() and post() from other threads.
#include "tarvex/io/loop.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <unordered_map>

#include "connection.h"

namespace tarvex::io {

namespace {

constexpr std::uint64_t wake_tag = 0;
// Reads and write rounds per connection per event, so that one busy
// connection does not starve the others (level-triggered epoll comes back).
constexpr int reads_per_event = 16;
constexpr int write_rounds = 16;
constexpr std::size_t scratch_size = 64 * 1024;
// What a read takes at most when one connection alone is ready. Small, so
// that the answers to the first PDUs of a burst go out while the later ones
// are handled: two programs that answer each other's windows then both work
// at once instead of in turn. With more connections ready the loop has
// other work meanwhile, and whole reads cost fewer calls.
constexpr std::size_t lone_read = 3 * 1024;
constexpr std::chrono::milliseconds listener_pause{100};

tarvex::error system_error(const char *what)
{
    return tarvex::error(loop_system, std::string(what) + ": " + std::strerror(errno));
}

std::string ms_text(std::chrono::milliseconds ms)
{
    return std::to_string(ms.count()) + " ms";
}

} // namespace

const char *to_string(close_kind kind) noexcept
{
    switch (kind) {
    case close_kind::connect_failed: return "connect_failed";
    case close_kind::connect_timeout: return "connect_timeout";
    case close_kind::tls_failed: return "tls_failed";
    case close_kind::peer_closed: return "peer_closed";
    case close_kind::io_error: return "io_error";
    case close_kind::handler_closed: return "handler_closed";
    case close_kind::drain_timeout: return "drain_timeout";
    case close_kind::stopped: return "stopped";
    }
    return "unknown";
}

struct loop::state {
    loop_options options;
    int ep = -1;
    int wake_fd = -1;
    std::uint64_t next_id = 1;
    std::unordered_map<conn_id, std::unique_ptr<connection>> conns;
    std::unordered_map<listener_id, std::unique_ptr<listener>> listeners;
    std::set<std::pair<time_point, conn_id>> timers;
    std::vector<conn_id> dirty;
    std::vector<conn_id> to_close;
    std::vector<conn_id> dead;
    std::atomic<bool> stop_flag{false};
    std::atomic<bool> interrupt_flag{false};
    std::mutex posted_lock;
    std::vector<std::function<void(loop &)>> posted; // under posted_lock
    bool shutting_down = false;
    time_point now = clock::now();
    std::mt19937_64 rng;
    std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(scratch_size);
    std::size_t read_size = scratch_size; // of this round's reads

    ~state()
    {
        if (wake_fd >= 0)
            ::close(wake_fd);
        if (ep >= 0)
            ::close(ep);
    }

    connection *find(conn_id id) const
    {
        auto it = conns.find(id);
        return it == conns.end() || it->second->ph == phase::dead ? nullptr : it->second.get();
    }

    // -- registration
    void watch(connection &c, std::uint32_t events)
    {
        if (c.fd < 0 || events == c.events)
            return;
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = c.id;
        epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
        c.events = events;
    }
    void add_fd(connection &c, std::uint32_t events)
    {
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = c.id;
        epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
        c.events = events;
    }

    bool can_read(const connection &c) const
    {
        // A full output buffer does not hold the reading by itself: two
        // peers that both wrote more than the other read would wait for
        // each other for ever. The handler holds it (want_bytes()) when
        // what it keeps to write grows too much.
        return c.ph == phase::open && c.h->want_bytes() && !c.h->want_close();
    }

    void update_interest(connection &c)
    {
        std::uint32_t ev = 0;
        switch (c.ph) {
        case phase::connecting: ev = EPOLLOUT; break;
        case phase::handshaking:
            ev = EPOLLIN | (c.tr->handshake_wants_write() ? EPOLLOUT : 0u);
            break;
        case phase::open:
        case phase::closing:
            if (can_read(c))
                ev |= EPOLLIN;
            if (!c.out.empty() || c.tr->pending_write())
                ev |= EPOLLOUT;
            break;
        default: return;
        }
        watch(c, ev);
    }

    void update_timer(connection &c)
    {
        time_point t = std::min({c.wait_until, c.connect_deadline, c.drain_deadline});
        if (c.ph == phase::open || c.ph == phase::closing)
            t = std::min(t, c.h->next_deadline());
        if (c.ph == phase::dead)
            t = no_deadline;
        if (t == c.armed)
            return;
        if (c.armed != no_deadline)
            timers.erase({c.armed, c.id});
        c.armed = t;
        if (t != no_deadline)
            timers.insert({t, c.id});
    }

    void mark_dirty(connection &c)
    {
        if (!c.dirty) {
            c.dirty = true;
            dirty.push_back(c.id);
        }
    }

    // -- connecting
    void begin_connect(connection &c)
    {
        c.wait_until = no_deadline;
        if (c.next_addr == 0) {
            if (c.addrs.empty()) {
                auto addrs = resolve(c.options.host, c.options.port);
                if (!addrs) {
                    close_conn(c, close_kind::connect_failed, addrs.error().text(), 0);
                    return;
                }
                c.addrs = std::move(*addrs);
            }
            c.connect_deadline = now + c.options.connect_timeout;
        }
        std::vector<endpoint> local;
        if (!c.options.local_address.empty()) {
            auto l = resolve(c.options.local_address, c.options.local_port);
            if (!l) {
                close_conn(c, close_kind::connect_failed, l.error().text(), 0);
                return;
            }
            local = std::move(*l);
        }
        while (c.next_addr < c.addrs.size()) {
            const endpoint &to = c.addrs[c.next_addr++];
            const endpoint *from = nullptr;
            for (const endpoint &l : local)
                if (!from && l.addr.ss_family == to.addr.ss_family)
                    from = &l;
            c.bind_failed = false;
            c.fd = start_connect(to, from, &c.bind_failed);
            if (c.fd >= 0) {
                c.ph = phase::connecting;
                add_fd(c, EPOLLOUT);
                update_timer(c);
                return;
            }
            c.last_connect_errno = errno;
        }
        connect_failed(c);
    }

    void connect_failed(connection &c)
    {
        std::string text =
            c.bind_failed ? "bind to " + c.options.local_address + ":" +
                                std::to_string(c.options.local_port) + ": " +
                                std::strerror(c.last_connect_errno)
                          : "connect to " + c.options.host + ":" +
                                std::to_string(c.options.port) + ": " +
                                std::strerror(c.last_connect_errno);
        close_conn(c, close_kind::connect_failed, text, c.last_connect_errno);
    }

    void drop_fd(connection &c)
    {
        if (c.fd >= 0) {
            epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
            ::close(c.fd);
        }
        c.fd = -1;
        c.events = 0;
        c.tr.reset();
    }

    void connected(connection &c)
    {
        int err = connect_error(c.fd);
        if (err != 0) {
            c.last_connect_errno = err;
            drop_fd(c);
            if (c.next_addr < c.addrs.size()) {
                begin_connect(c);
                return;
            }
            connect_failed(c);
            return;
        }
        set_nodelay(c.fd);
        start_transport(c, c.options.host);
    }

    void start_transport(connection &c, const std::string &host)
    {
        if (c.tls) {
            auto t = make_tls_transport(c.fd, c.tls, host);
            if (!t) {
                close_conn(c, close_kind::tls_failed, t.error().text(), 0);
                return;
            }
            c.tr = std::move(*t);
            c.ph = phase::handshaking;
            handshake(c);
            return;
        }
        c.tr = make_plain_transport(c.fd);
        open(c);
    }

    void handshake(connection &c)
    {
        io_outcome o = c.tr->handshake();
        if (o.status == io_status::ok) {
            open(c);
            return;
        }
        if (o.status == io_status::error || o.status == io_status::eof) {
            close_conn(c, close_kind::tls_failed, c.tr->error_text(), c.tr->error_errno());
            return;
        }
        update_interest(c);
        update_timer(c);
    }

    void open(connection &c)
    {
        c.ph = phase::open;
        c.connect_deadline = no_deadline;
        c.next_addr = 0;
        c.link.id = c.id;
        c.link.peer = peer_text(c.fd);
        c.link.local = local_text(c.fd);
        c.link.tls = c.tls != nullptr;
        c.link.tls_version = c.tr->version();
        c.link.server = !c.client;
        c.h->on_open(c.link, now);
        if (c.ph != phase::open)
            return;
        // Records that came with the end of the handshake wait in TLS.
        if (c.tr->pending_read())
            mark_dirty(c);
        if (c.shutdown_asked) {
            c.shutdown_asked = false;
            ask_shutdown(c);
            return;
        }
        service(c);
    }

    // -- the handler's side
    // Takes what the handler has to write and writes it, a bounded number
    // of rounds. False when the connection closed.
    bool pull_and_write(connection &c)
    {
        for (int round = 0; round < write_rounds; ++round) {
            while (!c.out.full()) {
                std::span<std::uint8_t> room = c.out.room();
                std::size_t n = c.h->bytes_to_write(room);
                c.out.commit(std::min(n, room.size()));
                if (n < room.size())
                    break;
            }
            if (c.out.empty()) {
                if (c.tr->pending_write() && c.tr->flush().status == io_status::error)
                    return io_failed(c);
                return true;
            }
            io_outcome o = c.tr->write(c.out.data());
            if (o.status == io_status::again)
                return true;
            if (o.status != io_status::ok)
                return io_failed(c);
            c.out.consume(o.n);
        }
        // Still more: go on in the next round of the loop.
        mark_dirty(c);
        return true;
    }

    bool io_failed(connection &c)
    {
        close_conn(c, c.tls ? close_kind::tls_failed : close_kind::io_error, c.tr->error_text(),
                   c.tr->error_errno());
        return false;
    }

    void service(connection &c)
    {
        if (c.ph != phase::open && c.ph != phase::closing)
            return;
        if (!pull_and_write(c))
            return;
        if (c.ph == phase::open && c.h->want_close()) {
            c.ph = phase::closing;
            c.drain_deadline = std::min(c.drain_deadline, now + options.drain_timeout);
        }
        if (c.ph == phase::closing && c.out.empty() && !c.tr->pending_write()) {
            close_conn(c, close_kind::handler_closed, "", 0);
            return;
        }
        update_interest(c);
        update_timer(c);
    }

    void readable(connection &c)
    {
        for (int i = 0; i < reads_per_event && can_read(c); ++i) {
            io_outcome o = c.tr->read(std::span(scratch).first(read_size));
            if (o.status == io_status::ok) {
                c.h->on_bytes(std::span<const std::uint8_t>(scratch.data(), o.n), now);
                if (!pull_and_write(c))
                    return;
                continue;
            }
            if (o.status == io_status::again)
                break;
            if (o.status == io_status::eof)
                close_conn(c, close_kind::peer_closed, "the peer closed the connection", 0);
            else
                io_failed(c);
            return;
        }
        if (can_read(c) && c.tr->pending_read())
            mark_dirty(c);
    }

    void on_event(connection &c, std::uint32_t ev)
    {
        switch (c.ph) {
        case phase::connecting:
            connected(c);
            break;
        case phase::handshaking:
            handshake(c);
            break;
        case phase::open:
        case phase::closing:
            if (ev & (EPOLLIN | EPOLLERR | EPOLLHUP)) {
                if (can_read(c)) {
                    readable(c);
                } else if (ev & (EPOLLERR | EPOLLHUP)) {
                    // Not reading, but the socket is gone: nothing will
                    // come of waiting.
                    close_conn(c, close_kind::peer_closed, "the peer closed the connection", 0);
                    return;
                }
            }
            if (c.ph == phase::open || c.ph == phase::closing)
                service(c);
            break;
        default:
            break;
        }
    }

    void on_timer(connection &c)
    {
        if (c.ph == phase::waiting && now >= c.wait_until) {
            begin_connect(c);
            return;
        }
        if ((c.ph == phase::connecting || c.ph == phase::handshaking) && now >= c.connect_deadline) {
            std::string text = c.client ? "connect to " + c.options.host + ":" +
                                              std::to_string(c.options.port) +
                                              " timed out after " +
                                              ms_text(c.options.connect_timeout)
                                        : "the TLS handshake timed out";
            close_conn(c, close_kind::connect_timeout, text, ETIMEDOUT);
            return;
        }
        if ((c.ph == phase::open || c.ph == phase::closing) && now >= c.drain_deadline) {
            close_conn(c, close_kind::drain_timeout,
                       "the session did not end within " + ms_text(options.drain_timeout), 0);
            return;
        }
        if ((c.ph == phase::open || c.ph == phase::closing) && now >= c.h->next_deadline())
            c.h->on_deadline(now);
        service(c);
        update_timer(c);
    }

    // -- ending
    void close_conn(connection &c, close_kind kind, std::string text, int err)
    {
        if (c.ph == phase::dead)
            return;
        bool was_open = c.ph == phase::open || c.ph == phase::closing;
        if (c.tr && was_open && kind == close_kind::handler_closed)
            c.tr->close_notify();
        drop_fd(c);
        c.out = output_buffer(c.output_limit);
        c.connect_deadline = c.drain_deadline = c.wait_until = no_deadline;
        bool established = was_open && c.h->established();
        c.ph = phase::waiting;
        update_timer(c);
        after_close next = c.h->on_closed(close_reason{kind, std::move(text), err}, now);
        if (c.ph != phase::waiting)
            return; // the handler's own call moved it on
        bool again = c.client && next != after_close::stop && !c.shutdown_asked &&
                     !shutting_down && c.options.reconnect.enabled;
        if (again && established)
            c.retry.reset();
        if (again && !c.retry.exhausted()) {
            double draw = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            c.wait_until = now + c.retry.next(draw, next == after_close::reconnect_slow);
            c.addrs.clear();
            c.next_addr = 0;
            update_timer(c);
            return;
        }
        bury(c);
    }

    void bury(connection &c)
    {
        c.ph = phase::dead;
        update_timer(c);
        dead.push_back(c.id);
    }

    void ask_shutdown(connection &c)
    {
        if (c.shutdown_asked)
            return;
        c.shutdown_asked = true;
        switch (c.ph) {
        case phase::waiting:
            bury(c);
            break;
        case phase::connecting:
        case phase::handshaking:
            // Not up yet: it is opened first and shut down then, so that an
            // SMPP session is never left half made.
            break;
        case phase::open:
            c.drain_deadline = now + options.drain_timeout;
            c.h->on_shutdown(now);
            service(c);
            break;
        default:
            break;
        }
    }

    // -- listening
    void accept_all(listener &l)
    {
        for (int i = 0; i < 64; ++i) {
            sockaddr_storage ss{};
            socklen_t len = sizeof ss;
            int fd = ::accept4(l.fd, reinterpret_cast<sockaddr *>(&ss), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    pause_listener(l);
                return; // EAGAIN: all taken
            }
            set_nodelay(fd);
            link_info link;
            link.id = next_id++;
            link.peer = address_text(reinterpret_cast<sockaddr *>(&ss));
            link.local = local_text(fd);
            link.server = true;
            link.tls = l.tls != nullptr;
            std::unique_ptr<connection_handler> h = l.factory(link);
            if (!h || shutting_down) {
                ::close(fd);
                continue;
            }
            auto c = std::make_unique<connection>(link.id, false, std::move(h),
                                                  l.options.output_limit, reconnect_options{});
            c->fd = fd;
            c->tls = l.tls;
            connection &ref = *c;
            conns.emplace(link.id, std::move(c));
            add_fd(ref, 0);
            if (l.tls)
                ref.connect_deadline = now + l.options.handshake_timeout;
            start_transport(ref, "");
        }
    }

    // Out of descriptors, the pending connection stays in the backlog and
    // the listener stays readable: watched at once, it would wake the loop
    // for ever. It waits a little, while connections end and free theirs.
    void pause_listener(listener &l)
    {
        epoll_event ev{};
        ev.data.u64 = l.id;
        epoll_ctl(ep, EPOLL_CTL_MOD, l.fd, &ev);
        l.paused_until = now + listener_pause;
    }

    void resume_listeners()
    {
        for (auto &[id, l] : listeners)
            if (l->paused_until <= now) {
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.u64 = id;
                epoll_ctl(ep, EPOLL_CTL_MOD, l->fd, &ev);
                l->paused_until = no_deadline;
            }
    }

    time_point next_listener_resume() const
    {
        time_point t = no_deadline;
        for (auto &[id, l] : listeners)
            t = std::min(t, l->paused_until);
        return t;
    }

    void close_listener(listener &l)
    {
        epoll_ctl(ep, EPOLL_CTL_DEL, l.fd, nullptr);
        ::close(l.fd);
    }

    // Listeners closed; the connections that are there now, for a call
    // that may add or remove some.
    std::vector<conn_id> end_listening()
    {
        shutting_down = true;
        for (auto &[id, l] : listeners)
            close_listener(*l);
        listeners.clear();
        std::vector<conn_id> ids;
        for (auto &[id, c] : conns)
            ids.push_back(id);
        return ids;
    }

    void begin_shutdown()
    {
        for (conn_id id : end_listening())
            if (connection *c = find(id))
                ask_shutdown(*c);
    }

    void stop_all()
    {
        for (conn_id id : end_listening())
            if (connection *c = find(id)) {
                c->shutdown_asked = true;
                // One waiting to reconnect heard of its close already.
                if (c->ph == phase::waiting)
                    bury(*c);
                else
                    close_conn(*c, close_kind::stopped, "the loop stopped", 0);
            }
        reap();
    }

    void reap()
    {
        for (conn_id id : dead) {
            auto it = conns.find(id);
            if (it != conns.end() && it->second->ph == phase::dead)
                conns.erase(it);
        }
        dead.clear();
    }

    // From any thread: the loop's wait ends at once.
    void wake_up() noexcept
    {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(wake_fd, &one, sizeof one);
    }

    void drain_wake_fd()
    {
        std::uint64_t v;
        while (::read(wake_fd, &v, sizeof v) > 0) {
        }
    }
};

loop::loop(std::unique_ptr<state> s) : s_(std::move(s)) {}

loop::~loop()
{
    if (s_)
        s_->stop_all();
}

result<std::unique_ptr<loop>> loop::create(const loop_options &options)
{
    auto s = std::make_unique<state>();
    s->options = options;
    s->ep = epoll_create1(EPOLL_CLOEXEC);
    if (s->ep < 0)
        return system_error("epoll_create1");
    s->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s->wake_fd < 0)
        return system_error("eventfd");
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = wake_tag;
    if (epoll_ctl(s->ep, EPOLL_CTL_ADD, s->wake_fd, &ev) != 0)
        return system_error("epoll_ctl");
    std::uint64_t seed = options.seed;
    if (seed == 0)
        seed = std::random_device{}();
    s->rng.seed(seed);
    return std::unique_ptr<loop>(new loop(std::move(s)));
}

result<conn_id> loop::connect(const client_options &options,
                              std::unique_ptr<connection_handler> handler)
{
    if (!handler)
        return tarvex::error(loop_unknown, "connect: no handler");
    if (options.host.empty() || options.port == 0)
        return tarvex::error(loop_address, "connect: a host and a port are needed");
    tls_context_ptr tls;
    if (options.tls) {
        auto t = make_client_tls(*options.tls);
        if (!t)
            return t.error();
        tls = std::move(*t);
    }
    auto addrs = resolve(options.host, options.port);
    if (!addrs)
        return addrs.error();
    conn_id id = s_->next_id++;
    auto c = std::make_unique<connection>(id, true, std::move(handler), options.output_limit,
                                          options.reconnect);
    c->options = options;
    c->tls = std::move(tls);
    c->addrs = std::move(*addrs);
    // Connected on the loop's thread, in its first round.
    c->wait_until = s_->now;
    connection &ref = *c;
    s_->conns.emplace(id, std::move(c));
    s_->update_timer(ref);
    return id;
}

result<listener_id> loop::listen(const server_options &options, handler_factory factory)
{
    if (!factory)
        return tarvex::error(loop_unknown, "listen: no handler factory");
    tls_context_ptr tls;
    if (options.tls) {
        auto t = make_server_tls(*options.tls);
        if (!t)
            return t.error();
        tls = std::move(*t);
    }
    auto fd = open_listener(options.address, options.port, options.reuse_port, options.backlog);
    if (!fd)
        return fd.error();
    listener_id id = s_->next_id++;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = id;
    if (epoll_ctl(s_->ep, EPOLL_CTL_ADD, *fd, &ev) != 0) {
        auto e = system_error("epoll_ctl");
        ::close(*fd);
        return e;
    }
    s_->listeners.emplace(id, std::make_unique<listener>(
                                  listener{id, *fd, options, std::move(factory), std::move(tls)}));
    return id;
}

result<std::uint16_t> loop::listener_port(listener_id id) const
{
    auto it = s_->listeners.find(id);
    if (it == s_->listeners.end())
        return tarvex::error(loop_unknown, "no listener " + std::to_string(id));
    return local_port(it->second->fd);
}

result<void> loop::close_listener(listener_id id)
{
    auto it = s_->listeners.find(id);
    if (it == s_->listeners.end())
        return tarvex::error(loop_unknown, "no listener " + std::to_string(id));
    s_->close_listener(*it->second);
    s_->listeners.erase(it);
    return {};
}

result<void> loop::close(conn_id id)
{
    if (!s_->find(id))
        return tarvex::error(loop_unknown, "no connection " + std::to_string(id));
    s_->to_close.push_back(id);
    return {};
}

result<void> loop::wake(conn_id id)
{
    connection *c = s_->find(id);
    if (!c)
        return tarvex::error(loop_unknown, "no connection " + std::to_string(id));
    s_->mark_dirty(*c);
    return {};
}

connection_handler *loop::handler(conn_id id) const
{
    connection *c = s_->find(id);
    return c ? c->h.get() : nullptr;
}

void loop::shutdown()
{
    s_->begin_shutdown();
}

void loop::interrupt() noexcept
{
    s_->interrupt_flag.store(true);
    s_->wake_up();
}

void loop::post(std::function<void(loop &)> call)
{
    if (!call)
        return;
    {
        std::lock_guard hold(s_->posted_lock);
        s_->posted.push_back(std::move(call));
    }
    s_->wake_up();
}

void loop::stop() noexcept
{
    s_->stop_flag.store(true);
    s_->wake_up();
}

std::size_t loop::connections() const noexcept
{
    std::size_t n = 0;
    for (auto &[id, c] : s_->conns)
        n += c->ph != phase::dead;
    return n;
}

time_point loop::now() const noexcept
{
    return s_->now;
}

result<bool> loop::run_once(duration timeout)
{
    state &s = *s_;
    if (s.stop_flag.exchange(false)) {
        s.stop_all();
        return false;
    }
    if (s.interrupt_flag.exchange(false))
        s.begin_shutdown();
    // Taken out of the lock first: a call may post again, for the next round.
    std::vector<std::function<void(loop &)>> calls;
    {
        std::lock_guard hold(s.posted_lock);
        calls.swap(s.posted);
    }
    for (auto &call : calls)
        call(*this);
    for (std::vector<conn_id> ids = std::exchange(s.to_close, {}); conn_id id : ids)
        if (connection *c = s.find(id))
            s.ask_shutdown(*c);
    s.reap();
    if (s.conns.empty() && s.listeners.empty())
        return false;

    s.now = clock::now();
    int wait_ms = 0;
    if (s.dirty.empty()) {
        duration wait = timeout;
        time_point next = s.next_listener_resume();
        if (!s.timers.empty())
            next = std::min(next, s.timers.begin()->first);
        if (next != no_deadline)
            wait = std::min(wait, std::max(next - s.now, duration::zero()));
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        wait_ms = static_cast<int>(std::clamp<std::int64_t>(ms, 0, 24 * 3600 * 1000));
    }
    epoll_event events[128];
    int n = epoll_wait(s.ep, events, 128, wait_ms);
    if (n < 0 && errno != EINTR)
        return system_error("epoll_wait");
    s.now = clock::now();
    s.resume_listeners();
    s.read_size = n <= 1 ? lone_read : scratch_size;
    for (int i = 0; i < n; ++i) {
        std::uint64_t id = events[i].data.u64;
        if (id == wake_tag) {
            s.drain_wake_fd();
            continue;
        }
        if (auto it = s.listeners.find(id); it != s.listeners.end()) {
            s.accept_all(*it->second);
            continue;
        }
        if (connection *c = s.find(id))
            s.on_event(*c, events[i].events);
    }
    while (!s.timers.empty() && s.timers.begin()->first <= s.now) {
        conn_id id = s.timers.begin()->second;
        s.timers.erase(s.timers.begin());
        connection *c = s.find(id);
        if (!c)
            continue;
        c->armed = no_deadline;
        s.on_timer(*c);
    }
    for (std::vector<conn_id> ids = std::exchange(s.dirty, {}); conn_id id : ids) {
        connection *c = s.find(id);
        if (!c)
            continue;
        c->dirty = false;
        if (s.can_read(*c) && c->tr && c->tr->pending_read())
            s.readable(*c);
        if (c->ph != phase::dead)
            s.service(*c);
    }
    s.reap();
    return !(s.conns.empty() && s.listeners.empty()) || !s.to_close.empty();
}

result<void> loop::run()
{
    for (;;) {
        auto more = run_once(std::chrono::hours(1));
        if (!more)
            return more.error();
        if (!*more)
            return {};
    }
}

} // namespace tarvex::io
