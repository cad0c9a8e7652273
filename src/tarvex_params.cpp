/* List operations: build appends a library-owned copy of the caller's node,
 * destroy frees a whole list. */
#include "tarvex_params.h"

#include <cstring>

#include "codec_status.h"
#include "tarvex_heap.h"

namespace {

template <class Node> int build(const char *call, Node **head, const Node *node)
{
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if (!head || !node)
        return tarvex::fail_call(st, call, TARVEX_EARG, "null list head or node");
    Node *copy = static_cast<Node *>(tarvex_malloc(sizeof(Node)));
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

template <class Node> int destroy(Node *head)
{
    while (head) {
        Node *next = head->next;
        tarvex_free(head);
        head = next;
    }
    return 0;
}

} // namespace

extern "C" {

int build_tlv(tlv_t **head, tlv_t *node) { return build("build_tlv", head, node); }
int destroy_tlv(tlv_t *head) { return destroy(head); }
int build_dad(dad_t **head, dad_t *node) { return build("build_dad", head, node); }
int destroy_dad(dad_t *head) { return destroy(head); }
int build_udad(udad_t **head, udad_t *node) { return build("build_udad", head, node); }
int destroy_udad(udad_t *head) { return destroy(head); }

} // extern "C"
