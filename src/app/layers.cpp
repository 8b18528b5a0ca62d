#include "app/layers.hpp"

namespace orvi::app {

const std::string_view kAllowedMethods =
    "GET,POST,DELETE,OPTIONS,PUT,PROPFIND,PROPPATCH,MKCOL,COPY,MOVE,LOCK,UNLOCK";
const std::string_view kVary =
    "origin, access-control-request-method, access-control-request-headers";

http::Response preflight_response() {
    http::Response res;
    res.status = 200;
    res.fields.add("access-control-allow-origin", "*");
    res.fields.add("vary", std::string(kVary));
    res.fields.add("access-control-allow-methods", std::string(kAllowedMethods));
    res.fields.add("access-control-allow-headers", "*");
    return res;
}

void add_cross_origin_fields(http::Response& res) {
    // The handler's own "vary" fields stay, ours comes after them.
    res.fields.add("vary", std::string(kVary));
    res.fields.set("access-control-allow-origin", "*");
}

void stamp_response_headers(http::Response& res) {
    res.fields.set("x-frame-options", "ALLOWALL");
    if (res.untrusted_content) {
        // A stored file served as text/html or image/svg+xml would otherwise
        // run its scripts on this origin, with the editor's credentials.
        // "sandbox" without "allow-scripts" runs none and gives the document
        // an opaque origin; nosniff keeps another type from being guessed
        // into one that runs. One field, so framing stays as for every page.
        res.fields.set("content-security-policy", "frame-ancestors *; sandbox");
        res.fields.set("x-content-type-options", "nosniff");
    } else {
        res.fields.set("content-security-policy", "frame-ancestors *");
    }
    res.fields.set("access-control-allow-credentials", "true");
}

}  // namespace orvi::app
