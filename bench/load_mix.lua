-- wrk -s load_mix.lua URL -- KIND PATH FILE [KIND PATH FILE ...]
--
-- Each thread hands its connections the listed requests in turn: GET PATH,
-- or for /rpc a POST of a JSON-RPC call. Every answer must be status 200 with
-- exactly the bytes of FILE (fetched beforehand by run_load.sh). Answers are
-- told apart by their length, so the FILEs must all differ in length; list
-- a path several times to weight it. KIND names the row the answer counts in.
--
-- done() prints one line for run_load.sh:
--   mix requests=N seconds=S connect=N read=N write=N timeout=N status=N
--       wrong_status=N wrong_body=N p50_ms=.. p99_ms=.. max_ms=.. <KIND>=N ...
-- and, when an answer was wrong, a line "mix wrong: ..." describing the first.

local rpc_call = '{"jsonrpc":"2.0","method":"status","params":{},"id":1}'

local requests = {}
local expected = {} -- body length -> { kind = KIND, body = bytes }
local turn = 0

-- Per-thread tallies, collected by done() through thread:get.
counts = {}
wrong_status = 0
wrong_body = 0
first_wrong = ""

local function read_file(name)
    local f = assert(io.open(name, "rb"))
    local data = f:read("*a")
    f:close()
    return data
end

function init(args)
    for i = 1, #args, 3 do
        local kind, path, file = args[i], args[i + 1], args[i + 2]
        if path == "/rpc" then
            requests[#requests + 1] = wrk.format("POST", path,
                { ["Content-Type"] = "application/json" }, rpc_call)
        else
            requests[#requests + 1] = wrk.format("GET", path)
        end
        local body = read_file(file)
        expected[#body] = { kind = kind, body = body }
        counts[kind] = 0
    end
end

function request()
    turn = turn % #requests + 1
    return requests[turn]
end

local function note(what)
    if first_wrong == "" then first_wrong = what end
end

function response(status, headers, body)
    local e = expected[#body]
    if status ~= 200 then
        wrong_status = wrong_status + 1
        note("status " .. status .. ", " .. #body .. " bytes")
    elseif e == nil or e.body ~= body then
        wrong_body = wrong_body + 1
        note("status 200 with an unexpected body of " .. #body .. " bytes")
    else
        counts[e.kind] = counts[e.kind] + 1
    end
end

local threads = {}

function setup(thread)
    threads[#threads + 1] = thread
end

function done(summary, latency, requests)
    local kinds, ws, wb, first = {}, 0, 0, ""
    for _, t in ipairs(threads) do
        for kind, n in pairs(t:get("counts")) do kinds[kind] = (kinds[kind] or 0) + n end
        ws = ws + t:get("wrong_status")
        wb = wb + t:get("wrong_body")
        if first == "" then first = t:get("first_wrong") end
    end
    local e = summary.errors
    local line = string.format(
        "mix requests=%d seconds=%.3f connect=%d read=%d write=%d timeout=%d status=%d " ..
        "wrong_status=%d wrong_body=%d p50_ms=%.2f p99_ms=%.2f max_ms=%.2f",
        summary.requests, summary.duration / 1e6, e.connect, e.read, e.write, e.timeout, e.status,
        ws, wb, latency:percentile(50) / 1000, latency:percentile(99) / 1000, latency.max / 1000)
    local names = {}
    for kind in pairs(kinds) do names[#names + 1] = kind end
    table.sort(names)
    for _, kind in ipairs(names) do line = line .. " " .. kind .. "=" .. kinds[kind] end
    print(line)
    if first ~= "" then print("mix wrong: " .. first) end
end
