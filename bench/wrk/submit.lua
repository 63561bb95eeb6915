-- wrk script: score submissions, each with a session of its own. Version replies hand out a
-- cookie and an echo token; each pair goes into this thread's queue and is spent exactly once
-- by whichever connection sends next, so no submission reuses a spent token. Counts the
-- submissions the server stored ("OK") and prints them per second at the end.
-- Each request comes from an address of its own (X-Real-IP, believed with --trusted-proxy
-- 127.0.0.1), as players do: the rate counter of one address is a row that its submissions take
-- in turn, so from one address they would queue behind each other's commits.
-- The message is for the name "Bench" and score 1; only the echo token changes, so the encoder
-- runs in Lua here.
local alphabet = "K7M2QXH9RBV4TZC8WJ3NFD6PGL5YS0EA"
local sessions = {}
stored = 0
local threads = {}

local function encode(msg)
  local bits = {}
  for i = 1, #msg do
    local b = msg:byte(i)
    for k = 7, 0, -1 do bits[#bits + 1] = math.floor(b / 2 ^ k) % 2 end
  end
  local out = {}
  for i = 1, #bits, 5 do
    local v = 0
    for k = 0, 4 do v = v * 2 + bits[i + k] end
    out[#out + 1] = alphabet:sub(v + 1, v + 1)
  end
  return table.concat(out)
end

function setup(thread)
  threads[#threads + 1] = thread
  thread:set("id", #threads)
end

local sent = 0
local function address()
  sent = sent + 1
  return string.format("10.%d.%d.%d", id, math.floor(sent / 256) % 256, sent % 256)
end

request = function()
  local s = table.remove(sessions)
  if s then
    local m = "type=0|name=Bench|score=1|key=B|p=" .. s.token .. "|add=|z="
    while #m % 5 ~= 0 do m = m .. "0" end
    return wrk.format("GET", "/cgi/version.pl?hs&prg=Brinewatch&inf=" .. encode(m),
                      {Cookie = s.cookie, ["X-Real-IP"] = address()})
  end
  return wrk.format("GET", "/cgi/version.pl?version&prg=Brinewatch", {["X-Real-IP"] = address()})
end

response = function(status, headers, body)
  local c = headers["Set-Cookie"]
  if c then
    local n, token = 0, nil
    for field in (body .. "|"):gmatch("([^|]*)|") do
      n = n + 1
      if n == 5 then token = field end
    end
    if token then sessions[#sessions + 1] = {cookie = c:match("^([^;]+)"), token = token} end
  elseif status == 200 and body == "OK\n" then
    stored = stored + 1
  end
end

done = function(summary, latency, requests)
  local total = 0
  for _, t in ipairs(threads) do total = total + t:get("stored") end
  io.write(string.format("Stored submissions/sec: %.1f (%d in all)\n", total / (summary.duration / 1e6), total))
end
