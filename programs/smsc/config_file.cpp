// toml++ reports parse errors by exception; they are caught here and become
// error values, as nothing throws across the simulator's interfaces.
#include "config_file.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

#include <toml++/toml.h>

#include <tarvex/text.hpp>

#include "outbind.hpp"

namespace tarvex::smsc {

// Names are tried first, by exact and case-sensitive comparison; the included list expands to one
// comparison for each of its entries. Anything else must be a number that fits 32 bits: "0x58"
// loses its prefix and is read in base 16 as 88, the same value as "88". A number need not belong
// to a known status.
std::optional<command_status> status_of_name(std::string_view name)
{
#define TVX_STATUS_CODE(value, ident)                                                      \
    if (name == #ident)                                                                    \
        return command_status::ident;
#include "def_frame/command_status.def"
    int base = 10;
    if (name.starts_with("0x") || name.starts_with("0X")) {
        name.remove_prefix(2);
        base = 16;
    }
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), v, base);
    // The whole text has to be used up, so "88x" is refused although from_chars reads 88 from it.
    // A bare "0x" leaves nothing to read and is refused as well, as are a minus sign and a value
    // too large for 32 bits.
    if (ec != std::errc() || end != name.data() + name.size() || name.empty())
        return std::nullopt;
    return static_cast<command_status>(v);
}

namespace {

// Stands for a failed read; the error is kept in the reader.
struct failed {};

// Typed access to the nodes of the parsed document. Each getter checks type and range and either
// returns a good value or ends in fail(), so callers need no error paths of their own. Getters
// take the node for its line number and the dotted key for the message.
class reader {
  public:
    explicit reader(std::string_view file) : file_(file) {}

    // Stores the error, then throws an empty marker that parse_config() catches before it fetches
    // the error through last(). The line number is left out when `at` is null or carries no
    // position. Being noreturn, it lets callers use a pointer or optional right after testing it.
    [[noreturn]] void fail(const toml::node *at, const std::string &key, const std::string &what)
    {
        std::string text = file_;
        if (at && at->source().begin.line)
            text += ":" + std::to_string(at->source().begin.line);
        text += ": " + key + ": " + what;
        error_ = error(TARVEX_EARG, text);
        throw failed{};
    }
    const error &last() const { return error_; }

    // Refuses keys of `t` other than `known`.
    void only(const toml::table &t, const std::string &where,
              std::initializer_list<std::string_view> known)
    {
        // The error points at the line of the offending value. An empty `where` means the top
        // level, whose keys are shown without a leading dot.
        for (auto &&[k, v] : t) {
            bool ok = false;
            for (std::string_view n : known)
                ok = ok || k.str() == n;
            if (!ok)
                fail(&v, where.empty() ? std::string(k.str()) : where + "." + std::string(k.str()),
                     "not a known key (known: " + join(known) + ")");
        }
    }

