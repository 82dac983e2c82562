#pragma once

// Loopback stand-ins for the identity platform, Xbox Live, XSTS, the game services and Ely.by,
// speaking their real protocols closely enough that the sign-in code cannot tell the difference.

#include <openssl/sha.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "accounts/pkce.h"
#include "accounts/service_http.h"
#include "support/test_images.h"
#include "support/test_network.h"

namespace pellix::testing {

struct FakeElybyUser {
    std::string password;
    std::optional<std::string> otp;
    std::string profile_id;  // 32 hex digits
    std::string name;
};

struct FakeElybySession {
    std::string client_token;
    std::string profile_id;
    std::string name;
    bool valid = true;
};

class FakeAccountServices {
  public:
    FakeAccountServices() {
        auto& http = server.server();
        http.Get("/consumers/oauth2/v2.0/authorize",
                 [this](const httplib::Request& req, httplib::Response& res) { authorize(req, res); });
        http.Post("/consumers/oauth2/v2.0/token",
                  [this](const httplib::Request& req, httplib::Response& res) { token(req, res); });
        http.Post("/user/authenticate",
                  [this](const httplib::Request& req, httplib::Response& res) { xbox(req, res); });
        http.Post("/xsts/authorize",
                  [this](const httplib::Request& req, httplib::Response& res) { xsts(req, res); });
        http.Post("/authentication/login_with_xbox",
                  [this](const httplib::Request& req, httplib::Response& res) { game_login(req, res); });
        http.Get("/entitlements/mcstore",
                 [this](const httplib::Request& req, httplib::Response& res) { entitlements(req, res); });
        http.Get("/minecraft/profile",
                 [this](const httplib::Request& req, httplib::Response& res) { profile(req, res); });
        http.Post("/auth/authenticate", [this](const httplib::Request& req, httplib::Response& res) {
            ely_authenticate(req, res);
        });
        http.Post("/auth/validate",
                  [this](const httplib::Request& req, httplib::Response& res) { ely_validate(req, res); });
        http.Post("/auth/refresh",
                  [this](const httplib::Request& req, httplib::Response& res) { ely_refresh(req, res); });
        http.Post("/auth/invalidate",
                  [this](const httplib::Request& req, httplib::Response& res) { ely_invalidate(req, res); });
        http.Get(R"(/textures/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            requests.push_back("textures");
            res.set_content(
                nlohmann::json{
                    {"SKIN", {{"url", "http://ely.by/storage/skins/" + req.matches[1].str() + ".png"}}}}
                    .dump(),
                "application/json");
        });
        // The skin textures themselves, as the texture servers hand them out.
        auto skin_image = [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            requests.push_back("skin_image");
            if (skin_images_missing) {
                res.status = 404;
                return;
            }
            res.set_content(std::string(kTinyPng), "image/png");
        };
        http.Get(R"(/storage/skins/(\w+)\.png)", skin_image);
        http.Get(R"(/texture/(\w+))", skin_image);
        server.start();
    }

    void map_into(TestNetwork& network) { network.map(server); }

    // --- Knobs, under `mutex` ---
    std::mutex mutex;
    std::string client_id = "test-client-id";
    std::optional<std::uint64_t> xsts_error;
    bool owns_game = true;
    bool has_profile = true;
    std::string profile_id = "0123456789abcdef0123456789abcdef";
    std::string profile_name = "Steve";
    std::set<std::string> refresh_tokens;  // valid refresh tokens
    std::map<std::string, FakeElybyUser> ely_users;
    std::map<std::string, FakeElybySession> ely_sessions;  // access token -> session
    bool ely_rate_limited = false;
    bool skin_images_missing = false;        // the texture servers answer 404
    int ely_failure_status = 0;              // answers every validate/refresh with this status when set
    std::vector<std::string> requests;       // endpoints hit, in order
    std::vector<std::string> ely_passwords;  // the password members received
    std::vector<std::string> invalidated;
    int issued = 0;

    TestHttpsServer server{{"login.microsoftonline.com", "user.auth.xboxlive.com", "xsts.auth.xboxlive.com",
                            "api.minecraftservices.com", "authserver.ely.by", "skinsystem.ely.by", "ely.by",
                            "textures.minecraft.net"}};

  private:
    struct IssuedCode {
        std::string challenge;
        std::string redirect_uri;
    };
    std::map<std::string, IssuedCode> codes_;
    std::set<std::string> access_tokens_;
    std::set<std::string> game_tokens_;

