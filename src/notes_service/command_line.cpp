/*
 * Turns the program's arguments into one NotesCommand, or into a failure that names the first
 * problem met. A single pass reads each option with its value and stores it in the command's
 * options; rules that span several options wait until the pass is over, since options may come in
 * any order. ParseListen and ParseCount convert the values that need more than copying, and they
 * write their result only once the whole text has passed.
 */
#include "notes_service/command_line.hpp"

#include <charconv>
#include <cstdint>

namespace penvara::notes {

// The defaults are quoted here as plain text, so a default changed elsewhere has to be changed
// here too.
const char* const kNotesUsage =
    "Usage: penvara-notes [--listen HOST:PORT] [--database DB] [--tls-cert FILE --tls-key FILE]\n"
    "                     [--allow-origin ORIGIN]... [--trusted-proxy ADDRESS]... [--quota-bytes N]\n"
    "                     [--quota-notes N] [--waiting-heads N] [--picture-codes-per-minute N]\n"
    "       penvara-notes adduser NAME [--database DB]\n"
    "  --listen HOST:PORT  address to serve on (default 127.0.0.1:10752; port 0 picks a free one)\n"
    "  --database DB       a SQLite file (default $XDG_DATA_HOME/penvara/notes.sqlite3), or a PostgreSQL\n"
    "                      database: postgresql://USER@HOST/NAME or \"host=... dbname=...\"\n"
    "  --tls-cert FILE     serve HTTPS with this certificate (PEM) ...\n"
    "  --tls-key FILE      ... and this private key (PEM)\n"
    "  --allow-origin ORIGIN  a page allowed to call the service, exactly (repeatable; default penvara://app,\n"
    "                      http://127.0.0.1:10750 and http://localhost:10750)\n"
    "  --trusted-proxy ADDRESS  a proxy in front of the service: for requests from this address the client\n"
    "                      is the last address in X-Forwarded-For (repeatable; default: no header is believed)\n"
    "  --quota-bytes N     most bytes of notes each user may store (default 268435456)\n"
    "  --quota-notes N     most notes and folders each user may have (default 10000)\n"
    "  --waiting-heads N   most connections, from all addresses together, still sending a request head;\n"
    "                      past it the one waiting longest is closed (default 256; plain HTTP only)\n"
    "  --picture-codes-per-minute N  picture codes handed out to all addresses together: N at once, then\n"
    "                      N a minute (default 60; each address also gets 10 at once, then one each 3 s)\n"
    "  adduser NAME        add an account; the password is read from the terminal or standard input\n";

namespace {

using R = Result<NotesCommand>;

// Splits at the last colon, because an IPv6 host has colons of its own: "[::1]:8080" gives the
// host "::1" and port 8080. The options stay untouched on failure.
Error ParseListen(const std::string& text, ServerOptions& options) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return "invalid address \"" + text + "\": expected HOST:PORT";
    std::string host = text.substr(0, colon);
    // The brackets only set an IPv6 address apart from the port, so they are dropped; a bare "[]"
    // is too short and stays as it is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string port = text.substr(colon + 1);
    int value = -1;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that does not fit, so the end must be compared as
    // well: "80x" parses as 80 but leaves the "x" over. A number too large for int is reported
    // through ec, while 70000 parses and fails the range test. Port 0 passes.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535)
        return "invalid port in \"" + text + "\": expected a number from 0 to 65535";
    options.host = host;
    options.port = value;
    return {};
}

// Caps on connections and codes, far above anything a machine can serve.
constexpr std::int64_t kMostPerCap = 1000000;

// Accepts whole numbers from 1 to `most`. "0", "12k" and a number beyond 64 bits get the first
// message, a readable number above `most` the second. On failure `out` keeps its value.
Error ParseCount(const std::string& option, const std::string& text, std::int64_t& out, std::int64_t most = INT64_MAX) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1)
        return "option " + option + " needs a positive whole number, not \"" + text + "\"";
    if (value > most) return "option " + option + " takes at most " + std::to_string(most) + ", not " + text;
    out = value;
    return {};
}

}  // namespace