    // A `max` of 0 means no limit. The length is counted in bytes, not characters, so a letter
    // that takes two bytes in UTF-8 counts twice.
    std::string text(const toml::node &n, const std::string &key, std::size_t max = 0)
    {
        auto v = n.value<std::string>();
        if (!n.is_string() || !v)
            fail(&n, key, "wants a string");
        if (max && v->size() > max)
            fail(&n, key, "\"" + *v + "\" is longer than the " + std::to_string(max) +
                              " characters SMPP allows");
        // TOML can write a NUL as an escape, but SMPP ends its C-octet strings with one, so a NUL
        // inside would cut the value short.
        if (v->find('\0') != std::string::npos)
            fail(&n, key, "holds a NUL");
        return *v;
    }
    // A secret: the error never shows the value.
    std::string secret(const toml::node &n, const std::string &key, std::size_t max)
    {
        if (!n.is_string())
            fail(&n, key, "wants a string");
        std::string v = *n.value<std::string>();
        if (v.size() > max)
            fail(&n, key, "is longer than the " + std::to_string(max) + " characters SMPP allows");
        return v;
    }
    // Both bounds are allowed values. Callers rely on them when they cast the result to a narrower
    // type, so a bound must not exceed what the target type holds. A float is refused even when it
    // is whole, such as 5.0.
    std::int64_t integer(const toml::node &n, const std::string &key, std::int64_t min,
                         std::int64_t max)
    {
        if (!n.is_integer())
            fail(&n, key, "wants an integer");
        std::int64_t v = *n.value<std::int64_t>();
        if (v < min || v > max)
            fail(&n, key, std::to_string(v) + " is outside " + std::to_string(min) + " to " +
                              std::to_string(max));
        return v;
    }
    double number(const toml::node &n, const std::string &key, double min, double max)
    {
        if (!n.is_number())
            fail(&n, key, "wants a number");
        double v = *n.value<double>();
        // Written as a negated "inside" test so that NaN, which TOML can express, is refused: each
        // comparison with NaN is false, and a plain "below min or above max" would let it pass.
        if (!(v >= min && v <= max))
            fail(&n, key, "is outside " + std::to_string(min) + " to " + std::to_string(max));
        return v;
    }
    // A delay: milliseconds, or [min, max].
    millis_range range(const toml::node &n, const std::string &key)
    {
        // 24 hours in milliseconds, the longest delay accepted.
        constexpr std::int64_t day = 86400000;
        if (const toml::array *a = n.as_array()) {
            if (a->size() != 2)
                fail(&n, key, "wants milliseconds or [min, max]");
            // Each end is checked by itself first, so a bad one is reported with its own position.
            // Equal ends are fine: [200, 200] means the same as 200.
            millis lo = integer(*a->get(0), key, 0, day), hi = integer(*a->get(1), key, 0, day);
            if (hi < lo)
                fail(&n, key, "its max is below its min");
            return {lo, hi};
        }
        millis v = integer(n, key, 0, day);
        return {v, v};
    }
    // The reference returned here, like the one from tables(), points into the parsed document and
    // must not outlive it.
    const toml::table &table(const toml::node &n, const std::string &key)
    {
        if (!n.is_table())
            fail(&n, key, "wants a table");
        return *n.as_table();
    }
    // An array of tables ([[name]]).
    const toml::array &tables(const toml::node &n, const std::string &key)
    {
        const toml::array *a = n.as_array();
        // Since each element is known to be a table from here on, callers use as_table() on the
        // elements without testing for null.
        if (!a || !a->is_array_of_tables())
            fail(&n, key, "wants tables ([[" + key + "]])");
        return *a;
    }
    message_state state(const toml::node &n, const std::string &key)
    {
        return state_word(&n, text(n, key), key);
    }
    // A final state by its receipt word (DELIVRD) or name (DELIVERED).
    message_state state_word(const toml::node *at, const std::string &w, const std::string &key)
    {
        auto st = text::receipt_state(w);
        // 1 and 6 are SMPP's ENROUTE and ACCEPTED, which a message passes through on its way and
        // does not end in, so they are refused although receipt_state() knows them.
        if (!st || *st == 1 || *st == 6)
            fail(at, key, "\"" + w + "\" is not a final state (DELIVRD, EXPIRED, DELETED, "
                                     "UNDELIV, UNKNOWN, REJECTD)");
        return static_cast<message_state>(*st);
    }
    command_status status(const toml::node &n, const std::string &key)
    {
        // An integer is turned into decimal text so that numbers and names take the same path
        // through status_of_name(). A negative integer or one beyond 32 bits therefore fails there
        // and gets the same error as an unknown name.
        std::string w = n.is_integer() ? std::to_string(*n.value<std::int64_t>()) : text(n, key);
        auto st = status_of_name(w);
        if (!st)
            fail(&n, key, "\"" + w + "\" is not a command_status name or number");
        return *st;
    }

