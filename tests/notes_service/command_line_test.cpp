/*
 * Checks how the notes service's arguments become a command or an error text. One test parses
 * accepted forms and reads the resulting kind, user name and options, including the defaults that
 * an empty command line leaves. The other walks a table of refused lines and compares each message
 * word for word, so a changed wording has to be changed here too.
 */
#include "notes_service/command_line.hpp"

#include <gtest/gtest.h>

namespace penvara::notes {
namespace {

using Kind = NotesCommand::Kind;

TEST(NotesCommandLine, ReadsServeAndAddUserForms) {
    auto plain = ParseNotesCommandLine({});
    ASSERT_TRUE(plain.Ok());
    EXPECT_EQ(plain.value.kind, Kind::Serve);
    EXPECT_EQ(plain.value.options.host, "127.0.0.1");
    EXPECT_EQ(plain.value.options.port, 10752);
    EXPECT_EQ(plain.value.options.database, "");

    // The brackets only separate an IPv6 host from its port: "[::1]:8443" gives the host "::1" and
    // port 8443.
    auto full = ParseNotesCommandLine(
        {"--listen", "[::1]:8443", "--database", "/srv/n.db", "--tls-cert", "c.pem", "--tls-key", "k.pem"});
    ASSERT_TRUE(full.Ok()) << full.error.text;
    EXPECT_EQ(full.value.options.host, "::1");
    EXPECT_EQ(full.value.options.port, 8443);
    EXPECT_EQ(full.value.options.database, "/srv/n.db");
    EXPECT_EQ(full.value.options.tlsCert, "c.pem");
    EXPECT_EQ(full.value.options.tlsKey, "k.pem");

    // The word right after adduser is the user name; --database may still follow it.
    auto add = ParseNotesCommandLine({"adduser", "alice", "--database", "n.db"});
    ASSERT_TRUE(add.Ok());
    EXPECT_EQ(add.value.kind, Kind::AddUser);
    EXPECT_EQ(add.value.username, "alice");
    EXPECT_EQ(add.value.options.database, "n.db");

    EXPECT_EQ(plain.value.options.allowedOrigins,
              (std::vector<std::string>{"penvara://app", "http://127.0.0.1:10750", "http://localhost:10750"}));
    // Repeating --allow-origin or --trusted-proxy collects values in the order given. The first
    // origin named drops the three defaults, as the list of exactly two below shows.
    auto set =
        ParseNotesCommandLine({"--allow-origin", "http://127.0.0.1:4000", "--allow-origin", "https://notes.example",
                               "--quota-bytes", "1000", "--quota-notes", "7", "--trusted-proxy", "127.0.0.1",
                               "--trusted-proxy", "::1", "--waiting-heads", "40", "--picture-codes-per-minute", "12"});
    ASSERT_TRUE(set.Ok()) << set.error.text;
    EXPECT_EQ(set.value.options.allowedOrigins,
              (std::vector<std::string>{"http://127.0.0.1:4000", "https://notes.example"}));
    EXPECT_EQ(set.value.options.quota.bytes, 1000);
    EXPECT_EQ(set.value.options.quota.notes, 7);
    EXPECT_EQ(set.value.options.trustedProxies, (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_EQ(set.value.options.limits.waitingHeads, 40u);
    EXPECT_EQ(set.value.options.pictureCodesPerMinute, 12);
    // Read from the empty command line again, to pin the defaults beside the values set above.
    EXPECT_EQ(plain.value.options.limits.waitingHeads, 256u);
    EXPECT_EQ(plain.value.options.pictureCodesPerMinute, 60);
}

TEST(NotesCommandLine, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // The cases sit at the edges of the rules: 99999 is past the last port, 65535; an empty port
    // is refused, not defaulted; a zero quota is not positive; 5000000 passes the cap of 1000000.
    // The word adduser counts only as the first argument, so after --database it is merely
    // unknown. With adduser, other options that serve would accept are refused.
    const Case cases[] = {
        {{"--listen", "10752"}, "invalid address \"10752\": expected HOST:PORT"},
        {{"--listen", "127.0.0.1:99999"}, "invalid port in \"127.0.0.1:99999\": expected a number from 0 to 65535"},
        {{"--listen", "127.0.0.1:"}, "invalid port in \"127.0.0.1:\": expected a number from 0 to 65535"},
        {{"--database"}, "option --database needs a value"},
        {{"--tls-cert", "c.pem"}, "options --tls-cert and --tls-key go together"},
        {{"--port", "1"}, "unknown argument \"--port\""},
        {{"adduser", "a", "--listen", "127.0.0.1:1"}, "adduser takes only --database"},
        {{"adduser", "a", "--trusted-proxy", "127.0.0.1"}, "adduser takes only --database"},
        {{"--database", "n.db", "adduser", "a"}, "unknown argument \"adduser\""},
        {{"--allow-origin", "http://127.0.0.1:*"},
         "invalid origin \"http://127.0.0.1:*\": expected SCHEME://HOST[:PORT], without a path or wildcard"},
        {{"--allow-origin", "http://127.0.0.1:10750/"},
         "invalid origin \"http://127.0.0.1:10750/\": expected SCHEME://HOST[:PORT], without a path or wildcard"},
        {{"--allow-origin", "localhost:10750"}, "invalid origin \"localhost:10750\": expected SCHEME://HOST[:PORT]"},
        {{"--quota-bytes", "0"}, "option --quota-bytes needs a positive whole number, not \"0\""},
        {{"--quota-notes", "many"}, "option --quota-notes needs a positive whole number, not \"many\""},
        {{"--waiting-heads", "0"}, "option --waiting-heads needs a positive whole number, not \"0\""},
        {{"--picture-codes-per-minute", "5000000"},
         "option --picture-codes-per-minute takes at most 1000000, not 5000000"},
        {{"adduser", "a", "--waiting-heads", "9"}, "adduser takes only --database"},
    };
    for (const Case& c : cases) {
        // The value is left unread, since a refused line is judged by its error alone.
        auto r = ParseNotesCommandLine(c.args);
        EXPECT_EQ(r.error.text, c.error);
    }
}

}  // namespace
}  // namespace penvara::notes
