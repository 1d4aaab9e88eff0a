-- wrk script: saves of a note's text, each on top of the revision the last save made.
--   wrk -tTHREADS ... -s bench/notes_save.lua URL -- BODY_FILE NOTES_FILE THREADS
-- BODY_FILE holds the note's text as a JSON string (quoted); NOTES_FILE one line per note to save:
-- "ID COOKIE SECRET", the note and its owner's session, each note at revision 1. Run it with one
-- connection per thread (-c equal to -t): each thread takes its own share of the notes and goes round
-- them one save after the other, so every save is on top of the answered one before. A request that
-- times out may still be made, and the note's next saves would then be refused: give a long --timeout.
local counter = 0

function setup(thread)
    thread:set("index", counter)
    counter = counter + 1
end

local notes = {}
local at = 0
local text

function init(args)
    local f = assert(io.open(args[1], "rb"))
    text = f:read("*a")
    f:close()
    local threads = tonumber(args[3])
    local i = 0
    for line in io.lines(args[2]) do
        local id, cookie, secret = line:match("^(%d+) (%S+) (%S+)$")
        if id and i % threads == index then
            table.insert(notes, {id = id, cookie = cookie, secret = secret, revision = 1})
        end
        i = i + 1
    end
    assert(#notes > 0, "no notes for this thread")
end

function request()
    at = at % #notes + 1
    local n = notes[at]
    local body = '{"title":"bench","content":' .. text .. ',"base_revision":' .. n.revision .. '}'
    n.revision = n.revision + 1
    return wrk.format("PUT", "/cfapi/notes/" .. n.id .. "/save", {
        ["Content-Type"] = "application/json",
        ["Cookie"] = n.cookie,
        ["X-Notes-Secret"] = n.secret,
    }, body)
end
