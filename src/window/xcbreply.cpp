/*
 * Each function sends one request, blocks until the X server replies and turns a missing reply
 * into an empty result, XCB_ATOM_NONE or an empty vector.
 */
#include "xcbreply.h"

#include <cstring>

namespace licht::xcb {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window,
                                xcb_atom_t property, xcb_atom_t type)
{
    const auto reply = own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 32)
        return {};
    // The length is in bytes, so 12 bytes make 3 values. The request asks for at most 1024
    // four-byte units, which caps the result at 1024 values.
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace licht::xcb
