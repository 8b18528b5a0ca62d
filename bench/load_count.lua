-- wrk -s load_count.lua URL: plain GETs of URL, for answers too large to
-- check in Lua (wrk grows a captured body 1 KB at a time, which makes the
-- client, not the server, the bottleneck for a 1.4 MB file). wrk counts
-- statuses above 399; run_load.sh checks the byte count against the size.
--
-- done() prints one line for run_load.sh:
--   big requests=N seconds=S bytes=N connect=N read=N write=N timeout=N
--       status=N p50_ms=.. p99_ms=.. max_ms=..

function done(summary, latency, requests)
    local e = summary.errors
    print(string.format(
        "big requests=%d seconds=%.3f bytes=%d connect=%d read=%d write=%d timeout=%d status=%d " ..
        "p50_ms=%.2f p99_ms=%.2f max_ms=%.2f",
        summary.requests, summary.duration / 1e6, summary.bytes, e.connect, e.read, e.write,
        e.timeout, e.status, latency:percentile(50) / 1000, latency:percentile(99) / 1000,
        latency.max / 1000))
end
