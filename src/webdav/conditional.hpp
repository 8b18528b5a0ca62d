// The WebDAV service's names for the conditional requests of
// http/conditional.hpp, which the editor's file endpoint shares.
#pragma once

#include "http/conditional.hpp"

namespace orvi::webdav {

using http::Conditionals;
using http::conditionals_from;
using http::EntityTag;
using http::evaluate_preconditions;
using http::if_range_holds;
using http::parse_entity_tag;
using http::parse_tag_list;
using http::Precondition;
using http::strong_match;
using http::TagList;
using http::Validators;
using http::weak_match;

}  // namespace orvi::webdav
