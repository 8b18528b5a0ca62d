-- wrk -s propfind.lua URL: PROPFIND Depth 1 with an allprop body, the
-- request a client sends to list a collection with everything known about
-- each member.
wrk.method = "PROPFIND"
wrk.headers["Depth"] = "1"
wrk.headers["Content-Type"] = "application/xml; charset=utf-8"
wrk.body = '<?xml version="1.0" encoding="utf-8"?>\n' ..
    '<propfind xmlns="DAV:"><allprop/></propfind>\n'
