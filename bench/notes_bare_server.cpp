// The notes service's database work for two routes, behind nothing but the HTTP library: the listing
// and the save of one user's notes, with the same store and the same JSON, but no session, origin,
// size or input checks and the library's default transport. penvara-notes is measured against it.
//   notes_bare_server DATABASE PORT USER_ID
#include <cstdio>
#include <cstdlib>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "notes_service/notes_store.hpp"
#include "notes_service/time_stamp.hpp"

using nlohmann::json;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: notes_bare_server DATABASE PORT USER_ID\n");
        return 2;
    }
    auto store = penvara::notes::NotesStore::Open(argv[1]);
    if (!store.Ok()) {
        std::fprintf(stderr, "notes_bare_server: %s\n", store.error.text.c_str());
        return 1;
    }
    const std::int64_t user = std::atoll(argv[3]);
    auto& notes = *store.value;
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    server.Get("/cfapi/notes", [&](const httplib::Request&, httplib::Response& res) {
        json list = json::array();
        for (const auto& n : notes.List(user))
            list.push_back({{"id", n.id},
                            {"title", n.title},
                            {"type", n.type},
                            {"parent_id", n.parentId ? json(*n.parentId) : json(nullptr)},
                            {"created_at", n.createdAt},
                            {"updated_at", n.updatedAt}});
        res.set_content(list.dump(), "application/json");
    });
    server.Put(R"(/cfapi/notes/(\d+)/save)", [&](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body);
        auto saved = notes.Save(user, std::atoll(req.matches[1].str().c_str()),
                                body.at("base_revision").get<std::int64_t>(), body.at("title").get<std::string>(),
                                body.at("content").get<std::string>(), penvara::notes::NowIso());
        res.status = saved.refusal.Ok() ? 200 : saved.refusal.status;
        res.set_content(saved.refusal.Ok() ? json{{"ok", true}, {"revision", saved.value}}.dump()
                                           : json{{"error", saved.refusal.text}}.dump(),
                        "application/json");
    });
    return server.listen("127.0.0.1", std::atoi(argv[2])) ? 0 : 1;
}