  private:
    static std::string join(std::initializer_list<std::string_view> l)
    {
        std::string out;
        for (std::string_view n : l)
            out += (out.empty() ? "" : ", ") + std::string(n);
        return out;
    }
    std::string file_;
    error error_;
};

// Builds the key of an array element for error messages, counting from 0: the second account is
// "account[1]". Calls nest, so a profile's rule can read "profile[0].rule[2]".
std::string indexed(std::string_view what, std::size_t i)
{
    return std::string(what) + "[" + std::to_string(i) + "]";
}

// Reads pairs of hex digits, in either case and with no separators or prefix: "0AfF" gives the
// octets 0x0A and 0xFF. An empty string gives no octets.
std::vector<std::uint8_t> hex_octets(reader &r, const toml::node &n, const std::string &key)
{
    std::string h = r.text(n, key);
    if (h.size() % 2)
        r.fail(&n, key, "wants an even number of hex digits");
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < h.size(); i += 2) {
        std::uint8_t o = 0;
        auto [end, ec] = std::from_chars(h.data() + i, h.data() + i + 2, o, 16);
        // from_chars stops at the first character that is no digit and still reports success, so
        // for "1G" it reads 1 and ends one character early. Comparing the end catches that.
        if (ec != std::errc() || end != h.data() + i + 2)
            r.fail(&n, key, "\"" + h + "\" is not hex digits");
        out.push_back(o);
    }
    if (out.size() > 1024)
        r.fail(&n, key, "is longer than 1024 octets");
    return out;
}

// Reads one [[rule]] table, either of the top level or of a profile. Only `kind` is required; a
// key that is absent leaves the default of fault_rule in place. That `account` names an existing
// account is not checked here, as the accounts may not have been read yet.
fault_rule read_rule(reader &r, const toml::table &t, const std::string &where)
{
    r.only(t, where, {"kind", "account", "prefix", "share", "status", "rate", "backlog",
                      "delay_ms", "tag", "value"});
    fault_rule rule;
    const toml::node *kind = t.get("kind");
    if (!kind)
        r.fail(&t, where + ".kind", "is missing");
    std::string k = r.text(*kind, where + ".kind");
    auto fk = fault_of_name(k);
    if (!fk)
        r.fail(kind, where + ".kind", "\"" + k + "\" is not a fault kind");
    rule.kind = *fk;
    if (auto *n = t.get("account"))
        rule.account = r.text(*n, where + ".account", 15);
    if (auto *n = t.get("prefix"))
        rule.prefix = r.text(*n, where + ".prefix", 64);
    if (auto *n = t.get("share"))
        rule.share = r.number(*n, where + ".share", 0, 100);
    if (auto *n = t.get("status"))
        rule.status = r.status(*n, where + ".status");
    if (auto *n = t.get("rate"))
        rule.rate = r.number(*n, where + ".rate", 0, 1e9);
    if (auto *n = t.get("backlog"))
        rule.backlog = static_cast<std::size_t>(r.integer(*n, where + ".backlog", 0, 1 << 30));
    if (auto *n = t.get("delay_ms"))
        rule.delay = r.range(*n, where + ".delay_ms");
    // The upper bound is the largest 16-bit value, so the cast loses nothing.
    if (auto *n = t.get("tag"))
        rule.tag = static_cast<std::uint16_t>(r.integer(*n, where + ".tag", 0, 0xFFFF));
    if (auto *n = t.get("value"))
        rule.value = hex_octets(r, *n, where + ".value");
    // Checked after both keys have been read, and so also for a rule with no `rate` key. With a
    // rate of 0 the bucket in rate_limit::take() would let one message through and then never fill
    // again.
    if (rule.kind == fault_kind::throttle && rule.rate <= 0)
        r.fail(&t, where + ".rate", "a throttle rule needs a rate above 0");
    return rule;
}