// Goes through the arguments by index, because an option also consumes the argument after it.
// Without adduser or help, the command keeps the kind it was constructed with.
Result<NotesCommand> ParseNotesCommandLine(const std::vector<std::string>& args) {
    NotesCommand cmd;
    bool listenGiven = false;
    bool originGiven = false;
    bool serveOnly = false;  // options that mean nothing to adduser
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Ends the parsing at once, so arguments after it are not looked at, while a mistake
        // before it has already been reported.
        if (arg == "-h" || arg == "--help") {
            cmd.kind = NotesCommand::Kind::Help;
            return cmd;
        }
        // Recognised only as the first argument; further along the same word is an unknown
        // argument.
        if (arg == "adduser" && i == 0) {
            // A word starting with "--" is taken as the next option, meaning that the name was
            // left out.
            if (args.size() < 2 || args[1].starts_with("--")) return R::Failure("adduser needs a user name");
            cmd.kind = NotesCommand::Kind::AddUser;
            cmd.username = args[++i];
            continue;
        }
        // This list and the branches below must agree: the last branch takes whatever is left as
        // --tls-key, so an option added only here would end up there.
        const bool takesValue = arg == "--listen" || arg == "--database" || arg == "--tls-cert" || arg == "--tls-key" ||
                                arg == "--allow-origin" || arg == "--trusted-proxy" || arg == "--quota-bytes" ||
                                arg == "--quota-notes" || arg == "--waiting-heads" ||
                                arg == "--picture-codes-per-minute";
        if (!takesValue) return R::Failure("unknown argument \"" + arg + "\"");
        if (i + 1 >= args.size()) return R::Failure("option " + arg + " needs a value");
        // The next argument is the value whatever it looks like: "--database --help" names a
        // database "--help". For an option that holds a single value, a repetition replaces the
        // earlier one.
        const std::string& value = args[++i];
        if (arg == "--listen") {
            if (Error e = ParseListen(value, cmd.options)) return R::Failure(e);
            listenGiven = true;
        } else if (arg == "--database") {
            cmd.options.database = value;
        } else if (arg == "--allow-origin") {
            if (Error e = CheckOriginSetting(value)) return R::Failure(e);
            // The first origin given replaces the defaults and later ones add to it, so two
            // --allow-origin options leave exactly those two allowed.
            if (!originGiven) cmd.options.allowedOrigins.clear();
            originGiven = true;
            cmd.options.allowedOrigins.push_back(value);
        } else if (arg == "--trusted-proxy") {
            cmd.options.trustedProxies.push_back(value);
            serveOnly = true;
        } else if (arg == "--quota-bytes") {
            if (Error e = ParseCount(arg, value, cmd.options.quota.bytes)) return R::Failure(e);
        } else if (arg == "--quota-notes") {
            if (Error e = ParseCount(arg, value, cmd.options.quota.notes)) return R::Failure(e);
        } else if (arg == "--waiting-heads" || arg == "--picture-codes-per-minute") {
            std::int64_t count = 0;
            // The cap is applied before the casts below, so the count fits the narrower int
            // without loss.
            if (Error e = ParseCount(arg, value, count, kMostPerCap)) return R::Failure(e);
            if (arg == "--waiting-heads") cmd.options.limits.waitingHeads = static_cast<std::size_t>(count);
            else cmd.options.pictureCodesPerMinute = static_cast<int>(count);
            serveOnly = true;
        } else if (arg == "--tls-cert") {
            cmd.options.tlsCert = value;
        } else {
            cmd.options.tlsKey = value;
        }
    }
    // Exactly one of the two being empty is the error; with both empty the service has no
    // certificate to serve HTTPS with.
    if (cmd.options.tlsCert.empty() != cmd.options.tlsKey.empty())
        return R::Failure("options --tls-cert and --tls-key go together");
    // Checked after the loop, since these options follow adduser on the command line. Testing the
    // certificate alone is enough, because the check above has made sure that the key is given
    // with it.
    if (cmd.kind == NotesCommand::Kind::AddUser &&
        (listenGiven || originGiven || serveOnly || !cmd.options.tlsCert.empty()))
        return R::Failure("adduser takes only --database");
    return cmd;
}

}  // namespace penvara::notes
