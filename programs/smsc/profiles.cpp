// The built-in profiles, as rules like those of a configuration file.
#include "settings.hpp"

namespace tarvex::smsc {

namespace {

// Fills in what the built-in rules have in common; status, delay and rate keep the defaults of
// fault_rule unless the caller sets them afterwards.
fault_rule rule(fault_kind k, double share)
{
    fault_rule r;
    r.kind = k;
    r.share = share;
    return r;
}

} // namespace

// Builds a new list at each call, so a caller may change its copy. "healthy" has no rules at all,
// and the others keep their rules in the order listed.
std::vector<profile> builtin_profiles()
{
    std::vector<profile> out;
    out.push_back({"healthy", {}});

    // A link that fails now and then, the way a congested one does.
    fault_rule refuse = rule(fault_kind::refuse, 5);
    refuse.status = command_status::ESME_RSYSERR;
    fault_rule late = rule(fault_kind::delay, 10);
    late.delay = {200, 2000};
    fault_rule nack = rule(fault_kind::generic_nack, 1);
    nack.status = command_status::ESME_RSYSERR;
    out.push_back({"flaky", {refuse, late, rule(fault_kind::drop, 1),
                             rule(fault_kind::duplicate, 1), nack}});

    fault_rule throttle = rule(fault_kind::throttle, 100);
    throttle.rate = 50;
    out.push_back({"throttling", {throttle}});

    fault_rule slow = rule(fault_kind::delay, 100);
    slow.delay = {500, 1500};
    out.push_back({"slow", {slow}});

    // Binds are accepted, requests never answered.
    out.push_back({"dead", {rule(fault_kind::drop, 100)}});
    return out;
}

settings default_settings()
{
    settings s;
    account demo;
    demo.system_id = "demo";
    demo.password = "demo";
    s.accounts.push_back(demo);
    s.profiles = builtin_profiles();
    return s;
}

// The first profile of that name wins. The pointer goes into s.profiles and holds only while that
// vector stays unchanged.
const profile *find_profile(const settings &s, std::string_view name)
{
    for (const profile &p : s.profiles)
        if (p.name == name)
            return &p;
    return nullptr;
}

std::string_view fault_name(fault_kind k)
{
    switch (k) {
// Each entry of fault_kinds.def becomes one case here and one comparison in fault_of_name, so the
// two directions agree. The macro must be undefined again before that function defines it with
// another body.
#define TVX_FAULT(ident, name)                                                             \
    case fault_kind::ident:                                                                \
        return name;
#include "fault_kinds.def"
    }
    // Reached when the value matches no case, such as a number cast to fault_kind.
    return "?";
}

std::optional<fault_kind> fault_of_name(std::string_view name)
{
// The second parameter is not called `name`, because the macro would then replace the function's
// argument as well and compare each text with itself.
#define TVX_FAULT(ident, text)                                                             \
    if (name == text)                                                                      \
        return fault_kind::ident;
#include "fault_kinds.def"
    return std::nullopt;
}

} // namespace tarvex::smsc