    static void json_reply(httplib::Response& res, int status, const nlohmann::json& body) {
        res.status = status;
        res.set_content(body.dump(), "application/json");
    }

    std::string fresh(std::string_view prefix) { return std::string(prefix) + std::to_string(++issued); }

    // The sign-in page: the user picks an account and agrees; the browser is sent back with a code.
    void authorize(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back("authorize");
        if (req.get_param_value("client_id") != client_id || req.get_param_value("response_type") != "code" ||
            req.get_param_value("code_challenge_method") != "S256" ||
            req.get_param_value("scope") != "XboxLive.signin offline_access" ||
            req.get_param_value("prompt") != "select_account") {
            res.status = 400;
            return;
        }
        const std::string code = fresh("auth-code-");
        const std::string redirect = req.get_param_value("redirect_uri");
        codes_[code] = {req.get_param_value("code_challenge"), redirect};
        res.status = 302;
        res.set_header("Location", redirect + "?code=" + code +
                                       "&state=" + accounts::percent_encode(req.get_param_value("state")));
    }

    void token(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back("token");
        std::map<std::string, std::string> form;
        for (auto& [k, v] : accounts::parse_query(req.body))
            form[k] = v;
        if (form["client_id"] != client_id) return json_reply(res, 400, {{"error", "invalid_client"}});
        if (form["grant_type"] == "authorization_code") {
            const auto found = codes_.find(form["code"]);
            if (found == codes_.end() || found->second.redirect_uri != form["redirect_uri"] ||
                accounts::pkce_challenge(form["code_verifier"]) != found->second.challenge)
                return json_reply(
                    res, 400, {{"error", "invalid_grant"}, {"error_description", "AADSTS70000: bad code"}});
            codes_.erase(found);
        } else if (form["grant_type"] == "refresh_token") {
            if (!refresh_tokens.erase(form["refresh_token"]))
                return json_reply(
                    res, 400, {{"error", "invalid_grant"}, {"error_description", "AADSTS70008: expired"}});
        } else {
            return json_reply(res, 400, {{"error", "unsupported_grant_type"}});
        }
        const std::string access = fresh("ms-access-");
        const std::string refresh = fresh("ms-refresh-");
        access_tokens_.insert(access);
        refresh_tokens.insert(refresh);
        json_reply(res, 200,
                   {{"token_type", "Bearer"},
                    {"scope", "XboxLive.signin offline_access"},
                    {"expires_in", 3600},
                    {"access_token", access},
                    {"refresh_token", refresh}});
    }

    void xbox(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back("xbox");
        const auto body = nlohmann::json::parse(req.body);
        const std::string ticket = body["Properties"]["RpsTicket"];
        if (body["RelyingParty"] != "http://auth.xboxlive.com" || !ticket.starts_with("d=") ||
            !access_tokens_.contains(ticket.substr(2))) {
            res.status = 400;
            return;
        }
        json_reply(res, 200,
                   {{"IssueInstant", "2024-01-01T00:00:00Z"},
                    {"Token", "xbl-user-token"},
                    {"DisplayClaims", {{"xui", {{{"uhs", "1234567890"}}}}}}});
    }

    void xsts(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back("xsts");
        const auto body = nlohmann::json::parse(req.body);
        if (body["Properties"]["UserTokens"][0] != "xbl-user-token" ||
            body["Properties"]["SandboxId"] != "RETAIL" ||
            body["RelyingParty"] != "rp://api.minecraftservices.com/") {
            res.status = 400;
            return;
        }
        if (xsts_error)
            return json_reply(res, 401,
                              {{"Identity", "0"},
                               {"XErr", *xsts_error},
                               {"Message", ""},
                               {"Redirect", "https://start.ui.xboxlive.com/AddChildToFamily"}});
        json_reply(res, 200,
                   {{"Token", "xsts-token"}, {"DisplayClaims", {{"xui", {{{"uhs", "1234567890"}}}}}}});
    }

    void game_login(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back("login_with_xbox");
        const auto body = nlohmann::json::parse(req.body);
        if (body["identityToken"] != "XBL3.0 x=1234567890;xsts-token")
            return json_reply(res, 401, {{"error", "UNAUTHORIZED"}});
        const std::string token = fresh("mc-access-");
        game_tokens_.insert(token);
        json_reply(res, 200,
                   {{"username", "c0ffee"},
                    {"roles", nlohmann::json::array()},
                    {"access_token", token},
                    {"token_type", "Bearer"},
                    {"expires_in", 86400}});
    }