// Collects the names as bits of one mask, so order and repetition make no difference: ["tx", "rx",
// "tx"] gives the same as ["rx", "tx"]. Both the long and the short names are accepted, in lower
// case only.
std::uint8_t read_bind_types(reader &r, const toml::node &n, const std::string &key)
{
    const toml::array *a = n.as_array();
    if (!a)
        r.fail(&n, key, "wants an array of bind types");
    std::uint8_t out = 0;
    for (const toml::node &e : *a) {
        std::string b = r.text(e, key);
        if (b == "transmitter" || b == "tx")
            out |= bind_tx;
        else if (b == "receiver" || b == "rx")
            out |= bind_rx;
        else if (b == "transceiver" || b == "trx")
            out |= bind_trx;
        else
            r.fail(&e, key, "\"" + b + "\" is not transmitter, receiver or transceiver");
    }
    return out;
}

// Reads one [[account]] table. system_id and password are required; the other keys keep the
// defaults of account when absent. The checks that involve other entries, a repeated system_id and
// an unknown profile, are left to read_top(), which has the full settings at hand.
account read_account(reader &r, const toml::table &t, const std::string &where)
{
    r.only(t, where, {"system_id", "password", "bind_types", "system_type", "address_range",
                      "max_binds", "window", "rate", "profile", "outbind"});
    account a;
    const toml::node *id = t.get("system_id");
    const toml::node *pw = t.get("password");
    // The widths of the bind's fields, less their NUL.
    if (!id)
        r.fail(&t, where + ".system_id", "is missing");
    a.system_id = r.text(*id, where + ".system_id", 15);
    if (!pw)
        r.fail(&t, where + ".password", "is missing");
    a.password = r.secret(*pw, where + ".password", 8);
    if (auto *n = t.get("bind_types"))
        a.bind_types = read_bind_types(r, *n, where + ".bind_types");
    if (auto *n = t.get("system_type"))
        a.system_type = r.text(*n, where + ".system_type", 12);
    if (auto *n = t.get("address_range"))
        a.address_range = r.text(*n, where + ".address_range", 40);
    if (auto *n = t.get("max_binds"))
        a.max_binds = static_cast<unsigned>(r.integer(*n, where + ".max_binds", 0, 1 << 20));
    if (auto *n = t.get("window"))
        a.window = static_cast<unsigned>(r.integer(*n, where + ".window", 0, 1 << 20));
    if (auto *n = t.get("rate"))
        a.rate = r.number(*n, where + ".rate", 0, 1e9);
    if (auto *n = t.get("profile"))
        a.profile = r.text(*n, where + ".profile");
    if (auto *n = t.get("outbind")) {
        // The parser's own error text is passed on with the file, line and key put in front of it,
        // so that it reads like the other errors.
        auto addr = parse_outbind_address(r.text(*n, where + ".outbind"));
        if (!addr)
            r.fail(n, where + ".outbind", addr.error().text());
        a.outbind = std::move(*addr);
    }
    return a;
}

// Each key is a state word and its value is either a bare share or a table, so DELIVRD = 90 and
// DELIVRD = { share = 90 } mean the same; the table form can add an error code.
void read_final_states(reader &r, const toml::table &t, settings &s)
{
    // The file's table replaces the default states as a whole; a default state that it does not
    // mention is gone, not kept beside the new ones.
    s.final_states.clear();
    for (auto &&[k, v] : t) {
        std::string key = "final_states." + std::string(k.str());
        state_share sh;
        // The key itself is the word to check, so a misspelt state is refused here and this table
        // needs no list of known keys. The value's node is passed for its line number.
        sh.state = r.state_word(&v, std::string(k.str()), key);
        if (const toml::table *in = v.as_table()) {
            r.only(*in, key, {"share", "error"});
            if (auto *n = in->get("share"))
                sh.share = r.number(*n, key + ".share", 0, 100);
            if (auto *n = in->get("error"))
                sh.error = static_cast<unsigned>(r.integer(*n, key + ".error", 0, 999));
        } else {
            sh.share = r.number(v, key, 0, 100);
        }
        s.final_states.push_back(sh);
    }
}

