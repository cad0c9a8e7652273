/* List operations: build appends a library-owned copy of the caller's node,
 * destroy frees a whole list. */
#include "tarvex_params.h"

#include <cstring>

#include "codec_lists.h"
#include "codec_status.h"
#include "tarvex_heap.h"

namespace {

template <class Node> int build(const char *call, Node **head, const Node *node)
{
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if (!head || !node)
        return tarvex::fail_call(st, call, TARVEX_EARG, "null list head or node");
    Node *copy = tarvex::new_node<Node>();
    if (!copy)
        return tarvex::fail_call(st, call, TARVEX_ENOMEM, "out of memory for a list node");
    std::memcpy(copy, node, sizeof(Node));
    copy->next = nullptr;
    Node **tail = head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = copy;
    return 0;
}

} // namespace

extern "C" {

int build_tlv(tlv_t **head, tlv_t *node) { return build("build_tlv", head, node); }
int destroy_tlv(tlv_t *head) { return tarvex::destroy_list(head), 0; }
int build_dad(dad_t **head, dad_t *node) { return build("build_dad", head, node); }
int destroy_dad(dad_t *head) { return tarvex::destroy_list(head), 0; }
int build_udad(udad_t **head, udad_t *node) { return build("build_udad", head, node); }
int destroy_udad(udad_t *head) { return tarvex::destroy_list(head), 0; }

// Like the destroy operations, a success leaves the error state alone, so
// that freeing a record after a failed decode keeps that decode's text.
int tarvex_destroy_lists(uint32_t id, void *rec)
{
    if (rec && tarvex::free_lists(id, rec))
        return 0;
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if (!rec)
        return tarvex::fail_call(st, "tarvex_destroy_lists", TARVEX_EARG, "null record");
    return tarvex::fail_call(st, "tarvex_destroy_lists", TARVEX_ECMDID,
                             "command_id 0x%08X is not an SMPP v3.4 PDU", id);
}

} // extern "C"