    bool bearer_ok(const httplib::Request& req) {
        const std::string header = req.get_header_value("Authorization");
        return header.starts_with("Bearer ") && game_tokens_.contains(header.substr(7));
    }

    void entitlements(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back("entitlements");
        if (!bearer_ok(req)) return json_reply(res, 401, {{"error", "UNAUTHORIZED"}});
        nlohmann::json items = nlohmann::json::array();
        if (owns_game)
            items = {{{"name", "product_minecraft"}, {"signature", "x"}},
                     {{"name", "game_minecraft"}, {"signature", "y"}}};
        json_reply(res, 200, {{"items", items}, {"signature", "z"}, {"keyId", "1"}});
    }

    void profile(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back("profile");
        if (!bearer_ok(req)) return json_reply(res, 401, {{"error", "UNAUTHORIZED"}});
        if (!has_profile)
            return json_reply(
                res, 404,
                {{"path", "/minecraft/profile"}, {"errorType", "NOT_FOUND"}, {"error", "NOT_FOUND"}});
        json_reply(res, 200,
                   {{"id", profile_id},
                    {"name", profile_name},
                    {"skins",
                     {{{"id", "s1"},
                       {"state", "ACTIVE"},
                       {"url", "http://textures.minecraft.net/texture/abc"},
                       {"variant", "CLASSIC"}}}},
                    {"capes", nlohmann::json::array()}});
    }

    nlohmann::json ely_session_answer(const std::string& access, const FakeElybySession& session) {
        return {{"accessToken", access},
                {"clientToken", session.client_token},
                {"selectedProfile", {{"id", session.profile_id}, {"name", session.name}}},
                {"availableProfiles", {{{"id", session.profile_id}, {"name", session.name}}}},
                {"user", {{"id", session.profile_id}, {"username", session.name}}}};
    }

    void ely_authenticate(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back("ely_authenticate");
        if (ely_rate_limited) return json_reply(res, 429, {{"error", "TooManyRequestsHttpException"}});
        const auto body = nlohmann::json::parse(req.body);
        const std::string login = body["username"];
        const std::string password = body["password"];
        ely_passwords.push_back(password);
        const auto user = ely_users.find(login);
        const nlohmann::json invalid = {
            {"error", "ForbiddenOperationException"},
            {"errorMessage", "Invalid credentials. Invalid nickname or password."}};
        if (user == ely_users.end()) return json_reply(res, 401, invalid);
        if (user->second.otp) {
            if (password == user->second.password)
                return json_reply(res, 401,
                                  {{"error", "ForbiddenOperationException"},
                                   {"errorMessage", "Account protected with two factor auth."}});
            if (password != user->second.password + ":" + *user->second.otp)
                return json_reply(res, 401, invalid);
        } else if (password != user->second.password) {
            return json_reply(res, 401, invalid);
        }
        const std::string access = fresh("ely-access-");
        FakeElybySession session{body["clientToken"], user->second.profile_id, user->second.name, true};
        ely_sessions[access] = session;
        json_reply(res, 200, ely_session_answer(access, session));
    }

    void ely_validate(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back("ely_validate");
        if (ely_failure_status) return json_reply(res, ely_failure_status, {{"error", "ServerError"}});
        const auto body = nlohmann::json::parse(req.body);
        const auto found = ely_sessions.find(body["accessToken"].get<std::string>());
        if (found == ely_sessions.end() || !found->second.valid)
            return json_reply(res, 401,
                              {{"error", "ForbiddenOperationException"}, {"errorMessage", "Token expired."}});
        res.status = 200;
    }

    void ely_refresh(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back("ely_refresh");
        if (ely_failure_status) return json_reply(res, ely_failure_status, {{"error", "ServerError"}});
        const auto body = nlohmann::json::parse(req.body);
        const auto found = ely_sessions.find(body["accessToken"].get<std::string>());
        if (found == ely_sessions.end() || found->second.client_token != body["clientToken"])
            return json_reply(res, 401,
                              {{"error", "ForbiddenOperationException"}, {"errorMessage", "Invalid token."}});
        FakeElybySession session = found->second;
        ely_sessions.erase(found);
        session.valid = true;
        const std::string access = fresh("ely-access-");
        ely_sessions[access] = session;
        json_reply(res, 200, ely_session_answer(access, session));
    }

    void ely_invalidate(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        requests.push_back("ely_invalidate");
        const auto body = nlohmann::json::parse(req.body);
        invalidated.push_back(body["accessToken"]);
        ely_sessions.erase(body["accessToken"].get<std::string>());
        res.status = 200;
    }
};

}  // namespace pellix::testing
