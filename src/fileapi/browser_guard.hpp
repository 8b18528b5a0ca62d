// The checks that keep other web sites away from the file endpoints.
//
// A browser sends requests to 127.0.0.1 on behalf of any page it shows. A
// foreign page is recognised by its Origin or Sec-Fetch-Site field; a page
// whose own host name was rebound to 127.0.0.1 sends that name as Host.
#pragma once

#include "http/message.hpp"

namespace orvi::fileapi {

// Host is one loopback name ("127.0.0.1", "localhost", "[::1]", any port or
// none); Origin, when present, is "http://" + that Host; Sec-Fetch-Site, when
// present, is neither "cross-site" nor "same-site".
bool from_own_origin(const http::Fields& fields);

}  // namespace orvi::fileapi
