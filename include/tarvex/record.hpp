// Owned records: tarvex::record<T> holds one C record (submit_sm_t, ...),
// zero-initialised with its command_id set, and owns the nodes of its lists,
// which it frees when it goes. It is move-only. Its texts are set through
// set_text, which refuses a text that does not fit its field instead of
// cutting it; its lists grow through add_tlv, add_dest and add_unsuccess.
// Everything about a record type (its command_id, view, lists and text
// fields) comes from its field list.
#ifndef TARVEX_RECORD_HPP
#define TARVEX_RECORD_HPP

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>
#include <type_traits>

#include "codes.hpp"
#include "result.hpp"
#include "tarvex_export.h"
#include "tarvex_heap.h"
#include "tarvex_params.h"
#include "tarvex_structs.h"
#include "tlv.hpp"
#include "views.hpp"

namespace tarvex {

namespace detail {

// A record type's command_id, name, view, and the members of its lists and
// of its octet string with their count or length fields.
template <class T> struct record_traits;
#define TVX_PDU(name, constant, id)                                                        \
    template <> struct record_traits<::name##_t> {                                         \
        using type = ::name##_t;                                                           \
        using view = ::tarvex::name##_view;                                                \
        static constexpr std::uint32_t command_id = id;                                    \
        static constexpr std::string_view pdu_name = #name;
#define TVX_PDU_END(name)                                                                  \
    }                                                                                      \
    ;
#define TVX_TLVS(n) static constexpr auto tlvs = &type::n;
#define TVX_DADS(n, count)                                                                 \
    static constexpr auto dads = &type::n;                                                 \
    static constexpr auto dads_count = &type::count;
#define TVX_UDADS(n, count)                                                                \
    static constexpr auto udads = &type::n;                                                \
    static constexpr auto udads_count = &type::count;
#define TVX_OSTR(n, width, len)                                                            \
    static constexpr auto octets = &type::n;                                               \
    static constexpr auto octets_length = &type::len;
#include "def_frame/pdus.def"

// The name of the C-Octet String field at octet `at` of a record, empty when
// no such field starts there.
#define TVX_PDU(name, constant, id)                                                        \
    constexpr std::string_view text_field_name(const ::name##_t *, std::size_t at)         \
    {                                                                                      \
        using type = ::name##_t;                                                           \
        (void)sizeof(type);                                                                \
        (void)at;
#define TVX_CSTR(n, width)                                                                 \
    if (at == offsetof(type, n))                                                           \
        return #n;
#define TVX_PDU_END(name)                                                                  \
    return {};                                                                             \
    }
#include "def_frame/pdus.def"

// The typed accessors of a record's code and bit fields, generated from its
// field list: rec.source_addr_ton() gives a ton, rec.source_addr_ton(ton::
// international) sets it (and gives the record, for chaining). command_id
// is read only: it names the record's type.
template <class T, class Rec> class record_codes;
#define TVX_PDU(name, constant, id)                                                        \
    template <class Rec> class record_codes<::name##_t, Rec> {                             \
        ::name##_t &raw() noexcept { return static_cast<Rec &>(*this).get(); }             \
        const ::name##_t &raw() const noexcept { return static_cast<const Rec &>(*this).get(); } \
                                                                                           \
      public:
#define TVX_PDU_END(name)                                                                  \
    }                                                                                      \
    ;
#define TVX_CODE_FIELD(code, n)                                                            \
    code n() const noexcept { return static_cast<code>(raw().n); }                         \
    Rec &n(code v) noexcept                                                                \
    {                                                                                      \
        raw().n = static_cast<std::remove_reference_t<decltype(raw().n)>>(v);              \
        return static_cast<Rec &>(*this);                                                  \
    }
#define TVX_TON(n) TVX_CODE_FIELD(::tarvex::ton, n)
#define TVX_NPI(n) TVX_CODE_FIELD(::tarvex::npi, n)
#define TVX_MSG_STATE(n) TVX_CODE_FIELD(::tarvex::message_state, n)
#define TVX_STATUS(n) TVX_CODE_FIELD(::tarvex::command_status, n)
#define TVX_ESM_CLASS(n) TVX_CODE_FIELD(::tarvex::esm_class, n)
#define TVX_REG_DELIVERY(n) TVX_CODE_FIELD(::tarvex::registered_delivery, n)
#define TVX_CMDID(n)                                                                       \
    ::tarvex::command_id n() const noexcept { return ::tarvex::command_id{raw().n}; }
#include "def_frame/pdus.def"
#undef TVX_CODE_FIELD

// Whether a C-Octet String field of the record is `w` octets wide: what
// lets set_text refuse other arrays (short_message) at compile time.
#define TVX_PDU(name, constant, id)                                                        \
    constexpr bool cstr_width(const ::name##_t *, std::size_t w)                           \
    {                                                                                      \
        (void)w;                                                                           \
        return false
#define TVX_CSTR(n, width) || w == width
#define TVX_PDU_END(name)                                                                  \
    ;                                                                                      \
    }
#include "def_frame/pdus.def"

template <class T>
concept has_tlvs = requires { record_traits<T>::tlvs; };
template <class T>
concept has_dads = requires { record_traits<T>::dads; };
template <class T>
concept has_udads = requires { record_traits<T>::udads; };
template <class T>
concept has_octets = requires { record_traits<T>::octets; };

// An error whose text is made as printf makes it.
TARVEX_EXTERN error make_error(int code, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

// Copies `text` and a NUL into a field of `width` octets, the rest of the
// field cleared; refuses, leaving the field alone, a text of `width` or
// more characters or one that holds a NUL. `what` names the field in the
// error ("submit_sm.source_addr").
TARVEX_EXTERN result<void> put_text(const char *call, std::string_view what, std::uint8_t *field,
                                    std::size_t width, std::string_view text);

// Appends a node of the library's allocator, cleared, to the list at `head`;
// null when no memory is left.
template <class Node> Node *append_node(Node *&head)
{
    Node *n = static_cast<Node *>(tarvex_malloc(sizeof(Node)));
    if (!n)
        return nullptr;
    std::memset(n, 0, sizeof(Node));
    Node **tail = &head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = n;
    return n;
}

// Checks an optional parameter's value by the tag table: a standard
// integer parameter has exactly its size, a C-Octet String ends in its one
// NUL, and neither it nor an octet string is above its maximum; any value
// is refused above `limit` octets (a record's node holds 1024, a TLV 65535).
// `call` and `where` ("submit_sm") open the error text.
TARVEX_EXTERN result<void> check_tlv(const char *call, std::string_view where,
                                     std::uint16_t tag, std::span<const std::uint8_t> value,
                                     std::size_t limit);

// The refusal of an integer `value` (read as signed when `is_signed`) that
// a parameter of `size` octets cannot hold.
TARVEX_EXTERN error int_too_wide(std::string_view pdu, std::string_view param, std::size_t size,
                                 bool is_signed, unsigned long long value);

// Fills a TLV node from the value's octets: a standard integer parameter of
// its own size goes into val08, val16 or val32, as the decoder puts it, any
// other value into `octet`. Refuses what check_tlv refuses, and a value
// above the 1024 octets of a node.
TARVEX_EXTERN result<void> fill_tlv(tlv_t &node, std::string_view pdu, std::uint16_t tag,
                                    std::span<const std::uint8_t> value);

} // namespace detail

// The nodes of a record's list, in order, for range-for.
template <class Node> class node_range {
  public:
    class iterator : public detail::entry_iterator<iterator, Node> {
      public:
        iterator() = default;
        explicit iterator(const Node *n) noexcept : n_(n) {}
        const Node &operator*() const noexcept { return *n_; }
        iterator &operator++() noexcept
        {
            n_ = n_->next;
            return *this;
        }
        using detail::entry_iterator<iterator, Node>::operator++;
        bool operator==(const iterator &o) const noexcept { return n_ == o.n_; }

      private:
        const Node *n_ = nullptr;
    };

    explicit node_range(const Node *head) noexcept : head_(head) {}
    iterator begin() const noexcept { return iterator(head_); }
    iterator end() const noexcept { return iterator(); }
    bool empty() const noexcept { return head_ == nullptr; }
    std::size_t size() const noexcept
    {
        std::size_t n = 0;
        for (const Node *p = head_; p; p = p->next)
            ++n;
        return n;
    }

  private:
    const Node *head_;
};

template <class T> class record : public detail::record_codes<T, record<T>> {
    using traits = detail::record_traits<T>;

  public:
    using record_type = T;
    using view_type = typename traits::view;
    static constexpr ::tarvex::command_id pdu_id = ::tarvex::command_id{traits::command_id};

    record() noexcept
    {
        std::memset(&r_, 0, sizeof r_);
        r_.command_id = traits::command_id;
    }
    record(const record &) = delete;
    record &operator=(const record &) = delete;
    record(record &&o) noexcept
    {
        std::memcpy(&r_, &o.r_, sizeof r_);
        o.forget_lists();
    }
    record &operator=(record &&o) noexcept
    {
        if (this != &o) {
            free_lists();
            std::memcpy(&r_, &o.r_, sizeof r_);
            o.forget_lists();
        }
        return *this;
    }
    ~record() { free_lists(); }

    // The C record, for its integer fields and for the C API. Its lists
    // stay the record's: replace or free them only through this class.
    // Code and bit fields have typed accessors of their names besides:
    // sm.dest_addr_ton(ton::international), sm.esm_class().udh_indicator().
    T &get() noexcept { return r_; }
    const T &get() const noexcept { return r_; }
    T *operator->() noexcept { return &r_; }
    const T *operator->() const noexcept { return &r_; }
    T &operator*() noexcept { return r_; }
    const T &operator*() const noexcept { return r_; }

    // Sets a C-Octet String field: rec.set_text(&submit_sm_t::source_addr,
    // "12345"). Refuses (TARVEX_ENOSPC) a text that does not fit the field
    // with its NUL, and (TARVEX_EARG) one that holds a NUL; the field is
    // then left as it was. A field that is no C-Octet String (short_message)
    // does not compile.
    template <std::size_t N>
        requires(detail::cstr_width(static_cast<const T *>(nullptr), N))
    result<void> set_text(std::uint8_t (T::*field)[N], std::string_view text)
    {
        std::uint8_t *dst = r_.*field;
        auto at = static_cast<std::size_t>(dst - reinterpret_cast<std::uint8_t *>(&r_));
        std::string_view name = detail::text_field_name(&r_, at);
        if (name.empty())
            return detail::make_error(
                TARVEX_EARG, "tarvex::record::set_text: %s: the field at offset %zu of %s_t is "
                             "not a C-Octet String",
                traits::pdu_name.data(), at, traits::pdu_name.data());
        // Naming the field for the error text takes a snprintf, a good part
        // of an answer's encoding: done only for a text put_text refuses.
        if (text.size() < N && text.find('\0') == std::string_view::npos) {
            if (!text.empty())
                std::memcpy(dst, text.data(), text.size());
            std::memset(dst + text.size(), 0, N - text.size());
            return {};
        }
        return detail::put_text("tarvex::record::set_text", name_of(name), dst, N, text);
    }

    // Sets short_message and sm_length. Refuses (TARVEX_ESMLEN) more octets
    // than the field holds.
    result<void> set_short_message(std::span<const std::uint8_t> octets)
        requires detail::has_octets<T>
    {
        auto &field = r_.*traits::octets;
        if (octets.size() > sizeof field)
            return detail::make_error(TARVEX_ESMLEN,
                                      "tarvex::record::set_short_message: %s: %zu octets "
                                      "above the %zu of short_message",
                                      traits::pdu_name.data(), octets.size(), sizeof field);
        std::memset(field, 0, sizeof field);
        if (!octets.empty())
            std::memcpy(field, octets.data(), octets.size());
        r_.*traits::octets_length = static_cast<std::uint8_t>(octets.size());
        return {};
    }
    result<void> set_short_message(std::string_view text)
        requires detail::has_octets<T>
    {
        return set_short_message(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
    }

    // Appends an optional parameter of the tag and octets given; a standard
    // integer parameter's octets are read as its big-endian value. Refuses
    // what the typed adders refuse for a tag the table knows (an integer of
    // another size, a C-Octet String without its NUL at the end, a value
    // above the parameter's maximum: TARVEX_ETLVLEN or TARVEX_ECSTR), and
    // (TARVEX_ETLVLEN) any value above the 1024 octets a record's node holds.
    result<void> add_tlv(std::uint16_t tag, std::span<const std::uint8_t> value)
        requires detail::has_tlvs<T>
    {
        tlv_t node;
        if (auto ok = detail::fill_tlv(node, traits::pdu_name, tag, value); !ok)
            return ok;
        return push_tlv(node);
    }
    // Typed adders: rec.add_tlv(tlv::user_message_reference, 36),
    // rec.add_tlv(tlv::message_state, message_state::delivered),
    // rec.add_tlv(tlv::receipted_message_id, "id"), rec.add_tlv(tlv::message_payload,
    // bytes or text). An integer that does not fit the parameter (a
    // negative one, 256 for a 1-octet parameter) is refused (TARVEX_EARG),
    // never narrowed; a text or octets above the parameter's maximum (or
    // the 1024 octets of a node) is refused.
    template <class U, class V>
        requires detail::has_tlvs<T> && (std::same_as<V, U> || std::integral<V>)
    result<void> add_tlv(tlv::int_param<U> p, V value)
    {
        using raw = typename detail::uint_of<sizeof(U)>::type;
        raw v;
        if constexpr (std::same_as<V, U> && !std::integral<V>) {
            v = static_cast<raw>(value);
        } else {
            constexpr unsigned long long most = static_cast<raw>(~raw{0});
            if (value < V{0} || static_cast<unsigned long long>(value) > most)
                return detail::int_too_wide(traits::pdu_name, p.name, sizeof(U),
                                            std::is_signed_v<V>,
                                            static_cast<unsigned long long>(value));
            v = static_cast<raw>(value);
        }
        tlv_t node;
        std::memset(&node, 0, offsetof(tlv_t, value) + sizeof(U));
        node.tag = p.tag;
        node.length = sizeof(U);
        if constexpr (sizeof(U) == 1)
            node.value.val08 = v;
        else if constexpr (sizeof(U) == 2)
            node.value.val16 = v;
        else
            node.value.val32 = v;
        return push_tlv(node);
    }
    result<void> add_tlv(tlv::cstr_param p, std::string_view text)
        requires detail::has_tlvs<T>
    {
        tlv_t node;
        std::size_t width = p.max < sizeof node.value.octet ? p.max : sizeof node.value.octet;
        if (auto ok = detail::put_text("tarvex::record::add_tlv", p.name, node.value.octet,
                                       width, text);
            !ok)
            return ok;
        node.tag = p.tag;
        node.length = static_cast<std::uint16_t>(text.size() + 1);
        return push_tlv(node);
    }
    result<void> add_tlv(tlv::octet_param p, std::span<const std::uint8_t> value)
        requires detail::has_tlvs<T>
    {
        return add_tlv(p.tag, value);
    }
    result<void> add_tlv(tlv::octet_param p, std::string_view text)
        requires detail::has_tlvs<T>
    {
        return add_tlv(p, std::span<const std::uint8_t>(
                              reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
    }

    // Appends a submit_multi destination, an SME address or a distribution
    // list, and counts it in number_of_dests (at most 255).
    result<void> add_dest(ton t, npi n, std::string_view destination_addr)
        requires detail::has_dads<T>
    {
        dad_t node;
        std::memset(&node, 0, sizeof node);
        node.dest_flag = 1;
        node.value.sme.dest_addr_ton = static_cast<std::uint8_t>(t);
        node.value.sme.dest_addr_npi = static_cast<std::uint8_t>(n);
        if (auto ok = detail::put_text("tarvex::record::add_dest", "destination_addr",
                                       node.value.sme.destination_addr,
                                       sizeof node.value.sme.destination_addr, destination_addr);
            !ok)
            return ok;
        return push_counted(r_.*traits::dads, r_.*traits::dads_count, node, "add_dest");
    }
    result<void> add_dest(std::string_view dl_name)
        requires detail::has_dads<T>
    {
        dad_t node;
        std::memset(&node, 0, sizeof node);
        node.dest_flag = 2;
        if (auto ok = detail::put_text("tarvex::record::add_dest", "dl_name", node.value.dl_name,
                                       sizeof node.value.dl_name, dl_name);
            !ok)
            return ok;
        return push_counted(r_.*traits::dads, r_.*traits::dads_count, node, "add_dest");
    }

    // Appends a submit_multi_resp unsuccessful destination and counts it in
    // no_unsuccess (at most 255).
    result<void> add_unsuccess(ton t, npi n, std::string_view destination_addr,
                               command_status error_status_code)
        requires detail::has_udads<T>
    {
        udad_t node;
        std::memset(&node, 0, sizeof node);
        node.dest_addr_ton = static_cast<std::uint8_t>(t);
        node.dest_addr_npi = static_cast<std::uint8_t>(n);
        node.error_status_code = static_cast<std::uint32_t>(error_status_code);
        if (auto ok = detail::put_text("tarvex::record::add_unsuccess", "destination_addr",
                                       node.destination_addr, sizeof node.destination_addr,
                                       destination_addr);
            !ok)
            return ok;
        return push_counted(r_.*traits::udads, r_.*traits::udads_count, node, "add_unsuccess");
    }

    // The lists, for range-for, named as in the field lists and the JSON
    // (tlvs() is every PDU's optional parameters, as on the views).
    node_range<tlv_t> tlvs() const noexcept
        requires detail::has_tlvs<T>
    {
        return node_range<tlv_t>(r_.*traits::tlvs);
    }
    node_range<dad_t> dest_addr_def() const noexcept
        requires detail::has_dads<T>
    {
        return node_range<dad_t>(r_.*traits::dads);
    }
    [[deprecated("named dest_addr_def() as its field")]] node_range<dad_t>
    dest_addresses() const noexcept
        requires detail::has_dads<T>
    {
        return dest_addr_def();
    }
    node_range<udad_t> unsuccess_smes() const noexcept
        requires detail::has_udads<T>
    {
        return node_range<udad_t>(r_.*traits::udads);
    }

  private:
    // "submit_sm.source_addr" for the error texts, within a fixed buffer.
    struct field_name {
        char text[96];
        operator std::string_view() const { return text; }
    };
    static field_name name_of(std::string_view field)
    {
        field_name f{};
        std::snprintf(f.text, sizeof f.text, "%s.%.*s", traits::pdu_name.data(),
                      static_cast<int>(field.size()), field.data());
        return f;
    }

    result<void> push_tlv(const tlv_t &node)
    {
        tlv_t *n = detail::append_node(r_.*traits::tlvs);
        if (!n)
            return out_of_memory("add_tlv");
        // The node is cleared: copy the value's octets alone, not all 1024.
        std::memcpy(n, &node, offsetof(tlv_t, value) + node.length);
        return {};
    }
    template <class Node>
    result<void> push_counted(Node *&head, std::uint8_t &count, const Node &node,
                              const char *call)
    {
        if (count == 255)
            return detail::make_error(TARVEX_ECOUNT,
                                      "tarvex::record::%s: %s: the list holds 255 entries, "
                                      "the most its count can say",
                                      call, traits::pdu_name.data());
        Node *n = detail::append_node(head);
        if (!n)
            return out_of_memory(call);
        *n = node;
        n->next = nullptr;
        ++count;
        return {};
    }
    static error out_of_memory(const char *call)
    {
        return detail::make_error(TARVEX_ENOMEM, "tarvex::record::%s: %s: out of memory for a "
                                                 "list node",
                                  call, traits::pdu_name.data());
    }

    void free_lists() noexcept
    {
        if constexpr (detail::has_tlvs<T>)
            destroy_tlv(r_.*traits::tlvs);
        if constexpr (detail::has_dads<T>)
            destroy_dad(r_.*traits::dads);
        if constexpr (detail::has_udads<T>)
            destroy_udad(r_.*traits::udads);
        forget_lists();
    }
    void forget_lists() noexcept
    {
        if constexpr (detail::has_tlvs<T>)
            r_.*traits::tlvs = nullptr;
        if constexpr (detail::has_dads<T>) {
            r_.*traits::dads = nullptr;
            r_.*traits::dads_count = 0;
        }
        if constexpr (detail::has_udads<T>) {
            r_.*traits::udads = nullptr;
            r_.*traits::udads_count = 0;
        }
    }

    T r_;
};

// The record of a view: the view's PDU decoded into the C record with the
// rules and error texts of tarvex_unpack, and refused (TARVEX_ENOSPC) when
// the view holds optional parameters that the record has no list for.
namespace detail {
TARVEX_EXTERN result<void> to_record(std::uint32_t id, void *rec,
                                     std::span<const std::uint8_t> pdu);
}
template <class View>
result<record<typename View::record_type>> to_record(const View &v)
{
    using R = typename View::record_type;
    if constexpr (!detail::has_tlvs<R>) {
        if (!v.tlvs().empty())
            return detail::make_error(TARVEX_ENOSPC,
                                      "tarvex::to_record: %s: the record has no list for the "
                                      "PDU's %u optional parameters (read them from the view)",
                                      View::pdu_name.data(), v.tlvs().size());
    }
    record<R> r;
    if (auto ok = detail::to_record(static_cast<std::uint32_t>(View::pdu_id), &r.get(), v.bytes());
        !ok)
        return ok.error();
    return r;
}

} // namespace tarvex

#endif
