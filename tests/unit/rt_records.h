// Records filled with the values of the round-trip programs, one per PDU
// shape, each named after the vector section that holds its wire bytes.
#ifndef TARVEX_UNIT_RT_RECORDS_H
#define TARVEX_UNIT_RT_RECORDS_H

#include <vector>

#include "record_util.h"
#include "rt_fill.h"

namespace unit {

struct Shape {
    const char *name; // PDU name and section of rt_pdus.txt
    uint32_t id;
    void (*fill)(Rec &);
};

// generic_nack (header only), bind_transceiver, bind_receiver_resp,
// submit_sm, submit_multi, submit_multi_resp, deliver_sm, data_sm,
// query_sm_resp, replace_sm, alert_notification.
const std::vector<Shape> &shapes();
inline void PrintTo(const Shape &s, std::ostream *os) { *os << s.name; }
const Shape &shape(const char *name);

} // namespace unit

#endif
