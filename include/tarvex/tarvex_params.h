/* libtarvex: operations on the lists of a record (optional parameters,
 * submit_multi destinations, submit_multi_resp unsuccessful destinations).
 * The nodes belong to the library: build appends a copy of the caller's
 * node (its `next` ignored), destroy frees a whole list and accepts null. */
#ifndef TARVEX_PARAMS_H
#define TARVEX_PARAMS_H

#include "tarvex_structs.h"

TARVEX_BEGIN_DECLS

TARVEX_EXTERN int build_tlv(tlv_t **head, tlv_t *node);
TARVEX_EXTERN int destroy_tlv(tlv_t *head);
TARVEX_EXTERN int build_dad(dad_t **head, dad_t *node);
TARVEX_EXTERN int destroy_dad(dad_t *head);
TARVEX_EXTERN int build_udad(udad_t **head, udad_t *node);
TARVEX_EXTERN int destroy_udad(udad_t *head);

TARVEX_END_DECLS

#endif
