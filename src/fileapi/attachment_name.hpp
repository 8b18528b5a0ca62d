// The Content-Disposition of a download, which names the file the browser
// saves.
#pragma once

#include <string>
#include <string_view>

namespace orvi::fileapi {

// "attachment; filename=\"<ASCII form>\"; filename*=UTF-8''<name>": the
// ASCII form for clients that know no other (every byte outside printable
// ASCII, and '"' and '\\', as '_'), the second the name's bytes exactly,
// percent-encoded.
std::string attachment_disposition(std::string_view name);

}  // namespace orvi::fileapi
