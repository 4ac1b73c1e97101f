// The place search against the loopback fixture server: what its replies become, which place a
// typed name is taken for, and how a search that fails is told.
#include "weather/Geocoding.h"
#include "FixtureServer.h"

#include <gtest/gtest.h>

using namespace nimbrel;
using namespace nimbrel::weather;
using nimbrel::test::CannedReply;
using nimbrel::test::fixture;

namespace {

// One search path per recorded reply: the server answers by path, whatever name is asked.
struct SearchServer {
    test::FixtureServer server;
    SearchServer() {
        for (const char* name : {"paris", "springfield", "nothing"})
            server.reply(std::string("/") + name,
                         CannedReply{200, fixture(std::string("geocoding-") + name + ".json")});
    }
    GeocodingSettings settings(const std::string& path) const {
        GeocodingSettings s;
        s.url = server.url(path);
        s.timeoutMs = 2000;
        return s;
    }
};

} // namespace

TEST(Geocoding, RepliesBecomeMatchesAndDamagedOnesAreLeftOut) {
    const PlaceSearch paris = parsePlaceReply(fixture("geocoding-paris.json"));
    ASSERT_EQ(paris.status, FetchStatus::Ok) << paris.message;
    ASSERT_EQ(paris.matches.size(), 4u);
    const PlaceMatch& p = paris.matches[0];
    EXPECT_EQ(p.label(), "Paris, Île-de-France, France");
    EXPECT_EQ(p.countryCode, "FR");
    EXPECT_EQ(p.timeZone, "Europe/Paris");
    EXPECT_EQ(p.population, 2138551);
    EXPECT_DOUBLE_EQ(p.place.latitude, 48.85341);
    EXPECT_DOUBLE_EQ(p.place.longitude, 2.3488);
    EXPECT_EQ(paris.matches[1].label(), "Paris, Texas, United States");

    struct Case {
        const char* body;
        FetchStatus status;
        size_t matches;
        const char* message; ///< a part of it
    };
    const Case cases[] = {
        {R"({"generationtime_ms":0.4})", FetchStatus::Ok, 0, ""},
        {R"({"results":[]})", FetchStatus::Ok, 0, ""},
        {"<html>busy</html>", FetchStatus::BadReply, 0, "not the search's JSON"},
        {"[1,2]", FetchStatus::BadReply, 0, "not the search's JSON"},
        {R"({"results":{"name":"Paris"}})", FetchStatus::BadReply, 0, "\"results\" is not a list"},
        {R"({"error":true,"reason":"Parameter count must be between 1 and 100."})", FetchStatus::BadReply, 0,
         "refused the request: Parameter count must be between 1 and 100."},
        // One bad match among good ones is dropped; only bad ones fail the reply.
        {R"({"results":[{"name":"Oslo","latitude":95,"longitude":10},{"name":"Oslo","latitude":59.9,"longitude":10.7}]})",
         FetchStatus::Ok, 1, ""},
        {R"({"results":[{"name":"Oslo","latitude":95,"longitude":10}]})", FetchStatus::BadReply, 0,
         "\"latitude\" lies outside -90..90"},
        {R"({"results":[{"name":"Oslo","latitude":"59.9","longitude":10.7}]})", FetchStatus::BadReply, 0,
         "\"latitude\" is missing or not a number"},
        {R"({"results":[{"latitude":59.9,"longitude":10.7}]})", FetchStatus::BadReply, 0, "has no \"name\""},
        {R"({"results":[{"name":"Oslo","latitude":59.9,"longitude":10.7,"country":7}]})",
         FetchStatus::BadReply, 0, "\"country\" is not a short line of text"},
        {R"({"results":[{"name":"Os\u001b[2Jlo","latitude":59.9,"longitude":10.7}]})", FetchStatus::BadReply,
         0, "\"name\" is not a short line of text"},
        {R"({"results":[{"name":"Oslo","latitude":59.9,"longitude":10.7,"population":-3}]})",
         FetchStatus::BadReply, 0, "\"population\""},
    };
    for (const Case& c : cases) {
        const PlaceSearch r = parsePlaceReply(c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.matches.size(), c.matches) << c.body;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.body << "\n" << r.message;
    }
    // A zone id the search spells oddly costs the place its zone, not the place.
    const PlaceSearch odd = parsePlaceReply(
        R"({"results":[{"name":"Oslo","latitude":59.9,"longitude":10.7,"timezone":"../../etc"}]})");
    ASSERT_EQ(odd.matches.size(), 1u);
    EXPECT_EQ(odd.matches[0].timeZone, "");
}

TEST(Geocoding, ANameIsTakenWhenOnePlaceClearlyFits) {
    SearchServer s;
    struct Case {
        const char* path;
        const char* typed;
        PlaceChoice choice;
        const char* expected; ///< the chosen place's label, or a part of the message
    };
    const Case cases[] = {
        {"/paris", "Paris", PlaceChoice::One, "Paris, Île-de-France, France"},
        {"/paris", " paris ,  FR ", PlaceChoice::One, "Paris, Île-de-France, France"},
        {"/paris", "PARIS, ile-de-france", PlaceChoice::One, "Paris, Île-de-France, France"},
        {"/paris", "Paris, Texas", PlaceChoice::One, "Paris, Texas, United States"},
        {"/paris", "Paris, tennessee, united states", PlaceChoice::One, "Paris, Tennessee, United States"},
        {"/paris", "Paris, US", PlaceChoice::Ambiguous, "\"Paris, US\" could be 3 places"},
        {"/paris", "Paris, Germany", PlaceChoice::None,
         "no place called \"Paris, Germany\" was found; places called \"Paris\" are:\n"
         "  Paris, Île-de-France, France  (48.8534,2.3488)\n"},
        {"/springfield", "Springfield, Illinois", PlaceChoice::One, "Springfield, Illinois, United States"},
        {"/nothing", "Xyzzyville", PlaceChoice::None, "no place called \"Xyzzyville\" was found"},
        {"/nothing", "X", PlaceChoice::None, "at least two letters"},
        {"/nothing", " , ", PlaceChoice::None, "no place given"},
    };
    for (const Case& c : cases) {
        const ResolvedPlace r = resolvePlace(c.typed, s.settings(c.path));
        EXPECT_EQ(r.choice, c.choice) << c.typed << "\n" << r.message;
        if (r.choice == PlaceChoice::One)
            EXPECT_EQ(r.chosen.label(), c.expected) << c.typed;
        else
            EXPECT_NE(r.message.find(c.expected), std::string::npos) << c.typed << "\n" << r.message;
    }

    const ResolvedPlace springfield = resolvePlace("Springfield", s.settings("/springfield"));
    ASSERT_EQ(springfield.choice, PlaceChoice::Ambiguous);
    EXPECT_EQ(springfield.message,
              "\"Springfield\" could be 10 places; add its region or country after a comma, as in "
              "\"Springfield, Missouri\", or give its LATITUDE,LONGITUDE:\n"
              "  Springfield, Missouri, United States  (37.2153,-93.2982)\n"
              "  Springfield, Massachusetts, United States  (42.1015,-72.5898)\n"
              "  Springfield, Illinois, United States  (39.8017,-89.6437)\n"
              "  Springfield, Ohio, United States  (39.9242,-83.8088)\n"
              "  Springfield, Oregon, United States  (44.0462,-123.0220)\n"
              "  Springfield, Queensland, Australia  (-27.6500,152.9167)\n"
              "  Springfield, Tennessee, United States  (36.5092,-86.8850)\n"
              "  Springfield, Florida, United States  (30.1630,-85.6113)\n"
              "  and 2 more");
}

TEST(Geocoding, CoordinatesAreTakenAsTheyStandWithoutASearch) {
    SearchServer s;
    const ResolvedPlace r = resolvePlace("59.33, 18.07", s.settings("/paris"));
    ASSERT_EQ(r.choice, PlaceChoice::One);
    EXPECT_DOUBLE_EQ(r.chosen.place.latitude, 59.33);
    EXPECT_DOUBLE_EQ(r.chosen.place.longitude, 18.07);
    EXPECT_EQ(r.chosen.timeZone, "");
    const ResolvedPlace far = resolvePlace("-91,18", s.settings("/paris"));
    EXPECT_EQ(far.choice, PlaceChoice::None);
    EXPECT_NE(far.message.find("latitude must lie in -90..90"), std::string::npos) << far.message;
    EXPECT_TRUE(s.server.requests().empty());
}

TEST(Geocoding, TheNameIsSentEncodedWithTheSearchsParameters) {
    SearchServer s;
    GeocodingSettings settings = s.settings("/nothing");
    settings.count = 500; // more than the search takes
    (void)searchPlaces("São Paulo&count=1#x", settings);
    ASSERT_EQ(s.server.requests().size(), 1u);
    EXPECT_EQ(s.server.requests()[0].target,
              "/nothing?name=S%C3%A3o%20Paulo%26count%3D1%23x&count=100&language=en&format=json");
    EXPECT_EQ(s.server.requests()[0].headers.at("user-agent"), settings.userAgent);
}

TEST(Geocoding, AFailedSearchSaysWhetherTheNetworkOrTheReplyIsToBlame) {
    SearchServer s;
    s.server.reply("/busy", CannedReply{503, R"({"error":true,"reason":"Too many requests"})"});
    s.server.reply("/html", CannedReply{200, fixture("html-error.html"), "text/html"});
    s.server.reply("/bad", CannedReply{200, R"({"results":[{"name":"Oslo"}]})"});
    struct Case {
        std::string url;
        FetchStatus status;
        const char* message;
    };
    const Case cases[] = {
        {s.server.url("/busy"), FetchStatus::Network,
         "answered HTTP 503 (the search refused the request: Too many"},
        {s.server.url("/html"), FetchStatus::BadReply, "bad reply from"},
        {s.server.url("/bad"), FetchStatus::BadReply, "\"latitude\" is missing"},
        {"http://127.0.0.1:1/search", FetchStatus::Network,
         "place search: cannot reach http://127.0.0.1:1/search"},
    };
    for (const Case& c : cases) {
        GeocodingSettings settings;
        settings.url = c.url;
        settings.timeoutMs = 2000;
        const ResolvedPlace r = resolvePlace("Oslo", settings);
        EXPECT_EQ(r.choice, PlaceChoice::Failed) << c.url;
        EXPECT_EQ(r.status, c.status) << c.url;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.url << "\n" << r.message;
    }
    const std::atomic<bool> stopped = true;
    GeocodingSettings settings = s.settings("/paris");
    settings.cancel = &stopped;
    EXPECT_EQ(resolvePlace("Paris", settings).status, FetchStatus::Stopped);
}
