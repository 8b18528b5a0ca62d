/*
 * Maps the exact text of the Depth field to an enum value; "00" or "2" gives other, not an error.
 */
#include "webdav/depth.hpp"

namespace orvi::webdav {

Depth depth_of(const http::Request& req, InfinityCase spelling) {
    const std::string* value = req.fields.find("depth");
    if (!value) return Depth::absent;
    if (*value == "0") return Depth::zero;
    if (*value == "1") return Depth::one;
    // Under first_letter "Infinity" passes but "INFINITY" does not. Testing the length first keeps
    // substr(1) from throwing on an empty value.
    const bool infinity = spelling == InfinityCase::any
                              ? http::iequals(*value, "infinity")
                              : value->size() == 8 && ((*value)[0] == 'i' || (*value)[0] == 'I') &&
                                    value->substr(1) == "nfinity";
    return infinity ? Depth::infinity : Depth::other;
}

}  // namespace orvi::webdav
