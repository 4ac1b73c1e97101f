#include "frontend/ContactSheet.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace nimbrel::frontend {

namespace {

// Width and height from a PNG's header (IHDR follows the 8-byte signature).
bool pngSize(const std::string& path, uint32_t& w, uint32_t& h) {
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
    if (b.size() < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return false;
    w = (uint32_t(b[16]) << 24) | (uint32_t(b[17]) << 16) | (uint32_t(b[18]) << 8) | b[19];
    h = (uint32_t(b[20]) << 24) | (uint32_t(b[21]) << 16) | (uint32_t(b[22]) << 8) | b[23];
    return true;
}

} // namespace

TEST(ContactSheet, PlacesParseOrSayWhatIsWrong) {
    struct Case {
        const char* text;
        bool ok;
        float lat, lon;
    };
    const Case cases[] = {{"59.33,18.07", true, 59.33f, 18.07f},
                          {"-33.9, 151.2", true, -33.9f, 151.2f},
                          {"90,-180", true, 90.0f, -180.0f},
                          {"91,0", false, 0, 0},
                          {"0,180.5", false, 0, 0},
                          {"59.33", false, 0, 0},
                          {"north,east", false, 0, 0},
                          {"nan,0", false, 0, 0},
                          {"", false, 0, 0}};
    for (const Case& c : cases) {
        float lat = 7.0f, lon = 7.0f;
        std::string error;
        EXPECT_EQ(parsePlace(c.text, lat, lon, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(lat, c.lat) << c.text;
            EXPECT_FLOAT_EQ(lon, c.lon) << c.text;
        } else {
            EXPECT_EQ(lat, 7.0f) << "a bad place changes nothing";
            EXPECT_NE(error.find("LATITUDE,LONGITUDE"), std::string::npos) << error;
        }
    }
}

TEST(ContactSheet, EachCellSetsItsWeatherHourAndPlace) {
    SheetOptions o;
    std::string storm = sheetCellScript(o, 3, 7);
    EXPECT_NE(storm.find("clock 2026-06-21T07:00:00"), std::string::npos) << storm;
    EXPECT_NE(storm.find("set WeatherManager.Lightning 3"), std::string::npos);
    EXPECT_NE(storm.find("set WeatherManager.Atmosphere 1"), std::string::npos);
    EXPECT_NE(storm.find("set WeatherManager.FadeTime 0"), std::string::npos)
        << "no fade: the still shows the weather";
    EXPECT_EQ(storm.find("latitude"), std::string::npos) << "no place given: the preferences' place";
    const std::string clear = sheetCellScript(o, 0, 23);
    EXPECT_NE(clear.find("set WeatherManager.Lightning 0"), std::string::npos);
    EXPECT_NE(clear.find("T23:00:00"), std::string::npos);
    o.hasPlace = true;
    o.latitude = -33.9f;
    o.longitude = 151.2f;
    const std::string placed = sheetCellScript(o, 4, 12);
    EXPECT_NE(placed.find("weather_position_latitude_float float -33.9"), std::string::npos) << placed;
    EXPECT_NE(placed.find("set WeatherManager.Atmosphere 3"), std::string::npos);
}

TEST(ContactSheet, TheHoursAreReadInTheSheetsZoneWhichTheTitleNames) {
    SheetOptions o;
    o.hasPlace = true;
    o.latitude = 48.85f;
    o.longitude = 2.35f;
    EXPECT_EQ(sheetTitle(o), "48.85 N, 2.35 E  2026-06-21");
    EXPECT_EQ(sheetCellScript(o, 0, 7).find("zone"), std::string::npos);
    o.timeZone = "Europe/Paris";
    EXPECT_EQ(sheetTitle(o), "48.85 N, 2.35 E  2026-06-21  Europe/Paris");
    EXPECT_NE(sheetCellScript(o, 0, 7).find("zone Europe/Paris\nclock 2026-06-21T07:00:00\n"),
              std::string::npos);
    o.timeZone = "Europe/Atlantis";
    o.output = "never.png";
    std::ostringstream out, err;
    EXPECT_EQ(renderContactSheet(o, out, err), 2);
    EXPECT_NE(err.str().find("--timezone: "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Europe/Atlantis"), std::string::npos) << err.str();
}

// The sheet makes a context of its own.
TEST(ContactSheet, WritesOneGridOrNothing) {
    // A folder of its own: two runs of the suite at once must not share the sheet.
    const nimbrel::test::TempDir temp;
    const std::filesystem::path dir = temp.path();
    SheetOptions o;
    o.cellWidth = 16;
    o.cellHeight = 24;
    o.hours = {6, 18};
    o.output = (dir / "sheet.png").string();
    std::ostringstream out, err;
    // Without labels: the cells and their gutters alone.
    o.labels = false;
    ASSERT_EQ(renderContactSheet(o, out, err), 0) << err.str();
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(pngSize(o.output, w, h));
    EXPECT_EQ(w, 2u * 16u + 3u * 4u);
    EXPECT_EQ(h, 5u * 24u + 6u * 4u);
    // With them: bands above (the title, the hours) and to the left (the weathers).
    o.labels = true;
    const SheetLayout layout = sheetLayout(o);
    EXPECT_GT(layout.gridLeft, 0);
    EXPECT_GT(layout.gridTop, 0);
    ASSERT_EQ(renderContactSheet(o, out, err), 0) << err.str();
    ASSERT_TRUE(pngSize(o.output, w, h));
    EXPECT_EQ(w, static_cast<uint32_t>(layout.gridLeft) + 2u * 16u + 3u * 4u);
    EXPECT_EQ(h, static_cast<uint32_t>(layout.gridTop) + 5u * 24u + 6u * 4u);

    // Bad arguments write nothing.
    SheetOptions bad = o;
    bad.output = (dir / "sheet.jpg").string();
    EXPECT_EQ(renderContactSheet(bad, out, err), 2);
    EXPECT_FALSE(std::filesystem::exists(bad.output));
    bad = o;
    bad.output = (dir / "other.png").string();
    for (const char* date : {"21.06.2026", "2026-13-45", "2026-02-30"}) {
        bad.date = date;
        EXPECT_EQ(renderContactSheet(bad, out, err), 2) << date;
    }
    bad.date = o.date;
    bad.hours.clear();
    EXPECT_EQ(renderContactSheet(bad, out, err), 2);
    EXPECT_FALSE(std::filesystem::exists(bad.output));
    std::filesystem::remove_all(dir);
}

} // namespace nimbrel::frontend