// Overlays the file on the settings passed in, so a key that is absent keeps its default. The
// order at the end matters: profiles are read before the accounts that name them, and accounts
// before the rules that name those. Moving a block up would make valid references fail.
void read_top(reader &r, const toml::table &top, settings &s)
{
    r.only(top, "", {"seed", "system_id", "message_id", "store_limit", "receipt_delay_ms",
                     "first_sequence_number", "enquire_link_ms", "final_states", "route",
                     "unavailable", "account", "rule", "profile", "mo_retry_ms", "mo_tries",
                     "deliver_timeout_ms"});
    if (auto *n = top.get("mo_retry_ms"))
        s.mo_retry_ms = r.integer(*n, "mo_retry_ms", 0, 86400000);
    if (auto *n = top.get("mo_tries"))
        s.mo_tries = static_cast<unsigned>(r.integer(*n, "mo_tries", 1, 1000));
    if (auto *n = top.get("deliver_timeout_ms"))
        s.deliver_timeout_ms = r.integer(*n, "deliver_timeout_ms", 1, 86400000);
    // SMPP's range for sequence numbers: 0 is left out and the top bit stays clear.
    if (auto *n = top.get("first_sequence_number"))
        s.first_sequence_number =
            static_cast<std::uint32_t>(r.integer(*n, "first_sequence_number", 1, 0x7FFFFFFF));
    if (auto *n = top.get("enquire_link_ms"))
        s.enquire_link_ms = r.integer(*n, "enquire_link_ms", 0, 86400000);
    // TOML integers are signed 64-bit, so the upper half of the unsigned range cannot be written
    // in the file.
    if (auto *n = top.get("seed"))
        s.seed = static_cast<std::uint64_t>(
            r.integer(*n, "seed", 0, std::numeric_limits<std::int64_t>::max()));
    if (auto *n = top.get("system_id"))
        s.system_id = r.text(*n, "system_id", 15);
    if (auto *n = top.get("message_id")) {
        std::string f = r.text(*n, "message_id");
        if (f == "decimal")
            s.message_ids = id_format::decimal;
        else if (f == "hex")
            s.message_ids = id_format::hex;
        else if (f == "uuid")
            s.message_ids = id_format::uuid;
        else
            r.fail(n, "message_id", "\"" + f + "\" is not decimal, hex or uuid");
    }
    if (auto *n = top.get("store_limit"))
        s.store_limit = static_cast<std::size_t>(r.integer(*n, "store_limit", 1, 1 << 30));
    if (auto *n = top.get("receipt_delay_ms"))
        s.receipt_delay = r.range(*n, "receipt_delay_ms");
    if (auto *n = top.get("final_states"))
        read_final_states(r, r.table(*n, "final_states"), s);
    // Routes want a state; an unavailable prefix without one holds its messages.
    auto prefixes = [&](const char *key, bool want_state, std::vector<prefix_state> &out) {
        const toml::node *n = top.get(key);
        if (!n)
            return;
        const toml::array &a = r.tables(*n, key);
        for (std::size_t i = 0; i < a.size(); ++i) {
            std::string where = indexed(key, i);
            const toml::table &t = *a.get(i)->as_table();
            r.only(t, where, {"prefix", "state", "error"});
            prefix_state p;
            if (!t.get("prefix") || (want_state && !t.get("state")))
                r.fail(&t, where, want_state ? "wants prefix and state" : "wants prefix");
            p.prefix = r.text(*t.get("prefix"), where + ".prefix", 64);
            // r.state() accepts final states only, so ENROUTE in the result can only mean that the
            // entry gave no state. For a route that cannot happen, as the test above has already
            // refused it.
            p.state = message_state::enroute;
            if (auto *st = t.get("state"))
                p.state = r.state(*st, where + ".state");
            if (auto *e = t.get("error"))
                p.error = static_cast<unsigned>(r.integer(*e, where + ".error", 0, 999));
            out.push_back(p);
        }
    };
    prefixes("route", true, s.routes);
    prefixes("unavailable", false, s.unavailable);
    if (auto *n = top.get("profile")) {
        const toml::array &a = r.tables(*n, "profile");
        for (std::size_t i = 0; i < a.size(); ++i) {
            std::string where = indexed("profile", i);
            const toml::table &t = *a.get(i)->as_table();
            r.only(t, where, {"name", "rule"});
            profile p;
            if (!t.get("name"))
                r.fail(&t, where + ".name", "is missing");
            p.name = r.text(*t.get("name"), where + ".name");
            // A profile is stored before the next table is read, so this finds a name repeated
            // within the file as well as one the settings held from the start.
            if (find_profile(s, p.name))
                r.fail(t.get("name"), where + ".name", "\"" + p.name + "\" is defined already");
            if (auto *rules = t.get("rule")) {
                const toml::array &ra = r.tables(*rules, where + ".rule");
                for (std::size_t j = 0; j < ra.size(); ++j)
                    p.rules.push_back(
                        read_rule(r, *ra.get(j)->as_table(), indexed(where + ".rule", j)));
            }
            s.profiles.push_back(std::move(p));
        }
    }
    if (auto *n = top.get("account")) {
        // Accounts in the file replace the default ones, whereas profiles are added to those
        // present. Without any account in the file the defaults stay.
        s.accounts.clear();
        const toml::array &a = r.tables(*n, "account");
        for (std::size_t i = 0; i < a.size(); ++i) {
            std::string where = indexed("account", i);
            account acct = read_account(r, *a.get(i)->as_table(), where);
            // Compares with the accounts read so far, so of two equal ids the later one is
            // reported.
            for (const account &other : s.accounts)
                if (other.system_id == acct.system_id)
                    r.fail(a.get(i), where + ".system_id",
                           "\"" + acct.system_id + "\" has an account already");
            // Covers the default profile name too, when the account has no `profile` key.
            if (!find_profile(s, acct.profile))
                r.fail(a.get(i), where + ".profile", "no profile named \"" + acct.profile + "\"");
            s.accounts.push_back(std::move(acct));
        }
    }
    if (auto *n = top.get("rule")) {
        const toml::array &a = r.tables(*n, "rule");
        for (std::size_t i = 0; i < a.size(); ++i) {
            fault_rule rule = read_rule(r, *a.get(i)->as_table(), indexed("rule", i));
            // A rule without an account applies to all of them and needs no lookup. Otherwise the
            // name must match an account in the settings, be it from the file or a default.
            bool known = rule.account.empty();
            for (const account &acct : s.accounts)
                known = known || acct.system_id == rule.account;
            if (!known)
                r.fail(a.get(i), indexed("rule", i) + ".account",
                       "no account with system_id \"" + rule.account + "\"");
            s.rules.push_back(std::move(rule));
        }
    }
}

} // namespace

