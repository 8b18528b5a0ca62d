// The WebDAV service's names for the entity tags of http/entity_tag.hpp,
// which the editor's file endpoint shares.
#pragma once

#include "http/entity_tag.hpp"

namespace orvi::webdav {

using http::append_entity_tag;
using http::entity_tag;
using http::etag_header;
using http::mtime_micros;

}  // namespace orvi::webdav
