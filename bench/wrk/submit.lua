-- wrk script: alternates a version request and a score submission that echoes its token.
-- The message is pre-encoded by the test helper below for the name "Bench" and score 1; only the
-- echo token changes, so the encoder runs in Lua here.
local alphabet = "K7M2QXH9RBV4TZC8WJ3NFD6PGL5YS0EA"
local cookie, token = nil, nil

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

request = function()
  if token then
    local m = "type=0|name=Bench|score=1|key=B|p=" .. token .. "|add=|z="
    while #m % 5 ~= 0 do m = m .. "0" end
    local r = wrk.format("GET", "/cgi/version.pl?hs&prg=Brinewatch&inf=" .. encode(m), {Cookie = cookie})
    token = nil
    return r
  end
  return wrk.format("GET", "/cgi/version.pl?version&prg=Brinewatch")
end

response = function(status, headers, body)
  local c = headers["Set-Cookie"]
  if c then
    cookie = c:match("^([^;]+)")
    local n = 0
    for field in (body .. "|"):gmatch("([^|]*)|") do
      n = n + 1
      if n == 5 then token = field end
    end
  end
end