// Turns the exceptions of toml++ and of the reader into error values. Settings filled only in part
// are discarded with the error, so the caller gets either a complete result or none. The reader is
// declared outside the try block because its stored error is needed in the handler.
result<settings> parse_config(std::string_view text, std::string_view name)
{
    settings s = default_settings();
    reader r(name);
    try {
        toml::table top = toml::parse(text, name);
        // parse_error derives from std::exception, so its handler has to come before the general
        // one, or the line number would be lost.
        read_top(r, top, s);
    } catch (const toml::parse_error &e) {
        std::string where(name);
        if (e.source().begin.line)
            where += ":" + std::to_string(e.source().begin.line);
        return error(TARVEX_EARG, where + ": " + std::string(e.description()));
    } catch (const failed &) {
        return r.last();
    } catch (const std::exception &e) {
        return error(TARVEX_EARG, std::string(name) + ": " + e.what());
    }
    return s;
}

// Reads the whole file in binary mode, so the parser sees its line ends unchanged, and uses the
// path as the name in errors. An empty file is a valid empty document and gives the default
// settings.
result<settings> load_config(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return error(TARVEX_EARG, path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof())
        return error(TARVEX_EARG, path + ": cannot be read");
    return parse_config(text.str(), path);
}

} // namespace tarvex::smsc
