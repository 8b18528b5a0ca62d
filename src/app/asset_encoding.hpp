// The content coding an embedded file is sent in.
#pragma once

#include "http/message.hpp"

namespace orvi::app {

enum class AssetCoding { identity, gzip, br };

// br when the request takes it at least as much as gzip and the file has a
// brotli stream; else gzip when the request takes it; else identity (which
// every client takes, whatever it says).
AssetCoding pick_asset_coding(const http::Fields& request, bool has_brotli);

}  // namespace orvi::app
