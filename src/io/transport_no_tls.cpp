// Built without OpenSSL (TARVEX_TLS off): TLS options are refused with a
// message that says so.
#include "tarvex/io/loop.hpp"
#include "transport.h"

namespace tarvex::io {

class tls_context {};

namespace {

tarvex::error not_built()
{
    return tarvex::error(loop_tls, "TLS was not built into tarvex_io (configure with OpenSSL "
                                   "and -DTARVEX_TLS=ON)");
}

} // namespace

result<tls_context_ptr> make_client_tls(const tls_client_options &)
{
    return not_built();
}

result<tls_context_ptr> make_server_tls(const tls_server_options &)
{
    return not_built();
}

result<std::unique_ptr<transport>> make_tls_transport(int, const tls_context_ptr &,
                                                      const std::string &)
{
    return not_built();
}

bool tls_supported() noexcept
{
    return false;
}

} // namespace tarvex::io
