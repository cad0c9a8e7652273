/* libtarvex: operations on the lists of a record (optional parameters,
 * submit_multi destinations, submit_multi_resp unsuccessful destinations).
 * The nodes belong to the library: build appends a copy of the caller's
 * node (its `next` ignored), destroy frees a whole list and accepts null. */
#ifndef TARVEX_PARAMS_H
#define TARVEX_PARAMS_H

#include "tarvex_structs.h"

TARVEX_BEGIN_DECLS

/* Append a copy of `*node` to the list at `*head`. Return 0, TARVEX_EARG
 * (null head or node) or TARVEX_ENOMEM (the list is left as it was), and
 * set tarvex_errno and tarvex_strerror as the codec calls do. */
TARVEX_EXTERN int build_tlv(tlv_t **head, tlv_t *node);
TARVEX_EXTERN int build_dad(dad_t **head, dad_t *node);
TARVEX_EXTERN int build_udad(udad_t **head, udad_t *node);
/* Free the whole list; null is an empty one. Return 0 and leave tarvex_errno
 * and tarvex_strerror alone. */
TARVEX_EXTERN int destroy_tlv(tlv_t *head);
TARVEX_EXTERN int destroy_dad(dad_t *head);
TARVEX_EXTERN int destroy_udad(udad_t *head);

/* Frees every list of the record `rec` of type `id` (its optional
 * parameters, destinations or unsuccessful destinations, whichever its type
 * has) and sets their heads to null, so that the record can be decoded into
 * again. Returns 0, leaving tarvex_errno and tarvex_strerror alone (they
 * still tell why a decode failed), or TARVEX_EARG for a null record, or
 * TARVEX_ECMDID when `id` is not one of the 27 command identifiers (nothing
 * is freed then). */
TARVEX_EXTERN int tarvex_destroy_lists(uint32_t id, void *rec);

TARVEX_END_DECLS

#endif
